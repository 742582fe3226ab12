/*
 * Tests the datagram and stream sockets on loopback, then zqTestSocket, which adds packet loss and
 * latency on top. Servers bind to port 0 and the peer asks getLocalPort where to send, so runs do
 * not collide on a fixed port. Waits for real traffic are bounded polls, while simulated latency
 * runs on a fake clock that the tests move by hand. Sockets live in an inner block, so they are
 * gone when sdk.stop() is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqSocket/zqTestSocket.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
const zqAddr kLoopback0("127.0.0.1:0");

zqAddr loopbackPort(uint16_t port)
{
    return zqAddr(zqInetAddr::getLoopback(), port);
}

// Waits (a bounded number of polls) for a datagram on a plain socket.
int receiveWithin(zqSocket& s, zqAddr& from, void* buffer, uint32_t size)
{
    int result = ZQ_SOCKET_WOULD_BLOCK;
    // At most 200 waits of 10 ms, about 2 s. A result other than would-block, an error included,
    // ends the loop at once.
    for (int i = 0; i < 200 && result == ZQ_SOCKET_WOULD_BLOCK; ++i)
    {
        zqPlatformSocket::waitReadable(s.getHandle(), 10);
        result = s.receiveFrom(from, buffer, size);
    }
    return result;
}
} // namespace

TEST(Sockets, DatagramCreateTwiceKeepsTheFirstAndEmptyReceiveWouldBlock)
{
    SdkScope sdk;
    {
        zqSocket s;
        ASSERT_TRUE(s.create(false, false));
        const zqSocketHandle first = s.getHandle();
        EXPECT_FALSE(s.create(false, false));
        EXPECT_EQ(sdk.log.count("zqSocket::create(), already created."), 1u);
        EXPECT_EQ(s.getHandle(), first);
        ASSERT_EQ(s.bind(kLoopback0), 1);
        zqAddr from("9.9.9.9:9");
        char buffer[8];
        EXPECT_EQ(s.receiveFrom(from, buffer, sizeof buffer), ZQ_SOCKET_WOULD_BLOCK);
        // A receive that finds nothing leaves the sender's address as the caller had it.
        EXPECT_EQ(from, zqAddr("9.9.9.9:9"));
        EXPECT_TRUE(s.close());
        EXPECT_EQ(s.getHandle(), ZQ_INVALID_SOCKET_HANDLE);
        EXPECT_EQ(sdk.log.count("Socket not yet created."), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Sockets, StreamCreateTwiceClosesTheReplacedHandleAndFailedListenResets)
{
    SdkScope sdk;
    {
        zqStreamSocket s;
        ASSERT_TRUE(s.create(false));
        const zqSocketHandle first = s.getHandle();
        ASSERT_TRUE(s.create(false));
        EXPECT_EQ(sdk.log.count("zqStreamSocket::create(), already created."), 1u);
        // The first descriptor used to stay open with nothing owning it; closed, it is the
        // lowest free number and the new socket gets it again.
        EXPECT_EQ(s.getHandle(), first);
        s.close();

        zqStreamSocket listener;
        ASSERT_TRUE(listener.create(true));
        ASSERT_EQ(listener.listen(kLoopback0), 1);
        zqStreamSocket clash;
        ASSERT_TRUE(clash.create(true));
        EXPECT_EQ(clash.listen(zqAddr("203.0.113.7:1")), ZQ_SOCKET_ERROR);
        EXPECT_FALSE(clash.isCreated());
        EXPECT_TRUE(clash.close()); // nothing to close

        zqStreamSocket client;
        ASSERT_TRUE(client.create(false));
        // A non-blocking connect may finish at once on loopback or still be pending, so both
        // results are accepted.
        const int first_connect = client.connect(loopbackPort(listener.getLocalPort()));
        EXPECT_TRUE(first_connect == ZQ_SOCKET_WOULD_BLOCK || first_connect == 1);
        zqStreamSocket server;
        zqAddr peer;
        ASSERT_TRUE(listener.accept(server, &peer));
        EXPECT_TRUE(peer.getAddress().isLoopback());
        for (int i = 0; i < 200 && !client.isWritable(); ++i)
            usleep(5000);
        // Once the socket is writable, a second connect to the same address reports the finished
        // connection as 1.
        EXPECT_EQ(client.connect(loopbackPort(listener.getLocalPort())), 1);
        EXPECT_EQ(client.send("abc", 3), 3);
        char buffer[8];
        int got = ZQ_SOCKET_WOULD_BLOCK;
        for (int i = 0; i < 200 && got == ZQ_SOCKET_WOULD_BLOCK; ++i)
        {
            zqPlatformSocket::waitReadable(server.getHandle(), 10);
            got = server.receive(buffer, sizeof buffer);
        }
        EXPECT_EQ(got, 3);
        client.close();
        server.close();
        listener.close();
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(TestSocket, LossRatiosAndTheLatencyWalk)
{
    SdkScope sdk;
    {
        zqSocket receiver;
        ASSERT_TRUE(receiver.create(false, false));
        ASSERT_EQ(receiver.bind(kLoopback0), 1);
        const zqAddr to = loopbackPort(receiver.getLocalPort());

        zqTestSocket lossy(3);
        ASSERT_TRUE(lossy.create(false, false));
        lossy.setPacketLoss(1.0f);
        // A lost packet still looks sent to the caller: the result is the full length, and nothing
        // is left in the outgoing queue.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(lossy.sendTo(to, "x", 1), 1);
        EXPECT_EQ(lossy.getOutgoingCount(), 0u);

        zqTestSocket walk(11);
        // The arguments are the lower bound, the upper bound and the starting value, as the next
        // checks show.
        walk.setLatency(0.1f, 0.5f, 0.2f);
        EXPECT_FLOAT_EQ(walk.getCurrentLatency(), 0.2f);
        for (int i = 0; i < 200; ++i)
        {
            const float before = walk.getCurrentLatency();
            walk.stepLatency();
            const float after = walk.getCurrentLatency();
            EXPECT_GE(after, 0.1f - 1e-6f);
            EXPECT_LE(after, 0.5f + 1e-6f);
            const float step = after - before;
            // A step is +0.03 or -0.01, except where a bound cuts it short: from 0.49 a step up
            // ends at 0.5, a change of 0.01.
            const bool up = std::abs(step - 0.03f) < 1e-5f || (after == 0.5f && step >= 0);
            const bool down = std::abs(step + 0.01f) < 1e-5f || (after == 0.1f && step <= 0);
            EXPECT_TRUE(up || down) << step;
        }

        // The clock stands still from here, so with a latency of at least 1 s no packet can fall
        // due before close.
        FakeTime::Scope fake(1'000'000'000ull);
        zqTestSocket delayed(5);
        ASSERT_TRUE(delayed.create(false, false));
        delayed.setPacketLoss(0.0f);
        delayed.setLatency(1.0f, 3.0f, 2.0f);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(delayed.sendTo(to, &i, sizeof i), int(sizeof i));
        EXPECT_EQ(delayed.getOutgoingCount(), 10u); // nothing due yet: never dropped at ratio 0
        EXPECT_TRUE(delayed.close());                // everything goes out at once
        EXPECT_EQ(delayed.getOutgoingCount(), 0u);
        std::vector<int> got;
        for (int i = 0; i < 10; ++i)
        {
            // Starts at -1, a value that is never sent, so a received value is easy to tell from
            // an untouched one.
            int v = -1;
            zqAddr from;
            ASSERT_EQ(receiveWithin(receiver, from, &v, sizeof v), int(sizeof v));
            got.push_back(v);
        }
        EXPECT_EQ(got.size(), 10u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(TestSocket, DueTimesOrderTheHeapAndIncomingWaits)
{
    SdkScope sdk;
    {
        // Two stores queued at different times: the one due first comes first, whenever asked.
        zqTestSocket::PacketStore early, late;
        // The stamps alone would give the opposite order. Taken as microseconds, early is due at
        // 5.0 + 0.5 = 5.5 s and late at 1.0 + 5.0 = 6.0 s.
        early.timeStamp = 5'000'000;
        early.delay = 0.5f;
        late.timeStamp = 1'000'000;
        late.delay = 5.0f;
        EXPECT_TRUE(early < late);
        EXPECT_FALSE(late < early);

        FakeTime::Scope fake(10'000'000'000ull);
        zqSocket sender;
        ASSERT_TRUE(sender.create(false, false));
        zqTestSocket receiver(9);
        ASSERT_TRUE(receiver.create(false, false));
        ASSERT_EQ(receiver.bind(kLoopback0), 1);
        // Equal bounds pin the latency at 2 s, so the walk cannot move the due time.
        receiver.setLatency(2.0f, 2.0f, 2.0f);
        ASSERT_EQ(sender.sendTo(loopbackPort(receiver.getLocalPort()), "hello", 5), 5);
        // Waits in real time until the datagram has arrived; otherwise the would-block below could
        // mean an empty socket and not a held packet.
        zqPlatformSocket::waitReadable(receiver.getHandle(), 2000);
        char buffer[16];
        zqAddr from;
        EXPECT_EQ(receiver.receiveFrom(from, buffer, sizeof buffer), ZQ_SOCKET_WOULD_BLOCK); // held 2 s
        EXPECT_EQ(receiver.getIncomingCount(), 1u);
        FakeTime::gNanoseconds += 2'000'000'000ull;
        // The packet is due now, but its 5 bytes do not fit in 2. It is dropped from the queue,
        // which is why the last read finds "again" and not "hello".
        EXPECT_EQ(receiver.receiveFrom(from, buffer, 2), ZQ_SOCKET_MESSAGE_TOO_BIG);
        sender.sendTo(loopbackPort(receiver.getLocalPort()), "again", 5);
        zqPlatformSocket::waitReadable(receiver.getHandle(), 2000);
        // This call takes the datagram from the socket into the held queue; it has to come before
        // the clock moves, so that the next 2 s count towards its delay.
        EXPECT_EQ(receiver.receiveFrom(from, buffer, sizeof buffer), ZQ_SOCKET_WOULD_BLOCK);
        FakeTime::gNanoseconds += 2'000'000'000ull;
        EXPECT_EQ(receiver.receiveFrom(from, buffer, sizeof buffer), 5);
        EXPECT_EQ(memcmp(buffer, "again", 5), 0);
        EXPECT_TRUE(from.getAddress().isLoopback());
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
