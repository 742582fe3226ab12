/*
 * Checks scoring, star power and the rock meter by broadcasting note and tuning messages and then
 * reading the player state they change. The fixture owns one PlayerState, and each object under
 * test gets pointers into it, so a test can set a field directly and the object sees it at its
 * next call. Scores build up in the keeper, energy runs from 0 to 8192 and the rock meter from 0
 * to 32768. Most expected values are exact integers, so a change in rounding or in the order of
 * multiplication shows up here.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "game/play/GameplayObjects.h"
#include "game/play/NoteEvents.h"
#include "game/play/RockMeter.h"
#include "game/play/ScoreMessages.h"
#include "game/play/Scoring.h"
#include "support_score.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;

namespace {

struct Scoring : PlayFixture
{
    void SetUp() override
    {
        PlayFixture::SetUp();
        // The sink captures this fixture, so it has to be removed before the fixture is destroyed;
        // TearDown does that first.
        setGlobalSoundSink([this](GlobalSound s) { sounds.push_back(s); });
    }
    void TearDown() override
    {
        setGlobalSoundSink(nullptr);
        PlayFixture::TearDown();
    }
    // The message payload is a non-const pointer, hence the cast; the notes themselves come from
    // the fixture as const.
    void hit(const Data::Beat* n) { send(MessageType::kNoteEvent, NOTE_Hit, const_cast<Data::Beat*>(n)); }
    void miss(const Data::Beat* n) { send(MessageType::kNoteEvent, NOTE_Missed, const_cast<Data::Beat*>(n)); }

    // The first argument is the difficulty, here 3.
    PlayerState player{3, nullptr};
    std::vector<GlobalSound> sounds;
};

} // namespace

TEST_F(Scoring, MultiplierFollowsTheStreakAndDoublesInStarPower)
{
    // Each step is tested on both sides: a streak of 10 still gives 1 and 11 gives 2, then 21
    // gives 3 and 31 gives 4. Past that the plain multiplier stays at 4, as the row with 500
    // shows. Star power doubles whatever the streak gives, so the top is 8.
    struct Row
    {
        int32_t streak, plain, starred;
    } rows[] = {{0, 1, 2}, {10, 1, 2}, {11, 2, 4}, {20, 2, 4}, {21, 3, 6}, {30, 3, 6}, {31, 4, 8}, {500, 4, 8}};
    ScoreKeeper keeper(&player.score, &player.starPower, 1000, false);
    for (const Row& r : rows)
        for (bool star : {false, true})
        {
            player.score.streak = r.streak;
            player.starPower.active = star;
            keeper.update();
            EXPECT_EQ(player.score.multiplier, star ? r.starred : r.plain) << r.streak << " " << star;
        }
    // The last row left a streak of 500 with star power active, which would give 8. Getting 1
    // shows that the switch overrides both.
    player.score.multiplierEnabled = false;
    keeper.update();
    EXPECT_EQ(player.score.multiplier, 1);
}

TEST_F(Scoring, TheEleventhHitRaisesTheMultiplierOnceAndALossPlaysItsSound)
{
    Recorder out({ScoreMessage::kType});
    ScoreKeeper keeper(&player.score, &player.starPower, 1000, false);
    const Data::Beat* n = note(0x01);
    for (int i = 0; i < 11; ++i)
    {
        // The multiplier is recomputed in update(), so it runs after each hit, as it would once a
        // frame. The streak is reported 11 times, but the multiplier changes just once, from 1 to
        // 2 at the eleventh hit.
        hit(n);
        keeper.update();
    }
    EXPECT_EQ(out.count(ScoreMessage::kType, ScoreMessage::kMultiplier), 1);
    EXPECT_EQ(out.count(ScoreMessage::kType, ScoreMessage::kStreak), 11);
    // The miss drops the streak from 11 to 0 and the multiplier from 2 to 1. The loss sound
    // belongs to that drop, so the streak has to be past 10 first.
    miss(n);
    keeper.update();
    EXPECT_EQ(player.score.streak, 0);
    EXPECT_EQ(player.score.multiplier, 1);
    EXPECT_EQ(sounds.back(), GlobalSound::LoseMulti);
}

TEST_F(Scoring, HitPointsPerFretScaledByFactorAndMultiplier)
{
    // Points are 50 per set gem bit, times factor / 4096, times the multiplier. 0x07 has three
    // bits: 150 at factor 4096 and 225 at 6144, which is 1.5. Factor 4097 with multiplier 3 comes
    // to a little over 150 and the fraction is dropped. Bit 0x10 pays like the others on a hit,
    // unlike in a sustain.
    struct Row
    {
        uint8_t gems;
        int32_t multiplier, factor, points;
    } rows[] = {{0x01, 1, 4096, 50}, {0x07, 1, 4096, 150}, {0x07, 1, 6144, 225}, {0x0f, 4, 4096, 800},
                {0x10, 1, 4096, 50},  {0x1f, 8, 4096, 2000}, {0x01, 3, 4097, 150}, {0x00, 4, 4096, 0}};
    for (const Row& r : rows)
    {
        // A new keeper for each row starts the raw score at 0 again; the last argument makes it
        // silent.
        ScoreKeeper keeper(&player.score, &player.starPower, 1000, true);
        player.score.multiplier = r.multiplier;
        player.score.scoreFactor = r.factor;
        keeper.awardHit(*note(r.gems));
        EXPECT_EQ(keeper.getRawScore(), r.points) << int(r.gems) << " x" << r.multiplier;
    }
}

TEST_F(Scoring, ShownScoreIsRoundedDownToFives)
{
    ScoreKeeper keeper(&player.score, &player.starPower, 1000, true);
    Recorder out({ScoreMessage::kType});
    player.score.scoreFactor = 4096 * 1234 / 50; // 1234 points per fret, near enough
    keeper.awardHit(*note(0x01));
    // The factor above truncates to 101089, which makes the award slightly less than 1234. The
    // expected value is therefore derived from the raw score instead of being written as a number.
    EXPECT_EQ(player.score.shownScore, keeper.getRawScore() / 5 * 5);
    ASSERT_FALSE(out.messages.empty());
    EXPECT_EQ(out.messages.front().mValue, ScoreMessage::kShownScore); // sent even when silent
    for (auto [raw, shown] : {std::pair{1234, 1230}, std::pair{4, 0}, std::pair{5, 5}})
    {
        ScoreKeeper k(&player.score, &player.starPower, 1000, true);
        player.score.multiplier = 1;
        player.score.scoreFactor = 4096;
        // One fret held for 20 units of length pays one point at multiplier 1, so raw * 20 earns
        // exactly raw points. The largest, 1234 * 20 = 24680, still fits the 16-bit length.
        k.awardSustain(*note(0x01, 0, uint16_t(raw * 20)));
        EXPECT_EQ(k.getRawScore(), raw);
        EXPECT_EQ(player.score.shownScore, shown);
    }
}

TEST_F(Scoring, ASustainPaysOnlyUnitsNotYetCredited)
{
    ScoreKeeper keeper(&player.score, &player.starPower, 1000, false);
    player.score.multiplier = 2;
    // Two frets, so each credited unit pays 2 points, or 4 with the multiplier of 2.
    const Data::Beat* chord = note(0x05, 0, 1000);
    keeper.awardHit(*chord);
    int32_t afterHit = keeper.getRawScore();
    // The lengths are running totals, not increments. 17 completes no unit, 40 completes two, 333
    // and 334 both stand at 16, and 1000 reaches 50. The total is 50 units * 2 frets * 2 = 200
    // however the hold is split up, and repeating 1000 adds nothing.
    for (uint16_t held : {17, 40, 333, 334, 700, 999, 1000, 1000})
        keeper.awardSustain(*note(0x15, 0, held)); // the mute bit does not count
    EXPECT_EQ(keeper.getRawScore() - afterHit, 200);
}

TEST_F(Scoring, StarsFollowTheThresholds)
{
    // Defaults: 0.3, 0.7, 1.3, 2.0, 2.8 of the base score.
    ScoreKeeper keeper(&player.score, &player.starPower, 1000, false);
    // starsFor takes a reference to an array of five, so the cast relies on the keeper storing its
    // thresholds as five consecutive floats.
    const float(&t)[5] = *reinterpret_cast<const float(*)[5]>(keeper.getThresholds());
    struct Row
    {
        // Stars grow linearly between neighbouring thresholds, which are 300, 700, 1300, 2000 and
        // 2800 for a base of 1000. A score of 500 lies halfway from 300 to 700 and gives 1.5; 2400
        // gives 4 + 400 / 800 = 4.5. Above 2800 the result stays at 5.
        float shown, stars;
    } rows[] = {{0, 0}, {150, 0.5f}, {300, 1}, {500, 1.5f}, {700, 2}, {1000, 2.5f}, {1300, 3}, {2000, 4}, {2400, 4.5f}, {2800, 5}, {9000, 5}};
    for (const Row& r : rows)
        EXPECT_NEAR(ScoreKeeper::starsFor(r.shown, t), r.stars, 1e-4) << r.shown;
}

TEST_F(Scoring, ExactlyFiveStarsPlaysTheFiveStarSoundAndNoMessageWhileTheWholeCountStays)
{
    ScoreKeeper keeper(&player.score, &player.starPower, 100, false); // five stars at 280
    Recorder out({ScoreMessage::kType});
    player.score.scoreFactor = 4096;
    // This one award jumps from 0 past four thresholds (30, 70, 130 and 200), yet a single
    // whole-star message is sent.
    keeper.awardSustain(*note(0x01, 0, 20 * 205)); // 205: 4 stars
    EXPECT_EQ(out.count(ScoreMessage::kType, ScoreMessage::kWholeStars), 1);
    // Only the 70 new units are paid, which brings the score to 275, or 4 + 75 / 80 stars. The
    // whole count is still 4, so no message follows.
    keeper.awardSustain(*note(0x01, 0, 20 * 275)); // just below five, still 4
    EXPECT_LT(player.score.stars, 5.0f);
    EXPECT_EQ(out.count(ScoreMessage::kType, ScoreMessage::kWholeStars), 1);
    keeper.awardSustain(*note(0x01, 0, 20 * 280));
    EXPECT_EQ(player.score.stars, 5.0f);
    EXPECT_EQ(out.count(ScoreMessage::kType, ScoreMessage::kWholeStars), 2);
    EXPECT_EQ(sounds.back(), GlobalSound::FiveStarRankGain);
}

TEST_F(Scoring, ASongWithoutABaseScoreRatesNoStars)
{
    // A base score of 0 puts every threshold at 0, so there is nothing to divide by when rating;
    // the stars must stay 0 although points are earned.
    ScoreKeeper keeper(&player.score, &player.starPower, 0, false);
    for (int i = 0; i < 20; ++i)
        hit(note(0x0f));
    EXPECT_GT(player.score.shownScore, 0);
    EXPECT_EQ(player.score.stars, 0.0f);
}

TEST_F(Scoring, ResetClearsEverything)
{
    ScoreKeeper keeper(&player.score, &player.starPower, 1000, false);
    // Fifteen hits bring the streak past 10 and the multiplier to 2, so the reset has something to
    // undo in those fields.
    for (int i = 0; i < 15; ++i)
    {
        hit(note(0x03));
        keeper.update();
    }
    send(ScoreMessage::kType, ScoreMessage::kReset);
    EXPECT_EQ(keeper.getRawScore(), 0);
    EXPECT_EQ(player.score.shownScore, 0);
    EXPECT_EQ(player.score.streak, 0);
    EXPECT_EQ(player.score.multiplier, 1);
    EXPECT_EQ(player.score.stars, 0.0f);
}

TEST_F(Scoring, EnergyFillsToReadyAndFullThenOffersWithoutChange)
{
    StarPowerMeter meter(&player.starPower);
    Recorder out({StarPowerMessage::kType});
    ASSERT_EQ(StarPowerMeter::getInstance(), &meter);
    send(StarPowerMessage::kType, StarPowerMessage::kPhraseCompleted); // 0.25 of 8192
    EXPECT_EQ(player.starPower.energy, 2048);
    EXPECT_FALSE(player.starPower.ready);
    send(StarPowerMessage::kType, StarPowerMessage::kPhraseCompleted);
    EXPECT_TRUE(player.starPower.ready);
    // The second phrase takes the energy to 4096, half the meter, where it becomes ready. Updating
    // twice checks that the ready message does not repeat in later frames.
    meter.update();
    meter.update();
    EXPECT_EQ(out.count(StarPowerMessage::kType, StarPowerMessage::kReady), 1); // once per fill
    for (int i = 0; i < 3; ++i)
        send(StarPowerMessage::kType, StarPowerMessage::kPhraseCompleted);
    EXPECT_EQ(player.starPower.energy, 8192);
    EXPECT_TRUE(meter.isFull());
    // The fourth phrase fills the meter and the fifth adds nothing, but each of the five is still
    // offered. The full sound plays once, on the fill.
    EXPECT_EQ(out.count(StarPowerMessage::kType, StarPowerMessage::kEnergyOffered), 5);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), GlobalSound::StarPowerAcquireFull), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), GlobalSound::StarPower50), 1);
}

TEST_F(Scoring, TimedAwardsDivideByTheirAwardTime)
{
    StarPowerMeter meter(&player.starPower);
    tuning->_starPowerAwardHoldMs = 16000;
    sendNumber(StarPowerMessage::kType, StarPowerMessage::kHold, 1000);
    // 1000 ms of a 16000 ms award time earns 512 of the 8192 units. Multiplying first matters,
    // since 1000 / 16000 is 0 in integers.
    EXPECT_EQ(player.starPower.energy, 1000 * 8192 / 16000);
}

TEST_F(Scoring, EnergyStaysWithinTheMeterWhateverTheAmount)
{
    StarPowerMeter meter(&player.starPower);
    // The result is clamped to 0..8192. Adding INT32_MAX to 100 does not fit in 32 bits, so the
    // sum must be limited without wrapping to a negative value, which would clamp to 0.
    struct Row
    {
        int32_t start, amount, energy;
    } rows[] = {{0, -500, 0}, {100, -500, 0}, {1000, -200, 800}, {100, INT32_MAX, 8192}, {8000, 1000, 8192}};
    for (const Row& r : rows)
    {
        player.starPower.energy = r.start;
        meter.addEnergy(r.amount);
        EXPECT_EQ(player.starPower.energy, r.energy) << r.start << " + " << r.amount;
    }
    player.starPower.energy = 0;
    sendNumber(StarPowerMessage::kType, StarPowerMessage::kHold, -3000); // a negative time earns nothing
    EXPECT_EQ(player.starPower.energy, 0);
}

TEST_F(Scoring, DrainEndsAFullMeterAfterItsMeasures)
{
    StarPowerMeter meter(&player.starPower);
    Recorder out({StarPowerMessage::kType});
    tuning->_starPowerFullDurationInMeasures = 8.0f;
    player.starPower.energy = 8192;
    player.starPower.ready = true;
    send(StarPowerMessage::kType, StarPowerMessage::kActivateRequest);
    ASSERT_TRUE(meter.isActive());
    EXPECT_FALSE(player.starPower.ready);
    // The beat message carries the beats per measure. Eight measures of 4 beats are 32 beats, so
    // each drains 8192 / 32 = 256. After 31 beats 256 units remain and star power is still active;
    // the next beat empties the meter and ends it.
    for (int beat = 1; beat <= 31; ++beat)
    {
        sendNumber(StarPowerMessage::kType, StarPowerMessage::kBeat, 4);
        ASSERT_EQ(player.starPower.energy, 8192 - 256 * beat);
    }
    EXPECT_TRUE(meter.isActive());
    sendNumber(StarPowerMessage::kType, StarPowerMessage::kBeat, 4);
    EXPECT_FALSE(meter.isActive());
    EXPECT_EQ(player.starPower.energy, 0);
    EXPECT_EQ(out.count(StarPowerMessage::kType, StarPowerMessage::kActivated), 1);
    EXPECT_EQ(out.count(StarPowerMessage::kType, StarPowerMessage::kRanOut), 1);
}

TEST_F(Scoring, ZeroDivisorsInDrainAndAwardsAreRefused)
{
    StarPowerMeter meter(&player.starPower);
    // Calling activate() directly works without the ready flag, while the activation request
    // message needs it.
    meter.activate();
    player.starPower.energy = 4000;
    // The drain divides by beats per measure and by the duration in measures. A zero in either
    // leaves the energy and the active state as they were.
    sendNumber(StarPowerMessage::kType, StarPowerMessage::kBeat, 0);
    EXPECT_EQ(player.starPower.energy, 4000);
    EXPECT_TRUE(meter.isActive());
    tuning->_starPowerFullDurationInMeasures = 0.0f;
    sendNumber(StarPowerMessage::kType, StarPowerMessage::kBeat, 4);
    EXPECT_EQ(player.starPower.energy, 4000);
    tuning->_starPowerAwardWhammyMs = 0;
    sendNumber(StarPowerMessage::kType, StarPowerMessage::kWhammy, 500);
    EXPECT_EQ(player.starPower.energy, 4000);
    // The refused drains and the refused award together leave one entry, so bad tuning does not
    // fill the log every beat.
    EXPECT_EQ(errors.size(), 1u); // reported once
    const char* problem = nullptr;
    EXPECT_FALSE(isStarPowerTuningUsable(*tuning, &problem));
    EXPECT_NE(problem, nullptr);
}

TEST_F(Scoring, NoActivationAfterTheSongResultOrWhenNotReady)
{
    StarPowerMeter meter(&player.starPower);
    send(StarPowerMessage::kType, StarPowerMessage::kActivateRequest);
    EXPECT_FALSE(meter.isActive());
    player.starPower.ready = true;
    // Once the song is completed, both the request message and a direct activate() are refused,
    // even with the ready flag set.
    sendNumber(SongResultMessage::kType, SongResultMessage::kCompleted, 3);
    EXPECT_TRUE(meter.isSongOver());
    send(StarPowerMessage::kType, StarPowerMessage::kActivateRequest);
    meter.activate();
    EXPECT_FALSE(meter.isActive());
}

TEST_F(Scoring, TheMeterIsTheGlobalInstanceWhileItLives)
{
    EXPECT_FALSE(StarPowerMeter::hasInstance());
    {
        // The constructor registers the meter and the destructor removes it; the inner block makes
        // the destructor run before the last check.
        StarPowerMeter meter(&player.starPower);
        EXPECT_TRUE(StarPowerMeter::hasInstance());
    }
    EXPECT_FALSE(StarPowerMeter::hasInstance());
}

TEST_F(Scoring, RockMeterZones)
{
    // Zone 0 ends at an eighth of 32768, and the other limits lie at one and two thirds, rounded
    // up to 10923 and 21846.
    for (auto [value, zone] : {std::pair{0, 0}, {4095, 0}, {4096, 1}, {10922, 1}, {10923, 2}, {21845, 2}, {21846, 3}, {32768, 3}})
        EXPECT_EQ(RockMeter::zoneOf(value), zone) << value;
}

TEST_F(Scoring, RockMeterMovesByTheDifficultyTable)
{
    struct Row
    {
        int32_t difficulty, hit, miss;
    } rows[] = {{0, 498, -825}, {1, 237, -437}, {2, 210, -648}, {3, 177, -864}, {7, 0, 0}, {-1, 0, 0}};
    for (const Row& r : rows)
        for (bool star : {false, true})
        {
            PlayerState p(r.difficulty, nullptr);
            p.starPower.active = star;
            RockMeter meter(&p.rockMeter, &p.starPower, nullptr);
            hit(note(0x01));
            // Star power replaces the hit gain with 950 but leaves the loss alone. Difficulties
            // outside 0 to 3 move nothing, with or without star power.
            int32_t expectHit = star && r.difficulty >= 0 && r.difficulty < 4 ? 950 : r.hit;
            EXPECT_EQ(p.rockMeter.value, 16384 + expectHit) << r.difficulty << star;
            miss(note(0x01));
            send(MessageType::kNoteEvent, NOTE_SustainBroken, note(0x01)); // not a meter event
            EXPECT_EQ(p.rockMeter.value, 16384 + expectHit + r.miss) << r.difficulty << star;
            // A streak break without a note costs as much as a miss. For difficulty 3 without star
            // power the value goes 16384, 16561, 15697, 14833.
            send(MessageType::kNoteEvent, NOTE_StreakBreak, nullptr);
            EXPECT_EQ(p.rockMeter.value, 16384 + expectHit + 2 * r.miss);
        }
}

TEST_F(Scoring, RockMeterClampsAndReportsEachZoneCrossingOnce)
{
    Recorder out({RockMeterMessage::kType});
    {
        // The block destroys this meter before the second one is built; otherwise it would answer
        // the later hits too and add its own zone messages.
        PlayerState p(3, nullptr);
        RockMeter meter(&p.rockMeter, &p.starPower, nullptr);
        // 18 * 864 = 15552, which leaves 832 of the starting 16384. One more miss would give -32
        // and is held at 0.
        for (int i = 0; i < 18; ++i)
            miss(note(0x01));
        EXPECT_EQ(p.rockMeter.value, 832);
        EXPECT_EQ(p.rockMeter.zone, 0);
        miss(note(0x01));
        EXPECT_EQ(p.rockMeter.value, 0);
        EXPECT_EQ(out.messages.size(), 2u); // 2 -> 1 -> 0
        EXPECT_EQ(out.messages.back().number(), 0);
    }
    out.messages.clear();
    PlayerState p(0, nullptr);
    RockMeter meter(&p.rockMeter, &p.starPower, nullptr);
    // 32 * 498 brings the value to 32320; the next hit would reach 32818 and is held at 32768.
    for (int i = 0; i < 32; ++i)
        hit(note(0x01));
    EXPECT_EQ(p.rockMeter.value, 32320);
    hit(note(0x01));
    EXPECT_EQ(p.rockMeter.value, 32768);
    EXPECT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages.back().number(), 3);
}

TEST_F(Scoring, RockMeterConstructionCorrectsAStaleZone)
{
    Recorder out({RockMeterMessage::kType});
    PlayerState p(1, nullptr);
    // The value is set before the meter exists, so the zone still holds its starting 2. The
    // constructor corrects it to 3 and reports the change once.
    p.rockMeter.value = 30000;
    RockMeter meter(&p.rockMeter, &p.starPower, nullptr);
    EXPECT_EQ(p.rockMeter.zone, 3);
    ASSERT_EQ(out.messages.size(), 1u);
}

TEST_F(Scoring, GameplayObjectsAreCountedByRequest)
{
    GameplayObjectManager objects(&player, 1000, nullptr);
    // A list of object types ends with 5. Message 0 requests the listed types and message 1
    // releases them.
    const int32_t rock[] = {0, 5};
    const int32_t rest[] = {1, 2, 3, 4, 5};
    send(GameplayObjectManager::kMessageType, 0, const_cast<int32_t*>(rock));
    send(GameplayObjectManager::kMessageType, 0, const_cast<int32_t*>(rest));
    send(GameplayObjectManager::kMessageType, 0, const_cast<int32_t*>(rock));
    EXPECT_EQ(objects.getCount(), 5);
    EXPECT_EQ(objects.getRequestCount(0), 2);
    EXPECT_TRUE(StarPowerMeter::hasInstance());
    hit(note(0x01));
    EXPECT_EQ(player.score.shownScore, 50);
    send(GameplayObjectManager::kMessageType, 1, const_cast<int32_t*>(rest));
    EXPECT_FALSE(StarPowerMeter::hasInstance());
    // Type 0 was requested twice, so one release leaves it alive. The types in the other list were
    // requested once, and releasing them destroyed the star power meter.
    send(GameplayObjectManager::kMessageType, 1, const_cast<int32_t*>(rock));
    EXPECT_NE(objects.get(0), nullptr);
    send(GameplayObjectManager::kMessageType, 4);
    EXPECT_FALSE(player.enabled);
    send(GameplayObjectManager::kMessageType, 3);
    EXPECT_FALSE(objects.isDrawing());
}
