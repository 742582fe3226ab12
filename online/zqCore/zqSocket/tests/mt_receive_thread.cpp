/*
 * Drives zqReceiveThread over real loopback datagrams, first by hand and then on a worker thread.
 * The first test calls receiveOnce itself, so the queue's content is known at each check. The
 * second runs the same body under zqWorkerThread and measures how long stop and join take. In
 * both, an inner block ends the sockets and the queue before sdk.stop() is checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>
#include <cstring>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
zqAddr loopbackPort(uint16_t port)
{
    return zqAddr(zqInetAddr::getLoopback(), port);
}
} // namespace

TEST(ReceiveThread, QueuesUpToTheLimitAndHandsOutInOrder)
{
    SdkScope sdk;
    {
        zqSocket socket;
        ASSERT_TRUE(socket.create(false, false));
        ASSERT_EQ(socket.bind(zqAddr("127.0.0.1:0")), 1);
        zqSocket sender;
        ASSERT_TRUE(sender.create(false, false));
        const zqAddr to = loopbackPort(socket.getLocalPort());

        // 1000 bytes: records of 300 + 16 fit three times (948); a fourth would reach 1264.
        zqReceiveThread body(socket.getHandle(), 1000);
        uint8_t payload[300];
        for (int i = 0; i < 4; ++i)
        {
            // The fill byte is the datagram's index, so the first byte read back tells which one
            // came out of the queue.
            memset(payload, i, sizeof payload);
            ASSERT_EQ(sender.sendTo(to, payload, sizeof payload), 300);
            body.receiveOnce();
        }
        EXPECT_EQ(body.getQueuedBytes(), 3u * 316u);
        EXPECT_EQ(sdk.log.count("zqReceiveThread::run: buffer too small, packet discarded"), 1u);

        uint8_t small[10];
        zqAddr from;
        // A queued datagram of 300 bytes does not fit in 10: the call reports it and removes it,
        // so number 0 is gone and the next read yields number 1.
        EXPECT_EQ(body.receiveFrom(from, small, sizeof small), ZQ_SOCKET_MESSAGE_TOO_BIG); // lost
        uint8_t big[400];
        EXPECT_EQ(body.receiveFrom(from, big, sizeof big), 300);
        EXPECT_EQ(big[0], 1); // the following datagram
        EXPECT_TRUE(from.getAddress().isLoopback());
        body.clear();
        EXPECT_EQ(body.receiveFrom(from, big, sizeof big), ZQ_SOCKET_WOULD_BLOCK);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ReceiveThread, StopsWithinThePollTimeWhileNothingArrives)
{
    SdkScope sdk;
    {
        zqSocket socket;
        ASSERT_TRUE(socket.create(true, false)); // blocking: a plain receive would never return
        ASSERT_EQ(socket.bind(zqAddr("127.0.0.1:0")), 1);
        zqSocket sender;
        ASSERT_TRUE(sender.create(false, false));
        // Declared after the socket and before the worker: on scope exit the worker is destroyed
        // first, then this body, then the socket whose handle it was given.
        zqReceiveThread body(socket.getHandle(), 64 * 1024);
        zqWorkerThread worker(&body, 0, 0);
        ASSERT_TRUE(worker.start(nullptr, 0));
        EXPECT_FALSE(worker.start(nullptr, 0)); // already running
        ASSERT_EQ(sender.sendTo(loopbackPort(socket.getLocalPort()), "ping", 4), 4);
        char buffer[8];
        zqAddr from;
        int got = ZQ_SOCKET_WOULD_BLOCK;
        // Polls for the worker's delivery with at most 400 sleeps of 5 ms, about 2 s, so a lost
        // datagram fails the test instead of hanging it.
        for (int i = 0; i < 400 && got == ZQ_SOCKET_WOULD_BLOCK; ++i)
        {
            got = body.receiveFrom(from, buffer, sizeof buffer);
            if (got == ZQ_SOCKET_WOULD_BLOCK)
                usleep(5000);
        }
        EXPECT_EQ(got, 4);
        const auto start = std::chrono::steady_clock::now();
        // The queue has been drained and no more datagrams are sent, so the thread has to notice
        // the stop request without traffic to wake it.
        worker.stop();
        worker.join();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT(waited, std::chrono::seconds(2)); // used to wait for the next datagram
        EXPECT_FALSE(worker.isRunning());
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
