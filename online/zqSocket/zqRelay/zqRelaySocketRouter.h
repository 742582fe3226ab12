#pragma once
// A socket router that also reaches peers it has no association with, by sending through a
// peer it has one with (one hop). Traffic to a direct peer takes the plain router's path. It
// carries relay packets inside its associations' data packets (first byte 51), forwards for
// others, and exchanges routes and latencies with its peers once a second.
//
// A relay decrypts what it forwards: the payload of a forward travels under the association
// of each hop, so the relay reads it in the clear. Anything that must stay private from the
// relay needs protection end to end above this router.
//
// Peers are outside input: a forward is taken only when its source is the peer that delivered
// it, a final only when its source is in the delivering peer's latency list (it announced a
// route to it), and the flow records are bounded (256).
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqSocket/zqRelay/zqPacket/zqRelayPackets.h"
#include "online/zqSocket/zqRelay/zqRelayRouteManager.h"
#include "online/zqSocket/zqSocketRouter.h"

class zqRelaySocketRouter : public zqSocketRouter
{
public:
    ZQ_MEMORY_OPERATORS
    static constexpr uint32_t kMaxFlowRecords = 256;
    static constexpr float kFlowSeconds = 2.0f;
    static constexpr uint16_t kUnansweredLatency = 250;
    static constexpr uint32_t kRoutesPerPacket = ZQ_RELAY_MAX_ROUTE_ENTRIES;
    static constexpr uint32_t kInfoEntriesPerPacket = ZQ_RELAY_MAX_INFO_ENTRIES;

    zqRelaySocketRouter();
    ~zqRelaySocketRouter() override;

    void pump() override;
    bool quit() override;
    bool disconnect(const zqReference<zqAddrHandle>& handle) override;
    uint32_t getStatus(const zqReference<zqAddrHandle>& handle) override;
    int sendTo(const zqReference<zqAddrHandle>& handle, const uint8_t* data, uint32_t length) override;
    int receiveFrom(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size) override;
    bool reconnectsOnDemand() const override { return true; }

    int sendRelayPacket(const zqEndpoint& peer, const uint8_t* packet, uint32_t size);
    void broadcastRelayPacket(const uint8_t* packet, uint32_t size, const zqEndpoint* except);
    void setRelayLoad(uint32_t load) { m_relayLoad = load < 100 ? load : 100; }
    uint32_t getRelayLoad() const { return m_relayLoad; }
    bool getRelayStats(uint32_t& forwardRate, uint32_t& receiveRate, uint32_t& relayLoad, uint32_t& flows) const;
    void print() const;
    zqRelayRouteManager& getRouteManager() { return m_routes; }

    // Route exchange.
    void broadcastNewRoute(const zqEndpoint& e);
    void sendConnections(const zqEndpoint& peer);
    void broadcastRemovedRoute(const zqEndpoint& e);
    void sendRemovedRoute(const zqEndpoint& source, const zqEndpoint& destination);
    void broadcastInfoRequests();

protected:
    // A relay datagram (mark 51) opened by the sender's association; -2 when none takes it.
    int openRelayed(zqReference<zqAddrHandle>& handle, const zqAddr& sender, uint8_t* buffer, uint32_t length,
                    uint32_t size, bool& keepReading);
    int processRelayPacket(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size, bool& keepReading);
    int processRelayForward(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer, uint32_t size);
    int processRelayFinal(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size);
    int processRelayRouteAdd(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer, uint32_t size);
    int processRelayRouteRemove(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer, uint32_t size);
    int processRelayInfoRequest(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer, uint32_t size);
    int processRelayInfoReply(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer, uint32_t size);

private:
    // A route became direct: its load is unknown (100) and it is announced both ways.
    void onDirect(const zqEndpoint& e);
    void noteFlow(const zqRelayForward& forward);
    zqEndpoint localEndpoint(const zqSecurityID& id) const;

    zqRelayRouteManager m_routes;
    zqArray<zqRelayForward> m_flows;
    zqElapsedTimer m_statsTimer;
    uint32_t m_forwardedBytes = 0;
    uint32_t m_forwardRate = 0;
    uint32_t m_receivedBytes = 0;
    uint32_t m_receiveRate = 0;
    uint32_t m_relayLoad = 0;
    zqHashMap<zqEndpoint, unsigned long long, zqEndpointHashingClass> m_pendingInfo;
};
