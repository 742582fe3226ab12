// The lobby's send path against the library calls it is made of, and remote tasks over
// loopback against a bare TCP echo with the same number of messages in flight.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestNet.h"

namespace {
constexpr int kInFlight = 64;
const uint8_t kKey[24] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

// A loopback listener and one accepted connection on each side.
struct TcpPair
{
    TcpPair() { listener = zqtest::listenOnLoopback(&port); }
    ~TcpPair()
    {
        for (int fd : {client, server, listener})
            if (fd >= 0)
                ::close(fd);
    }
    void connectBoth()
    {
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = ::accept(listener, nullptr, nullptr);
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    int listener = -1;
    int client = -1;
    int server = -1;
    uint16_t port = 0;
};

// What one encrypted lobby frame of 200 bytes costs in library calls: the IV digest, the
// HMAC over the signed bytes and the CBC pass, under a cipher started once.
void BM_Ltc_Hmac3Des_200B(benchmark::State& state)
{
    const uint32_t length = 200;
    const uint32_t c = (length + 11) & ~7u;
    std::vector<uint8_t> payload(length, 0x5A);
    std::vector<uint8_t> block(c);
    symmetric_CBC cbc;
    const uint8_t zero[8] = {};
    cbc_start(find_cipher("3des"), zero, kKey, 24, 0, &cbc);
    const int tiger = find_hash("tiger");
    const int sha1 = find_hash("sha1");
    uint32_t counter = 0;
    for (auto _ : state)
    {
        uint8_t iv[24];
        unsigned long ivLength = sizeof iv;
        hash_memory(tiger, reinterpret_cast<const unsigned char*>(&counter), 4, iv, &ivLength);
        memcpy(block.data() + 4, payload.data(), length);
        memset(block.data() + 4 + length, uint8_t(counter), c - 4 - length);
        hmac_state h;
        hmac_init(&h, sha1, kKey, 24);
        hmac_process(&h, block.data() + 5, c - 5);
        uint8_t mac[20];
        unsigned long macLength = sizeof mac;
        hmac_done(&h, mac, &macLength);
        memcpy(block.data(), mac, 4);
        cbc_setiv(iv, 8, &cbc);
        cbc_encrypt(block.data(), block.data(), c, &cbc);
        benchmark::DoNotOptimize(block.data());
        ++counter;
    }
    cbc_done(&cbc);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Ltc_Hmac3Des_200B);

// The same frame through the lobby connection's send: framed, signed and encrypted in place
// in the outgoing buffer. The connection waits on a listener whose queue is full, so its
// pumps find the socket not yet writable and the frames stay queued: the socket's transmit
// is not part of the path measured. A fresh connection takes over before the buffer fills.
void BM_LobbySendEncrypted_200B(benchmark::State& state)
{
    TcpPair pair;
    ::listen(pair.listener, 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(pair.port);
    ::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    zqReference<zqCommonAddr> server(new zqCommonAddr(zqAddr(zqInetAddr::getLoopback(), pair.port)));
    uint8_t info[ZQ_AUTH_INFO_SIZE] = {};
    memcpy(info + ZQ_AUTH_INFO_KEY_OFFSET, kKey, 24);
    zqReference<zqLobbyConnection> connection;
    std::vector<uint8_t> payload(200, 0x5A);
    const int perConnection = int(zqLobbyConnection::kDefaultBufferSize / (200 + 20)) - 1;
    int left = 0;
    for (auto _ : state)
    {
        if (left == 0)
        {
            state.PauseTiming();
            if (connection)
                connection->disconnect();
            connection = new zqLobbyConnection(server, nullptr);
            connection->connect(info);
            left = perConnection;
            state.ResumeTiming();
        }
        if (!connection->send(payload.data(), 200, true))
        {
            state.SkipWithError("send refused");
            break;
        }
        --left;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    if (connection)
        connection->disconnect();
    ::close(filler);
}
BENCHMARK(BM_LobbySendEncrypted_200B);

// The same send with its transmit: the peer accepts and drains on its own thread, so every
// frame also goes through the socket's write (what a game frame pays).
void BM_LobbySendEncrypted_200B_Transmit(benchmark::State& state)
{
    TcpPair pair;
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{-1};
    std::thread drain([&] {
        const int s = ::accept(pair.listener, nullptr, nullptr);
        accepted = s;
        std::vector<uint8_t> b(1 << 16);
        while (!stop && s >= 0)
        {
            pollfd p{s, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(s, b.data(), b.size(), 0) <= 0)
                break;
        }
    });
    zqReference<zqCommonAddr> server(new zqCommonAddr(zqAddr(zqInetAddr::getLoopback(), pair.port)));
    uint8_t info[ZQ_AUTH_INFO_SIZE] = {};
    memcpy(info + ZQ_AUTH_INFO_KEY_OFFSET, kKey, 24);
    zqReference<zqLobbyConnection> connection = new zqLobbyConnection(server, nullptr);
    connection->connect(info);
    for (int i = 0; i < 100000 && connection->getStatus() != ZQ_LOBBY_CONNECTED; ++i)
    {
        uint8_t type = 0;
        zqReference<zqByteBuffer> m;
        connection->getMessageToDispatch(&type, &m);
    }
    std::vector<uint8_t> payload(200, 0x5A);
    for (auto _ : state)
    {
        if (!connection->send(payload.data(), 200, true))
        {
            state.SkipWithError("send refused");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    connection->disconnect();
    stop = true;
    drain.join();
    if (accepted >= 0)
        ::close(accepted);
}
BENCHMARK(BM_LobbySendEncrypted_200B_Transmit);

// 64 messages of 32 bytes out and echoed back per iteration, the echo on its own thread.
void BM_TcpEcho_Loopback(benchmark::State& state)
{
    TcpPair pair;
    pair.connectBoth();
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        std::vector<uint8_t> b(1 << 16);
        while (!stop)
        {
            pollfd p{pair.server, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(pair.server, b.data(), b.size(), 0);
            if (n <= 0)
                break;
            ::send(pair.server, b.data(), size_t(n), MSG_NOSIGNAL);
        }
    });
    uint8_t message[32] = {};
    std::vector<uint8_t> in(1 << 16);
    for (auto _ : state)
    {
        for (int i = 0; i < kInFlight; ++i)
            ::send(pair.client, message, sizeof message, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof message * kInFlight)
        {
            const ssize_t n = ::recv(pair.client, in.data(), in.size(), 0);
            if (n <= 0)
                break;
            got += size_t(n);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInFlight);
    stop = true;
    ::shutdown(pair.client, SHUT_RDWR);
    echo.join();
}
BENCHMARK(BM_TcpEcho_Loopback)->UseRealTime();

// 64 remote tasks launched and completed per iteration against the lobby test server on its
// own thread.
void lobbyTasks(benchmark::State& state, bool encrypt)
{
    zqtest::LobbyAccount account;
    account.word = 1;
    account.ivSeed = 2;
    memcpy(account.sessionKey, kKey, 24);
    account.sessionKey[0] ^= uint8_t(encrypt ? 0x40 : 0x20);
    zqtest::LobbyServer server;
    server.setAccount(account);
    server.setEncrypted(encrypt);
    server.start(0);
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        while (!stop)
            server.pump(1);
    });
    zqLobbyServiceOptions options;
    options.allowPlain = true;
    zqLobbyService* service = zqMemory::create<zqLobbyService>();
    service->setOptions(options);
    uint8_t info[ZQ_AUTH_INFO_SIZE];
    account.toAuthInfo(info);
    service->connect(zqAddr(zqInetAddr::getLoopback(), server.getPort()), info, encrypt);
    for (int i = 0; i < 100000 && !service->getTaskManager(); ++i)
        service->pump();
    zqReference<zqRemoteTask> tasks[kInFlight];
    for (auto _ : state)
    {
        zqRemoteTaskManager* manager = service->getTaskManager();
        if (!manager)
        {
            state.SkipWithError("not connected");
            break;
        }
        for (auto& t : tasks)
        {
            zqByteBuffer request(16, true);
            zqTaskRequestBuffer::writeTaskHeader(request, zqtest::kTestService, zqtest::kTaskOk);
            request.write(uint32_t(0));
            manager->launchTask(t, request);
        }
        while (tasks[kInFlight - 1]->getStatus() == ZQ_PENDING && service->getStatus() == ZQ_LOBBY_CONNECTED)
        {
            service->pump();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInFlight);
    for (auto& t : tasks)
        t = nullptr;
    zqMemory::destroy(service);
    stop = true;
    serving.join();
}
void BM_LobbyTasks_Plain(benchmark::State& state)
{
    lobbyTasks(state, false);
}
void BM_LobbyTasks_Encrypted(benchmark::State& state)
{
    lobbyTasks(state, true);
}
BENCHMARK(BM_LobbyTasks_Plain)->UseRealTime();
BENCHMARK(BM_LobbyTasks_Encrypted)->UseRealTime();
} // namespace
