#pragma once
// Finds an Internet gateway device with an SSDP search, then lets one zqUPnPDevice read its
// description, learn the external address and map the stack's UDP port. The front end
// initialises it, pumps it while the stack starts, reads its result and shuts it down.
//
// An answer is read only when its LOCATION names the IP address it came from, so the device
// that is then contacted is the one that answered (see zqUPnPReplies.h).
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqNet/zqUPnP/zqUPnPConfig.h"
#include "online/zqNet/zqUPnP/zqUPnPDevice.h"

class zqUPnP
{
public:
    ZQ_MEMORY_OPERATORS
    enum State : uint32_t
    {
        ZQ_UPNP_UNINITIALISED = 0,
        ZQ_UPNP_READY = 1,
        ZQ_UPNP_SEARCHING = 2,
        ZQ_UPNP_CACHED_DEVICE = 3,
        ZQ_UPNP_CONFIGURING = 4,
        ZQ_UPNP_SHUTTING_DOWN = 5,
        ZQ_UPNP_FINISHED = 6,
        ZQ_UPNP_FAILED = 7,
    };
    static constexpr uint32_t kReceiveSize = 1024;

    zqUPnP() = default;
    ~zqUPnP();
    zqUPnP(const zqUPnP&) = delete;
    zqUPnP& operator=(const zqUPnP&) = delete;

    // The array is the caller's and must outlive the run.
    bool init(uint16_t port, const zqArray<zqInetAddr>* localAddresses, const zqUPnPConfig& config);
    void pump();
    uint32_t getState() const { return m_state; }
    bool isRunning() const { return m_state != 0 && m_state != 6 && m_state != 7; }
    uint32_t getPortStatus() const;
    bool getExternalAddr(zqAddr& address) const;
    void startShutdown(uint32_t kind);
    const zqUPnPDevice& getDevice() const { return m_device; }

    // Where the searches go: the SSDP group by default; tests and a gateway on one known
    // address may name another (a unicast search is answered the same way).
    void setSearchAddr(const zqAddr& address) { m_searchAddr = address; }
    const zqAddr& getSearchAddr() const { return m_searchAddr; }

    bool setupDiscoverySocket();
    bool startDiscovery();
    bool handleDiscoveryResponse(zqUPnPDevice& device);
    // Reads the response in the receive buffer, sent from sender.
    bool extractDeviceInfo(const zqInetAddr& sender, zqAddr& address, char* path, uint32_t pathSize,
                           uint32_t* pathLength);

private:
    void pumpSearching();
    void shutdownStep();
    void reset();

    uint32_t m_state = ZQ_UPNP_UNINITIALISED;
    uint16_t m_port = 0;
    const zqArray<zqInetAddr>* m_localAddresses = nullptr;
    zqUPnPConfig m_config;
    zqSocket m_discoverySocket;
    char m_receiveBuffer[kReceiveSize + 1] = {};
    uint32_t m_receivedLength = 0;
    zqInetAddr m_sender;
    zqUPnPDevice m_device;
    zqUPnPDevice m_cachedDevice;
    zqElapsedTimer m_searchTimer;
    uint32_t m_attempts = 0;
    bool m_shutdown = false;
    zqAddr m_searchAddr{"239.255.255.250:1900"};
};
