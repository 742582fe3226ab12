// A leaderboard read of 30 rows on a connected lobby of the in-process servers (127.0.0.1):
// the board screen's whole road (its page starter, the task runner, the Done notification,
// the rows copied, the window built and the table filled on the main thread) against the
// SDK's own read of the same rows by rank, pumped directly.
#include <benchmark/benchmark.h>

#include <memory>

#define VQ_SAMPLE_DATA VQ_GAME_DATA
#include "bench/support/online_lobby.h"
#include "game/core/GameServices.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/OrbweaveTaskManager.h"
#include "interface/online/boards/BoardServices.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/tests/support_boards.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/zqTestLobbyServer.h"

namespace {

using namespace Vyx;
using namespace Vyx::Game;

constexpr uint32_t kBoard = 1;

// The screens' stage over the built data: made first and gone last.
struct BoardStage
{
    std::unique_ptr<Online::Test::BoardWorld> stage = std::make_unique<Online::Test::BoardWorld>();
};

// The stage, then the lobby with the account connected; its guitar rock-rank board holds 30
// players; the task notifications reach the kit's centre.
struct BoardLobby : BoardStage, Bench::OnlineLobby
{
    BoardLobby() : OnlineLobby({"BoardBencher", "bench password board", true})
    {
        Online::resetBoardServices();
        for (uint64_t i = 0; i < 30; ++i)
            lobby->boards()[kBoard][1000 + i].rating = int64_t(100000 - 1000 * i);
        gameServices().notifications = &centre;
        OrbweaveTaskManager::create();
        manager = OrbweaveManager::create(zqNet::getInstance());
        gameServices().connection = manager;
        if (manager->start())
            until([this] { return manager->mOnline.load(); });
        if (manager->login())
            until([this] { return manager->mConnected.load() || manager->state() == 0; });
    }
    ~BoardLobby()
    {
        stage->navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        stage->passes(2);
        OrbweaveManager::destroy();
        OrbweaveTaskManager::destroy();
    }
    template <class Done> void until(Done done)
    {
        for (int i = 0; i < 20000 && !done(); ++i)
        {
            servers->serve();
            step();
            zqPlatformTime::sleep(1);
        }
    }
    // The lobby's pump and the game's online step.
    void step()
    {
        lobby->pump(0);
        manager->update();
        ticks() += OrbweaveTaskManager::kStartSpacingTicks;
    }
    bool readyFor(benchmark::State& state) const
    {
        if (manager->mConnected.load() && manager->getLobbyService())
            return true;
        state.SkipWithError(("not connected (state " + std::to_string(manager->state()) + ")").c_str());
        return false;
    }

    LocalNotificationCentre centre{Kit::NotificationCentre::defaultCentre()};
    OrbweaveManager* manager = nullptr;
};

void BM_ZqStatsReadByRank_30(benchmark::State& state)
{
    BoardLobby world;
    if (!world.readyFor(state))
        return;
    zqLobbyService* service = world.manager->getLobbyService();
    zqStats* stats = service->getStats();
    static VQStatInfo rows[OrbweaveStatsReadRemoteTask::kRowCount];
    for (auto _ : state)
    {
        zqReference<zqRemoteTask> task;
        stats->readStatsByRank(task, kBoard, 1, OrbweaveStatsReadRemoteTask::kRowCount, rows);
        while (task && task->getStatus() == ZQ_PENDING)
        {
            world.lobby->pump(0);
            service->pump();
        }
        if (!task || task->getStatus() != ZQ_DONE)
        {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(rows[29].m_rating);
    }
}
BENCHMARK(BM_ZqStatsReadByRank_30);

void BM_BoardRead_30Rows(benchmark::State& state)
{
    BoardLobby world;
    if (!world.readyFor(state))
        return;
    auto board = std::make_shared<Online::LeaderBoardViewController>();
    board->setTitleOfLeaderBoard("GUITAR RANK");
    board->setIsSongLeaderBoard(false);
    board->setInstrument(0);
    world.stage->show(board, "LeaderBoard");
    for (int i = 0; i < 2000 && board->entries().empty(); ++i)
        world.step(); // the read of the board's appearance
    for (auto _ : state)
    {
        board->entries().clear();
        board->VQTabBarButton2Click();
        if (!board->currentTaskId())
        {
            state.SkipWithError("the starter refused");
            break;
        }
        while (board->entries().empty())
            world.step();
        benchmark::DoNotOptimize(board->entries().size());
    }
    if (board->totalEntriesQueried() != 30)
        state.SkipWithError("the read did not return 30 rows");
}
BENCHMARK(BM_BoardRead_30Rows);

} // namespace
