#include "online/zqNet/zqUPnP/zqUPnP.h"

#include <cstdio>
#include <cstring>

#include "online/zqNet/zqUPnP/zqUPnPReplies.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqnet/upnp";
}

zqUPnP::~zqUPnP()
{
    m_discoverySocket.close();
}

bool zqUPnP::init(uint16_t port, const zqArray<zqInetAddr>* localAddresses, const zqUPnPConfig& config)
{
    if (config.m_disabled)
    {
        ZQ_LOG_INFO(kChannel, "UPnP disabled.");
        m_state = ZQ_UPNP_FINISHED;
        return true;
    }
    if (m_state != ZQ_UPNP_UNINITIALISED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot initialize class unless it is in the uninitialized state.");
        return false;
    }
    if (!localAddresses || localAddresses->getSize() == 0)
    {
        ZQ_LOG_WARN(kChannel, "Cannot start class unless at least one local common addr is supplied..");
        return false;
    }
    m_localAddresses = localAddresses;
    m_port = port;
    m_config = config;
    m_config.sanityCheckConfig();
    if (!m_config.m_gatewayAddr.isValid())
        ZQ_LOG_WARN(kChannel,
                    "Starting UPnP without setting a gateway address in the config. Will use first UPnP device found");
    m_state = ZQ_UPNP_READY;
    return true;
}

uint32_t zqUPnP::getPortStatus() const
{
    return m_device.getDeviceState() == zqUPnPDevice::ZQ_UPNP_DEVICE_CONFIGURED ? m_device.getPortStatus() : 0;
}

bool zqUPnP::getExternalAddr(zqAddr& address) const
{
    address = m_device.getExternalAddr();
    return address.getAddress().isValid();
}

void zqUPnP::startShutdown(uint32_t kind)
{
    if (kind > 1 || m_state == ZQ_UPNP_UNINITIALISED || m_state == ZQ_UPNP_SHUTTING_DOWN)
        return;
    const uint32_t d = m_device.getDeviceState();
    if (!(d == 0 || (d >= 14 && d <= 17)))
        m_device.startShutdown(kind);
    m_shutdown = true;
}

bool zqUPnP::setupDiscoverySocket()
{
    if (!m_discoverySocket.create(false, true))
    {
        ZQ_LOG_ERR(kChannel, "Failed to create discovery socket.");
        return false;
    }
    return true;
}

bool zqUPnP::startDiscovery()
{
    static const char* const kServices[2] = {"WANIPConnection:1", "WANPPPConnection:1"};
    bool all = true;
    for (const char* service : kServices)
    {
        char request[136];
        const int n = snprintf(request, sizeof request,
                               "M-SEARCH * HTTP/1.1\r\nMX: 1\r\nHOST: 239.255.255.250:1900\r\n"
                               "MAN: \"ssdp:discover\"\r\nST: urn:schemas-upnp-org:service:%s\r\n\r\n",
                               service);
        const int length = n > 0 && size_t(n) < sizeof request ? n : 0;
        if (length == 0 || m_discoverySocket.sendTo(m_searchAddr, request, uint32_t(length)) != length)
        {
            ZQ_LOG_ERR(kChannel, "Failed to send discovery packet");
            all = false;
        }
    }
    return all;
}

bool zqUPnP::extractDeviceInfo(const zqInetAddr& sender, zqAddr& address, char* path, uint32_t pathSize,
                               uint32_t* pathLength)
{
    return zqUPnPReplies::readSearchResponse(m_receiveBuffer, sender, address, path, pathSize, pathLength);
}

bool zqUPnP::handleDiscoveryResponse(zqUPnPDevice& device)
{
    zqAddr address;
    char path[zqUPnPDevice::kDescriptionPathSize];
    uint32_t pathLength = 0;
    if (!extractDeviceInfo(m_sender, address, path, sizeof path, &pathLength))
        return false;
    char text[24] = {};
    address.toString(text, sizeof text);
    ZQ_LOG_INFO(kChannel, "Discovered Device at address %s", text);
    return device.init(m_config, m_localAddresses, address, path, pathLength, m_port);
}

void zqUPnP::pumpSearching()
{
    if (m_searchTimer.getElapsedTimeInS() >= m_config.m_discoveryTimeout)
    {
        if (m_cachedDevice.getDeviceState() == zqUPnPDevice::ZQ_UPNP_DEVICE_INITIALISED)
        {
            ZQ_LOG_INFO(kChannel, "Device discovery timed out after %fs. Using cached device",
                        double(m_config.m_discoveryTimeout));
            m_device = m_cachedDevice;
            m_state = ZQ_UPNP_CACHED_DEVICE;
        }
        else if (!m_discoverySocket.close())
            m_state = ZQ_UPNP_FAILED;
        else if (m_attempts > m_config.m_discoveryRetries)
        {
            ZQ_LOG_INFO(kChannel, "Discovery timed out. Max retries reached. Stopping");
            m_state = ZQ_UPNP_FINISHED;
        }
        else
        {
            ZQ_LOG_INFO(kChannel, "Discovery timed out. Retrying.");
            m_state = ZQ_UPNP_READY;
        }
        return;
    }
    zqAddr sender;
    const int result = m_discoverySocket.receiveFrom(sender, m_receiveBuffer, kReceiveSize);
    if (result == ZQ_SOCKET_WOULD_BLOCK)
        return;
    if (result <= 0)
    {
        m_state = ZQ_UPNP_FAILED;
        return;
    }
    m_receivedLength = uint32_t(result);
    m_receiveBuffer[m_receivedLength] = '\0';
    m_sender = sender.getAddress();
    zqUPnPDevice discoveredDevice;
    if (!handleDiscoveryResponse(discoveredDevice))
    {
        m_state = ZQ_UPNP_FAILED;
        return;
    }
    if (m_config.m_gatewayAddr.isValid() && m_config.m_gatewayAddr == discoveredDevice.getDeviceAddr().getAddress())
    {
        ZQ_LOG_INFO(kChannel, "UPnP capable device discovered which matches gateway. Finished Discovery.");
        m_device = discoveredDevice;
        m_state = ZQ_UPNP_CONFIGURING;
    }
    else if (m_cachedDevice.getDeviceState() == zqUPnPDevice::ZQ_UPNP_DEVICE_INITIALISED)
        ZQ_LOG_INFO(kChannel, "UPnP capable device discovered which does not match gateway. Ignoring.");
    else
    {
        ZQ_LOG_INFO(kChannel, "UPnP capable device discovered which does not match gateway. Setting as cached device.");
        m_cachedDevice = discoveredDevice;
    }
}

void zqUPnP::reset()
{
    m_state = ZQ_UPNP_UNINITIALISED;
    m_port = 0;
    m_localAddresses = nullptr;
    m_config = zqUPnPConfig();
    m_discoverySocket.close();
    m_receivedLength = 0;
    m_receiveBuffer[0] = '\0';
    m_sender = zqInetAddr();
    m_device = zqUPnPDevice();
    m_cachedDevice = zqUPnPDevice();
    m_searchTimer.reset();
}

void zqUPnP::shutdownStep()
{
    m_device.pump();
    const uint32_t d = m_device.getDeviceState();
    if (d == zqUPnPDevice::ZQ_UPNP_DEVICE_FAILED)
        m_state = ZQ_UPNP_FAILED;
    else if (d == zqUPnPDevice::ZQ_UPNP_DEVICE_UNINITIALISED)
        reset();
}

void zqUPnP::pump()
{
    if (m_shutdown)
    {
        m_shutdown = false;
        m_state = ZQ_UPNP_SHUTTING_DOWN;
        shutdownStep();
        return;
    }
    switch (m_state)
    {
    case ZQ_UPNP_UNINITIALISED:
        ZQ_LOG_WARN(kChannel, "Pumping an uninitialized device has no effect.");
        break;
    case ZQ_UPNP_READY:
        if (!setupDiscoverySocket() || !startDiscovery())
        {
            m_state = ZQ_UPNP_FAILED;
            break;
        }
        m_receivedLength = 0;
        memset(m_receiveBuffer, 0, sizeof m_receiveBuffer);
        m_searchTimer.start();
        ++m_attempts;
        m_state = ZQ_UPNP_SEARCHING;
        break;
    case ZQ_UPNP_SEARCHING:
        pumpSearching();
        break;
    case ZQ_UPNP_CACHED_DEVICE:
        m_state = m_discoverySocket.close() ? ZQ_UPNP_CONFIGURING : ZQ_UPNP_FAILED;
        break;
    case ZQ_UPNP_CONFIGURING:
    {
        m_device.pump();
        const uint32_t d = m_device.getDeviceState();
        if (d == 0 || d == zqUPnPDevice::ZQ_UPNP_DEVICE_FAILED)
            m_state = ZQ_UPNP_FAILED;
        else if (d == zqUPnPDevice::ZQ_UPNP_DEVICE_CONFIGURED)
            m_state = ZQ_UPNP_FINISHED;
        break;
    }
    case ZQ_UPNP_SHUTTING_DOWN:
        shutdownStep();
        break;
    case ZQ_UPNP_FINISHED:
        break;
    case ZQ_UPNP_FAILED:
        m_discoverySocket.close();
        break;
    default:
        ZQ_LOG_WARN(kChannel, "Pumping UPnP in Unknown State");
        m_state = ZQ_UPNP_FAILED;
        break;
    }
}
