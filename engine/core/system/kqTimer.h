#pragma once
// Stopwatch on the Core clock. Measures correctly across one wrap of the clock for
// intervals under 8192 s. Belongs to one thread at a time.
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core {

class kqTimer : public kqObject
{
    KQ_DECLARE_CLASS(kqTimer, kqObject)
public:
    kqTimer() : _active(false), _startTime(0.0f), _elapsedSeconds(0.0f) {}

    void start();
    void stop();
    // Restarts the measurement; a running timer keeps running.
    void reset();
    float getElapsedSeconds();
    bool isActive() const { return _active; }

    bool _active;
    float _startTime;
    float _elapsedSeconds;
};

} // namespace Vyx::Core
