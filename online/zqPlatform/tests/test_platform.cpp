#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqPlatform/zqPlatformRandom.h"
#include "online/zqPlatform/zqPlatformSocket.h"
#include "online/zqPlatform/zqPlatformThread.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/zqTestLog.h"

TEST(PlatformTime, TimersFollowTheInjectedClockAndStampsTheWallClock)
{
    FakeTime::Scope fake(5'000'000'000ull); // 5 s
    EXPECT_EQ(zqPlatformTime::getMonotonicTimeStamp(), 5'000'000u);
    const uint32_t start = zqPlatformTime::getMilliseconds();
    zqPlatformTime::sleep(121'000); // steps the fake clock at once
    EXPECT_EQ(zqPlatformTime::getSecondsBetween(start, zqPlatformTime::getMilliseconds()), 121u);
    EXPECT_FLOAT_EQ(zqPlatformTime::getElapsedSeconds(1'000'000, 3'500'000), 2.5f);
    // Wall-clock stamps are seconds since 1970: far past the fake clock's value.
    EXPECT_GT(zqPlatformTime::getTimeStamp(), 1'600'000'000ull * 1'000'000ull);
    // Millisecond counters wrap; differences across the wrap stay right.
    EXPECT_EQ(zqPlatformTime::getSecondsBetween(0xFFFFFC18u, 2000u), 3u);
}

namespace {
long gShortReads = 0;
long shortRead(void* buffer, size_t count)
{
    ++gShortReads;
    if (gShortReads > 1)
        return 0; // the source gives nothing more
    memset(buffer, 0xAB, count / 2);
    return long(count / 2);
}
long failingRead(void*, size_t)
{
    errno = EIO;
    return -1;
}
} // namespace

TEST(PlatformRandom, OnlyAFullReadCounts)
{
    unsigned char bytes[64] = {};
    EXPECT_EQ(zqPlatformRandom::getRandomBytes(bytes, sizeof bytes), 64);
    zqtest::CaptureOutput log;
    log.addChannel("");
    // A short read used to be reported as success with half the buffer unset.
    zqPlatformRandom::setReadFunction(&shortRead);
    EXPECT_EQ(zqPlatformRandom::getRandomBytes(bytes, sizeof bytes), -1);
    zqPlatformRandom::setReadFunction(&failingRead);
    EXPECT_EQ(zqPlatformRandom::getRandomBytes(bytes, sizeof bytes), -1);
    zqPlatformRandom::setReadFunction(nullptr);
    EXPECT_EQ(log.countAtLeast(ZQ_LOG_LEVEL_ERROR), 2u);
    unsigned char large[4096];
    EXPECT_EQ(zqPlatformRandom::getRandomBytes(large, sizeof large), 4096);
}

namespace {
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);
}

TEST(PlatformSocket, DatagramBindInUseKeepsTheSocketOtherFailuresCloseIt)
{
    zqSocketHandle first = zqPlatformSocket::create(false, false);
    ASSERT_GE(first, 0);
    ASSERT_EQ(zqPlatformSocket::bind(first, kLoopback, 0), 1);
    const uint16_t port = zqPlatformSocket::getLocalPort(first);
    zqSocketHandle second = zqPlatformSocket::create(false, false);
    EXPECT_EQ(zqPlatformSocket::bind(second, kLoopback, port), ZQ_SOCKET_ADDRESS_IN_USE);
    EXPECT_GE(second, 0);
    // An address this host does not have: refused for another reason, handle closed.
    zqSocketHandle third = zqPlatformSocket::create(false, false);
    EXPECT_EQ(zqPlatformSocket::bind(third, inet_addr("203.0.113.9"), 0), ZQ_SOCKET_ERROR);
    EXPECT_EQ(third, ZQ_INVALID_SOCKET_HANDLE);
    zqSocketHandle none = ZQ_INVALID_SOCKET_HANDLE;
    EXPECT_EQ(zqPlatformSocket::bind(none, kLoopback, 0), ZQ_SOCKET_INVALID_HANDLE);

    const uint64_t sentBefore = zqPlatformTraffic::getDatagramsSent();
    EXPECT_EQ(zqPlatformSocket::sendTo(second, kLoopback, port, "ping", 4), 4);
    EXPECT_EQ(zqPlatformTraffic::getDatagramsSent(), sentBefore + 1);
    ASSERT_EQ(zqPlatformSocket::waitReadable(first, 2000), 1);
    char buffer[16];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    EXPECT_EQ(zqPlatformSocket::receiveFrom(first, &from, &fromPort, buffer, sizeof buffer), 4);
    EXPECT_EQ(from, kLoopback);
    EXPECT_EQ(fromPort, zqPlatformSocket::getLocalPort(second));
    EXPECT_EQ(zqPlatformSocket::receiveFrom(first, &from, &fromPort, buffer, sizeof buffer), ZQ_SOCKET_WOULD_BLOCK);
    EXPECT_TRUE(zqPlatformSocket::close(first));
    EXPECT_EQ(first, ZQ_INVALID_SOCKET_HANDLE);
    EXPECT_TRUE(zqPlatformSocket::close(first));
    zqPlatformSocket::close(second);
}

TEST(PlatformSocket, StreamConnectReceiveAndPeerClose)
{
    zqSocketHandle listener = zqPlatformStreamSocket::create(true);
    ASSERT_EQ(zqPlatformStreamSocket::bindAndListen(listener, kLoopback, 0), 1);
    const uint16_t port = zqPlatformSocket::getLocalPort(listener);

    zqSocketHandle client = zqPlatformStreamSocket::create(false);
    const int first = zqPlatformStreamSocket::connect(client, kLoopback, port);
    EXPECT_TRUE(first == ZQ_SOCKET_WOULD_BLOCK || first == 1);
    zqSocketHandle server = ZQ_INVALID_SOCKET_HANDLE;
    ASSERT_TRUE(zqPlatformStreamSocket::accept(listener, &server, nullptr, nullptr));
    for (int i = 0; i < 200 && !zqPlatformStreamSocket::isWritable(client); ++i)
        usleep(5000);
    EXPECT_TRUE(zqPlatformStreamSocket::isWritable(client));
    EXPECT_EQ(zqPlatformStreamSocket::connect(client, kLoopback, port), 1); // EISCONN is success

    char buffer[8];
    EXPECT_EQ(zqPlatformStreamSocket::receive(client, buffer, sizeof buffer), ZQ_SOCKET_WOULD_BLOCK);
    EXPECT_EQ(zqPlatformStreamSocket::send(server, "hi", 2), 2);
    zqPlatformStreamSocket::close(server);
    int got = ZQ_SOCKET_WOULD_BLOCK;
    for (int i = 0; i < 200 && got == ZQ_SOCKET_WOULD_BLOCK; ++i)
    {
        got = zqPlatformStreamSocket::receive(client, buffer, sizeof buffer);
        if (got == ZQ_SOCKET_WOULD_BLOCK)
            usleep(5000);
    }
    EXPECT_EQ(got, 2);
    got = ZQ_SOCKET_WOULD_BLOCK;
    for (int i = 0; i < 200 && got == ZQ_SOCKET_WOULD_BLOCK; ++i)
    {
        got = zqPlatformStreamSocket::receive(client, buffer, sizeof buffer);
        if (got == ZQ_SOCKET_WOULD_BLOCK)
            usleep(5000);
    }
    EXPECT_EQ(got, 0); // the peer closed
    // Sending to a closed peer reports a code and never raises SIGPIPE.
    int sent = 0;
    for (int i = 0; i < 50 && sent >= 0; ++i)
        sent = zqPlatformStreamSocket::send(client, "x", 1);
    EXPECT_LT(sent, 0);
    zqPlatformStreamSocket::close(client);
    zqPlatformStreamSocket::close(listener);
}

TEST(PlatformSocket, WritableTestTakesDescriptorsPast1023)
{
    // select() could not look at these; poll can.
    std::vector<int> fillers;
    const int base = open("/dev/null", O_RDONLY);
    ASSERT_GE(base, 0);
    fillers.push_back(base);
    int fd = -1;
    while ((fd = dup(base)) >= 0 && fd < 1100)
        fillers.push_back(fd);
    if (fd >= 0)
        fillers.push_back(fd);
    zqSocketHandle client = zqPlatformStreamSocket::create(false);
    if (client < 1024)
        GTEST_SKIP() << "the descriptor limit is too low";
    zqSocketHandle listener = zqPlatformStreamSocket::create(true);
    ASSERT_EQ(zqPlatformStreamSocket::bindAndListen(listener, kLoopback, 0), 1);
    zqPlatformStreamSocket::connect(client, kLoopback, zqPlatformSocket::getLocalPort(listener));
    bool writable = false;
    for (int i = 0; i < 200 && !writable; ++i)
    {
        writable = zqPlatformStreamSocket::isWritable(client);
        if (!writable)
            usleep(5000);
    }
    EXPECT_TRUE(writable);
    zqPlatformStreamSocket::close(client);
    zqPlatformStreamSocket::close(listener);
    for (int f : fillers)
        close(f);
}

TEST(PlatformSocket, HostLookupCopiesUpToTheCapacity)
{
    sockaddr_in addresses[6]{};
    addrinfo nodes[6]{};
    for (int i = 0; i < 6; ++i)
    {
        addresses[i].sin_family = AF_INET;
        addresses[i].sin_addr.s_addr = htonl(0x0A000001u + i);
        nodes[i].ai_family = AF_INET;
        nodes[i].ai_addr = reinterpret_cast<sockaddr*>(&addresses[i]);
        nodes[i].ai_next = i < 5 ? &nodes[i + 1] : nullptr;
    }
    uint32_t out[4] = {};
    EXPECT_EQ(zqPlatformSocket::copyAddresses(nodes, out, 4), 4u);
    EXPECT_EQ(ntohl(out[0]), 0x0A000001u);
    EXPECT_EQ(ntohl(out[3]), 0x0A000004u);

    uint32_t found[4] = {};
    EXPECT_GE(zqPlatformSocket::getHostByName("127.0.0.1", found, 4), 1u);
    EXPECT_EQ(found[0], kLoopback);
}
