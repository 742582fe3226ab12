#pragma once
// Settings of the NAT-type discovery client.
#include <cstdint>

struct zqNATTypeDiscoveryConfig
{
    // Requests each test sends again after its first before it gives up.
    uint32_t m_maxResends = 5;
    // Silence after a send, in seconds, that counts as a lost request.
    float m_sendTimeout = 0.5f;

    // Warns about values outside the recommended ranges; changes nothing.
    void sanityCheckConfig() const;
};
