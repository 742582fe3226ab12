#include "interface/shell/MainQueue.h"

#include <memory>

namespace Vyx::Shell {

namespace {

thread_local std::thread::id gServed;

} // namespace

bool MainQueue::post(std::function<void()> work)
{
    if (isStopped())
        return false;
    return enqueue(std::move(work));
}

bool MainQueue::performAndWait(const std::function<void()>& work)
{
    static const std::atomic<bool> never{false};
    return performAndWait(work, never);
}

void MainQueue::wakeWaiters()
{
    std::lock_guard<std::mutex> hold(_lock);
    _changed.notify_all();
}

bool MainQueue::performAndWait(const std::function<void()>& work, const std::atomic<bool>& cancel)
{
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
        const std::thread::id outer = gServed;
        gServed = caller;
        work();
        gServed = outer;
        std::lock_guard<std::mutex> hold(_lock);
        wait->done = true;
        _changed.notify_all();
    });
    if (!queued)
        return false;
    std::unique_lock<std::mutex> hold(_lock);
    _changed.wait(hold, [&] { return wait->done || ((_stopped || cancel) && !wait->started); });
    if (!wait->done)
        wait->abandoned = true;
    return wait->done;
}

void MainQueue::stop()
{
    {
        std::lock_guard<std::mutex> hold(_lock);
        _stopped = true;
        _changed.notify_all();
    }
    onStopped();
}

bool MainQueue::isStopped() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _stopped;
}

std::thread::id MainQueue::servedThread() { return gServed; }

ManualMainQueue::ManualMainQueue() : _main(std::this_thread::get_id()) {}

void ManualMainQueue::bindToCurrentThread()
{
    std::lock_guard<std::mutex> hold(_queueLock);
    _main = std::this_thread::get_id();
}

bool ManualMainQueue::isMainThread() const
{
    std::lock_guard<std::mutex> hold(_queueLock);
    return _main == std::this_thread::get_id();
}

bool ManualMainQueue::enqueue(std::function<void()> work)
{
    std::lock_guard<std::mutex> hold(_queueLock);
    _work.push_back(std::move(work));
    _queued.notify_all();
    return true;
}

size_t ManualMainQueue::runPending()
{
    size_t count = 0;
    for (;;)
    {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> hold(_queueLock);
            if (_work.empty())
                return count;
            work = std::move(_work.front());
            _work.pop_front();
        }
        work();
        ++count;
    }
}

bool ManualMainQueue::waitForWork()
{
    std::unique_lock<std::mutex> hold(_queueLock);
    _queued.wait(hold, [&] { return !_work.empty() || isStopped(); });
    return !_work.empty();
}

void ManualMainQueue::onStopped()
{
    std::lock_guard<std::mutex> hold(_queueLock);
    _queued.notify_all();
}

size_t ManualMainQueue::pendingCount() const
{
    std::lock_guard<std::mutex> hold(_queueLock);
    return _work.size();
}

} // namespace Vyx::Shell
