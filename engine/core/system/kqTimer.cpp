#include "engine/core/system/kqTimer.h"

#include "engine/core/system/kqTime.h"

namespace Vyx::Core {

void kqTimer::start()
{
    _active = true;
    _startTime = kqSystemTime::getSeconds();
}

void kqTimer::stop()
{
    if (_active)
        _elapsedSeconds = kqTimeDifference(kqSystemTime::getSeconds(), _startTime);
    _active = false;
}

void kqTimer::reset()
{
    _elapsedSeconds = 0.0f;
    _startTime = kqSystemTime::getSeconds();
}

float kqTimer::getElapsedSeconds()
{
    if (_active)
        _elapsedSeconds = kqTimeDifference(kqSystemTime::getSeconds(), _startTime);
    return _elapsedSeconds;
}

} // namespace Vyx::Core
