#pragma once
// The host of the game thread in the shell: one thread (8 MB of stack, decision 461) that
// builds the game object, loads the save data through the bridge (the game thread waiting on
// the main thread), waits while the store still loads, then runs passes until shut down, each
// under the pass lock (given to the bridge for its main-thread saves). The thread-mode switches
// come from the screens on the main thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/core/GameThread.h"
#include "interface/shell/MainQueue.h"
#include "game/core/GameClock.h"
#include "interface/shell/PassLock.h"

namespace Vyx::Shell {

class SaveDataBridge;

// The hardware model string: uname's machine ("" when it cannot be read).
std::string hardwareModel();
// Before the game starts: "iPhone1,1", "iPhone1,2" and "iPod2,1" (exactly) are small devices,
// with the small memory pools and the fixed-function shader files; every model is recorded as
// the statistics' device model.
void detectLowEndDevice(const std::string& model);

class GameThreadHost
{
public:
    // The save bridge may be null (no save-data load).
    GameThreadHost(MainQueue& main, SaveDataBridge* bridge);
    ~GameThreadHost();
    GameThreadHost(const GameThreadHost&) = delete;
    GameThreadHost& operator=(const GameThreadHost&) = delete;

    // Creates the thread without starting it; a second call does nothing (false).
    bool init(std::vector<std::string> launchArguments, void* nativeLayer);
    bool start();
    bool isRunning() const { return _thread && _thread->isRunning(); }

    // Main thread. An equal mode changes nothing.
    void startMode(int32_t mode);
    int32_t currentThreadMode() const;
    void setRenderEnabled(bool enabled);
    // Asks the thread to stop and waits for it to end, running the main thread's queue
    // meanwhile (the game thread may wait on it in a bridge call), with graphics up or not.
    void shutdown(bool graphicsInitialised);

    Game::GameThread* thread() { return _thread.get(); }
    // Held by the game thread for each pass; main-thread saves take it.
    PassLock& passLock() { return _passLock; }
    // The save bridge the host was given (null: none).
    SaveDataBridge* saveBridge() const { return _bridge; }
    // The host since its init, until it goes (the screens' thread-mode switches).
    static GameThreadHost* instance();

    // The save store's loading poll: once a second, ended by a shut-down.
    static constexpr int32_t kLoadingPollMs = 1000;
    // How long a stepped kit pass waits for a game thread on its way from a pass to the gate.
    static constexpr int32_t kGateWaitMs = 100;
    // Grants a stepped game may hold at once: one for the pass it runs, one for the next, so
    // it does not wait at its gate for each kit pass to come round.
    static constexpr int64_t kGrantsAhead = 2;

    // Virtual time (set before init): the game thread runs a pass only when the main thread
    // grants one, on a game clock of exact 1/60 s steps whose phase restarts at each song's
    // start pass as a headless run's does; its pacing sleep sleeps nothing.
    void setFrameStepped(bool on) { _stepped = on; }
    bool frameStepped() const { return _stepped; }
    // Main thread, once a kit pass under virtual time: waits until fewer than kGrantsAhead
    // of its grants are outstanding (running the main thread's queue meanwhile), then grants
    // the game its next pass, which runs beside the kit's work. Grants none while the game
    // thread is not in its loop (starting up, loading), and returns as soon as a pass waits
    // on this thread.
    void stepFrame();
    // The last stepFrame granted a pass (false: the kit stepped alone).
    bool lastStepGranted() const;
    // Game passes run since start (every pass, stepped or not).
    int64_t passCount() const { return _passes.load(); }

    // Run on the game thread inside each pass, before (true) and after (false) it, given the
    // count of passes before it; set before init (the shell's song watch and sound pump).
    using PassObserver = std::function<void(bool before, int64_t pass)>;
    void setPassObserver(PassObserver observer) { _observer = std::move(observer); }

private:
    void initialiseOnGameThread(const std::atomic<bool>& shutdown);
    void beforePass();
    void afterPass();
    void awaitGrant();
    void stopStepping();

    MainQueue& _main;
    SaveDataBridge* _bridge;
    PassLock _passLock;
    Game::GameSleep _previousSleep; // the game's sleep before init, back at shutdown
    bool _sleepHooked = false;
    std::unique_ptr<Game::GameThread> _thread;
    std::mutex _lock;
    std::condition_variable _wake; // ends the loading poll's sleep
    bool _stopping = false;

    bool _stepped = false;
    PassObserver _observer;
    std::atomic<int64_t> _passes{0};
    // The stepped clock: its value, and the frame of the headless phase it last stepped to.
    std::atomic<Game::GameTicks> _clock{0};
    int64_t _phase = 0;
    Game::GameClockSource _previousClock;
    bool _clockHooked = false;
    // The grant between the threads (under _stepLock).
    mutable std::mutex _stepLock;
    std::condition_variable _stepChanged;
    int64_t _granted = 0, _done = 0;
    bool _atGate = false;   // the game thread waits for a grant
    bool _passBegun = false; // a granted pass holds its pass lock (or let it go to wait on main)
    bool _betweenPasses = false; // from a pass's end to the next wait at the gate
    bool _stepStopped = false;
    bool _lastGranted = false;
};

} // namespace Vyx::Shell
