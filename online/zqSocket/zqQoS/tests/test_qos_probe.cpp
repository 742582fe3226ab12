// The QoS probe between two hosts over in-memory sockets: a probe and its answer, the
// answerer's limits (known peers only, two replies a second each), random ids, replies that
// must echo a stamp that was sent, and reply packets whose declared size is checked first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqNAT/tests/support_discovery.h"
#include "online/zqSocket/zqQoS/zqQoSProbe.h"

namespace {
using disctest::Bytes;

// Knows exactly the addresses in peers, so an empty list makes everyone a stranger. The probe
// holds a pointer to this object, which lets a test change the list after setup.
struct Known : zqKnownPeers
{
    bool isKnownPeer(const zqAddr& addr) const override
    {
        for (const zqAddr& a : peers)
            if (a == addr)
                return true;
        return false;
    }
    std::vector<zqAddr> peers;
};

// Records what the probe reports, so that a test can check it after the call has returned.
struct Listener : zqQoSProbeListener
{
    void onQoSProbeSuccess(const zqQoSProbeInfo& info) override
    {
        ++successes;
        // Copied, because info only points at the data and the test looks at it later.
        data.assign(info.m_data, info.m_data + info.m_dataSize);
        disabled = info.m_disabled;
        latency = info.m_latency;
    }
    void onQoSProbeFailed(const zqReference<zqCommonAddr>&) override { ++failures; }
    int successes = 0;
    int failures = 0;
    Bytes data;
    bool disabled = false;
    // Starts below zero, so a check for 0 or more also proves that a success was reported.
    float latency = -1.0f;
};

// One host: a probe with its own socket, lookup, bandwidth budget and list of known peers. The
// probe is declared last and therefore destroyed first, while the objects it was given pointers to
// still exist.
struct Side
{
    explicit Side(const char* addr) : socket(zqAddr(addr), 64)
    {
        probe.init(&socket, &lookup, &arbitrator);
        probe.setKnownPeers(&known);
    }
    // Offers every queued datagram to the probe; returns how many were taken.
    int deliver()
    {
        int taken = 0;
        // The bound ends the loop even if datagrams keep arriving; normally the empty queue ends
        // it.
        for (int i = 0; i < 64; ++i)
        {
            zqAddr from;
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            const int n = socket.receiveFrom(from, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // Reading buffer[0] as the type is fine here, since n is at least 1. A datagram counts
            // as taken when the probe accepts it, whether or not it sends an answer.
            taken += probe.acceptPacket(&socket, from, buffer, uint32_t(n), buffer[0]) ? 1 : 0;
        }
        return taken;
    }
    void pump()
    {
        // The lookup goes first, so that a probe just started can get its traversal result and
        // send its first request within one pump. The tests count on that after a single a.pump().
        lookup.pump();
        probe.pump();
    }
    zqMemorySocket socket;
    routertest::DirectLookup lookup;
    zqServiceBandwidthArbitrator arbitrator;
    Known known;
    zqQoSProbe probe;
};

// Host a probes and host b listens. Only b is given a known peer; a's list stays empty, so the
// tests also show that a takes replies without knowing b.
struct QoSProbeTest : ::testing::Test
{
    QoSProbeTest() : a("198.51.100.1:1000"), b("198.51.100.2:2000")
    {
        // Linked in both directions, because requests travel from a to b and replies from b to a.
        a.socket.link(&b.socket);
        b.socket.link(&a.socket);
        const uint8_t data[3] = {7, 8, 9};
        b.probe.listen(routertest::sharedID(), data, sizeof data);
        b.known.peers.push_back(a.socket.getAddr());
        target = routertest::commonAddrOf(b.socket.getAddr());
    }
    bool startProbe() { return a.probe.probe(target, routertest::sharedID(), routertest::sharedKey(), &listener); }
    // The request a sent, as b received it.
    Bytes takeRequest()
    {
        zqAddr from;
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        const int n = b.socket.receiveFrom(from, buffer, sizeof buffer);
        return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
    }
    // Declared before both sides, so it is set up before them and torn down after them.
    disctest::Scope scope;
    Side a;
    Side b;
    zqReference<zqCommonAddr> target;
    Listener listener;
};

TEST_F(QoSProbeTest, AKnownPeerIsAnsweredWithTheListenerData)
{
    ASSERT_TRUE(startProbe());
    a.pump(); // traversal reaches b, then the first request goes out
    EXPECT_EQ(b.socket.getQueued(), 1u);
    EXPECT_EQ(b.deliver(), 1);
    EXPECT_EQ(a.deliver(), 1);
    EXPECT_EQ(listener.successes, 1);
    EXPECT_EQ(listener.data, (Bytes{7, 8, 9}));
    EXPECT_FALSE(listener.disabled);
    EXPECT_GE(listener.latency, 0.0f);
    EXPECT_FALSE(a.probe.isProbing());

    // A disabled listener still answers: the probe succeeds and only the flag differs. The clock
    // is not advanced in between, so this second reply uses up b's limit of two a second for a.
    b.probe.disableListener();
    ASSERT_TRUE(startProbe());
    a.pump();
    b.deliver();
    a.deliver();
    EXPECT_EQ(listener.successes, 2);
    EXPECT_TRUE(listener.disabled);
}

TEST_F(QoSProbeTest, AStrangerGetsNoReply)
{
    b.known.peers.clear();
    ASSERT_TRUE(startProbe());
    a.pump();
    EXPECT_EQ(b.deliver(), 1); // taken, not answered
    // An empty queue at a could also mean a lost reply, so the next check makes sure that b sent
    // none.
    EXPECT_EQ(a.socket.getQueued(), 0u);
    EXPECT_EQ(b.socket.getSentOfType(ZQ_QOS_REPLY_TYPE), 0u);
}

TEST_F(QoSProbeTest, APeerGetsAtMostTwoRepliesASecond)
{
    ASSERT_TRUE(startProbe());
    a.pump();
    const Bytes request = takeRequest();
    ASSERT_EQ(request.size(), ZQ_QOS_REQUEST_SIZE);
    // The same request is offered six times and answered twice. A second later both replies are
    // available again, so the total becomes 4; with no limit it would be 12.
    for (int i = 0; i < 6; ++i)
        b.probe.acceptPacket(&b.socket, a.socket.getAddr(), request.data(), uint32_t(request.size()), request[0]);
    EXPECT_EQ(b.socket.getSentOfType(ZQ_QOS_REPLY_TYPE), 2u);
    disctest::advance(1.0);
    for (int i = 0; i < 6; ++i)
        b.probe.acceptPacket(&b.socket, a.socket.getAddr(), request.data(), uint32_t(request.size()), request[0]);
    EXPECT_EQ(b.socket.getSentOfType(ZQ_QOS_REPLY_TYPE), 4u);
}

// Requests from 64 other known peers do not give a spent peer its two replies back.
TEST_F(QoSProbeTest, OtherPeersDoNotRefillASpentPeer)
{
    ASSERT_TRUE(startProbe());
    a.pump();
    const Bytes request = takeRequest();
    ASSERT_EQ(request.size(), ZQ_QOS_REQUEST_SIZE);
    b.arbitrator.reset(); // the shared budget is not what this row is about
    b.arbitrator.refill(1 << 30);
    // Hands the captured request to b under a sender address of the test's choice, so the other
    // peers need no sockets of their own.
    auto offer = [&](const zqAddr& from, int times)
    {
        for (int i = 0; i < times; ++i)
            b.probe.acceptPacket(&b.socket, from, request.data(), uint32_t(request.size()), request[0]);
    };
    offer(a.socket.getAddr(), 6);
    EXPECT_EQ(b.socket.getSentOfType(ZQ_QOS_REPLY_TYPE), 2u);
    disctest::advance(0.01); // the spent peer is now the idlest
    // Gives the addresses .10 to .73, clear of .1 and .2, which belong to a and b. Each is a known
    // peer and asks once, so all 64 are answered.
    for (uint32_t n = 0; n < 64; ++n)
    {
        const zqAddr other(("198.51.100." + std::to_string(n + 10) + ":2000").c_str());
        b.known.peers.push_back(other);
        offer(other, 1);
    }
    EXPECT_EQ(b.socket.getSentOfType(ZQ_QOS_REPLY_TYPE), 2u + 64u);
    const uint32_t sent = b.socket.getSentOfType(ZQ_QOS_REPLY_TYPE);
    // The count must stay at 66. If b had dropped its record of a to make room for the others, a
    // would start afresh with two replies and the count would be 68. The 0.01 s that passed is
    // worth only 0.02 of a reply.
    offer(a.socket.getAddr(), 6);
    EXPECT_EQ(b.socket.getSentOfType(ZQ_QOS_REPLY_TYPE), sent);
}

TEST_F(QoSProbeTest, ProbeIdsAreRandom)
{
    std::vector<uint32_t> ids;
    // All four probes are started before the pump, so their requests wait together in b's queue.
    for (int i = 0; i < 4; ++i)
    {
        zqReference<zqCommonAddr> t = routertest::commonAddrOf(b.socket.getAddr());
        ASSERT_TRUE(a.probe.probe(t, routertest::sharedID(), routertest::sharedKey(), &listener));
    }
    a.pump();
    for (int i = 0; i < 4; ++i)
    {
        const Bytes request = takeRequest();
        ASSERT_EQ(request.size(), ZQ_QOS_REQUEST_SIZE);
        zqQoSRequestPacket p;
        ASSERT_TRUE(p.deserialize(request.data(), uint32_t(request.size()), 0, nullptr));
        ids.push_back(p.getID());
    }
    // Counting from 0 would give 0, 1, 2, 3.
    int sequential = 0;
    for (uint32_t id : ids)
        sequential += id < 4 ? 1 : 0;
    // A random id can fall below 4 by chance, so one is tolerated; ids counted from 0 would score
    // 4.
    EXPECT_LT(sequential, 2);
}

TEST_F(QoSProbeTest, AReplyMustEchoAStampThatWasSent)
{
    ASSERT_TRUE(startProbe());
    a.pump();
    const Bytes request = takeRequest();
    zqQoSRequestPacket p;
    ASSERT_TRUE(p.deserialize(request.data(), uint32_t(request.size()), 0, nullptr));

    // The right id from the right address, with a stamp that claims an old request.
    zqQoSReplyPacket forged(p.getID(), p.getTimeStamp() - 5000000);
    const Bytes bytes = disctest::write(forged);
    // The forged reply has to come first, because a genuine one ends the probe. Refusing it must
    // also leave the probe running, so that the real reply can still succeed.
    EXPECT_FALSE(a.probe.acceptPacket(&a.socket, b.socket.getAddr(), bytes.data(), uint32_t(bytes.size()), bytes[0]));
    EXPECT_EQ(listener.successes, 0);
    EXPECT_TRUE(a.probe.isProbing());

    zqQoSReplyPacket real(p.getID(), p.getTimeStamp());
    const Bytes good = disctest::write(real);
    EXPECT_TRUE(a.probe.acceptPacket(&a.socket, b.socket.getAddr(), good.data(), uint32_t(good.size()), good[0]));
    EXPECT_EQ(listener.successes, 1);
}

TEST_F(QoSProbeTest, AnUnansweredProbeFailsAfterFourRequests)
{
    // With b not listening, requests arrive there but get no answer.
    b.probe.stopListening();
    ASSERT_TRUE(startProbe());
    // Stops at the first failure. The limit of 12 rounds, 6 seconds of test time, keeps the test
    // from hanging if no failure is ever reported.
    for (int i = 0; i < 12 && listener.failures == 0; ++i)
    {
        a.pump();
        b.deliver();
        a.deliver();
        disctest::advance(0.5);
    }
    EXPECT_EQ(a.socket.getSentOfType(ZQ_QOS_REQUEST_TYPE), 4u);
    EXPECT_EQ(listener.failures, 1);
    EXPECT_FALSE(a.probe.isProbing());
}

TEST_F(QoSProbeTest, RefusedBeforeUse)
{
    // Probes before init, and the listener's data limit.
    zqQoSProbe idle;
    EXPECT_FALSE(idle.probe(target, routertest::sharedID(), routertest::sharedKey(), &listener));
    // One byte more than the limit, so the same buffer serves both the largest size allowed and
    // the first one refused.
    std::vector<uint8_t> big(ZQ_QOS_MAX_REPLY_DATA + 1, 1);
    EXPECT_TRUE(b.probe.listen(routertest::sharedID(), big.data(), ZQ_QOS_MAX_REPLY_DATA));
    EXPECT_FALSE(b.probe.listen(routertest::sharedID(), big.data(), ZQ_QOS_MAX_REPLY_DATA + 1));
    // Types the probe does not own, or reserved ones.
    const uint8_t reserved[17] = {45};
    EXPECT_FALSE(a.probe.acceptPacket(&a.socket, b.socket.getAddr(), reserved, sizeof reserved, 45));
    // Just below the request type, 40. Only the argument changes; the datagram still begins with
    // 45.
    EXPECT_FALSE(a.probe.acceptPacket(&a.socket, b.socket.getAddr(), reserved, sizeof reserved, 39));
}

// One reply datagram: declared is the size written in its header, carried the number of data bytes
// that really follow.
struct ReplyCase
{
    const char* name;
    uint32_t declared;
    uint32_t carried;
    bool accepted;
};

TEST(QoSReplyPacket, DeclaredSizeIsCheckedAgainstTheDatagramAndTheLimit)
{
    // The declared size must equal what is carried and stay within the limit; the case over the
    // limit is whole, so only the limit can refuse it. In the huge case, adding the 18-byte header
    // to 0xFFFFFFF0 in 32 bits wraps to 2, so a check that made this sum would wrongly find it
    // within the 22-byte datagram.
    const ReplyCase cases[] = {
        {"empty", 0, 0, true},
        {"whole", 5, 5, true},
        {"largest", ZQ_QOS_MAX_REPLY_DATA, ZQ_QOS_MAX_REPLY_DATA, true},
        {"declares more than carried", 5, 0, false},
        {"declares less than carried", 2, 5, false},
        {"over the limit, carried whole", ZQ_QOS_MAX_REPLY_DATA + 1, ZQ_QOS_MAX_REPLY_DATA + 1, false},
        {"huge", 0xFFFFFFF0u, 4, false},
    };
    zqtest::SdkScope sdk;
    for (const ReplyCase& c : cases)
    {
        Bytes d(ZQ_QOS_REPLY_HEADER_SIZE + c.carried, 0);
        d[0] = ZQ_QOS_REPLY_TYPE;
        // The same byte is 1 in the reply with data that LayoutsAreFixed spells out.
        d[13] = 1;
        // The size is written low byte first: 5 becomes 5, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            d[14 + i] = uint8_t(c.declared >> (8 * i));
        zqQoSReplyPacket p;
        uint32_t end = 0;
        EXPECT_EQ(p.deserialize(d.data(), uint32_t(d.size()), 0, &end), c.accepted) << c.name;
        if (c.accepted)
        {
            // An accepted reply must be read to its last byte; end has no meaning after a refusal.
            EXPECT_EQ(end, d.size()) << c.name;
            EXPECT_EQ(p.getDataSize(), c.declared) << c.name;
        }
    }
}

TEST(QoSPackets, LayoutsAreFixed)
{
    zqtest::SdkScope sdk;
    zqQoSRequestPacket request(0x04030201u, 0x0A0B0C0Du);
    const Bytes r = disctest::write(request);
    ASSERT_EQ(r.size(), ZQ_QOS_REQUEST_SIZE);
    EXPECT_EQ(r[0], 40);
    // The values have distinct bytes, so a swapped field or byte order would show. The second
    // argument comes first, at byte 9, and the first argument ends the packet. Bytes 1 to 8 are
    // not compared.
    EXPECT_EQ((Bytes(r.begin() + 9, r.end())), (Bytes{0x0D, 0x0C, 0x0B, 0x0A, 1, 2, 3, 4}));
    zqQoSReplyPacket reply(7, 0x1122334455667788ull);
    const uint8_t data[2] = {0xAA, 0xBB};
    ASSERT_TRUE(reply.setData(data, 2));
    EXPECT_EQ(zqQoSReplyPacket::getHeaderSize(), ZQ_QOS_REPLY_HEADER_SIZE);
    // Type, 4 bytes of id, 8 of stamp, the byte at 13 and 4 of size make the 18-byte header; the
    // two data bytes follow.
    EXPECT_EQ(disctest::write(reply), (Bytes{41, 7, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 1, 2, 0,
                                             0, 0, 0xAA, 0xBB}));
}

TEST(QoSKnownPeers, TheRouterKnowsItsAssociations)
{
    zqtest::SdkScope sdk;
    zqMemorySocket sa(zqAddr("198.51.100.1:1000"), 64), sb(zqAddr("198.51.100.2:2000"), 64);
    sa.link(&sb);
    sb.link(&sa);
    routertest::Host a(&sa, sa.getAddr()), b(&sb, sb.getAddr());
    EXPECT_FALSE(b.router.isKnownPeer(sa.getAddr()));
    a.router.connect(a.handleFor(sb.getAddr()));
    // Both sides are pumped and read in turn so that the connection can form. What receiveFrom
    // returns is ignored: the calls are there to pass the datagrams through the routers.
    for (int i = 0; i < 20; ++i)
    {
        a.router.pump();
        b.router.pump();
        zqReference<zqAddrHandle> h;
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        a.router.receiveFrom(h, buffer, sizeof buffer);
        b.router.receiveFrom(h, buffer, sizeof buffer);
    }
    // Only a called connect, yet b must now know a as well.
    EXPECT_TRUE(b.router.isKnownPeer(sa.getAddr()));
    EXPECT_FALSE(b.router.isKnownPeer(zqAddr("198.51.100.9:1000")));
    // An address in the lookup's recent list counts as known too, even without a connection.
    a.lookup->recent.push_back(zqAddr("198.51.100.9:1000"));
    EXPECT_TRUE(a.router.isKnownPeer(zqAddr("198.51.100.9:1000")));
}
} // namespace
