#pragma once
// Unreliable data chunks on their way in, in arrival order; one that is not newer than the
// last one taken is dropped, so each arrives at most once and in increasing order.
#include <cstdint>

#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqWindow/zqWindowSequence.h"
#include "online/zqCore/zqContainers/zqArray.h"

class zqUnreliableReceiveWindow
{
public:
    ZQ_MEMORY_OPERATORS
    bool add(const zqReference<zqDataChunk>& chunk);
    zqReference<zqDataChunk> getNextToRead();
    // Drops the queue and takes numbers from the start again (the peer restarted).
    void reset();
    uint32_t getQueuedCount() const { return m_queue.getSize() - m_head; }

private:
    uint32_t m_lastAccepted = ZQ_SEQUENCE_START;
    zqArray<zqReference<zqDataChunk>> m_queue;
    uint32_t m_head = 0;
};
