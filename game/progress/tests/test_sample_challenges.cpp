/*
 * Checks that a set of challenges loaded from the sample data survives a reload with the same
 * counts and leaves nothing pending once unloaded. The first test goes through PlayerProgress,
 * which owns the tracker, and reads the set through snapshots. The second drives a bare
 * ChallengeTracker with a directory it loads itself, so it also has to let that directory go.
 */
#include <gtest/gtest.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/tests/support_sample_data.h"

using namespace Vyx::Game::Progress;
using Vyx::Game::FileSystem;

namespace {
struct SampleChallenges : ProgressTest::SampleDataFixture
{
};
} // namespace

TEST_F(SampleChallenges, LoadReloadAndUnload)
{
    PlayerProgress progress;
    std::vector<std::string> refused;
    int32_t loaded = progress.loadChallengeFile(&refused);
    EXPECT_GE(loaded, 6);
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(refused.empty()) << refused.front();
    const int32_t untiered = progress.tracker().countChallenges(true);
    auto held = progress.tracker().snapshot();
    for (ChallengeDesc* c : held->challenges)
    {
        EXPECT_EQ(Query::saveState(c).size(), Query::getStateSize(c));
        EXPECT_GE(Query::getProgress(c), 0.0f);
    }
    // Let go before the reload and taken again after it, so the size checked below is the reloaded
    // set's.
    held.reset();
    EXPECT_EQ(progress.reloadChallengeFile(&refused), loaded);
    held = progress.tracker().snapshot();
    EXPECT_EQ(progress.tracker().countChallenges(true), untiered);
    EXPECT_EQ(progress.tracker().getCompletedSongChallengeCount(), 0);
    progress.tracker().startSong("Fret Runner", 0, 3);
    EXPECT_GE(held->challenges.size(), 6u);
    held.reset(); // unloading waits for the readers of the set
    progress.unloadChallengeFile();
    for (int k = 0; k < PENDING_COUNT; ++k)
        EXPECT_TRUE(progress.tracker().pending(PendingKind(k)).empty());
}

// The tracker's own reload, called on a tracker that still holds the challenges.
TEST_F(SampleChallenges, TrackerReloadRecountsTheTotals)
{
    Vyx::Core::kqObjectDirectory* d =
        FileSystem::getInstance().loadFile("Kqx/ChallengeData.kqz", nullptr, FileSystem::kWithSongPacks);
    ASSERT_NE(d, nullptr);
    ChallengeTracker t;
    t.loadChallenges(d);
    // Captures the tracker by reference, so each call reads the counts as they are then.
    auto totals = [&t] {
        return std::vector<int32_t>{t.getSongChallengeCount(), t.getInstrumentChallengeCount(0),
                                    t.getInstrumentChallengeCount(1), t.countChallenges(true),
                                    t.countTieredChallenges(true)};
    };
    const std::vector<int32_t> loaded = totals();
    // With nothing loaded, the comparisons below would pass on zeros alone.
    ASSERT_GT(loaded[0] + loaded[1] + loaded[2], 0);
    // Gives the completed counts something to lose, so the zeros after a reload show a reset.
    t.completeAllChallenges();
    ASSERT_GT(t.getCompletedInstrumentChallengeCount(0) + t.getCompletedSongChallengeCount(), 0);
    // Totals added to instead of recounted would grow each round: 6 would become 12, then 18.
    for (int round = 0; round < 2; ++round)
    {
        t.reloadChallenges(d);
        EXPECT_EQ(totals(), loaded) << round;
        EXPECT_EQ(t.getCompletedSongChallengeCount(), 0) << round;
        EXPECT_EQ(t.getCompletedInstrumentChallengeCount(0), 0) << round;
        EXPECT_EQ(t.getCompletedInstrumentChallengeCount(1), 0) << round;
    }
    // The tracker drops its challenges before the directory they were loaded from is released.
    t.unloadChallenges();
    d->release();
    FileSystem::getInstance().unloadFile("Kqx/ChallengeData.kqz", FileSystem::kWithSongPacks);
}
