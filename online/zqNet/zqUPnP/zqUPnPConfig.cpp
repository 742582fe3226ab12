#include "online/zqNet/zqUPnP/zqUPnPConfig.h"

#include "online/zqPlatform/zqPlatformLog.h"

void zqUPnPConfig::sanityCheckConfig() const
{
    const char* const channel = "UPnPConfig";
    if (!(m_discoveryTimeout >= 0.5f && m_discoveryTimeout <= 12.0f))
        ZQ_LOG_WARN(channel, "UPnP discovery timeout set to %f seconds. This is outside the normal recommended range",
                    double(m_discoveryTimeout));
    if (!(m_responseTimeout >= 1.0f && m_responseTimeout <= 40.0f))
        ZQ_LOG_WARN(channel, "UPnP response timeout set to %f seconds. This is outside the normal recommended range",
                    double(m_responseTimeout));
    if (!(m_connectTimeout >= 1.0f && m_connectTimeout <= 20.0f))
        ZQ_LOG_WARN(channel, "UPnP connect timeout set to %f seconds. This is outside the normal recommended range",
                    double(m_connectTimeout));
    if (m_runMode > 1)
        ZQ_LOG_WARN(channel, "UPnP run mode misconfigured. This will cause undefined behaviour");
    if (m_discoveryRetries > 4)
        ZQ_LOG_WARN(channel, "UPnP discovery retries set to %u . This is outside the normal recommended range",
                    m_discoveryRetries);
}
