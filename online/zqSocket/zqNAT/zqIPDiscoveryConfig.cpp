/*
 * Logs a warning for each setting outside its range and leaves the value in force.
 */
#include "online/zqSocket/zqNAT/zqIPDiscoveryConfig.h"

#include "online/zqPlatform/zqPlatformLog.h"

void zqIPDiscoveryConfig::sanityCheckConfig() const
{
    const char* const channel = "IPDiscoveryConfig";
    // The limits themselves pass without a warning: 2 and 10 are accepted, 1 and 11 are reported.
    if (m_maxResends < 2 || m_maxResends > 10)
        ZQ_LOG_WARN(channel, "Max resends configured to %u. This is outside the normal recommended range",
                    unsigned(m_maxResends));
    if (m_sendTimeout > 2.0f || m_sendTimeout < 0.05f)
        ZQ_LOG_WARN(channel, "Send timeout configured to %f. This is outside the normal recommended range",
                    double(m_sendTimeout));
}
