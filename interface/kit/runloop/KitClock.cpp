/*
 * Answers time in seconds, either elapsed on the steady clock or computed from counted steps plus
 * additions that are always positive.
 */
#include "interface/kit/runloop/KitClock.h"

namespace Vyx::Kit
{

double KitClock::now() const
{
    if (_mode == Mode::Virtual)
        return double(_steps) * kVirtualStep + _extra;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

void KitClock::advance(double seconds)
{
    if (_mode == Mode::Virtual && seconds > 0)
        _extra += seconds;
}

} // namespace Vyx::Kit
