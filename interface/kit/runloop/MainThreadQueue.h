#pragma once
// Work handed to the main thread: any thread posts, the main thread runs the work in the
// order it was posted, once a run-loop pass. performAndWait blocks the caller until its work
// has run (at once when the caller is the main thread itself); after close() nothing more is
// taken and waiters whose work has not started are released with false, so a shut-down never
// leaves a thread blocked. A waiter may also give up through a cancel flag: its work then
// never starts, since it may use the waiter's stack.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Vyx::Kit
{

class MainThreadQueue
{
public:
    using Work = std::function<void()>;

    // The constructing thread is the main thread until bindToCurrentThread says otherwise.
    MainThreadQueue();
    void bindToCurrentThread();
    bool isMainThread() const;

    // False (work dropped) once closed.
    bool post(Work work);
    // True when the work ran; false when the queue was closed before it started.
    bool performAndWait(const Work& work);
    // The same, also ended (work not started) once cancel is set and wakeWaiters() called.
    bool performAndWait(const Work& work, const std::atomic<bool>& cancel);
    void wakeWaiters();
    // Main thread: runs what was posted before the call, in order; answers how many ran.
    size_t drain();
    // Blocks until work is queued or the queue closes; false when closed with none queued.
    bool waitForWork();
    void close();
    bool closed() const;
    size_t pending() const;

    // While the main thread runs work that a performAndWait waits for: the waiting thread
    // (else a default id). A delivery waiting on the main thread is "entered" by that work.
    static std::thread::id servedThread();
    // Called on a queue's main thread: runs now the work that the thread `waiter` waits for in
    // performAndWait on that queue, when it has not started (it then never runs again). True
    // when it ran. A main thread that must wait for such a thread uses it, or neither goes on.
    static bool runWorkWaitedForBy(std::thread::id waiter);

private:
    mutable std::mutex _lock;
    std::condition_variable _ran;
    std::condition_variable _queued;
    std::deque<Work> _work;
    std::thread::id _main;
    bool _closed = false;
};

} // namespace Vyx::Kit
