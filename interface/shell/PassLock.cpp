/*
 * Keeps game passes and saves apart with a flag and a count under one mutex, which is held only
 * while these are looked at or changed. A pass waits for the count to reach 0, a save for the flag
 * to clear.
 */
#include "interface/shell/PassLock.h"

#include <chrono>

#include "interface/kit/runloop/MainThreadQueue.h"

namespace Vyx::Shell {

namespace {
thread_local PassLock* tPass = nullptr; // the lock this thread holds for its pass
} // namespace

void PassLock::beginPass()
{
    std::unique_lock<std::mutex> hold(_mutex);
    _changed.wait(hold, [&] { return _saves == 0; });
    _inPass = true;
    _passThread = std::this_thread::get_id();
    tPass = this;
}

void PassLock::endPass()
{
    {
        std::lock_guard<std::mutex> hold(_mutex);
        _inPass = false;
        tPass = nullptr;
    }
    _changed.notify_all();
}

bool PassLock::inPass() const
{
    std::lock_guard<std::mutex> hold(_mutex);
    return _inPass;
}

bool PassLock::saving() const
{
    std::lock_guard<std::mutex> hold(_mutex);
    return _saves > 0;
}

// Remembers the lock first, as endPass clears tPass and the destructor must take the pass again.
PassLock::Released::Released() : _lock(tPass)
{
    if (_lock)
        _lock->endPass();
}

PassLock::Released::~Released()
{
    if (_lock)
        _lock->beginPass();
}

// Waiting for the thread's own pass would never end.
PassLock::Held::Held(PassLock* lock) : _lock(lock == tPass ? nullptr : lock)
{
    if (!_lock)
        return;
    std::unique_lock<std::mutex> hold(_lock->_mutex);
    while (_lock->_inPass)
    {
        if (_lock->_changed.wait_for(hold, std::chrono::milliseconds(1), [&] { return !_lock->_inPass; }))
            break;
        // A game-thread wait on the main thread that did not let the pass go.
        const std::thread::id game = _lock->_passThread;
        // The work runs with the mutex free, since the pass needs it to end.
        hold.unlock();
        Kit::MainThreadQueue::runWorkWaitedForBy(game);
        hold.lock();
    }
    // Counted under the same hold that saw no pass, so none can begin in between.
    ++_lock->_saves;
}

PassLock::Held::~Held()
{
    if (!_lock)
        return;
    {
        std::lock_guard<std::mutex> hold(_lock->_mutex);
        --_lock->_saves;
    }
    _lock->_changed.notify_all();
}

} // namespace Vyx::Shell
