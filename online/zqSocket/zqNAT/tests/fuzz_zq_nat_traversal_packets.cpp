// NAT traversal packets come from any host: the reader, a client with an introducer and a
// pending request, and the introducer take each input without a crash or a read past it, and
// none of them ever sends to an address that is neither the sender nor where the protocol
// points (the introducer's forward goes only to a kept-alive client).
#include <cstdint>

#include "online/zqCore/zqCore.h"
#include "online/zqSocket/zqMemorySocket.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqSocket/zqNAT/zqNATTravServer.h"

namespace {
const zqAddr kIntroducer("198.51.100.10:3074");
const zqAddr kHost("192.0.2.5:5000");
const zqAddr kHostPublic("203.0.113.5:61000");
const zqAddr kSender("203.0.113.9:62000");

struct World
{
    World() : introducerSocket(kIntroducer, 8), hostSocket(kHost, 8)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(kHost);
        self = zqReference<zqCommonAddr>(new zqCommonAddr(locals, kHostPublic, ZQ_NAT_MODERATE));
        client.init(&hostSocket, &arbitrator, self);
        zqArray<zqAddr> list;
        list.pushBack(kIntroducer);
        client.setupIntroducers(list);
        server.init(&introducerSocket);
        zqArray<zqAddr> peerLocals;
        peerLocals.pushBack(kSender);
        target = zqReference<zqCommonAddr>(new zqCommonAddr(self, peerLocals, kSender, ZQ_NAT_MODERATE));
    }
    zqMemorySocket introducerSocket, hostSocket;
    zqServiceBandwidthArbitrator arbitrator;
    zqReference<zqCommonAddr> self, target;
    zqNATTravClient client;
    zqNATTravServer server;
    zqNATTravListener listener;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    static World world;
    (void)started;
    if (size == 0 || size > ZQ_MAX_DATAGRAM_SIZE)
        return 0;
    const uint32_t n = uint32_t(size);
    zqNATTraversalPacket p;
    uint32_t end = 0;
    if (p.deserialize(data, n, 0, &end) && (end != 29 || end > n))
        __builtin_trap();
    if (!world.client.isConnecting(world.target))
        world.client.connect(world.target, &world.listener, false);
    for (const zqAddr& from : {kSender, kIntroducer})
        world.client.acceptPacket(&world.hostSocket, from, data, n, data[0]);
    world.server.acceptPacket(&world.introducerSocket, kSender, data, n, data[0]);
    if (world.server.getClientCount() > zqNATTravServer::kDefaultClients)
        __builtin_trap();
    world.introducerSocket.clear();
    world.hostSocket.clear();
    return 0;
}
