#include "online/zqSocket/zqNAT/zqNATTravServer.h"

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace {
const char* const kChannel = "zqSocket/nat";
struct AddrText
{
    explicit AddrText(const zqAddr& a) { a.toString(text, sizeof text); }
    char text[32] = {};
};
} // namespace

zqNATTravServer::zqNATTravServer(uint32_t maxClients) : m_clients(16, 0.75f), m_maxClients(maxClients ? maxClients : 1)
{
}

bool zqNATTravServer::init(zqSocket* socket)
{
    m_socket = socket;
    return true;
}

uint64_t zqNATTravServer::keyOf(const zqAddr& addr)
{
    return uint64_t(addr.getAddress().getValue()) << 16 | addr.getPort();
}

bool zqNATTravServer::isClient(const zqAddr& addr, uint64_t now) const
{
    uint64_t seen = 0;
    return m_clients.get(keyOf(addr), &seen) && now - seen <= kKeepAliveLifetimeMicroseconds;
}

void zqNATTravServer::keepAlive(const zqAddr& sender, uint64_t now)
{
    const uint64_t key = keyOf(sender);
    if (m_clients.remove(key) || m_clients.getSize() < m_maxClients)
    {
        m_clients.put(key, now);
        return;
    }
    // Full: forget the clients that have gone quiet, then try once more.
    zqArray<uint64_t> stale;
    m_clients.forEach([&](const uint64_t& k, const uint64_t& seen) {
        if (now - seen > kKeepAliveLifetimeMicroseconds)
            stale.pushBack(k);
    });
    for (uint32_t i = 0; i < stale.getSize(); ++i)
        m_clients.remove(stale[i]);
    if (m_clients.getSize() < m_maxClients)
        m_clients.put(key, now);
}

bool zqNATTravServer::acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length,
                                   uint8_t type)
{
    if (!data || length == 0 || type < ZQ_NAT_TRAV_INTRO_NAT_REQ || type > ZQ_NAT_TRAV_LAST_TYPE)
        return false;
    processPacket(socket ? socket : m_socket, sender, data, length);
    return true;
}

void zqNATTravServer::processPacket(zqSocket* socket, const zqAddr& sender, const uint8_t* data, uint32_t length)
{
    zqNATTraversalPacket packet;
    if (!packet.deserialize(data, length, 0, nullptr))
        return;
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    switch (packet.m_type)
    {
    case ZQ_NAT_TRAV_INTRO_NAT_REQ:
    {
        ZQ_LOG_INFO(kChannel, "Received intro request. Forwarding.");
        if (packet.m_firstAddr != sender || !isClient(packet.m_secondAddr, now))
        {
            ++m_refused;
            ZQ_LOG_WARN(kChannel, "Intro request from %s for %s on behalf of %s refused.", AddrText(sender).text,
                        AddrText(packet.m_secondAddr).text, AddrText(packet.m_firstAddr).text);
            return;
        }
        packet.m_type = ZQ_NAT_TRAV_INTRO_FORWARDED;
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        uint32_t size = 0;
        if (!ZQ_ASSERT(packet.serialize(buffer, sizeof buffer, 0, &size), "Failed to serialize the packet.") || !socket)
            return;
        if (socket->sendTo(packet.m_secondAddr, buffer, size) == int(size))
            ++m_forwarded;
        ZQ_LOG_INFO(kChannel, "INTRO REQ from %s to %s", AddrText(sender).text, AddrText(packet.m_secondAddr).text);
        return;
    }
    case ZQ_NAT_TRAV_INTRO_FORWARDED:
    case ZQ_NAT_TRAV_INTRO_REPLY: ZQ_LOG_WARN(kChannel, "Server received client packet"); return;
    case ZQ_NAT_TRAV_KEEP_ALIVE: keepAlive(sender, now); return;
    default: return;
    }
}
