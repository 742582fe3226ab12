#pragma once
// Public-address discovery, client side: asks a discovery server from which address and port
// this host's datagrams arrive. The owner of the socket reads it and hands every datagram (or
// receive result) to pump until the status leaves 1.
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryConfig.h"

class zqSocket;

class zqIPDiscoveryClient
{
public:
    ZQ_MEMORY_OPERATORS
    enum Status : uint32_t
    {
        ZQ_IPDISCOVERY_UNINITIALIZED = 0,
        ZQ_IPDISCOVERY_RUNNING = 1,
        ZQ_IPDISCOVERY_SUCCEEDED = 2,
        ZQ_IPDISCOVERY_NO_ANSWER = 3,
        ZQ_IPDISCOVERY_SEND_FAILED = 4,
    };

    zqIPDiscoveryClient() = default;
    zqIPDiscoveryClient(const zqIPDiscoveryClient&) = delete;
    zqIPDiscoveryClient& operator=(const zqIPDiscoveryClient&) = delete;

    // True when the first request went out.
    bool init(zqSocket* socket, const zqAddr& server, const zqIPDiscoveryConfig& config);
    // A received datagram (result is its length) or a negative socket result.
    void pump(const zqAddr& sender, const uint8_t* data, int result);
    uint32_t getStatus() const { return m_status; }
    // Meaningful in status 2 only.
    zqAddr getPublicAddress() const;
    uint32_t getResends() const { return m_resends; }
    void quit();

private:
    bool sendIPDiscoveryPacket();

    zqSocket* m_socket = nullptr;
    zqAddr m_serverAddr;
    zqAddr m_publicAddr;
    zqElapsedTimer m_resendTimer;
    uint32_t m_status = ZQ_IPDISCOVERY_UNINITIALIZED;
    uint8_t m_maxResends = 5;
    float m_sendTimeout = 0.5f;
    uint32_t m_resends = 0;
};
