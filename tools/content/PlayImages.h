#pragma once
// The sizes of the play-flow screens' pictures (the song list, the set-up); drawn as the
// interface's other labelled shapes.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool playImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);

} // namespace Vyx::Game::Content
