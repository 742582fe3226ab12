#pragma once
// The shell's game thread on this host: a thread with a stack sized for this host that
// constructs the game object, runs the loop passes until asked to stop, then shuts the
// game down. KitMainThread is the main thread's queue that graphics start-up and saves
// block the game thread on.
#include <atomic>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "game/core/GameServices.h"
#include "game/core/VQMain.h"
#include "interface/kit/runloop/MainThreadQueue.h"

namespace Vyx::Game {

// The game's view of the main thread: the kit's queue (decision 990), which the main
// thread's run loop drains each pass.
class KitMainThread : public MainThread
{
public:
    explicit KitMainThread(Kit::MainThreadQueue& queue) : _queue(queue) {}
    // On the main thread the work runs at once; elsewhere it waits for the queue's next drain
    // (or its close, at shut-down).
    void performAndWait(const std::function<void()>& work) override { _queue.performAndWait(work); }
    Kit::MainThreadQueue& queue() { return _queue; }

private:
    Kit::MainThreadQueue& _queue;
};

class GameThread
{
public:
    // The original 128 KB is far too small for this host's frames.
    static constexpr size_t kStackBytes = 8u << 20;

    explicit GameThread(std::vector<std::string> launchArguments = {"tunelark"}, void* nativeLayer = nullptr)
        : _arguments(std::move(launchArguments)), _layer(nativeLayer)
    {
    }
    ~GameThread();
    GameThread(const GameThread&) = delete;
    GameThread& operator=(const GameThread&) = delete;

    // Runs on the game thread once the game object is built, unless a shut-down was asked
    // first (the shell's save-data load); given the shut-down flag to end its waits by.
    using Initialiser = std::function<void(const std::atomic<bool>& shutdown)>;
    void setInitialiser(Initialiser initialiser) { _initialiser = std::move(initialiser); }

    // The shell's thread logs its start ("Secondary Thread Launched") before the game object
    // is built and its end ("Secondary Thread Shutdown") after it went, on the thread itself.
    void setLogsLoop(bool on) { _logsLoop = on; }

    // Run on the game thread before and after each pass (the shell's pass lock); set before start.
    void setPassHooks(std::function<void()> before, std::function<void()> after)
    {
        _beforePass = std::move(before);
        _afterPass = std::move(after);
    }

    bool start();
    void requestShutdown()
    {
        _shutdown.store(true);
        _state.shutdownRequested.store(true);
    }
    bool shutdownRequested() const { return _shutdown.load(); }
    void join();
    bool isRunning() const { return _running.load(); }
    int64_t getPassCount() const { return _passes.load(); }

    // The shell's switches (main thread).
    void startMode(int32_t mode) { _state.startMode(mode); }
    void setRenderEnabled(bool enabled) { _state.setRenderEnabled(enabled); }
    GameThreadState& state() { return _state; }

private:
    static void* entry(void* self);
    void run();

    std::vector<std::string> _arguments;
    void* _layer;
    Initialiser _initialiser;
    std::function<void()> _beforePass, _afterPass;
    GameThreadState _state;
    pthread_t _thread{};
    bool _started = false;
    bool _logsLoop = false;
    std::atomic<bool> _shutdown{false};
    std::atomic<bool> _running{false};
    std::atomic<int64_t> _passes{0};
};

} // namespace Vyx::Game
