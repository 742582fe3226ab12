#pragma once
// The front end of the SDK's UDP side. Started from a zqNetStartParams record it binds the
// game's UDP socket to a free port and then either runs at once (status 2) or first learns
// how the host is seen from the internet: it looks up the discovery servers' names, maps a
// port over UPnP, discovers the public address and the NAT type against one server and builds
// the host's common address. With that address it initialises the socket router, hands the
// servers that answered to NAT traversal as introducers and initialises the connection store.
// stop drains the connections and tears everything down. One instance, on the game thread:
// zqSingleton<zqNetImpl>::getInstance().
//
// Host names go through the platform lookup, which a host whose resolver must not be reached
// replaces (zqPlatformSocket::setResolveFunction). The default server names are settings
// (zqSettings::ipDiscoveryHosts).
#include <cstdint>

#include "online/zqConnection/zqConnectionStore.h"
#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqCore/zqUtilities/zqString.h"
#include "online/zqNet/zqGetHostByName/zqGetHostByNameConfig.h"
#include "online/zqNet/zqUPnP/zqUPnP.h"
#include "online/zqNet/zqUPnP/zqUPnPConfig.h"

class zqSocket;
class zqSocketRouter;
class zqGetHostByName;
class zqIPDiscoveryClient;
class zqNATTypeDiscoveryClient;

class zqNetStartParams
{
public:
    ZQ_MEMORY_OPERATORS
    // The server names and their port are the settings' (zqGetSettings().ipDiscoveryHosts,
    // ipDiscoveryPort); empty names are left out.
    zqNetStartParams();
    zqNetStartParams(const zqNetStartParams&) = default;
    zqNetStartParams& operator=(const zqNetStartParams&) = default;

    bool m_onlineDiscovery = false;
    uint16_t m_port = 3074;
    zqSocket* m_socket = nullptr; // null: start creates one; the stack owns it from start on
    zqArray<zqString> m_ipDiscoveryServers;
    uint16_t m_ipDiscoveryServerPort = 3074;
    zqArray<zqInetAddr> m_localAddresses;
    zqGetHostByNameConfig m_getHostByNameConfig;
    zqUPnPConfig m_upnpConfig;
    bool m_bindToAnyAddr = true;
};

class zqNetImpl
{
public:
    ZQ_MEMORY_OPERATORS
    enum Status : int32_t
    {
        ZQ_NET_UNINITIALIZED = 0,
        ZQ_NET_STARTING = 1,
        ZQ_NET_RUNNING = 2,
        ZQ_NET_LOOKUP_FAILED = -1,
        ZQ_NET_DISCOVERY_FAILED = -2,
        ZQ_NET_SOCKET_FAILED = -3,
        ZQ_NET_BIND_ADDRESS_FAILED = -4,
    };
    static constexpr uint32_t kFreePortTries = 100;
    static constexpr uint32_t kMaxPortCollisions = 20;

    zqNetImpl();
    virtual ~zqNetImpl();
    zqNetImpl(const zqNetImpl&) = delete;
    zqNetImpl& operator=(const zqNetImpl&) = delete;

    bool start(const zqNetStartParams& params);
    void pump();
    void stop();
    int32_t getStatus() const { return m_status; }

    bool receiveAll();
    void dispatchAll();
    bool sendAll();

    zqConnectionStore& getConnectionStore() { return m_connectionStore; }
    zqSocketRouter* getSocketRouter() const { return m_socketRouter; }
    const zqNetStartParams& getStartParams() const { return m_params; }
    zqReference<zqCommonAddr> getLocalCommonAddr() const;
    bool getBindAddr(zqAddr& address) const;
    bool findFreePort(zqAddr& address);

    // What the start-up has got so far (tests and diagnostics).
    const zqArray<zqAddr>& getIPDiscoveryServerAddrs() const { return m_ipDiscoveryServerAddrs; }
    uint32_t getServerIndex() const { return m_serverIndex; }
    uint32_t getPortCollisions() const { return m_portCollisions; }
    const zqUPnP& getUPnP() const { return m_upnp; }
    // Before start: where the gateway search goes (a gateway on one known address, tests).
    zqUPnP& getUPnP() { return m_upnp; }

private:
    void pumpUPnP(bool& restarted);
    void pumpLookups();
    bool startDiscoveryClients();
    void finishDiscovery();
    void deleteDiscoveryClients();
    void deleteLookup();
    zqArray<zqAddr> localAddrsWithPort() const;
    void warnPerServer(const char* format);

    zqNetStartParams m_params;
    zqConnectionStore m_connectionStore;
    zqSocketRouter* m_socketRouter = nullptr;
    int32_t m_status = ZQ_NET_UNINITIALIZED;
    zqIPDiscoveryClient* m_ipDiscoveryClient = nullptr;
    zqNATTypeDiscoveryClient* m_natTypeDiscoveryClient = nullptr;
    zqGetHostByName* m_getHostByName = nullptr;
    zqUPnP m_upnp;
    zqArray<zqAddr> m_ipDiscoveryServerAddrs;
    uint32_t m_serverIndex = 0;
    uint32_t m_lookupIndex = 0;
    uint32_t m_portCollisions = 0;
};

using zqNet = zqSingleton<zqNetImpl>;
