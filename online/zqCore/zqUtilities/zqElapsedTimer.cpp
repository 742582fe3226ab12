#include "online/zqCore/zqUtilities/zqElapsedTimer.h"

#include "online/zqPlatform/zqPlatformTime.h"

void zqElapsedTimer::start()
{
    m_start = zqPlatformTime::getMonotonicTimeStamp();
    m_started = true;
}

uint64_t zqElapsedTimer::getElapsedMicroseconds() const
{
    if (!m_started)
        return 0;
    return zqPlatformTime::getMonotonicTimeStamp() - m_start;
}

float zqElapsedTimer::getElapsedTimeInS() const
{
    return float(double(getElapsedMicroseconds()) / 1000000.0);
}
