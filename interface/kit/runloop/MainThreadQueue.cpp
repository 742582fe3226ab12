/*
 * Passes work between threads through a locked queue. A thread in performAndWait wraps its work in
 * a task, registers it in parked and posts it, then sleeps on _ran; the main thread runs that task
 * from drain, or early through runWorkWaitedForBy. Flags guarded by _lock decide whether the task
 * starts or the waiter gives up, never both.
 */
#include "interface/kit/runloop/MainThreadQueue.h"

#include <map>
#include <memory>

namespace Vyx::Kit
{

namespace
{
thread_local std::thread::id served;

// The work each thread waits for in performAndWait, by that thread (decision 1533).
struct Parked
{
    MainThreadQueue* queue;
    std::shared_ptr<std::function<bool()>> task; // false: given up or already run
};
std::mutex parkedLock;
std::map<std::thread::id, Parked> parked;
} // namespace

MainThreadQueue::MainThreadQueue() : _main(std::this_thread::get_id()) {}

void MainThreadQueue::bindToCurrentThread()
{
    std::lock_guard<std::mutex> hold(_lock);
    _main = std::this_thread::get_id();
}

bool MainThreadQueue::isMainThread() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _main == std::this_thread::get_id();
}

bool MainThreadQueue::post(Work work)
{
    std::lock_guard<std::mutex> hold(_lock);
    if (_closed || !work)
        return false;
    _work.push_back(std::move(work));
    _queued.notify_all();
    return true;
}

bool MainThreadQueue::performAndWait(const Work& work)
{
    static const std::atomic<bool> never{false};
    return performAndWait(work, never);
}

void MainThreadQueue::wakeWaiters()
{
    // Taking the lock keeps the notice from falling between a waiter's check of its cancel flag
    // and its sleep, where it would be lost. Set the flag before calling.
    std::lock_guard<std::mutex> hold(_lock);
    _ran.notify_all();
}

bool MainThreadQueue::performAndWait(const Work& work, const std::atomic<bool>& cancel)
{
    if (!work)
        return false;
    if (isMainThread())
    {
        work();
        return true;
    }
    // The work may use the waiter's stack: once the waiter has given up it must not start.
    struct Wait
    {
        bool started = false, done = false, abandoned = false;
    };
    auto wait = std::make_shared<Wait>();
    const std::thread::id caller = std::this_thread::get_id();
    // The task can be reached from both the queue and parked, so started lets only the first call
    // run it. Capturing work by reference relies on the caller staying here until the task is done
    // or abandoned.
    auto task = std::make_shared<std::function<bool()>>([this, wait, caller, &work] {
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (wait->abandoned || wait->started)
                return false; // given up, or already run by runWorkWaitedForBy
            wait->started = true;
        }
        const std::thread::id outer = served;
        served = caller;
        // Runs without _lock, so the work itself can post to this queue.
        work();
        served = outer;
        std::lock_guard<std::mutex> hold(_lock);
        wait->done = true;
        _ran.notify_all();
        return true;
    });
    {
        std::lock_guard<std::mutex> hold(parkedLock);
        parked[caller] = {this, task};
    }
    struct Unpark
    {
        std::thread::id caller;
        ~Unpark()
        {
            std::lock_guard<std::mutex> hold(parkedLock);
            parked.erase(caller);
        }
    } unpark{caller};
    if (!post([task] { (*task)(); }))
        return false;
    std::unique_lock<std::mutex> hold(_lock);
    // Closing or cancelling releases only a waiter whose work has not started; once started, it is
    // waited for to the end.
    _ran.wait(hold, [&] { return wait->done || ((_closed || cancel) && !wait->started); });
    // Needed even after close has emptied _work: drain may already have moved the task to its own
    // list, and this flag makes it return false there.
    if (!wait->done)
        wait->abandoned = true;
    return wait->done;
}

bool MainThreadQueue::runWorkWaitedForBy(std::thread::id waiter)
{
    Parked found{};
    {
        std::lock_guard<std::mutex> hold(parkedLock);
        auto it = parked.find(waiter);
        if (it == parked.end())
            return false;
        // The copy shares ownership of the task, so it outlives the waiter's entry, and parkedLock
        // is released before the work runs.
        found = it->second;
    }
    return found.queue->isMainThread() && (*found.task)();
}

size_t MainThreadQueue::drain()
{
    std::deque<Work> now;
    {
        std::lock_guard<std::mutex> hold(_lock);
        // Taking the whole queue lets work run unlocked; whatever it posts waits for the next
        // drain.
        now.swap(_work);
    }
    for (Work& w : now)
        w();
    return now.size();
}

bool MainThreadQueue::waitForWork()
{
    std::unique_lock<std::mutex> hold(_lock);
    _queued.wait(hold, [&] { return !_work.empty() || _closed; });
    return !_work.empty();
}

void MainThreadQueue::close()
{
    std::lock_guard<std::mutex> hold(_lock);
    _closed = true;
    _work.clear();
    // Wakes both kinds of sleeper, those in performAndWait and those in waitForWork, to see
    // _closed.
    _ran.notify_all();
    _queued.notify_all();
}

bool MainThreadQueue::closed() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _closed;
}

size_t MainThreadQueue::pending() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _work.size();
}

std::thread::id MainThreadQueue::servedThread() { return served; }

} // namespace Vyx::Kit
