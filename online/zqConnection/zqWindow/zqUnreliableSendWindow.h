#pragma once
// Unreliable data chunks on their way out: queued in order, numbered (16 bits, wrapping) when
// they go into a packet and sent once. A chunk that does not fit waits for the next packet.
// A chunk sent leaves the queue: the packet takes the queue's reference over, and accounts
// for it at the size it was made with (as the reliable window does).
#include <cstdint>

#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqPacket/zqPacket.h"

class zqUnreliableSendWindow
{
public:
    ZQ_MEMORY_OPERATORS
    void add(const zqReference<zqDataChunk>& chunk);
    void getDataToSend(zqPacket& packet);
    // Drops the queue and numbers from 0 again (the peer restarted).
    void reset();
    uint32_t getQueuedCount() const { return m_queue.getSize() - m_head; }
    uint16_t getNextSequenceNumber() const { return m_next; }

private:
    uint16_t m_next = 0;
    zqArray<zqReference<zqDataChunk>> m_queue;
    uint32_t m_head = 0;
};
