/*
 * Does the rarer work of the reliable send window, called from the header's in-line getDataToSend
 * and handleAckAt. On the way out, resend goes first, new chunks follow unless the packet filled
 * up, and idle runs when nothing went out. On a SACK, handleAckAt recounts the bytes in flight and
 * empties the acknowledged slots before applyBlocks and grow run. The two paths meet in the slots:
 * applyBlocks raises a chunk's missing count, and the next resend acts on it once it reaches the
 * threshold of 3.
 */
#include "online/zqConnection/zqWindow/zqReliableSendWindow.h"

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace
{
const char* const kChannel = "zqConnection/windows";
constexpr int32_t kDatagram = 1288;

// Half the window, or floor when it is below atLeast, so the result can also be a raise. With 5154
// and 2576, a window of 6000 gives 3000 and one of 1288 gives 2576.
int32_t halved(int32_t window, int32_t atLeast, int32_t floor)
{
    return window >= atLeast ? window / 2 : floor;
}

// Logging out of line: the per-packet paths keep no frame for the log calls' arguments.
[[gnu::noinline, gnu::cold]] void logInfo(const char* text)
{
    ZQ_LOG_INFO(kChannel, "%s", text);
}
[[gnu::noinline, gnu::cold]] void logWarn(const char* text)
{
    ZQ_LOG_WARN(kChannel, "%s", text);
}
[[gnu::noinline, gnu::cold]] void logError(const char* text)
{
    ZQ_LOG_ERR(kChannel, "%s", text);
}
[[gnu::noinline, gnu::cold]] void logSent(int kind, unsigned number)
{
    if (kind == 0)
        ZQ_LOG_INFO(kChannel, "sent 1 new packet %u (rule b)", number);
    else if (kind == 1)
        ZQ_LOG_INFO(kChannel, "sent retransmit (fast retransmit) %u", number);
    else
        ZQ_LOG_INFO(kChannel, "sent retransmit (rto timeout) %u", number);
}
[[gnu::noinline, gnu::cold]] void logBlock(uint16_t start, uint16_t end)
{
    ZQ_LOG_WARN(kChannel, "Gap block %hu-%hu acknowledges an unsent chunk.", start, end);
}
} // namespace

// With first 0, m_lastAck wraps to 0xFFFFFFFF, the number before 0, so the window starts with
// nothing to acknowledge.
zqReliableSendWindow::zqReliableSendWindow(uint32_t first) : m_lastAck(first - 1), m_next(first), m_unsent(first)
{
    m_sendTimer.startAt(latest(zqPlatformTime::getMonotonicTimeStamp()));
}

bool zqReliableSendWindow::refuse(const zqReference<zqDataChunk>& chunk)
{
    if (!ZQ_ASSERT_TEXT(!chunk.isNull(), "chunk.notNull()", "Chunk should never be null."))
        return false;
    logWarn("reliable message window is full.");
    return false;
}

bool zqReliableSendWindow::hasUnacknowledged() const
{
    for (uint32_t v = m_lastAck + 1; zqSeqBefore(v, m_next); ++v)
        if (!slot(v).chunk.isNull())
            return true;
    return false;
}

void zqReliableSendWindow::lessInFlight(uint32_t bytes)
{
    // An estimate: a chunk counted lost again before it is resent never takes it below 0.
    m_inFlight = m_inFlight > int32_t(bytes) ? m_inFlight - int32_t(bytes) : 0;
}

bool zqReliableSendWindow::packetFull()
{
    logInfo("packet full.");
    return false;
}

void zqReliableSendWindow::getDataToSend(zqPacket& packet)
{
    getDataToSend(packet, zqPlatformTime::getMonotonicTimeStamp());
}

// Works in two passes: the first marks what is lost and lowers m_inFlight, so the windows are cut
// once per call however many chunks were lost; the second resends against the windows already cut.
uint32_t zqReliableSendWindow::resend(zqPacket& packet, uint64_t now)
{
    // Loss and retransmission are judged against the same time-out: the one doubled below
    // applies from the next call on (judged against it, a chunk found lost would wait for
    // every doubling up to 2 s before it went out again).
    const float rto = m_rto;
    bool timeoutLoss = false;
    bool fastLoss = false;
    for (uint32_t v = m_lastAck + 1; zqSeqBefore(v, m_unsent); ++v)
    {
        Slot& s = slot(v);
        if (s.chunk.isNull())
            continue;
        if (zqSeqWiden(m_lastAck, data(s)->getSequenceNumber()) != v)
            logError("Window error");
        // The peer holds a gap-acknowledged chunk; a chunk already counted lost waits for its
        // resend without cutting the windows again on every call.
        if (s.gapAcked || s.lost)
            continue;
        if (s.missing < m_fastThreshold)
        {
            if (s.timer.getElapsedTimeInS(now) > rto)
            {
                lessInFlight(s.size);
                s.lost = 1;
                timeoutLoss = true;
            }
        }
        else
        {
            lessInFlight(s.size);
            s.lost = 1;
            fastLoss = true;
        }
    }
    if (fastLoss || timeoutLoss)
    {
        // Taken from the window before it is cut: at 15000 the threshold becomes 7500, and the
        // window 7500 after gap reports alone or 1288 after a time-out. The time-out runs 0.3,
        // 0.6, 1.2, then stays at 2.0 s.
        m_ssthresh = halved(m_cwnd, 5154, 2576);
        m_cwnd = timeoutLoss ? kDatagram : m_ssthresh;
        m_partialAcked = 0;
        if (timeoutLoss)
            m_rto = m_rto * 2 > 2.0f ? 2.0f : m_rto * 2;
    }

    uint32_t sent = 0;
    for (uint32_t v = m_lastAck + 1; zqSeqBefore(v, m_unsent); ++v)
    {
        Slot& s = slot(v);
        if (s.chunk.isNull())
            continue;
        int kind = 0;
        // A fast retransmit goes out whatever is in flight; a time-out resend needs room in the
        // congestion window.
        if (s.missing >= m_fastThreshold)
            kind = 1;
        else if (!s.gapAcked && s.timer.getElapsedTimeInS(now) > rto && m_inFlight < m_cwnd)
            kind = 2;
        if (!kind)
            continue;
        if (!sendOne(packet, s, now))
            return sent | kFull;
        logSent(kind, unsigned(data(s)->getSequenceNumber()));
        s.missing = 0;
        sent = kSent;
    }
    return sent;
}

void zqReliableSendWindow::idle(uint64_t now)
{
    if (m_sendTimer.getElapsedTimeInS(now) > 1.0f)
    {
        m_cwnd = halved(m_cwnd, 10306, 5152);
        m_partialAcked = 0;
        m_inFlight = 0;
        // Restarted so that continued silence adjusts the window once per second, not on every
        // call.
        m_sendTimer.startAt(now);
    }
}

void zqReliableSendWindow::ruleB(const Slot& s)
{
    logSent(0, unsigned(data(s)->getSequenceNumber()));
}

bool zqReliableSendWindow::unsentAcknowledged()
{
    logWarn("Acking unsent chunk.");
    return false;
}

bool zqReliableSendWindow::invalidAck()
{
    logWarn("Invalid ack.");
    return false;
}

bool zqReliableSendWindow::blocksOutsideSent(const zqSAckChunk& sack, uint32_t a) const
{
    // The last number given out, sent or not; applyBlocks catches a chunk still waiting by its
    // send count of 0. With a at 10 and m_next at 15, a block ending at offset 4 passes and one
    // ending at 5 does not.
    const uint32_t lastSent = m_next - 1;
    for (uint32_t i = 0; i < sack.getGapBlockCount(); ++i)
        if (zqSeqAfter(a + sack.getGapBlocks()[i].end, lastSent))
        {
            logBlock(sack.getGapBlocks()[i].start, sack.getGapBlocks()[i].end);
            return true;
        }
    return false;
}

float zqReliableSendWindow::sampleOf(uint32_t a, const uint64_t* now)
{
    const Slot& acked = slot(a);
    // After a resend the acknowledgement could belong to either copy, so only a chunk sent exactly
    // once is timed. This has to run before handleAckAt empties the slot.
    if (acked.chunk.isNull() || acked.sendCount != 1)
        return 0;
    return acked.timer.getElapsedTimeInS(latest(now ? *now : zqPlatformTime::getMonotonicTimeStamp()));
}

bool zqReliableSendWindow::applyBlocks(zqSAckChunk& sack, uint32_t a, int64_t& ackedBytes, const uint64_t* callerNow)
{
    // One clock reading (the caller's, when given) for every timer the blocks restart.
    bool read = callerNow != nullptr;
    uint64_t now = read ? latest(*callerNow) : 0;
    auto stamp = [this, &now, &read]
    {
        if (!read)
        {
            now = latest(zqPlatformTime::getMonotonicTimeStamp());
            read = true;
        }
        return now;
    };
    bool result = true;
    const uint32_t blocks = sack.getGapBlockCount();
    uint32_t taken = 0;
    // Numbers between blocks are missing and those inside are held. With a at 10 and blocks 2-3
    // and 5-5, 11 and 14 are missing, 12, 13 and 15 are held, and from moves from 11 to 14 to 16.
    uint32_t from = a + 1;
    for (; taken < blocks && result; ++taken)
    {
        const zqGapBlock block = sack.getGapBlocks()[taken];
        const uint32_t start = a + block.start;
        const uint32_t end = a + block.end;
        for (uint32_t v = from; !zqSeqAfter(v, end); ++v)
        {
            Slot& s = slot(v);
            if (s.chunk.isNull() || s.sendCount == 0)
            {
                logWarn(s.chunk.isNull() ? "Shouldn't be null!" : "Send count should be > 0");
                result = false;
                continue;
            }
            if (zqSeqBefore(v, start))
            {
                if (s.missing < 255)
                    ++s.missing;
                // The peer no longer reports a chunk it held before, so it is open to time-out
                // again.
                if (s.gapAcked)
                {
                    s.gapAcked = 0;
                    if (!s.timer.isStarted())
                        s.timer.startAt(stamp());
                }
            }
            else
            {
                // Newly reported received: it has left the network.
                if (!s.gapAcked && !s.lost)
                    lessInFlight(s.size);
                s.gapAcked = 1;
                s.timer.startAt(stamp());
                ackedBytes += s.size;
            }
        }
        from = end + 1;
    }
    // A block that failed is in taken as well, since the count rises before result is tested.
    if (taken)
        sack.removeGapBlocks(taken);
    return result;
}

void zqReliableSendWindow::grow(int64_t ackedBytes)
{
    const int32_t bytes = ackedBytes > INT32_MAX ? INT32_MAX : int32_t(ackedBytes);
    // Slow start adds at most one datagram per SACK: 2576 with 3000 bytes acknowledged becomes
    // 3864.
    if (m_cwnd <= m_ssthresh)
        m_cwnd += bytes < kDatagram ? bytes : kDatagram;
    else
    {
        m_partialAcked += bytes;
        if (m_partialAcked >= m_cwnd)
        {
            m_cwnd += kDatagram;
            // Measured against the window just grown: at 15456, 16000 bytes give 16744 and carry
            // nothing, while 17000 carry 256.
            m_partialAcked = m_cwnd >= m_partialAcked ? 0 : m_partialAcked - m_cwnd;
        }
    }
}
