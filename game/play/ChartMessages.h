#pragma once
// The messages the chart side broadcasts (ObjectMessage type, value; data as noted).
#include <cstdint>

namespace Vyx::Game::ChartMessages {

// {13, 1, beats per measure}: one beat line reached the highway (drains active star power).
inline constexpr int32_t kBeatType = 13;
inline constexpr int32_t kBeatValue = 1;

// {20, 0, 0}: the last section marker passed, or the song's end with no such marker.
inline constexpr int32_t kCompleteSongType = 20;

// {22, step}: the highway intro's steps to the HUD (8 first, then 0 to 7).
inline constexpr int32_t kHighwayIntroType = 22;

// {25, cue, Beat*}: performer cues; {25, 0, animation event or null}: a timed event.
inline constexpr int32_t kPerformerCueType = 25;
enum PerformerCue : int32_t
{
    kTimedEvent = 0,
    kCueArm = 1,
    kCueFingers = 2,
    kCueStrum = 3,
};

// {26, 0, const char* section name}: a section marker passed.
inline constexpr int32_t kSectionReachedType = 26;

} // namespace Vyx::Game::ChartMessages
