#pragma once
// A replaceable function (clock, sleep, report sink) that any thread may read while a test
// or the host swaps it.
#include <mutex>

namespace Vyx::Game {

template <class F>
class LockedHook
{
public:
    // Answers the previous function.
    F set(F f)
    {
        std::lock_guard<std::mutex> hold(_lock);
        F previous = std::move(_f);
        _f = std::move(f);
        return previous;
    }
    // A copy, so the call runs outside the lock.
    F get() const
    {
        std::lock_guard<std::mutex> hold(_lock);
        return _f;
    }

private:
    mutable std::mutex _lock;
    F _f;
};

} // namespace Vyx::Game
