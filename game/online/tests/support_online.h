#pragma once
// Test support of the online layer: a private temporary folder, a name table the SDK's
// resolver answers from, and the discovery servers the UDP stack asks when it starts.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformSocket.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"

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

struct Servers
{
    Servers()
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
            nat = new zqNATTypeDiscoveryServer();
            if (!nat->init(&primary, primaryAddr, s))
            {
                delete nat;
                nat = nullptr;
            }
        }
    }
    ~Servers()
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
            if (n > 0 && !ip.acceptPacket(&primary, from, buffer, uint32_t(n), buffer[0]))
                nat->acceptPacket(&primary, from, buffer, uint32_t(n), buffer[0]);
        }
        nat->pump();
    }
    zqSocket primary;
    zqAddr primaryAddr;
    zqIPDiscoveryServer ip;
    zqNATTypeDiscoveryServer* nat = nullptr;
};

} // namespace onlinetest
