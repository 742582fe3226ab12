#pragma once
// The sizes of the community, VELT and account screens' pictures (buttons, header, check
// mark, network icons); drawn as the interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// Leaves width and height as they were for a picture that is not one of them.
void communityImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
