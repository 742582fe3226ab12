#include "online/zqNet/zqUPnP/zqUPnPDevice.h"

#include <cstdio>
#include <cstring>

#include "online/zqNet/zqUPnP/zqUPnPReplies.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqnet/upnpdevice";
const uint32_t kBodySize = 682;
} // namespace

zqUPnPDevice::~zqUPnPDevice()
{
    closeConnection();
}

zqUPnPDevice& zqUPnPDevice::operator=(const zqUPnPDevice& o)
{
    if (this == &o)
        return *this;
    closeConnection();
    m_state = o.m_state;
    m_stopRequested = o.m_stopRequested;
    m_shutdownKind = o.m_shutdownKind;
    m_portStatus = o.m_portStatus;
    m_deviceAddr = o.m_deviceAddr;
    m_localAddresses = o.m_localAddresses;
    m_internalClient = o.m_internalClient;
    m_ipService = o.m_ipService;
    m_config = o.m_config;
    m_port = o.m_port;
    m_externalAddr = o.m_externalAddr;
    memcpy(m_request, o.m_request, sizeof m_request);
    m_requestSize = o.m_requestSize;
    memcpy(m_response, o.m_response, sizeof m_response);
    m_received = o.m_received;
    memcpy(m_descriptionPath, o.m_descriptionPath, sizeof m_descriptionPath);
    memcpy(m_controlURL, o.m_controlURL, sizeof m_controlURL);
    m_connectTimer = o.m_connectTimer;
    m_responseTimer = o.m_responseTimer;
    return *this;
}

bool zqUPnPDevice::init(const zqUPnPConfig& config, const zqArray<zqInetAddr>* localAddresses,
                        const zqAddr& deviceAddr, const char* descriptionPath, uint32_t pathLength, uint16_t port)
{
    if (m_state != ZQ_UPNP_DEVICE_UNINITIALISED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot initialize class unless it is in the uninitialized state.");
        return false;
    }
    // The path goes into a request line: a long one would be cut, CR or LF would add lines.
    if (!zqUPnPReplies::isSafePath(descriptionPath, pathLength, kDescriptionPathSize - 1) ||
        memchr(descriptionPath, '\0', pathLength))
    {
        ZQ_LOG_WARN(kChannel, "Cannot initialize with a description path of %u bytes that is too long or unsafe.",
                    pathLength);
        return false;
    }
    m_config = config;
    m_localAddresses = localAddresses;
    m_deviceAddr = deviceAddr;
    memcpy(m_descriptionPath, descriptionPath, pathLength);
    m_descriptionPath[pathLength] = '\0';
    m_port = port;
    m_state = ZQ_UPNP_DEVICE_INITIALISED;
    m_portStatus = ZQ_UPNP_PORT_UNKNOWN;
    m_stopRequested = false;
    closeConnection();
    return true;
}

void zqUPnPDevice::startShutdown(uint32_t kind)
{
    if (kind > 1)
        return;
    if (m_state == ZQ_UPNP_DEVICE_UNINITIALISED || (m_state >= 14 && m_state <= 17))
        return;
    m_stopRequested = true;
    m_shutdownKind = kind;
}

void zqUPnPDevice::fail(const char* text)
{
    ZQ_LOG_WARN(kChannel, "%s", text);
    closeConnection();
    m_state = ZQ_UPNP_DEVICE_FAILED;
}

void zqUPnPDevice::closeConnection()
{
    if (m_connection.isCreated())
        m_connection.close();
}

bool zqUPnPDevice::connect()
{
    closeConnection();
    if (!m_connection.create(false))
        return false;
    zqAddr target = m_deviceAddr;
    if (target.getPort() == 0)
        target.setPort(80);
    const int result = m_connection.connect(target);
    if (result != 1 && result != ZQ_SOCKET_WOULD_BLOCK)
    {
        closeConnection();
        return false;
    }
    m_connectTimer.start();
    return true;
}

zqUPnPDevice::Progress zqUPnPDevice::pumpSendRequest()
{
    if (m_connection.isWritable())
    {
        const uint32_t requestLen = uint32_t(strnlen(m_request, sizeof m_request));
        ZQ_ASSERT_TEXT(requestLen == m_requestSize, "requestLen == m_requestSize", "Corrupted Buffer");
        const int sent = m_connection.send(m_request, m_requestSize);
        if (sent > 0)
        {
            m_response[0] = '\0';
            m_received = 0;
            m_responseTimer.start();
            return ZQ_DONE;
        }
        if (sent == ZQ_SOCKET_WOULD_BLOCK)
            return ZQ_PENDING;
        ZQ_LOG_WARN(kChannel, "Error sending to UPnP Device");
        closeConnection();
        return ZQ_FAILED;
    }
    if (m_connectTimer.getElapsedTimeInS() > m_config.m_connectTimeout)
    {
        ZQ_LOG_WARN(kChannel, "Timed out while connecting to UPnP device");
        closeConnection();
        return ZQ_FAILED;
    }
    return ZQ_PENDING;
}

zqUPnPDevice::Progress zqUPnPDevice::pumpReceive()
{
    bool done = false;
    if (m_responseTimer.getElapsedTimeInS() > m_config.m_responseTimeout)
    {
        ZQ_LOG_WARN(kChannel, "Timed out while getting response from device");
        done = true;
    }
    else if (m_received >= kResponseSize - 1)
        done = true; // full: nothing more is read
    else
    {
        const int result = m_connection.receive(m_response + m_received, kResponseSize - 1 - m_received);
        if (result > 0)
        {
            m_received += uint32_t(result);
            m_response[m_received] = '\0';
            done = m_received >= kResponseSize - 1;
        }
        else if (result == ZQ_SOCKET_WOULD_BLOCK)
            return ZQ_PENDING;
        else
        {
            if (result != 0)
                ZQ_LOG_INFO(kChannel, "Error recieving from socket %d", result);
            done = true;
        }
    }
    if (!done)
        return ZQ_PENDING;
    closeConnection();
    return ZQ_DONE;
}

void zqUPnPDevice::prepareGetDescriptionRequest()
{
    char host[32] = {};
    m_deviceAddr.toString(host, sizeof host);
    const int n = snprintf(m_request, sizeof m_request, "GET %s HTTP/1.1\r\nConnection: close\r\nHost: %s\r\n\r\n",
                           m_descriptionPath, host);
    m_requestSize = n > 0 && uint32_t(n) < sizeof m_request ? uint32_t(n) : 0;
}

void zqUPnPDevice::genUPnPCommand(const char* action, const char* arguments)
{
    char body[kBodySize];
    const int bodyLength =
        snprintf(body, sizeof body,
                 "<?xml version=\"1.0\"?>\r\n"
                 "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                 "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                 "<s:Body>\r\n"
                 "<u:%s xmlns:u=\"urn:schemas-upnp-org:service:%s\">\r\n"
                 "%s</u:%s>\r\n"
                 "</s:Body>\r\n"
                 "</s:Envelope>\r\n",
                 action, serviceType(), arguments, action);
    char host[32] = {};
    m_deviceAddr.toString(host, sizeof host);
    const int n = snprintf(m_request, sizeof m_request,
                           "POST %s HTTP/1.1\r\nHOST: %s\r\nSOAPACTION: \"urn:schemas-upnp-org:service:%s#%s\"\r\n"
                           "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nCONTENT-LENGTH: %d\r\n\r\n%s",
                           m_controlURL, host, serviceType(), action, bodyLength, body);
    const bool fits = bodyLength > 0 && uint32_t(bodyLength) < sizeof body && n > 0;
    const uint32_t totalRequestSize = fits ? uint32_t(n) : ZQ_UPNP_MAX_DEVICE_REQUEST_SIZE;
    if (!ZQ_ASSERT(totalRequestSize < ZQ_UPNP_MAX_DEVICE_REQUEST_SIZE, "Request is too large for buffer"))
    {
        m_request[0] = '\0';
        m_requestSize = 0;
        return;
    }
    m_requestSize = totalRequestSize;
}

void zqUPnPDevice::preparePortCommand(const char* action)
{
    char arguments[256];
    snprintf(arguments, sizeof arguments,
             "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>%d</NewExternalPort>\r\n"
             "<NewProtocol>UDP</NewProtocol>\r\n",
             int(m_port));
    genUPnPCommand(action, arguments);
}

void zqUPnPDevice::prepareAddPortMappingRequest()
{
    char client[24] = {};
    m_internalClient.toString(client, sizeof client);
    char arguments[512];
    snprintf(arguments, sizeof arguments,
             "      <NewRemoteHost></NewRemoteHost>\r\n"
             "      <NewExternalPort>%d</NewExternalPort>\r\n"
             "      <NewProtocol>UDP</NewProtocol>\r\n"
             "      <NewInternalPort>%d</NewInternalPort>\r\n"
             "      <NewInternalClient>%s</NewInternalClient>\r\n"
             "      <NewEnabled>1</NewEnabled>\r\n"
             "      <NewPortMappingDescription>OrbweavePortMapping</NewPortMappingDescription>\r\n"
             "      <NewLeaseDuration>0</NewLeaseDuration>\r\n",
             int(m_port), int(m_port), client);
    genUPnPCommand("AddPortMapping", arguments);
}

bool zqUPnPDevice::setInternalClient()
{
    if (!m_localAddresses || m_localAddresses->getSize() == 0)
        return false;
    m_internalClient = (*m_localAddresses)[0];
    // A host bound to any address names the address its requests leave from: a mapping to
    // 0.0.0.0 reaches no one, and the owner test would never match.
    if (m_internalClient == zqInetAddr::getAny())
    {
        const zqInetAddr local = m_connection.getLocalAddr();
        if (!local.isValid() || local == zqInetAddr::getAny())
            return false;
        m_internalClient = local;
    }
    return m_internalClient.isValid();
}

bool zqUPnPDevice::isOwnAddress(const zqInetAddr& owner) const
{
    if (owner == m_internalClient)
        return true;
    if (m_localAddresses)
        for (uint32_t i = 0; i < m_localAddresses->getSize(); ++i)
            if ((*m_localAddresses)[i] == owner)
                return true;
    return false;
}

void zqUPnPDevice::reset()
{
    closeConnection();
    m_state = ZQ_UPNP_DEVICE_UNINITIALISED;
    m_stopRequested = false;
    m_shutdownKind = 0;
    m_portStatus = ZQ_UPNP_PORT_UNKNOWN;
    m_deviceAddr = zqAddr();
    m_internalClient = zqInetAddr();
    m_externalAddr = zqInetAddr();
    m_localAddresses = nullptr;
    m_ipService = true;
    m_config = zqUPnPConfig();
    m_port = 0;
    m_request[0] = '\0';
    m_requestSize = 0;
    m_response[0] = '\0';
    m_received = 0;
    m_descriptionPath[0] = '\0';
    m_controlURL[0] = '\0';
}

void zqUPnPDevice::pump()
{
    if (m_stopRequested)
    {
        m_stopRequested = false;
        m_state = 17;
    }
    Progress p;
    switch (m_state)
    {
    case 0:
        ZQ_LOG_WARN(kChannel, "Pumping an uninitialized device has no effect.");
        break;
    case 1:
        prepareGetDescriptionRequest();
        if (!connect())
            return fail("Failed to connect to device.");
        m_state = 2;
        break;
    case 2:
        p = pumpSendRequest();
        if (p == ZQ_FAILED)
            return fail("Failed to send device description request.");
        if (p == ZQ_DONE)
        {
            if (!setInternalClient())
                return fail("Failed to set the local addr.");
            m_state = 3;
        }
        break;
    case 3:
        if (pumpReceive() == ZQ_DONE)
        {
            zqUPnPReplies::Description d;
            d.device = m_deviceAddr;
            if (!zqUPnPReplies::readDescription(m_response, d))
                return fail("Failed to parse the device description.");
            m_deviceAddr = d.device;
            m_ipService = d.ipService;
            memcpy(m_controlURL, d.controlURL, sizeof m_controlURL);
            m_state = 4;
        }
        break;
    case 4:
        ZQ_LOG_INFO(kChannel, "Successfully received the device description");
        genUPnPCommand("GetExternalIPAddress", "\r\n");
        if (!connect())
            return fail("Failed to connect to device.");
        m_state = 5;
        break;
    case 5:
        p = pumpSendRequest();
        if (p == ZQ_FAILED)
            return fail("Failed to send the exernal IP request.");
        if (p == ZQ_DONE)
            m_state = 6;
        break;
    case 6:
        if (pumpReceive() == ZQ_DONE)
        {
            if (!zqUPnPReplies::readExternalAddress(m_response, m_externalAddr))
                return fail("Failed to parse the external IP response.");
            m_state = 7;
        }
        break;
    case 7:
        if (m_config.m_runMode == 1)
        {
            ZQ_LOG_INFO(kChannel, "UPnP device configuration complete");
            m_state = ZQ_UPNP_DEVICE_CONFIGURED;
            break;
        }
        preparePortCommand("GetSpecificPortMappingEntry");
        ZQ_LOG_INFO(kChannel, "Querying UPnP device for existing mappings on port %u.", unsigned(m_port));
        if (!connect())
            return fail("Failed to connect to device.");
        m_state = 8;
        break;
    case 8:
        p = pumpSendRequest();
        if (p == ZQ_FAILED)
            return fail("Failed to send port query request.");
        if (p == ZQ_DONE)
            m_state = 9;
        break;
    case 9:
        if (pumpReceive() == ZQ_DONE)
        {
            zqInetAddr owner;
            const int read = zqUPnPReplies::readMappingOwner(m_response, owner);
            if (read == 0)
                return fail("Failed to parse port query response.");
            if (read == 2)
                m_portStatus = ZQ_UPNP_PORT_FREE;
            else if (isOwnAddress(owner))
                m_portStatus = ZQ_UPNP_PORT_MAPPED;
            else
            {
                char text[24] = {};
                owner.toString(text, sizeof text);
                ZQ_LOG_INFO(kChannel, "Port Mapping collision found, owned by %s.", text);
                m_portStatus = ZQ_UPNP_PORT_COLLISION;
            }
            m_state = 10;
        }
        break;
    case 10:
        if (m_portStatus == ZQ_UPNP_PORT_COLLISION)
        {
            ZQ_LOG_INFO(kChannel, "Port Collision Detected. UPnP device configuration complete");
            m_state = ZQ_UPNP_DEVICE_CONFIGURED;
        }
        else if (m_portStatus == ZQ_UPNP_PORT_MAPPED)
        {
            ZQ_LOG_INFO(kChannel, "Usable Port Mapping found. UPnP device configuration complete.");
            m_state = ZQ_UPNP_DEVICE_CONFIGURED;
        }
        else if (m_portStatus == ZQ_UPNP_PORT_FREE)
        {
            prepareAddPortMappingRequest();
            if (!connect())
                return fail("Failed to connect to device.");
            ZQ_LOG_INFO(kChannel, "No port mappings found. Creating one on port %u.", unsigned(m_port));
            m_state = 11;
        }
        else
            return fail("Unexpected port status");
        break;
    case 11:
        p = pumpSendRequest();
        if (p == ZQ_FAILED)
            return fail("Failed to send port mapping request.");
        if (p == ZQ_DONE)
            m_state = 12;
        break;
    case 12:
        if (pumpReceive() == ZQ_DONE)
        {
            if (!zqUPnPReplies::hasOkStatus(m_response))
                return fail("Failed to map port.");
            m_portStatus = ZQ_UPNP_PORT_MAPPED;
            m_state = 13;
        }
        break;
    case 13:
        if (m_portStatus != ZQ_UPNP_PORT_MAPPED)
            return fail("Unexpected port status");
        ZQ_LOG_INFO(kChannel, "Port successfully mapped. UPnP device configuration complete");
        m_state = ZQ_UPNP_DEVICE_CONFIGURED;
        break;
    case 14:
        p = pumpSendRequest();
        if (p == ZQ_FAILED)
            return fail("Failed to send port unmapping request.");
        if (p == ZQ_DONE)
            m_state = 15;
        break;
    case 15:
        if (pumpReceive() == ZQ_DONE)
        {
            if (!zqUPnPReplies::hasOkStatus(m_response))
                return fail("Failed to unmap port.");
            ZQ_LOG_INFO(kChannel, "Port unmapping successful on port %u", unsigned(m_port));
            m_portStatus = ZQ_UPNP_PORT_FREE;
            m_state = 16;
        }
        break;
    case 16:
        if (m_portStatus != ZQ_UPNP_PORT_FREE)
            return fail("Unexpected port status");
        m_shutdownKind = 1;
        m_state = 17;
        break;
    case 17:
        closeConnection();
        if (m_shutdownKind == 1 || m_portStatus != ZQ_UPNP_PORT_MAPPED)
        {
            reset();
            break;
        }
        preparePortCommand("DeletePortMapping");
        if (!connect())
            return fail("Failed to connect to device.");
        m_state = 14;
        break;
    case ZQ_UPNP_DEVICE_CONFIGURED:
        break;
    case ZQ_UPNP_DEVICE_FAILED:
        closeConnection();
        break;
    default:
        fail("Pumping Device in Unknown State");
        break;
    }
}
