#pragma once
// The challenge viewer's and the Duro Ruredo's pictures: their sizes (drawn as the interface's
// labelled shapes), and the crystal ball's glow frames and the two smoke puffs drawn as shapes
// of their own.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool viewerImageSize(const std::string& leaf, uint32_t& width, uint32_t& height);
// "CrystalBallGlow_3.png", "ChallengeSmoke_1.png".
bool isViewerShape(const std::string& leaf);
bool writeViewerShape(const std::string& path, const std::string& leaf, std::string* error);

} // namespace Vyx::Game::Content
