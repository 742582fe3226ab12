// zq-discovery-server: the online service's UDP servers for peer tests. Public-address
// discovery, NAT-type discovery (on two IPs and four sockets) and the NAT traversal
// introducer share the primary socket P:p; the NAT-type server adds S:p, P:s and S:s.
//
//   zq-discovery-server PRIMARY_IP SECOND_IP [PORT [SECOND_PORT]]
//     PORT 0 or absent: a free port; SECOND_PORT absent: PORT + 1 (or a free one).
//   Prints "READY <PORT>" once every socket is bound; exits 0 on SIGTERM or SIGINT, and at
//   120 s in any case. Errors name the argument or the address, and exit 2.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"
#include "online/zqSocket/zqNAT/zqNATTravServer.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int)
{
    gStop = 1;
}

bool parsePort(const char* text, uint16_t* port)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 65535)
        return false;
    *port = uint16_t(v);
    return true;
}

// A free UDP port on the address, or 0.
uint16_t freePort(const zqInetAddr& ip)
{
    zqSocket probe;
    if (!probe.create(false, false) || probe.bind(zqAddr(ip, 0)) != 1)
        return 0;
    const uint16_t port = probe.getLocalPort();
    probe.close();
    return port;
}

constexpr const char* kUsage = "usage: zq-discovery-server PRIMARY_IP SECOND_IP [PORT [SECOND_PORT]]\n";

int usage(const char* why, const char* value = "")
{
    std::fprintf(stderr, "zq-discovery-server: %s%s%s\n%s", why, *value ? ": " : "", value, kUsage);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return std::fputs(kUsage, stdout), 0;
    if (argc < 3 || argc > 5)
        return usage("wrong number of arguments");
    zqInetAddr primaryIP, secondIP;
    if (!primaryIP.set(argv[1]))
        return usage("PRIMARY_IP is not a dotted quad", argv[1]);
    if (!secondIP.set(argv[2]))
        return usage("SECOND_IP is not a dotted quad", argv[2]);
    if (primaryIP == secondIP)
        return usage("SECOND_IP must differ from PRIMARY_IP", argv[2]);
    uint16_t port = 0, secondPort = 0;
    if (argc > 3 && !parsePort(argv[3], &port))
        return usage("PORT is not a number from 0 to 65535", argv[3]);
    if (argc > 4 && (!parsePort(argv[4], &secondPort) || secondPort == 0))
        return usage("SECOND_PORT is not a number from 1 to 65535", argv[4]);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    zqCore::init(1);
    {
        zqSocket primary;
        zqAddr primaryAddr(primaryIP, port);
        if (!primary.create(false, false) || primary.bind(primaryAddr) != 1)
        {
            char text[32] = {};
            primaryAddr.toString(text, sizeof text);
            std::fprintf(stderr, "zq-discovery-server: cannot bind %s\n", text);
            zqCore::quit();
            return 2;
        }
        primaryAddr.setPort(primary.getLocalPort());
        zqNATTypeDiscoveryServer natServer;
        bool ready = false;
        // A chosen second port may be taken on one of the two IPs: try a few.
        for (int attempt = 0; attempt < 8 && !ready; ++attempt)
        {
            uint16_t s = secondPort;
            if (!s)
                s = attempt == 0 && primaryAddr.getPort() < 65535 ? uint16_t(primaryAddr.getPort() + 1) : freePort(primaryIP);
            ready = s && s != primaryAddr.getPort() && natServer.init(&primary, primaryAddr, zqAddr(secondIP, s));
            if (secondPort)
                break;
        }
        if (!ready)
        {
            std::fprintf(stderr, "zq-discovery-server: cannot bind the NAT-type sockets on %s and %s\n", argv[1], argv[2]);
            zqCore::quit();
            return 2;
        }
        zqIPDiscoveryServer ipServer;
        zqNATTravServer introducer;
        introducer.init(&primary);
        zqPacketInterceptor* const interceptors[] = {&ipServer, &natServer, &introducer};

        std::printf("READY %u\n", unsigned(primaryAddr.getPort()));
        std::fflush(stdout);
        const uint64_t start = zqPlatformTime::getMonotonicTimeStamp();
        while (!gStop && zqPlatformTime::getMonotonicTimeStamp() - start < 120ull * 1000000ull)
        {
            bool busy = false;
            for (int i = 0; i < 256; ++i)
            {
                uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
                zqAddr from;
                const int n = primary.receiveFrom(from, buffer, sizeof buffer);
                if (n == -2 || n == -8)
                    break;
                if (n <= 0)
                    continue;
                busy = true;
                for (zqPacketInterceptor* p : interceptors)
                    if (p->acceptPacket(&primary, from, buffer, uint32_t(n), buffer[0]))
                        break;
            }
            natServer.pump();
            if (!busy)
                zqPlatformTime::sleep(1);
        }
        primary.close();
    }
    zqCore::quit();
    return 0;
}
