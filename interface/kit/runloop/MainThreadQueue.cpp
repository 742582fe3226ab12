#include "interface/kit/runloop/MainThreadQueue.h"

#include <memory>

namespace Vyx::Kit
{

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
    return true;
}

bool MainThreadQueue::performAndWait(Work work)
{
    if (!work)
        return false;
    if (isMainThread())
    {
        work();
        return true;
    }
    // The flag lives beside the waiter: the main thread sets it under the lock.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard<std::mutex> hold(_lock);
        if (_closed)
            return false;
        _work.push_back(
            [this, done, work = std::move(work)]
            {
                work();
                std::lock_guard<std::mutex> inner(_lock);
                *done = true;
                _ran.notify_all();
            });
    }
    std::unique_lock<std::mutex> hold(_lock);
    _ran.wait(hold, [&] { return *done || _closed; });
    return *done;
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

void MainThreadQueue::close()
{
    std::lock_guard<std::mutex> hold(_lock);
    _closed = true;
    _work.clear();
    _ran.notify_all();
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

} // namespace Vyx::Kit
