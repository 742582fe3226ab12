#pragma once
// The shell's game thread on this host: a thread with a stack sized for this host that
// constructs the game object, runs the loop passes until asked to stop, then shuts the
// game down. MainThreadQueue is the main thread's run loop that graphics start-up and
// saves block the game thread on.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "game/core/GameServices.h"
#include "game/core/VQMain.h"

namespace Vyx::Game {

class MainThreadQueue : public MainThread
{
public:
    // The calling thread becomes the main thread.
    MainThreadQueue() : _main(std::this_thread::get_id()) {}
    // On the main thread the work runs at once; elsewhere it waits for the next runPending.
    void performAndWait(const std::function<void()>& work) override;
    // Main thread: runs what the other threads handed in; answers how many.
    int runPending();
    bool isMainThread() const { return std::this_thread::get_id() == _main; }

private:
    struct Item
    {
        const std::function<void()>* work;
        bool done;
    };
    std::thread::id _main;
    std::mutex _lock;
    std::condition_variable _finished;
    std::deque<Item*> _items;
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

    bool start();
    void requestShutdown() { _shutdown.store(true); }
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
    GameThreadState _state;
    pthread_t _thread{};
    bool _started = false;
    std::atomic<bool> _shutdown{false};
    std::atomic<bool> _running{false};
    std::atomic<int64_t> _passes{0};
};

} // namespace Vyx::Game
