#pragma once
// The challenge details' pictures, drawn as shapes of their own: the medals, tier icons and
// the bonus as coloured discs, the large check marks as a tick on a disc, the header, the
// section bars and Play as plain panels (texts lie over them).
#include <cstdint>
#include <string>

namespace Vyx::Game::Content
{

// Its size; false for a picture that is not one of them.
bool challengeImageSizeA(const std::string& leaf, uint32_t& width, uint32_t& height);
bool isChallengeShapeA(const std::string& leaf);
bool writeChallengeShapeA(const std::string& path, const std::string& leaf, std::string* error);

} // namespace Vyx::Game::Content
