// The services' speed goals: the HTTP worker against a plain curl_easy_perform into the same
// buffer, the lobby step plus GET against the GET alone, stats rows read from a reply against
// a memcpy of the same fields, and the bandwidth upload against a raw sendto loop.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqContentStreaming/zqContentStreaming.h"
#include "online/zqLobby/zqHTTPWrapper/zqHTTPWrapper.h"
#include "online/zqLobby/zqLSGServices/zqBandwidthTestClient.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqLobby/zqStats/zqStats.h"
#include "online/zqtest/zqTestBandwidthServer.h"
#include "online/zqtest/zqTestHTTPServer.h"
#include "online/zqtest/zqTestLobbyServer.h"

namespace {
// The SDK started, again each time: another file's benchmark scope quits it at its end, and
// with interleaved repetitions any benchmark may come after one.
struct SdkOn
{
    // There is no destructor to match, so the SDK stays up when the scope ends. The test keeps a
    // nested or repeated use from starting it twice.
    SdkOn()
    {
        if (!zqCore::isStarted())
            zqCore::init(1);
    }
};

std::vector<uint8_t> filler(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7);
    return v;
}

struct Content
{
    Content()
    {
        server.start();
        server.putFile("/f8", filler(8 << 20));
        server.putFile("/f1", filler(1 << 20));
    }
    zqtest::HTTPServer server;
};

Content& content()
{
    // Has to run on every call, ahead of the static: c is built once, on the first call, but the
    // SDK may have been stopped between two calls.
    SdkOn sdk;
    static Content c;
    return c;
}

void httpDownload(benchmark::State& state, const char* path, size_t size)
{
    Content& c = content();
    zqHTTPWrapper* http = zqMemory::create<zqHTTPWrapper>();
    std::vector<uint8_t> buffer(size);
    const std::string url = c.server.url(path);
    for (auto _ : state)
    {
        http->startDownload(url.c_str(), buffer.data(), buffer.size(), nullptr, 1, 0, 0);
        // The transfer runs off this thread, so the wait spins with a yield; a sleep would add its
        // own granularity to the measured time.
        while (!http->isIdle())
            std::this_thread::yield();
        if (http->getStatus() != ZQ_HTTP_DONE)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    zqMemory::destroy(http);
}

void BM_HttpDownload_8MiB(benchmark::State& state)
{
    httpDownload(state, "/f8", 8 << 20);
}
// Wall time, because this thread mostly waits for the transfer and its own CPU time would not show
// how long the download took.
BENCHMARK(BM_HttpDownload_8MiB)->UseRealTime();

void BM_HttpDownload_1MiB(benchmark::State& state)
{
    httpDownload(state, "/f1", 1 << 20);
}
BENCHMARK(BM_HttpDownload_1MiB)->UseRealTime();

struct Sink
{
    uint8_t* data;
    size_t at;
};
// libcurl calls this for each chunk of size * n bytes and takes a different return value as a
// write error that ends the transfer. Chunks are appended at s->at, so the buffer must be as large
// as the whole body, 8 MiB for /f8.
size_t sinkWrite(char* p, size_t size, size_t n, void* user)
{
    Sink* s = static_cast<Sink*>(user);
    memcpy(s->data + s->at, p, size * n);
    s->at += size * n;
    return size * n;
}

void BM_CurlEasy_8MiB(benchmark::State& state)
{
    Content& c = content();
    std::vector<uint8_t> buffer(8 << 20);
    const std::string url = c.server.url("/f8");
    for (auto _ : state)
    {
        // A new handle in each iteration has no open connection to reuse, so connecting is part of
        // every measured download.
        CURL* e = curl_easy_init();
        Sink sink{buffer.data(), 0};
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &sinkWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        if (curl_easy_perform(e) != CURLE_OK)
            state.SkipWithError("download failed");
        curl_easy_cleanup(e);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_CurlEasy_8MiB)->UseRealTime();

// A lobby logged in to the local server as `account`, the start of each lobby benchmark.
zqLobbyService* connectedLobby(zqtest::LobbyServer& server, const zqtest::LobbyAccount& account)
{
    zqLobbyService* lobby = zqMemory::create<zqLobbyService>();
    uint8_t info[160];
    account.toAuthInfo(info);
    lobby->connect(zqAddr(zqInetAddr::getLoopback(), server.getPort()), info, true);
    // Client and server share this thread, so they are pumped in turn; waiting on one alone would
    // leave the other unable to answer. After 400 rounds the lobby is returned whatever its
    // status. The caller owns it and must give it to zqMemory::destroy.
    for (int i = 0; i < 400 && lobby->getStatus() != ZQ_LOBBY_CONNECTED; ++i)
    {
        lobby->pump();
        server.pump(1);
    }
    return lobby;
}

// The lobby's metadata step and the GET, pumped as a game frame loop would (no frame pacing).
void BM_ContentDownload_1MiB(benchmark::State& state)
{
    SdkOn sdk;
    zqtest::HTTPServer http;
    http.start();
    zqtest::LobbyServer server;
    zqtest::LobbyAccount account;
    // The server's account and the client's auth info both come from this object, so the key must
    // be filled in before either is made from it.
    for (int i = 0; i < 24; ++i)
        account.sessionKey[i] = uint8_t(i * 5 + 3);
    account.userID = 1;
    server.setAccount(account);
    server.setContentServer(&http);
    server.start(0);
    const uint64_t id = server.addPublisherFile("pack", 1, filler(1 << 20));
    zqLobbyService* lobby = connectedLobby(server, account);
    zqContentStreaming* cs = lobby->getContentStreaming();
    std::vector<uint8_t> buffer(1 << 20);
    zqFileMetaData meta;
    for (auto _ : state)
    {
        zqReference<zqRemoteTask> task;
        cs->downloadPublisherFile(task, id, buffer.data(), uint32_t(buffer.size()), &meta);
        // Waits for both the task and the content operation to end, so that the next iteration
        // does not start on a busy service. A null task ends the wait at once and is reported as a
        // failure below.
        while (task && (task->getStatus() == ZQ_PENDING || cs->getOperation() != ZQ_CONTENT_NONE))
        {
            lobby->pump();
            server.pump(0);
            cs->pump();
        }
        if (!task || task->getStatus() != ZQ_DONE)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    // Destroyed by hand while the two servers still exist; as locals they go only when the
    // function returns.
    zqMemory::destroy(lobby);
}
BENCHMARK(BM_ContentDownload_1MiB)->UseRealTime();

// A reply of 100 stats rows.
std::vector<uint8_t> rowsReply()
{
    // The field order must stay the one that deserialize and the offsets in BM_PlainRows_Read100
    // expect. Row 0 is 1000, 50000, 1, player0 and 0. With a one-byte tag per field and the zero
    // after the name it takes 9 + 9 + 9 + 9 + 5 = 41 bytes.
    zqtest::WireWriter w;
    for (uint32_t i = 0; i < 100; ++i)
        w.u64(1000 + i).i64(int64_t(50000 - i)).u64(i + 1).text("player" + std::to_string(i)).u32(i);
    return w.bytes;
}

void BM_StatsRows_Read100(benchmark::State& state)
{
    SdkOn sdk;
    const std::vector<uint8_t> bytes = rowsReply();
    std::vector<zqStatsInfo> rows(100);
    for (auto _ : state)
    {
        zqReference<zqByteBuffer> b(new zqByteBuffer(bytes.data(), uint32_t(bytes.size())));
        for (zqStatsInfo& r : rows)
            r.deserialize(b);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StatsRows_Read100);

// The same fields copied out of the same bytes, with the copy of the reply the buffer makes.
void BM_PlainRows_Read100(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = rowsReply();
    struct Row
    {
        uint64_t entity;
        int64_t rating;
        uint64_t rank;
        char name[64];
        uint32_t extra;
    };
    std::vector<Row> rows(100);
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), bytes.data(), bytes.size());
        const uint8_t* p = copy.data();
        for (Row& r : rows)
        {
            // Each field begins with a one-byte tag, which puts the three values at 1, 10 and 19
            // and the name, after its own tag, at 28.
            memcpy(&r.entity, p + 1, 8);
            memcpy(&r.rating, p + 10, 8);
            memcpy(&r.rank, p + 19, 8);
            p += 28;
            // At most 63 characters are copied, which leaves room for the terminator in name. p
            // moves on by the full length all the same, so the next field is still found after a
            // longer name.
            const size_t n = strnlen(reinterpret_cast<const char*>(p), 63);
            memcpy(r.name, p, n);
            r.name[n] = 0;
            p += strlen(reinterpret_cast<const char*>(p)) + 1;
            memcpy(&r.extra, p + 1, 4);
            p += 5;
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PlainRows_Read100);

// 10,000 packets of 1288 bytes to a loopback server, sent at once (send duration 0).
void BM_BandwidthUpload_10k(benchmark::State& state)
{
    SdkOn sdk;
    zqSettings settings = zqGetSettings();
    settings.bandwidthAllowLoopback = true;
    zqSetSettings(settings);
    zqtest::BandwidthServer udp;
    udp.start();
    udp.params.numPackets = 10000;
    udp.params.sendDuration = 0;
    zqtest::LobbyServer server;
    zqtest::LobbyAccount account;
    for (int i = 0; i < 24; ++i)
        account.sessionKey[i] = uint8_t(i * 3 + 1);
    server.setAccount(account);
    server.setBandwidthServer(&udp);
    server.start(0);
    zqLobbyService* lobby = connectedLobby(server, account);
    for (auto _ : state)
    {
        state.PauseTiming();
        zqBandwidthTestClient client;
        client.init(lobby);
        client.start(0);
        // Relies on the order of the state values: those before uploading are the setup, which
        // stays out of the timing. An error also ends the loop, and the packet count below then
        // reports it.
        while (client.getState() < ZQ_BANDWIDTH_TEST_UPLOADING && client.getLastError() == 0)
        {
            lobby->pump();
            server.pump(0);
            client.pump();
        }
        state.ResumeTiming();
        // With a send duration of 0 this single call has to send all 10,000 packets. It is the
        // step being measured, and a smaller count is a failure.
        client.pump();
        if (client.getPacketsSent() != 10000)
            state.SkipWithError("upload failed");
        state.PauseTiming();
        udp.pump();
        state.ResumeTiming();
    }
    zqMemory::destroy(lobby);
}
BENCHMARK(BM_BandwidthUpload_10k)->UseRealTime();

void BM_RawSendto_10k(benchmark::State& state)
{
    zqtest::BandwidthServer udp;
    udp.start();
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(udp.getPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<uint8_t> packet(1288, 1);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < 10000; ++i)
        {
            // The packet's index goes into its first four bytes, so each datagram differs while
            // the rest of the buffer is reused.
            memcpy(packet.data(), &i, 4);
            sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        // The server takes in what has arrived outside the timing, as in the SDK's upload
        // benchmark, so only the sending is compared.
        state.PauseTiming();
        udp.pump();
        state.ResumeTiming();
    }
    close(s);
}
BENCHMARK(BM_RawSendto_10k)->UseRealTime();
} // namespace
