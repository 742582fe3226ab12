#include "online/zqConnection/zqPacket/zqSAckChunk.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

namespace
{
const char* const kChannel = "zqConnection/chunks";

bool follows(const zqGapBlock* blocks, uint32_t count, uint16_t start, uint16_t end)
{
    return start >= 1 && start <= end && (count == 0 || start > blocks[count - 1].end);
}
} // namespace

uint32_t zqSAckChunk::addGapBlock(uint16_t start, uint16_t end)
{
    if (m_count < ZQ_SACK_MAX_GAP_BLOCKS && follows(m_blocks, m_count, start, end))
        m_blocks[m_count++] = {start, end};
    return m_count;
}

void zqSAckChunk::removeGapBlocks(uint32_t count)
{
    if (count >= m_count)
    {
        m_count = 0;
        return;
    }
    memmove(m_blocks, m_blocks + count, (m_count - count) * sizeof(zqGapBlock));
    m_count -= count;
}

uint32_t zqSAckChunk::serialize(uint8_t* buffer, uint32_t length) const
{
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    w.u8(m_type);
    w.u8(m_flags);
    w.u16(0);
    w.u8(0);
    w.u16(m_cumulative);
    w.u32(m_advertisedWindow);
    w.u16(uint16_t(m_count));
    w.u16(0);
    for (uint32_t i = 0; i < m_count; ++i)
    {
        w.u16(m_blocks[i].start);
        w.u16(m_blocks[i].end);
    }
    return w.ok() ? w.offset() : 0;
}

bool zqSAckChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    zqWireReader r(data, length, *position);
    r.u8();
    const uint8_t flags = r.u8();
    r.u16();
    r.skip(1);
    const uint16_t cumulative = r.u16();
    const uint32_t window = r.u32();
    const uint16_t n = r.u16();
    r.skip(2);
    if (!r.ok() || n > ZQ_SACK_MAX_GAP_BLOCKS || r.remaining() < 4u * n)
    {
        if (r.ok())
            ZQ_LOG_WARN(kChannel, "SACK with %u gap blocks refused.", unsigned(n));
        return false;
    }
    zqGapBlock blocks[ZQ_SACK_MAX_GAP_BLOCKS];
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t start = r.u16();
        const uint16_t end = r.u16();
        if (!follows(blocks, i, start, end))
        {
            ZQ_LOG_WARN(kChannel, "SACK gap block %hu-%hu out of order.", start, end);
            return false;
        }
        blocks[i] = {start, end};
        ZQ_LOG_INFO(kChannel, "gap ack: %hu-%hu", start, end);
    }
    m_flags = flags;
    m_cumulative = cumulative;
    m_advertisedWindow = window;
    m_count = n;
    memcpy(m_blocks, blocks, n * sizeof(zqGapBlock));
    *position = r.offset();
    return true;
}
