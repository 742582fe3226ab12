// Relay packets come from peers: each input is read as every relay packet kind, and what reads
// is fed to a route manager as the relay router would (route lists, latencies, loads). Nothing
// may read past the input, and the manager's lists stay within their caps.
#include <cstdint>

#include "online/zqCore/zqCore.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqRelay/zqPacket/zqRelayPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    static zqReference<zqCommonAddr> own = routertest::commonAddrOf(zqAddr("198.51.100.1:1000"));
    static zqRelayRouteManager manager;
    static const zqEndpoint peer(routertest::commonAddrOf(zqAddr("198.51.100.2:2000")), routertest::sharedID());
    static uint32_t runs = 0;
    if (size > ZQ_RELAY_PACKET_BUFFER)
        return 0;
    const uint32_t n = uint32_t(size);
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    zqRelayForward forward;
    if (forward.deserialize(data, n, own, &payload, &length) && (payload < data || payload + length > data + n))
        __builtin_trap();
    zqRelayFinal final;
    if (final.deserialize(data, n, own, &payload, &length) && (payload < data || payload + length > data + n))
        __builtin_trap();
    if (++runs % 512 == 0)
        manager.clear();
    manager.addDirectConnection(peer);
    manager.setPeerRelayLoad(peer, 10);
    zqRelayRouteAdd add;
    if (add.deserialize(data, n, own))
        for (uint32_t i = 0; i < add.getEndpoints().getSize(); ++i)
            manager.addRoute(peer, add.getEndpoints()[i]);
    zqRelayRouteRemove remove;
    if (remove.deserialize(data, n, own))
        for (uint32_t i = 0; i < remove.getEndpoints().getSize(); ++i)
            manager.removeRoute(peer, remove.getEndpoints()[i]);
    zqRelayerInfo info(ZQ_RELAYER_INFO_REPLY);
    if (info.deserialize(data, n, own))
    {
        for (uint32_t i = 0; i < info.getEntries().getSize(); ++i)
            manager.setLatency(info.getEntries()[i].m_target, peer, info.getEntries()[i].m_latency);
        manager.setPeerRelayLoad(peer, info.getLoad());
    }
    manager.calculateRoutes();
    if (manager.getRouteCount() > zqRelayRouteManager::kMaxRoutesPerPeer + 1)
        __builtin_trap();
    return 0;
}
