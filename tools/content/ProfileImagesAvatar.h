#pragma once
// The sizes of the profile hub's, the outfits screens' and the photo booth's pictures; drawn as
// the interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool profileAvatarImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
