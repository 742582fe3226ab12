/*
 * Steps a running time from clock readings. update passes the Core clock to updateAt, which
 * corrects for the clock's wrap, scales, limits and then sums; the stored last reading links one
 * call to the next.
 */
#include "engine/utils/time/kqFrameTime.h"

#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqTime.h"

namespace Vyx::Utils
{

using namespace Core;

void kqFrameTime::update()
{
    updateAt(kqSystemTime::getSeconds());
}

void kqFrameTime::updateAt(float now)
{
    if (!_active)
    {
        _secondsDelta = 0;
        _lastUpdateTime = now;
        return;
    }
    const float wrap = kqGetTimeWrapPeriod(), half = kqGetTimeHalfWrapPeriod();
    float last = _lastUpdateTime;
    float d = now - last;
    if (std::fabs(d) < kTimeDifferenceEpsilon)
        d = 0;
    else if (now > last && d > half)
        d = -((wrap - now) + last); // back across the wrap
    else if (now < last && last - now >= half)
        d = (wrap - last) + now; // forward across the wrap
    d = d * _scale;
    _secondsDelta = d;
    _lastUpdateTime = now;
    // The negated comparisons also replace a NaN step by a limit. The minimum is applied last, so
    // it wins over a smaller maximum.
    if (_maximumStep > 0 && !(d < _maximumStep))
        _secondsDelta = _maximumStep;
    if (!(_secondsDelta > _minimumStep))
        _secondsDelta = _minimumStep;
    float s = _seconds + _secondsDelta;
    // Subtracting half a period from both terms loses less precision than wrapping the rounded
    // sum.
    if (s >= wrap)
        s = (_seconds - half) + (_secondsDelta - half);
    if (s < 0)
        s = s + wrap;
    _seconds = s;
}

KQ_IMPLEMENT_CLASS(kqFrameTime)
KQ_FIELDS(kqFrameTime)
{
    KQ_FIELD(_active).setDefault(true);
    KQ_FIELD(_scale).setDefault(1.0f);
    KQ_FIELD(_minimumStep).setDefault(0.0f);
    KQ_FIELD(_maximumStep).setDefault(-1.0f);
    KQ_FIELD(_seconds).setDefault(0.0f);
    KQ_FIELD(_secondsDelta).setDefault(0.0f);
    KQ_FIELD(_lastUpdateTime).setDefault(0.0f);
}

} // namespace Vyx::Utils
