/*
 * Logs one warning for a time-out below 1 s or above 40 s; exactly 1 and 40 pass silently.
 */
#include "online/zqNet/zqGetHostByName/zqGetHostByNameConfig.h"

#include "online/zqPlatform/zqPlatformLog.h"

void zqGetHostByNameConfig::sanityCheckConfig() const
{
    if (m_timeout > 40.0f || m_timeout < 1.0f)
        ZQ_LOG_WARN("getHostByNameConfig",
                    "Lookup timeout set to %f seconds. This is outside the normal recommended range",
                    double(m_timeout));
}
