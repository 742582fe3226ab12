/*
 * Turns a handle into short text, and compares and hashes handle wrappers by the endpoint behind
 * them, so two wrappers around different handle objects with one endpoint count as equal and hash
 * alike.
 */
#include "online/zqSocket/zqAddrHandle.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

uint32_t zqAddrHandle::toString(const zqReference<zqAddrHandle>& handle, char* buffer, uint32_t size)
{
    char text[32];
    const char* chosen = text;
    if (!handle)
        chosen = "Null addr handle ref";
    else if (handle->getStatus() == ::ZQ_ADDR_RESOLVED)
    {
        if (!handle->m_realAddr.toString(text, sizeof text))
            text[0] = 0;
    }
    else
    {
        const zqReference<zqCommonAddr> addr = handle->m_endpoint.getCommonAddr();
        chosen = addr && addr->isLoopback() ? "loopback" : "not resolved";
    }
    // The full length is returned even when the copy is cut: "not resolved" has 12 characters, so
    // a size of 8 stores "not res" and the terminator and still returns 12. A null buffer just
    // asks for the length.
    const uint32_t length = uint32_t(strlen(chosen));
    if (buffer && size)
    {
        const uint32_t kept = length < size - 1 ? length : size - 1;
        memcpy(buffer, chosen, kept);
        buffer[kept] = 0;
    }
    return length;
}

bool zqAddrHandleRefWrapper::operator==(const zqAddrHandleRefWrapper& o) const
{
    if (!m_handle || !o.m_handle)
    {
        // Null equals nothing here, another null included.
        ZQ_LOG_WARN("zqSocket/zqAddrHandle", "Unexpected Null addrHandle.");
        return false;
    }
    return m_handle->getEndpoint() == o.m_handle->getEndpoint();
}

uint32_t zqAddrHandleRefWrapper::getHash() const
{
    return m_handle ? zqEndpointHashingClass().getHash(m_handle->getEndpoint()) : 0;
}
