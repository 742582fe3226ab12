#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqNAT/zqPacket/zqDiscoveryPackets.h"

namespace {
const char* const kChannel = "zqSocket/nat";

struct AddrText
{
    explicit AddrText(const zqAddr& a)
    {
        if (!a.toString(text, sizeof text))
            text[0] = 0;
    }
    char text[24];
};
} // namespace

bool zqNATTypeDiscoveryServer::init(zqSocket* primary, const zqAddr& primaryAddr, const zqAddr& secondAddr)
{
    ZQ_LOG_INFO(kChannel, "Initialising NAT type discovery server.");
    if (primaryAddr.getAddress() == secondAddr.getAddress() || primaryAddr.getPort() == secondAddr.getPort())
    {
        // The four sockets would not be four, and test 2 would not tell open from filtered.
        ZQ_LOG_WARN(kChannel, "The second address %s must differ from the primary %s in its IP and its port",
                    AddrText(secondAddr).text, AddrText(primaryAddr).text);
        return false;
    }
    m_socket = primary;
    m_primaryAddr = primaryAddr;
    m_socket2Addr = zqAddr(secondAddr.getAddress(), primaryAddr.getPort());
    m_socket3Addr = zqAddr(primaryAddr.getAddress(), secondAddr.getPort());
    m_socket4Addr = secondAddr;
    bool ok = primary != nullptr;
    zqSocket* const own[3] = {&m_socket2, &m_socket3, &m_socket4};
    const zqAddr* const addrs[3] = {&m_socket2Addr, &m_socket3Addr, &m_socket4Addr};
    for (uint32_t i = 0; i < 3; ++i)
    {
        if (!own[i]->create(false, false))
        {
            ZQ_LOG_WARN(kChannel, "Failed to create socket %u", i + 2);
            ok = false;
            continue;
        }
        if (own[i]->bind(*addrs[i]) != 1)
        {
            ZQ_LOG_WARN(kChannel, "Failed to bind to socket %u with addr : %s", i + 2, AddrText(*addrs[i]).text);
            ok = false;
        }
    }
    return ok;
}

bool zqNATTypeDiscoveryServer::readRequest(const uint8_t* data, uint32_t length,
                                           zqNATTypeDiscoveryPacket& request) const
{
    uint32_t end = 0;
    return data && length && request.deserialize(data, length, 0, &end) && end == length;
}

void zqNATTypeDiscoveryServer::pump()
{
    for (uint32_t read = 0; read < kMaxDatagramsPerPump; ++read)
    {
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr sender;
        const int result = m_socket2.receiveFrom(sender, buffer, sizeof buffer);
        if (result == ZQ_SOCKET_WOULD_BLOCK || result == ZQ_SOCKET_INTERRUPTED)
            return;
        // An empty datagram is junk like the rest (decision 690).
        if (result == ZQ_SOCKET_CONNECTION_RESET || result == ZQ_SOCKET_MESSAGE_TOO_BIG || result == 0)
            continue;
        if (result <= 0)
        {
            ZQ_LOG_WARN(kChannel, "zqNATTypeDiscoveryServer::pump, net error.");
            return;
        }
        // A datagram that is no request is dropped; the ones behind it are still read.
        zqNATTypeDiscoveryPacket request;
        if (readRequest(buffer, uint32_t(result), request))
            acceptSerializedPacket(sender, request, m_socket);
    }
}

bool zqNATTypeDiscoveryServer::acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length,
                                            uint8_t)
{
    zqNATTypeDiscoveryPacket request;
    if (!readRequest(data, length, request))
        return false;
    return acceptSerializedPacket(sender, request, socket);
}

bool zqNATTypeDiscoveryServer::acceptSerializedPacket(const zqAddr& sender, const zqNATTypeDiscoveryPacket& request,
                                                      zqSocket* primary)
{
    if (request.m_type != ZQ_NATTYPE_REQUEST)
        return false;
    if (request.m_kind > 4)
        return true;
    // Only what passes the limit is answered or logged, so a flood writes no log either.
    if (!m_limiter.admit(sender))
        return true;
    ZQ_LOG_INFO(kChannel, "Recvd Packet(%d) from %s", int(request.m_kind), AddrText(sender).text);
    zqSocket* from = nullptr;
    switch (request.m_kind)
    {
    case 0: from = primary; break;
    case 1: from = &m_socket3; break;
    case 2: from = &m_socket2; break;
    case 3: from = &m_socket4; break;
    default: ZQ_LOG_ERR(kChannel, "Invalid packet passed to this function"); return true;
    }
    if (!from)
        return true;
    zqNATTypeDiscoveryReply reply;
    reply.m_version = request.m_version;
    reply.m_mappedAddr = sender;
    reply.m_secondaryAddr = m_socket2Addr;
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t size = 0;
    if (!ZQ_ASSERT(reply.serialize(buffer, sizeof buffer, 0, &size), "Failed to serialize reply."))
        return true;
    from->sendTo(sender, buffer, size);
    return true;
}
