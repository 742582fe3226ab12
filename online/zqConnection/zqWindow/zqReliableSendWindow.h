#pragma once
// Reliable data chunks on their way out: up to 128 numbered chunks kept until the peer
// acknowledges them, lost ones found by retransmission time-out and by gap reports (three
// reports: fast retransmit), and what is in flight bounded by the peer's advertised window
// and a congestion window (slow start, congestion avoidance, halved on loss, reset after a
// second of silence). Sizes are serialized chunk sizes; 1288 bytes is one datagram.
#include <cstdint>

#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqPacket/zqPacket.h"
#include "online/zqConnection/zqPacket/zqSAckChunk.h"
#include "online/zqConnection/zqWindow/zqWindowSequence.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"

// The most a peer may advertise: the window's 128 slots of one datagram each.
inline constexpr int32_t ZQ_MAX_ADVERTISED_WINDOW = int32_t(ZQ_WINDOW_SLOTS) * 1288;

class zqReliableSendWindow
{
public:
    ZQ_MEMORY_OPERATORS
    // first: the number of the first chunk (0 on a connection; tests start elsewhere).
    explicit zqReliableSendWindow(uint32_t first = 0);

    // False ("reliable message window is full.") when 128 chunks are unacknowledged.
    bool add(const zqReference<zqDataChunk>& chunk);
    // now: the caller's reading of the monotonic clock (zqPlatformTime::getMonotonicTimeStamp)
    // for this pass; the chunk timers start at it and are judged against it. Time-outs are
    // 20 ms and more, so a reading taken at the start of the caller's pass is exact enough;
    // one older than a stamp the window took already counts as that stamp.
    void getDataToSend(zqPacket& packet, uint64_t now);
    // The same on a reading of its own.
    void getDataToSend(zqPacket& packet);
    // False when the SACK acknowledges what was never sent or does not match the window;
    // sample: a round-trip time in seconds, 0 when there is none.
    bool handleAck(zqSAckChunk& sack, float* sample);

    float getRetransmissionTimeout() const { return m_rto; }
    void setRetransmissionTimeout(float seconds) { m_rto = seconds; }
    bool hasUnacknowledged() const;

    // For tests and the connection's accounting.
    uint32_t getLastAcknowledged() const { return m_lastAck; }
    uint32_t getNextSequenceNumber() const { return m_next; }
    int32_t getCongestionWindow() const { return m_cwnd; }
    int32_t getSlowStartThreshold() const { return m_ssthresh; }
    int32_t getBytesInFlight() const { return m_inFlight; }
    int32_t getPeerReceiveWindow() const { return m_peerWindow; }

private:
    struct Slot
    {
        // Held as the packet takes it, so handing it over makes no reference of its own.
        zqReference<zqPacketChunk> chunk;
        zqElapsedTimer timer;
        uint32_t size = 0;
        uint8_t sendCount = 0;
        uint8_t missing = 0;
        uint8_t gapAcked = 0;
        // Counted lost since its last send: out of the bytes in flight, and not counted again.
        uint8_t lost = 0;
    };
    Slot& slot(uint32_t n) { return m_slots[n % ZQ_WINDOW_SLOTS]; }
    static const zqDataChunk* data(const Slot& s) { return static_cast<const zqDataChunk*>(s.chunk.get()); }
    const Slot& slot(uint32_t n) const { return m_slots[n % ZQ_WINDOW_SLOTS]; }
    bool sendOne(zqPacket& packet, Slot& s, uint64_t now);
    void lessInFlight(uint32_t bytes);
    // now, or the latest stamp the window used when now is older: no timer starts after the
    // time it is judged against.
    uint64_t latest(uint64_t now)
    {
        if (now > m_latest)
            m_latest = now;
        return m_latest;
    }

    uint32_t m_lastAck = ZQ_SEQUENCE_START;
    uint32_t m_next = 0;
    float m_rto = 0.3f;
    uint8_t m_fastThreshold = 3;
    Slot m_slots[ZQ_WINDOW_SLOTS];
    int32_t m_peerWindow = 15000;
    int32_t m_inFlight = 0;
    int32_t m_partialAcked = 0;
    int32_t m_ssthresh = 15000;
    int32_t m_cwnd = 2576;
    zqElapsedTimer m_sendTimer;
    uint64_t m_latest = 0;
};
