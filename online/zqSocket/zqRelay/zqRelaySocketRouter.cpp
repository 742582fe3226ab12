/*
 * Carries application data over DTLS associations, directly or through one relaying peer, and
 * relays for others. sendTo looks up the next hop and sends plainly or wraps the data in a
 * forward; the relay turns that into a final, and the receiver's receiveFrom returns the payload
 * under the original sender's handle. pump has to run regularly: it announces new direct peers,
 * drops lost ones and, about once a second, asks peers for latencies and load. The answers feed
 * m_routes, which sending, receiving and status share. In the packet handlers a negative result
 * means nothing for the caller.
 */
#include "online/zqSocket/zqRelay/zqRelaySocketRouter.h"

#include <cstring>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace {
const char* const kChannel = "zqSocket/socket";

uint32_t idOf(const zqEndpoint& e)
{
    const zqReference<zqCommonAddr> a = e.getCommonAddr();
    return a && a->getLocalAddrs().getSize() ? a->getLocalAddrByIndex(0).getPort() : 0;
}

struct Brief
{
    // Used as a temporary in a log call, it lives until that full expression ends, so text stays
    // valid while the line is written.
    explicit Brief(const zqReference<zqCommonAddr>& a) { zqCommonAddrInfo::getBriefInfo(a, text, sizeof text); }
    char text[256] = {};
};

bool endpointOf(const zqDTLSAssociation* a, zqEndpoint& e)
{
    // Without a handle e is left as it was, and callers pass over the association.
    const zqReference<zqAddrHandle> h = a->getAddrHandle();
    if (!h)
        return false;
    e = h->getEndpoint();
    return true;
}

// A route announcement naming one endpoint; 0 when it cannot be serialized.
template <class RoutePacket>
uint32_t singleRoutePacket(const zqEndpoint& e, uint8_t (&packet)[ZQ_RELAY_PACKET_BUFFER])
{
    RoutePacket route;
    route.addEndpoint(e);
    // Starts at entry 0 and needs no next index, since a single 33-byte entry fits one packet.
    return route.serialize(packet, sizeof packet, 0, nullptr);
}

// Reads a route packet from the handle's peer and applies each endpoint it lists to the table,
// then recalculates the routes; false for a packet that does not read.
template <class RoutePacket>
bool applyRoutePacket(zqRelayRouteManager& routes,
                      bool (zqRelayRouteManager::*apply)(const zqEndpoint&, const zqEndpoint&),
                      const zqReference<zqAddrHandle>& handle, const uint8_t* buffer, uint32_t size,
                      const zqReference<zqCommonAddr>& local)
{
    RoutePacket packet;
    if (!packet.deserialize(buffer, size, local))
        return false;
    // The peer comes from the handle and not from the packet, so the latency list that changes is
    // the sender's own.
    const zqEndpoint v = handle->getEndpoint();
    const zqArray<zqEndpoint>& list = packet.getEndpoints();
    // A refused entry, such as a new target for a full list, does not fail the packet; the rest
    // are still applied.
    for (uint32_t i = 0; i < list.getSize(); ++i)
        (routes.*apply)(v, list[i]);
    routes.calculateRoutes();
    return true;
}

uint32_t removedRoutePacket(const zqEndpoint& e, uint8_t (&packet)[ZQ_RELAY_PACKET_BUFFER])
{
    const uint32_t size = singleRoutePacket<zqRelayRouteRemove>(e, packet);
    if (!size)
        ZQ_LOG_WARN(kChannel, "Error serializing packet");
    return size;
}
} // namespace

zqRelaySocketRouter::zqRelaySocketRouter() : m_pendingInfo(4, 0.75f)
{
    m_statsTimer.start();
}

zqRelaySocketRouter::~zqRelaySocketRouter()
{
    m_pendingInfo.clear();
    m_flows.clear();
    m_routes.clear();
}

zqEndpoint zqRelaySocketRouter::localEndpoint(const zqSecurityID& id) const
{
    // The ID has to be that of the association the packet will use: the relay compares this source
    // with the endpoint it knows for this host and drops a mismatch.
    return zqEndpoint(getLocalCommonAddr(), id);
}

void zqRelaySocketRouter::onDirect(const zqEndpoint& e)
{
    // Load 100 keeps the peer from being used as a relay until its first info reply. The record
    // also makes a later removeConnection return true, so that the loss is announced.
    m_routes.setPeerRelayLoad(e, zqRelayRouteManager::kNoRelayLoad);
    // The others learn of e and e learns of them, so either side can choose this host as its
    // relay.
    broadcastNewRoute(e);
    sendConnections(e);
}

void zqRelaySocketRouter::pump()
{
    pumpServices();
    zqDTLSAssociation* all[kMaxAssociations];
    const uint32_t count = getAssociations(all, kMaxAssociations);
    // Lost peers are collected here and disconnected after the loop, so that associations are not
    // taken down while the raw pointers are being walked.
    zqReference<zqAddrHandle> lost[kMaxAssociations];
    uint32_t lostCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        zqDTLSAssociation* a = all[i];
        a->pump();
        zqEndpoint e;
        switch (a->getStatus())
        {
        case ZQ_SOCKET_LOST: lost[lostCount++] = a->getAddrHandle(); break;
        case ZQ_SOCKET_CONNECTED:
            // Runs on each pump for each connected peer, but is true only when the route is new or
            // was relayed, so a peer is announced once per change.
            if (endpointOf(a, e) && m_routes.addDirectConnection(e))
                onDirect(e);
            break;
        case ZQ_SOCKET_IDLE: ZQ_LOG_WARN(kChannel, "Invalid state!"); break;
        default: break;
        }
    }
    for (uint32_t i = 0; i < lostCount; ++i)
        if (lost[i])
            disconnect(lost[i]);
    if (m_statsTimer.getElapsedTimeInS() > 1.0f)
    {
        // A moving average in bits: half the old rate plus half of the new bytes times 8. An old
        // rate of 16000 and 1000 new bytes give 8000 + 4000 = 12000. When traffic stops, the rate
        // halves each round.
        m_forwardRate = uint32_t(float(m_forwardRate) * 0.5f + float(m_forwardedBytes) * 0.5f * 8.0f);
        m_forwardedBytes = 0;
        m_receiveRate = uint32_t(float(m_receiveRate) * 0.5f + float(m_receivedBytes) * 0.5f * 8.0f);
        m_receivedBytes = 0;
        broadcastInfoRequests();
        m_statsTimer.start();
    }
    // Each forward restarts its flow's timer, so the pairs dropped here have had no traffic for
    // kFlowSeconds.
    zqArray<zqRelayForward> kept;
    for (uint32_t i = 0; i < m_flows.getSize(); ++i)
        if (m_flows[i].getFlowAge() < kFlowSeconds)
            kept.pushBack(m_flows[i]);
    m_flows = kept;
    // Info replies change latencies and loads without recalculating, so they reach the routes
    // here.
    m_routes.calculateRoutes();
}

bool zqRelaySocketRouter::quit()
{
    m_flows.clear();
    m_routes.clear();
    m_relayLoad = 0;
    return zqSocketRouter::quit();
}

bool zqRelaySocketRouter::disconnect(const zqReference<zqAddrHandle>& handle)
{
    if (!isRouterInitialized())
    {
        ZQ_LOG_WARN(kChannel, "Cannot disconnect before class has been initialized");
        return false;
    }
    if (!handle)
    {
        ZQ_LOG_WARN(kChannel, "Cannot disconnect using null addr handle ref");
        return false;
    }
    const zqEndpoint e = handle->getEndpoint();
    // Routes change and the other peers are told before the base class takes the association down.
    // The result is false for an endpoint without a load record, such as one known only through a
    // relay, and then nothing is announced.
    if (m_routes.removeConnection(e))
        broadcastRemovedRoute(e);
    return zqSocketRouter::disconnect(handle);
}

uint32_t zqRelaySocketRouter::getStatus(const zqReference<zqAddrHandle>& handle)
{
    if (!isRouterInitialized())
    {
        ZQ_LOG_WARN(kChannel, "Cannot get status before class has been initialized");
        return ZQ_SOCKET_IDLE;
    }
    if (!handle)
    {
        ZQ_LOG_WARN(kChannel, "Cannot get status using null addr handle ref");
        return ZQ_SOCKET_IDLE;
    }
    zqEndpoint hop;
    // A route is enough to count as connected, since an endpoint behind a relay has no association
    // here. Without one the base router's state for the handle decides.
    if (m_routes.getRoute(handle->getEndpoint(), hop))
        return ZQ_SOCKET_CONNECTED;
    return zqSocketRouter::getStatus(handle);
}

int zqRelaySocketRouter::sendTo(const zqReference<zqAddrHandle>& handle, const uint8_t* data, uint32_t length)
{
    if (!ZQ_ASSERT_TEXT(isRouterInitialized(), "m_status == ZQ_SOCKET_ROUTER_INITIALIZED",
                        "Socket Router Not Initialized") ||
        !ZQ_ASSERT_TEXT(bool(handle), "addrHandle.notNull()", "Cannot send to null addrHandle"))
        return -1;
    const zqEndpoint e = handle->getEndpoint();
    zqEndpoint hop;
    if (m_routes.getRoute(e, hop))
    {
        // A next hop equal to the endpoint is a direct peer: the data goes as an ordinary packet
        // without a relay header.
        if (hop == e)
        {
            // The caller's handle may lack a usable network address while the address map has a
            // handle for the same endpoint, so that one is looked up.
            zqReference<zqAddrHandle> target = handle;
            if (!handle->getRealAddr().getAddress().isValid())
            {
                ZQ_LOG_INFO(kChannel, "Attempt to send to invalid real addr. Will try to set");
                getAddressMap().findAddrHandle(e.getCommonAddr(), e.getSecID(), target);
            }
            return zqSocketRouter::sendTo(target, data, length);
        }
        // The source is this host under the ID it shares with the hop, and the destination is the
        // final receiver, not the hop.
        zqRelayForward forward(localEndpoint(hop.getSecID()), e);
        uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
        const uint32_t size = forward.serialize(packet, sizeof packet, data, length);
        if (!size)
            return -1;
        return sendRelayPacket(hop, packet, size);
    }
    // Having no route can mean that an association exists but has not connected yet; the base
    // router then handles the data.
    zqDTLSAssociation* all[kMaxAssociations];
    const uint32_t count = getAssociations(all, kMaxAssociations);
    for (uint32_t i = 0; i < count; ++i)
    {
        zqEndpoint ae;
        if (endpointOf(all[i], ae) && ae == e)
            return zqSocketRouter::sendTo(handle, data, length);
    }
    ZQ_LOG_ERR(kChannel, "No route exists to endpoint %u, either direct or indirect", idOf(e));
    return -1;
}

// Reaches direct peers only: it looks for an association and never asks m_routes. A relay
// therefore cannot hand a packet to a second relay, which keeps paths to one hop and rules out
// forwarding loops.
int zqRelaySocketRouter::sendRelayPacket(const zqEndpoint& peer, const uint8_t* packet, uint32_t size)
{
    zqReference<zqAddrHandle> handle;
    if (!getAddressMap().findAddrHandle(peer.getCommonAddr(), peer.getSecID(), handle))
    {
        ZQ_LOG_ERR(kChannel, "Relay endpoint has no addrHandle or the addrHandle is invalid. This should not happen.");
        return -1;
    }
    if (!isRouterInitialized())
    {
        ZQ_LOG_WARN(kChannel, "Cannot send data before class has been initialized");
        return -1;
    }
    if (!handle)
    {
        ZQ_LOG_WARN(kChannel, "Cannot send data to null addr handle ref");
        return -1;
    }
    zqDTLSAssociation* a = findAssociation(handle);
    if (!a)
    {
        ZQ_LOG_ERR(kChannel, "Not established! Call connect() first.");
        ZQ_LOG_INFO(kChannel, "%s", Brief(peer.getCommonAddr()).text);
        return -1;
    }
    // The encrypted form is written to a separate buffer, leaving packet unchanged, because a
    // broadcast sends the same packet to several peers.
    uint8_t datagram[ZQ_MAX_DATAGRAM_SIZE];
    // Built with its own mark, so the MAC covers it: relay packets and data cannot be swapped.
    const uint32_t n = a->prepareData(packet, size, datagram, sizeof datagram, ZQ_DTLS_RELAY_DATA);
    if (!n)
    {
        ZQ_LOG_WARN(kChannel, "Error preparing data packet");
        return -1;
    }
    return getSocket()->sendTo(handle->getRealAddr(), datagram, n);
}

void zqRelaySocketRouter::broadcastRelayPacket(const uint8_t* packet, uint32_t size, const zqEndpoint* except)
{
    zqDTLSAssociation* all[kMaxAssociations];
    const uint32_t count = getAssociations(all, kMaxAssociations);
    for (uint32_t i = 0; i < count; ++i)
    {
        zqEndpoint e;
        // except is the endpoint the packet is about, which needs no news of itself.
        if (all[i]->getStatus() != ZQ_SOCKET_CONNECTED || !endpointOf(all[i], e) || (except && e == *except))
            continue;
        // A failed send is ignored, so the remaining peers still get the packet.
        sendRelayPacket(e, packet, size);
    }
}

// Reads until a datagram yields something for the caller, an error ends the loop or the cap is
// reached. Relay control packets are dealt with on the way, so a call can handle many datagrams
// and still return a negative value.
int zqRelaySocketRouter::receiveFrom(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size)
{
    if (!isRouterInitialized() || !getSocket())
    {
        ZQ_LOG_WARN(kChannel, "Cannot receive data before class has been initialized");
        return -2;
    }
    if (!buffer || size == 0)
        return -9;
    bool keepReading = true;
    uint32_t resets = 0;
    int result = -2;
    for (uint32_t read = 0; keepReading; ++read)
    {
        // Bounds the work of one call: a steady stream of control packets would otherwise hold the
        // caller here.
        if (read == kMaxDatagramsPerReceive)
            return -2;
        zqAddr sender;
        const int n = getSocket()->receiveFrom(sender, buffer, size);
        result = n;
        if (n < 0)
        {
            // processError can end the loop through keepReading; the socket's error code is then
            // the result.
            processError(sender, n, resets, keepReading);
            continue;
        }
        if (n == 0)
            continue; // an empty datagram is junk (decision 690)
        // A reported length above size is cut down, so later reads stay inside the buffer.
        const uint32_t length = uint32_t(n) > size ? size : uint32_t(n);
        m_receivedBytes += length;
        const bool relayed = buffer[0] == ZQ_RELAY_DATA;
        // openRelayed decrypts into the same buffer, so below this point buffer starts with the
        // payload and no longer with the datagram's header.
        result = relayed ? openRelayed(handle, sender, buffer, length, size, keepReading)
                         : processPacket(handle, sender, buffer, length, size, keepReading);
        // Handling a packet may have shut the router down, so this is checked before the routes or
        // the socket are used again.
        if (!isRouterInitialized())
            return -2;
        // Ordinary data needs no more work, and a failed or empty relay packet has no type to
        // dispatch on; keepReading decides whether another datagram is read.
        if (!relayed || result <= 0)
            continue;
        // The payload (its 2-byte length, then the relay packet's type) came from the direct
        // peer behind the handle.
        if (handle && m_routes.addDirectConnection(handle->getEndpoint()))
            onDirect(handle->getEndpoint());
        // The type sits at index 2, so at least 3 bytes are needed. A shorter payload, or one with
        // a type outside 51 to 59, goes to the caller as it is, because openRelayed has already
        // stopped the loop.
        if (handle && result >= 3 && buffer[2] >= ZQ_RELAY_DATA && buffer[2] <= ZQ_RELAY_LAST_TYPE)
            result = processRelayPacket(handle, buffer, uint32_t(result), keepReading);
    }
    return result;
}

int zqRelaySocketRouter::openRelayed(zqReference<zqAddrHandle>& handle, const zqAddr& sender, uint8_t* buffer,
                                     uint32_t length, uint32_t size, bool& keepReading)
{
    // Only the association of the sending address may open it, as for data.
    zqDTLSAssociation* all[kMaxAssociations];
    const uint32_t count = getAssociations(all, kMaxAssociations);
    for (uint32_t i = 0; i < count; ++i)
    {
        // More than one association may match the address, so each match is tried until one
        // accepts the datagram.
        const zqReference<zqAddrHandle> h = all[i]->getAddrHandle();
        if (!h || !(h->getRealAddr() == sender))
            continue;
        // Passing a copy keeps sender unchanged for the comparisons in later rounds.
        zqAddr from = sender;
        const int r = all[i]->receiveFrom(from, buffer, length, handle, buffer, size);
        if (r >= 0)
        {
            // Takes the payload to be for the caller; processRelayPacket sets this back to true
            // for control packets.
            keepReading = false;
            return r;
        }
    }
    return -2;
}

int zqRelaySocketRouter::processRelayPacket(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size,
                                            bool& keepReading)
{
    // Relay packets other than an accepted final are used up here, so the receive loop carries on
    // after them.
    keepReading = true;
    switch (buffer[2])
    {
    case ZQ_RELAY_FORWARD: return processRelayForward(handle, buffer, size);
    case ZQ_RELAY_FINAL:
    {
        keepReading = false;
        // On success handle has become the original sender's and r is the length of the data now
        // at the start of buffer.
        const int r = processRelayFinal(handle, buffer, size);
        // A refused final is not the caller's: reading goes on.
        if (r < 0)
            keepReading = true;
        return r < 0 ? -2 : r;
    }
    case ZQ_RELAY_ROUTE_ADD: return processRelayRouteAdd(handle, buffer, size);
    case ZQ_RELAY_ROUTE_REMOVE: return processRelayRouteRemove(handle, buffer, size);
    case ZQ_RELAYER_INFO_REQUEST: return processRelayInfoRequest(handle, buffer, size);
    case ZQ_RELAYER_INFO_REPLY: return processRelayInfoReply(handle, buffer, size);
    default: ZQ_LOG_WARN(kChannel, "Unknown Packet Type"); return -2;
    }
}

void zqRelaySocketRouter::noteFlow(const zqRelayForward& forward)
{
    // A known pair only has its timer restarted, so there is one record per source and destination
    // and the list's size is the number of live flows.
    for (uint32_t i = 0; i < m_flows.getSize(); ++i)
        if (m_flows[i].getSource() == forward.getSource() && m_flows[i].getDestination() == forward.getDestination())
        {
            m_flows[i].touch();
            return;
        }
    if (m_flows.getSize() >= kMaxFlowRecords)
        return; // statistics only: a new pair beyond the cap is not recorded
    zqRelayForward record = forward;
    record.touch();
    m_flows.pushBack(record);
}

int zqRelaySocketRouter::processRelayForward(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer,
                                             uint32_t size)
{
    zqRelayForward forward;
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    // payload points into buffer, so buffer has to stay unchanged until the final has been built
    // in packet.
    if (!forward.deserialize(buffer, size, getLocalCommonAddr(), &payload, &length))
        return -1;
    // The source travels in the packet: only the peer that delivered it may name itself.
    if (!(forward.getSource() == handle->getEndpoint()))
    {
        ZQ_LOG_WARN(kChannel, "Forward from %u names %u as its source. Dropping.", idOf(handle->getEndpoint()),
                    idOf(forward.getSource()));
        return -1;
    }
    // The final leaves out the destination, which is its receiver. Its header takes 37 bytes
    // against the forward's 70, the difference being one 33-byte endpoint.
    zqRelayFinal final(forward.getSource());
    uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
    const uint32_t finalSize = final.serialize(packet, sizeof packet, payload, length);
    int result = -1;
    if (finalSize)
    {
        // When the destination cannot be reached the source is told to drop its route, so that it
        // can pick another relay instead of sending into nothing. Only packets that were sent
        // count towards the forward rate.
        if (sendRelayPacket(forward.getDestination(), packet, finalSize) < 0)
            sendRemovedRoute(forward.getSource(), forward.getDestination());
        else
            m_forwardedBytes += finalSize;
        result = -2;
    }
    // The flow is recorded whether or not the packet could be passed on.
    noteFlow(forward);
    return result;
}

int zqRelaySocketRouter::processRelayFinal(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size)
{
    zqRelayFinal final;
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    if (!final.deserialize(buffer, size, getLocalCommonAddr(), &payload, &length))
        return -1;
    // A relay delivers only for hosts it announced: anything else would let any peer speak as
    // any endpoint.
    if (!m_routes.isInLatencyList(handle->getEndpoint(), final.getSource()))
    {
        ZQ_LOG_WARN(kChannel, "Final from %u for %u, which it has not announced. Dropping.", idOf(handle->getEndpoint()),
                    idOf(final.getSource()));
        return -1;
    }
    // payload lies inside buffer, so the two ranges can overlap and memcpy would not do.
    memmove(buffer, payload, length);
    const zqEndpoint source = final.getSource();
    zqReference<zqAddrHandle> from;
    // A source behind a relay may have no handle yet; getAddrHandle is asked only when the lookup
    // finds none.
    if (!getAddressMap().findAddrHandle(source.getCommonAddr(), source.getSecID(), from))
        getAddressMap().getAddrHandle(source.getCommonAddr(), source.getSecID(), from);
    if (!from)
        return -1;
    // From here on the caller sees the original sender and not the relay. The announcement check
    // above needs the relay's handle, so the swap comes last.
    handle = from;
    return int(length);
}

void zqRelaySocketRouter::broadcastNewRoute(const zqEndpoint& e)
{
    uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
    const uint32_t size = singleRoutePacket<zqRelayRouteAdd>(e, packet);
    if (!size)
    {
        ZQ_LOG_ERR(kChannel, "Did not serialize  packet");
        return;
    }
    broadcastRelayPacket(packet, size, &e);
}

void zqRelaySocketRouter::sendConnections(const zqEndpoint& peer)
{
    zqRelayRouteAdd add;
    zqDTLSAssociation* all[kMaxAssociations];
    const uint32_t count = getAssociations(all, kMaxAssociations);
    for (uint32_t i = 0; i < count; ++i)
    {
        zqEndpoint e;
        // Endpoints reached through a relay are left out: this host forwards to direct peers only
        // and could not deliver to them.
        if (all[i]->getStatus() == ZQ_SOCKET_CONNECTED && endpointOf(all[i], e) && !(e == peer))
            add.addEndpoint(e);
    }
    const uint32_t total = add.getEndpoints().getSize();
    // At most 38 endpoints fit one packet, so 50 need two. next says where the following packet
    // begins, and a packet that does not advance ends the loop instead of repeating for ever.
    for (uint32_t start = 0; start < total;)
    {
        uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
        uint32_t next = start;
        const uint32_t size = add.serialize(packet, sizeof packet, start, &next);
        if (!size || next <= start)
        {
            ZQ_LOG_WARN(kChannel, "Error serializing packet");
            return;
        }
        sendRelayPacket(peer, packet, size);
        start = next;
    }
}

void zqRelaySocketRouter::broadcastRemovedRoute(const zqEndpoint& e)
{
    uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
    // e is left out, since the news is that its own association is ending.
    if (const uint32_t size = removedRoutePacket(e, packet))
        broadcastRelayPacket(packet, size, &e);
}

void zqRelaySocketRouter::sendRemovedRoute(const zqEndpoint& source, const zqEndpoint& destination)
{
    uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
    // Names the destination but goes to the source alone, as the answer to a forward that could
    // not be delivered.
    if (const uint32_t size = removedRoutePacket(destination, packet))
        sendRelayPacket(source, packet, size);
}

int zqRelaySocketRouter::processRelayRouteAdd(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer,
                                              uint32_t size)
{
    // Both results are negative, so a route packet does not reach the application; -1 marks one
    // that could not be read.
    return applyRoutePacket<zqRelayRouteAdd>(m_routes, &zqRelayRouteManager::addRoute, handle, buffer, size,
                                             getLocalCommonAddr())
               ? -2
               : -1;
}

int zqRelaySocketRouter::processRelayRouteRemove(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer,
                                                 uint32_t size)
{
    return applyRoutePacket<zqRelayRouteRemove>(m_routes, &zqRelayRouteManager::removeRoute, handle, buffer,
                                                size, getLocalCommonAddr())
               ? -2
               : -1;
}

void zqRelaySocketRouter::broadcastInfoRequests()
{
    zqRelayerInfo request(ZQ_RELAYER_INFO_REQUEST);
    zqArray<zqEndpoint> indirect;
    // Only relayed targets are asked about. Latency to a direct peer comes from the time it takes
    // to answer this request.
    m_routes.getIndirectEndpoints(indirect);
    for (uint32_t i = 0; i < indirect.getSize(); ++i)
        request.addTarget(indirect[i]);
    zqArray<zqEndpoint> unanswered;
    // A peer still pending has not answered since the last round.
    m_pendingInfo.forEach([&](const zqEndpoint& e, const unsigned long long&) { unanswered.pushBack(e); });
    for (uint32_t i = 0; i < unanswered.getSize(); ++i)
    {
        uint16_t old = 0;
        // Each missed round moves the latency halfway to 250: 50 becomes 150, then 200, then 225,
        // and 450 comes down to 350. A peer with no known latency gets kUnansweredLatency.
        const uint16_t sample = m_routes.getEndpointLatency(unanswered[i], unanswered[i], old)
                                    ? uint16_t(float(old) * 0.5f + 125.0f)
                                    : kUnansweredLatency;
        m_routes.setLatency(unanswered[i], unanswered[i], sample);
    }
    // Cleared before sending, so that the time stored for a peer belongs to this round's request.
    m_pendingInfo.clear();
    zqDTLSAssociation* all[kMaxAssociations];
    const uint32_t count = getAssociations(all, kMaxAssociations);
    const uint32_t total = request.getEntries().getSize();
    for (uint32_t i = 0; i < count; ++i)
    {
        zqEndpoint e;
        if (all[i]->getStatus() != ZQ_SOCKET_CONNECTED || !endpointOf(all[i], e))
            continue;
        uint32_t start = 0;
        // Runs once even with no targets, because the request also measures the round trip and
        // asks for the peer's load. With more than 35 targets further packets follow.
        do
        {
            uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
            uint32_t next = start;
            const uint32_t size = request.serialize(packet, sizeof packet, start, &next);
            if (!size)
            {
                ZQ_LOG_WARN(kChannel, "Error serializing packet");
                break;
            }
            sendRelayPacket(e, packet, size);
            m_pendingInfo.put(e, zqPlatformTime::getTimeStamp()); // the first packet of the cycle counts
            if (next <= start)
                break;
            start = next;
        } while (start < total);
    }
}

int zqRelaySocketRouter::processRelayInfoRequest(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer,
                                                 uint32_t size)
{
    zqRelayerInfo request(ZQ_RELAYER_INFO_REQUEST);
    if (!request.deserialize(buffer, size, getLocalCommonAddr()))
        return -2;
    zqRelayerInfo reply(ZQ_RELAYER_INFO_REPLY);
    const zqArray<zqTargetLatency>& asked = request.getEntries();
    for (uint32_t i = 0; i < asked.getSize(); ++i)
    {
        uint16_t latency = 0;
        // Asking for a target through itself gives this host's direct latency. Targets without one
        // are left out of the reply, as this host cannot relay to them in one hop.
        if (m_routes.getEndpointLatency(asked[i].m_target, asked[i].m_target, latency))
            reply.addTargetLatency(asked[i].m_target, latency);
    }
    reply.setLoad(m_relayLoad);
    const zqEndpoint v = handle->getEndpoint();
    const uint32_t total = reply.getEntries().getSize();
    uint32_t start = 0;
    // A reply goes out even when no target matched: the asker needs it for the round trip and the
    // load.
    do
    {
        uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
        uint32_t next = start;
        const uint32_t n = reply.serialize(packet, sizeof packet, start, &next);
        if (!n)
        {
            ZQ_LOG_ERR(kChannel, "Did not serialize infoReply packet");
            break;
        }
        sendRelayPacket(v, packet, n);
        if (next <= start)
            break;
        start = next;
    } while (start < total);
    return -2;
}

int zqRelaySocketRouter::processRelayInfoReply(const zqReference<zqAddrHandle>& handle, const uint8_t* buffer,
                                               uint32_t size)
{
    zqRelayerInfo reply(ZQ_RELAYER_INFO_REPLY);
    if (!reply.deserialize(buffer, size, getLocalCommonAddr()))
        return -2;
    const zqEndpoint v = handle->getEndpoint();
    unsigned long long start = 0;
    // A reply counts only while its request is pending. The record is removed at the end, so a
    // second reply from the same peer in one round stops here.
    if (!m_pendingInfo.get(v, &start))
    {
        ZQ_LOG_INFO(kChannel, "No pending request corresponds to this reply");
        return -2;
    }
    const zqArray<zqTargetLatency>& entries = reply.getEntries();
    // Stored as v reported them, without the hop to v; getEndpointLatency adds that when asked.
    for (uint32_t i = 0; i < entries.getSize(); ++i)
        m_routes.setLatency(entries[i].m_target, v, entries[i].m_latency);
    const uint64_t now = zqPlatformTime::getTimeStamp();
    ZQ_ASSERT_TEXT(now > start, "now > start", "PlatformTiming error. now is less than start");
    // In milliseconds, and 0 when the clock has not moved on, so a start time ahead of now gives
    // no false duration.
    float rtt = now > start ? zqPlatformTime::getElapsedSeconds(start, now) * 1000.0f : 0.0f;
    uint16_t old = 0;
    // Averaging evens out spikes: from the assumed 250, replies of 50 ms each give 150, then 100,
    // then 75.
    if (m_routes.getEndpointLatency(v, v, old))
        rtt = rtt * 0.5f + float(old) * 0.5f;
    // Capped before the cast, since converting a float beyond the range of uint16_t is undefined
    // behaviour.
    m_routes.setLatency(v, v, uint16_t(rtt > 65535.0f ? 65535.0f : rtt));
    // A load below 100 lets v act as a relay from the next recalculation.
    m_routes.setPeerRelayLoad(v, reply.getLoad());
    m_pendingInfo.remove(v);
    return -2;
}

bool zqRelaySocketRouter::getRelayStats(uint32_t& forwardRate, uint32_t& receiveRate, uint32_t& relayLoad,
                                        uint32_t& flows) const
{
    // On false the four outputs are left untouched.
    if (!isRouterInitialized())
        return false;
    forwardRate = m_forwardRate;
    receiveRate = m_receiveRate;
    relayLoad = m_relayLoad;
    // Counts the pairs kept since the last clean-up in pump, so a flow that has just gone quiet is
    // still included.
    flows = m_flows.getSize();
    return true;
}

void zqRelaySocketRouter::print() const
{
    // This is the smoothed rate from pump, so it lags behind a sudden change in traffic.
    ZQ_LOG_INFO(kChannel, "I am forwarding %u bits/s", m_forwardRate);
    m_routes.print();
}
