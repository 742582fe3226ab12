// The interface bumps the usage counters on the main thread while the game thread gathers
// the statistics snapshot.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/progress/PlayerProgress.h"
#include "game/progress/PlayerStatistics.h"

using namespace Vyx::Game::Progress;

TEST(StatisticsThreads, SnapshotsWhileTheInterfaceBumpsCounters)
{
    PlayerProgress p({[] { return uint64_t(1); }, [] { return int64_t(1'700'000'000); }});
    constexpr int32_t kBumps = 20000;
    std::atomic<bool> done{false};
    std::thread interface([&] {
        for (int32_t i = 0; i < kBumps; ++i)
        {
            p.bumpCounter(2);  // store visits
            p.bumpCounter(48); // mail read
        }
        done = true;
    });
    int64_t last = 0;
    int32_t snapshots = 0;
    while (!done || snapshots == 0)
    {
        StatisticsPairs pairs = makeStatisticsPairs();
        StatisticsInputs in;
        in.progress = &p;
        gatherPlayerStatistics(in, pairs);
        EXPECT_GE(pairs[69].value, last); // a counter never goes back
        last = pairs[69].value;
        ++snapshots;
    }
    interface.join();
    StatisticsPairs pairs = makeStatisticsPairs();
    StatisticsInputs in;
    in.progress = &p;
    gatherPlayerStatistics(in, pairs);
    EXPECT_EQ(pairs[69].value, kBumps);
    EXPECT_EQ(pairs[177].value, kBumps);
}
