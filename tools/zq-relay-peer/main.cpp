// zq-relay-peer: a relay socket router as a program, for peer tests on loopback and in
// network namespaces. It binds IP:PORT, takes the associations peers open with the given
// security ID and key, and forwards between them.
//
//   zq-relay-peer IP PORT SECURITY_ID_HEX KEY_HEX [RELAY_LOAD]
//     PORT 0: a free port. SECURITY_ID_HEX: 16 hex digits; KEY_HEX: 32 (a test key, never a
//     real one: it is visible to anyone who lists the processes). RELAY_LOAD: 0 to 100, the
//     load advertised to peers (0 when absent).
//   Prints "READY <PORT>" once bound; exits 0 on SIGTERM or SIGINT, and at 120 s in any case.
//   Errors name the argument or the address, and exit 2.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqSocket/zqRelay/zqRelaySocketRouter.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int)
{
    gStop = 1;
}

bool parseHex(const char* text, uint8_t* out, size_t count)
{
    if (std::strlen(text) != count * 2)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        unsigned v = 0;
        if (std::sscanf(text + 2 * i, "%2x", &v) != 1 || !std::isxdigit(uint8_t(text[2 * i])) ||
            !std::isxdigit(uint8_t(text[2 * i + 1])))
            return false;
        out[i] = uint8_t(v);
    }
    return true;
}

bool parseNumber(const char* text, long max, long* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > max)
        return false;
    *out = v;
    return true;
}

constexpr const char* kUsage = "usage: zq-relay-peer IP PORT SECURITY_ID_HEX KEY_HEX [RELAY_LOAD]\n";

int usage(const char* why, const char* value = "")
{
    std::fprintf(stderr, "zq-relay-peer: %s%s%s\n%s", why, *value ? ": " : "", value, kUsage);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return std::fputs(kUsage, stdout), 0;
    if (argc < 5 || argc > 6)
        return usage("wrong number of arguments");
    zqInetAddr ip;
    if (!ip.set(argv[1]))
        return usage("IP is not a dotted quad", argv[1]);
    long port = 0, load = 0;
    if (!parseNumber(argv[2], 65535, &port))
        return usage("PORT is not a number from 0 to 65535", argv[2]);
    uint8_t id[ZQ_SECURITY_ID_SIZE];
    if (!parseHex(argv[3], id, sizeof id))
        return usage("SECURITY_ID_HEX is not 16 hexadecimal digits", argv[3]);
    zqSecurityKey key;
    if (!parseHex(argv[4], key.getBytes(), ZQ_SECURITY_KEY_SIZE))
        return usage("KEY_HEX is not 32 hexadecimal digits"); // the key is not echoed
    if (argc > 5 && !parseNumber(argv[5], 100, &load))
        return usage("RELAY_LOAD is not a number from 0 to 100", argv[5]);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    zqCore::init(1);
    int status = 0;
    {
        zqSocket socket;
        zqAddr self(ip, uint16_t(port));
        if (!socket.create(false, false) || socket.bind(self) != 1)
        {
            char text[32] = {};
            self.toString(text, sizeof text);
            std::fprintf(stderr, "zq-relay-peer: cannot bind %s\n", text);
            status = 2;
        }
        else
        {
            self.setPort(socket.getLocalPort());
            zqArray<zqAddr> locals;
            locals.pushBack(self);
            zqReference<zqCommonAddr> common(new zqCommonAddr(locals, self, ZQ_NAT_OPEN));
            zqRelaySocketRouter router;
            router.setServices(new zqNATTravClient(), nullptr);
            if (!router.init(&socket, common, zqSocketRouterConfig()))
            {
                std::fprintf(stderr, "zq-relay-peer: the router did not start\n");
                status = 2;
            }
            else
            {
                router.getSecurityKeyMap().registerKey(zqSecurityID(id), key);
                router.setRelayLoad(uint32_t(load));
                std::printf("READY %u\n", unsigned(self.getPort()));
                std::fflush(stdout);
                const uint64_t start = zqPlatformTime::getMonotonicTimeStamp();
                while (!gStop && zqPlatformTime::getMonotonicTimeStamp() - start < 120ull * 1000000ull)
                {
                    router.pump();
                    // Data addressed to the relay itself is read and dropped.
                    for (int i = 0; i < 64; ++i)
                    {
                        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
                        zqReference<zqAddrHandle> from;
                        if (router.receiveFrom(from, buffer, sizeof buffer) < 0)
                            break;
                    }
                    zqPlatformTime::sleep(1);
                }
                router.quit();
            }
            socket.close();
        }
    }
    zqCore::quit();
    return status;
}
