#pragma once
// The relay router's routing table. For every endpoint this host can reach it holds the next
// hop: the endpoint itself over a direct association, or a direct peer that relays for it
// (one hop). Next hops follow latencies (this host's own to each direct peer plus what each
// peer reports to its own peers) and the relay load each peer advertises.
//
// Peers report their lists, so every list is bounded (64 targets per peer) and a latency
// through a peer saturates at 65535 ms instead of wrapping to a small, attractive value.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"

struct zqTargetLatency
{
    zqEndpoint m_target;
    uint16_t m_latency = 0;
    bool m_valid = false;
};

class zqRelayRouteManager
{
public:
    ZQ_MEMORY_OPERATORS
    static constexpr uint16_t kDirectLatency = 250;
    static constexpr uint32_t kNoRelayLoad = 100;
    // Targets one peer's list may hold.
    static constexpr uint32_t kMaxRoutesPerPeer = 64;

    zqRelayRouteManager();
    zqRelayRouteManager(const zqRelayRouteManager&) = delete;
    zqRelayRouteManager& operator=(const zqRelayRouteManager&) = delete;

    bool addDirectConnection(const zqEndpoint& e);
    bool removeConnection(const zqEndpoint& e);
    // False when the peer's list is full and the target is new.
    bool addRoute(const zqEndpoint& peer, const zqEndpoint& target);
    bool removeRoute(const zqEndpoint& peer, const zqEndpoint& target);
    void setLatency(const zqEndpoint& target, const zqEndpoint& peer, uint16_t latency);
    bool getEndpointLatency(const zqEndpoint& target, const zqEndpoint& peer, uint16_t& latency) const;
    bool getRoute(const zqEndpoint& destination, zqEndpoint& nextHop) const;
    bool getPeerRelayLoad(const zqEndpoint& peer, uint32_t& load) const;
    void setPeerRelayLoad(const zqEndpoint& peer, uint32_t load);
    // Whether target is in peer's latency list.
    bool isInLatencyList(const zqEndpoint& peer, const zqEndpoint& target) const;
    bool hasLatencyList(const zqEndpoint& peer) const { return m_latencies.contains(peer); }
    void getIndirectEndpoints(zqArray<zqEndpoint>& out) const;
    void getDirectEndpoints(zqArray<zqEndpoint>& out) const;
    void calculateRoutes();
    uint32_t serializeRoutes(uint8_t* buffer, uint32_t size) const;
    void print() const;
    void clear();
    uint32_t getRouteCount() const { return m_routes.getSize(); }

private:
    void storeList(const zqEndpoint& peer, const zqArray<zqTargetLatency>& list);
    void storeRoute(const zqEndpoint& destination, const zqEndpoint& nextHop);
    void removeRoutesToOrThrough(const zqEndpoint& e);

    zqHashMap<zqEndpoint, zqArray<zqTargetLatency>, zqEndpointHashingClass> m_latencies;
    zqHashMap<zqEndpoint, zqEndpoint, zqEndpointHashingClass> m_routes;
    zqHashMap<zqEndpoint, uint32_t, zqEndpointHashingClass> m_loads;
};
