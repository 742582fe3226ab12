// Main-thread requests and score queueing against the game thread's running upload queue on
// a connected lobby: 10,000 rounds, no deadlock, every score once and all of them on their
// boards in the end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/core/GameClock.h"
#include "game/online/tests/support_world.h"

using namespace Vyx::Game;

namespace {

// Three songs with guitar boards 2000..2002.
struct ThreeSongs : UploadSource
{
    int32_t songCount() const override { return 3; }
    bool songScore(int32_t song, int32_t instrument, uint32_t* board, int64_t* score) const override
    {
        if (instrument != 0)
            return false;
        *board = 2000u + uint32_t(song);
        *score = song + 1;
        return true;
    }
    int64_t rockRank(int32_t) const override { return 1; }
    bool fullBodyShotForFacebook() const override { return false; }
    void uploadPlayerStats() override {}
};

std::atomic<GameTicks> gTicks{0};

struct QueueThreads : onlinetest::WorldFixture
{
};

} // namespace

TEST_F(QueueThreads, MainThreadRequestsAgainstARunningQueue)
{
    // Each look at the clock is 0.1 s later: queued tasks start one a frame.
    GameClockSource previous = setGameClockSource([] { return gTicks += OrbweaveTaskManager::kStartSpacingTicks; });
    ASSERT_TRUE(goOnline() && connect());
    OrbweaveUploadQueue* queue = OrbweaveUploadQueue::create(&centre, std::make_unique<ThreeSongs>());
    std::atomic<bool> mainDone{false};
    std::thread mainThread([&] {
        for (int round = 0; round < 10000; ++round)
        {
            if (round % 100 == 0)
                queue->queueAllSongScores();
            else
                queue->request(OrbweaveUploadQueue::UPLOAD_SONG_SCORES + round % 2 * OrbweaveUploadQueue::UPLOAD_PLAYER_STATS);
            if (round % 10 == 0)
                queue->queueSongScore(round % 3, 0);
        }
        mainDone = true;
    });
    while (!mainDone)
        frame();
    mainThread.join();
    const auto rows = [this] {
        size_t count = 0;
        for (uint32_t board = 2000; board < 2003; ++board)
            count += lobbyServer->boards()[board].size();
        return count;
    };
    EXPECT_TRUE(runUntil([&] {
        return rows() == 3 && queue->queuedScoreCount() == 0 && queue->scoresInFlight() == 0 &&
               OrbweaveTaskManager::getInstance()->queuedCount() == 0 && !manager->currentTask();
    }, 20000));
    EXPECT_TRUE(manager->mConnected);
    setGameClockSource(previous);
}
