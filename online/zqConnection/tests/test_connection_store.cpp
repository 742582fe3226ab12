#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "online/zqConnection/tests/support_clock.h"
#include "online/zqConnection/tests/support_events.h"
#include "online/zqConnection/tests/support_loopback.h"
#include "online/zqConnection/zqConnectionStore.h"
#include "online/zqConnection/zqUnicastConnection.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqSocketRouter.h"
#include "online/zqtest/zqTestLog.h"
#include "platform/posix/kqPlatformClock.h"

using zqtest::advance;
using zqtest::fakeClock;
using zqtest::openLoopback;
using zqtest::SdkScope;
using Bytes = std::vector<uint8_t>;

namespace
{
// A router whose receive side reads a script and whose send side records what it is given;
// the store sees only the router's interface.
class ScriptedRouter : public zqSocketRouter
{
public:
    struct Item
    {
        zqReference<zqAddrHandle> from;
        Bytes bytes;
        int result; // used when bytes is empty
    };
    struct Sent
    {
        zqReference<zqAddrHandle> to;
        Bytes bytes;
    };
    int receiveFrom(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size) override
    {
        ++reads;
        if (script.empty())
            return -2;
        Item item = script.front();
        script.pop_front();
        handle = item.from;
        if (item.bytes.empty())
            return item.result;
        memcpy(buffer, item.bytes.data(), std::min<size_t>(size, item.bytes.size()));
        return item.result ? item.result : int(item.bytes.size());
    }
    int sendTo(const zqReference<zqAddrHandle>& handle, const uint8_t* data, uint32_t length) override
    {
        sent.push_back({handle, Bytes(data, data + length)});
        return sendResult ? sendResult : int(length);
    }
    uint32_t getStatus(const zqReference<zqAddrHandle>&) override { return socketStatus; }
    bool connect(const zqReference<zqAddrHandle>&) override
    {
        ++connects;
        return connectResult;
    }
    bool disconnect(const zqReference<zqAddrHandle>& h) override
    {
        ++disconnects;
        return getAddressMap().unregisterAddr(h);
    }
    void pump() override { ++pumps; }

    // A handle for the peer at 198.51.100.<n>.
    zqReference<zqAddrHandle> peer(uint32_t n)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(zqAddr(("198.51.100." + std::to_string(n) + ":3074").c_str()));
        zqReference<zqCommonAddr> c(new zqCommonAddr(self, locals, zqAddr(), ZQ_NAT_OPEN));
        zqReference<zqAddrHandle> h;
        getAddressMap().getAddrHandle(c, zqSecurityID(), h);
        h->setRealAddr(locals[0]);
        return h;
    }
    void push(const zqReference<zqAddrHandle>& from, const std::string& text) { script.push_back({from, Bytes(text.begin(), text.end()), 0}); }

    zqReference<zqCommonAddr> self = makeSelf();
    std::deque<Item> script;
    std::vector<Sent> sent;
    int sendResult = 0;
    uint32_t socketStatus = ZQ_SOCKET_CONNECTED;
    bool connectResult = true;
    int reads = 0, connects = 0, disconnects = 0, pumps = 0;

private:
    static zqReference<zqCommonAddr> makeSelf()
    {
        zqArray<zqAddr> locals;
        locals.pushBack(zqAddr("192.0.2.1:3074"));
        return zqReference<zqCommonAddr>(new zqCommonAddr(locals, zqAddr(), ZQ_NAT_OPEN));
    }
};

// A connection that speaks a toy handshake: "I" (init) is answered with "ack" and changes
// nothing, "E" (a good cookie echo) connects and is answered with "A", "R" is refused, anything
// else is data and becomes a message. It sends what it queued, or claims a given length.
class ScriptedConnection : public zqConnection
{
public:
    explicit ScriptedConnection(const zqReference<zqCommonAddr>& c) : zqConnection(c) {}
    bool receive(const uint8_t* d, uint32_t n) override
    {
        if (framed && n >= 2)
        {
            d += 2;
            n -= 2;
        }
        received.emplace_back(d, d + n);
        if (n == 0)
            return true;
        if (d[0] == 'R')
            return false;
        if (d[0] == 'I')
            answers.push_back(Bytes{'a', 'c', 'k'});
        else if (d[0] == 'E')
        {
            setStatus(ZQ_CONNECTION_CONNECTED);
            answers.push_back(Bytes{'A'});
        }
        else
            messages.push_back(zqReference<zqMessage>(new zqMessage(d[0], false)));
        return true;
    }
    bool send(const zqReference<zqMessage>&, bool) override { return true; }
    void disconnect() override
    {
        zqConnection::disconnect();
        if (whenDisconnected) // as a connection's own listener would be told
            whenDisconnected();
    }
    bool receiveMessage(zqReference<zqMessage>& m) override
    {
        if (messages.empty())
            return false;
        m = messages.front();
        messages.pop_front();
        return true;
    }
    uint32_t getDataToSend(uint8_t* buffer, uint32_t size) override
    {
        if (claimed)
            return claimed;
        if (answers.empty())
            return 0;
        Bytes b = answers.front();
        answers.pop_front();
        if (framed) // a connection datagram starts with the length of its protected part
            b.insert(b.begin(), {uint8_t(b.size()), 0});
        memcpy(buffer, b.data(), std::min<size_t>(size, b.size()));
        return uint32_t(b.size());
    }
    std::vector<Bytes> received;
    std::deque<Bytes> answers;
    std::deque<zqReference<zqMessage>> messages;
    uint32_t claimed = 0;
    bool framed = false;
    std::function<void()> whenDisconnected;
};

class Factory : public zqUnicastConnectionFactory
{
public:
    zqReference<zqConnection> makeConnection(const zqReference<zqCommonAddr>& c, zqAddressMap*) override
    {
        ++made;
        ScriptedConnection* s = new ScriptedConnection(c);
        s->framed = framed;
        last = s;
        kept = s;
        return kept;
    }
    int made = 0;
    bool framed = false;
    ScriptedConnection* last = nullptr;
    zqReference<zqConnection> kept; // the last one made stays readable
};

struct Recorder : zqConnectionListener
{
    void onConnect(const zqReference<zqConnection>&) override { events += "c"; }
    void onDisconnect(const zqReference<zqConnection>&) override { events += "d"; }
    std::string events;
};

struct Taker : zqConnectionStoreListener
{
    explicit Taker(bool t) : takes(t) {}
    bool onMessage(const zqConnectionMessage& m) override
    {
        types.push_back(m.message->getType());
        return takes;
    }
    bool takes;
    std::vector<uint8_t> types;
};

struct StoreTest : ::testing::Test
{
    StoreTest()
    {
        previous = Vyx::Platform::setClockSource(fakeClock);
        store.setUnicastFactory(&factory);
        EXPECT_TRUE(store.init(&router, zqConnectionStoreConfig()));
    }
    ~StoreTest() override
    {
        store.startShutdown(true);
        Vyx::Platform::setClockSource(previous);
    }
    zqReference<zqCommonAddr> remote(uint32_t n)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(zqAddr(("203.0.113." + std::to_string(n) + ":3074").c_str()));
        return zqReference<zqCommonAddr>(new zqCommonAddr(router.self, locals, zqAddr(), ZQ_NAT_OPEN));
    }
    Vyx::Platform::ClockSource previous;
    SdkScope sdk;
    ScriptedRouter router;
    Factory factory;
    zqConnectionStore store;
};

TEST_F(StoreTest, AStrangersInitIsAnsweredAtOnceAndLeavesNothing)
{
    const zqReference<zqAddrHandle> h = router.peer(7);
    router.push(h, "I");
    EXPECT_TRUE(store.receiveAll());
    EXPECT_EQ(store.getConnectionCount(), 0u);
    ASSERT_EQ(router.sent.size(), 1u);
    EXPECT_EQ(router.sent[0].bytes, (Bytes{'a', 'c', 'k'}));
    EXPECT_EQ(router.sent[0].to.get(), h.get());
}

TEST_F(StoreTest, AStrangersCookieEchoMakesOneConnectionWhoseAckGoesOutAtTheNextFlush)
{
    const zqReference<zqAddrHandle> h = router.peer(7);
    router.push(h, "E");
    EXPECT_TRUE(store.receiveAll());
    EXPECT_EQ(store.getConnectionCount(), 1u);
    EXPECT_EQ(sdk.log.count("New incoming connection created."), 1u);
    EXPECT_TRUE(router.sent.empty());
    EXPECT_TRUE(store.flushAll());
    ASSERT_EQ(router.sent.size(), 1u);
    EXPECT_EQ(router.sent[0].bytes, Bytes{'A'});
    // Later datagrams from the peer reach that connection.
    router.push(h, "x");
    EXPECT_TRUE(store.receiveAll());
    EXPECT_EQ(store.getConnectionCount(), 1u);
    EXPECT_EQ(factory.last->received.size(), 2u);
}

TEST_F(StoreTest, ARefusedDatagramFromAStrangerIsReported)
{
    // A later -2 would set the result back to true; a code below -11 ends the call as it is.
    router.push(router.peer(7), "R");
    router.script.push_back({router.peer(7), Bytes(), -12});
    EXPECT_FALSE(store.receiveAll());
    EXPECT_EQ(store.getConnectionCount(), 0u);
}

TEST_F(StoreTest, WhileShuttingDownStrangersAreIgnored)
{
    ASSERT_TRUE(store.startShutdown(false));
    router.push(router.peer(7), "E");
    router.push(router.peer(8), "I");
    EXPECT_TRUE(store.receiveAll());
    EXPECT_EQ(factory.made, 0);
    EXPECT_TRUE(router.sent.empty());
}

TEST_F(StoreTest, OneReceiveAllTakesTheMaximumPlusOne)
{
    const zqReference<zqConnection> c = store.create(remote(1), zqSecurityID());
    ASSERT_TRUE(c);
    for (int i = 0; i < 150; ++i)
        router.push(c->getAddrHandle(), "x");
    EXPECT_TRUE(store.receiveAll());
    EXPECT_EQ(factory.last->received.size(), 101u);
    EXPECT_EQ(router.script.size(), 49u);
}

// A router that reports resets without end (each report stands for many) cannot hold one pass:
// its reports count against the same bound as datagrams.
TEST_F(StoreTest, AResetStormEndsTheReceiveAllAtTheBound)
{
    router.script.clear();
    for (int i = 0; i < 500; ++i)
        router.script.push_back({router.peer(9), Bytes(), -5});
    const int before = router.reads;
    EXPECT_TRUE(store.receiveAll());
    EXPECT_EQ(router.reads - before, 101);
    EXPECT_EQ(router.script.size(), 399u);
}

TEST_F(StoreTest, ReceiveResultsDecideTheLoop)
{
    struct Row
    {
        int code;
        bool result;
        size_t left; // script items left after the call
    } rows[] = {{-5, true, 0}, {0, true, 0}, {-2, true, 1}, {-1, false, 1}, {-11, false, 1}, {-12, true, 1}};
    for (const Row& r : rows)
    {
        router.script.clear();
        router.script.push_back({router.peer(9), Bytes(), r.code});
        router.script.push_back({router.peer(9), Bytes(), -2});
        EXPECT_EQ(store.receiveAll(), r.result) << r.code;
        EXPECT_EQ(router.script.size(), r.left) << r.code;
    }
}

// An empty payload, from a peer or from a stranger, is dropped like other junk: the pass
// reads on, no connection sees it and nothing is logged for it.
TEST_F(StoreTest, EmptyDatagramsAreDroppedAndThePassReadsOn)
{
    const zqReference<zqConnection> c = store.create(remote(1), zqSecurityID());
    ASSERT_TRUE(c);
    router.push(c->getAddrHandle(), "x");
    for (int i = 0; i < 20; ++i)
    {
        router.script.push_back({c->getAddrHandle(), Bytes(), 0});
        router.script.push_back({router.peer(9), Bytes(), 0});
    }
    router.push(c->getAddrHandle(), "y");
    const size_t logged = sdk.log.lines.size();
    EXPECT_TRUE(store.receiveAll());
    EXPECT_EQ(factory.last->received.size(), 2u);
    EXPECT_TRUE(router.script.empty());
    EXPECT_EQ(store.getConnectionCount(), 1u);
    EXPECT_TRUE(router.sent.empty());
    EXPECT_EQ(sdk.log.lines.size(), logged);
}

TEST_F(StoreTest, CreateTwiceGivesTheSameConnection)
{
    const zqReference<zqConnection> a = store.create(remote(1), zqSecurityID());
    const zqReference<zqConnection> b = store.create(remote(1), zqSecurityID());
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(factory.made, 1);
    EXPECT_EQ(router.connects, 1);
    EXPECT_EQ(sdk.log.count("a connection already exists to host."), 1u);
}

TEST_F(StoreTest, CreateRefusesWhatItCannotMake)
{
    EXPECT_FALSE(store.create(zqReference<zqCommonAddr>(), zqSecurityID()));
    router.connectResult = false;
    const zqReference<zqConnection> c = store.create(remote(2), zqSecurityID());
    EXPECT_FALSE(c);
    EXPECT_EQ(factory.last->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_DISCONNECTED));
    EXPECT_EQ(store.getConnectionCount(), 0u);
}

// The store holds at most 64 connections, whether asked for or opened by peers; a full store
// answers no stranger.
TEST_F(StoreTest, SixtyFourConnectionsAtMost)
{
    for (uint32_t i = 0; i < zqConnectionStore::kMaxConnections; ++i)
        ASSERT_TRUE(store.create(remote(i + 1), zqSecurityID())) << i;
    EXPECT_FALSE(store.create(remote(200), zqSecurityID()));
    const int made = factory.made;
    router.push(router.peer(7), "I");
    router.push(router.peer(8), "E");
    store.receiveAll();
    EXPECT_EQ(store.getConnectionCount(), zqConnectionStore::kMaxConnections);
    EXPECT_EQ(factory.made, made);
    EXPECT_TRUE(router.sent.empty());
    // An existing connection still works, and one gone makes room.
    EXPECT_TRUE(store.create(remote(1), zqSecurityID()));
    store.create(remote(1), zqSecurityID())->disconnect();
    EXPECT_TRUE(store.flushAll());
    EXPECT_TRUE(store.create(remote(200), zqSecurityID()));
}

// Lengths others report are checked against the buffers they are about.
TEST_F(StoreTest, LengthsBeyondTheBuffersAreRefused)
{
    const zqReference<zqConnection> c = store.create(remote(1), zqSecurityID());
    ASSERT_TRUE(c);
    router.script.push_back({c->getAddrHandle(), Bytes{'x'}, 5000});
    EXPECT_FALSE(store.receiveAll());
    EXPECT_TRUE(factory.last->received.empty());

    factory.last->claimed = 2000;
    EXPECT_EQ(store.flush(c), 0u);
    EXPECT_TRUE(router.sent.empty());
}

TEST_F(StoreTest, FlushLooksAtTheSendResult)
{
    const zqReference<zqConnection> c = store.create(remote(1), zqSecurityID());
    ScriptedConnection* s = factory.last;
    struct Row
    {
        int code;
        const char* line;
        bool disconnected;
    } rows[] = {{-7, "Invalid address. Closing connection.", true},
                {-3, "net subsystem error!", false},
                {-2, "would block.", false},
                {-1, "unknown error.", false}};
    for (const Row& r : rows)
    {
        c->connect();
        router.sendResult = r.code;
        s->answers.push_back(Bytes{'z', 'z'});
        EXPECT_EQ(store.flush(c), 2u) << r.code;
        EXPECT_EQ(sdk.log.count(r.line), 1u) << r.code;
        EXPECT_EQ(c->getStatus() == zqConnection::ZQ_CONNECTION_DISCONNECTED, r.disconnected) << r.code;
    }
    EXPECT_EQ(store.getConnectionCount(), 1u);
}

TEST_F(StoreTest, FlushAllRemovesWhatTheRouterHasLostOrWhatDisconnected)
{
    struct Row
    {
        uint32_t socket;
        bool disconnect;
        bool removed;
    } rows[] = {{ZQ_SOCKET_IDLE, false, true},
                {ZQ_SOCKET_LOST, false, true},
                {ZQ_SOCKET_PENDING, true, false},
                {ZQ_SOCKET_CONNECTED, false, false},
                {ZQ_SOCKET_CONNECTED, true, true}};
    uint32_t n = 1;
    for (const Row& r : rows)
    {
        const zqReference<zqConnection> c = store.create(remote(n++), zqSecurityID());
        ASSERT_TRUE(c);
        if (r.disconnect)
            c->disconnect();
        router.socketStatus = r.socket;
        const int before = router.disconnects;
        EXPECT_TRUE(store.flushAll());
        EXPECT_EQ(store.getConnectionCount(), r.removed ? 0u : 1u) << r.socket;
        EXPECT_EQ(router.disconnects - before, r.removed ? 1 : 0) << r.socket;
        store.startShutdown(true);
        store.init(&router, zqConnectionStoreConfig());
    }
}

TEST_F(StoreTest, AConnectionSendsAtMostTheMaximumPerFlushAll)
{
    const zqReference<zqConnection> c = store.create(remote(1), zqSecurityID());
    for (int i = 0; i < 8; ++i)
        factory.last->answers.push_back(Bytes{'d'});
    EXPECT_TRUE(store.flushAll());
    EXPECT_EQ(router.sent.size(), 5u);
}

TEST_F(StoreTest, MessagesGoToTheFirstListenerThatTakesThem)
{
    Taker declines(false), takes(true), never(true);
    store.registerListener(&declines);
    store.registerListener(&takes);
    store.registerListener(&never);
    const zqReference<zqConnection> c = store.create(remote(1), zqSecurityID());
    router.push(c->getAddrHandle(), "p");
    router.push(c->getAddrHandle(), "q");
    store.receiveAll();
    store.dispatchAll();
    EXPECT_EQ(declines.types, (std::vector<uint8_t>{'p', 'q'}));
    EXPECT_EQ(takes.types, (std::vector<uint8_t>{'p', 'q'}));
    EXPECT_TRUE(never.types.empty());
    store.unregisterListener(&takes);
    router.push(c->getAddrHandle(), "r");
    store.receiveAll();
    store.dispatchAll();
    EXPECT_EQ(never.types, std::vector<uint8_t>{'r'});
}

TEST_F(StoreTest, AGracefulShutdownWithNoConnectionsEndsAtTheFirstFlushAll)
{
    ASSERT_TRUE(store.startShutdown(false));
    EXPECT_FALSE(store.startShutdown(false));
    EXPECT_EQ(store.getStatus(), 2u);
    EXPECT_TRUE(store.flushAll());
    EXPECT_EQ(store.getStatus(), 0u);
    EXPECT_FALSE(store.startShutdown(false));
}

TEST_F(StoreTest, AGracefulShutdownWhosePeersNeverAnswerEndsAfterTheTimeOut)
{
    const zqReference<zqConnection> c = store.create(remote(1), zqSecurityID());
    c->connect();
    ASSERT_TRUE(store.startShutdown(false));
    EXPECT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_DISCONNECTING));
    advance(4.9);
    EXPECT_TRUE(store.flushAll());
    EXPECT_EQ(store.getStatus(), 2u);
    advance(0.2);
    EXPECT_TRUE(store.flushAll());
    EXPECT_EQ(store.getStatus(), 0u);
    EXPECT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_DISCONNECTED));
    EXPECT_FALSE(store.receiveAll());
    EXPECT_FALSE(store.flushAll());
}

TEST_F(StoreTest, LoopbackHandsMessagesBackAndReportsItsEvents)
{
    const zqReference<zqConnection> c = store.create(router.self, zqSecurityID());
    ASSERT_TRUE(c);
    EXPECT_EQ(factory.made, 0);
    EXPECT_EQ(router.connects, 0);
    Recorder rec;
    c->registerListener(&rec);
    c->connect();
    const zqReference<zqMessage> m(new zqMessage(42, false));
    EXPECT_TRUE(c->send(m, true));
    zqReference<zqMessage> back;
    ASSERT_TRUE(c->receiveMessage(back));
    EXPECT_EQ(back.get(), m.get());
    EXPECT_TRUE(back->hasPayload());
    EXPECT_EQ(back->getPayload()->getReadPosition(), 1u);
    EXPECT_FALSE(c->receiveMessage(back));
    EXPECT_TRUE(store.flushAll());
    EXPECT_EQ(rec.events, "c");
    EXPECT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    c->close();
    EXPECT_TRUE(store.flushAll());
    EXPECT_EQ(rec.events, "cd");
    EXPECT_EQ(store.getConnectionCount(), 0u);
}

// A listener may stop the store from inside a pass; the pass ends without touching it.
TEST_F(StoreTest, AListenerThatStopsTheStoreInsideFlushAll)
{
    struct Stopper : zqConnectionListener
    {
        zqConnectionStore* store;
        void onDisconnect(const zqReference<zqConnection>&) override { store->startShutdown(true); }
    } stopper;
    stopper.store = &store;
    const zqReference<zqConnection> loop = store.create(router.self, zqSecurityID());
    store.create(remote(1), zqSecurityID());
    store.create(remote(2), zqSecurityID());
    loop->registerListener(&stopper);
    loop->close();
    store.flushAll();
    EXPECT_EQ(store.getStatus(), 0u);
    EXPECT_EQ(store.getConnectionCount(), 0u);
}

// A connection told of its removal may stop the store; the removals after it end there, the
// router no longer being the store's.
TEST_F(StoreTest, AConnectionThatStopsTheStoreWhileItIsRemoved)
{
    ASSERT_TRUE(store.create(remote(1), zqSecurityID()));
    ScriptedConnection* first = factory.last;
    ASSERT_TRUE(store.create(remote(2), zqSecurityID()));
    ASSERT_TRUE(store.create(remote(3), zqSecurityID()));
    first->whenDisconnected = [this] { store.startShutdown(true); };
    factory.last->whenDisconnected = [this] { store.startShutdown(true); };
    router.socketStatus = ZQ_SOCKET_LOST;
    store.flushAll();
    EXPECT_EQ(store.getStatus(), 0u);
    EXPECT_EQ(store.getConnectionCount(), 0u);
    EXPECT_LE(router.disconnects, 1);
}

TEST(ConnectionListeners, RegisteredInOrderAndRemovedEveryTime)
{
    SdkScope sdk;
    zqLoopbackConnection c((zqReference<zqCommonAddr>()));
    Recorder a, b;
    c.registerListener(&a);
    c.registerListener(&b);
    c.registerListener(&a);
    c.unregisterListener(&a);
    EXPECT_EQ(c.getListeners().getSize(), 1u);
    EXPECT_EQ(c.getListeners()[0], &b);
    // The default reconnect is a disconnect and then a connect.
    zqConnectionListener& base = b;
    base.onReconnect(zqReference<zqConnection>());
    EXPECT_EQ(b.events, "dc");
}

// Two hosts on 127.0.0.1, each a router and a store: A's connection reaches B through the
// routers' secure association, B answers A's "init" statelessly and keeps a connection only
// for the "cookie echo", whose answer reaches A.
TEST(StoreOverLoopback, AHandshakeThroughTwoRouters)
{
    SdkScope sdk;
    zqAddr addrA, addrB;
    std::unique_ptr<zqSocket> sa = openLoopback(addrA), sb = openLoopback(addrB);
    ASSERT_TRUE(sa && sb);
    routertest::Host ha(sa.get(), addrA), hb(sb.get(), addrB);
    Factory fa, fb;
    fa.framed = fb.framed = true;
    zqConnectionStore a, b;
    a.setUnicastFactory(&fa);
    b.setUnicastFactory(&fb);
    ASSERT_TRUE(a.init(&ha.router, zqConnectionStoreConfig()));
    ASSERT_TRUE(b.init(&hb.router, zqConnectionStoreConfig()));
    zqArray<zqAddr> locals;
    locals.pushBack(addrB);
    const zqReference<zqConnection> c =
        a.create(zqReference<zqCommonAddr>(new zqCommonAddr(ha.self, locals, zqAddr(), ZQ_NAT_OPEN)),
                 routertest::sharedID());
    ASSERT_TRUE(c);
    ScriptedConnection* sc = fa.last;
    sc->answers.push_back(Bytes{'I'});
    auto got = [&](const Bytes& what) {
        for (const Bytes& r : sc->received)
            if (r == what)
                return true;
        return false;
    };
    bool echoed = false;
    for (int i = 0; i < 2000 && !(b.getConnectionCount() == 1 && got(Bytes{'A'})); ++i)
    {
        a.receiveAll();
        a.flushAll();
        b.receiveAll();
        b.flushAll();
        if (!echoed && got(Bytes{'a', 'c', 'k'}))
        {
            EXPECT_EQ(b.getConnectionCount(), 0u);
            sc->answers.push_back(Bytes{'E'});
            echoed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(echoed);
    EXPECT_EQ(b.getConnectionCount(), 1u);
    EXPECT_TRUE(got(Bytes{'A'}));
    EXPECT_EQ(sdk.log.count("New incoming connection created."), 1u);
    if (::testing::Test::HasFailure())
        for (const auto& l : sdk.log.lines)
            printf("log: %s %s\n", l.channel.c_str(), l.message.c_str());
    a.startShutdown(true);
    b.startShutdown(true);
}

// Two hosts on 127.0.0.1 whose stores make unicast connections (no factory); A's connection
// to B is made, connected and its messages collected on both sides.
struct LoopbackStores : ::testing::Test
{
    // The router with its associations in reach, to age a key.
    struct Router : zqSocketRouter
    {
        bool ageKey(const zqReference<zqAddrHandle>& handle, uint32_t packets)
        {
            zqDTLSAssociation* a = findAssociation(handle);
            if (a)
                a->setSequenceNumberForTest(packets);
            return a != nullptr;
        }
    };
    struct Side
    {
        explicit Side(zqSocket* socket, const zqAddr& addr)
            : self(routertest::commonAddrOf(addr)), lookup(new routertest::DirectLookup())
        {
            router.setServices(lookup, nullptr);
            router.init(socket, self, zqSocketRouterConfig());
            router.getSecurityKeyMap().registerKey(routertest::sharedID(), routertest::sharedKey());
        }
        ~Side() { router.quit(); }
        zqReference<zqCommonAddr> self;
        routertest::DirectLookup* lookup;
        Router router;
    };
    struct Collect : zqConnectionStoreListener
    {
        bool onMessage(const zqConnectionMessage& m) override
        {
            const zqReference<zqByteBuffer> plain = m.message->getUnencryptedPayload();
            values.push_back(plain ? plain->getData()[0] : -1);
            from = m.connection;
            return true;
        }
        std::vector<int> values;
        zqReference<zqConnection> from;
    };
    using Events = zqtest::ConnectionEvents;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openStores());
        connectToB(2000);
    }
    // The two hosts and their stores, nothing connected.
    void openStores()
    {
        sa = openLoopback(addrA);
        sb = openLoopback(addrB);
        ASSERT_TRUE(sa && sb);
        ha.reset(new Side(sa.get(), addrA));
        hb.reset(new Side(sb.get(), addrB));
        ASSERT_TRUE(a.init(&ha->router, zqConnectionStoreConfig()));
        ASSERT_TRUE(b.init(&hb->router, zqConnectionStoreConfig()));
        a.registerListener(&atA);
        b.registerListener(&atB);
    }
    // A's connection to B, in at most the given passes.
    void connectToB(int passes)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(addrB);
        c = a.create(zqReference<zqCommonAddr>(new zqCommonAddr(ha->self, locals, zqAddr(), ZQ_NAT_OPEN)),
                     routertest::sharedID());
        ASSERT_TRUE(c);
        c->registerListener(&events);
        ASSERT_TRUE(c->connect());
        for (int i = 0; i < passes && c->getStatus() != zqConnection::ZQ_CONNECTION_CONNECTED; ++i)
            pass();
        ASSERT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    }
    void TearDown() override
    {
        if (c)
            c->unregisterListener(&events);
        atB.from = zqReference<zqConnection>();
        a.startShutdown(true);
        b.startShutdown(true);
    }
    void pass()
    {
        a.receiveAll();
        a.dispatchAll();
        a.flushAll();
        b.receiveAll();
        b.dispatchAll();
        b.flushAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static zqReference<zqMessage> oneByte(uint8_t v)
    {
        return zqReference<zqMessage>(new zqMessage(3, nullptr, 0, false, &v, 1));
    }
    // Sends count messages from A numbered from first and waits for B to hold them all.
    void sendAndWait(int first, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(c->send(oneByte(uint8_t(first + i)), true));
        for (int i = 0; i < 3000 && atB.values.size() < size_t(first + count); ++i)
            pass();
    }

    SdkScope sdk;
    zqAddr addrA, addrB;
    std::unique_ptr<zqSocket> sa, sb;
    std::unique_ptr<Side> ha, hb;
    zqConnectionStore a, b;
    Collect atA, atB;
    Events events;
    zqReference<zqConnection> c;
};

// Without a factory the store makes the unicast connection: A's reaches B through the routers,
// B keeps one for the cookie echo, and reliable messages cross both ways in order.
TEST_F(LoopbackStores, UnicastConnectionsCarryMessagesBothWays)
{
    EXPECT_TRUE(dynamic_cast<zqUnicastConnection*>(c.get()));
    EXPECT_EQ(sdk.log.count("New incoming connection created."), 1u);
    sendAndWait(0, 50);
    ASSERT_EQ(atB.values.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(atB.values[size_t(i)], i);
    ASSERT_TRUE(atB.from->send(oneByte(99), true));
    for (int i = 0; i < 2000 && atA.values.empty(); ++i)
        pass();
    ASSERT_EQ(atA.values.size(), 1u);
    EXPECT_EQ(atA.values[0], 99);
    // A graceful stop ends both connections through the shutdown steps.
    atB.from = zqReference<zqConnection>();
    a.startShutdown(false);
    for (int i = 0; i < 2000 && (a.getStatus() != 0 || b.getConnectionCount() != 0); ++i)
        pass();
    EXPECT_EQ(a.getStatus(), 0u);
    EXPECT_EQ(b.getConnectionCount(), 0u);
    EXPECT_EQ(events.text, "cd");
}

// A key that has carried its share of packets is replaced by a new association, as a
// restarted peer's would be; the connection above it goes on, and the datagram the change
// cost is sent again by the reliable window.
TEST_F(LoopbackStores, TheConnectionOutlivesTheKeysRenewal)
{
    sendAndWait(0, 10);
    ASSERT_EQ(atB.values.size(), 10u);
    ASSERT_TRUE(ha->router.ageKey(c->getAddrHandle(), zqDTLSAssociation::kRekeyPackets));
    sendAndWait(10, 40);
    ASSERT_EQ(atB.values.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(atB.values[size_t(i)], i);
    EXPECT_EQ(sdk.log.count("associating again."), 1u);
    EXPECT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    EXPECT_EQ(events.text, "c");
    EXPECT_EQ(b.getConnectionCount(), 1u);
}

// Host A restarts at the same address: B's connection, still in its store, meets a new
// association and a new connection's handshake; it restarts (onReconnect) and carries the new
// connection's messages from the start of their numbers.
TEST_F(LoopbackStores, ARestartedHostIsReconnectedOnTheSameConnection)
{
    sendAndWait(0, 10);
    ASSERT_EQ(atB.values.size(), 10u);
    const zqReference<zqConnection> atBConnection = atB.from;
    Events bEvents;
    atBConnection->registerListener(&bEvents);
    c->unregisterListener(&events);
    c = zqReference<zqConnection>();
    a.startShutdown(true);
    ha.reset(new Side(sa.get(), addrA));
    ASSERT_TRUE(a.init(&ha->router, zqConnectionStoreConfig()));
    a.registerListener(&atA);
    events.text.clear();
    ASSERT_NO_FATAL_FAILURE(connectToB(3000));
    atB.values.clear();
    ASSERT_NO_FATAL_FAILURE(sendAndWait(0, 20));
    ASSERT_EQ(atB.values.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(atB.values[size_t(i)], i);
    EXPECT_EQ(atB.from, atBConnection);
    EXPECT_EQ(bEvents.text, "r");
    EXPECT_EQ(events.text, "c");
    EXPECT_EQ(b.getConnectionCount(), 1u);
    atBConnection->unregisterListener(&bEvents);
}

// Only A's association to B is up (A's connection has not started its handshake): B's create
// for A found the handle resolved and no connection, asked the router to connect it
// ("Address already resolved. Nothing to do.") and handed back nothing. It joins the
// association instead, and its handshake connects both sides.
struct AssociatedStores : LoopbackStores
{
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openStores()); }
    // Whether B's router holds an association to A, named by that peer's address.
    bool associatedAtB(const zqReference<zqCommonAddr>& commonA)
    {
        zqReference<zqAddrHandle> h;
        return hb->router.getAddressMap().findAddrHandle(commonA, routertest::sharedID(), h) && h &&
               hb->router.getStatus(h) == 2u;
    }
};

TEST_F(AssociatedStores, CreateJoinsTheAssociationAPeerOpenedFirst)
{
    zqArray<zqAddr> toB;
    toB.pushBack(addrB);
    c = a.create(zqReference<zqCommonAddr>(new zqCommonAddr(ha->self, toB, zqAddr(), ZQ_NAT_OPEN)),
                 routertest::sharedID());
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->connect());
    // Passes until B's router holds the association A's first datagram opened; B's store then
    // reads nothing more, so A's handshake goes no further there.
    zqArray<zqAddr> toA;
    toA.pushBack(addrA);
    const zqReference<zqCommonAddr> commonA(new zqCommonAddr(hb->self, toA, zqAddr(), ZQ_NAT_OPEN));
    for (int i = 0; i < 2000 && !associatedAtB(commonA); ++i)
    {
        a.receiveAll();
        a.flushAll();
        b.receiveAll();
        b.flushAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(associatedAtB(commonA));
    ASSERT_EQ(b.getConnectionCount(), 0u) << "no handshake finished at B yet";
    const zqReference<zqConnection> fromB =
        b.create(zqReference<zqCommonAddr>(new zqCommonAddr(hb->self, toA, zqAddr(), ZQ_NAT_OPEN)),
                 routertest::sharedID());
    EXPECT_EQ(sdk.log.count("Address already resolved. Nothing to do."), 0u);
    ASSERT_TRUE(fromB);
    EXPECT_EQ(b.getConnectionCount(), 1u);
    EXPECT_EQ(b.create(zqReference<zqCommonAddr>(new zqCommonAddr(hb->self, toA, zqAddr(), ZQ_NAT_OPEN)),
                       routertest::sharedID()),
              fromB)
        << "asked again, the same connection";
    ASSERT_TRUE(fromB->connect());
    for (int i = 0; i < 3000 && fromB->getStatus() != zqConnection::ZQ_CONNECTION_CONNECTED; ++i)
        pass();
    ASSERT_EQ(fromB->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    ASSERT_TRUE(fromB->send(oneByte(5), true));
    for (int i = 0; i < 2000 && atA.values.empty(); ++i)
        pass();
    ASSERT_EQ(atA.values.size(), 1u);
    EXPECT_EQ(atA.values[0], 5);
    EXPECT_EQ(a.getConnectionCount(), 1u);
}

// B asks for A while A asks for B; B's address lookup has not answered when A's association
// reaches B, past the router's check for an endpoint already associated. B's connection stays
// the one both sides use, and the late lookup opens nothing more.
TEST_F(AssociatedStores, CrossedCreatesWhileALookupWaitsEndOnOneConnection)
{
    zqArray<zqAddr> toA, toB;
    toA.pushBack(addrA);
    toB.pushBack(addrB);
    const zqReference<zqCommonAddr> commonA(new zqCommonAddr(hb->self, toA, zqAddr(), ZQ_NAT_OPEN));
    const zqReference<zqConnection> fromB = b.create(commonA, routertest::sharedID());
    ASSERT_TRUE(fromB);
    const zqReference<zqAddrHandle> waiting = fromB->getAddrHandle();
    ASSERT_TRUE(fromB->connect());
    c = a.create(zqReference<zqCommonAddr>(new zqCommonAddr(ha->self, toB, zqAddr(), ZQ_NAT_OPEN)),
                 routertest::sharedID());
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->connect());
    // B reads but runs no pass of its own, so its lookup stays unanswered.
    for (int i = 0; i < 2000 && !associatedAtB(commonA); ++i)
    {
        a.receiveAll();
        a.flushAll();
        b.receiveAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(associatedAtB(commonA));
    // The echo's handler replaced the waiting handle with one of its own; B's connection, kept
    // under the peer's endpoint, takes it with the first datagram it is given.
    zqReference<zqAddrHandle> now;
    ASSERT_TRUE(hb->router.getAddressMap().findAddrHandle(commonA, routertest::sharedID(), now));
    for (int i = 0; i < 3000 && !(fromB->getStatus() == zqConnection::ZQ_CONNECTION_CONNECTED &&
                                  c->getStatus() == zqConnection::ZQ_CONNECTION_CONNECTED);
         ++i)
        pass();
    EXPECT_EQ(fromB->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    EXPECT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    EXPECT_EQ(b.getConnectionCount(), 1u);
    EXPECT_EQ(b.find(waiting), fromB);
    ASSERT_TRUE(c->send(oneByte(8), true));
    for (int i = 0; i < 2000 && atB.values.empty(); ++i)
        pass();
    ASSERT_EQ(atB.values.size(), 1u);
    EXPECT_EQ(atB.from, fromB) << "A's message reached the connection B made";
    atB.from = zqReference<zqConnection>();
    EXPECT_EQ(sdk.log.count("Socket router reports socket idle."), 0u);
    EXPECT_EQ(fromB->getAddrHandle(), now);
}

// B asks for a connection to A after A's connection to B is up: B's store already holds A's,
// under the association A made, and hands it back.
TEST_F(LoopbackStores, CreateToAPeerThatConnectedFirstGivesItsConnection)
{
    ASSERT_TRUE(atB.from || b.getConnectionCount() == 1u);
    ASSERT_NO_FATAL_FAILURE(sendAndWait(0, 1));
    const zqReference<zqConnection> incoming = atB.from;
    ASSERT_TRUE(incoming);
    zqArray<zqAddr> locals;
    locals.pushBack(addrA);
    const zqReference<zqConnection> made =
        b.create(zqReference<zqCommonAddr>(new zqCommonAddr(hb->self, locals, zqAddr(), ZQ_NAT_OPEN)),
                 routertest::sharedID());
    EXPECT_EQ(made, incoming) << "the connection A opened";
    EXPECT_EQ(b.getConnectionCount(), 1u);
    EXPECT_EQ(sdk.log.count("Address already resolved. Nothing to do."), 0u);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->send(oneByte(7), true));
    for (int i = 0; i < 2000 && atA.values.empty(); ++i)
        pass();
    ASSERT_EQ(atA.values.size(), 1u);
    EXPECT_EQ(atA.values[0], 7);
    atB.from = zqReference<zqConnection>();
}

} // namespace
