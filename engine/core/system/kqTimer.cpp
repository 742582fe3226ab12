/*
 * Measures the time from the last start or reset to now, or to stop, as a wrap-aware difference of
 * clock seconds.
 */
#include "engine/core/system/kqTimer.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqTime.h"

namespace Vyx::Core {

KQ_IMPLEMENT_CLASS(kqTimer)
KQ_FIELDS(kqTimer)
{
    KQ_FIELD(_active);
    KQ_FIELD(_startTime).setDefault(0.0f);
    KQ_FIELD(_elapsedSeconds).setDefault(0.0f);
}

void kqTimer::start()
{
    _active = true;
    _startTime = kqSystemTime::getSeconds();
}

void kqTimer::stop()
{
    // A second stop finds the timer inactive, so the first result is kept unchanged.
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
