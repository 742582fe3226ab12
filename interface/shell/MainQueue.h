#pragma once
// Work handed to the main thread. The shell needs only this of the kit's run loop: post a
// function, or post it and wait. The program binds it to the kit's perform-on-main queue;
// tests use ManualMainQueue, whose "main thread" is whichever thread the test runs it on.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "game/core/GameServices.h"

namespace Vyx::Shell {

class MainQueue
{
public:
    virtual ~MainQueue() = default;
    virtual bool isMainThread() const = 0;

    // Queues the work for a later pass of the main thread; false (dropped) once stopped.
    bool post(std::function<void()> work);
    // On the main thread runs the work at once; elsewhere posts it and waits until it has
    // run. False when it did not run: the queue stopped before it started (shut-down).
    bool performAndWait(const std::function<void()>& work);
    // The same, also ended (work not started) once cancel is set and wakeWaiters() called.
    bool performAndWait(const std::function<void()>& work, const std::atomic<bool>& cancel);
    void wakeWaiters();
    // Shut-down: refuses new work and ends every wait whose work has not started.
    void stop();
    bool isStopped() const;

    // While the main thread runs work that a performAndWait waits for: the waiting thread
    // (else a default id). A delivery waiting on the main thread is "entered" by that work.
    static std::thread::id servedThread();

protected:
    // Hands the work to the main thread's queue; false when it cannot take it.
    virtual bool enqueue(std::function<void()> work) = 0;
    // Called once stop() has taken effect (wakes the implementation's own waits).
    virtual void onStopped() {}

private:
    mutable std::mutex _lock;
    std::condition_variable _changed;
    bool _stopped = false;
};

// The test form: posted work waits until the test's main thread runs it.
class ManualMainQueue : public MainQueue
{
public:
    ManualMainQueue(); // the constructing thread is the main thread
    void bindToCurrentThread();
    bool isMainThread() const override;
    // Runs what is queued, and what that posts, until the queue is empty; answers the count.
    size_t runPending();
    // Blocks until work is queued or the queue stops; false when stopped with none queued.
    bool waitForWork();
    size_t pendingCount() const;

protected:
    bool enqueue(std::function<void()> work) override;
    void onStopped() override;

private:
    mutable std::mutex _queueLock;
    std::condition_variable _queued;
    std::deque<std::function<void()>> _work;
    std::thread::id _main;
};

// The game's view of the main thread (graphics start, saves) over a shell queue.
class GameMainThread : public Game::MainThread
{
public:
    explicit GameMainThread(MainQueue& queue) : _queue(queue) {}
    void performAndWait(const std::function<void()>& work) override { _queue.performAndWait(work); }

private:
    MainQueue& _queue;
};

} // namespace Vyx::Shell
