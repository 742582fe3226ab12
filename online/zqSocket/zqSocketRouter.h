#pragma once
// The socket router: the host's one UDP socket turned into secured links to peers named by
// address handles. It finds a peer's address through an address-lookup service (NAT
// traversal), keeps one secure association per endpoint, answers the associations peers open,
// sends through and receives from them, and hands every datagram that is not an association
// packet to the packet interceptors that share the socket.
//
// Peers and strangers are outside input: inits and cookie echoes from sources without an
// association pass token buckets (per source and overall) before they cost an answer or a
// key exchange, the association table holds at most 64 entries, and one receiveFrom reads at
// most 256 datagrams. A cookie echo is handled once, by the association that is kept.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"
#include "online/zqSocket/zqAddressMap.h"
#include "online/zqSocket/zqDTLS/zqDTLSAssociation.h"
#include "online/zqSocket/zqSecurityKeyMap.h"

class zqSocket;

class zqNATTravListener
{
public:
    virtual ~zqNATTravListener() = default;
    virtual void onNATAddrDiscovery(const zqReference<zqCommonAddr>&, const zqAddr&) {}
    virtual void onNATAddrDiscoveryFailed(const zqReference<zqCommonAddr>&) {}
};

// A service that shares the router's socket and takes the datagrams that are not association
// packets. It answers through the socket it is given.
class zqPacketInterceptor
{
public:
    virtual ~zqPacketInterceptor() {}
    virtual bool acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length,
                              uint8_t type) = 0;
};

// A send budget in bytes for the services that send on their own schedule.
class zqServiceBandwidthArbitrator
{
public:
    void reset()
    {
        m_budget = 0;
        m_used = false;
    }
    void refill(int32_t bytes)
    {
        if (bytes > 0 && m_budget / bytes <= 1 && (m_budget < 1 || m_used))
            m_budget += bytes;
        m_used = false;
    }
    bool canSend() const { return m_budget > 0; }
    void consume(int32_t bytes)
    {
        m_budget -= bytes;
        m_used = true;
    }
    int32_t getBudget() const { return m_budget; }

private:
    int32_t m_budget = 0;
    bool m_used = false;
};

// What the router needs of NAT traversal: it looks up a common address's real address and
// tells its listener the outcome. The router owns the one it is given.
class zqAddrLookupService : public zqPacketInterceptor
{
public:
    virtual bool init(zqSocket* socket, zqServiceBandwidthArbitrator* arbitrator,
                      const zqReference<zqCommonAddr>& localCommonAddr) = 0;
    virtual bool quit() = 0;
    virtual bool isInitialized() const = 0;
    virtual void pump() = 0;
    virtual bool connect(const zqReference<zqCommonAddr>& target, zqNATTravListener* listener, bool throttled) = 0;
    // Tells the listeners of a pending request that it failed, at once.
    virtual void cancelConnect(const zqReference<zqCommonAddr>& target) = 0;
    virtual bool isConnecting(const zqReference<zqCommonAddr>& target) const = 0;
    virtual void updateLocalCommonAddr(const zqReference<zqCommonAddr>& localCommonAddr) = 0;
    virtual bool hasIntroducers() const = 0;
    virtual bool setupIntroducers(const zqArray<zqAddr>& introducers) = 0;
    // True when a traversal with the host at addr (either side's) ended within the last 60 s.
    virtual bool traversedRecently(const zqAddr&) const { return false; }
};

// Who counts as a peer of this host: one it holds an association with, or one that did NAT
// traversal with it lately. Services that answer plain datagrams answer only these.
class zqKnownPeers
{
public:
    virtual ~zqKnownPeers() = default;
    virtual bool isKnownPeer(const zqAddr& addr) const = 0;
};

// What the router needs of the QoS probe. The router owns the one it is given.
class zqProbeService : public zqPacketInterceptor
{
public:
    virtual bool init(zqSocket* socket, zqAddrLookupService* lookup, zqServiceBandwidthArbitrator* arbitrator) = 0;
    virtual bool quit() = 0;
    virtual void pump() = 0;
    // The router tells the probe whom it may answer (null: nobody).
    virtual void setKnownPeers(const zqKnownPeers*) {}
};

// A token bucket: tokens accrue at a rate up to a burst; each admitted event takes one.
class zqTokenBucket
{
public:
    void configure(float perSecond, float burst)
    {
        m_rate = perSecond;
        m_burst = burst;
        m_tokens = burst;
        m_stamp = 0;
        m_started = false;
    }
    bool take(uint64_t nowMicroseconds);
    // Whether the bucket would hold its whole burst at this time: then it is as good as new.
    bool isFull(uint64_t nowMicroseconds) const;

private:
    float m_rate = 0.0f;
    float m_burst = 0.0f;
    float m_tokens = 0.0f;
    uint64_t m_stamp = 0;
    bool m_started = false;
};

// Buckets per source in a fixed table, so the table never grows. A source not listed takes a
// free slot or the idlest one whose bucket has filled again (it holds nothing a fresh one would
// not); when there is none, it draws on one bucket that all such sources share, so no number of
// other sources ever gives a spent source its burst back (decision 691).
class zqSourceBuckets
{
public:
    static constexpr uint32_t kSlots = 64;
    void configure(float perSecond, float burst);
    // By IPv4 address, any port.
    bool take(const zqInetAddr& source, uint64_t nowMicroseconds)
    {
        return take(uint64_t(source.getValue()), nowMicroseconds);
    }
    // By any key (an address and port, for one).
    bool take(uint64_t source, uint64_t nowMicroseconds);

private:
    struct Slot
    {
        uint64_t source = 0;
        bool used = false;
        uint64_t lastSeen = 0;
        zqTokenBucket bucket;
    };
    Slot m_slots[kSlots];
    zqTokenBucket m_unlisted;
    float m_rate = 0.0f;
    float m_burst = 0.0f;
};

struct zqSocketRouterConfig
{
    bool m_ignoreConnectionReset = true;
    float m_DTLSReceiveTimeout = 30.0f;
    uint32_t m_maxConnectionResets = 10;
    // Init acks sent to sources without an association: overall and per source address.
    float m_initAcksPerSecond = 400.0f;
    float m_initAckBurst = 400.0f;
    float m_initAcksPerSourcePerSecond = 8.0f;
    float m_initAckSourceBurst = 16.0f;
    // Cookie echoes that start a key exchange: overall and per source address.
    float m_cookieEchoesPerSecond = 32.0f;
    float m_cookieEchoBurst = 32.0f;
    float m_cookieEchoesPerSourcePerSecond = 2.0f;
    float m_cookieEchoSourceBurst = 8.0f;

    // Warns about values outside the recommended ranges; changes nothing.
    void sanityCheckConfig() const;
};

class zqSocketRouter : public zqNATTravListener, public zqSecurityKeyMapListener, public zqKnownPeers
{
public:
    ZQ_MEMORY_OPERATORS
    enum RouterStatus : uint32_t
    {
        ZQ_SOCKET_ROUTER_UNINITIALIZED = 0,
        ZQ_SOCKET_ROUTER_INITIALIZED = 1,
        ZQ_SOCKET_ROUTER_ERROR = 2,
    };
    static constexpr uint32_t kMaxAssociations = 64;
    static constexpr uint32_t kMaxDatagramsPerReceive = 256;

    zqSocketRouter();
    ~zqSocketRouter() override;
    zqSocketRouter(const zqSocketRouter&) = delete;
    zqSocketRouter& operator=(const zqSocketRouter&) = delete;

    // Before init: the address-lookup and probe services (either may be null); the router
    // owns them from here on.
    void setServices(zqAddrLookupService* lookup, zqProbeService* probe);

    bool init(zqSocket* socket, const zqReference<zqCommonAddr>& localCommonAddr, const zqSocketRouterConfig& config);
    bool registerInterceptor(zqPacketInterceptor* interceptor);
    void unregisterInterceptor(zqPacketInterceptor* interceptor);
    void onNATAddrDiscovery(const zqReference<zqCommonAddr>& remote, const zqAddr& realAddr) override;
    void onNATAddrDiscoveryFailed(const zqReference<zqCommonAddr>& remote) override;
    virtual void pump();
    virtual bool quit();
    virtual bool connect(const zqReference<zqAddrHandle>& handle);
    virtual bool disconnect(const zqReference<zqAddrHandle>& handle);
    virtual uint32_t getStatus(const zqReference<zqAddrHandle>& handle);
    virtual int sendTo(const zqReference<zqAddrHandle>& handle, const uint8_t* data, uint32_t length);
    // Reads datagrams until one carries peer data (its payload, in buffer, and its handle),
    // the socket is drained (-2), an error or too many resets end it, or 256 were read (-2).
    virtual int receiveFrom(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size);
    void onSecurityIDRemoved(const zqSecurityID& secID) override;
    virtual bool reconnectsOnDemand() const { return false; }
    void updateLocalCommonAddr(const zqReference<zqCommonAddr>& localCommonAddr);
    // An association with addr, or a traversal with it within the last 60 s.
    bool isKnownPeer(const zqAddr& addr) const override;
    bool setupIntroducers(const zqArray<zqAddr>& introducers);

    uint32_t getRouterStatus() const { return m_status; }
    zqAddressMap& getAddressMap() { return m_addressMap; }
    zqSecurityKeyMap& getSecurityKeyMap() { return m_keyMap; }
    zqProbeService* getQoSProbe() const { return m_probe; }
    zqAddrLookupService* getAddrLookup() const { return m_lookup; }
    zqSocketRouterConfig getConfig() const { return m_config; }
    zqReference<zqCommonAddr> getLocalCommonAddr() const { return m_localCommonAddr; }
    uint32_t getAssociationCount() const { return m_associations.getSize(); }
    uint32_t getInterceptorCount() const { return m_interceptors.getSize(); }

protected:
    int processPacket(zqReference<zqAddrHandle>& handle, const zqAddr& sender, uint8_t* buffer, uint32_t length,
                      uint32_t size, bool& keepReading);
    void processError(const zqAddr& sender, int code, uint32_t& resets, bool& keepReading);
    zqDTLSAssociation* findAssociation(const zqReference<zqAddrHandle>& handle) const;
    // For routers built on this one: the services' pump, the socket, and the associations
    // in table order (at most max of them).
    void pumpServices();
    zqSocket* getSocket() const { return m_socket; }
    bool isRouterInitialized() const { return m_status == ZQ_SOCKET_ROUTER_INITIALIZED; }
    uint32_t getAssociations(zqDTLSAssociation** out, uint32_t max) const;

private:
    // Rule A (require the security ID, -2 counts as taken) and rule B.
    bool offerToAssociations(const zqAddr& sender, const zqSecurityID* secID, bool minusTwoTakes, uint8_t* buffer,
                             uint32_t length, uint32_t size, zqReference<zqAddrHandle>& handle, int& result);
    int handleOpening(zqReference<zqAddrHandle>& handle, const zqAddr& sender, uint8_t* buffer, uint32_t length,
                      uint32_t size, bool& keepReading);
    int acceptCookieEcho(const zqAddr& sender, uint8_t* buffer, uint32_t length, uint32_t size);
    void removeAssociation(const zqEndpoint& key);
    void deleteAllAssociations();
    zqDTLSAssociation* makeAssociation(const zqAddr& peer, const zqReference<zqAddrHandle>& handle);

    zqSocket* m_socket = nullptr;
    zqArray<zqPacketInterceptor*> m_interceptors;
    uint32_t m_status = ZQ_SOCKET_ROUTER_UNINITIALIZED;
    zqSocketRouterConfig m_config;
    zqReference<zqCommonAddr> m_localCommonAddr;
    zqAddressMap m_addressMap;
    zqSecurityKeyMap m_keyMap;
    zqProbeService* m_probe = nullptr;
    zqAddrLookupService* m_lookup = nullptr;
    zqServiceBandwidthArbitrator m_arbitrator;
    zqHashMap<zqEndpoint, zqDTLSAssociation*, zqEndpointHashingClass> m_associations;
    zqHashMap<zqEndpoint, zqReference<zqAddrHandle>, zqEndpointHashingClass> m_waiting;
    zqTokenBucket m_initAcks;
    zqSourceBuckets m_initAckSources;
    zqTokenBucket m_cookieEchoes;
    zqSourceBuckets m_cookieEchoSources;
};
