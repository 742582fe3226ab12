#pragma once
// One frame of the game thread reading touches: the touch device's signals into the touch
// states.
#include <cstddef>

#include "game/core/FrameInput.h"
#include "game/play/EngineInput.h"
#include "game/play/TouchInput.h"

namespace Vyx::Game::Test {

// False, leaving the touch states as they were, when the signals are not touch points.
inline bool takeTouchFrame(EngineInput& service, TouchInput& input)
{
    service.updateDevice();
    size_t count = 0;
    const float* signals = service.getSignals(count);
    TouchPoint points[kTouchPointCount];
    if (!readTouchPoints(signals, count, points))
        return false;
    input.updateFrom(points);
    return true;
}

} // namespace Vyx::Game::Test
