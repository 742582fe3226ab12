// The unicast connection end to end: reliable 1,200-byte messages from one store to another
// over two routers on 127.0.0.1 (secure association, UDP loopback, both windows, the
// acknowledgements back), against BM_DtlsProtectUnprotect/1200, the protection alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "online/zqConnection/tests/support_loopback.h"
#include "online/zqConnection/zqConnectionStore.h"
#include "online/zqConnection/zqUnicastConnection.h"
#include "online/zqSocket/tests/support_router.h"

namespace
{
using namespace routertest;
using zqtest::openLoopback;

// Counts what the receiving store delivers. The benchmark compares this count with its own sends
// to know how much is in flight and whether a pass made progress.
struct Counter : zqConnectionStoreListener
{
    bool onMessage(const zqConnectionMessage&) override
    {
        ++received;
        return true;
    }
    int64_t received = 0;
};

void BM_ConnThroughputLoopback(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    zqAddr addrA, addrB;
    std::unique_ptr<zqSocket> sa = openLoopback(addrA), sb = openLoopback(addrB);
    if (!sa || !sb)
    {
        state.SkipWithError("no loopback socket");
        return;
    }
    // Each host works on a raw pointer to its socket. Being declared after the sockets, the hosts
    // are destroyed before them.
    Host ha(sa.get(), addrA), hb(sb.get(), addrB);
    zqConnectionStore a, b;
    a.init(&ha.router, zqConnectionStoreConfig());
    b.init(&hb.router, zqConnectionStoreConfig());
    Counter counter;
    b.registerListener(&counter);
    zqArray<zqAddr> locals;
    locals.pushBack(addrB);
    const zqReference<zqConnection> c =
        a.create(zqReference<zqCommonAddr>(new zqCommonAddr(ha.self, locals, zqAddr(), ZQ_NAT_OPEN)), sharedID());
    // One turn of both ends on the calling thread. Flushing a before b receives lets a message
    // cross within a single pass, and flushing b last sends out what its receiving and dispatching
    // produced; a picks that up at the start of the next pass.
    auto pass = [&]
    {
        a.receiveAll();
        a.flushAll();
        b.receiveAll();
        b.dispatchAll();
        b.flushAll();
    };
    if (c)
        c->connect();
    // The handshake advances only through these passes. The bound turns a connection that never
    // completes into a reported error instead of an endless loop.
    for (int i = 0; i < 100000 && c && c->getStatus() != zqConnection::ZQ_CONNECTION_CONNECTED; ++i)
        pass();
    if (!c || c->getStatus() != zqConnection::ZQ_CONNECTION_CONNECTED)
    {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<uint8_t> body(size, 0);
    // Sends accepted so far. Sent minus received is the backlog, topped up to 64: with 100 sent
    // and 40 received, 60 are outstanding and four more go out, unless send refuses earlier.
    int64_t sent = 0;
    bool stalled = false;
    for (auto _ : state)
    {
        // Enough queued to keep the windows full; the sends are part of the cost.
        while (sent - counter.received < 64 &&
               c->send(zqReference<zqMessage>(new zqMessage(1, body.data(), size, true, nullptr, 0)), true))
            ++sent;
        // An iteration ends at the first pass that delivers something, and that pass may deliver
        // several messages at once.
        const int64_t before = counter.received;
        for (int i = 0; i < 100000 && counter.received == before; ++i)
            pass();
        if (counter.received == before)
        {
            stalled = true;
            break;
        }
    }
    if (stalled)
        state.SkipWithError("the connection stalled");
    // Items are the messages delivered, not the iterations, because one iteration can cover more
    // than one. Messages still in flight at the end are left out.
    state.SetItemsProcessed(counter.received);
    state.SetBytesProcessed(counter.received * int64_t(size));
    a.startShutdown(true);
    b.startShutdown(true);
}
BENCHMARK(BM_ConnThroughputLoopback)->Arg(1200)->UseRealTime();
} // namespace
