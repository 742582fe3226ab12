#pragma once
// Settings of the UPnP gateway search and of the device it configures.
#include <cstdint>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqSocket/zqAddr.h"

class zqUPnPConfig
{
public:
    ZQ_MEMORY_OPERATORS
    // Warns about values outside their recommended ranges; the values are used as they are.
    void sanityCheckConfig() const;

    float m_discoveryTimeout = 3.0f; // seconds one search waits for answers
    float m_responseTimeout = 10.0f; // seconds the device may take to answer a request
    float m_connectTimeout = 5.0f;   // seconds connecting to the device may take
    uint32_t m_runMode = 0;          // 0 map the port, 1 learn the external address only
    uint32_t m_discoveryRetries = 1; // searches after the first when no device answers
    bool m_disabled = false;
    zqInetAddr m_gatewayAddr; // blank: the first device that answers, once the search time is over
};
