#pragma once
// Public-address discovery, server side: a packet interceptor on a socket router that answers
// each request with the address and port it came from. Replies to one source address are
// limited (zqDiscoveryLimits.h); a refused request is consumed unanswered.
#include "online/zqSocket/zqNAT/zqDiscoveryLimits.h"

class zqIPDiscoveryServer : public zqPacketInterceptor
{
public:
    ZQ_MEMORY_OPERATORS
    zqIPDiscoveryServer() = default;
    explicit zqIPDiscoveryServer(const zqDiscoveryServerLimits& limits) { m_limiter.configure(limits); }
    // True when it read a request (answered or refused by the limit).
    bool acceptPacket(zqSocket* socket, zqAddr sender, const uint8_t* data, uint32_t length, uint8_t type) override;
    const zqDiscoveryReplyLimiter& getLimiter() const { return m_limiter; }

private:
    zqDiscoveryReplyLimiter m_limiter;
};
