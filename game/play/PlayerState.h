#pragma once
// The per-player gameplay records: the scoring objects and the rock meter write them, the HUD
// and the challenges read them. The 3D mode creates one per played part before the gameplay
// objects and frees it after them; the objects hold plain pointers into it.
#include <cstdint>

namespace Vyx::Game {

namespace Data {
class SongDefinition;
}

struct RockMeterState
{
    static constexpr int32_t kMaximum = 32768;
    static constexpr int32_t kStartValue = 16384;

    int32_t difficulty = 0;
    int32_t maximum = kMaximum;
    int32_t value = kStartValue;
    int32_t zone = 2;
    bool enabled = true;
};

struct StarPowerState
{
    static constexpr int32_t kCapacity = 8192;

    int32_t capacity = kCapacity;
    int32_t energy = 0;
    bool wasActive = false;
    bool wasReady = false;
    bool ready = false;
    bool active = false;
};

struct ScoreState
{
    static constexpr int32_t kUnitFactor = 4096; // 1.0 with 12 fraction bits

    int32_t shownScore = 0;
    int32_t multiplier = 1;
    int32_t streak = 0;
    float stars = 0.0f;
    int32_t scoreFactor = kUnitFactor;
    bool multiplierEnabled = true;

    void reset() { *this = ScoreState(); }
};

struct HudMessageState
{
    bool newMessage = false;
    int32_t currentEntry = -1;
    int32_t messageCounter = -1;
};

struct PlayerState
{
    PlayerState(int32_t rockMeterDifficulty, const Data::SongDefinition* playedSong)
        : song(playedSong)
    {
        rockMeter.difficulty = rockMeterDifficulty;
    }

    bool enabled = true;
    RockMeterState rockMeter;
    StarPowerState starPower;
    ScoreState score;
    HudMessageState hudMessages;
    const Data::SongDefinition* song; // not owned
    int32_t practiceNoteTotal = 0;
};

} // namespace Vyx::Game
