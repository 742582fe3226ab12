// The socket router's receive path over an in-memory socket: a data packet of an associated
// peer read, matched to its association, checked and opened in the datagram's buffer (against
// BM_DtlsUnprotectOnly, the open alone), and a flood of inits from many sources, with the
// router's default buckets and with every init answered.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <vector>

#include "online/zqCore/zqMemory/zqMallocMemory.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSHeader.h"

namespace {
using namespace routertest;

void BM_RouterReceiveDispatch(benchmark::State& state)
{
    constexpr uint32_t kBatch = 2048;
    zqMemorySocket sa(zqAddr("198.51.100.1:1000"), kBatch), sb(zqAddr("198.51.100.2:2000"), kBatch);
    sa.link(&sb);
    sb.link(&sa);
    Host a(&sa, sa.getAddr()), b(&sb, sb.getAddr());
    const zqReference<zqAddrHandle> toB = a.handleFor(sb.getAddr());
    a.router.connect(toB);
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    for (int i = 0; i < 20; ++i)
    {
        a.router.pump();
        b.router.pump();
        zqReference<zqAddrHandle> h;
        while (a.router.receiveFrom(h, buffer, sizeof buffer) >= 0)
        {
        }
        while (b.router.receiveFrom(h, buffer, sizeof buffer) >= 0)
        {
        }
    }
    if (a.router.getStatus(toB) != ZQ_SOCKET_CONNECTED)
    {
        state.SkipWithError("no association");
        return;
    }
    const std::vector<uint8_t> p = payload(uint16_t(state.range(0) - 2), 0);
    int64_t delivered = 0;
    for (auto _ : state)
    {
        if (sb.getQueued() == 0)
        {
            state.PauseTiming();
            for (uint32_t i = 0; i < kBatch; ++i)
                a.router.sendTo(toB, p.data(), uint32_t(p.size()));
            state.ResumeTiming();
        }
        zqReference<zqAddrHandle> h;
        delivered += b.router.receiveFrom(h, buffer, sizeof buffer) > 0;
    }
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_RouterReceiveDispatch)->Arg(100);

zqAddr floodSource(uint32_t i)
{
    return zqAddr(zqInetAddr(htonl(0xC6336400u + (i & 0xFF))), uint16_t(1024 + (i >> 8)));
}

// Arg 0: the default buckets (most inits go unanswered); arg 1: every init answered.
void BM_InitFloodResponder(benchmark::State& state)
{
    zqSocketRouterConfig config;
    if (state.range(0))
    {
        config.m_initAcksPerSecond = config.m_initAckBurst = 1e9f;
        config.m_initAcksPerSourcePerSecond = config.m_initAckSourceBurst = 1e9f;
    }
    zqMemorySocket socket(zqAddr("198.51.100.2:2000"), 1);
    Host host(&socket, socket.getAddr(), config);
    zqDTLSInit init;
    init.m_secID = sharedID();
    uint8_t bytes[ZQ_DTLS_INIT_SIZE];
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t n = 0;
    zqReference<zqAddrHandle> h;
    // One warm-up pass, so the table of source buckets and the log are at their size.
    for (uint32_t i = 0; i < 1024; ++i)
    {
        init.m_initTag = uint16_t(i);
        init.serialize(bytes, sizeof bytes, 0, nullptr);
        socket.push(floodSource(i), bytes, sizeof bytes);
        host.router.receiveFrom(h, buffer, sizeof buffer);
    }
    const uint64_t heapBefore = zqMallocMemory::getOutstandingBytes();
    const uint32_t sentBefore = socket.getSentCount();
    for (auto _ : state)
    {
        init.m_initTag = uint16_t(++n);
        init.serialize(bytes, sizeof bytes, 0, nullptr);
        socket.push(floodSource(n), bytes, sizeof bytes);
        host.router.receiveFrom(h, buffer, sizeof buffer);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["heap_growth_bytes"] = double(zqMallocMemory::getOutstandingBytes() - heapBefore);
    state.counters["answered"] = double(socket.getSentCount() - sentBefore) / double(state.iterations());
    state.counters["associations"] = double(host.router.getAssociationCount());
}
BENCHMARK(BM_InitFloodResponder)->Arg(0)->Arg(1);
} // namespace
