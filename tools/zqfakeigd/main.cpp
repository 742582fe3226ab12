// zq-fake-igd: a fake Internet gateway device for the peer-network tests. It answers SSDP
// searches on its address, serves a description and a UDP port-mapping table over HTTP/SOAP,
// and plays one scripted fault when told. Prints "READY <ssdp port>" once listening; exits on
// SIGTERM or SIGINT, or after 120 s.
//
//   zq-fake-igd [--address A] [--ssdp-port N] [--http-port N] [--join] [--fault NAME]
//               [--mapping PORT=CLIENT]... [--external A]
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "online/zqtest/zqFakeIGD.h"

namespace {
std::atomic<bool> g_stop{false};
void onSignal(int)
{
    g_stop = true;
}

bool readPort(const char* text, uint16_t& port)
{
    char* end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    if (!*text || *end || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

constexpr const char* kUsage = "usage: zq-fake-igd [--address A] [--ssdp-port N] [--http-port N] [--join] [--fault NAME]\n"
                               "                   [--mapping PORT=CLIENT]... [--external A]\n";

int usage(const char* what, const char* value)
{
    fprintf(stderr, "zq-fake-igd: %s: %s\n%s", what, value ? value : "(missing)", kUsage);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    uint16_t ssdpPort = 1900, httpPort = 0;
    bool join = false;
    zqtest::FakeIGD igd;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h")
            return fputs(kUsage, stdout), 0;
        if (arg == "--join")
            join = true;
        else if (arg != "--address" && arg != "--ssdp-port" && arg != "--http-port" && arg != "--fault" &&
                 arg != "--mapping" && arg != "--external")
            return usage("unknown option", argv[i]);
        else if (!value)
            return usage("option without its value", argv[i]);
        else if (arg == "--address")
            address = argv[++i];
        else if (arg == "--ssdp-port" || arg == "--http-port")
        {
            if (!readPort(value, arg == "--ssdp-port" ? ssdpPort : httpPort))
                return usage("not a port", value);
            ++i;
        }
        else if (arg == "--fault")
        {
            zqtest::IGDFault fault;
            if (!zqtest::parseIGDFault(value, fault))
                return usage("unknown fault", value);
            igd.setFault(fault);
            ++i;
        }
        else if (arg == "--mapping")
        {
            const char* eq = strchr(value, '=');
            uint16_t port = 0;
            if (!eq || !readPort(std::string(value, size_t(eq - value)).c_str(), port) || !eq[1])
                return usage("mapping is not PORT=CLIENT", value);
            igd.addMapping(port, eq + 1);
            ++i;
        }
        else
            igd.setExternalAddress(argv[++i]); // --external
    }
    if (!igd.start(address, ssdpPort, httpPort, join))
    {
        fprintf(stderr, "zq-fake-igd: cannot listen on %s (SSDP port %u, HTTP port %u)\n", address.c_str(),
                unsigned(ssdpPort), unsigned(httpPort));
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    printf("READY %u\n", unsigned(igd.getSSDPPort()));
    fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!g_stop && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    igd.stop();
    return 0;
}
