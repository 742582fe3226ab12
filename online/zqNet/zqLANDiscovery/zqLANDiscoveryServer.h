#pragma once
// The hosting side of LAN discovery: answers requests for its title with its game info.
//
// A reply is 4.5 times a request and the server may be bound to any address, so it answers at
// most a few requests per source and second and a bounded number overall. Anyone on the network
// can send requests, so the refusals are logged once per window and then only counted.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqNet/zqLANDiscovery/zqGameInfo.h"
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryClient.h"
#include "online/zqNet/zqLANDiscovery/zqLogWindow.h"
#include "online/zqSocket/zqSocketRouter.h"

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
    // The refusals: the first of a window is logged, the rest are counted and summed up when it ends.
    zqLogWindow m_refusals;

    void noteRefusal(const zqAddr& sender, uint64_t now);
    void endRefusalWindow(uint64_t now);
};
