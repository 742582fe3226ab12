#pragma once
// Settings of one host-name lookup.
#include "online/zqCore/zqMemory/zqMemory.h"

class zqGetHostByNameConfig
{
public:
    ZQ_MEMORY_OPERATORS
    // Warns when the time-out lies outside 1 ... 40 s; the value is used as it is.
    void sanityCheckConfig() const;

    float m_timeout = 10.0f; // seconds a lookup may stay pending
};
