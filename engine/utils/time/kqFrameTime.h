#pragma once
// A per-frame time step from the Core's 16384 s wrapping clock: measured since the last
// update, read across the wrap, scaled, clamped and summed into a running time.
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Utils
{

class kqFrameTime : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqFrameTime, Core::kqObject)
public:
    // Reads the Core clock and steps.
    void update();
    // The same with a clock reading in seconds in [0, 16384) taken by the caller.
    void updateAt(float now);

    bool _active;          // inactive: follow the clock, report no step
    float _scale;          // factor on the measured step
    float _minimumStep;    // lower limit of the step
    float _maximumStep;    // upper limit; 0 or below: none
    float _seconds;        // running sum of the steps, in [0, 16384)
    float _secondsDelta;   // the last step
    float _lastUpdateTime; // clock reading of the last update
};

} // namespace Vyx::Utils
