/*
 * Recognises a discovery request, asks the limiter whether its sender may be answered, and sends
 * the sender's own address back to it.
 */
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqNAT/zqPacket/zqDiscoveryPackets.h"

bool zqIPDiscoveryServer::acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length,
                                       uint8_t type)
{
    if (type != ZQ_IPDISCOVERY_REQUEST || !data || length == 0 || data[0] != ZQ_IPDISCOVERY_REQUEST)
        return false;
    zqIPDiscoveryPacket request;
    if (!request.deserialize(data, length, 0, nullptr))
        return false;
    // Asked only once the packet has parsed and a socket is there, so malformed requests use up
    // none of the sender's allowance.
    if (!socket || !m_limiter.admit(sender))
        return true;
    zqIPDiscoveryReply reply;
    reply.m_version = request.m_version;
    reply.m_addr = sender;
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t size = 0;
    if (!ZQ_ASSERT(reply.serialize(buffer, sizeof buffer, 0, &size), "Failed to serialize a packet."))
        return true;
    socket->sendTo(sender, buffer, size);
    return true;
}
