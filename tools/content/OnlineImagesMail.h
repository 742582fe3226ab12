#pragma once
// The mail screens' pictures (the delete button, the unread marker, the link and send
// buttons, the avatar's stand-in): their sizes, drawn as the interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool mailImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
