// A leaderboard read of 30 rows on a connected lobby of the in-process servers (127.0.0.1):
// the board screen's whole road (its page starter, the task runner, the Done notification,
// the rows copied, the window built and the table filled on the main thread) against the
// SDK's own read of the same rows by rank, pumped directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#define VQ_SAMPLE_DATA VQ_GAME_DATA
#include "game/core/GameClock.h"
#include "game/core/GameServices.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/tests/support_online.h"
#include "interface/online/boards/BoardServices.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/tests/support_boards.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/tests/support_auth.h"
#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestLog.h"

namespace {

using namespace Vyx;
using namespace Vyx::Game;

constexpr const char* kName = "BoardBencher";
constexpr const char* kPassword = "bench password board";
constexpr uint32_t kBoard = 1;

// The stepped clock of the task runner: every read is due at once.
GameTicks gTicks = 0;

// The screens' stage over the built data, then servers, account and a connected lobby whose
// guitar rock-rank board holds 30 players; the task notifications reach the kit's centre.
struct BoardLobby
{
    BoardLobby()
    {
        stage = std::make_unique<Online::Test::BoardWorld>();
        Online::resetBoardServices();
        saved = zqGetSettings();
        previousResolver = zqPlatformSocket::setResolveFunction(onlinetest::fakeResolve);
        previousClock = setGameClockSource([] { return gTicks; });
        sdk = std::make_unique<zqtest::SdkScope>();
        servers = std::make_unique<onlinetest::Servers>();
        auth = std::make_unique<zqtest::AuthServer>();
        lobby = std::make_unique<zqtest::LobbyServer>();
        auth->start();
        lobby->setEncrypted(true);
        lobby->setTitleRowValues(true);
        lobby->setTicketOpener([this](const uint8_t* ticket, uint8_t* key, uint64_t* user) {
            zqtest::authwire::Ticket t;
            if (!auth->openLobbyTicket(ticket, &t))
                return false;
            std::memcpy(key, t.lobbyKey, 24);
            *user = zqAuthUtility::getUserID(t.userName.c_str());
            return true;
        });
        lobby->start(0);
        for (uint64_t i = 0; i < 30; ++i)
            lobby->boards()[kBoard][1000 + i].rating = int64_t(100000 - 1000 * i);
        onlinetest::useTestServers(servers->primaryAddr.getPort(), auth->port(), lobby->getPort());
        zqAuthState scratch;
        zqtest::exchange(*auth, scratch, ZQ_AUTH_CREATE_ACCOUNT,
                         zqAuthRequest::createAccount(zqGetSettings(), OrbweaveManager::kTitleId, kName, kPassword));
        CredentialSettings cs;
        cs.keyFolder = keys.path;
        AccountCredentials* account = AccountCredentials::create(cs);
        account->setAccountName(kName);
        account->setPassword(kPassword);
        account->mValidAccount = true;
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
        AccountCredentials::destroy();
        resetGameServices();
        lobby.reset();
        auth.reset();
        servers.reset();
        sdk.reset();
        setGameClockSource(previousClock);
        zqPlatformSocket::setResolveFunction(previousResolver);
        zqSetSettings(saved);
        onlinetest::g_names.clear();
        stage.reset();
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
        gTicks += OrbweaveTaskManager::kStartSpacingTicks;
    }
    bool readyFor(benchmark::State& state) const
    {
        if (manager->mConnected.load() && manager->getLobbyService())
            return true;
        state.SkipWithError(("not connected (state " + std::to_string(manager->state()) + ")").c_str());
        return false;
    }

    std::unique_ptr<Online::Test::BoardWorld> stage;
    zqSettings saved;
    zqPlatformSocket::ResolveFunction previousResolver = nullptr;
    GameClockSource previousClock;
    std::unique_ptr<zqtest::SdkScope> sdk;
    std::unique_ptr<onlinetest::Servers> servers;
    std::unique_ptr<zqtest::AuthServer> auth;
    std::unique_ptr<zqtest::LobbyServer> lobby;
    onlinetest::TempFolder keys;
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
