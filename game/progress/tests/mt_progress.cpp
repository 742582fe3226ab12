#include <thread>

#include "support_challenges.h"

#include "game/progress/ChallengeQueries.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/tests/support_sample_data.h"

using namespace ProgressTest;

namespace {
struct Threads : Trees
{
};
} // namespace

TEST_F(Threads, CountersBumpedFromTwoThreadsAddUp)
{
    PlayerProgress p;
    constexpr int32_t kBumps = 20000;
    std::thread interface([&] {
        for (int32_t i = 0; i < kBumps; ++i)
            p.bumpCounter(GC_StarPowerUsedGuitar);
    });
    for (int32_t i = 0; i < kBumps; ++i)
        p.receive(Vyx::Game::ObjectMessage(13, 8)); // star power on: the game thread's bump
    interface.join();
    EXPECT_EQ(p.readCounter(GC_StarPowerUsedGuitar), 2 * kBumps);
}

TEST_F(Threads, ScreenCountsDuringReloads)
{
    // Each reload brings fresh challenges, as a reloaded file does.
    auto fresh = [&] {
        std::vector<ChallengeDesc*> all;
        for (int i = 0; i < 50; ++i)
            all.push_back(challenge(counter<ChallengeComponentPointCounter>(10)));
        return all;
    };
    ChallengeTracker t;
    t.loadChallenges(fresh());
    std::atomic<bool> done{false};
    std::thread screens([&] {
        while (!done.load())
        {
            int32_t n = t.countChallenges(true);
            EXPECT_TRUE(n == 0 || n == 50) << n;
        }
    });
    for (int i = 0; i < 40; ++i)
    {
        std::vector<ChallengeDesc*> next = fresh();
        t.unloadChallenges();
        t.loadChallenges(next);
    }
    done = true;
    screens.join();
    EXPECT_EQ(t.countChallenges(true), 50);
}

namespace {
struct FileThreads : ProgressTest::SampleDataFixture
{
};
} // namespace

// The file's objects go with the file: a screen counting on another thread while the pack
// code reloads the challenge file never reads a freed challenge.
TEST_F(FileThreads, ScreenCountsDuringFileReloads)
{
    PlayerProgress progress;
    const int32_t loaded = progress.loadChallengeFile();
    ASSERT_GT(loaded, 0);
    const int32_t untiered = progress.tracker().countChallenges(true);
    std::atomic<bool> done{false};
    std::thread screens([&] {
        while (!done.load())
        {
            int32_t n = progress.tracker().countChallenges(true);
            int32_t c = progress.tracker().countCompletedChallenges(true);
            int32_t t = progress.tracker().countBronzeTierChallenges(true);
            EXPECT_TRUE(n == 0 || n == untiered) << n;
            EXPECT_LE(c + t, n + loaded);
        }
    });
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(progress.reloadChallengeFile(), loaded);
    done = true;
    screens.join();
    progress.unloadChallengeFile();
}

// The screens count completions on another thread while the game thread completes and
// resets conditions during songs.
TEST_F(Threads, ScreenCountsWhileSongsCompleteChallenges)
{
    std::vector<ChallengeDesc*> all;
    for (int i = 0; i < 20; ++i)
        all.push_back(challenge(list<ChallengeComponentListAndSync>(
            {counter<ChallengeComponentPointCounter>(10 * (i + 1)), counter<ChallengeComponentNoteStreak>(5)})));
    ChallengeTracker t;
    t.loadChallenges(all);
    std::atomic<bool> done{false};
    std::thread screens([&] {
        while (!done.load())
        {
            int32_t n = t.countCompletedChallenges(true);
            EXPECT_TRUE(n >= 0 && n <= 20) << n;
        }
    });
    for (int song = 0; song < 30; ++song)
    {
        t.startSong("", 0, 0);
        for (int i = 0; i < 20; ++i)
            t.addPoints(10);
        t.setNoteStreak(5);
        t.resetAllChallenges();
    }
    done = true;
    screens.join();
    t.unloadChallenges();
}

// The screens ask the set's shapes (their kept answers) on another thread while the game
// thread completes and resets conditions: each answer is one the flags gave at some point.
TEST_F(Threads, KeptAnswersWhileSongsCompleteChallenges)
{
    std::vector<ChallengeDesc*> all;
    for (int i = 0; i < 20; ++i)
        all.push_back(challenge(list<ChallengeComponentListAndSync>(
            {counter<ChallengeComponentPointCounter>(10 * (i + 1)), counter<ChallengeComponentNoteStreak>(5)})));
    ChallengeTracker t;
    t.loadChallenges(all);
    std::atomic<bool> done{false};
    std::thread screens([&] {
        while (!done.load())
        {
            std::shared_ptr<const ChallengeSet> set = t.snapshot();
            int32_t n = 0;
            for (size_t i = 0; set->shapes && i < set->challenges.size(); ++i)
                n += Query::isComplete(set->challenges[i], (*set->shapes)[i]) +
                     Query::countHiddenTiersDone((*set->shapes)[i]) + Query::getLastCompletedTier(set->challenges[i], (*set->shapes)[i]);
            EXPECT_TRUE(n >= -20 && n <= 0) << n; // no tiers: -1 each, +1 when complete
        }
    });
    for (int song = 0; song < 30; ++song)
    {
        t.startSong("", 0, 0);
        for (int i = 0; i < 20; ++i)
            t.addPoints(10);
        t.setNoteStreak(5);
        t.resetAllChallenges();
    }
    done = true;
    screens.join();
    t.unloadChallenges();
}

// The screens set the brag count, the social counters and their flags from the main thread
// while another screen's bumps and the game thread's reads run.
TEST(InterfaceThreads, SocialBragAndFlagWritesAreSingleAtomicAccesses)
{
    PlayerProgress p;
    constexpr int32_t kBumps = 20000;
    auto screen = [&p] {
        for (int32_t i = 0; i < kBumps; ++i)
        {
            for (int32_t s = 0; s < SC_COUNT; ++s)
                p.bumpSocial(SocialCounter(s));
            p.bumpBragCount();
            p.setFlag(ScreenFlag(i % 5), (i & 1) != 0);
        }
    };
    std::thread a(screen), b(screen);
    int32_t lastBrags = 0;
    for (int32_t i = 0; i < 2000; ++i)
    {
        const int32_t brags = p.readBragCount();
        EXPECT_GE(brags, lastBrags);
        lastBrags = brags;
        (void)p.readFlag(ScreenFlag(i % 5));
    }
    a.join();
    b.join();
    for (int32_t s = 0; s < SC_COUNT; ++s)
        EXPECT_EQ(p.readSocial(SocialCounter(s)), 2 * kBumps) << s;
    EXPECT_EQ(p.readBragCount(), 2 * kBumps);
}

// The challenge screens name the start source; the game thread takes it at the song's start.
TEST(InterfaceThreads, EachChallengeStartIsCountedOnce)
{
    PlayerProgress p;
    constexpr int32_t kStarts = 2000;
    std::thread screens([&p] {
        for (int32_t i = 0; i < kStarts; ++i)
        {
            p.setPendingChallengeStartSource(i % 2 ? 1 : 2);
            while (p.readPendingChallengeStartSource() != 0)
                std::this_thread::yield();
        }
    });
    while (p.readCounter(GC_ChallengesFromViewer) + p.readCounter(GC_ChallengesFromSuggestions) < kStarts)
        p.receive(Vyx::Game::ObjectMessage(19, 1));
    screens.join();
    EXPECT_EQ(p.readCounter(GC_ChallengesFromViewer), kStarts / 2);
    EXPECT_EQ(p.readCounter(GC_ChallengesFromSuggestions), kStarts / 2);
    EXPECT_EQ(p.readPendingChallengeStartSource(), 0);
}
