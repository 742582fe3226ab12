#pragma once
// The challenge details' pictures: their sizes (drawn as the interface's labelled shapes) and
// the ones drawn as shapes of their own: the medals and tier icons as coloured discs, the
// large check marks as a tick on a disc.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// False for a picture that is not one of them.
bool challengeImageSizeA(const std::string& leaf, uint32_t& width, uint32_t& height);
bool isChallengeShapeA(const std::string& leaf);
bool writeChallengeShapeA(const std::string& path, const std::string& leaf, std::string* error);

} // namespace Vyx::Game::Content
