#pragma once
// A message connection to one peer, keyed by the peer's address handle. The connection store
// owns every connection and moves datagrams between them and the socket router; each kind of
// connection turns datagrams into messages its own way.
#include <cstdint>

#include "online/zqConnection/zqPacket/zqMessage.h"
#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqContainers/zqLinkedList.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqSocket/zqAddrHandle.h"

class zqConnection;

class zqConnectionListener
{
public:
    virtual ~zqConnectionListener() = default;
    virtual void onConnect(const zqReference<zqConnection>&) {}
    virtual void onConnectFailed(const zqReference<zqConnection>&) {}
    virtual void onDisconnect(const zqReference<zqConnection>&) {}
    virtual void onReconnect(const zqReference<zqConnection>& connection)
    {
        onDisconnect(connection);
        onConnect(connection);
    }
};

class zqConnection : public zqReferencable
{
public:
    enum Status : uint32_t
    {
        ZQ_CONNECTION_NONE = 0,
        ZQ_CONNECTION_CONNECTING = 1,
        ZQ_CONNECTION_CONNECTED = 2,
        ZQ_CONNECTION_DISCONNECTING = 3,
        ZQ_CONNECTION_DISCONNECTED = 4,
    };

    explicit zqConnection(const zqReference<zqCommonAddr>& commonAddr) : m_commonAddr(commonAddr) {}
    ~zqConnection() override = default;
    zqConnection(const zqConnection&) = delete;
    zqConnection& operator=(const zqConnection&) = delete;

    // A datagram from the peer; true when it was accepted.
    virtual bool receive(const uint8_t* datagram, uint32_t length) = 0;
    virtual bool send(const zqReference<zqMessage>& message, bool reliable) = 0;
    virtual bool receiveMessage(zqReference<zqMessage>& message) = 0;
    virtual uint32_t getStatus() const { return m_status; }
    virtual bool connect()
    {
        m_status = ZQ_CONNECTION_CONNECTING;
        return true;
    }
    virtual void close() { m_status = ZQ_CONNECTION_DISCONNECTING; }
    virtual void disconnect() { m_status = ZQ_CONNECTION_DISCONNECTED; }
    // One datagram for the peer into buffer (at most size bytes); its length, 0 for none.
    virtual uint32_t getDataToSend(uint8_t* buffer, uint32_t size) = 0;

    const zqReference<zqCommonAddr>& getCommonAddr() const { return m_commonAddr; }
    void setCommonAddr(const zqReference<zqCommonAddr>& commonAddr) { m_commonAddr = commonAddr; }
    const zqReference<zqAddrHandle>& getAddrHandle() const { return m_addrHandle; }
    void setAddrHandle(const zqReference<zqAddrHandle>& handle) { m_addrHandle = handle; }
    uint32_t getUserValue() const { return m_userValue; }
    void setUserValue(uint32_t value) { m_userValue = value; }

    void registerListener(zqConnectionListener* listener);
    // Removes every occurrence of the listener.
    void unregisterListener(zqConnectionListener* listener);
    // A copy: a listener may register or unregister while it is being notified.
    zqArray<zqConnectionListener*> getListeners() const { return m_listeners; }

protected:
    void setStatus(uint32_t status) { m_status = status; }

private:
    zqReference<zqCommonAddr> m_commonAddr;
    zqReference<zqAddrHandle> m_addrHandle;
    zqArray<zqConnectionListener*> m_listeners;
    uint32_t m_userValue = 0;
    uint32_t m_status = ZQ_CONNECTION_NONE;
};

// The connection to the host's own common address: every message sent comes straight back.
class zqLoopbackConnection : public zqConnection
{
public:
    explicit zqLoopbackConnection(const zqReference<zqCommonAddr>& commonAddr) : zqConnection(commonAddr) {}
    ~zqLoopbackConnection() override { m_queue.clear(); }

    bool receive(const uint8_t*, uint32_t) override { return true; }
    bool send(const zqReference<zqMessage>& message, bool reliable) override;
    bool receiveMessage(zqReference<zqMessage>& message) override { return m_queue.pop(&message); }
    uint32_t getDataToSend(uint8_t*, uint32_t) override { return 0; }

    // The listener events of a status change (the store calls it once a pass): connecting
    // becomes connected, disconnecting disconnected.
    void deliverEvents();
    uint32_t getQueuedCount() const { return m_queue.getCount(); }

private:
    zqQueue<zqReference<zqMessage>> m_queue;
};
