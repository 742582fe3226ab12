#pragma once
// Discovery test support: a clock the test moves, the bytes of each packet as built here, and
// loopback sockets on ports of the system's choosing.
#include <cstdint>
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqPacket/zqDiscoveryPackets.h"
#include "online/zqtest/zqTestLog.h"
#include "platform/posix/kqPlatformClock.h"

namespace disctest {

using Bytes = std::vector<uint8_t>;

inline uint64_t g_now = 1000000000ull;
inline uint64_t fakeClock()
{
    return g_now;
}
inline void advance(double seconds)
{
    g_now += uint64_t(seconds * 1e9);
}

// The SDK, its log and a clock the test moves.
struct Scope
{
    Scope() { previous = Vyx::Platform::setClockSource(fakeClock); }
    ~Scope() { Vyx::Platform::setClockSource(previous); }
    zqtest::SdkScope sdk;
    Vyx::Platform::ClockSource previous;
};

template <typename P> Bytes write(const P& p)
{
    uint32_t size = 0;
    if (!p.serialize(nullptr, 0, 0, &size))
        return {};
    Bytes b(size);
    uint32_t end = 0;
    if (!p.serialize(b.data(), size, 0, &end) || end != size)
        return {};
    return b;
}

inline Bytes ipRequest(uint16_t version = ZQ_DISCOVERY_VERSION)
{
    zqIPDiscoveryPacket p;
    p.m_version = version;
    return write(p);
}
inline Bytes ipReply(const zqAddr& addr, uint16_t version = ZQ_DISCOVERY_VERSION)
{
    zqIPDiscoveryReply p;
    p.m_version = version;
    p.m_addr = addr;
    return write(p);
}
inline Bytes natRequest(uint8_t kind, uint16_t version = ZQ_DISCOVERY_VERSION)
{
    zqNATTypeDiscoveryPacket p;
    p.m_kind = kind;
    p.m_version = version;
    return write(p);
}
inline Bytes natReply(const zqAddr& mapped, const zqAddr& secondary, uint16_t version = ZQ_DISCOVERY_VERSION)
{
    zqNATTypeDiscoveryReply p;
    p.m_version = version;
    p.m_mappedAddr = mapped;
    p.m_secondaryAddr = secondary;
    return write(p);
}

// A non-blocking UDP socket bound to the address (port 0: the system's choice); its port
// is then in addr.
inline bool openBound(zqSocket& s, zqAddr& addr)
{
    if (!s.create(false, false) || s.bind(addr) != 1)
        return false;
    addr.setPort(s.getLocalPort());
    return addr.getPort() != 0;
}

} // namespace disctest
