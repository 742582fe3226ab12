#include "app/OnlineServers.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace Vyx::App {

// "auth HOST:PORT", "lobby HOST:PORT" and "discovery HOST:PORT" (zq-discovery-server's) into
// the SDK's settings, "store HOST:PORT" into the store URL; other lines of zqserver's are
// skipped. False with one line naming the file and the line.
bool readServers(const char* program, const char* path, zqSettings& settings, std::string& storeURL)
{
    std::ifstream in(path);
    if (!in)
    {
        std::fprintf(stderr, "%s: cannot read '%s'\n", program, path);
        return false;
    }
    bool auth = false, lobby = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        char key[16] = {}, host[ZQ_SETTINGS_HOST_SIZE] = {};
        unsigned port = 0;
        char extra = 0;
        if (line.empty() || line[0] == '#')
            continue;
        if (std::sscanf(line.c_str(), "%15s %63[^:]:%u %c", key, host, &port, &extra) != 3 || port == 0 || port > 65535)
        {
            std::fprintf(stderr, "%s: %s:%d: not \"NAME HOST:PORT\": '%s'\n", program, path, number, line.c_str());
            return false;
        }
        if (!std::strcmp(key, "auth"))
        {
            std::snprintf(settings.authHost, sizeof settings.authHost, "%s", host);
            settings.authPort = uint16_t(port);
            auth = true;
        }
        else if (!std::strcmp(key, "discovery"))
        {
            // The UDP stack asks this one server for its public address.
            std::snprintf(settings.ipDiscoveryHosts[0], sizeof settings.ipDiscoveryHosts[0], "%s", host);
            for (uint32_t h = 1; h < ZQ_IP_DISCOVERY_HOST_COUNT; ++h)
                settings.ipDiscoveryHosts[h][0] = '\0';
            settings.ipDiscoveryPort = uint16_t(port);
        }
        else if (!std::strcmp(key, "store"))
            storeURL = "http://" + std::string(host) + ":" + std::to_string(port);
        else if (!std::strcmp(key, "lobby"))
        {
            std::snprintf(settings.lobbyHost, sizeof settings.lobbyHost, "%s", host);
            settings.lobbyPort = uint16_t(port);
            lobby = true;
        }
    }
    if (!auth || !lobby)
    {
        std::fprintf(stderr, "%s: '%s' names no %s server\n", program, path, auth ? "lobby" : "auth");
        return false;
    }
    return true;
}

} // namespace Vyx::App
