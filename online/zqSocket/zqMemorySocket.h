#pragma once
// A UDP socket in memory: datagrams queued into it are read back in order, and what it sends
// goes to the socket linked as its peer (or is counted and dropped). The queue is a ring of
// fixed slots made at construction, so reading and writing never touch the heap. Tests,
// benchmarks and the fuzzer run routers over it.
#include <cstdint>

#include "online/zqCore/zqSocket/zqSocket.h"

class zqMemorySocket : public zqSocket
{
public:
    static constexpr uint32_t kSlotBytes = 1500;

    zqMemorySocket(const zqAddr& self, uint32_t slots = 64);
    ~zqMemorySocket() override;

    // What this socket sends is queued into the peer, as coming from this socket's address.
    void link(zqMemorySocket* peer) { m_peer = peer; }
    const zqAddr& getAddr() const { return m_self; }

    // Queues one datagram (or a socket result when length is 0 and result is negative).
    // False when the ring is full or the datagram is larger than a slot.
    bool push(const zqAddr& from, const void* data, uint32_t length);
    bool pushResult(const zqAddr& from, int result);

    int sendTo(const zqAddr& address, const void* data, uint32_t length) override;
    int receiveFrom(zqAddr& address, void* buffer, uint32_t size) override;
    bool create(bool, bool) override { return true; }
    bool close() override { return true; }

    uint32_t getQueued() const { return m_count; }
    uint32_t getSentCount() const { return m_sent; }
    uint64_t getSentBytes() const { return m_sentBytes; }
    // Datagrams sent whose first byte is the type.
    uint32_t getSentOfType(uint8_t type) const { return m_sentOfType[type]; }
    void clear() { m_head = m_count = 0; }

private:
    struct Slot
    {
        zqAddr from;
        int result;
        uint32_t length;
        uint8_t bytes[kSlotBytes];
    };
    zqAddr m_self;
    zqMemorySocket* m_peer = nullptr;
    Slot* m_slots;
    uint32_t m_capacity;
    uint32_t m_head = 0;
    uint32_t m_count = 0;
    uint32_t m_sent = 0;
    uint64_t m_sentBytes = 0;
    uint32_t m_sentOfType[256] = {};
};
