#pragma once
// Stopwatch on the Core clock. Measures correctly across one wrap of the clock for
// intervals under 8192 s. Belongs to one thread at a time.
#include "engine/core/object/kqObject.h"

namespace Vyx::Core {

class kqTimer : public kqObject
{
public:
    void start();
    void stop();
    // Restarts the measurement; a running timer keeps running.
    void reset();
    float getElapsedSeconds();
    bool isActive() const { return _active; }

    bool _active = false;
    float _startTime = 0.0f;
    float _elapsedSeconds = 0.0f;
};

} // namespace Vyx::Core
