#include <gtest/gtest.h>

#include <vector>

#include "online/zqConnection/tests/support_clock.h"
#include "online/zqConnection/zqPacket/tests/support_chunks.h"
#include "online/zqConnection/zqWindow/zqReliableReceiveWindow.h"
#include "online/zqConnection/zqWindow/zqReliableSendWindow.h"
#include "online/zqConnection/zqWindow/zqUnreliableReceiveWindow.h"
#include "online/zqConnection/zqWindow/zqUnreliableSendWindow.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/zqTestLog.h"
#include "platform/posix/kqPlatformClock.h"

using zqtest::advance;
using zqtest::fakeClock;
using zqtest::makeMessage;
using zqtest::SdkScope;

namespace
{
// The SDK and a clock the test moves.
struct WindowScope
{
    WindowScope() { previous = Vyx::Platform::setClockSource(fakeClock); }
    ~WindowScope() { Vyx::Platform::setClockSource(previous); }
    SdkScope sdk;
    Vyx::Platform::ClockSource previous;
};

// A reliable data chunk of 107 bytes (100 payload bytes after the header bit).
zqReference<zqDataChunk> chunk(uint8_t type = 1, uint32_t payload = 100)
{
    return zqReference<zqDataChunk>(new zqDataChunk(makeMessage(type, payload, 0, type), 0));
}

zqReference<zqDataChunk> numbered(uint16_t n, uint8_t flags = 0)
{
    zqReference<zqDataChunk> c(new zqDataChunk(makeMessage(uint8_t(n), 10, 0), flags));
    c->setSequenceNumber(n);
    return c;
}

std::vector<uint16_t> sent(zqReliableSendWindow& w, uint32_t buffer = 1264)
{
    zqPacket p(1, buffer);
    w.getDataToSend(p);
    std::vector<uint16_t> numbers;
    zqReference<zqPacketChunk> c;
    while (p.getNextChunk(c))
        numbers.push_back(static_cast<zqDataChunk*>(c.get())->getSequenceNumber());
    return numbers;
}

zqSAckChunk sack(uint16_t cumulative, std::vector<zqGapBlock> blocks = {}, uint32_t window = 15000)
{
    zqSAckChunk s(window, 0);
    s.setCumulativeNumber(cumulative);
    for (const zqGapBlock& b : blocks)
        s.addGapBlock(b.start, b.end);
    return s;
}

struct Expected
{
    uint16_t cumulative;
    std::vector<std::pair<uint16_t, uint16_t>> blocks;
};
void expectSAck(const zqReliableReceiveWindow& w, const Expected& e)
{
    ASSERT_FALSE(w.getPendingSAck().isNull());
    const zqSAckChunk& s = *w.getPendingSAck();
    EXPECT_EQ(s.getCumulativeNumber(), e.cumulative);
    ASSERT_EQ(s.getGapBlockCount(), e.blocks.size());
    for (size_t i = 0; i < e.blocks.size(); ++i)
    {
        EXPECT_EQ(s.getGapBlocks()[i].start, e.blocks[i].first);
        EXPECT_EQ(s.getGapBlocks()[i].end, e.blocks[i].second);
    }
}
} // namespace

TEST(ReliableSendWindow, HoldsAtMost128Chunks)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(w.add(chunk()));
    EXPECT_FALSE(w.add(chunk()));
    EXPECT_EQ(scope.sdk.log.count("reliable message window is full."), 1u);
    EXPECT_TRUE(w.hasUnacknowledged());
}

TEST(ReliableSendWindow, SendsWithinThePeerWindowAndAcknowledges)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 3; ++i)
        w.add(chunk());
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(w.getBytesInFlight(), 3 * 107);
    advance(0.05);
    zqSAckChunk s = sack(1);
    float sample = 0;
    ASSERT_TRUE(w.handleAck(s, &sample));
    EXPECT_FLOAT_EQ(sample, 0.05f);
    EXPECT_EQ(w.getLastAcknowledged(), 1u);
    // An older SACK changes nothing and succeeds.
    zqSAckChunk old = sack(0);
    EXPECT_TRUE(w.handleAck(old, &sample));
    EXPECT_EQ(w.getLastAcknowledged(), 1u);
    zqSAckChunk all = sack(2);
    ASSERT_TRUE(w.handleAck(all, &sample));
    EXPECT_FALSE(w.hasUnacknowledged());
    zqSAckChunk unsent = sack(3);
    EXPECT_FALSE(w.handleAck(unsent, &sample));
    EXPECT_EQ(scope.sdk.log.count("Acking unsent chunk."), 1u);
}

// The round-trip sample and the timers gap blocks restart are taken against the caller's
// reading: the clock (not moved here) is not read again per SACK.
TEST(ReliableSendWindow, ASAckIsJudgedAgainstTheCallersReading)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 4; ++i)
        w.add(chunk());
    const uint64_t sentAt = zqPlatformTime::getMonotonicTimeStamp();
    zqPacket p(1, 1264);
    w.getDataToSend(p, sentAt);
    ASSERT_EQ(p.getChunkCount(), 4u);
    zqSAckChunk first = sack(0);
    float sample = 0;
    ASSERT_TRUE(w.handleAck(first, &sample, sentAt + 250000));
    EXPECT_FLOAT_EQ(sample, 0.25f);
    // A block past a gap, at a later reading; then the gap's chunk itself: sent once, its
    // sample is the time to that reading.
    zqSAckChunk gap = sack(0, {{2, 2}});
    ASSERT_TRUE(w.handleAck(gap, &sample, sentAt + 300000));
    EXPECT_EQ(sample, 0.0f);
    zqSAckChunk rest = sack(1);
    ASSERT_TRUE(w.handleAck(rest, &sample, sentAt + 400000));
    EXPECT_FLOAT_EQ(sample, 0.4f);
    // A reading older than one the window used counts as that one.
    zqSAckChunk all = sack(3);
    ASSERT_TRUE(w.handleAck(all, &sample, sentAt + 100000));
    EXPECT_FLOAT_EQ(sample, 0.4f);
    EXPECT_FALSE(w.hasUnacknowledged());
}

TEST(ReliableSendWindow, ThreeGapReportsMakeAFastRetransmit)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 5; ++i)
        w.add(chunk());
    ASSERT_EQ(sent(w).size(), 5u);
    // Chunk 1 missing, 2 to 4 received: three SACKs report it.
    for (int i = 0; i < 3; ++i)
    {
        zqSAckChunk s = sack(0, {{2, 4}});
        ASSERT_TRUE(w.handleAck(s, nullptr));
    }
    const int32_t before = w.getCongestionWindow();
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{1}));
    EXPECT_EQ(scope.sdk.log.count("sent retransmit (fast retransmit) 1"), 1u);
    const int32_t expected = before >= 5154 ? before / 2 : 2576;
    EXPECT_EQ(w.getCongestionWindow(), expected);
    EXPECT_EQ(w.getSlowStartThreshold(), expected);
    // A retransmitted chunk gives no round-trip sample.
    advance(0.05);
    zqSAckChunk s = sack(1, {{1, 3}});
    float sample = 1;
    ASSERT_TRUE(w.handleAck(s, &sample));
    EXPECT_EQ(sample, 0.0f);
}

TEST(ReliableSendWindow, TimeoutRetransmitsWithinTheCongestionWindow)
{
    WindowScope scope;
    zqReliableSendWindow w;
    w.add(chunk());
    ASSERT_EQ(sent(w).size(), 1u);
    for (int round = 0; round < 6; ++round)
    {
        advance(w.getRetransmissionTimeout() + 0.01);
        EXPECT_EQ(sent(w), (std::vector<uint16_t>{0})) << round;
        EXPECT_EQ(w.getCongestionWindow(), 1288);
    }
    EXPECT_EQ(w.getRetransmissionTimeout(), 2.0f);
    EXPECT_GE(w.getBytesInFlight(), 0);
}

TEST(ReliableSendWindow, ChunkTimersRunOnTheCallersTime)
{
    WindowScope scope; // its clock stays put: only the caller's time moves
    zqReliableSendWindow w;
    w.add(chunk());
    const uint64_t t = zqPlatformTime::getMonotonicTimeStamp();
    const uint64_t rto = uint64_t(w.getRetransmissionTimeout() * 1e6);
    const auto send = [&w](uint64_t now)
    {
        zqPacket p(1, 1264);
        w.getDataToSend(p, now);
        return p.getChunkCount();
    };
    EXPECT_EQ(send(t + 5000), 1u);
    EXPECT_EQ(send(t + 5000 + rto - 1000), 0u);
    // A reading older than the send counts as the send's time, not as a time-out.
    EXPECT_EQ(send(t), 0u);
    EXPECT_EQ(w.getCongestionWindow(), 2576);
    EXPECT_EQ(send(t + 5000 + rto + 1000), 1u);
    EXPECT_EQ(w.getCongestionWindow(), 1288);
}

TEST(ReliableSendWindow, TimedOutChunksGoOutOnlyWithinTheCongestionWindow)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 20; ++i)
        w.add(chunk());
    ASSERT_EQ(sent(w).size(), 11u); // a packet holds 11 chunks of 107 bytes
    advance(0.1);
    ASSERT_EQ(sent(w).size(), 9u);
    advance(0.21);
    // The first 11 time out: 9 x 107 bytes stay in flight and the window falls to one
    // datagram, which 4 resent chunks reach.
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(w.getCongestionWindow(), 1288);
    EXPECT_FLOAT_EQ(w.getRetransmissionTimeout(), 0.6f);
    EXPECT_EQ(w.getBytesInFlight(), 13 * 107);
}

// The bytes in flight are what is still in the network. They counted every chunk once per
// send and kept the chunks a SACK reported received until the next SACK, which a stalled
// sender never gets: a lost chunk then waited for a second of silence before its time-out
// resend went out (the resend waits for the bytes in flight to fall below the window).
TEST(ReliableSendWindow, ChunksThePeerReportsReceivedLeaveTheBytesInFlight)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 20; ++i)
        w.add(chunk());
    ASSERT_EQ(sent(w).size(), 11u);
    ASSERT_EQ(sent(w).size(), 9u);
    advance(0.2);
    // Chunk 0 lost, 1 to 19 received.
    zqSAckChunk s = sack(0xFFFF, {{2, 20}});
    ASSERT_TRUE(w.handleAck(s, nullptr));
    EXPECT_EQ(w.getBytesInFlight(), 107);
    // Chunk 0 times out; the received ones do not, and are not sent again.
    advance(0.15);
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{0}));
    advance(0.65); // past the doubled time-out
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{0}));
}

TEST(ReliableSendWindow, AChunkSentTwiceIsInFlightOnce)
{
    WindowScope scope;
    zqReliableSendWindow w;
    w.add(chunk());
    w.add(chunk());
    ASSERT_EQ(sent(w).size(), 2u);
    advance(0.31);
    ASSERT_EQ(sent(w).size(), 2u); // both resent after the time-out
    zqSAckChunk none = sack(0xFFFF);
    ASSERT_TRUE(w.handleAck(none, nullptr));
    EXPECT_EQ(w.getBytesInFlight(), 2 * 107);
}

TEST(ReliableSendWindow, RuleBSendsOneChunkPastAnExhaustedPeerWindow)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 3; ++i)
        w.add(chunk());
    ASSERT_EQ(sent(w).size(), 3u);
    zqSAckChunk s = sack(0, {}, 100); // the peer has room for less than a chunk
    ASSERT_TRUE(w.handleAck(s, nullptr));
    for (int i = 0; i < 3; ++i)
        w.add(chunk());
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{3}));
    EXPECT_EQ(scope.sdk.log.count("(rule b)"), 1u);
}

TEST(ReliableSendWindow, ASecondOfSilenceResetsTheCongestionWindow)
{
    WindowScope scope;
    zqReliableSendWindow w;
    advance(1.5);
    EXPECT_TRUE(sent(w).empty());
    EXPECT_EQ(w.getCongestionWindow(), 5152);
}

TEST(ReliableSendWindow, PeerInputIsBounded)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 4; ++i)
        w.add(chunk());
    ASSERT_EQ(sent(w).size(), 4u);
    // A gap block past the last chunk sent is refused before anything changes.
    zqSAckChunk past = sack(0, {{2, 9}});
    EXPECT_FALSE(w.handleAck(past, nullptr));
    EXPECT_EQ(w.getLastAcknowledged(), ZQ_SEQUENCE_START);
    EXPECT_EQ(w.getBytesInFlight(), 4 * 107);
    // An advertised window past 2^31 would read as negative: it is held to 128 datagrams.
    zqSAckChunk huge = sack(0, {}, 0xFFFFFFF0u);
    ASSERT_TRUE(w.handleAck(huge, nullptr));
    EXPECT_EQ(w.getPeerReceiveWindow(), ZQ_MAX_ADVERTISED_WINDOW);
    w.add(chunk());
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{4}));
}

TEST(ReliableSendWindow, NumbersCrossTwoToThe31And32)
{
    WindowScope scope;
    for (uint32_t first : {0x7FFFFFF0u, 0xFFFFFFF0u})
    {
        zqReliableSendWindow w(first);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(w.add(chunk(1, 10)));
        ASSERT_EQ(sent(w).size(), 40u) << first;
        zqSAckChunk s = sack(uint16_t(first + 39));
        ASSERT_TRUE(w.handleAck(s, nullptr)) << first;
        EXPECT_EQ(w.getLastAcknowledged(), first + 39);
        EXPECT_FALSE(w.hasUnacknowledged());
    }
}

// The window keeps every chunk until it is acknowledged and lends it to the packets it fills:
// a packet takes no reference of its own, and a chunk taken out of one outlives the ack.
TEST(ReliableSendWindow, ChunksAreLentToThePacket)
{
    WindowScope scope;
    zqReliableSendWindow w;
    zqReference<zqDataChunk> c = chunk();
    ASSERT_TRUE(w.add(c));
    EXPECT_EQ(c->getReferenceCount(), 2u);
    {
        zqPacket p(1, 1264);
        w.getDataToSend(p);
        ASSERT_EQ(p.getChunkCount(), 1u);
        EXPECT_EQ(c->getReferenceCount(), 2u);
        std::vector<uint8_t> d(1264);
        EXPECT_EQ(p.serialize(d.data(), uint32_t(d.size())), 6u + 107);
    }
    EXPECT_EQ(c->getReferenceCount(), 2u);

    advance(1.0);
    zqPacket resent(1, 1264);
    w.getDataToSend(resent);
    zqReference<zqPacketChunk> out;
    ASSERT_TRUE(resent.getNextChunk(out));
    EXPECT_EQ(out.get(), c.get());
    c = zqReference<zqDataChunk>();
    zqSAckChunk s = sack(0);
    ASSERT_TRUE(w.handleAck(s, nullptr));
    ASSERT_EQ(out->getReferenceCount(), 1u);
    EXPECT_EQ(static_cast<zqDataChunk*>(out.get())->getSequenceNumber(), 0);
}

// Chunks go out in order, so the window knows the first one never sent. A peer acknowledging
// chunks not yet sent frees them all the same, and the next chunk added goes out.
TEST(ReliableSendWindow, ChunksAcknowledgedBeforeTheyWereSentAreGone)
{
    WindowScope scope;
    zqReliableSendWindow w;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(w.add(chunk()));
    EXPECT_EQ(sent(w, 12 + 107), (std::vector<uint16_t>{0}));
    zqSAckChunk all = sack(2);
    ASSERT_TRUE(w.handleAck(all, nullptr));
    EXPECT_FALSE(w.hasUnacknowledged());
    EXPECT_EQ(w.getBytesInFlight(), 0);
    ASSERT_TRUE(w.add(chunk()));
    EXPECT_EQ(sent(w), (std::vector<uint16_t>{3}));
    EXPECT_EQ(w.getBytesInFlight(), 107);
}

// Every chunk sent is checked against its slot on every pass.
TEST(ReliableSendWindow, ASentChunkRenumberedIsAWindowError)
{
    WindowScope scope;
    zqReliableSendWindow w;
    zqReference<zqDataChunk> c = chunk();
    ASSERT_TRUE(w.add(c));
    ASSERT_EQ(sent(w).size(), 1u);
    EXPECT_EQ(scope.sdk.log.count("Window error"), 0u);
    c->setSequenceNumber(7);
    sent(w);
    EXPECT_EQ(scope.sdk.log.count("Window error"), 1u);
}

TEST(UnreliableSendWindow, NumbersWrapAndWhatDoesNotFitWaits)
{
    WindowScope scope;
    zqUnreliableSendWindow w;
    for (uint32_t i = 0; i < 65536; ++i)
    {
        w.add(chunk(1, 0));
        zqPacket p(1, 1264);
        w.getDataToSend(p);
    }
    EXPECT_EQ(w.getNextSequenceNumber(), 0);
    w.add(chunk(1, 1000));
    w.add(chunk(2, 1000));
    zqPacket p(1, 1264);
    w.getDataToSend(p);
    EXPECT_EQ(p.getChunkCount(), 1u);
    EXPECT_EQ(w.getQueuedCount(), 1u);
    EXPECT_EQ(w.getNextSequenceNumber(), 1);
}

// A chunk sent leaves the queue with the packet holding it (the queue's reference handed
// over), at the size it was made with; one that does not fit stays queued with its reference.
// Past the packet's inline slots the hand-over holds as well.
TEST(UnreliableSendWindow, TheQueuesReferenceGoesToThePacket)
{
    WindowScope scope;
    std::vector<zqReference<zqDataChunk>> mine;
    zqUnreliableSendWindow w;
    for (int i = 0; i < 20; ++i)
    {
        mine.push_back(numbered(0, ZQ_DC_UNRELIABLE));
        w.add(mine.back());
        EXPECT_EQ(mine.back()->getReferenceCount(), 2u);
    }
    mine.push_back(chunk(1, 1200));
    w.add(mine.back());
    {
        zqPacket p(1, 1264);
        w.getDataToSend(p);
        ASSERT_EQ(p.getChunkCount(), 20u);
        EXPECT_EQ(w.getQueuedCount(), 1u);
        uint32_t size = 6;
        for (int i = 0; i < 20; ++i)
        {
            EXPECT_EQ(mine[size_t(i)]->getReferenceCount(), 2u) << i;
            EXPECT_EQ(mine[size_t(i)]->getSequenceNumber(), i);
            size += mine[size_t(i)]->getSize();
        }
        EXPECT_EQ(p.getCurrentSize(), size);
        EXPECT_EQ(mine.back()->getReferenceCount(), 2u) << "still queued";
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(mine[size_t(i)]->getReferenceCount(), 1u) << "the packet dropped the queue's reference";
    zqPacket next(1, 1264);
    w.getDataToSend(next);
    EXPECT_EQ(next.getChunkCount(), 1u);
    EXPECT_EQ(w.getQueuedCount(), 0u);
    w.add(mine[0]);
    w.reset();
    EXPECT_EQ(mine[0]->getReferenceCount(), 1u);
}

TEST(ReliableReceiveWindow, HolesAreAcknowledgedSelectivelyAndReadInOrder)
{
    WindowScope scope;
    zqReliableReceiveWindow w;
    const std::pair<uint16_t, Expected> steps[] = {
        {0, {0, {}}}, {1, {1, {}}}, {3, {1, {{2, 2}}}}, {4, {1, {{2, 3}}}}, {2, {4, {}}},
    };
    std::vector<uint16_t> read;
    for (const auto& step : steps)
    {
        ASSERT_TRUE(w.add(numbered(step.first)));
        expectSAck(w, step.second);
        if (step.first == 4)
        {
            // Before chunk 2 arrives reading stops after 1.
            for (zqReference<zqDataChunk> c = w.getNextToRead(); !c.isNull(); c = w.getNextToRead())
                read.push_back(c->getSequenceNumber());
            EXPECT_EQ(read, (std::vector<uint16_t>{0, 1}));
        }
    }
    for (zqReference<zqDataChunk> c = w.getNextToRead(); !c.isNull(); c = w.getNextToRead())
        read.push_back(c->getSequenceNumber());
    EXPECT_EQ(read, (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    // Duplicates of read chunks are accepted and change nothing.
    EXPECT_TRUE(w.add(numbered(3)));
    EXPECT_EQ(w.getBytesBuffered(), 0);
}

TEST(ReliableReceiveWindow, CreditAndRange)
{
    WindowScope scope;
    zqReliableReceiveWindow w;
    EXPECT_FALSE(w.add(numbered(129)));
    EXPECT_EQ(scope.sdk.log.count("Window overflow (a) - info only"), 1u);
    // 1000-byte chunks from 1 on, leaving a hole at 0, until the credit is used.
    uint16_t n = 1;
    for (;; ++n)
    {
        zqReference<zqDataChunk> c(new zqDataChunk(makeMessage(1, 1000, 0), 0));
        c->setSequenceNumber(n);
        if (!w.add(c))
            break;
    }
    EXPECT_EQ(scope.sdk.log.count("Not enough recv window credit."), 1u);
    EXPECT_LE(w.getBytesBuffered(), 15000);
    // The hole is still filled, and the advertised window stays at 0 rather than wrapping.
    zqReference<zqDataChunk> filler(new zqDataChunk(makeMessage(1, 1000, 0), 0));
    filler->setSequenceNumber(0);
    ASSERT_TRUE(w.add(filler));
    EXPECT_GT(w.getBytesBuffered(), 15000);
    EXPECT_EQ(w.getPendingSAck()->getAdvertisedWindow(), 0u);
    // Reading frees credit and raises the pending SACK's window.
    ASSERT_FALSE(w.getNextToRead().isNull());
    ASSERT_FALSE(w.getNextToRead().isNull());
    EXPECT_EQ(w.getPendingSAck()->getAdvertisedWindow(), uint32_t(15000 - w.getBytesBuffered()));
}

TEST(ReliableReceiveWindow, NumbersCrossTwoToThe31And32)
{
    WindowScope scope;
    for (uint32_t first : {0x7FFFFFF0u, 0xFFFFFFF0u})
    {
        zqReliableReceiveWindow w(first);
        for (uint32_t i = 0; i < 40; ++i)
            ASSERT_TRUE(w.add(numbered(uint16_t(first + 39 - i)))) << first;
        EXPECT_EQ(w.getPendingSAck()->getCumulativeNumber(), uint16_t(first + 39));
        for (uint32_t i = 0; i < 40; ++i)
        {
            zqReference<zqDataChunk> c = w.getNextToRead();
            ASSERT_FALSE(c.isNull()) << first << " " << i;
            EXPECT_EQ(c->getSequenceNumber(), uint16_t(first + i));
        }
        EXPECT_EQ(w.getLastRead(), first + 39);
    }
}

TEST(ReliableReceiveWindow, SAckGoesOutOncePerChange)
{
    WindowScope scope;
    zqReliableReceiveWindow w;
    w.add(numbered(0));
    zqPacket p(1, 1264);
    w.getDataToSend(p);
    EXPECT_EQ(p.getChunkCount(), 1u);
    zqPacket q(1, 1264);
    w.getDataToSend(q);
    EXPECT_EQ(q.getChunkCount(), 0u);
}

TEST(ReliableReceiveWindow, InOrderChunksUpdateOnlyASAckNoPacketHolds)
{
    WindowScope scope;
    zqReliableReceiveWindow w;
    ASSERT_TRUE(w.add(numbered(0)));
    ASSERT_TRUE(w.add(numbered(1)));
    expectSAck(w, {1, {}});
    zqPacket p(1, 1264);
    w.getDataToSend(p);
    zqReference<zqPacketChunk> sent;
    ASSERT_TRUE(p.getNextChunk(sent));
    // The packet's SACK keeps its number; the next in-order chunk gets a SACK of its own.
    ASSERT_TRUE(w.add(numbered(2)));
    expectSAck(w, {2, {}});
    EXPECT_NE(static_cast<const zqPacketChunk*>(w.getPendingSAck().get()), sent.get());
    EXPECT_EQ(static_cast<zqSAckChunk*>(sent.get())->getCumulativeNumber(), 1u);
    const std::pair<uint16_t, Expected> steps[] = {
        {4, {2, {{2, 2}}}}, {3, {4, {}}}, {5, {5, {}}}, {6, {6, {}}},
    };
    for (const auto& step : steps)
    {
        ASSERT_TRUE(w.add(numbered(step.first)));
        expectSAck(w, step.second);
        EXPECT_EQ(w.getPendingSAck()->getAdvertisedWindow(), uint32_t(15000 - w.getBytesBuffered())) << step.first;
    }
    ASSERT_FALSE(w.getNextToRead().isNull());
    EXPECT_EQ(w.getPendingSAck()->getAdvertisedWindow(), uint32_t(15000 - w.getBytesBuffered()));
}

TEST(UnreliableReceiveWindow, OnlyNewerChunksAreQueued)
{
    WindowScope scope;
    zqUnreliableReceiveWindow w;
    for (uint16_t n : {5, 3, 6, 6})
        EXPECT_TRUE(w.add(numbered(n, ZQ_DC_UNRELIABLE)));
    std::vector<uint16_t> read;
    for (zqReference<zqDataChunk> c = w.getNextToRead(); !c.isNull(); c = w.getNextToRead())
        read.push_back(c->getSequenceNumber());
    EXPECT_EQ(read, (std::vector<uint16_t>{5, 6}));
    // Across the 16-bit wrap, still in increasing order.
    for (uint32_t n = 7000; n < 65534; n += 7000)
        w.add(numbered(uint16_t(n), ZQ_DC_UNRELIABLE));
    while (!w.getNextToRead().isNull())
        ;
    for (uint16_t n : {65534, 65535, 0, 65533, 1})
        w.add(numbered(n, ZQ_DC_UNRELIABLE));
    read.clear();
    for (zqReference<zqDataChunk> c = w.getNextToRead(); !c.isNull(); c = w.getNextToRead())
        read.push_back(c->getSequenceNumber());
    EXPECT_EQ(read, (std::vector<uint16_t>{65534, 65535, 0, 1}));
}

// The two reliable windows joined through real datagrams that lose one packet in ten each
// way: every message arrives once, in order, and the sender ends with nothing unacknowledged.
TEST(ReliableWindows, DeliverInOrderThroughLoss)
{
    WindowScope scope;
    scope.sdk.log.keep = false;
    zqReliableSendWindow sender;
    zqReliableReceiveWindow receiver;
    zqRandom random(12345);
    const uint32_t kMessages = 2000;
    uint32_t added = 0;
    uint32_t delivered = 0;
    uint32_t dropped = 0;
    std::vector<uint8_t> wire(1264);
    int tick = 0;
    for (; tick < 20000 && (delivered < kMessages || sender.hasUnacknowledged()); ++tick)
    {
        advance(0.01);
        while (added < kMessages)
        {
            zqReference<zqMessage> m(new zqMessage(7, false));
            const uint32_t size = 1 + added % 700;
            zqReference<zqBitBuffer> p = m->getPayload();
            p->writeBits(&added, 32);
            for (uint32_t i = 4; i < size; ++i)
                p->writeBits(&i, 8);
            if (!sender.add(zqReference<zqDataChunk>(new zqDataChunk(m, 0))))
                break;
            ++added;
        }
        // Data one way.
        zqPacket out(1, 1264);
        sender.getDataToSend(out);
        uint32_t n = out.hasChunks() ? out.serialize(wire.data(), uint32_t(wire.size())) : 0;
        if (n && random.nextPercentage() >= 10)
        {
            zqPacket in;
            ASSERT_TRUE(in.deserialize(wire.data(), n));
            zqReference<zqPacketChunk> c;
            while (in.getNextChunk(c))
                receiver.add(zqReference<zqDataChunk>(static_cast<zqDataChunk*>(c.get())));
        }
        else if (n)
            ++dropped;
        for (zqReference<zqDataChunk> c = receiver.getNextToRead(); !c.isNull(); c = receiver.getNextToRead())
        {
            zqReference<zqBitBuffer> p = c->getMessage()->getPayload();
            uint32_t index = ~0u;
            ASSERT_TRUE(p->readBits(&index, 32));
            ASSERT_EQ(index, delivered);
            ++delivered;
        }
        // SACKs the other way.
        zqPacket back(2, 1264);
        receiver.getDataToSend(back);
        n = back.hasChunks() ? back.serialize(wire.data(), uint32_t(wire.size())) : 0;
        if (n && random.nextPercentage() >= 10)
        {
            zqPacket in;
            ASSERT_TRUE(in.deserialize(wire.data(), n));
            zqReference<zqPacketChunk> c;
            while (in.getNextChunk(c))
                ASSERT_TRUE(sender.handleAck(*static_cast<zqSAckChunk*>(c.get()), nullptr)) << tick;
        }
    }
    EXPECT_EQ(delivered, kMessages);
    EXPECT_FALSE(sender.hasUnacknowledged());
    EXPECT_GT(dropped, 0u);
    EXPECT_TRUE(receiver.getNextToRead().isNull());
}

// The first chunk never sent lags behind the numbers added, on either side of the 16-bit wire
// wrap and of 2^31 and 2^32; a SACK past it frees the chunks it passes and sending goes on
// after them.
TEST(ReliableSendWindow, TheFirstChunkNeverSentCrossesTheWraps)
{
    WindowScope scope;
    for (uint32_t first : {0x0000FFF0u, 0x7FFFFFF0u, 0xFFFFFFF0u})
    {
        zqReliableSendWindow w(first);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(w.add(chunk()));
        // Eleven chunks of 107 bytes fill a packet.
        ASSERT_EQ(sent(w).size(), 11u) << first;
        zqSAckChunk past = sack(uint16_t(first + 20));
        ASSERT_TRUE(w.handleAck(past, nullptr)) << first;
        EXPECT_EQ(w.getBytesInFlight(), 0) << first;
        const std::vector<uint16_t> next = sent(w);
        ASSERT_EQ(next.size(), 11u) << first;
        EXPECT_EQ(next[0], uint16_t(first + 21)) << first;
        zqSAckChunk all = sack(uint16_t(first + 39));
        ASSERT_TRUE(w.handleAck(all, nullptr)) << first;
        EXPECT_FALSE(w.hasUnacknowledged()) << first;
        ASSERT_TRUE(w.add(chunk()));
        EXPECT_EQ(sent(w), (std::vector<uint16_t>{uint16_t(first + 40)})) << first;
    }
}
