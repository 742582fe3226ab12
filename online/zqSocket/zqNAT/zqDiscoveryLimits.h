#pragma once
// How often a discovery server answers one source address (any port). Every reply is bigger
// than its request, so without a limit a forged source turns the server against that address.
// A client's whole run fits the burst with room to spare: public-address discovery sends at
// most 6 requests, NAT-type discovery at most 17, and several hosts may share one address.
#include <cstdint>

#include "online/zqSocket/zqSocketRouter.h"

struct zqDiscoveryServerLimits
{
    float m_repliesPerSourcePerSecond = 8.0f;
    float m_replySourceBurst = 48.0f;
};

// The per-source buckets of one server, read against the monotonic clock.
class zqDiscoveryReplyLimiter
{
public:
    zqDiscoveryReplyLimiter() { configure(zqDiscoveryServerLimits()); }
    void configure(const zqDiscoveryServerLimits& limits)
    {
        m_limits = limits;
        m_sources.configure(limits.m_repliesPerSourcePerSecond, limits.m_replySourceBurst);
    }
    const zqDiscoveryServerLimits& getLimits() const { return m_limits; }
    // True when a reply to this source may go out now (and counts it).
    bool admit(const zqAddr& source);
    uint32_t getRefused() const { return m_refused; }

private:
    zqDiscoveryServerLimits m_limits;
    zqSourceBuckets m_sources;
    uint32_t m_refused = 0;
};
