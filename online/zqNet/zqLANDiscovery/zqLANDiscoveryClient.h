#pragma once
// LAN discovery without a server: a hosting title runs a zqLANDiscoveryServer on a UDP port; a
// searching title's zqLANDiscoveryClient broadcasts one request (a random nonce and the title
// ID) and collects the replies, each a zqGameInfo, for a fixed time. The client reads replies
// against the running network stack's own common address, so it runs on the stack's thread.
// A client cannot read a reply without a registered game-info class, so it refuses to search
// without one. Any host on the network can send to a searching client, so what it receives is
// logged once per window and then only counted.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqNet/zqLANDiscovery/zqGameInfoFactory.h"
#include "online/zqNet/zqLANDiscovery/zqLogWindow.h"

inline constexpr uint8_t ZQ_LAN_DISCOVERY_REQUEST = 27;
inline constexpr uint8_t ZQ_LAN_DISCOVERY_REPLY = 28;
inline constexpr uint32_t ZQ_LAN_DISCOVERY_NONCE_SIZE = 8;
inline constexpr uint32_t ZQ_LAN_DISCOVERY_MIN_DATAGRAM = 12;

class zqLANDiscoveryListener
{
public:
    virtual ~zqLANDiscoveryListener() = default;
    virtual void onGameDiscovered(zqReference<zqGameInfo>) {}
    virtual void onDiscoveryFinished() {}
    virtual void onRequestAnswered() {}
};

// Listener arrays are unordered: removal moves the last entry into the freed place.
void zqRemoveLANDiscoveryListener(zqArray<zqLANDiscoveryListener*>& listeners, zqLANDiscoveryListener* listener);
// Calls every registered listener, also when one unregisters itself or another during its
// call: a listener still registered is called once, one unregistered before its turn is not,
// one registered during the call waits for the next.
template <typename Call> void zqFireLANDiscoveryListeners(const zqArray<zqLANDiscoveryListener*>& listeners, Call call)
{
    // Walking the array itself would skip the entry moved into a freed place. Walk a copy and
    // call only those still registered.
    const zqArray<zqLANDiscoveryListener*> snapshot(listeners);
    for (uint32_t i = 0; i < snapshot.getSize(); ++i)
    {
        bool registered = false;
        for (uint32_t j = 0; j < listeners.getSize() && !registered; ++j)
            registered = listeners[j] == snapshot[i];
        if (registered)
            call(snapshot[i]);
    }
}

class zqLANDiscoveryClient
{
public:
    ZQ_MEMORY_OPERATORS
    enum Status : uint32_t
    {
        ZQ_LAN_IDLE = 0,
        ZQ_LAN_RUNNING = 1,
        ZQ_LAN_FAILED = 2,
    };
    zqLANDiscoveryClient() = default;
    virtual ~zqLANDiscoveryClient();
    zqLANDiscoveryClient(const zqLANDiscoveryClient&) = delete;
    zqLANDiscoveryClient& operator=(const zqLANDiscoveryClient&) = delete;

    bool discover(uint32_t titleID, float runTime, const zqInetAddr& addr, uint16_t port);
    // Handles at most one reply; ends the run after its time.
    void update();
    uint32_t getStatus() const { return m_status; }
    void registerListener(zqLANDiscoveryListener* listener);
    void unregisterListener(zqLANDiscoveryListener* listener);
    // The socket, so that tests can stand another one in (owned from here on).
    void setSocket(zqSocket* socket);

private:
    float m_runTime = 0.0f;
    zqElapsedTimer m_timer;
    zqSocket* m_socket = nullptr;
    uint8_t m_nonce[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    zqArray<zqLANDiscoveryListener*> m_listeners;
    uint32_t m_status = ZQ_LAN_IDLE;
    // The datagrams received: the first of a window is logged, the rest are counted (and the
    // replies to this search among them) and summed up when it ends or the search does.
    zqLogWindow m_received;
    uint64_t m_repliesReceived = 0;

    void endReceivedWindow(uint64_t now);
};

namespace zqLANDiscoveryWire {
// The request's 14 bytes (untyped).
uint32_t buildRequest(const uint8_t* nonce, uint32_t titleID, uint8_t* out, uint32_t size);
// A whole request (typed or not): its nonce and title.
bool readRequest(const uint8_t* data, uint32_t length, uint8_t* nonce, uint32_t* titleID);
enum ReplyResult
{
    ZQ_LAN_REPLY_MALFORMED,
    ZQ_LAN_REPLY_OTHER_TYPE,
    ZQ_LAN_REPLY_NOT_OURS,
    ZQ_LAN_REPLY_OURS,
};
// Reads a reply up to its nonce; for one that carries our nonce, leaves bits at the game info.
ReplyResult readReplyHeader(zqBitBuffer& bits, const uint8_t* nonce);
} // namespace zqLANDiscoveryWire
