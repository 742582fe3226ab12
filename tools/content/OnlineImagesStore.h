#pragma once
// The sizes of the store front's and pack cards' pictures, drawn as the interface's other
// labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture (leaf name) that is not one of them.
bool onlineStoreImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
