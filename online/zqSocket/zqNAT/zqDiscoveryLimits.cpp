/*
 * Charges each reply to the sender's address without its port, and counts the refusals.
 */
#include "online/zqSocket/zqNAT/zqDiscoveryLimits.h"

#include "online/zqPlatform/zqPlatformTime.h"

bool zqDiscoveryReplyLimiter::admit(const zqAddr& source)
{
    if (m_sources.take(source.getAddress(), zqPlatformTime::getMonotonicTimeStamp()))
        return true;
    ++m_refused;
    return false;
}
