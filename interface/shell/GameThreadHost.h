#pragma once
// The host of the game thread in the shell: one thread (8 MB of stack, decision 461) that
// builds the game object, loads the save data through the bridge (the game thread waiting on
// the main thread), waits while the store still loads, then runs passes until shut down, each
// under the pass lock (given to the bridge for its main-thread saves). The thread-mode switches
// come from the screens on the main thread.
#include <atomic>
#include <condition_variable>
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
    // The host since its init, until it goes (the screens' thread-mode switches).
    static GameThreadHost* instance();

    // The save store's loading poll: once a second, ended by a shut-down.
    static constexpr int32_t kLoadingPollMs = 1000;

private:
    void initialiseOnGameThread(const std::atomic<bool>& shutdown);

    MainQueue& _main;
    SaveDataBridge* _bridge;
    PassLock _passLock;
    Game::GameSleep _previousSleep; // the game's sleep before init, back at shutdown
    bool _sleepHooked = false;
    std::unique_ptr<Game::GameThread> _thread;
    std::mutex _lock;
    std::condition_variable _wake; // ends the loading poll's sleep
    bool _stopping = false;
};

} // namespace Vyx::Shell
