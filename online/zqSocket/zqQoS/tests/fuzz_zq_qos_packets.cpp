// The QoS probe reads datagrams from any host: each input is read as both packets and offered
// to a listening probe (which takes every sender as a known peer) from its probed target's
// address and from a stranger's. Nothing may read past the input or grow without bound.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqQoS/zqQoSProbe.h"

namespace {
struct Everyone : zqKnownPeers
{
    bool isKnownPeer(const zqAddr&) const override { return true; }
};

struct World
{
    World() : socket(zqAddr("198.51.100.1:1000"), 64)
    {
        probe.init(&socket, &lookup, &arbitrator);
        probe.setKnownPeers(&everyone);
        const uint8_t data[4] = {1, 2, 3, 4};
        probe.listen(routertest::sharedID(), data, sizeof data);
    }
    zqMemorySocket socket;
    routertest::DirectLookup lookup;
    zqServiceBandwidthArbitrator arbitrator;
    Everyone everyone;
    zqQoSProbe probe;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    static World world;
    if (size > ZQ_MAX_DATAGRAM_SIZE)
        return 0;
    zqQoSRequestPacket request;
    request.deserialize(data, uint32_t(size), 0, nullptr);
    zqQoSReplyPacket reply;
    if (reply.deserialize(data, uint32_t(size), 0, nullptr) && reply.getDataSize() > ZQ_QOS_MAX_REPLY_DATA)
        __builtin_trap();
    const uint8_t type = size ? data[0] : 0;
    world.probe.acceptPacket(&world.socket, zqAddr("198.51.100.2:2000"), data, uint32_t(size), type);
    world.probe.acceptPacket(&world.socket, zqAddr("203.0.113.9:9"), data, uint32_t(size), type);
    world.socket.clear();
    world.arbitrator.refill(409);
    return 0;
}
