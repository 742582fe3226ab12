#pragma once
// One Internet gateway device found by the search: over short HTTP/1.1 exchanges on a
// non-blocking TCP connection it reads the description, learns the external address, looks
// up the port's mapping and makes one when there is none; a graceful stop removes a mapping
// this host owns. Every step is a state advanced by pump; nothing blocks.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqNet/zqUPnP/zqUPnPConfig.h"

inline constexpr uint32_t ZQ_UPNP_MAX_DEVICE_REQUEST_SIZE = 2048;

class zqUPnPDevice
{
public:
    ZQ_MEMORY_OPERATORS
    enum State : uint32_t
    {
        ZQ_UPNP_DEVICE_UNINITIALISED = 0,
        ZQ_UPNP_DEVICE_INITIALISED = 1,
        ZQ_UPNP_DEVICE_CONFIGURED = 18,
        ZQ_UPNP_DEVICE_FAILED = 19,
    };
    enum PortStatus : uint32_t
    {
        ZQ_UPNP_PORT_UNKNOWN = 0,
        ZQ_UPNP_PORT_COLLISION = 1,
        ZQ_UPNP_PORT_FREE = 2,
        ZQ_UPNP_PORT_MAPPED = 3,
    };
    static constexpr uint32_t kResponseSize = 6144;
    static constexpr uint32_t kDescriptionPathSize = 64;
    static constexpr uint32_t kControlURLSize = 128;

    zqUPnPDevice() = default;
    ~zqUPnPDevice();
    // Copies take the settings and the progress, never the connection.
    zqUPnPDevice(const zqUPnPDevice& o) { *this = o; }
    zqUPnPDevice& operator=(const zqUPnPDevice& o);

    // A path longer than 63 characters or holding CR, LF, spaces or control bytes is refused.
    bool init(const zqUPnPConfig& config, const zqArray<zqInetAddr>* localAddresses, const zqAddr& deviceAddr,
              const char* descriptionPath, uint32_t pathLength, uint16_t port);
    void pump();
    uint32_t getDeviceState() const { return m_state; }
    uint32_t getPortStatus() const { return m_portStatus; }
    zqAddr getDeviceAddr() const { return m_deviceAddr; }
    zqAddr getExternalAddr() const { return zqAddr(m_externalAddr, m_port); }
    zqInetAddr getInternalClient() const { return m_internalClient; }
    const char* getControlURL() const { return m_controlURL; }
    void startShutdown(uint32_t kind);

private:
    enum Progress
    {
        ZQ_PENDING,
        ZQ_DONE,
        ZQ_FAILED,
    };
    void fail(const char* text);
    bool connect();
    Progress pumpSendRequest();
    // ZQ_DONE once the reply is complete (closed, timed out, error or buffer full).
    Progress pumpReceive();
    void prepareGetDescriptionRequest();
    void genUPnPCommand(const char* action, const char* arguments);
    void preparePortCommand(const char* action);
    void prepareAddPortMappingRequest();
    bool setInternalClient();
    bool isOwnAddress(const zqInetAddr& owner) const;
    void closeConnection();
    void reset();
    const char* serviceType() const { return m_ipService ? "WANIPConnection:1" : "WANPPPConnection:1"; }

    uint32_t m_state = ZQ_UPNP_DEVICE_UNINITIALISED;
    bool m_stopRequested = false;
    uint32_t m_shutdownKind = 0;
    uint32_t m_portStatus = ZQ_UPNP_PORT_UNKNOWN;
    zqAddr m_deviceAddr;
    const zqArray<zqInetAddr>* m_localAddresses = nullptr;
    zqInetAddr m_internalClient;
    zqStreamSocket m_connection;
    bool m_ipService = true;
    zqUPnPConfig m_config;
    uint16_t m_port = 0;
    zqInetAddr m_externalAddr;
    char m_request[ZQ_UPNP_MAX_DEVICE_REQUEST_SIZE] = {};
    uint32_t m_requestSize = 0;
    char m_response[kResponseSize] = {};
    uint32_t m_received = 0;
    char m_descriptionPath[kDescriptionPathSize] = {};
    char m_controlURL[kControlURLSize] = {};
    zqElapsedTimer m_connectTimer;
    zqElapsedTimer m_responseTimer;
};
