#include "interface/shell/GameThreadHost.h"

#include <sys/utsname.h>

#include <chrono>
#include <thread>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/play/HeadlessRunner.h"
#include "game/progress/StatisticsUpload.h"
#include "interface/shell/SaveDataBridge.h"

namespace Vyx::Shell {

namespace {
std::atomic<GameThreadHost*> theHost{nullptr};
} // namespace

std::string hardwareModel()
{
    utsname names{};
    return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

void detectLowEndDevice(const std::string& model)
{
    if (model == "iPhone1,1" || model == "iPhone1,2" || model == "iPod2,1")
    {
        Game::MemorySystem::getInstance().setHighEnd(false);
        Game::gameFlags().fixedFunctionShaders.store(true);
    }
    Game::Progress::StatsUpload::recordDeviceModel(model.c_str());
}

GameThreadHost::GameThreadHost(MainQueue& main, SaveDataBridge* bridge) : _main(main), _bridge(bridge)
{
    if (_bridge)
        _bridge->setPassLock(&_passLock);
}

GameThreadHost::~GameThreadHost()
{
    shutdown(true);
    if (_bridge)
        _bridge->setPassLock(nullptr);
    GameThreadHost* self = this;
    theHost.compare_exchange_strong(self, nullptr);
}

GameThreadHost* GameThreadHost::instance() { return theHost.load(); }

bool GameThreadHost::init(std::vector<std::string> launchArguments, void* nativeLayer)
{
    if (_thread)
        return false;
    _thread = std::make_unique<Game::GameThread>(std::move(launchArguments), nativeLayer);
    // The thread's loop logs its own start and end.
    _thread->setLogsLoop(true);
    _thread->setInitialiser([this](const std::atomic<bool>& shutdown) { initialiseOnGameThread(shutdown); });
    _thread->setPassHooks([this] { beforePass(); }, [this] { afterPass(); });
    if (_stepped)
    {
        _clock.store(Game::virtualClockAt(0));
        _phase = 0;
        _previousClock = Game::setGameClockSource([this] { return _clock.load(); });
        _clockHooked = true;
    }
    // Decision 1416: a frame's rest is slept outside its pass, so a main-thread save never
    // waits out the sleep (half a second a frame in the background).
    Game::GameSleep previous = Game::setGameSleep(nullptr);
    _previousSleep = previous;
    Game::setGameSleep([previous, stepped = _stepped](float seconds) {
        if (stepped)
            return; // frames are placed on the stepped clock: the pacing waits for nothing
        PassLock::Released away;
        if (previous)
            previous(seconds);
        else if (seconds > 0.0f)
            std::this_thread::sleep_for(std::chrono::duration<float>(seconds));
    });
    _sleepHooked = true;
    theHost.store(this);
    return true;
}

bool GameThreadHost::start()
{
    if (!_thread)
        return false;
    return _thread->start();
}

void GameThreadHost::startMode(int32_t mode)
{
    if (_thread)
        _thread->startMode(mode);
}

int32_t GameThreadHost::currentThreadMode() const
{
    return _thread ? _thread->state().currentThreadMode.load() : int32_t(Game::GameThreadState::kKeepRunning);
}

void GameThreadHost::setRenderEnabled(bool enabled)
{
    if (_thread)
        _thread->setRenderEnabled(enabled);
}

void GameThreadHost::beforePass()
{
    if (_stepped)
    {
        awaitGrant();
        // A song's start pass steps as a headless run's third pass does, and its frames
        // after it as that run's (decision 86): the same ticks a frame, from its start.
        const Game::GameThreadState& state = _thread->state();
        if (state.threadModePending.load() && state.currentThreadMode.load() == Game::GameThreadState::kStartSong)
            _phase = 1;
        const int64_t next = _phase + 1;
        _clock.store(_clock.load() + (Game::virtualClockAt(next) - Game::virtualClockAt(_phase)));
        _phase = next;
    }
    _passLock.beginPass();
    if (_stepped)
    {
        std::lock_guard<std::mutex> hold(_stepLock);
        _passBegun = true;
    }
    if (_observer)
        _observer(true, _passes.load());
}

void GameThreadHost::afterPass()
{
    if (_observer)
        _observer(false, _passes.load());
    _passes.fetch_add(1);
    _passLock.endPass();
    if (!_stepped)
        return;
    {
        std::lock_guard<std::mutex> hold(_stepLock);
        _passBegun = false;
        _betweenPasses = true;
        ++_done;
    }
    _stepChanged.notify_all();
}

void GameThreadHost::awaitGrant()
{
    std::unique_lock<std::mutex> hold(_stepLock);
    _atGate = true;
    _stepChanged.notify_all();
    _stepChanged.wait(hold, [&] { return _granted > _done || _stepStopped || _thread->shutdownRequested(); });
    _atGate = false;
    _betweenPasses = false;
    // A shut-down's last pass runs ungranted: the count stays one ahead, never behind.
    if (_granted <= _done)
        _granted = _done + 1;
}

// Decision 1775: the kit's pass and the game's frame step together under virtual time. The
// pass waits until fewer than two of its grants are outstanding, then grants the next, which
// runs while the kit lays out and draws: one frame a pass, the game at most two ahead.
void GameThreadHost::stepFrame()
{
    if (!_stepped || !_thread)
        return;
    Kit::MainThreadQueue& queue = _main.kitQueue();
    std::unique_lock<std::mutex> hold(_stepLock);
    _lastGranted = false;
    while (!_stepStopped && _granted - _done >= kGrantsAhead)
    {
        // The pass waits on this thread (a save, graphics, a hand-over): the kit goes on.
        if (_passBegun && !_passLock.inPass())
            return;
        hold.unlock();
        if (queue.isMainThread())
            queue.drain();
        hold.lock();
        _stepChanged.wait_for(hold, std::chrono::milliseconds(1));
    }
    if (_granted == _done)
    {
        // Just out of a pass, the game thread is on its way to the gate: it is waited for.
        _stepChanged.wait_for(hold, std::chrono::milliseconds(kGateWaitMs),
                              [&] { return _atGate || !_betweenPasses || _stepStopped; });
        if (!_atGate)
            return; // the game thread runs no frame now: the kit steps alone
    }
    if (_stepStopped)
        return;
    ++_granted;
    _lastGranted = true;
    _stepChanged.notify_all();
}

bool GameThreadHost::lastStepGranted() const
{
    std::lock_guard<std::mutex> hold(_stepLock);
    return _lastGranted;
}

void GameThreadHost::stopStepping()
{
    {
        std::lock_guard<std::mutex> hold(_stepLock);
        _stepStopped = true;
    }
    _stepChanged.notify_all();
}

void GameThreadHost::initialiseOnGameThread(const std::atomic<bool>& shutdown)
{
    if (!_bridge)
        return;
    _bridge->load();
    // Decision 1341: the poll also ends on a shut-down, or the main thread's wait for this
    // thread would outlast the load.
    std::unique_lock<std::mutex> hold(_lock);
    while (!shutdown.load() && !_stopping && _bridge->isLoading())
        _wake.wait_for(hold, std::chrono::milliseconds(kLoadingPollMs));
}

// Decision 1672: both forms drain; the flag is kept for the callers.
void GameThreadHost::shutdown(bool /*graphicsInitialised*/)
{
    if (!_thread)
        return;
    _thread->requestShutdown();
    stopStepping();
    {
        std::lock_guard<std::mutex> hold(_lock);
        _stopping = true;
    }
    _wake.notify_all();
    // The game thread may be waiting on this thread (a bridge call, graphics): its work runs
    // here until the thread has ended.
    Kit::MainThreadQueue& queue = _main.kitQueue();
    while (_thread->isRunning())
    {
        if (queue.isMainThread())
            queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    _thread->join();
    _thread.reset();
    if (_sleepHooked)
        Game::setGameSleep(std::move(_previousSleep));
    _sleepHooked = false;
    if (_clockHooked)
        Game::setGameClockSource(std::move(_previousClock));
    _clockHooked = false;
}

} // namespace Vyx::Shell
