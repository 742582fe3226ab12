#pragma once
// Settings of the public-address discovery client.
#include <cstdint>

struct zqIPDiscoveryConfig
{
    // Requests sent again after the first before giving up.
    uint8_t m_maxResends = 5;
    // Silence after a send, in seconds, that counts as a lost request.
    float m_sendTimeout = 0.5f;

    // Warns about values outside the recommended ranges; changes nothing.
    void sanityCheckConfig() const;
};
