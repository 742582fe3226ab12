#include "online/zqConnection/zqPacket/zqPacketChunk.h"

#include "online/zqSocket/zqWire.h"

uint32_t zqPacketChunk::serialize(uint8_t* buffer, uint32_t length) const
{
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    w.u8(m_type);
    return w.ok() ? w.offset() : 0;
}

bool zqPacketChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    zqWireReader r(data, length, *position);
    if (r.remaining() < ZQ_CHUNK_HEADER_SIZE)
        return false;
    m_type = r.u8();
    *position = r.offset();
    return true;
}

uint32_t zqHeaderOnlyChunk::serialize(uint8_t* buffer, uint32_t length) const
{
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    w.u8(m_type);
    w.u8(m_flags);
    w.u16(0);
    return w.ok() ? w.offset() : 0;
}

bool zqHeaderOnlyChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    zqWireReader r(data, length, *position);
    if (r.remaining() < ZQ_CHUNK_HEADER_SIZE)
    {
        m_flags = 0;
        return false;
    }
    r.u8();
    m_flags = r.u8();
    r.u16();
    *position = r.offset();
    return true;
}

uint32_t zqInitChunk::serialize(uint8_t* buffer, uint32_t length) const
{
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    w.u8(m_type);
    w.u8(m_flags);
    w.u16(0);
    w.u32(m_initiateTag);
    return w.ok() ? w.offset() : 0;
}

bool zqInitChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    zqWireReader r(data, length, *position);
    r.u8();
    const uint8_t flags = r.u8();
    r.u16();
    const uint32_t tag = r.u32();
    if (!r.ok())
    {
        // A cut init used to read as a default one and meet the same byte again on every pass.
        m_flags = 0;
        return false;
    }
    m_flags = flags;
    m_initiateTag = tag;
    *position = r.offset();
    return true;
}
