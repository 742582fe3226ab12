#pragma once
// The connection store: one connection per peer address handle. It creates connections on
// request and for peers that open one, moves datagrams between the socket router and the
// connections, offers received messages to its listeners, and shuts every connection down.
//
// Peers are outside input: the map holds at most 64 connections (a create or an incoming
// connection beyond that is refused, and a stranger's handshake is not answered while the
// store is full), and a datagram length the router or a connection reports beyond its buffer
// is refused before it is used.
#include <cstdint>

#include "online/zqConnection/zqConnection.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"

class zqSocketRouter;
class zqAddressMap;

struct zqConnectionStoreConfig
{
    uint32_t m_maxReceiveIterations = 100;
    float m_shutdownTimeout = 5.0f;
    uint32_t m_maxFlushesPerConnection = 5;
};

// A message and the connection it came from.
struct zqConnectionMessage
{
    zqReference<zqMessage> message;
    zqReference<zqConnection> connection;
};

class zqConnectionStoreListener
{
public:
    virtual ~zqConnectionStoreListener() = default;
    // True when the listener consumed the message.
    virtual bool onMessage(const zqConnectionMessage& message) = 0;
};

// Makes the connections the store keeps to peers in place of the unicast connection (tests
// script their own); the store holds it, not owns it. A null common address makes the
// connection for a peer that opens one.
class zqUnicastConnectionFactory
{
public:
    virtual ~zqUnicastConnectionFactory() = default;
    virtual zqReference<zqConnection> makeConnection(const zqReference<zqCommonAddr>& commonAddr,
                                                     zqAddressMap* addressMap) = 0;
};

class zqConnectionStore
{
public:
    ZQ_MEMORY_OPERATORS
    enum StoreStatus : uint32_t
    {
        ZQ_CONNECTION_STORE_UNINITIALIZED = 0,
        ZQ_CONNECTION_STORE_INITIALIZED = 1,
        ZQ_CONNECTION_STORE_SHUTTING_DOWN = 2,
    };
    static constexpr uint32_t kMaxConnections = 64;
    static constexpr uint32_t kReceiveBufferSize = 1288;
    static constexpr uint32_t kSendBufferSize = 1264;

    zqConnectionStore();
    ~zqConnectionStore();
    zqConnectionStore(const zqConnectionStore&) = delete;
    zqConnectionStore& operator=(const zqConnectionStore&) = delete;

    // Before init, or while the store is uninitialised: what makes the connections to peers in
    // place of zqUnicastConnection; null (the default) makes zqUnicastConnection.
    void setUnicastFactory(zqUnicastConnectionFactory* factory);

    bool init(zqSocketRouter* router, const zqConnectionStoreConfig& config);
    zqReference<zqConnection> create(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID);
    bool receiveAll();
    void dispatchAll();
    bool flushAll();
    uint32_t flush(const zqReference<zqConnection>& connection);
    bool startShutdown(bool force);

    uint32_t getStatus() const { return m_status; }
    zqConnectionStoreConfig getConfig() const { return m_config; }
    uint32_t getConnectionCount() const { return m_connections.getSize(); }
    // The connection kept under the handle's endpoint, or null.
    zqReference<zqConnection> find(const zqReference<zqAddrHandle>& handle) const;

    void registerListener(zqConnectionStoreListener* listener);
    void unregisterListener(zqConnectionStoreListener* listener);

private:
    void handleDatagram(const zqReference<zqAddrHandle>& from, const uint8_t* data, uint32_t length, bool& result);
    void acceptStranger(const zqReference<zqAddrHandle>& from, const uint8_t* data, uint32_t length, bool& result);
    zqReference<zqConnection> makeUnicast(const zqReference<zqCommonAddr>& commonAddr);
    void snapshot(zqArray<zqReference<zqConnection>>& out) const;
    void removeConnection(const zqReference<zqConnection>& connection, bool& result);

    zqSocketRouter* m_router = nullptr;
    zqHashMap<zqAddrHandleRefWrapper, zqReference<zqConnection>, zqAddrHandleRefWrapperHashingClass> m_connections;
    uint32_t m_status = ZQ_CONNECTION_STORE_UNINITIALIZED;
    zqArray<zqConnectionStoreListener*> m_listeners;
    zqElapsedTimer m_shutdownTimer;
    zqAddressMap* m_addressMap = nullptr;
    zqConnectionStoreConfig m_config;
    zqUnicastConnectionFactory* m_factory = nullptr;
};
