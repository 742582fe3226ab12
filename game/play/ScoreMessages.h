#pragma once
// The messages the scoring objects and the rock meter send and take (types 13, 14, 15, 17),
// and the global sounds they ask for.
#include <cstdint>
#include <functional>

namespace Vyx::Game {

namespace StarPowerMessage {
inline constexpr int32_t kType = 13;
enum : int32_t
{
    kPhraseCompleted = 0,
    kBeat = 1,         // data: beats per measure
    kReady = 2,
    kWhammy = 3,       // data: milliseconds
    kStarWhammy = 4,
    kHold = 5,
    kStarHold = 6,
    kEnergyOffered = 7, // data: pointer to float (amount / capacity)
    kActivated = 8,
    kRanOut = 9,
    kActivateRequest = 13,
};
} // namespace StarPowerMessage

namespace RockMeterMessage {
inline constexpr int32_t kType = 14;
inline constexpr int32_t kZone = 0; // data: the new zone
} // namespace RockMeterMessage

namespace ScoreMessage {
inline constexpr int32_t kType = 15;
enum : int32_t
{
    kStreak = 0,     // data: streak
    kMultiplier = 1, // data: multiplier
    kSongDone = 2,
    kShownScore = 3, // data: pointer to int32 {shown score, difference}
    kWholeStars = 4, // data: whole stars
    kReset = 5,
};
} // namespace ScoreMessage

// {17, 1, whole stars}: the song is over; challenges and progress take the result.
namespace SongResultMessage {
inline constexpr int32_t kType = 17;
inline constexpr int32_t kCompleted = 1;
} // namespace SongResultMessage

// The global sound-set entries gameplay plays by role. They play through the game's sound
// manager (its `GlobalSounds` entry, when the sound file is loaded and sets it); a sink
// installed instead (tests) receives them and nothing plays.
enum class GlobalSound : int32_t
{
    LoseMulti,
    StarRankGain,
    FiveStarRankGain,
    StarPowerActivate,
    StarPowerDeactivate,
    StarPowerAcquireFull,
    StarPower50,
    HighwayIntro,
    PauseDrumstickClick,
    UISelect,
    LightningBolts,
    // The light show's: a crowd-cheer cue and the star-power snapshots (the last its own).
    CrowdTrigger,
    StarPowerSnapshot,
    StarPowerSnapshotFinal,
};
using GlobalSoundSink = std::function<void(GlobalSound)>;
// Answers the previous sink; an empty one gives the sound manager back its sounds.
GlobalSoundSink setGlobalSoundSink(GlobalSoundSink sink);
void playGlobalSound(GlobalSound sound);

} // namespace Vyx::Game
