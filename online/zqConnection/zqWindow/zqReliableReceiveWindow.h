#pragma once
// Reliable data chunks on their way in: up to 128 held by number, handed out strictly in
// order, within a receive credit, with the selective acknowledgement that describes what is
// held waiting to go out with the next packet (once per change).
#include <cstdint>

#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqPacket/zqPacket.h"
#include "online/zqConnection/zqPacket/zqSAckChunk.h"
#include "online/zqConnection/zqWindow/zqWindowSequence.h"

class zqReliableReceiveWindow
{
public:
    ZQ_MEMORY_OPERATORS
    // first: the number of the first chunk (0 on a connection; tests start elsewhere).
    explicit zqReliableReceiveWindow(uint32_t first = 0)
        : m_highest(first - 1), m_cumulative(first - 1), m_lastRead(first - 1), m_start(first - 1)
    {
    }
    // False when refused (no credit, too far ahead, a clash); the peer sends it again.
    bool add(const zqReference<zqDataChunk>& chunk);
    zqReference<zqDataChunk> getNextToRead();
    void getDataToSend(zqPacket& packet);

    const zqReference<zqSAckChunk>& getPendingSAck() const { return m_pendingSAck; }
    int32_t getBytesBuffered() const { return m_buffered; }
    uint32_t getCumulative() const { return m_cumulative; }
    uint32_t getLastRead() const { return m_lastRead; }

private:
    void rebuildSAck();
    uint32_t freeCredit() const { return m_credit > m_buffered ? uint32_t(m_credit - m_buffered) : 0; }

    uint32_t m_highest = ZQ_SEQUENCE_START;
    uint32_t m_cumulative = ZQ_SEQUENCE_START;
    uint32_t m_lastRead = ZQ_SEQUENCE_START;
    zqReference<zqDataChunk> m_slots[ZQ_WINDOW_SLOTS];
    uint32_t m_sizes[ZQ_WINDOW_SLOTS] = {};
    int32_t m_credit = 15000;
    int32_t m_buffered = 0;
    zqReference<zqSAckChunk> m_pendingSAck;
    // The last SACK made, used again once nothing else holds it (no allocation per chunk).
    zqReference<zqSAckChunk> m_lastSAck;
    uint32_t m_start;
};
