/*
 * Writes a cookie behind a chunk header, either as raw bytes received earlier or from a zqCookie,
 * with the raw bytes taking precedence. Reading always goes through zqCookie and its digest check,
 * so raw bytes are never filled in by it.
 */
#include "online/zqConnection/zqPacket/zqCookieEchoChunk.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

namespace
{
const char* const kChannel = "zqConnection/packet";
}

uint32_t zqCookieEchoChunk::serialize(uint8_t* buffer, uint32_t length) const
{
    const bool echo = !m_cookieData.isNull();
    if (!echo && m_cookie.isNull())
        return 0;
    const uint32_t c = echo ? m_cookieData->getCapacity() : m_cookie->getSerializedSize();
    if (c > 0xFFFFu)
        return 0;
    // Without a buffer the writer only counts, so the same path measures the chunk.
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    w.u8(m_type);
    w.u8(m_flags);
    w.u16(uint16_t(c));
    if (!w.ok() || (buffer && length - w.offset() < c))
        return 0;
    if (buffer)
    {
        if (echo && c)
            memcpy(buffer + w.offset(), m_cookieData->getData(), c);
        else if (!echo && m_cookie->serialize(buffer + w.offset(), length - w.offset()) != c)
            return 0;
    }
    return w.offset() + c;
}

bool zqCookieEchoChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    zqWireReader r(data, length, *position);
    if (r.remaining() < ZQ_CHUNK_HEADER_SIZE)
    {
        m_flags = 0;
        return false;
    }
    r.u8();
    const uint8_t flags = r.u8();
    const uint16_t c = r.u16();
    zqReference<zqCookie> cookie(new zqCookie());
    uint32_t at = r.offset();
    const uint32_t start = at;
    // A cookie that passes has moved at by 40, so a length field of 41 is refused even with a
    // valid digest.
    if (!cookie->deserialize(data, length, &at) || at - start != c)
    {
        ZQ_LOG_WARN(kChannel, "Invalid cookie echo.");
        return false;
    }
    m_flags = flags;
    m_cookie = cookie;
    *position = at;
    return true;
}
