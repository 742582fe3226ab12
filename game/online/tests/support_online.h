#pragma once
// Test support of the online layer: a private temporary folder, a name table the SDK's
// resolver answers from, and the discovery servers the UDP stack asks when it starts.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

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

} // namespace onlinetest
