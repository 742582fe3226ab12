#pragma once
// Test support: a UDP socket bound to an ephemeral port of 127.0.0.1, and the address it has.
#include <memory>

#include "online/zqCore/zqSocket/zqSocket.h"

namespace zqtest
{

inline std::unique_ptr<zqSocket> openLoopback(zqAddr& bound)
{
    std::unique_ptr<zqSocket> s(new zqSocket());
    if (!s->create(false, false) || s->bind(zqAddr("127.0.0.1:0")) != 1)
        return std::unique_ptr<zqSocket>();
    bound = zqAddr("127.0.0.1:0");
    bound.setPort(s->getLocalPort());
    return s;
}

} // namespace zqtest
