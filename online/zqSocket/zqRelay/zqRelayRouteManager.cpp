/*
 * Keeps three maps keyed by endpoint: each peer's latency list, the next hop to each reachable
 * destination, and each peer's relay load. Announcements and measurements change the lists and
 * loads, and calculateRoutes turns them into next hops, so setLatency, addRoute and
 * setPeerRelayLoad affect routing only once it runs again. A next hop equal to its destination
 * means a direct association. A peer's entry for itself holds this host's latency to that peer,
 * and each latency through the peer is built on it.
 */
#include "online/zqSocket/zqRelay/zqRelayRouteManager.h"

#include <cstring>

#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqSocket/relay";
constexpr uint32_t kMissing = 999;

// Names an endpoint in log lines by its first local port. Without an address it gives 0, so two
// endpoints can print alike and the value is no key.
uint32_t idOf(const zqEndpoint& e)
{
    const zqReference<zqCommonAddr> a = e.getCommonAddr();
    return a && a->getLocalAddrs().getSize() ? a->getLocalAddrByIndex(0).getPort() : 0;
}
} // namespace

zqRelayRouteManager::zqRelayRouteManager() : m_latencies(4, 0.75f), m_routes(4, 0.75f), m_loads(4, 0.75f) {}

void zqRelayRouteManager::storeList(const zqEndpoint& peer, const zqArray<zqTargetLatency>& list)
{
    // Removing first makes the new list the one that stays, whatever put does with a key it
    // already holds. Callers pass their own copy, as a reference into the map could dangle here.
    m_latencies.remove(peer);
    m_latencies.put(peer, list);
}

void zqRelayRouteManager::storeRoute(const zqEndpoint& destination, const zqEndpoint& nextHop)
{
    m_routes.remove(destination);
    m_routes.put(destination, nextHop);
}

void zqRelayRouteManager::removeRoutesToOrThrough(const zqEndpoint& e)
{
    // Keys are copied out first, because removing inside forEach would change the map during its
    // own walk. With A direct and B reached through A, losing A drops both routes.
    zqArray<zqEndpoint> gone;
    m_routes.forEach(
        [&](const zqEndpoint& d, const zqEndpoint& hop)
        {
            if (d == e || hop == e)
                gone.pushBack(d);
        });
    for (uint32_t i = 0; i < gone.getSize(); ++i)
        m_routes.remove(gone[i]);
}

// The recursion goes one step deep, since it asks for the peer's latency to itself and takes the
// first branch. Without a usable entry the result is false and latency keeps its old value.
bool zqRelayRouteManager::getEndpointLatency(const zqEndpoint& target, const zqEndpoint& peer, uint16_t& latency) const
{
    // Read in place: this runs for every target of every peer on each recalculation.
    const zqArray<zqTargetLatency>* list = m_latencies.find(peer);
    if (!list)
        return false;
    bool found = false;
    for (uint32_t i = 0; i < list->getSize(); ++i)
    {
        const zqTargetLatency& t = (*list)[i];
        // An announced target is not valid until setLatency gives it a figure; its initial 0 would
        // otherwise look like the best path.
        if (!(t.m_target == target) || !t.m_valid)
            continue;
        if (peer == target)
        {
            latency = t.m_latency;
            found = true;
            continue;
        }
        uint16_t direct = 0;
        // Direct 250 plus a reported 40 gives 290. Direct 65000 plus 1000 gives 66000, stored as
        // 65535; in 16 bits it would have become 464.
        if (getEndpointLatency(peer, peer, direct))
        {
            // A peer's report plus the hop to it; wrapping would make a far target look near.
            const uint32_t sum = uint32_t(direct) + t.m_latency;
            latency = uint16_t(sum > 65535 ? 65535 : sum);
            found = true;
        }
        else
            ZQ_LOG_INFO(kChannel, "Failed to get direct latency");
    }
    return found;
}

// True when the route to e was missing or ran through a relay, which tells the router to announce
// e.
bool zqRelayRouteManager::addDirectConnection(const zqEndpoint& e)
{
    bool changed = false;
    zqEndpoint hop;
    if (!m_routes.get(e, &hop) || !(hop == e))
    {
        storeRoute(e, e);
        changed = true;
    }
    zqArray<zqTargetLatency> list;
    m_latencies.get(e, &list);
    // A self entry that is already there stays, so a measured latency is not reset to 250.
    for (uint32_t i = 0; i < list.getSize(); ++i)
        if (list[i].m_target == e)
            return changed;
    zqTargetLatency self;
    self.m_target = e;
    self.m_latency = kDirectLatency;
    self.m_valid = true;
    // The self entry is always kept, even in a full list: it replaces the last entry.
    if (list.getSize() >= kMaxRoutesPerPeer)
        list.removeAt(list.getSize() - 1);
    list.pushBack(self);
    storeList(e, list);
    return changed;
}

// True when e had a load record. The router creates one when a peer becomes direct, so the result
// tells whether its loss must be announced.
bool zqRelayRouteManager::removeConnection(const zqEndpoint& e)
{
    const bool hadLoad = m_loads.remove(e);
    if (hadLoad)
        m_latencies.remove(e);
    removeRoutesToOrThrough(e);
    // Another peer that lists e and has a load below 100 can now become the next hop, so e may
    // stay reachable.
    calculateRoutes();
    return hadLoad;
}

bool zqRelayRouteManager::addRoute(const zqEndpoint& peer, const zqEndpoint& target)
{
    zqArray<zqTargetLatency> list;
    m_latencies.get(peer, &list);
    // A repeated announcement succeeds even with a full list and keeps the latency it has.
    for (uint32_t i = 0; i < list.getSize(); ++i)
        if (list[i].m_target == target)
        {
            storeList(peer, list);
            return true;
        }
    if (list.getSize() >= kMaxRoutesPerPeer)
    {
        ZQ_LOG_WARN(kChannel, "Route to %u through %u refused: the peer already lists %u targets.", idOf(target),
                    idOf(peer), kMaxRoutesPerPeer);
        return false;
    }
    // The entry starts without a valid latency. calculateRoutes can still use it for a target that
    // has no usable hop, but not to beat a working one.
    zqTargetLatency t;
    t.m_target = target;
    list.pushBack(t);
    storeList(peer, list);
    return true;
}

// Takes the target before the peer, the reverse of addRoute and removeRoute; both are endpoints,
// so a swap would compile.
void zqRelayRouteManager::setLatency(const zqEndpoint& target, const zqEndpoint& peer, uint16_t latency)
{
    zqArray<zqTargetLatency> list;
    if (!m_latencies.get(peer, &list))
        return;
    // In a full list of 64, leaving out a known target makes 63 and room to add it back at the
    // end; an unknown one leaves 64 and is dropped below.
    zqArray<zqTargetLatency> next;
    for (uint32_t i = 0; i < list.getSize(); ++i)
        if (!(list[i].m_target == target))
            next.pushBack(list[i]);
    // A latency for a target the peer never announced does not grow a full list.
    if (next.getSize() >= kMaxRoutesPerPeer)
        return;
    zqTargetLatency t;
    t.m_target = target;
    t.m_latency = latency;
    t.m_valid = true;
    next.pushBack(t);
    storeList(peer, next);
}

// Shares addRoute's signature so that the router can apply either one to a received list. The
// result is true even when peer has no list.
bool zqRelayRouteManager::removeRoute(const zqEndpoint& peer, const zqEndpoint& target)
{
    zqArray<zqTargetLatency> list;
    if (m_latencies.get(peer, &list))
    {
        zqArray<zqTargetLatency> next;
        for (uint32_t i = 0; i < list.getSize(); ++i)
            if (!(list[i].m_target == target))
                next.pushBack(list[i]);
        storeList(peer, next);
    }
    // Routes to target go whatever their next hop was, and calculateRoutes then rebuilds what the
    // remaining lists allow.
    removeRoutesToOrThrough(target);
    calculateRoutes();
    return true;
}

bool zqRelayRouteManager::getRoute(const zqEndpoint& destination, zqEndpoint& nextHop) const
{
    return m_routes.get(destination, &nextHop);
}

bool zqRelayRouteManager::getPeerRelayLoad(const zqEndpoint& peer, uint32_t& load) const
{
    return m_loads.get(peer, &load);
}

void zqRelayRouteManager::setPeerRelayLoad(const zqEndpoint& peer, uint32_t load)
{
    m_loads.remove(peer);
    m_loads.put(peer, load);
}

// The valid flag is not looked at: being announced is enough, even before a latency is known.
bool zqRelayRouteManager::isInLatencyList(const zqEndpoint& peer, const zqEndpoint& target) const
{
    const zqArray<zqTargetLatency>* list = m_latencies.find(peer);
    if (!list)
        return false;
    for (uint32_t i = 0; i < list->getSize(); ++i)
        if ((*list)[i].m_target == target)
            return true;
    return false;
}

void zqRelayRouteManager::getIndirectEndpoints(zqArray<zqEndpoint>& out) const
{
    m_routes.forEach(
        [&](const zqEndpoint& d, const zqEndpoint& hop)
        {
            if (!(d == hop))
                out.pushBack(d);
        });
}

void zqRelayRouteManager::getDirectEndpoints(zqArray<zqEndpoint>& out) const
{
    m_routes.forEach(
        [&](const zqEndpoint& d, const zqEndpoint& hop)
        {
            if (d == hop)
                out.pushBack(d);
        });
}

// Tries each peer v as the next hop for each target in its list. A route stored for one peer is
// what later peers are compared with, so their order can decide between near equals.
void zqRelayRouteManager::calculateRoutes()
{
    zqArray<zqEndpoint> peers;
    m_latencies.forEach([&](const zqEndpoint& v, const zqArray<zqTargetLatency>&) { peers.pushBack(v); });
    for (uint32_t p = 0; p < peers.getSize(); ++p)
    {
        const zqEndpoint& v = peers[p];
        // Only the routes change below, so the list is read in place.
        const zqArray<zqTargetLatency>* list = m_latencies.find(v);
        if (!list)
            continue;
        zqEndpoint hop;
        if (m_routes.get(v, &hop) && !(hop == v))
            storeRoute(v, v);
        uint32_t loadV = 0;
        // A peer relays only with a known load below 100. The router starts new peers at 100, so
        // they carry nothing until they report less.
        const bool hasLoadV = m_loads.get(v, &loadV);
        uint16_t directV = 0;
        const bool hasDirectV = getEndpointLatency(v, v, directV);
        for (uint32_t i = 0; i < list->getSize(); ++i)
        {
            const zqTargetLatency& entry = (*list)[i];
            const zqEndpoint& t = entry.m_target;
            zqEndpoint c;
            if (!m_routes.get(t, &c))
            {
                if (hasLoadV && loadV < kNoRelayLoad)
                    storeRoute(t, v);
                continue;
            }
            // A direct route is never traded for a relayed one, however low the latency through v.
            if (c == t)
                continue;
            // The latency through v is this entry's plus the hop to v (lists hold a target
            // once), as getEndpointLatency would give it, without scanning the list again.
            uint16_t l1 = 0, l2 = 0;
            bool found1 = false;
            if (entry.m_valid && hasDirectV)
            {
                const uint32_t sum = uint32_t(directV) + entry.m_latency;
                l1 = uint16_t(sum > 65535 ? 65535 : sum);
                found1 = true;
            }
            else if (entry.m_valid)
                ZQ_LOG_INFO(kChannel, "Failed to get direct latency");
            const bool found2 = getEndpointLatency(t, c, l2);
            uint32_t loadC = 0;
            const bool hasLoadC = m_loads.get(c, &loadC);
            // A hop with load 100 or more loses the route at once, even if v cannot take it.
            // Otherwise a change needs a margin, so that routes do not swing: 100 ms through v
            // beats 130 (120 < 130), but 115 does not (135) unless v's load is also more than 40
            // lower, as 10 against 60.
            if (hasLoadC && loadC >= kNoRelayLoad)
            {
                m_routes.remove(t);
                if (hasLoadV && loadV < kNoRelayLoad)
                    storeRoute(t, v);
            }
            else if (found1 && found2 && hasLoadV && hasLoadC && loadV < kNoRelayLoad &&
                     (uint32_t(l1) + 20 < l2 || (loadV + 40 < loadC && l1 < l2)))
                storeRoute(t, v);
        }
    }
}

// Writes a 4-byte count, low byte first, then the destination's and next hop's addresses for each
// route, without their security IDs. Returns the bytes written, or 0 for an empty table, a missing
// or small buffer, or an address that fails.
uint32_t zqRelayRouteManager::serializeRoutes(uint8_t* buffer, uint32_t size) const
{
    const uint32_t count = m_routes.getSize();
    // Bounded by the whole table, not only the count.
    const uint64_t needed = 4 + uint64_t(count) * 2 * ZQ_COMMON_ADDR_SERIALIZED_SIZE;
    if (count == 0 || !buffer || needed > size)
        return 0;
    buffer[0] = uint8_t(count);
    buffer[1] = uint8_t(count >> 8);
    buffer[2] = uint8_t(count >> 16);
    buffer[3] = uint8_t(count >> 24);
    uint32_t offset = 4;
    bool ok = true;
    m_routes.forEach(
        [&](const zqEndpoint& d, const zqEndpoint& hop)
        {
            const zqReference<zqCommonAddr> a = d.getCommonAddr(), b = hop.getCommonAddr();
            // After one failure the short circuit skips further writes while offset still moves,
            // and the whole result becomes 0.
            ok = ok && a && b && a->serialize(buffer + offset, ZQ_COMMON_ADDR_SERIALIZED_SIZE) &&
                 b->serialize(buffer + offset + ZQ_COMMON_ADDR_SERIALIZED_SIZE, ZQ_COMMON_ADDR_SERIALIZED_SIZE);
            offset += 2 * ZQ_COMMON_ADDR_SERIALIZED_SIZE;
        });
    return ok ? offset : 0;
}

void zqRelayRouteManager::print() const
{
    static const char* const kLine = "--------------------------------------";
    ZQ_LOG_INFO(kChannel, "Routes map. %u peers", m_routes.getSize());
    ZQ_LOG_INFO(kChannel, "%s", kLine);
    m_routes.forEach(
        [&](const zqEndpoint& d, const zqEndpoint& hop)
        {
            uint16_t latency = 0;
            if (d == hop)
            {
                uint32_t load = 0;
                // An unknown latency or load prints as 999, so a real 999 looks the same.
                const uint32_t l = getEndpointLatency(d, d, latency) ? latency : kMissing;
                ZQ_LOG_INFO(kChannel, "Direct: %u (%u %u)", idOf(d), l, getPeerRelayLoad(d, load) ? load : kMissing);
            }
            else
                ZQ_LOG_INFO(kChannel, "Relay: %u == %u (%u NA)", idOf(hop), idOf(d),
                            getEndpointLatency(d, hop, latency) ? uint32_t(latency) : kMissing);
        });
    ZQ_LOG_INFO(kChannel, "%s", "");
    ZQ_LOG_INFO(kChannel, "All available connections");
    ZQ_LOG_INFO(kChannel, "%s", kLine);
    // Announced targets without a measured latency are listed too, and print as 0.
    m_latencies.forEach(
        [&](const zqEndpoint& v, const zqArray<zqTargetLatency>& list)
        {
            for (uint32_t i = 0; i < list.getSize(); ++i)
                ZQ_LOG_INFO(kChannel, "%u -- %u (%u)", idOf(v), idOf(list[i].m_target), unsigned(list[i].m_latency));
        });
    ZQ_LOG_INFO(kChannel, "%s", "");
}

void zqRelayRouteManager::clear()
{
    m_latencies.clear();
    m_routes.clear();
    m_loads.clear();
}
