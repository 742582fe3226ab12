#include "online/zqConnection/zqPacket/zqInitAckChunk.h"

#include "online/zqSocket/zqWire.h"

uint32_t zqInitAckChunk::serialize(uint8_t* buffer, uint32_t length) const
{
    if (m_cookie.isNull())
        return 0;
    const uint32_t c = m_cookie->getSerializedSize();
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    w.u8(m_type);
    w.u8(m_flags);
    w.u16(uint16_t(c));
    w.u32(m_initiateTag);
    if (!w.ok() || (buffer && length - w.offset() < c))
        return 0;
    if (buffer && m_cookie->serialize(buffer + w.offset(), length - w.offset()) != c)
        return 0;
    return w.offset() + c;
}

bool zqInitAckChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    zqWireReader r(data, length, *position);
    r.u8();
    const uint8_t flags = r.u8();
    const uint16_t c = r.u16();
    const uint32_t tag = r.u32();
    if (!r.ok() || r.remaining() < c)
    {
        m_flags = 0;
        return false;
    }
    zqReference<zqByteBuffer> cookie;
    if (c)
    {
        cookie = new zqByteBuffer(data + r.offset(), c);
        if (cookie->getCapacity() != c)
            return false;
    }
    r.skip(c);
    m_flags = flags;
    m_initiateTag = tag;
    m_cookieData = cookie;
    *position = r.offset();
    return true;
}

bool zqInitAckChunk::getCookieData(zqReference<zqByteBuffer>& out) const
{
    out = m_cookieData;
    return !m_cookieData.isNull();
}
