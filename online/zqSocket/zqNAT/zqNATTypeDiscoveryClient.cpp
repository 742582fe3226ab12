#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryClient.h"

#include <cstring>

#include "online/zqCore/zqSocket/zqSocket.h"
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

uint8_t firstOctet(const zqInetAddr& a)
{
    const zqInAddr word = a.getValue(); // network order in memory
    uint8_t bytes[4];
    memcpy(bytes, &word, 4);
    return bytes[0];
}
} // namespace

bool zqNATTypeDiscoveryClient::isUsableSecondary(const zqAddr& secondary, const zqAddr& primary)
{
    const zqInetAddr& ip = secondary.getAddress();
    // No server answers from port 0 either.
    if (!ip.isValid() || ip == zqInetAddr::getAny() || ip.isBroadcast() || (firstOctet(ip) & 0xF0) == 0xE0 ||
        secondary.getPort() == 0)
        return false;
    // A server on this host may answer from another loopback address; no other server can.
    return firstOctet(ip) != 127 || firstOctet(primary.getAddress()) == 127;
}

bool zqNATTypeDiscoveryClient::init(zqSocket* socket, const zqAddr& server, const zqNATTypeDiscoveryConfig& config)
{
    if (m_status != ZQ_NTDC_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot initialize already initialized class.");
        return false;
    }
    if (!socket)
    {
        ZQ_LOG_WARN(kChannel, "Must initialize NAT Discovery Client with a valid socket");
        m_status = ZQ_NTDC_FAILED;
        return false;
    }
    m_socket = socket;
    ZQ_LOG_INFO(kChannel, "NAT discovery client initialized");
    m_serverAddr = server;
    m_secondaryAddr = zqAddr();
    m_mappedAddr = zqAddr();
    m_natType = ZQ_NAT_STRICT;
    m_resends = 0;
    m_maxResends = config.m_maxResends;
    m_sendTimeout = config.m_sendTimeout;
    config.sanityCheckConfig();
    if (sendForTest(1))
    {
        m_status = ZQ_NTDC_TEST1;
        m_resendTimer.start();
    }
    else
        m_status = ZQ_NTDC_FAILED;
    return true;
}

bool zqNATTypeDiscoveryClient::sendNATTypeDiscoveryPacket(uint8_t kind, const zqAddr& target)
{
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t length = 0;
    zqNATTypeDiscoveryPacket request;
    request.m_kind = kind;
    if (!request.serialize(buffer, sizeof buffer, 0, &length))
    {
        ZQ_LOG_ERR(kChannel, "Failed to serialize NTDC packet.");
        return false;
    }
    const int sent = m_socket ? m_socket->sendTo(target, buffer, length) : -10;
    if (sent < 0)
    {
        ZQ_LOG_ERR(kChannel, "Failed to send NTDC packet");
        return false;
    }
    if (sent != int(length))
    {
        ZQ_LOG_ERR(kChannel, "Sent packet length does not match packet length !");
        return false;
    }
    return true;
}

bool zqNATTypeDiscoveryClient::sendForTest(uint32_t test)
{
    bool sent = false;
    switch (test)
    {
    case 1: sent = sendNATTypeDiscoveryPacket(ZQ_NTDC_KIND_PRIMARY, m_serverAddr); break;
    case 2: sent = sendNATTypeDiscoveryPacket(ZQ_NTDC_KIND_SECOND_IP_SECOND_PORT, m_serverAddr); break;
    case 3: sent = sendNATTypeDiscoveryPacket(ZQ_NTDC_KIND_SECOND_IP, m_secondaryAddr); break;
    default: return false;
    }
    if (sent)
        ZQ_LOG_INFO(kChannel, "Sent packet for NTDC test %u", test);
    return sent;
}

void zqNATTypeDiscoveryClient::pump(const zqAddr& sender, const uint8_t* data, int result)
{
    if (!isRunning())
    {
        ZQ_LOG_WARN(kChannel, "This class does not need to be pumped unless NAT type detection is running");
        return;
    }
    if (result > 0 && data && data[0] == ZQ_NATTYPE_REPLY)
    {
        zqNATTypeDiscoveryReply reply;
        if (reply.deserialize(data, uint32_t(result), 0, nullptr))
            handleResponse(sender, reply);
    }
    pumpActiveTest();
}

void zqNATTypeDiscoveryClient::handleResponse(const zqAddr& sender, const zqNATTypeDiscoveryReply& reply)
{
    switch (m_status)
    {
    case ZQ_NTDC_TEST1:
        if (!(sender == m_serverAddr))
            return;
        if (!isUsableSecondary(reply.m_secondaryAddr, m_serverAddr))
        {
            ZQ_LOG_WARN(kChannel, "Refusing the server's second address %s: no server can answer from it",
                        AddrText(reply.m_secondaryAddr).text);
            return;
        }
        m_secondaryAddr = reply.m_secondaryAddr;
        m_mappedAddr = reply.m_mappedAddr;
        ZQ_LOG_INFO(kChannel, "Reply for test 1. Start test 2.");
        if (sendForTest(2))
        {
            m_status = ZQ_NTDC_TEST2;
            m_resends = 0;
        }
        else
            m_status = ZQ_NTDC_FAILED;
        return;
    case ZQ_NTDC_TEST2:
    {
        const bool sameIP = sender.getAddress() == m_secondaryAddr.getAddress();
        const bool otherPort = sender.getPort() != m_secondaryAddr.getPort();
        if (sameIP && otherPort)
        {
            ZQ_LOG_INFO(kChannel, "Reply for test 2. Open NAT (or no NAT).");
            m_natType = ZQ_NAT_OPEN;
            m_status = ZQ_NTDC_COMPLETE;
            return;
        }
        if (!sameIP)
            ZQ_LOG_WARN(kChannel,
                        "Received test 2 response from unexpected address \n received from : %s \n expected from :%s ",
                        AddrText(sender).text, AddrText(m_secondaryAddr).text);
        if (!otherPort)
            ZQ_LOG_WARN(kChannel, "Received test 2 response from primary port");
        return;
    }
    case ZQ_NTDC_TEST3:
        if (!(sender == m_secondaryAddr))
            return;
        if (reply.m_mappedAddr == m_mappedAddr)
        {
            ZQ_LOG_INFO(kChannel, "Reply for test 3. Moderate NAT.");
            m_natType = ZQ_NAT_MODERATE;
        }
        else
        {
            ZQ_LOG_INFO(kChannel, "Reply for test 3. Strict NAT.");
            m_natType = ZQ_NAT_STRICT;
        }
        m_status = ZQ_NTDC_COMPLETE;
        return;
    default: return;
    }
}

void zqNATTypeDiscoveryClient::pumpActiveTest()
{
    if (m_status == ZQ_NTDC_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Code logic error in NTDC pump");
        return;
    }
    if (!isRunning() || !(m_resendTimer.getElapsedTimeInS() > m_sendTimeout))
        return;
    const uint32_t test = m_status;
    if (m_resends < m_maxResends && m_resends < UINT8_MAX)
    {
        ++m_resends;
        m_resendTimer.start();
        if (!sendForTest(test))
            m_status = ZQ_NTDC_FAILED;
        return;
    }
    if (m_resends < UINT8_MAX)
        ++m_resends;
    switch (test)
    {
    case ZQ_NTDC_TEST1:
        ZQ_LOG_INFO(kChannel, "Test 1 failed. Not online.");
        m_status = ZQ_NTDC_FAILED;
        break;
    case ZQ_NTDC_TEST2:
        // The timer has run out already: the next pump sends test 3's first request.
        ZQ_LOG_INFO(kChannel, "Test 2 failed.");
        m_resends = 0;
        m_status = ZQ_NTDC_TEST3;
        break;
    default:
        ZQ_LOG_INFO(kChannel, "Test 3 failed. Strict NAT.");
        m_natType = ZQ_NAT_STRICT;
        m_status = ZQ_NTDC_COMPLETE;
        break;
    }
}

uint32_t zqNATTypeDiscoveryClient::getNATType() const
{
    if (m_status == ZQ_NTDC_COMPLETE)
        return m_natType;
    ZQ_LOG_WARN(kChannel, "Can only return a meaningful result once NAT type detection is complete");
    return ZQ_NAT_STRICT;
}

bool zqNATTypeDiscoveryClient::quit()
{
    if (m_status == ZQ_NTDC_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot quit uninitialized class.");
        return false;
    }
    ZQ_LOG_INFO(kChannel, "NAT discovery client quit");
    m_socket = nullptr;
    m_status = ZQ_NTDC_UNINITIALIZED;
    return true;
}
