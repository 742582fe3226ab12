#pragma once
// Points, streak, multiplier and star rating (ScoreKeeper), and star-power energy, readiness,
// activation and drain (StarPowerMeter), both moved by note events and kept in the player's
// ScoreState and StarPowerState.
#include <cstdint>

#include "game/core/Object.h"
#include "game/play/PlayerState.h"
#include "game/play/StarPowerLink.h"

namespace Vyx::Game {

namespace Data {
class Beat;
class SystemData;
} // namespace Data

class ScoreKeeper : public Object
{
public:
    // Thresholds from the base score; a base score of 0 (a song without one) rates no stars.
    ScoreKeeper(ScoreState* score, StarPowerState* starPower, int32_t baseScore, bool silent);
    ~ScoreKeeper() override;

    void update() override;
    void receive(const ObjectMessage& message) override;

    void awardHit(const Data::Beat& note);
    void awardSustain(const Data::Beat& note);
    void addToStreak(int32_t count);
    void breakStreak();
    void updateShownScore();
    void resetScore();

    int32_t getRawScore() const { return _rawScore; }
    int32_t getBaseScore() const { return _baseScore; }
    const float* getThresholds() const { return _thresholds; }
    // The star rating of a shown score against five thresholds (5 first): 0 unless they rise
    // strictly from a positive first one.
    static float starsFor(float shown, const float (&thresholds)[5]);

private:
    int32_t scaled(int64_t units) const;

    ScoreState* _score;
    StarPowerState* _starPower;
    int32_t _rawScore = 0;
    int32_t _sustainUnitsCredited = 0;
    int32_t _baseScore;
    float _thresholds[5]; // 5 stars first
    int32_t _lastWholeStars = 0;
    bool _silent;
};

// Tuning whose zero would divide: refused where it is read (the award or drain does not
// happen, one error reported per meter). True when the record is fit.
bool isStarPowerTuningUsable(const Data::SystemData& data, const char** problem = nullptr);

// Also the highway objects' star-power query while it lives.
class StarPowerMeter : public Object, public StarPowerLink
{
public:
    static constexpr uint32_t kActivationButtons = 0x0CF7;

    explicit StarPowerMeter(StarPowerState* state);
    ~StarPowerMeter() override;
    StarPowerMeter(const StarPowerMeter&) = delete;
    StarPowerMeter& operator=(const StarPowerMeter&) = delete;

    void update() override;
    void receive(const ObjectMessage& message) override;

    void addEnergy(int32_t amount);
    void addPhraseAward();
    void addTimedAward(int32_t ms, int32_t awardMs);
    // A beat while active; beats per measure below 1 are refused (nothing drained).
    void drain(int32_t beatsPerMeasure);
    // Without the ready check; not after the song is over.
    void activate();
    bool isFull() const { return _state->energy >= _state->capacity; }
    bool isActive() const { return _state->active; }
    bool isStarPowerActive() const override { return isActive(); }
    bool isSongOver() const { return _songOver; }
    bool isEndOfSongReached() const { return _endOfSongReached; }
    void setEndOfSongReached(bool reached) { _endOfSongReached = reached; }

    static StarPowerMeter* getInstance();
    static bool hasInstance() { return getInstance() != nullptr; }

private:
    bool tryActivate();
    void switchOn();
    void refuse(const char* what);

    StarPowerState* _state;
    bool _songOver = false;
    bool _endOfSongReached = false;
    bool _refusalReported = false;
};

} // namespace Vyx::Game
