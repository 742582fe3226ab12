#pragma once
// The sizes of the profile hub's, the outfits screens' and the photo booth's pictures; drawn as
// the interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool profileOutfitsImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);
// The photo booth's crop frame ("PhotoBooth_CropFrame.png"): a clear square in a lit rim, so
// the picture shows through it; false (the error set) when it cannot be written.
bool isProfileOutfitsShape(const std::string& leaf);
bool writeProfileOutfitsShape(const std::string& path, const std::string& leaf, std::string* error);

} // namespace Vyx::Game::Content
