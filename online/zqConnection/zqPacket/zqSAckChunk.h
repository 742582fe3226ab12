#pragma once
// Selective acknowledgement: header, reserved byte (written 0, never read), cumulative number
// (16), advertised window (32), gap-block count n (16), duplicate count (16, written 0,
// skipped), then n blocks of start and end offsets from the cumulative number (16 each).
// 15 + 4n bytes. Blocks are read only when each lies after the one before (1 <= start <=
// end, start above the previous end); a window of 128 numbers never needs more than 64.
#include <cstdint>

#include "online/zqConnection/zqPacket/zqPacketChunk.h"

inline constexpr uint32_t ZQ_SACK_MAX_GAP_BLOCKS = 64;

struct zqGapBlock
{
    uint16_t start;
    uint16_t end;
};

class zqSAckChunk : public zqPacketChunk
{
public:
    zqSAckChunk() : zqPacketChunk(ZQ_CT_SACK) {}
    zqSAckChunk(uint32_t advertisedWindow, uint8_t flags)
        : zqPacketChunk(ZQ_CT_SACK), m_advertisedWindow(advertisedWindow)
    {
        m_flags = flags;
    }
    uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
    bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position) override;

    uint16_t getCumulativeNumber() const { return m_cumulative; }
    void setCumulativeNumber(uint16_t n) { m_cumulative = n; }
    uint32_t getAdvertisedWindow() const { return m_advertisedWindow; }
    void setAdvertisedWindow(uint32_t w) { m_advertisedWindow = w; }
    // The new count; a block out of order or past the 64th is refused (count unchanged).
    uint32_t addGapBlock(uint16_t start, uint16_t end);
    uint32_t getGapBlockCount() const { return m_count; }
    const zqGapBlock* getGapBlocks() const { return m_blocks; }
    // Removes the first count blocks (those the send window has applied).
    void removeGapBlocks(uint32_t count);

private:
    uint16_t m_cumulative = 0;
    uint32_t m_count = 0;
    zqGapBlock m_blocks[ZQ_SACK_MAX_GAP_BLOCKS] = {};
    uint32_t m_advertisedWindow = 0;
};
