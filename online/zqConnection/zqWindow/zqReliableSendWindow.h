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
    bool add(const zqReference<zqDataChunk>& chunk)
    {
        // In line: one chunk is added per reliable message.
        Slot& s = slot(m_next);
        if (chunk.isNull() || !s.chunk.isNull())
            return refuse(chunk);
        chunk->setSequenceNumber(uint16_t(m_next));
        s.chunk = chunk.get();
        s.size = chunk->getSize();
        // The timer is not reset: it is read only for chunks sent before, and sendOne starts it.
        s.sendCount = 0;
        s.missing = 0;
        s.gapAcked = 0;
        s.lost = 0;
        ++m_next;
        return true;
    }
    // now: the caller's reading of the monotonic clock (zqPlatformTime::getMonotonicTimeStamp)
    // for this pass; the chunk timers start at it and are judged against it. Time-outs are
    // 20 ms and more, so a reading taken at the start of the caller's pass is exact enough;
    // one older than a stamp the window took already counts as that stamp.
    // The chunks are lent to the packet (it takes no reference of its own): the packet must be
    // serialized or dropped before this window handles a SACK, is reset or is destroyed.
    // In line, with handleAck: called per datagram and per SACK; the rarer parts (loss,
    // resends, gap blocks, the round-trip sample, the second of silence) are out of line.
    void getDataToSend(zqPacket& packet, uint64_t now);
    // The same on a reading of its own.
    void getDataToSend(zqPacket& packet);
    // False when the SACK acknowledges what was never sent or does not match the window;
    // sample: a round-trip time in seconds, 0 when there is none. now: the caller's reading of
    // the monotonic clock, as for getDataToSend (the sample and the timers gap blocks restart
    // are taken against it).
    bool handleAck(zqSAckChunk& sack, float* sample, uint64_t now);
    // The same, reading the clock only when a sample or a gap block needs it.
    // Both forms forced in line as well: clang kept them out of line round the forced body.
    [[gnu::always_inline]] bool handleAck(zqSAckChunk& sack, float* sample)
    {
        return handleAckAt(sack, sample, nullptr);
    }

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
        // The window's reference, held as the packet takes the chunk; the packets it goes out
        // in borrow it (zqPacket::addLentChunk).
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
    // Adds the slot's chunk to the packet with its bookkeeping; false ("packet full.") when it
    // does not fit.
    bool sendOne(zqPacket& packet, Slot& s, uint64_t now)
    {
        // Lent: the slot keeps the chunk until it is acknowledged.
        if (!packet.addLentChunk(s.chunk.get(), s.size))
            return packetFull();
        if (s.sendCount < 255)
            ++s.sendCount;
        s.timer.startAt(now);
        s.lost = 0;
        m_inFlight += int32_t(s.size);
        return true;
    }
    // Logs "packet full." and returns false.
    static bool packetFull();
    // A null chunk (asserted) or a full window (warned): false.
    static bool refuse(const zqReference<zqDataChunk>& chunk);
    void lessInFlight(uint32_t bytes);
    // The chunks sent before: loss found (and the windows cut), then the lost ones resent.
    // kSent when something went out, kFull when the packet filled up.
    static constexpr uint32_t kSent = 1;
    static constexpr uint32_t kFull = 2;
    uint32_t resend(zqPacket& packet, uint64_t now);
    // Nothing sent: after a second of it the congestion window shrinks and the bytes in
    // flight are forgotten.
    void idle(uint64_t now);
    static void ruleB(const Slot& s);
    static bool unsentAcknowledged();
    static bool invalidAck();
    // The parts of a SACK's handling that only some SACKs need.
    bool blocksOutsideSent(const zqSAckChunk& sack, uint32_t a) const;
    // now null: the clock is read where it is needed.
    bool handleAckAt(zqSAckChunk& sack, float* sample, const uint64_t* now);
    float sampleOf(uint32_t a, const uint64_t* now);
    bool applyBlocks(zqSAckChunk& sack, uint32_t a, int64_t& ackedBytes, const uint64_t* now);
    void grow(int64_t ackedBytes);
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
    // The first chunk never sent: chunks go out in order, so the ones before it were all sent
    // and the ones from it to m_next never were.
    uint32_t m_unsent = 0;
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

[[gnu::always_inline]] inline void zqReliableSendWindow::getDataToSend(zqPacket& packet, uint64_t callerNow)
{
    const uint64_t now = latest(callerNow);
    // Chunks sent before come first: they are judged for loss and resent before new ones go.
    const uint32_t resent = zqSeqBefore(m_lastAck + 1, m_unsent) ? resend(packet, now) : 0;
    bool sent = resent & kSent;
    // New chunks, in order, while the peer's window has room, and one past it (rule b) while
    // the bytes in flight are below the congestion window.
    while (!(resent & kFull) && zqSeqBefore(m_unsent, m_next))
    {
        Slot& s = slot(m_unsent);
        if (s.chunk.isNull())
            break;
        const bool room = m_peerWindow - m_inFlight > int32_t(s.size);
        if (!room && (m_inFlight >= m_cwnd || s.size > uint32_t(ZQ_MAX_DATAGRAM_SIZE - 1)))
            break;
        if (!sendOne(packet, s, now))
            break;
        ++m_unsent;
        sent = true;
        if (!room)
        {
            ruleB(s);
            break;
        }
    }
    if (sent)
        m_sendTimer.startAt(now);
    else
        idle(now);
}

[[gnu::always_inline]] inline bool zqReliableSendWindow::handleAck(zqSAckChunk& sack, float* sample, uint64_t now)
{
    return handleAckAt(sack, sample, &now);
}

[[gnu::always_inline]] inline bool zqReliableSendWindow::handleAckAt(zqSAckChunk& sack, float* sample,
                                                                     const uint64_t* now)
{
    if (sample)
        *sample = 0;
    const uint32_t a = zqSeqWiden(m_lastAck, sack.getCumulativeNumber());
    if (zqSeqAfter(a, m_next - 1))
        return unsentAcknowledged();
    if (zqSeqBefore(a, m_lastAck))
        return true;
    // Gap blocks come from the peer: none may report a number never sent.
    const bool blocks = sack.getGapBlockCount() != 0;
    if (blocks && blocksOutsideSent(sack, a))
        return false;
    if (sample && a != m_lastAck)
        *sample = sampleOf(a, now);
    const uint32_t advertised = sack.getAdvertisedWindow();
    m_peerWindow =
        advertised > uint32_t(ZQ_MAX_ADVERTISED_WINDOW) ? ZQ_MAX_ADVERTISED_WINDOW : int32_t(advertised);

    // Each chunk in the network counts once, whatever its sends: one counted per send would
    // stay in the estimate after its lost copies, and hold back every time-out resend (which
    // waits for the bytes in flight to fall below the congestion window). Chunks the peer
    // holds (gap-acknowledged) or that were counted lost are not in the network, and only
    // chunks before m_unsent were ever sent.
    int64_t inFlight = 0;
    for (uint32_t v = a + 1; zqSeqBefore(v, m_unsent) && !slot(v).chunk.isNull(); ++v)
    {
        const Slot& s = slot(v);
        if (!s.gapAcked && !s.lost)
            inFlight += s.size;
    }
    m_inFlight = inFlight > INT32_MAX ? INT32_MAX : int32_t(inFlight);
    // The window grows when it was in use before this SACK took anything out of the network.
    const int32_t inFlightBefore = m_inFlight;

    bool result = true;
    int64_t ackedBytes = 0;
    for (uint32_t v = m_lastAck + 1; !zqSeqAfter(v, a); ++v)
    {
        Slot& s = slot(v);
        if (s.chunk.isNull())
        {
            result = invalidAck();
            continue;
        }
        ackedBytes += s.size;
        // Its timer is left as it is (see add).
        s.chunk = zqReference<zqPacketChunk>();
    }
    // A peer may acknowledge chunks not yet sent: they are gone all the same.
    if (zqSeqAfter(a + 1, m_unsent))
        m_unsent = a + 1;
    if (blocks && result)
        result = applyBlocks(sack, a, ackedBytes, now);
    if (inFlightBefore >= m_cwnd)
        grow(ackedBytes);
    m_lastAck = a;
    return result;
}
