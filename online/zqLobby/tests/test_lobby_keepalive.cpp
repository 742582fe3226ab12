// The lobby connection's keep-alive when the stream socket takes only part of it: the rest
// must follow before the next frame, or the server reads every later frame from the wrong
// byte. The kernel seldom cuts a 4-byte write, so this program's own send() cuts one on
// request and passes every other call through.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqLobby/zqLobbyConnection.h"
#include "online/zqtest/zqTestLog.h"
#include "online/zqtest/zqTestNet.h"

namespace {
// Armed: the next write of a whole keep-alive (4 zero bytes) sends its first byte only.
std::atomic<bool> g_cutKeepAlive{false};
std::atomic<int> g_cutsMade{0};
} // namespace

extern "C" ssize_t send(int fd, const void* data, size_t length, int flags)
{
    using Send = ssize_t (*)(int, const void*, size_t, int);
    static const Send real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "send"));
    static const uint8_t keepAlive[4] = {0, 0, 0, 0};
    if (length == sizeof keepAlive && std::memcmp(data, keepAlive, sizeof keepAlive) == 0 &&
        g_cutKeepAlive.exchange(false))
    {
        ++g_cutsMade;
        length = 1;
    }
    return real(fd, data, length, flags);
}

namespace {

std::vector<uint8_t> readBytes(int fd, size_t n)
{
    std::vector<uint8_t> out;
    while (out.size() < n)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0)
            break;
        uint8_t b[64];
        const ssize_t k = ::recv(fd, b, n - out.size() < sizeof b ? n - out.size() : sizeof b, 0);
        if (k <= 0)
            break;
        out.insert(out.end(), b, b + k);
    }
    return out;
}

TEST(LobbyKeepAlive, APartlyWrittenKeepAliveIsFinishedBeforeTheNextFrame)
{
    zqtest::SdkScope sdk;
    {
        FakeTime::Scope clock;
        uint16_t port = 0;
        const int listener = zqtest::listenOnLoopback(&port);
        ASSERT_GE(listener, 0);
        zqReference<zqCommonAddr> server(new zqCommonAddr(zqAddr(zqInetAddr::getLoopback(), port)));
        zqReference<zqLobbyConnection> connection(new zqLobbyConnection(server, nullptr));
        connection->setTimes(40000, 120000);
        uint8_t info[ZQ_AUTH_INFO_SIZE] = {};
        ASSERT_TRUE(connection->connect(info));
        const int peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        for (int i = 0; i < 200 && connection->getStatus() != ZQ_LOBBY_CONNECTED; ++i)
        {
            uint8_t type = 0;
            zqReference<zqByteBuffer> message;
            connection->getMessageToDispatch(&type, &message);
        }
        ASSERT_EQ(connection->getStatus(), ZQ_LOBBY_CONNECTED);

        FakeTime::gNanoseconds += 41ull * 1000000000ull;
        g_cutsMade = 0;
        g_cutKeepAlive = true;
        EXPECT_TRUE(connection->pump());
        EXPECT_EQ(g_cutsMade.load(), 1);
        const uint8_t byte = 7;
        EXPECT_TRUE(connection->send(&byte, 1, false));
        // The whole keep-alive, then the plain frame (size 2: flag and byte).
        EXPECT_EQ(readBytes(peer, 10), (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 0, 7}));
        EXPECT_EQ(connection->getStatus(), ZQ_LOBBY_CONNECTED);
        g_cutKeepAlive = false;
        connection->disconnect();
        ::close(peer);
        ::close(listener);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

} // namespace
