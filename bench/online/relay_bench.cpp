// The relay route manager's recalculation, which runs on every relay router pump and after
// every route add, remove and probe reply: 8 direct peers, each listing 64 targets (the cap),
// all of them reachable through every peer.
#include <benchmark/benchmark.h>

#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqRelay/zqRelayRouteManager.h"

namespace {

void BM_RelayCalculateRoutes(benchmark::State& state)
{
    zqRelayRouteManager m;
    const uint32_t peers = uint32_t(state.range(0));
    std::vector<zqEndpoint> direct, targets;
    for (uint32_t p = 0; p < peers; ++p)
        direct.emplace_back(routertest::commonAddrOf(zqAddr(zqInetAddr("198.51.100.1"), uint16_t(1000 + p))),
                            routertest::sharedID());
    for (uint32_t t = 0; t + 1 < zqRelayRouteManager::kMaxRoutesPerPeer; ++t)
        targets.emplace_back(routertest::commonAddrOf(zqAddr(zqInetAddr("203.0.113.1"), uint16_t(2000 + t))),
                             routertest::sharedID());
    for (uint32_t p = 0; p < peers; ++p)
    {
        m.addDirectConnection(direct[p]);
        m.setPeerRelayLoad(direct[p], 10 + p);
        m.setLatency(direct[p], direct[p], uint16_t(40 + p));
        for (uint32_t t = 0; t < targets.size(); ++t)
        {
            m.addRoute(direct[p], targets[t]);
            m.setLatency(targets[t], direct[p], uint16_t(100 + (t * 7 + p * 13) % 50));
        }
    }
    for (auto _ : state)
        m.calculateRoutes();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RelayCalculateRoutes)->Arg(1)->Arg(8);

} // namespace
