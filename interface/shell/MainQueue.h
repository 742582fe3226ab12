#pragma once
// Work handed to the main thread: the shell's view of the kit's MainThreadQueue (the program
// binds it to the run loop's queue). Tests use ManualMainQueue, whose "main thread" is
// whichever thread the test runs it on.
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include "game/core/GameServices.h"
#include "game/core/GameThread.h"
#include "interface/kit/runloop/MainThreadQueue.h"
#include "interface/shell/PassLock.h"

namespace Vyx::Shell {

class MainQueue
{
public:
    explicit MainQueue(Kit::MainThreadQueue& queue) : _queue(queue) {}
    virtual ~MainQueue() = default;
    bool isMainThread() const { return _queue.isMainThread(); }

    // Queues the work for a later pass of the main thread; false (dropped) once stopped.
    bool post(std::function<void()> work) { return _queue.post(std::move(work)); }
    // On the main thread runs the work at once; elsewhere posts it and waits until it has
    // run. False when it did not run: the queue stopped before it started (shut-down).
    bool performAndWait(const std::function<void()>& work) { return _queue.performAndWait(work); }
    // The same, also ended (work not started) once cancel is set and wakeWaiters() called.
    bool performAndWait(const std::function<void()>& work, const std::atomic<bool>& cancel)
    {
        return _queue.performAndWait(work, cancel);
    }
    void wakeWaiters() { _queue.wakeWaiters(); }
    // Shut-down: refuses new work, drops what is queued and ends every wait not started.
    void stop() { _queue.close(); }
    bool isStopped() const { return _queue.closed(); }

    static std::thread::id servedThread() { return Kit::MainThreadQueue::servedThread(); }
    Kit::MainThreadQueue& kitQueue() { return _queue; }

protected:
    Kit::MainThreadQueue& _queue;
};

namespace Detail {
struct OwnedMainThreadQueue
{
    Kit::MainThreadQueue owned;
};
} // namespace Detail

// The test form: posted work waits until the test's main thread runs it.
class ManualMainQueue : private Detail::OwnedMainThreadQueue, public MainQueue
{
public:
    ManualMainQueue() : MainQueue(owned) {} // the constructing thread is the main thread
    void bindToCurrentThread() { owned.bindToCurrentThread(); }
    // Runs what is queued, and what that posts, until the queue is empty; answers the count.
    size_t runPending();
    // Blocks until work is queued or the queue stops; false when stopped with none queued.
    bool waitForWork() { return owned.waitForWork(); }
    size_t pendingCount() const { return owned.pending(); }
};

// The game's view of the main thread (graphics start, saves) over a shell queue; a waiting
// game thread lets its pass lock go meanwhile.
class GameMainThread : public Game::KitMainThread
{
public:
    explicit GameMainThread(MainQueue& queue) : KitMainThread(queue.kitQueue()) {}
    void performAndWait(const std::function<void()>& work) override
    {
        PassLock::Released away;
        KitMainThread::performAndWait(work);
    }
};

} // namespace Vyx::Shell
