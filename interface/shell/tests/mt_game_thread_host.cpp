#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/VQMain.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/SaveDataBridge.h"

using namespace Vyx::Shell;
using Vyx::Game::GameThreadState;

namespace {

// The game thread's side of the switch, pass by pass, with the main thread allowed to set a
// mode while a pass is inside its frame tick.
struct SwitchCase
{
    const char* name;
    int32_t first;   // set before the first pass
    int32_t during;  // set during the first pass's tick (-1: none)
    std::vector<int32_t> taken; // the switches the passes carry out, in order
};

class PassRunner
{
public:
    explicit PassRunner(GameThreadState& state) : _state(state) {}

    // Game thread: passes until one finds nothing; the first pass's tick waits for the main
    // thread's move.
    std::vector<int32_t> run()
    {
        std::vector<int32_t> taken;
        for (int pass = 0; pass < 8; ++pass)
        {
            const int32_t mode = _state.takeSwitch();
            if (mode == GameThreadState::kNoSwitch)
                break;
            taken.push_back(mode);
            if (pass == 0)
                tickWaitingForMain();
            if (mode == GameThreadState::kRestartSong)
                _state.restartAsStart();
        }
        return taken;
    }
    // Main thread: the move made during the first tick.
    void duringTick(int32_t mode)
    {
        std::unique_lock<std::mutex> hold(_lock);
        _changed.wait(hold, [&] { return _inTick; });
        if (mode >= 0)
            _state.startMode(mode);
        _moved = true;
        _changed.notify_all();
    }

private:
    void tickWaitingForMain()
    {
        std::unique_lock<std::mutex> hold(_lock);
        _inTick = true;
        _changed.notify_all();
        _changed.wait(hold, [&] { return _moved; });
    }
    GameThreadState& _state;
    std::mutex _lock;
    std::condition_variable _changed;
    bool _inTick = false, _moved = false;
};

} // namespace

TEST(ThreadMode, SwitchesSetDuringAPassAreCarriedOutNotOverwritten)
{
    const SwitchCase cases[] = {
        {"restart alone starts the song next pass", 3, -1, {3, 1}},
        {"front end asked during the restart's pass", 3, 2, {3, 2}},
        {"keep running asked during the restart's pass", 3, 0, {3, 0}},
        {"the restart asked again changes nothing", 3, 3, {3, 1}},
        {"a song start during the restart's pass", 3, 1, {3, 1}},
        {"the front end asked again changes nothing", 2, 2, {2}},
        {"a restart asked during the front end's load", 2, 3, {2, 3, 1}},
    };
    for (const SwitchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameThreadState state;
        state.startMode(c.first);
        PassRunner runner(state);
        std::vector<int32_t> taken;
        std::thread game([&] { taken = runner.run(); });
        runner.duringTick(c.during);
        game.join();
        EXPECT_EQ(taken, c.taken);
        EXPECT_FALSE(state.threadModePending.load());
    }
}

TEST(ThreadMode, AnEqualModeLeavesThePendingFlagAlone)
{
    GameThreadState state;
    state.startMode(GameThreadState::kKeepRunning);
    EXPECT_EQ(state.takeSwitch(), GameThreadState::kNoSwitch);
    state.startMode(GameThreadState::kLoadFrontEnd);
    state.startMode(GameThreadState::kLoadFrontEnd);
    EXPECT_EQ(state.takeSwitch(), GameThreadState::kLoadFrontEnd);
    EXPECT_EQ(state.takeSwitch(), GameThreadState::kNoSwitch);
}

// The main thread's start racing the game thread's restart-as-start (both move a restart to a
// start) while the game thread takes switches: the start is carried out once, never twice.
TEST(ThreadMode, AStartRacingTheRestartsOwnStartIsTakenOnce)
{
    for (int round = 0; round < 2000; ++round)
    {
        GameThreadState state;
        state.startMode(GameThreadState::kRestartSong);
        ASSERT_EQ(state.takeSwitch(), GameThreadState::kRestartSong);
        std::atomic<int> ready{0};
        std::atomic<bool> done{false};
        int starts = 0;
        std::thread taker([&] {
            ready.fetch_add(1);
            while (ready.load() < 3) {}
            for (;;)
            {
                bool last = done.load();
                if (state.takeSwitch() == GameThreadState::kStartSong)
                    ++starts;
                if (last)
                    break;
            }
        });
        std::thread restart([&] {
            ready.fetch_add(1);
            while (ready.load() < 3) {}
            state.restartAsStart();
        });
        ready.fetch_add(1);
        while (ready.load() < 3) {}
        state.startMode(GameThreadState::kStartSong);
        restart.join();
        done.store(true);
        taker.join();
        ASSERT_EQ(starts, 1) << "round " << round;
    }
}

namespace {

// Counts the loads; loading for as long as the test says.
class HostStore : public NullSaveStore
{
public:
    void load() override { loads.fetch_add(1); }
    bool isLoading() const override { return loading.load(); }
    std::atomic<int> loads{0};
    std::atomic<bool> loading{false};
};

// The host's game thread over the null game services, this thread its main thread. With
// the game's calls apart, the world's start-up calls come on a queue of their own, so a test
// can run them without also running the bridge's save-data load that follows on the host's.
struct HostRun
{
    ManualMainQueue main;
    GameMainThread gameMain{main};
    ManualMainQueue gameQueue;
    GameMainThread apartMain{gameQueue};
    HostStore store;
    SaveDataBridge bridge{store, main};
    GameThreadHost host{main, &bridge};
    const bool apart;

    explicit HostRun(bool stepped = false, bool gameCallsApart = false) : apart(gameCallsApart)
    {
        Vyx::Game::resetGameServices();
        Vyx::Game::gameServices().mainThread = apart ? &apartMain : &gameMain;
        host.setFrameStepped(stepped);
        host.init({"tunelark"}, nullptr);
    }
    ~HostRun()
    {
        host.shutdown(true);
        Vyx::Game::ObjectMessenger::getInstance().initialise();
        Vyx::Game::resetGameServices();
    }
    template <class F> bool runUntil(F done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done())
        {
            (apart ? gameQueue : main).runPending();
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    double secondsToShutDown(bool graphicsInitialised = true)
    {
        const auto began = std::chrono::steady_clock::now();
        host.shutdown(graphicsInitialised);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
};

} // namespace

TEST(GameThreadHost, AShutDownWhileTheGameThreadWaitsInABridgeCallEndsWithinASecond)
{
    // Apart: running the start-up's calls on the one queue could also run the load posted the
    // moment the world is up, before the test looks.
    HostRun run(false, true);
    ASSERT_TRUE(run.host.start());
    // The world is up; the game thread's next step is the save-data load, which waits on us.
    ASSERT_TRUE(run.runUntil([] { return Vyx::Game::VQMain::isWorldInitialised(); }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run.main.pendingCount() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(run.main.pendingCount(), 1u);
    EXPECT_EQ(run.store.loads.load(), 0);
    EXPECT_LT(run.secondsToShutDown(), 1.0);
    EXPECT_EQ(run.store.loads.load(), 1); // the shut-down ran the waiting call
    EXPECT_FALSE(run.host.isRunning());
}

// The fault: without graphics the host joined without running its queue, and the join runs
// only the queue the game services name as the main thread, so a bridge call waiting on the
// host's queue was never run. Both forms run it now.
TEST(GameThreadHost, EitherShutDownRunsTheHostsQueueForAWaitingBridgeCall)
{
    for (bool graphicsInitialised : {true, false})
    {
        SCOPED_TRACE(graphicsInitialised);
        HostRun run(false, true);
        ManualMainQueue elsewhere;
        GameMainThread elsewhereMain{elsewhere};
        ASSERT_TRUE(run.host.start());
        ASSERT_TRUE(run.runUntil([] { return Vyx::Game::VQMain::isWorldInitialised(); }));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (run.main.pendingCount() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(run.main.pendingCount(), 1u); // the save-data load waits on the host's queue
        ASSERT_EQ(run.store.loads.load(), 0);
        Vyx::Game::gameServices().mainThread = &elsewhereMain;
        EXPECT_LT(run.secondsToShutDown(graphicsInitialised), 1.0);
        EXPECT_EQ(run.store.loads.load(), 1);
        EXPECT_FALSE(run.host.isRunning());
        Vyx::Game::gameServices().mainThread = &run.gameMain;
    }
}

TEST(GameThreadHost, AShutDownEndsTheLoadingPoll)
{
    HostRun run;
    run.store.loading.store(true); // never finishes loading
    ASSERT_TRUE(run.host.start());
    ASSERT_TRUE(run.runUntil([&] { return run.store.loads.load() == 1; }));
    EXPECT_LT(run.secondsToShutDown(), 1.0);
    EXPECT_FALSE(run.host.isRunning());
}

TEST(GameThreadHost, AShutDownWhileInactiveDuringTheWorldStartEndsWithinASecond)
{
    HostRun run;
    Vyx::Game::gameFlags().applicationInactive.store(true); // resigned before the world is up
    ASSERT_TRUE(run.host.start());
    ASSERT_TRUE(run.runUntil([] { return Vyx::Game::gameServices().render->isGraphicsUp(); }));
    EXPECT_LT(run.secondsToShutDown(), 1.0);
    EXPECT_FALSE(run.host.isRunning());
    EXPECT_EQ(run.store.loads.load(), 0); // the load was never reached
    Vyx::Game::gameFlags().applicationInactive.store(false);
}

TEST(GameThreadHost, ASecondInitDoesNothing)
{
    HostRun run;
    EXPECT_FALSE(run.host.init({"other"}, nullptr));
    run.host.startMode(GameThreadState::kLoadFrontEnd);
    EXPECT_EQ(run.host.currentThreadMode(), GameThreadState::kLoadFrontEnd);
}

// The game thread's loop logs its own start and end: the start before the game object is
// built, the end once the object went (not the main thread around start and join).
TEST(GameThreadHost, TheGameThreadLogsItsLaunchAndShutdown)
{
    testing::internal::CaptureStdout();
    std::string printed;
    {
        HostRun run;
        ASSERT_TRUE(run.host.start());
        ASSERT_TRUE(run.runUntil([] { return Vyx::Game::VQMain::isWorldInitialised(); }));
        EXPECT_LT(run.secondsToShutDown(), 1.0);
        printed = testing::internal::GetCapturedStdout();
    }
    const size_t launched = printed.find("Secondary Thread Launched\n");
    const size_t shutdown = printed.find("Secondary Thread Shutdown\n");
    ASSERT_NE(launched, std::string::npos) << printed;
    ASSERT_NE(shutdown, std::string::npos) << printed;
    EXPECT_LT(launched, shutdown);
    EXPECT_EQ(printed.find("Secondary Thread Launched", launched + 1), std::string::npos);
    EXPECT_EQ(printed.find("Secondary Thread Shutdown", shutdown + 1), std::string::npos);
}

// Virtual time: the game runs a pass only when the main thread grants one, a kit pass waits
// until fewer than two of its grants are outstanding, and the clock steps exactly as a
// headless run's (one second in 60 passes).
TEST(GameThreadHost, SteppedPassesRunOnlyAsTheMainThreadGrantsThem)
{
    // Before the run: its thread ends before they go, also after a failed assertion.
    std::mutex lock;
    std::vector<Vyx::Game::GameTicks> clocks;
    HostRun run(true);
    run.host.setPassObserver([&](bool before, int64_t) {
        if (!before)
            return;
        std::lock_guard<std::mutex> hold(lock);
        clocks.push_back(Vyx::Game::gameClockNow());
    });
    ASSERT_TRUE(run.host.start());
    // Until the first pass: the start-up's save-data load runs on this thread meanwhile.
    ASSERT_TRUE(run.runUntil([&] {
        run.host.stepFrame();
        return run.host.passCount() > 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the last grant's pass ends
    const int64_t first = run.host.passCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(run.host.passCount(), first); // no pass without a grant
    // A kit pass may step alone (the game thread slow to its gate, or its pass waiting on this
    // thread): the grants are counted, not the calls.
    int64_t granted = 0;
    for (int calls = 0; granted < 61 && calls < 100000; ++calls)
    {
        run.host.stepFrame(); // at most two grants outstanding, the new one among them
        granted += run.host.lastStepGranted() ? 1 : 0;
        ASSERT_GE(run.host.passCount(), first + granted - 2);
        ASSERT_LE(run.host.passCount(), first + granted);
    }
    ASSERT_EQ(granted, 61);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(run.host.passCount(), first + 61); // every grant's pass, and no more
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(clocks.size(), size_t(first + 61));
        EXPECT_EQ(clocks.back() - clocks[clocks.size() - 61], 262144u);
        for (size_t i = 1; i < clocks.size(); ++i)
            EXPECT_TRUE(clocks[i] - clocks[i - 1] == 4369u || clocks[i] - clocks[i - 1] == 4370u) << i;
    }
    EXPECT_LT(run.secondsToShutDown(), 1.0); // the gate opens for the shut-down
    EXPECT_FALSE(run.host.isRunning());
}
