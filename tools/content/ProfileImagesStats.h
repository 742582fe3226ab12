#pragma once
// The statistics screens' pictures (the row background, the career screen's panel and
// buttons): their sizes, drawn as the interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool statsImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
