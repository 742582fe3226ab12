#pragma once
// Test support of the online layer: a private temporary folder, a name table the SDK's
// resolver answers from, and the discovery servers the UDP stack asks when it starts.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <cstring>
#include <string>

#include "online/zqCore/zqSettings.h"
#include "online/zqPlatform/zqPlatformSocket.h"
#include "online/zqtest/zqTestDiscovery.h"

namespace onlinetest {

struct TempFolder
{
    TempFolder()
    {
        char pattern[] = "/tmp/vq_online_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
};

inline std::map<std::string, std::string> g_names;
// How many names were looked up (the lookups run on worker threads).
inline std::atomic<int> g_resolves{0};
inline unsigned fakeResolve(const char* name, uint32_t* addresses, unsigned capacity)
{
    ++g_resolves;
    const auto it = g_names.find(name);
    return it != g_names.end() && capacity && zqPlatformSocket::parseAddress(it->second.c_str(), addresses) ? 1 : 0;
}

using Servers = zqtest::DiscoveryServers;

// The SDK's settings pointed at the test servers under test names, which fakeResolve answers
// with 127.0.0.1: one discovery host, the auth server and the lobby.
inline void useTestServers(uint16_t discoveryPort, uint16_t authPort, uint16_t lobbyPort)
{
    zqSettings s = zqGetSettings();
    std::strcpy(s.ipDiscoveryHosts[0], "disc.zq.test");
    for (uint32_t i = 1; i < ZQ_IP_DISCOVERY_HOST_COUNT; ++i)
        s.ipDiscoveryHosts[i][0] = '\0';
    s.ipDiscoveryPort = discoveryPort;
    std::strcpy(s.authHost, "auth.zq.test");
    s.authPort = authPort;
    std::strcpy(s.lobbyHost, "lobby.zq.test");
    s.lobbyPort = lobbyPort;
    zqSetSettings(s);
    g_names = {{"disc.zq.test", "127.0.0.1"}, {"auth.zq.test", "127.0.0.1"}, {"lobby.zq.test", "127.0.0.1"}};
}

} // namespace onlinetest
