/*
 * Turns note events into points, streak, multiplier and stars, and star-power messages into an
 * energy meter that drains by the beat once switched on. The two halves meet in the shared
 * StarPowerState: the meter sets active, and the score keeper's update reads it to double the
 * multiplier. Awards use the multiplier stored in ScoreState, which that update refreshes. Results
 * leave as broadcasts and global sounds. The system data must be loaded before either object is
 * made, as both constructors read it.
 */
#include "game/play/Scoring.h"

#include <bit>
#include <cstdio>

#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/VQMain.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/play/NoteEvents.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SoundManager.h"

namespace Vyx::Game {

namespace {

GlobalSoundSink theSoundSink;
StarPowerMeter* theMeter = nullptr;

const Data::SystemData& systemData() { return *Data::SystemDataManager::get()->getData(); }

void broadcast(int32_t type, int32_t value, intptr_t number)
{
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(type, value, number));
}

// The four lanes and the muted-strum bit each earn a note's points; sustains count lanes only.
constexpr uint8_t kScoredGems = 0x1f;

} // namespace

GlobalSoundSink setGlobalSoundSink(GlobalSoundSink sink)
{
    GlobalSoundSink previous = std::move(theSoundSink);
    theSoundSink = std::move(sink);
    return previous;
}

void playGlobalSound(GlobalSound sound)
{
    if (theSoundSink)
    {
        theSoundSink(sound);
        return;
    }
    // The null sound service of a game without audio plays nothing.
    if (auto* manager = dynamic_cast<GameSoundManager*>(gameServices().sound))
        manager->playGlobalSound(sound);
}

ScoreKeeper::ScoreKeeper(ScoreState* score, StarPowerState* starPower, int32_t baseScore, bool silent)
    : _score(score), _starPower(starPower), _baseScore(baseScore), _silent(silent)
{
    // The ranks run from five stars down to one, so _thresholds[0] is the five-star score and
    // _thresholds[4] the one-star score; starsFor depends on this order.
    const Data::SystemData& data = systemData();
    const float ranks[5] = {data._starRank5BaseScoreThreshold, data._starRank4BaseScoreThreshold,
                            data._starRank3BaseScoreThreshold, data._starRank2BaseScoreThreshold,
                            data._starRank1BaseScoreThreshold};
    for (int i = 0; i < 5; ++i)
        _thresholds[i] = float(baseScore) * ranks[i];
    // A silent keeper does not subscribe, so no note event or reset reaches it through the
    // messenger. The destructor tests the same flag to undo just what was done here.
    if (!_silent)
    {
        ObjectMessenger::getInstance().subscribe(this, MessageType::kNoteEvent);
        ObjectMessenger::getInstance().subscribe(this, ScoreMessage::kType);
    }
}

ScoreKeeper::~ScoreKeeper()
{
    if (!_silent)
    {
        ObjectMessenger::getInstance().unsubscribe(this, MessageType::kNoteEvent);
        ObjectMessenger::getInstance().unsubscribe(this, ScoreMessage::kType);
    }
}

int32_t ScoreKeeper::scaled(int64_t units) const
{
    // scoreFactor has 12 fraction bits, so adding 2048 (a half) before the shift rounds to the
    // nearest point. 50 units at multiplier 4 and factor 4096 give 819200 + 2048, shifted to 200.
    // The product is 64-bit to leave room for large factors.
    return int32_t((units * int64_t(_score->multiplier) * int64_t(_score->scoreFactor) + 2048) >> 12);
}

void ScoreKeeper::update()
{
    int32_t multiplier = 1;
    if (_score->multiplierEnabled)
    {
        int32_t streak = _score->streak;
        // The multiplier steps up after each ten: a streak of 10 still gives 1, 11 gives 2 and 31
        // gives 4, or 8 with star power. With multiplierEnabled off it stays 1, star power or not.
        multiplier = streak <= 10 ? 1 : streak <= 20 ? 2 : streak <= 30 ? 3 : 4;
        if (_starPower && _starPower->active)
            multiplier *= 2;
    }
    int32_t before = _score->multiplier;
    _score->multiplier = multiplier;
    if (!_silent && multiplier != before)
    {
        // Sent on a change, not on each update. The sound marks any fall back to 1, whether from a
        // broken streak or from star power ending on a short one.
        broadcast(ScoreMessage::kType, ScoreMessage::kMultiplier, multiplier);
        if (multiplier == 1)
            playGlobalSound(GlobalSound::LoseMulti);
    }
}

void ScoreKeeper::receive(const ObjectMessage& message)
{
    if (message.mType == ScoreMessage::kType)
    {
        // The keeper also gets back the streak, multiplier and score messages it broadcasts under
        // this type; it acts on the reset alone.
        if (message.mValue == ScoreMessage::kReset)
            resetScore();
        return;
    }
    if (message.mType != MessageType::kNoteEvent)
        return;
    const Data::Beat* note = message.data<const Data::Beat>();
    switch (message.mValue)
    {
    case NOTE_Hit:
    case NOTE_HitHammerOn:
        if (note)
            awardHit(*note);
        break;
    case NOTE_Missed:
    case NOTE_SustainBroken:
    case NOTE_StreakBreak:
        breakStreak();
        break;
    case NOTE_SustainProgress:
        if (note)
            awardSustain(*note);
        break;
    default:
        break;
    }
}

void ScoreKeeper::awardHit(const Data::Beat& note)
{
    int32_t perFret = scaled(50);
    // Each gem is rounded on its own and then counted: two lanes plus the muted strum at
    // multiplier 1 give 3 x 50 = 150.
    _rawScore += perFret * std::popcount(unsigned(note.mGems & kScoredGems));
    updateShownScore();
    addToStreak(1);
    // The next sustain starts with nothing credited; otherwise the units of an earlier note would
    // be taken off its points.
    _sustainUnitsCredited = 0;
}

void ScoreKeeper::awardSustain(const Data::Beat& note)
{
    int32_t step = int32_t(note.mHoldLength) / 20;
    int32_t units = step * std::popcount(unsigned(note.mGems & Data::Beat::kLaneMask));
    // The units are the total for the hold length so far, so just the part not yet credited is
    // added. Length 200 on two lanes makes 20 units; at 300 the total is 30 and 10 are added, at
    // the multiplier of that moment. Points already earned are not rescaled, and a repeated length
    // adds nothing.
    _rawScore += scaled(int64_t(units) - _sustainUnitsCredited);
    updateShownScore();
    _sustainUnitsCredited = units;
}

void ScoreKeeper::addToStreak(int32_t count)
{
    _score->streak += count;
    if (!_silent)
        broadcast(ScoreMessage::kType, ScoreMessage::kStreak, _score->streak);
}

void ScoreKeeper::breakStreak()
{
    _score->streak = 0;
    if (!_silent)
        broadcast(ScoreMessage::kType, ScoreMessage::kStreak, 0);
}

float ScoreKeeper::starsFor(float s, const float (&t)[5])
{
    // A song without a base score (a pack song, a loose chart) has thresholds of 0.
    if (!(t[4] > 0.0f))
        return 0.0f;
    if (s >= t[0])
        return 5.0f;
    // Between two thresholds the fraction grows linearly: a score halfway from t[2] to t[1] gives
    // 3.5 stars. Reaching a threshold exactly already earns its star.
    if (s >= t[1])
        return 4.0f + (s - t[1]) / (t[0] - t[1]);
    if (s >= t[2])
        return 3.0f + (s - t[2]) / (t[1] - t[2]);
    if (s >= t[3])
        return 2.0f + (s - t[3]) / (t[2] - t[3]);
    if (s >= t[4])
        return 1.0f + (s - t[4]) / (t[3] - t[4]);
    return s / t[4];
}

void ScoreKeeper::updateShownScore()
{
    // The receivers read the pair during the broadcast only.
    static int32_t change[2];
    int32_t previous = _score->shownScore;
    // The shown score is rounded down to a multiple of 5, while _rawScore keeps the remainder for
    // later awards: 203 shows as 200, and 4 more points show 205.
    _score->shownScore = _rawScore / 5 * 5;
    change[0] = _score->shownScore;
    change[1] = _score->shownScore - previous;
    ObjectMessenger::getInstance().broadcast({ScoreMessage::kType, ScoreMessage::kShownScore, change});
    _score->stars = starsFor(float(_score->shownScore), _thresholds);
    int32_t whole = int32_t(_score->stars);
    // Truncation makes 3.9 count as 3 whole stars, so the message and sound come when the whole
    // count changes, not with each fraction.
    if (whole != _lastWholeStars)
    {
        _lastWholeStars = whole;
        broadcast(ScoreMessage::kType, ScoreMessage::kWholeStars, whole);
        playGlobalSound(_score->stars == 5.0f ? GlobalSound::FiveStarRankGain : GlobalSound::StarRankGain);
    }
}

void ScoreKeeper::resetScore()
{
    // The game print channel is standard error: standard output carries the runner's results.
    fputs("RESETTING SCORE\n", stderr);
    // This restores the whole record to its defaults, scoreFactor and multiplierEnabled included.
    // The thresholds stay, and no score message is sent from here.
    _score->reset();
    _rawScore = 0;
    _sustainUnitsCredited = 0;
    _lastWholeStars = 0;
}

bool isStarPowerTuningUsable(const Data::SystemData& data, const char** problem)
{
    const char* found = nullptr;
    // The negated comparison refuses NaN as well as 0 and below.
    if (!(data._starPowerFullDurationInMeasures > 0.0f))
        found = "_starPowerFullDurationInMeasures is not above 0";
    else if (data._starPowerAwardWhammyMs <= 0 || data._starPowerAwardStarWhammyMs <= 0 ||
             data._starPowerAwardHoldMs <= 0 || data._starPowerAwardStarHoldMs <= 0)
        found = "a star-power award time is not above 0";
    if (problem)
        *problem = found;
    return found == nullptr;
}

StarPowerMeter::StarPowerMeter(StarPowerState* state) : _state(state)
{
    ObjectMessenger::getInstance().subscribe(this, StarPowerMessage::kType);
    ObjectMessenger::getInstance().subscribe(this, SongResultMessage::kType);
    // The newest meter becomes the current one. The destructor clears the link only if it still
    // points to that meter, so destroying an older one leaves its successor in place.
    theMeter = this;
    setStarPowerLink(this);
    const char* problem = nullptr;
    if (!isStarPowerTuningUsable(systemData(), &problem))
        refuse(problem);
}

StarPowerMeter::~StarPowerMeter()
{
    ObjectMessenger::getInstance().unsubscribe(this, StarPowerMessage::kType);
    ObjectMessenger::getInstance().unsubscribe(this, SongResultMessage::kType);
    if (theMeter == this)
    {
        theMeter = nullptr;
        setStarPowerLink(nullptr);
    }
}

StarPowerMeter* StarPowerMeter::getInstance() { return theMeter; }

void StarPowerMeter::refuse(const char* what)
{
    // One flag covers all problems, so a meter logs a single line even if each beat or award is
    // refused.
    if (_refusalReported)
        return;
    _refusalReported = true;
    VQ_ERROR("StarPower", "tuning refused: %s; those awards and drains do not happen", what);
}

void StarPowerMeter::update()
{
    // Activation comes first: with a button held, a meter that has just become ready switches on
    // here, which clears ready, and kReady is not sent.
    if (VQMain* game = VQMain::current(); game && (game->getButtons().held & kActivationButtons))
        tryActivate();
    _state->wasActive = _state->active;
    // Announces the moment ready turns true, not the state. The message also comes back to this
    // meter's receive, which plays the sound.
    if (_state->ready && !_state->active && !_state->wasReady)
        ObjectMessenger::getInstance().broadcast({StarPowerMessage::kType, StarPowerMessage::kReady});
    _state->wasReady = _state->ready;
}

void StarPowerMeter::receive(const ObjectMessage& message)
{
    if (message.mType == SongResultMessage::kType)
    {
        _songOver = true;
        return;
    }
    if (message.mType != StarPowerMessage::kType)
        return;
    const Data::SystemData& data = systemData();
    switch (message.mValue)
    {
    case StarPowerMessage::kPhraseCompleted:
        addPhraseAward();
        break;
    case StarPowerMessage::kBeat:
        drain(message.number());
        break;
    case StarPowerMessage::kReady:
        playGlobalSound(GlobalSound::StarPower50);
        break;
    case StarPowerMessage::kWhammy:
        addTimedAward(message.number(), data._starPowerAwardWhammyMs);
        break;
    case StarPowerMessage::kStarWhammy:
        addTimedAward(message.number(), data._starPowerAwardStarWhammyMs);
        break;
    case StarPowerMessage::kHold:
        addTimedAward(message.number(), data._starPowerAwardHoldMs);
        break;
    case StarPowerMessage::kStarHold:
        addTimedAward(message.number(), data._starPowerAwardStarHoldMs);
        break;
    case StarPowerMessage::kActivateRequest:
        tryActivate();
        break;
    default:
        break;
    }
}

void StarPowerMeter::addEnergy(int32_t amount)
{
    static float offered;
    // The offer goes out before the full-meter test, so receivers hear of it even when nothing can
    // be added. It is a fraction of capacity: 2048 of 8192 is 0.25. The message carries a pointer,
    // hence the static.
    offered = float(amount) / float(_state->capacity);
    ObjectMessenger::getInstance().broadcast({StarPowerMessage::kType, StarPowerMessage::kEnergyOffered, &offered});
    if (_state->energy >= _state->capacity)
        return;
    // Summed wide and kept at 0 or more: no amount takes the meter out of its range.
    int64_t energy = int64_t(_state->energy) + amount;
    _state->energy = energy < 0 ? 0 : energy > _state->capacity ? _state->capacity : int32_t(energy);
    if (float(_state->energy) >= float(_state->capacity) * systemData()._starPowerReadyThreshold)
        _state->ready = true;
    if (_state->energy >= _state->capacity)
    {
        _state->energy = _state->capacity;
        // Plays once on filling up; further awards return early until energy has drained.
        playGlobalSound(GlobalSound::StarPowerAcquireFull);
    }
}

void StarPowerMeter::addPhraseAward()
{
    addEnergy(int32_t(float(_state->capacity) * systemData()._starPowerSequenceHitAward));
}

void StarPowerMeter::addTimedAward(int32_t ms, int32_t awardMs)
{
    if (awardMs <= 0)
    {
        refuse("a star-power award time is not above 0");
        return;
    }
    // awardMs is the time that fills an empty meter: 500 ms at an awardMs of 4000 gives 500 x 8192
    // / 4000 = 1024. The 64-bit product keeps a long time from overflowing before the cap.
    int64_t amount = int64_t(ms) * _state->capacity / awardMs;
    // Beyond a full meter the amount changes nothing: keep it in range of the energy.
    if (amount > _state->capacity)
        amount = _state->capacity;
    addEnergy(int32_t(amount));
}

void StarPowerMeter::drain(int32_t beatsPerMeasure)
{
    if (!_state->active)
        return;
    float measures = systemData()._starPowerFullDurationInMeasures;
    if (beatsPerMeasure < 1 || !(measures > 0.0f))
    {
        refuse(beatsPerMeasure < 1 ? "a time signature of no beats per measure"
                                   : "_starPowerFullDurationInMeasures is not above 0");
        return;
    }
    // Runs once per beat message, so a full meter lasts the tuned number of measures: 4 beats and
    // 8 measures take 8192 / 32 = 256 each time.
    if (_state->energy > 0)
        _state->energy -= int32_t((1.0f / (float(beatsPerMeasure) * measures)) * float(_state->capacity));
    if (_state->energy <= 0)
    {
        // The state is settled before kRanOut goes out. Clearing ready also drops any readiness
        // gained while active, so the meter must be filled to the threshold again.
        _state->energy = 0;
        _state->active = false;
        _state->ready = false;
        playGlobalSound(GlobalSound::StarPowerDeactivate);
        ObjectMessenger::getInstance().broadcast({StarPowerMessage::kType, StarPowerMessage::kRanOut});
    }
}

bool StarPowerMeter::tryActivate()
{
    if (_state->active || !_state->ready || _songOver)
        return false;
    switchOn();
    return true;
}

void StarPowerMeter::activate()
{
    // Unlike tryActivate, this needs no ready meter and also runs when star power is already
    // active; the end of the song still blocks it.
    if (!_songOver)
        switchOn();
}

void StarPowerMeter::switchOn()
{
    // Energy is left as it is; the following beats drain it. The flags are set before the sound
    // and the broadcast, so receivers see star power as active.
    _state->active = true;
    _state->ready = false;
    _state->wasActive = false;
    playGlobalSound(GlobalSound::StarPowerActivate);
    ObjectMessenger::getInstance().broadcast({StarPowerMessage::kType, StarPowerMessage::kActivated});
}

} // namespace Vyx::Game
