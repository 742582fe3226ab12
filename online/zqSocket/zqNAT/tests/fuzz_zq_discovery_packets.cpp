// Discovery packets come from any host: every reader, both servers and both clients take each
// input without a crash or a read past it. The servers answer over in-memory sockets; the
// NAT-type client is walked through its tests with the input as every answer, and may only
// ever take a second address a server can have.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqSocket/zqMemorySocket.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"
#include "online/zqSocket/zqNAT/zqPacket/zqDiscoveryPackets.h"

namespace {
const zqAddr kServer("198.51.100.10:3074");
const zqAddr kSecond("198.51.100.20:3074");
const zqAddr kSecondBoth("198.51.100.20:3075");
const zqAddr kHost("192.0.2.5:5000");

struct World
{
    World() : serverSocket(kServer, 8), hostSocket(kHost, 8) {}
    zqMemorySocket serverSocket, hostSocket;
    zqIPDiscoveryServer ipServer;
    zqNATTypeDiscoveryServer natServer;
};

void readAll(const uint8_t* data, uint32_t size)
{
    zqIPDiscoveryPacket a;
    zqIPDiscoveryReply b;
    zqNATTypeDiscoveryPacket c;
    zqNATTypeDiscoveryReply d;
    uint32_t end = 0;
    if (a.deserialize(data, size, 0, &end) && end > size)
        __builtin_trap();
    if (b.deserialize(data, size, 0, &end) && end > size)
        __builtin_trap();
    if (c.deserialize(data, size, 0, &end) && end > size)
        __builtin_trap();
    if (d.deserialize(data, size, 0, &end) && end > size)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    static World world;
    (void)started;
    if (size == 0 || size > ZQ_MAX_DATAGRAM_SIZE)
        return 0;
    const uint32_t n = uint32_t(size);
    readAll(data, n);
    world.ipServer.acceptPacket(&world.serverSocket, kHost, data, n, data[0]);
    world.natServer.acceptPacket(&world.serverSocket, kHost, data, n, data[0]);

    zqIPDiscoveryClient ip;
    ip.init(&world.hostSocket, kServer, zqIPDiscoveryConfig());
    ip.pump(kServer, data, int(n));

    zqNATTypeDiscoveryClient nat;
    nat.init(&world.hostSocket, kServer, zqNATTypeDiscoveryConfig());
    const zqAddr senders[] = {kServer, kSecondBoth, kSecond, nat.getSecondaryAddr()};
    for (const zqAddr& from : senders)
    {
        if (!nat.isRunning())
            break;
        nat.pump(from, data, int(n));
        if (nat.getStatus() >= 2 && !zqNATTypeDiscoveryClient::isUsableSecondary(nat.getSecondaryAddr(), kServer))
            __builtin_trap();
    }
    if (nat.getStatus() > 5)
        __builtin_trap();
    nat.quit();
    world.serverSocket.clear();
    world.hostSocket.clear();
    return 0;
}
