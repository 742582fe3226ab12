/*
 * Lets router tests run without a real address lookup service. A Host builds its router with a
 * DirectLookup and registers the shared ID and key, so two Hosts can associate with each other.
 * Connecting queues a request in the lookup, and the next pump of the lookup answers it through
 * the listener with the target's first local address, or with a failure if it has none.
 */
#pragma once
// Router test support: an address lookup that finds a peer at its first local address at the
// next pump, and a host (router, keys, common address) over a real or an in-memory socket.
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqSocket/zqMemorySocket.h"
#include "online/zqSocket/zqSocketRouter.h"

namespace routertest {

class DirectLookup : public zqAddrLookupService
{
public:
    bool init(zqSocket*, zqServiceBandwidthArbitrator*, const zqReference<zqCommonAddr>&) override
    {
        m_initialized = true;
        return true;
    }
    bool quit() override
    {
        m_initialized = false;
        return true;
    }
    bool isInitialized() const override { return m_initialized; }
    void pump() override
    {
        std::vector<Request> due;
        // The queue is emptied before the listeners are called, because a listener may call
        // connect or cancelConnect, which change m_requests. A request added during a callback
        // waits for the next pump.
        due.swap(m_requests);
        for (Request& r : due)
            if (r.target->getLocalAddrs().getSize())
                r.listener->onNATAddrDiscovery(r.target, r.target->getLocalAddrByIndex(0));
            else
                r.listener->onNATAddrDiscoveryFailed(r.target);
    }
    bool connect(const zqReference<zqCommonAddr>& target, zqNATTravListener* listener, bool) override
    {
        m_requests.push_back({target, listener});
        return true;
    }
    void cancelConnect(const zqReference<zqCommonAddr>& target) override
    {
        // Targets are compared by value, so an equal address in another object also matches. Only
        // the first match is cancelled, and without a match no one is told.
        for (size_t i = 0; i < m_requests.size(); ++i)
            if (*m_requests[i].target == *target)
            {
                // Copied because erase invalidates the element, and erased before the callback so
                // that the listener finds the request gone and may connect again.
                Request r = m_requests[i];
                m_requests.erase(m_requests.begin() + long(i));
                r.listener->onNATAddrDiscoveryFailed(r.target);
                return;
            }
    }
    bool isConnecting(const zqReference<zqCommonAddr>& target) const override
    {
        for (const Request& r : m_requests)
            if (target && *r.target == *target)
                return true;
        return false;
    }
    void updateLocalCommonAddr(const zqReference<zqCommonAddr>&) override {}
    bool hasIntroducers() const override { return false; }
    bool setupIntroducers(const zqArray<zqAddr>&) override { return true; }
    bool traversedRecently(const zqAddr& addr) const override
    {
        for (const zqAddr& a : recent)
            if (a == addr)
                return true;
        return false;
    }
    // Filled by a test to choose the addresses that traversedRecently confirms; while it is empty
    // the answer is false for every address.
    std::vector<zqAddr> recent;
    bool acceptPacket(zqSocket*, zqAddr, const uint8_t*, uint32_t, uint8_t type) override
    {
        // Counts refused packets too: offering types 0 and 13 leaves 2 here, though only 13 is
        // accepted.
        ++offered;
        return type >= 10 && type <= 19;
    }
    uint32_t offered = 0;

private:
    struct Request
    {
        zqReference<zqCommonAddr> target;
        zqNATTravListener* listener;
    };
    std::vector<Request> m_requests;
    bool m_initialized = false;
};

inline zqSecurityID sharedID()
{
    const uint8_t b[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    return zqSecurityID(b);
}

inline zqSecurityKey sharedKey()
{
    zqSecurityKey key;
    // Gives bytes 0x70 to 0x7f. The loopback test searches the log for 70717273, so a change here
    // must be made there too.
    for (uint32_t i = 0; i < 16; ++i)
        key.getBytes()[i] = uint8_t(0x70 + i);
    return key;
}

inline zqReference<zqCommonAddr> commonAddrOf(const zqAddr& addr)
{
    zqArray<zqAddr> locals;
    locals.pushBack(addr);
    return zqReference<zqCommonAddr>(new zqCommonAddr(locals, zqAddr(), ZQ_NAT_OPEN));
}

// One host: a router over the given socket, the shared pair registered.
struct Host
{
    Host(zqSocket* socket, const zqAddr& addr, const zqSocketRouterConfig& config = zqSocketRouterConfig())
        : self(commonAddrOf(addr)), lookup(new DirectLookup())
    {
        // The lookup has to be in place before init, and the router owns it from here on, so Host
        // has no delete for it.
        router.setServices(lookup, nullptr);
        router.init(socket, self, config);
        router.getSecurityKeyMap().registerKey(sharedID(), sharedKey());
    }
    // The handle under which this host names another.
    zqReference<zqAddrHandle> handleFor(const zqAddr& peer)
    {
        // The peer is described relative to self and paired with sharedID. Since the map keeps one
        // handle per endpoint, asking again for the same peer gives the same handle.
        zqArray<zqAddr> locals;
        locals.pushBack(peer);
        zqReference<zqCommonAddr> common(new zqCommonAddr(self, locals, zqAddr(), ZQ_NAT_OPEN));
        zqReference<zqAddrHandle> h;
        router.getAddressMap().getAddrHandle(common, sharedID(), h);
        return h;
    }
    zqReference<zqCommonAddr> self;
    DirectLookup* lookup; // owned by the router
    zqSocketRouter router;
};

// Data payload form: L, L bytes to encrypt, clear bytes.
inline std::vector<uint8_t> payload(uint16_t l, uint32_t clear, uint8_t seed = 1)
{
    // The length goes low byte first. payload(20, 5) makes 27 bytes: 20, 0, then 25 bytes counting
    // up from 3, which is seed + 2.
    std::vector<uint8_t> p(2 + l + clear);
    p[0] = uint8_t(l);
    p[1] = uint8_t(l >> 8);
    for (size_t i = 2; i < p.size(); ++i)
        p[i] = uint8_t(seed + i);
    return p;
}

} // namespace routertest
