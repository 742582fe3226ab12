#include <gtest/gtest.h>

#include <cmath>

#include "game/core/GameTimer.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/SongMode.h"
#include "game/data/SongData.h"
#include "game/data/SystemData.h"
#include "game/play/GemSpawner.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/SongResult.h"

using namespace Vyx::Game;

namespace {

struct Watch : Object
{
    Watch() { ObjectMessenger::getInstance().subscribe(this, 0); }
    ~Watch() override { ObjectMessenger::getInstance().unsubscribe(this, 0); }
    void receive(const ObjectMessage& m) override { values.push_back(m.mValue); }
    std::vector<int32_t> values;
};

int run(HeadlessOptions options, HeadlessResult& result)
{
    options.dataFolder = VQ_SAMPLE_DATA;
    FILE* sink = fopen("/dev/null", "w");
    int status = runHeadlessSong(options, sink, stderr, &result);
    fclose(sink);
    return status;
}

SongMode* songMode() { return dynamic_cast<SongMode*>(ThreeDeeMode::current()); }

} // namespace

TEST(SongMode, SetUpBuildsThePlayAndStartsTheClockAfterTheIntro)
{
    HeadlessOptions options;
    options.autoplay = true;
    bool checked = false;
    int32_t playedAtStart = -1;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        ASSERT_NE(mode, nullptr);
        if (frame == 0)
        {
            ASSERT_NE(mode->getGemSpawner(), nullptr);
            ASSERT_NE(mode->getInputResolver(), nullptr);
            ASSERT_NE(mode->getSections(), nullptr);
            EXPECT_TRUE(mode->isSongMode());
            EXPECT_FALSE(mode->hasStream());
            EXPECT_TRUE(mode->getGameTimer()->isRunning());
            EXPECT_FALSE(mode->audioStarted);
            playedAtStart = mode->getSong()->getPersistentData(0, 3)->_timesPlayed;
        }
        // Silent on the clock: the audio start comes when the song time reaches 0, with no shift.
        const int32_t intro = Data::SystemDataManager::get()->getData()->_totalIntroTimeMs;
        int32_t t = timerMs(mode->getGameTimer()) - intro;
        if (!checked && mode->audioStarted)
        {
            EXPECT_GE(t, 0);
            EXPECT_LT(t, 40);
            checked = true;
        }
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(playedAtStart, 1);
}

TEST(SongMode, CompletionCountsTheSongAndItsExperience)
{
    HeadlessOptions options;
    options.autoplay = true;
    int32_t completed = -1, bestScore = -1, streak = -1, experience = -1, expected = -2;
    bool scoreRecord = false;
    options.onFrame = [&](int64_t frame) {
        if (frame != -1)
            return;
        SongMode* mode = songMode();
        ASSERT_NE(mode, nullptr);
        EXPECT_TRUE(mode->completed);
        const Data::SystemData& tuning = *Data::SystemDataManager::get()->getData();
        const Data::PersistentData* data = mode->getSong()->getPersistentData(0, 3);
        const SongResult& r = SongResult::get();
        completed = data->_timesCompleted;
        bestScore = data->_score;
        streak = data->_noteStreak;
        experience = r.experienceEarned;
        scoreRecord = r.scoreRecord;
        // The first completion counts n = 1 in the decay's power.
        expected = int32_t(std::trunc(float(r.notesHit) * tuning._songCompletionMultipliers[3]) *
                           float(std::pow(double(tuning._songCompletionStatDecay), 1.0)));
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(bestScore, result.score);
    EXPECT_EQ(streak, result.bestStreak);
    EXPECT_TRUE(scoreRecord);
    EXPECT_EQ(experience, expected);
    EXPECT_GT(experience, 0);
}

TEST(SongMode, APauseWhileFinishedAsksForAResumeInstead)
{
    HeadlessOptions options;
    options.autoplay = true;
    Watch watch;
    bool asked = false;
    options.onFrame = [&](int64_t) {
        SongMode* mode = songMode();
        if (mode && mode->finished && !mode->completed && !asked)
        {
            asked = true;
            watch.values.clear();
            ObjectMessenger::getInstance().broadcast({0, 3});
            EXPECT_FALSE(mode->paused);
            EXPECT_EQ(watch.values, (std::vector<int32_t>{3, 4}));
        }
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(asked);
}

TEST(SongMode, APauseRewindsFiveBeatsAndTheResumeCountsBackIn)
{
    HeadlessOptions options;
    options.autoplay = true;
    int32_t pausedAt = -1, rewind = 1, resumedFrame = -1;
    int64_t pauseFrame = -1;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame == 600)
        {
            ObjectMessenger::getInstance().broadcast({0, 3});
            ASSERT_TRUE(mode->paused);
            pausedAt = mode->pauseTimeMs;
            rewind = mode->rewindMs;
            pauseFrame = frame;
        }
        if (frame == 660)
        {
            ObjectMessenger::getInstance().broadcast({0, 4});
            EXPECT_TRUE(mode->resuming);
        }
        if (frame > 660 && resumedFrame < 0 && !mode->resuming)
        {
            resumedFrame = int32_t(frame);
            EXPECT_FALSE(mode->paused);
            EXPECT_GE(timerMs(mode->getGameTimer()), pausedAt);
        }
    };
    HeadlessResult result, plain;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_LT(rewind, 0); // five beats back
    EXPECT_GT(pausedAt, 0);
    ASSERT_GT(resumedFrame, 660);
    // The countdown runs the rewound time again before play goes on.
    EXPECT_NEAR(double(resumedFrame - 660) * 1000.0 / 60.0, -double(rewind), 40.0);
    HeadlessOptions straight;
    straight.autoplay = true;
    ASSERT_EQ(run(straight, plain), 0);
    EXPECT_EQ(result.score, plain.score);
    EXPECT_EQ(result.notesMissed, 0);
    EXPECT_NEAR(double(result.frames - plain.frames), double(resumedFrame - pauseFrame), 1.0);
}

TEST(SongMode, AnInterruptionEndingWhileItPausedTheSongLeavesItPaused)
{
    HeadlessOptions options;
    options.autoplay = true;
    bool stillPaused = false;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame == 300)
        {
            ObjectMessenger::getInstance().broadcast({0, 6});
            EXPECT_TRUE(mode->paused);
            EXPECT_TRUE(mode->interrupted);
        }
        if (frame == 330)
        {
            ObjectMessenger::getInstance().broadcast({0, 7});
            stillPaused = mode->paused && !mode->resuming && !mode->interrupted;
            ObjectMessenger::getInstance().broadcast({0, 4});
        }
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(stillPaused);
    EXPECT_TRUE(result.completed);
}
