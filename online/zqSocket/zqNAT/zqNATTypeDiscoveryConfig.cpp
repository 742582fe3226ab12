#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryConfig.h"

#include "online/zqPlatform/zqPlatformLog.h"

void zqNATTypeDiscoveryConfig::sanityCheckConfig() const
{
    const char* const channel = "NATTypeDiscoveryConfig";
    if (m_maxResends < 2 || m_maxResends > 10)
        ZQ_LOG_WARN(channel, "Max resends configured to %u. This is outside the normal recommended range",
                    m_maxResends);
    if (m_sendTimeout > 2.0f || m_sendTimeout < 0.05f)
        ZQ_LOG_WARN(channel, "Send timeout configured to %f. This is outside the normal recommended range",
                    double(m_sendTimeout));
}
