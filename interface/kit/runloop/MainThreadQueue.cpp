#include "interface/kit/runloop/MainThreadQueue.h"

#include <memory>

namespace Vyx::Kit
{

namespace
{
thread_local std::thread::id served;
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
    const bool queued = post([this, wait, caller, &work] {
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (wait->abandoned)
                return;
            wait->started = true;
        }
        const std::thread::id outer = served;
        served = caller;
        work();
        served = outer;
        std::lock_guard<std::mutex> hold(_lock);
        wait->done = true;
        _ran.notify_all();
    });
    if (!queued)
        return false;
    std::unique_lock<std::mutex> hold(_lock);
    _ran.wait(hold, [&] { return wait->done || ((_closed || cancel) && !wait->started); });
    if (!wait->done)
        wait->abandoned = true;
    return wait->done;
}

size_t MainThreadQueue::drain()
{
    std::deque<Work> now;
    {
        std::lock_guard<std::mutex> hold(_lock);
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
