#pragma once
// Audio the build makes, so the sample content needs no recorded sound: a song's backing
// (a chord pad with a click on every beat) as Ogg Vorbis, and short effect waves as WAV.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content {

// False with the reason in *error.
bool writeBackingTrack(const std::string& path, int32_t tempo, int32_t lengthMs, uint32_t seed, std::string* error);
// Effect kinds: "miss", "star", "complete", "crowd", anything else a short blip.
bool writeEffectWave(const std::string& path, const std::string& kind, std::string* error);

} // namespace Vyx::Game::Content
