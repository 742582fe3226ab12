/*
 * Lets relay routers exchange datagrams inside one process, without real sockets. Each host owns a
 * queue in a shared Net, found by its address and port: sendTo appends to the receiver's queue and
 * receiveFrom takes from the host's own. RelayHost wires a router to such a socket, and drain
 * collects what the router delivers. The Net is held by plain pointer and must outlive its hosts.
 */
#pragma once
// Relay test support: an in-memory network of sockets addressed by zqAddr (any host can send
// to any), and a host that runs a relay router over one of them.
#include <deque>
#include <map>
#include <vector>

#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqRelay/zqRelaySocketRouter.h"

namespace relaytest {

struct Datagram
{
    zqAddr from;
    std::vector<uint8_t> bytes;
};

struct Net
{
    std::map<uint64_t, std::deque<Datagram>> queues;
    static uint64_t key(const zqAddr& a) { return uint64_t(a.getAddress().getValue()) << 16 | a.getPort(); }
};

class HubSocket : public zqSocket
{
public:
    HubSocket(Net* net, const zqAddr& self) : m_net(net), m_self(self) {}
    int sendTo(const zqAddr& to, const void* data, uint32_t length) override
    {
        // As with UDP, loss is silent: a datagram to an unregistered address or to a queue already
        // holding 512 is dropped, yet the full length is returned.
        auto it = m_net->queues.find(Net::key(to));
        if (it != m_net->queues.end() && it->second.size() < 512)
            it->second.push_back({m_self, std::vector<uint8_t>((const uint8_t*)data, (const uint8_t*)data + length)});
        return int(length);
    }
    int receiveFrom(zqAddr& from, void* buffer, uint32_t size) override
    {
        std::deque<Datagram>& q = m_net->queues[Net::key(m_self)];
        if (q.empty())
            return ZQ_SOCKET_WOULD_BLOCK;
        Datagram d = q.front();
        q.pop_front();
        from = d.from;
        // A datagram longer than the buffer is cut and its rest is lost: 300 bytes read into 100
        // return 100.
        const uint32_t n = uint32_t(d.bytes.size()) < size ? uint32_t(d.bytes.size()) : size;
        if (n > 0)
            memcpy(buffer, d.bytes.data(), n);
        return int(n);
    }
    bool create(bool, bool) override { return true; }
    bool close() override { return true; }

private:
    Net* m_net;
    zqAddr m_self;
};

struct RelayHost
{
    RelayHost(Net* net, const char* addr)
        : self(zqAddr(addr)), socket(net, self), common(routertest::commonAddrOf(self)),
          lookup(new routertest::DirectLookup())
    {
        // The lookup creates the empty queue. Until then, datagrams sent to this address are
        // dropped.
        net->queues[Net::key(self)];
        router.setServices(lookup, nullptr);
        router.init(&socket, common, zqSocketRouterConfig());
        router.getSecurityKeyMap().registerKey(routertest::sharedID(), routertest::sharedKey());
    }
    zqReference<zqAddrHandle> handleFor(const RelayHost& peer)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(peer.self);
        zqReference<zqCommonAddr> c(new zqCommonAddr(common, locals, zqAddr(), ZQ_NAT_OPEN));
        zqReference<zqAddrHandle> h;
        router.getAddressMap().getAddrHandle(c, routertest::sharedID(), h);
        return h;
    }
    zqEndpoint endpoint() const { return zqEndpoint(common, routertest::sharedID()); }
    // Reads everything queued; the data delivered, with the handles they came under.
    void drain()
    {
        // One call makes at most 64 receives, so the loop ends even if traffic keeps coming.
        for (int i = 0; i < 64; ++i)
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqReference<zqAddrHandle> h;
            const int n = router.receiveFrom(h, buffer, sizeof buffer);
            // 0 counts as a delivered empty datagram; only a negative result ends the loop.
            if (n >= 0)
                delivered.push_back({h, std::vector<uint8_t>(buffer, buffer + n)});
            else
                return;
        }
    }
    struct Delivered
    {
        zqReference<zqAddrHandle> handle;
        std::vector<uint8_t> bytes;
    };
    // Members are built in this order and destroyed in reverse: socket needs self, and router must
    // go before the socket it uses.
    zqAddr self;
    HubSocket socket;
    zqReference<zqCommonAddr> common;
    routertest::DirectLookup* lookup; // owned by the router
    zqRelaySocketRouter router;
    std::vector<Delivered> delivered;
};

} // namespace relaytest
