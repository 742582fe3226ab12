#pragma once
// The pause overlay's and the results screens' pictures: their sizes (drawn as the interface's
// labelled shapes), and the animation frames drawn as shapes of their own (the star filling
// from the bottom, in white or gold; the level-up flash as a widening ring).
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool postGameImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);
// A frame picture: "PostGameStarFill3.png", "PostGameStarFillGold_0.png", "LevelUpFlash5.png".
bool isPostGameFrame(const std::string& leaf);
bool writePostGameFrame(const std::string& path, const std::string& leaf, std::string* error);

} // namespace Vyx::Game::Content
