#pragma once
// What the tests that run SDK peers on the test network share: a socket made in a host's
// namespace, the address a peer publishes, and the wait for every peer's public address.
#include <fcntl.h>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "tests/netlab/zqNetLab.h"

namespace zqnetlab
{

// A zqSocket over a UDP socket made (and bound) in a host's namespace; it closes it.
class NamespaceSocket : public zqSocket
{
public:
    explicit NamespaceSocket(int fd)
    {
        m_handle = fd;
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
};

// The common address of a host's peer on the port, as it publishes it from what discovery found.
inline zqReference<zqCommonAddr> publishedAddr(const Node& host, uint16_t port, const zqIPDiscoveryClient& ip)
{
    zqArray<zqAddr> locals;
    locals.pushBack(zqAddr(zqInetAddr(host.getAddress().c_str()), port));
    return zqReference<zqCommonAddr>(new zqCommonAddr(locals, ip.getPublicAddress(), ZQ_NAT_MODERATE));
}

// Hands up to 64 waiting datagrams to discovery; with untilDone it stops once discovery has ended.
inline void pumpDiscovery(zqSocket& socket, zqIPDiscoveryClient& ip, bool untilDone)
{
    for (int i = 0; i < 64; ++i)
    {
        if (untilDone && ip.getStatus() != zqIPDiscoveryClient::ZQ_IPDISCOVERY_RUNNING)
            return;
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr sender;
        const int n = socket.receiveFrom(sender, buffer, sizeof buffer);
        ip.pump(sender, buffer, n);
        if (n < 0)
            return;
    }
}

// Hands every peer's datagrams to it (pump) until no discovery is running, in counted rounds.
template <class Peers, class Pump> void discoverAll(Peers& peers, Pump pump)
{
    bool discovering = true;
    for (int i = 0; i < 2000 && discovering; ++i)
    {
        discovering = false;
        for (auto& p : peers)
        {
            pump(*p);
            discovering = discovering || p->ip.getStatus() == zqIPDiscoveryClient::ZQ_IPDISCOVERY_RUNNING;
        }
        zqPlatformTime::sleep(1);
    }
}

} // namespace zqnetlab
