#pragma once
// NAT traversal, introducer side: forwards a stage-2 request to its target so that the target
// answers the requester from behind its NAT. Forwarding is not open to anyone: the request's
// first address must be its sender as seen here (a host asks only for itself), and the target
// must have sent a keep-alive within the last 60 s (the introducer reaches only its own
// clients). The keep-alive table has a fixed size; when it is full and no entry has run out, a
// new client waits for a slot.
#include <cstdint>

#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqSocket/zqNAT/zqPacket/zqNATTraversalPacket.h"
#include "online/zqSocket/zqSocketRouter.h"

class zqNATTravServer : public zqPacketInterceptor
{
public:
    ZQ_MEMORY_OPERATORS
    static constexpr uint32_t kDefaultClients = 4096;
    static constexpr uint64_t kKeepAliveLifetimeMicroseconds = 60ull * 1000000ull;

    explicit zqNATTravServer(uint32_t maxClients = kDefaultClients);
    bool init(zqSocket* socket);
    bool acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length, uint8_t type) override;

    uint32_t getClientCount() const { return m_clients.getSize(); }
    uint32_t getForwarded() const { return m_forwarded; }
    uint32_t getRefused() const { return m_refused; }
    // True when the address kept alive within the lifetime.
    bool isClient(const zqAddr& addr, uint64_t nowMicroseconds) const;

private:
    void processPacket(zqSocket* socket, const zqAddr& sender, const uint8_t* data, uint32_t length);
    void keepAlive(const zqAddr& sender, uint64_t now);
    static uint64_t keyOf(const zqAddr& addr);

    zqSocket* m_socket = nullptr;
    zqHashMap<uint64_t, uint64_t> m_clients; // address and port -> last keep-alive
    uint32_t m_maxClients;
    uint32_t m_forwarded = 0;
    uint32_t m_refused = 0;
};
