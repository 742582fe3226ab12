#pragma once
// The pack browser's and artist screens' pictures (the artist rows, the loading banner, the
// link buttons): their sizes, drawn as the interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool artistImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
