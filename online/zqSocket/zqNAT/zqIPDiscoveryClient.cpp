/*
 * Sends a request to one server and waits for the reply that carries this host's public address.
 * init sends the first request, pump then checks what the socket received and resends after
 * silence, and quit makes the object ready for another init. m_status steers it all: sending and
 * pumping do nothing unless it is running.
 */
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqNAT/zqPacket/zqDiscoveryPackets.h"

namespace {
const char* const kChannel = "zqSocket/nat";
}

bool zqIPDiscoveryClient::init(zqSocket* socket, const zqAddr& server, const zqIPDiscoveryConfig& config)
{
    // Only quit leads back to the uninitialized status, so a finished or failed run also needs
    // quit before the next init.
    if (m_status != ZQ_IPDISCOVERY_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "init() called multiple times.");
        return false;
    }
    if (!socket)
    {
        ZQ_LOG_ERR(kChannel, "A valid socket pointer is required by this class");
        return false;
    }
    m_socket = socket;
    m_serverAddr = server;
    m_resends = 0;
    config.sanityCheckConfig();
    // Must be set before the send below, which refuses to work in any other status.
    m_status = ZQ_IPDISCOVERY_RUNNING;
    m_maxResends = config.m_maxResends;
    m_sendTimeout = config.m_sendTimeout;
    return sendIPDiscoveryPacket();
}

bool zqIPDiscoveryClient::sendIPDiscoveryPacket()
{
    if (m_status != ZQ_IPDISCOVERY_RUNNING)
        return false;
    m_resendTimer.start();
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t length = 0;
    zqIPDiscoveryPacket request;
    if (!request.serialize(buffer, sizeof buffer, 0, &length))
    {
        ZQ_LOG_ERR(kChannel, "Failed to serialize IP Discovery packet.");
        m_status = ZQ_IPDISCOVERY_SEND_FAILED;
        return false;
    }
    if (m_socket->sendTo(m_serverAddr, buffer, length) != int(length))
    {
        ZQ_LOG_ERR(kChannel, "Failed to send IP discovery packet.");
        m_status = ZQ_IPDISCOVERY_SEND_FAILED;
        return false;
    }
    return true;
}

void zqIPDiscoveryClient::pump(const zqAddr& sender, const uint8_t* data, int result)
{
    if (m_status != ZQ_IPDISCOVERY_RUNNING)
        return;
    // A socket error or a datagram from another sender only skips the reading; the time-out below
    // is still checked.
    if (result > 0 && data && sender == m_serverAddr)
    {
        zqIPDiscoveryReply reply;
        if (reply.deserialize(data, uint32_t(result), 0, nullptr))
        {
            m_publicAddr = reply.m_addr;
            m_status = ZQ_IPDISCOVERY_SUCCEEDED;
            char text[24] = {};
            m_publicAddr.toString(text, sizeof text);
            ZQ_LOG_INFO(kChannel, "Public IP discovered: %s", text);
            return;
        }
    }
    // Every request, the last one too, waits its whole time-out for an answer.
    if (!(m_resendTimer.getElapsedTimeInS() > m_sendTimeout))
        return;
    // With 5 resends allowed, the test passes for counts 0 to 4: six requests in all, and at 0.5 s
    // each at least 3 s before giving up.
    if (m_resends++ < m_maxResends)
    {
        ZQ_LOG_WARN(kChannel, "IP Discovery failed. Retrying. (%u/%u)", m_resends, unsigned(m_maxResends));
        // The result can be ignored, because a failed send sets the status that ends the run.
        sendIPDiscoveryPacket();
        return;
    }
    ZQ_LOG_ERR(kChannel, "IP Discovery failed with %u retries, giving up. ", unsigned(m_maxResends));
    m_status = ZQ_IPDISCOVERY_NO_ANSWER;
}

zqAddr zqIPDiscoveryClient::getPublicAddress() const
{
    ZQ_ASSERT(m_status == ZQ_IPDISCOVERY_SUCCEEDED,
              "zqIPDiscoveryClient::getPublicAddress() called, but ip discovery was not successful (or not yet "
              "finished).");
    return m_publicAddr;
}

void zqIPDiscoveryClient::quit()
{
    m_socket = nullptr;
    m_serverAddr = zqAddr();
    m_publicAddr = zqAddr();
    m_resendTimer.reset();
    m_status = ZQ_IPDISCOVERY_UNINITIALIZED;
    m_resends = 0;
}
