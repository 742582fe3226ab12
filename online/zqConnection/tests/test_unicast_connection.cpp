#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "online/zqConnection/tests/support_clock.h"
#include "online/zqConnection/tests/support_events.h"
#include "online/zqConnection/zqPacket/zqCookie.h"
#include "online/zqConnection/zqUnicastConnection.h"
#include "online/zqPlatform/zqPlatformRandom.h"
#include "online/zqSocket/zqAddressMap.h"
#include "online/zqtest/zqTestLog.h"
#include "platform/posix/kqPlatformClock.h"

using zqtest::advance;
using zqtest::fakeClock;
using zqtest::SdkScope;
using Bytes = std::vector<uint8_t>;

namespace
{
using Events = zqtest::ConnectionEvents;

zqReference<zqMessage> message(uint32_t payload, uint32_t plain, uint8_t fill = 0)
{
    // A payload image whose first bit is 0 (no type tags) and then the fill.
    Bytes p(payload, fill), u(plain, uint8_t(fill + 1));
    if (payload)
        p[0] = 0;
    return zqReference<zqMessage>(new zqMessage(7, payload ? p.data() : nullptr, payload, true,
                                                plain ? u.data() : nullptr, plain));
}

uint32_t payloadSize(const zqReference<zqMessage>& m)
{
    return m->hasPayload() ? m->getPayload()->getDataSize() : 0;
}

// Two connections joined back to back: what one produces reaches the other unless the
// filter drops it. The responder starts as the store makes it for a stranger.
struct Pair : ::testing::Test
{
    Pair()
    {
        previous = Vyx::Platform::setClockSource(fakeClock);
        a = new zqUnicastConnection(peer(1), &map);
        b = new zqUnicastConnection(zqReference<zqCommonAddr>(), &map);
        a->registerListener(&ea);
        b->registerListener(&eb);
    }
    ~Pair() override
    {
        a->unregisterListener(&ea);
        b->unregisterListener(&eb);
        Vyx::Platform::setClockSource(previous);
    }
    zqReference<zqCommonAddr> peer(uint32_t n)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(zqAddr(("198.51.100." + std::to_string(n) + ":3074").c_str()));
        return zqReference<zqCommonAddr>(new zqCommonAddr(locals, zqAddr(), ZQ_NAT_OPEN));
    }
    // Moves every datagram either side has, in turns, for a bounded number of rounds.
    void pump(int rounds = 8)
    {
        for (int r = 0; r < rounds; ++r)
        {
            move(*a, *b, true);
            move(*b, *a, false);
        }
    }
    void move(zqUnicastConnection& from, zqUnicastConnection& to, bool fromA)
    {
        uint8_t buffer[1264];
        for (int i = 0; i < 5; ++i)
        {
            const uint32_t n = from.getDataToSend(buffer, sizeof buffer);
            if (n == 0)
                break;
            ++datagrams;
            if (drop && drop(fromA, datagrams))
                continue;
            to.receive(buffer, n);
        }
    }
    void establish()
    {
        ASSERT_TRUE(a->connect());
        pump(4);
        ASSERT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_ESTABLISHED));
        ASSERT_EQ(b->getState(), uint32_t(zqUnicastConnection::ZQ_UC_ESTABLISHED));
    }
    // A hundred reliable messages from A, read at B as far as they came.
    void sendAHundredAndRead(uint32_t& received)
    {
        for (uint32_t i = 0; i < 100; ++i)
            ASSERT_TRUE(a->send(message(4, 0, uint8_t(i)), true));
        pump(40);
        zqReference<zqMessage> m;
        received = 0;
        while (b->receiveMessage(m))
            ++received;
    }
    // Connects again and checks that the new association carries a reliable message.
    void expectANewAssociationCarries()
    {
        ASSERT_NO_FATAL_FAILURE(establish());
        ASSERT_TRUE(a->send(message(4, 0, 9), true));
        for (int i = 0; i < 10; ++i)
        {
            advance(0.5);
            pump(2);
        }
        zqReference<zqMessage> m;
        ASSERT_TRUE(b->receiveMessage(m));
        EXPECT_EQ(m->getPayload()->getDataSize(), 4u);
    }

    Vyx::Platform::ClockSource previous;
    SdkScope sdk;
    zqAddressMap map;
    zqReference<zqUnicastConnection> a, b;
    Events ea, eb;
    std::function<bool(bool fromA, int index)> drop;
    int datagrams = 0;
};

TEST_F(Pair, TheHandshakeEstablishesBothSidesOnce)
{
    establish();
    EXPECT_EQ(ea.text, "c");
    EXPECT_EQ(eb.text, "c");
    EXPECT_EQ(a->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    EXPECT_EQ(a->getPeerTag(), b->getLocalTag());
    EXPECT_EQ(b->getPeerTag(), a->getLocalTag());
}

TEST_F(Pair, AResponderKeepsNoStateBeforeTheCookieComesBack)
{
    ASSERT_TRUE(a->connect());
    move(*a, *b, true); // init
    EXPECT_EQ(b->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    // The init ack goes out alone, under the initiator's tag.
    uint8_t buffer[1264];
    const uint32_t n = b->getDataToSend(buffer, sizeof buffer);
    ASSERT_GT(n, 6u);
    EXPECT_EQ(uint32_t(buffer[2] | buffer[3] << 8 | buffer[4] << 16 | uint32_t(buffer[5]) << 24), a->getLocalTag());
    EXPECT_EQ(b->getStats().m_datagramsSent, 0u);
    EXPECT_TRUE(a->receive(buffer, n));
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_COOKIE_ECHOED));
}

TEST_F(Pair, AnInitWithTagZeroIsAnsweredByNothing)
{
    const uint8_t init[] = {12, 0, 0, 0, 0, 0, ZQ_CT_INIT, 0, 4, 0, 0, 0, 0, 0};
    EXPECT_FALSE(b->receive(init, sizeof init));
    uint8_t buffer[1264];
    EXPECT_EQ(b->getDataToSend(buffer, sizeof buffer), 0u);
    EXPECT_EQ(sdk.log.count("handleInit: invalid init tag (0)"), 1u);
}

// An init ack with no cookie left the initiator in state 2 with no timer running: no cookie
// echo ever went out and the handshake stalled. It is refused and the init is sent again.
TEST_F(Pair, AnInitAckWithoutACookieIsRefusedAndTheInitSentAgain)
{
    ASSERT_TRUE(a->connect());
    uint8_t buffer[1264];
    ASSERT_GT(a->getDataToSend(buffer, sizeof buffer), 0u);
    const uint32_t t = a->getLocalTag();
    const uint8_t ack[] = {12, 0, uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24), ZQ_CT_INIT_ACK, 0, 0,
                           0, 5, 6, 7, 8};
    EXPECT_FALSE(a->receive(ack, sizeof ack));
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_COOKIE_WAIT));
    EXPECT_EQ(a->getPeerTag(), 0u);
    advance(0.6);
    const uint32_t n = a->getDataToSend(buffer, sizeof buffer);
    ASSERT_GT(n, 6u);
    EXPECT_EQ(buffer[6], ZQ_CT_INIT);
    // The real responder still completes the handshake.
    b->receive(buffer, n);
    pump(4);
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_ESTABLISHED));
}

// A cookie echo carries the cookie and 4 bytes of header, and a packet holds chunks of 1252
// bytes: a longer cookie made an echo that never left the head of the control queue, so no
// retransmission ran and the connection stayed connecting for ever. It is refused as a
// missing cookie is, and the init bound still ends the handshake.
TEST_F(Pair, AnInitAckWhoseCookieCannotBeEchoedIsRefused)
{
    for (const uint32_t cookie : {1248u, 1249u, 1274u})
    {
        a = new zqUnicastConnection(peer(1), &map);
        ASSERT_TRUE(a->connect());
        uint8_t buffer[1264];
        ASSERT_GT(a->getDataToSend(buffer, sizeof buffer), 0u);
        const uint32_t t = a->getLocalTag();
        const uint32_t l = 4 + 8 + cookie;
        Bytes ack = {uint8_t(l), uint8_t(l >> 8), uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24),
                     ZQ_CT_INIT_ACK, 0, uint8_t(cookie), uint8_t(cookie >> 8), 5, 6, 7, 8};
        ack.resize(2 + l, 0x5a);
        const bool fits = cookie <= 1248;
        EXPECT_EQ(a->receive(ack.data(), uint32_t(ack.size())), fits) << cookie;
        EXPECT_EQ(a->getState(), uint32_t(fits ? zqUnicastConnection::ZQ_UC_COOKIE_ECHOED
                                                : zqUnicastConnection::ZQ_UC_COOKIE_WAIT))
            << cookie;
        a->registerListener(&ea);
        ea.text.clear();
        for (int i = 0; i < 20 && a->getState() != zqUnicastConnection::ZQ_UC_CLOSED; ++i)
        {
            a->getDataToSend(buffer, sizeof buffer);
            advance(0.6);
        }
        EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED)) << cookie;
        EXPECT_EQ(ea.text, "f") << cookie;
        a->unregisterListener(&ea);
    }
    EXPECT_EQ(sdk.log.count("handleInitAck: cookie of 1249 bytes, more than a cookie echo carries (1248)."), 1u);
}

TEST_F(Pair, FiveUnansweredInitsFailTheConnection)
{
    ASSERT_TRUE(a->connect());
    uint8_t buffer[1264];
    int inits = 0;
    for (int i = 0; i < 20 && a->getState() != zqUnicastConnection::ZQ_UC_CLOSED; ++i)
    {
        inits += a->getDataToSend(buffer, sizeof buffer) > 0;
        advance(0.6);
    }
    a->getDataToSend(buffer, sizeof buffer);
    EXPECT_EQ(inits, 5);
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    EXPECT_EQ(ea.text, "f");
}

TEST_F(Pair, SimultaneousConnectsMeetThroughEachOthersCookieEcho)
{
    b = new zqUnicastConnection(peer(2), &map);
    b->registerListener(&eb);
    ASSERT_TRUE(a->connect());
    ASSERT_TRUE(b->connect());
    pump(6);
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_ESTABLISHED));
    EXPECT_EQ(b->getState(), uint32_t(zqUnicastConnection::ZQ_UC_ESTABLISHED));
    EXPECT_EQ(ea.text, "c");
    EXPECT_EQ(eb.text, "c");
    EXPECT_GE(sdk.log.count("Cookie ack received in invalid state: 3"), 1u);
}

TEST_F(Pair, ARestartedPeerIsAReconnectAndDiscardsWhatWasQueued)
{
    establish();
    ASSERT_TRUE(b->send(message(10, 0), true));
    // A restarts: a new connection with a new tag.
    a = new zqUnicastConnection(peer(1), &map);
    a->registerListener(&ea);
    ea.text.clear();
    ASSERT_TRUE(a->connect());
    pump(4);
    EXPECT_EQ(eb.text, "cr");
    EXPECT_EQ(ea.text, "c");
    EXPECT_EQ(b->getPeerTag(), a->getLocalTag());
    EXPECT_FALSE(b->getReliableSendWindow());
}

// A connection that lost its association and connects again (the store hands the same one
// back until it has been removed) starts a new association. It kept its windows, and the
// peer's new ones waited for numbers the old send window had long passed.
TEST_F(Pair, ConnectingAgainAfterADisconnectStartsAfresh)
{
    establish();
    uint32_t received = 0;
    ASSERT_NO_FATAL_FAILURE(sendAHundredAndRead(received));
    a->disconnect();
    // The peer's connection is gone too (the store removed it); a new one answers.
    b = new zqUnicastConnection(zqReference<zqCommonAddr>(), &map);
    expectANewAssociationCarries();
}

// The same on the answering side: a connection back in state 0 (still in the store) that a
// new initiator's cookie echo establishes takes that association from the start.
TEST_F(Pair, ACookieEchoAfterADisconnectStartsAfresh)
{
    establish();
    uint32_t received = 0;
    ASSERT_NO_FATAL_FAILURE(sendAHundredAndRead(received));
    ASSERT_EQ(received, 100u);
    b->disconnect();
    a = new zqUnicastConnection(peer(1), &map);
    expectANewAssociationCarries();
}

// Sizes against the limit: two payloads of 128 bytes or more take two length bytes each, so
// a message at the limit makes a chunk one byte past what a packet holds; it was accepted and
// then offered to every packet without ever fitting, stalling the reliable window behind it.
TEST_F(Pair, SendRefusesWhatWouldNotFitAPacket)
{
    establish();
    struct Case
    {
        uint32_t payload, plain;
        bool accepted;
    } cases[] = {{1244, 0, true}, {0, 1244, true}, {1245, 0, false}, {1117, 127, true},
                 {127, 1117, true}, {1116, 128, false}, {622, 622, false}, {600, 600, true}};
    for (const Case& c : cases)
    {
        const zqReference<zqMessage> m = message(c.payload, c.plain);
        ASSERT_EQ(payloadSize(m), c.payload);
        EXPECT_EQ(b->send(m, true), c.accepted) << c.payload << "+" << c.plain;
        EXPECT_EQ(b->send(m, false), c.accepted) << c.payload << "+" << c.plain;
    }
    EXPECT_EQ(sdk.log.count("Message size > ZQ_MAX_MESSAGE_SIZE (1245 > 1244)."), 2u);
    // Every accepted one arrives, the reliable ones in order.
    pump(20);
    zqReference<zqMessage> got;
    uint32_t received = 0;
    while (a->receiveMessage(got))
        ++received;
    EXPECT_EQ(received, 10u);
}

TEST_F(Pair, SendBeforeTheHandshakeIsRefused)
{
    EXPECT_FALSE(a->send(message(4, 0), true));
    EXPECT_EQ(sdk.log.count("connection not established."), 1u);
}

// Through a quarter of the datagrams lost, across the 16-bit wrap of the wire's numbers.
TEST_F(Pair, ReliableMessagesArriveInOrderThroughLossAndAcrossTheWireWrap)
{
    establish();
    std::minstd_rand random(45);
    drop = [&random](bool, int) { return random() % 4 == 0; };
    const uint32_t total = 70000;
    uint32_t sent = 0, received = 0;
    bool ordered = true;
    for (int round = 0; round < 200000 && received < total; ++round)
    {
        while (sent < total && sent - received < 100 && b->send(message(8, 4, uint8_t(sent)), true))
            ++sent;
        pump(1);
        zqReference<zqMessage> m;
        while (a->receiveMessage(m))
        {
            const uint8_t* plain = m->getUnencryptedPayload()->getData();
            ordered = ordered && plain[0] == uint8_t(received + 1);
            ++received;
        }
        advance(0.01);
    }
    EXPECT_EQ(received, total) << "sent " << sent;
    EXPECT_TRUE(ordered);
    EXPECT_EQ(ea.text, "c");
    if (HasFailure())
        for (size_t i = sdk.log.lines.size() > 30 ? sdk.log.lines.size() - 30 : 0; i < sdk.log.lines.size(); ++i)
            printf("log: %s %s\n", sdk.log.lines[i].channel.c_str(), sdk.log.lines[i].message.c_str());
}

TEST_F(Pair, UnreliableMessagesArriveAtMostOnceInOrder)
{
    establish();
    drop = [](bool fromA, int index) { return !fromA && index % 3 == 0; };
    uint32_t received = 0;
    int last = -1;
    bool increasing = true;
    for (uint32_t i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(b->send(message(4, 2, uint8_t(i)), false));
        pump(1);
        zqReference<zqMessage> m;
        while (a->receiveMessage(m))
        {
            const int v = m->getUnencryptedPayload()->getData()[0];
            increasing = increasing && (v > last || (last > 250 && v < 5));
            last = v;
            ++received;
        }
    }
    EXPECT_TRUE(increasing);
    EXPECT_LE(received, 300u);
    EXPECT_GT(received, 150u);
}

TEST_F(Pair, HeartbeatsKeepAQuietConnectionAndSilenceEndsIt)
{
    establish();
    uint8_t buffer[1264];
    advance(1.0);
    EXPECT_EQ(a->getDataToSend(buffer, sizeof buffer), 0u);
    advance(1.0);
    const uint32_t n = a->getDataToSend(buffer, sizeof buffer);
    ASSERT_GT(n, 6u);
    EXPECT_EQ(buffer[6], ZQ_CT_HEARTBEAT);
    EXPECT_TRUE(b->receive(buffer, n));
    for (int i = 0; i < 10; ++i)
    {
        advance(1.0);
        pump(1);
    }
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_ESTABLISHED));
    // B goes silent: A gives up after more than 9 s.
    for (int i = 0; i < 10; ++i)
    {
        advance(1.0);
        a->getDataToSend(buffer, sizeof buffer);
    }
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    EXPECT_EQ(ea.text, "cd");
    EXPECT_EQ(sdk.log.count("zqUnicastConnection: Connection timed out."), 1u);
}

TEST_F(Pair, CloseWaitsForTheDataAndEndsBothSides)
{
    establish();
    ASSERT_TRUE(a->send(message(20, 0), true));
    bool lose = true;
    drop = [&lose](bool fromA, int) { return fromA && lose; };
    pump(1);
    a->close();
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_SHUTDOWN_PENDING));
    pump(1);
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_SHUTDOWN_PENDING));
    lose = false;
    for (int i = 0; i < 10 && (a->getState() || b->getState()); ++i)
    {
        advance(0.4);
        pump(2);
    }
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    EXPECT_EQ(b->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    EXPECT_EQ(ea.text, "cd");
    EXPECT_EQ(eb.text, "cd");
    zqReference<zqMessage> m;
    EXPECT_TRUE(b->receiveMessage(m));
}

// Both sides close at once: each meets the other's shutdown in state 5 and both end.
TEST_F(Pair, BothSidesClosingAtOnceEndBoth)
{
    establish();
    a->close();
    b->close();
    for (int i = 0; i < 10 && (a->getState() || b->getState()); ++i)
    {
        advance(0.1);
        pump(1);
    }
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    EXPECT_EQ(b->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    EXPECT_EQ(ea.text, "cd");
    EXPECT_EQ(eb.text, "cd");
    EXPECT_GE(sdk.log.count("uc::handling shutdown (b)"), 1u);
}

TEST_F(Pair, AShutdownThatTakesMoreThanFiveSecondsDisconnects)
{
    establish();
    ASSERT_TRUE(a->send(message(20, 0), true));
    drop = [](bool fromA, int) { return fromA; };
    a->close();
    for (int i = 0; i < 12; ++i)
    {
        advance(0.5);
        pump(1);
    }
    EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_CLOSED));
    EXPECT_EQ(ea.text, "cd");
    EXPECT_EQ(sdk.log.count("uc::sending shutdown ("), 0u);
}

// Each init costs an init ack; a peer repeating them cannot grow the queue without bound.
TEST_F(Pair, RepeatedInitsFillTheControlQueueOnlyToItsCap)
{
    establish();
    const uint8_t init[] = {12, 0, 0, 0, 0, 0, ZQ_CT_INIT, 0, 4, 0, 1, 2, 3, 4};
    for (int i = 0; i < 200; ++i)
        b->receive(init, sizeof init);
    EXPECT_EQ(b->getControlQueueCount(), zqUnicastConnection::kMaxControlChunks);
    EXPECT_EQ(b->getState(), uint32_t(zqUnicastConnection::ZQ_UC_ESTABLISHED));
}

TEST_F(Pair, StatisticsCountDatagramsWithTheirHeaders)
{
    establish();
    const zqConnectionStats& s = b->getStats();
    EXPECT_EQ(s.m_datagramsSent, 1u); // the cookie ack; the init ack is not counted
    EXPECT_EQ(s.m_bytesSent, s.m_largestSent + 28);
    EXPECT_EQ(s.m_datagramsReceived, 2u);
    zqConnectionStats r;
    r.m_bytesSent = 3000;
    r.updateRate(0.0f);
    EXPECT_EQ(r.m_sendRate, 0u);
    r.updateRate(2.0f);
    EXPECT_EQ(r.m_smoothedSendDelta, 1500u);
    EXPECT_EQ(r.m_sendRate, 750u);
}

// A source whose first reads give zeros (a failing or unlucky draw), then other bytes.
int g_zeroReads = 0;
long zerosFirst(void* buffer, size_t count)
{
    static uint8_t next = 1;
    for (size_t i = 0; i < count; ++i)
        static_cast<uint8_t*>(buffer)[i] = g_zeroReads > 0 ? 0 : next++;
    --g_zeroReads;
    return long(count);
}

// A peer refuses the tag 0 in an init and an init ack: a connection that drew it could never
// connect, and a restarted peer could never rejoin one whose init ack carried it.
TEST_F(Pair, VerificationTagsAreNeverZero)
{
    establish();
    const zqPlatformRandom::ReadFunction previous = zqPlatformRandom::setReadFunction(zerosFirst);
    g_zeroReads = 2;
    const zqReference<zqUnicastConnection> fresh(new zqUnicastConnection(peer(3), &map));
    EXPECT_NE(fresh->getLocalTag(), 0u);
    // An init in state 3 is answered under a new random tag.
    g_zeroReads = 2;
    const uint8_t init[] = {12, 0, 0, 0, 0, 0, ZQ_CT_INIT, 0, 4, 0, 1, 2, 3, 4};
    EXPECT_TRUE(b->receive(init, sizeof init));
    zqPlatformRandom::setReadFunction(previous);
    uint8_t buffer[1264];
    const uint32_t n = b->getDataToSend(buffer, sizeof buffer);
    zqPacket packet;
    ASSERT_TRUE(packet.deserialize(buffer, n));
    zqReference<zqPacketChunk> chunk;
    ASSERT_TRUE(packet.getNextChunk(chunk));
    ASSERT_EQ(chunk->getType(), ZQ_CT_INIT_ACK);
    EXPECT_NE(static_cast<const zqInitAckChunk*>(chunk.get())->getInitiateTag(), 0u);
}

// A slow source that gives other bytes on every read: two first draws that overlap end with
// different keys.
long slowChangingBytes(void* buffer, size_t count)
{
    static std::atomic<uint8_t> calls{0};
    const uint8_t call = ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (size_t i = 0; i < count; ++i)
        static_cast<uint8_t*>(buffer)[i] = uint8_t(call * 31 + i);
    return long(count);
}

// Stores on two threads share the process's cookie key. Both used to draw it at once, and a
// cookie signed with the first key failed once the second draw had replaced it.
TEST(CookieKey, ThreadsDrawingItAtOnceShareOneKey)
{
    SdkScope sdk;
    const zqPlatformRandom::ReadFunction previous = zqPlatformRandom::setReadFunction(slowChangingBytes);
    zqForgetCookieKey();
    uint8_t images[2][ZQ_COOKIE_SIZE] = {};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread(
            [&images, t] { zqCookie(uint32_t(t + 1), 2, 3, 4).serialize(images[t], ZQ_COOKIE_SIZE); });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 2; ++t)
    {
        zqCookie back;
        uint32_t at = 0;
        EXPECT_TRUE(back.deserialize(images[t], ZQ_COOKIE_SIZE, &at)) << "cookie of thread " << t;
        EXPECT_EQ(back.m_localTag, uint32_t(t + 1));
    }
    zqForgetCookieKey();
    zqPlatformRandom::setReadFunction(previous);
}

} // namespace

// The send window lends its chunks to the packet being built. A listener told of the end
// inside getDataToSend may start the connection again at once, which frees the window and
// every chunk it held: that happens before the window fills the packet, and the new
// association goes on from its init.
TEST_F(Pair, AListenerThatConnectsAgainFromTheEndFreesNoChunkAPacketHolds)
{
    struct Again : zqConnectionListener
    {
        void onDisconnect(const zqReference<zqConnection>& c) override { connected = c->connect(); }
        bool connected = false;
    };
    struct Case
    {
        const char* name;
        std::function<void(Pair&)> end;
    } cases[] = {
        {"silence", [](Pair&) { advance(10.0); }},
        {"shutdown guard",
         [](Pair& p)
         {
             p.a->close();
             advance(6.0);
         }},
    };
    for (const Case& c : cases)
    {
        a = new zqUnicastConnection(peer(1), &map);
        b = new zqUnicastConnection(zqReference<zqCommonAddr>(), &map);
        ASSERT_NO_FATAL_FAILURE(establish()) << c.name;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(a->send(message(600, 0, uint8_t(i)), true)) << c.name;
        uint8_t buffer[1264];
        ASSERT_GT(a->getDataToSend(buffer, sizeof buffer), 600u) << c.name;
        Again again;
        a->registerListener(&again);
        c.end(*this);
        const uint32_t n = a->getDataToSend(buffer, sizeof buffer);
        a->unregisterListener(&again);
        EXPECT_TRUE(again.connected) << c.name;
        EXPECT_EQ(a->getState(), uint32_t(zqUnicastConnection::ZQ_UC_COOKIE_WAIT)) << c.name;
        EXPECT_FALSE(a->getReliableSendWindow()) << c.name;
        // The init goes out with this call or the next.
        const uint32_t init = n ? n : a->getDataToSend(buffer, sizeof buffer);
        ASSERT_GT(init, 6u) << c.name;
        EXPECT_EQ(buffer[6], ZQ_CT_INIT) << c.name;
    }
}
