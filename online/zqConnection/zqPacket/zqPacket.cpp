#include "online/zqConnection/zqPacket/zqPacket.h"

#include "online/zqConnection/zqPacket/zqChunkFactory.h"
#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

namespace
{
const char* const kChannel = "zqConnection/packet";
}

void zqPacket::releaseAll()
{
    const uint32_t end = m_count < kInline ? m_count : kInline;
    for (uint32_t i = m_head; i < end; ++i)
        if (m_owned & (1u << i))
            m_inline[i]->releaseReference();
    m_owned = 0;
    delete m_more;
    m_more = nullptr;
    m_count = 0;
    m_head = 0;
}

bool zqPacket::append(const zqReference<zqPacketChunk>& chunk)
{
    if (m_count < kInline)
    {
        chunk->addReference();
        m_owned |= 1u << m_count;
        m_inline[m_count] = chunk.get();
    }
    else
    {
        if (!m_more)
            m_more = new zqArray<zqReference<zqPacketChunk>>();
        if (m_more->pushBack(chunk) != m_count - kInline + 1)
            return false;
    }
    ++m_count;
    return true;
}

bool zqPacket::addChunk(const zqReference<zqPacketChunk>& chunk)
{
    if (!ZQ_ASSERT_TEXT(!chunk.isNull(), "chunk.notNull()", "Chunk should never be null."))
        return false;
    return addChunk(chunk, chunk->getSerializedSize());
}

bool zqPacket::addChunkSlow(const zqReference<zqPacketChunk>& chunk, uint32_t size)
{
    if (!ZQ_ASSERT_TEXT(!chunk.isNull(), "chunk.notNull()", "Chunk should never be null."))
        return false;
    if (uint64_t(m_currentSize) + size > m_sizeLimit || !append(chunk))
        return false;
    m_currentSize += size;
    return true;
}

uint32_t zqPacket::serialize(uint8_t* buffer, uint32_t length)
{
    uint32_t written = 0;
    [&]
    {
        zqWireWriter tag(buffer, length, 2);
        tag.u32(m_tag);
        if (!buffer || !tag.ok())
            return;
        uint32_t protectedLength = 4;
        uint32_t room = length - ZQ_PACKET_HEADER_SIZE;
        uint32_t position = ZQ_PACKET_HEADER_SIZE;
        for (uint32_t i = m_head; i < m_count; ++i)
        {
            const uint32_t s = at(i)->getSerializedSize();
            if (s > room)
            {
                ZQ_LOG_WARN(kChannel, "Buffer not big enough for all chunks.");
                return;
            }
            const uint32_t n = at(i)->serialize(buffer + position, length - position);
            position += n;
            protectedLength += n;
            room -= s;
        }
        for (uint32_t i = m_head; i < m_count; ++i)
            if (at(i)->getType() == ZQ_CT_DATA)
                position += static_cast<const zqDataChunk*>(at(i))
                                ->serializeUnencrypted(buffer + position, length - position);
        if (protectedLength > 0xFFFFu)
        {
            ZQ_LOG_ERR(kChannel, "Encrypted data section size too big to fit in zqUInt16.");
            return;
        }
        buffer[0] = uint8_t(protectedLength);
        buffer[1] = uint8_t(protectedLength >> 8);
        written = position;
    }();
    ZQ_ASSERT_TEXT(m_currentSize == written, "m_currentSize == totalBytesWritten",
                   "Packet size miscalculation.");
    return written;
}

bool zqPacket::deserialize(const uint8_t* datagram, uint32_t length)
{
    if (!datagram || length < ZQ_PACKET_MIN_DATAGRAM)
        return false;
    const uint32_t l = uint32_t(datagram[0] | (datagram[1] << 8));
    if (l > length - 2)
    {
        // L comes from the peer: a section past the datagram's end is never read.
        ZQ_LOG_WARN(kChannel, "Protected section of %u bytes in a datagram of %u.", l, length);
        return false;
    }
    const uint8_t* control = datagram + 2;
    const uint8_t* plain = control + l;
    const uint32_t plainLength = length - 2 - l;
    zqWireReader tag(control, l, 0);
    const uint32_t t = tag.u32();
    if (!tag.ok())
        return false;
    m_tag = t;
    uint32_t i = 4;
    uint32_t d = 0;
    bool result = true;
    for (uint32_t pass = 0; result && i < l && pass < ZQ_PACKET_MAX_PASSES; ++pass)
    {
        const uint8_t type = control[i];
        if (type == ZQ_CT_PADDING)
        {
            ++i;
            continue;
        }
        if (type == ZQ_CT_ABORT || type == ZQ_CT_ERROR)
        {
            // Nothing after it can be read: the reader would meet this byte on every pass.
            ZQ_LOG_WARN(kChannel, type == ZQ_CT_ABORT ? "Not implemented! (ZQ_CT_ABORT)"
                                                      : "Not implemented! (ZQ_CT_ERROR)");
            break;
        }
        zqReference<zqPacketChunk> chunk(zqCreateChunk(type));
        if (chunk.isNull())
        {
            ZQ_LOG_WARN(kChannel, "unknown chunk type.");
            result = false;
            break;
        }
        const bool read =
            type == ZQ_CT_DATA
                ? static_cast<zqDataChunk*>(chunk.get())->deserialize(control, l, &i, plain, plainLength, &d)
                : chunk->deserialize(control, l, &i);
        if (!read)
        {
            ZQ_LOG_WARN(kChannel, "Chunk deserialization failed.");
            result = false;
            break;
        }
        if (!append(chunk))
        {
            result = false;
            break;
        }
    }
    return result;
}

bool zqPacket::getNextChunk(zqReference<zqPacketChunk>& out)
{
    if (!hasChunks())
        return false;
    if (m_head < kInline)
    {
        // The packet's reference moves to out (the count never meets 0 on the way); a lent
        // chunk gets one of the caller's own.
        out = m_inline[m_head];
        if (m_owned & (1u << m_head))
        {
            m_owned &= ~(1u << m_head);
            m_inline[m_head]->releaseReference();
        }
    }
    else
    {
        out = (*m_more)[m_head - kInline];
        (*m_more)[m_head - kInline] = zqReference<zqPacketChunk>();
    }
    if (++m_head == m_count)
    {
        // Read to the end: the packet is empty again, its size too (0 stays 0 for parsing).
        if (m_more)
            m_more->clear();
        m_count = 0;
        m_head = 0;
        if (m_currentSize)
            m_currentSize = ZQ_PACKET_HEADER_SIZE;
    }
    return true;
}
