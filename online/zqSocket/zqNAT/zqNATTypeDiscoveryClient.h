#pragma once
// NAT-type discovery, client side: up to three request and reply tests against a server that
// answers from two IP addresses and two ports. Test 1 asks the primary address for the
// mapped address and the server's second address; an answer to test 2 from the other IP and
// port means nothing filters (open); otherwise test 3 asks the second address how it sees
// this host: the same mapping is moderate, another one or none is strict. No answer to test 1
// is a failure (offline). The owner hands every received datagram to pump.
//
// The second address comes from the network, and test 3 is sent to it: an address no server
// can have (blank, any, multicast, broadcast, or loopback for a server that is not itself on
// loopback) is refused, and the reply that named it is ignored.
#include <cstdint>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryConfig.h"

class zqSocket;
struct zqNATTypeDiscoveryReply;

class zqNATTypeDiscoveryClient
{
public:
    ZQ_MEMORY_OPERATORS
    enum Status : uint32_t
    {
        ZQ_NTDC_UNINITIALIZED = 0,
        ZQ_NTDC_TEST1 = 1,
        ZQ_NTDC_TEST2 = 2,
        ZQ_NTDC_TEST3 = 3,
        ZQ_NTDC_COMPLETE = 4,
        ZQ_NTDC_FAILED = 5,
    };
    // Request kinds: which of the server's sockets answers.
    enum Kind : uint8_t
    {
        ZQ_NTDC_KIND_PRIMARY = 0,
        ZQ_NTDC_KIND_PRIMARY_IP_SECOND_PORT = 1,
        ZQ_NTDC_KIND_SECOND_IP = 2,
        ZQ_NTDC_KIND_SECOND_IP_SECOND_PORT = 3,
    };

    zqNATTypeDiscoveryClient() = default;
    zqNATTypeDiscoveryClient(const zqNATTypeDiscoveryClient&) = delete;
    zqNATTypeDiscoveryClient& operator=(const zqNATTypeDiscoveryClient&) = delete;

    bool init(zqSocket* socket, const zqAddr& server, const zqNATTypeDiscoveryConfig& config);
    // A received datagram (result is its length) or a negative socket result.
    void pump(const zqAddr& sender, const uint8_t* data, int result);
    uint32_t getNATType() const;
    uint32_t getStatus() const { return m_status; }
    bool isRunning() const { return m_status >= ZQ_NTDC_TEST1 && m_status <= ZQ_NTDC_TEST3; }
    bool quit();

    const zqAddr& getSecondaryAddr() const { return m_secondaryAddr; }
    const zqAddr& getMappedAddr() const { return m_mappedAddr; }
    // Whether a server whose primary address is given may have this second address.
    static bool isUsableSecondary(const zqAddr& secondary, const zqAddr& primary);

private:
    bool sendNATTypeDiscoveryPacket(uint8_t kind, const zqAddr& target);
    bool sendForTest(uint32_t test);
    void handleResponse(const zqAddr& sender, const zqNATTypeDiscoveryReply& reply);
    void pumpActiveTest();

    zqSocket* m_socket = nullptr;
    zqAddr m_serverAddr;
    zqAddr m_secondaryAddr;
    zqAddr m_mappedAddr;
    uint32_t m_natType = ZQ_NAT_STRICT;
    uint32_t m_status = ZQ_NTDC_UNINITIALIZED;
    uint8_t m_resends = 0;
    zqElapsedTimer m_resendTimer;
    uint32_t m_maxResends = 5;
    float m_sendTimeout = 0.5f;
};
