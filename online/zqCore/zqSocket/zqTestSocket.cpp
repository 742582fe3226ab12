/*
 * Runs the socket's traffic through two heaps ordered by due time. A send is either dropped or
 * copied, stamped and queued; a receive moves at most one result from the real socket into the
 * incoming heap, then hands out the earliest entry that is due. No timer drives this: delayed
 * sends leave only inside a later sendTo, receiveFrom, close or the destructor, so the owner has
 * to keep polling. Both directions share one random generator and one wandering latency.
 */
#include "online/zqCore/zqSocket/zqTestSocket.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformTime.h"

zqTestSocket::zqTestSocket(uint32_t seed) : m_random(seed) {}

zqTestSocket::~zqTestSocket()
{
    flushOutgoing(true);
}

void zqTestSocket::setLatency(float minimum, float maximum, float average)
{
    m_minLatency = minimum;
    m_maxLatency = maximum;
    m_averageLatency = average;
    m_currentLatency = average;
}

void zqTestSocket::stepLatency()
{
    const uint32_t p = m_random.nextPercentage();
    if (p > 49)
    {
        // Each step is a tenth of the way from the average to the limit on that side. With 0.1,
        // 0.2 and 0.4 s as minimum, average and maximum, a step up adds 0.02 and a step down takes
        // 0.01.
        m_currentLatency += (m_maxLatency - m_averageLatency) / 10.0f;
        if (m_currentLatency > m_maxLatency)
            m_currentLatency = m_maxLatency;
    }
    else
    {
        m_currentLatency -= (m_averageLatency - m_minLatency) / 10.0f;
        if (m_currentLatency < m_minLatency)
            m_currentLatency = m_minLatency;
    }
}

void zqTestSocket::flushOutgoing(bool all)
{
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    while (!m_outgoing.isEmpty() && (all || m_outgoing.top().dueTime() <= now))
    {
        const PacketStore& top = m_outgoing.top();
        // The qualified call reaches the real socket; the override would queue the datagram again.
        // Without a handle the entry is discarded.
        if (m_handle != ZQ_INVALID_SOCKET_HANDLE && top.data)
            zqSocket::sendTo(top.address, top.data->getData(), top.data->getCapacity());
        // top refers to the heap's own entry, so it is removed only after the send.
        m_outgoing.dequeue();
    }
}

int zqTestSocket::sendTo(const zqAddr& address, const void* data, uint32_t length)
{
    const float f = m_random.nextFraction();
    // A dropped datagram still reports its full length, as a sender cannot see UDP loss.
    if (m_lossRatio >= f)
        return int(length);
    PacketStore store;
    store.address = address;
    store.data = new zqByteBuffer(data, length);
    stepLatency();
    store.timeStamp = zqPlatformTime::getMonotonicTimeStamp();
    store.delay = m_currentLatency;
    m_outgoing.enqueue(store);
    // With zero latency the datagram is already due and leaves here.
    flushOutgoing(false);
    return int(length);
}

int zqTestSocket::receiveFrom(zqAddr& address, void* buffer, uint32_t size)
{
    flushOutgoing(false);
    zqAddr sender;
    const int result = zqSocket::receiveFrom(sender, buffer, size);
    // Errors are queued too, so they reach the caller with the same kind of delay as data.
    if (result != ZQ_SOCKET_WOULD_BLOCK)
    {
        stepLatency();
        PacketStore store;
        store.address = sender;
        if (result > 0)
            store.data = new zqByteBuffer(buffer, uint32_t(result));
        store.timeStamp = zqPlatformTime::getMonotonicTimeStamp();
        store.delay = m_currentLatency;
        store.result = result;
        m_incoming.enqueue(store);
    }
    if (m_incoming.isEmpty() || m_incoming.top().dueTime() > zqPlatformTime::getMonotonicTimeStamp())
        return ZQ_SOCKET_WOULD_BLOCK;
    const PacketStore due = m_incoming.top();
    m_incoming.dequeue();
    address = due.address;
    // The entry has already left the heap, so a datagram too big for the buffer is lost.
    if (due.result > int(size))
        return ZQ_SOCKET_MESSAGE_TOO_BIG;
    if (due.result > 0 && due.data && buffer)
        memcpy(buffer, due.data->getData(), size_t(due.result));
    return due.result;
}

bool zqTestSocket::close()
{
    // Has to come before the close, because flushing needs a valid handle to send.
    flushOutgoing(true);
    return zqSocket::close();
}
