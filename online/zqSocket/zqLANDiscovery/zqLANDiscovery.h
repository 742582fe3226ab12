#pragma once
// LAN discovery without a server: a hosting title runs a zqLANDiscoveryServer on a UDP port; a
// searching title's zqLANDiscoveryClient broadcasts one request (a random nonce and the title
// ID) and collects the replies, each a zqGameInfo, for a fixed time.
//
// A reply is 4.5 times a request and the server may be bound to any address, so it answers at
// most a few requests per source and second and a bounded number overall. A client cannot
// read a reply without a registered game-info class, so it refuses to search without one.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqSocket/zqLANDiscovery/zqGameInfoFactory.h"
#include "online/zqSocket/zqSocketRouter.h"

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
    // The host's own common address, against which replies are read (null: none known).
    void setLocalCommonAddr(const zqReference<zqCommonAddr>& local) { m_localCommonAddr = local; }
    // The socket, so that tests can stand another one in (owned from here on).
    void setSocket(zqSocket* socket);

private:
    float m_runTime = 0.0f;
    zqElapsedTimer m_timer;
    zqSocket* m_socket = nullptr;
    uint8_t m_nonce[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    zqArray<zqLANDiscoveryListener*> m_listeners;
    uint32_t m_status = ZQ_LAN_IDLE;
    zqReference<zqCommonAddr> m_localCommonAddr;
};

struct zqLANDiscoveryServerConfig
{
    // Replies overall, and per source address (any port).
    float m_repliesPerSecond = 50.0f;
    float m_replyBurst = 50.0f;
    float m_repliesPerSourcePerSecond = 2.0f;
    float m_replySourceBurst = 4.0f;
};

class zqLANDiscoveryServer
{
public:
    ZQ_MEMORY_OPERATORS
    enum Status : uint32_t
    {
        ZQ_LAN_IDLE = 0,
        ZQ_LAN_RUNNING = 1,
        ZQ_LAN_FAILED = 2,
    };
    zqLANDiscoveryServer() = default;
    virtual ~zqLANDiscoveryServer();
    zqLANDiscoveryServer(const zqLANDiscoveryServer&) = delete;
    zqLANDiscoveryServer& operator=(const zqLANDiscoveryServer&) = delete;

    bool start(const zqReference<zqGameInfo>& info, const zqInetAddr& addr, uint16_t port,
               const zqLANDiscoveryServerConfig& config = zqLANDiscoveryServerConfig());
    void stop();
    // Answers at most one request.
    void update();
    uint32_t getStatus() const { return m_status; }
    uint16_t getLocalPort() const { return m_socket.getLocalPort(); }
    void registerListener(zqLANDiscoveryListener* listener);
    void unregisterListener(zqLANDiscoveryListener* listener);

private:
    zqReference<zqGameInfo> m_gameInfo;
    zqSocket m_socket;
    zqArray<zqLANDiscoveryListener*> m_listeners;
    uint32_t m_status = ZQ_LAN_IDLE;
    zqTokenBucket m_replies;
    zqSourceBuckets m_sourceReplies;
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
