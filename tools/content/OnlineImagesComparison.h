#pragma once
// The sizes of the score comparison list's pictures (its tab items and instrument icons); drawn
// as the interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool onlineComparisonImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
