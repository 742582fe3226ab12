/*
 * Keeps the process's settings record and tells whether test values are in use for a host outside
 * loopback. The text form of checkHost turns its host into an address and passes it to the address
 * form. That form logs at most once until zqResetSettingsWarning clears the flag.
 */
#include "online/zqCore/zqSettings.h"

#include <atomic>
#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
zqSettings g_settings;
std::atomic<bool> g_warned{false};

bool isLoopbackWord(zqInAddr networkOrder)
{
    // The first byte in memory is the first octet of the dotted quad: 127.x.x.x.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&networkOrder);
    return bytes[0] == 127;
}
} // namespace

bool zqSettings::usesTestSecrets() const
{
    // One match is enough: a new ticket magic with the test request key still counts.
    return ticketMagic == ZQ_TEST_TICKET_MAGIC || checkValue == ZQ_TEST_CHECK_VALUE ||
           std::memcmp(requestKey, ZQ_TEST_REQUEST_KEY, ZQ_REQUEST_KEY_SIZE) == 0;
}

bool zqSettings::checkHost(const zqInetAddr& host) const
{
    if (!usesTestSecrets() || (host.isValid() && isLoopbackWord(host.getValue())))
        return true;
    // exchange returns the old value, so of several threads arriving together one logs; the result
    // is false for all of them.
    if (!g_warned.exchange(true))
        ZQ_LOG_WARN("zqCore/zqSettings",
                    "The test servers' ticket magic, check value or request key is in use for a host that is not "
                    "loopback; set the deployment's values.");
    return false;
}

bool zqSettings::checkHost(const char* host) const
{
    if (host && std::strcmp(host, "localhost") == 0)
        return checkHost(zqInetAddr::getLoopback());
    return checkHost(zqInetAddr(host ? host : ""));
}

const zqSettings& zqGetSettings()
{
    return g_settings;
}

void zqSetSettings(const zqSettings& settings)
{
    g_settings = settings;
}

void zqResetSettingsWarning()
{
    g_warned = false;
}
