#pragma once
// Test support: the public-address and NAT-type discovery servers a starting UDP stack asks,
// header only (the stack's tests and the game's connection tests share it).
#include <cstdint>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"

namespace zqtest {

// Public-address and NAT-type discovery on P = 127.0.0.1:p (the NAT-type server adds S =
// 127.0.0.2 and a second port), as zq-discovery-server serves them.
struct DiscoveryServers
{
    DiscoveryServers()
    {
        primaryAddr = zqAddr(zqInetAddr("127.0.0.1"), 0);
        if (!primary.create(false, false) || primary.bind(primaryAddr) != 1)
            return;
        primaryAddr.setPort(primary.getLocalPort());
        for (int attempt = 0; attempt < 20 && !nat; ++attempt)
        {
            zqSocket probe;
            zqAddr s(zqInetAddr("127.0.0.2"), 0);
            if (!probe.create(false, false) || probe.bind(s) != 1)
                break;
            s.setPort(probe.getLocalPort());
            probe.close();
            zqNATTypeDiscoveryServer* candidate = new zqNATTypeDiscoveryServer();
            if (candidate->init(&primary, primaryAddr, s))
                nat = candidate;
            else
                delete candidate;
        }
    }
    ~DiscoveryServers()
    {
        delete nat;
        primary.close();
    }
    void serve()
    {
        for (int i = 0; i < 64; ++i)
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqAddr from;
            const int n = primary.receiveFrom(from, buffer, sizeof buffer);
            if (n == -2)
                break;
            if (n <= 0)
                continue;
            if (!ip.acceptPacket(&primary, from, buffer, uint32_t(n), buffer[0]))
                nat->acceptPacket(&primary, from, buffer, uint32_t(n), buffer[0]);
        }
        nat->pump();
    }
    zqSocket primary;
    zqAddr primaryAddr;
    zqIPDiscoveryServer ip;
    zqNATTypeDiscoveryServer* nat = nullptr;
};

} // namespace zqtest
