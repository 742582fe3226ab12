#pragma once
// A UDP socket for testing the peer stack: it drops a share of the datagrams it sends and
// delays every datagram, both ways, by a latency that wanders between a minimum and a
// maximum. Datagrams leave in the order of their due times.
#include <cstdint>

#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqCore/zqContainers/zqPriorityHeap.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqRandom.h"

class zqTestSocket : public zqSocket
{
public:
    struct PacketStore
    {
        zqAddr address;
        zqReference<zqByteBuffer> data; // null for a queued error or an empty datagram
        uint64_t timeStamp = 0;          // monotonic microseconds when queued
        float delay = 0.0f;              // seconds
        int result = 0;

        // Due times stay put while the heap holds them; the time left, which the order used
        // to be taken from, moved between two comparisons.
        uint64_t dueTime() const { return timeStamp + uint64_t(double(delay) * 1000000.0); }
        bool operator<(const PacketStore& o) const { return dueTime() < o.dueTime(); }
    };

    explicit zqTestSocket(uint32_t seed = 1);
    ~zqTestSocket() override;

    void setPacketLoss(float ratio) { m_lossRatio = ratio; }
    void setLatency(float minimum, float maximum, float average);
    float getCurrentLatency() const { return m_currentLatency; }
    // One step of the wandering latency (taken before every queued datagram).
    void stepLatency();

    int sendTo(const zqAddr& address, const void* data, uint32_t length) override;
    int receiveFrom(zqAddr& address, void* buffer, uint32_t size) override;
    // Sends every queued outgoing datagram at once, then closes.
    bool close() override;

    uint32_t getOutgoingCount() const { return m_outgoing.getCount(); }
    uint32_t getIncomingCount() const { return m_incoming.getCount(); }

private:
    void flushOutgoing(bool all);

    zqRandom m_random;
    float m_lossRatio = 0.0f;
    zqPriorityHeap<PacketStore> m_outgoing{128};
    zqPriorityHeap<PacketStore> m_incoming{128};
    float m_minLatency = 0.0f;
    float m_maxLatency = 0.0f;
    float m_averageLatency = 0.0f;
    float m_currentLatency = 0.0f;
};
