#pragma once
// Work handed to the main thread: any thread posts, the main thread runs the work in the
// order it was posted, once a run-loop pass. performAndWait blocks the caller until its work
// has run (at once when the caller is the main thread itself); after close() nothing more is
// taken and waiters are released with false, so a shut-down never leaves a thread blocked.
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
    // True when the work ran; false when the queue was closed before it could.
    bool performAndWait(Work work);
    // Main thread: runs what was posted before the call, in order; answers how many ran.
    size_t drain();
    void close();
    bool closed() const;
    size_t pending() const;

private:
    mutable std::mutex _lock;
    std::condition_variable _ran;
    std::deque<Work> _work;
    std::thread::id _main;
    bool _closed = false;
};

} // namespace Vyx::Kit
