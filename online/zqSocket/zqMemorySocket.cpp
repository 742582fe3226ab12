/*
 * Holds waiting datagrams in a ring: m_head is the oldest slot and m_count the number waiting, so
 * the next write goes to (m_head + m_count) % m_capacity. A send on one socket pushes into its
 * linked peer, whose receiveFrom takes the entry out.
 */
#include "online/zqSocket/zqMemorySocket.h"

#include <cstring>

#include "online/zqCore/zqMemory/zqMemory.h"

zqMemorySocket::zqMemorySocket(const zqAddr& self, uint32_t slots) : m_self(self), m_capacity(slots ? slots : 1)
{
    m_slots = static_cast<Slot*>(zqMemory::allocate(sizeof(Slot) * m_capacity));
    // With zero capacity the full test in push and pushResult succeeds at once, so neither reaches
    // the modulo by zero or the null slots.
    if (!m_slots)
        m_capacity = 0;
}

zqMemorySocket::~zqMemorySocket()
{
    zqMemory::deallocate(m_slots);
}

bool zqMemorySocket::push(const zqAddr& from, const void* data, uint32_t length)
{
    if (m_count == m_capacity || length > kSlotBytes || (length && !data))
        return false;
    Slot& s = m_slots[(m_head + m_count) % m_capacity];
    s.from = from;
    s.result = int(length);
    s.length = length;
    if (length)
        memcpy(s.bytes, data, length);
    ++m_count;
    return true;
}

bool zqMemorySocket::pushResult(const zqAddr& from, int result)
{
    if (m_count == m_capacity)
        return false;
    Slot& s = m_slots[(m_head + m_count) % m_capacity];
    s.from = from;
    s.result = result;
    s.length = 0;
    ++m_count;
    return true;
}

int zqMemorySocket::sendTo(const zqAddr&, const void* data, uint32_t length)
{
    if (length > kSlotBytes)
        return ZQ_SOCKET_MESSAGE_TOO_BIG;
    ++m_sent;
    m_sentBytes += length;
    if (length && data)
        ++m_sentOfType[static_cast<const uint8_t*>(data)[0]];
    // The result of push is ignored: a full peer loses the datagram while the sender still gets
    // its length.
    if (m_peer)
        m_peer->push(m_self, data, length);
    return int(length);
}

int zqMemorySocket::receiveFrom(zqAddr& address, void* buffer, uint32_t size)
{
    if (m_count == 0)
        return ZQ_SOCKET_WOULD_BLOCK;
    const Slot& s = m_slots[m_head];
    m_head = (m_head + 1) % m_capacity;
    --m_count;
    address = s.from;
    if (s.result <= 0)
        return s.result;
    // The slot is already released here, so a datagram too big for the buffer is lost.
    if (s.length > size || !buffer)
        return ZQ_SOCKET_MESSAGE_TOO_BIG;
    memcpy(buffer, s.bytes, s.length);
    return int(s.length);
}
