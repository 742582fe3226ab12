#pragma once
// A stopwatch on the monotonic clock (microseconds), which tests step through the engine's
// clock source.
#include <cstdint>

class zqElapsedTimer
{
public:
    void reset() { m_started = false; m_start = 0; }
    void start();
    // The same against a time stamp the caller has read (zqPlatformTime::getMonotonicTimeStamp),
    // so that one reading serves many timers.
    void startAt(uint64_t stamp)
    {
        m_start = stamp;
        m_started = true;
    }
    float getElapsedTimeInS(uint64_t now) const
    {
        return m_started ? float(double(now - m_start) / 1000000.0) : 0.0f;
    }
    bool isStarted() const { return m_started; }
    // 0 when never started.
    float getElapsedTimeInS() const;
    uint64_t getElapsedMicroseconds() const;

private:
    uint64_t m_start = 0;
    bool m_started = false;
};
