#pragma once
// A stopwatch on the monotonic clock (microseconds), which tests step through the engine's
// clock source.
#include <cstdint>

class zqElapsedTimer
{
public:
    void reset() { m_started = false; m_start = 0; }
    void start();
    bool isStarted() const { return m_started; }
    // 0 when never started.
    float getElapsedTimeInS() const;
    uint64_t getElapsedMicroseconds() const;

private:
    uint64_t m_start = 0;
    bool m_started = false;
};
