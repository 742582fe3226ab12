// zqserver: runs the in-process test servers (authentication, lobby, HTTP content, UDP
// bandwidth and the platform store) on 127.0.0.1 from a config file, prints their ports and
// serves until interrupted. The lobby accepts every session the authentication server hands
// out, hands out the content server's URLs (with "StoreInfo.kqx" and "motd.txt" as publisher
// files, each with its SHA-256 tags) and the bandwidth server's test parameters; those two take
// free ports. Test secrets only: never for real use.
//
//   zqserver CONFIG      lines "key = value", '#' starts a comment:
//     auth_port   = N    (default 3074; 0 picks a free port)
//     lobby_port  = N    (default 3075; 0 picks a free port)
//     store_port  = N    (default 0: a free port)
//     encrypted   = true|false   (default true: the lobby session is encrypted)
//     title_values = true|false  (default false) stats rows read end with the title's Int32,
//                        as the game's boards expect
//     provider_port = N  (default 0: a free port) the sign-in provider's
//     provider_app  = KEY  (32 lower-case hex digits; default none) the application it knows
//     content_dir = DIR  publishes DIR's StoreInfo.kqx, motd.txt and ContentPack<N>.kqa (as
//                        "pack%04d"), its *.png as banners and *.ogg as song previews, serves
//                        its *.html on the content server (motd.txt's "http://127.0.0.1:PORT/"
//                        becomes that server's address), and the store sells the catalogue's
//                        products
//     control_port = N   (default none; 0 picks a free port) the control port (control.h)
//   zqserver ctl PORT LINE   sends LINE to a running zqserver's control port
//   Each key at most once; an error names the file and the line. zqserver --help says this.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqCrypto/zqTomcrypt.h"
#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestBandwidthServer.h"
#include "online/zqtest/zqTestHTTPServer.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestProviderServer.h"
#include "online/zqtest/zqTestStoreServer.h"
#include "tools/zqserver/control.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int)
{
    gStop = 1;
}

struct Config
{
    long authPort = 3074;
    long lobbyPort = 3075;
    long storePort = 0;
    bool encrypted = true;
    bool titleValues = false;
    long providerPort = 0;
    std::string providerApp;
    std::string contentDir;
    long controlPort = -1; // -1: no control port
};

bool isAppKey(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool parsePort(const std::string& text, long* port)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 65535)
        return false;
    *port = v;
    return true;
}

bool readConfig(const char* path, Config* config)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
    {
        std::fprintf(stderr, "zqserver: %s: is a directory, not a config file\n", path);
        return false;
    }
    std::ifstream in(path);
    if (!in)
    {
        std::fprintf(stderr, "zqserver: %s: cannot open the config file: %s\n", path, std::strerror(errno));
        return false;
    }
    // The line each key was given on (0: not given).
    int authLine = 0, lobbyLine = 0, encryptedLine = 0, titleLine = 0, providerLine = 0, appLine = 0, storeLine = 0,
        contentLine = 0, controlLine = 0;
    std::string line;
    int number = 1;
    for (; std::getline(in, line); ++number)
    {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = trim(line);
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        const std::string key = trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : trim(line.substr(eq + 1));
        bool ok = eq != std::string::npos;
        int* given = key == "auth_port"       ? &authLine
                     : key == "lobby_port"    ? &lobbyLine
                     : key == "encrypted"     ? &encryptedLine
                     : key == "title_values"  ? &titleLine
                     : key == "provider_port" ? &providerLine
                     : key == "provider_app"  ? &appLine
                     : key == "store_port"    ? &storeLine
                     : key == "content_dir"   ? &contentLine
                     : key == "control_port"  ? &controlLine
                                              : nullptr;
        if (ok && given && *given)
        {
            std::fprintf(stderr, "zqserver: %s:%d: '%s' is given twice (first on line %d)\n", path, number,
                         key.c_str(), *given);
            return false;
        }
        if (given)
            *given = number;
        if (ok && key == "auth_port")
            ok = parsePort(value, &config->authPort);
        else if (ok && key == "lobby_port")
            ok = parsePort(value, &config->lobbyPort);
        else if (ok && key == "provider_port")
            ok = parsePort(value, &config->providerPort);
        else if (ok && key == "provider_app")
        {
            ok = isAppKey(value);
            config->providerApp = value;
        }
        else if (ok && key == "store_port")
            ok = parsePort(value, &config->storePort);
        else if (ok && key == "control_port")
            ok = parsePort(value, &config->controlPort);
        else if (ok && key == "content_dir")
        {
            std::error_code error;
            if (value.empty() || !std::filesystem::is_directory(value, error))
            {
                std::fprintf(stderr, "zqserver: %s:%d: content_dir '%s' is not a folder\n", path, number, value.c_str());
                return false;
            }
            config->contentDir = value;
        }
        else if (ok && key == "title_values")
        {
            ok = value == "true" || value == "false";
            config->titleValues = value == "true";
        }
        else if (ok && key == "encrypted")
        {
            ok = value == "true" || value == "false";
            config->encrypted = value == "true";
        }
        else if (ok)
        {
            std::fprintf(stderr, "zqserver: %s:%d: unknown key '%s'\n", path, number, key.c_str());
            return false;
        }
        if (!ok)
        {
            std::fprintf(stderr, "zqserver: %s:%d: '%s' is not 'key = value' with a valid value\n", path, number,
                         line.c_str());
            return false;
        }
    }
    if (in.bad() || !in.eof())
    {
        std::fprintf(stderr, "zqserver: %s:%d: cannot read the config file\n", path, number);
        return false;
    }
    if (config->authPort != 0 && config->authPort == config->lobbyPort)
    {
        // Named at the later of the two lines (a default counts as no line).
        const int at = authLine > lobbyLine ? authLine : lobbyLine;
        std::fprintf(stderr, "zqserver: %s:%d: auth_port and lobby_port are both %ld\n", path, at,
                     config->authPort);
        return false;
    }
    return true;
}

void help(FILE* to)
{
    std::fprintf(to, "usage: zqserver CONFIG | zqserver ctl PORT LINE\n"
                     "runs the test servers (authentication, lobby, content, bandwidth) on 127.0.0.1 and prints "
                     "their ports;\n"
                     "CONFIG holds lines 'key = value' ('#' starts a comment), each key at most once:\n"
                     "  auth_port  = N            default 3074; 0 picks a free port\n"
                     "  lobby_port = N            default 3075; 0 picks a free port\n"
                     "  encrypted  = true|false   default true: the lobby session is encrypted\n"
                     "  title_values = true|false default false: stats rows read end with the title's Int32\n"
                     "  provider_port = N         default 0: the sign-in provider on a free port\n"
                     "  provider_app  = KEY       default none: the application key (32 lower-case hex digits) "
                     "the provider knows\n"
                     "  store_port = N            default 0: a free port for the platform store\n"
                     "  content_dir = DIR         publish DIR's StoreInfo.kqx, motd.txt and ContentPack<N>.kqa,\n"
                     "                            its *.png (banners), *.ogg (previews) and *.html (web pages);\n"
                     "                            the store sells the catalogue's products at $0.99\n"
                     "  control_port = N          default none; 0 picks a free port: the control port (127.0.0.1)\n"
                     "zqserver ctl PORT LINE sends LINE to the control port; the lines:\n"
                     "  stop|start lobby|auth|http|store   the server off or on again on its port\n"
                     "  fault lobby NAME          close (the client's connection), or a frame fault: size-max,\n"
                     "                            size-one, size-twelve, size-capacity-minus-9, bad-check-value,\n"
                     "                            repeated-counter, plain-after-login, unsolicited-reply; or one\n"
                     "                            of the next reply: duplicate-async, early-flood, count-max,\n"
                     "                            array-beyond, count-past-records\n"
                     "  fault http PATH NAME      the content server's answer at PATH (or a publisher file's name):\n"
                     "                            none, not-found, server-error, short-body, stall, damaged,\n"
                     "                            short-length, long-body\n"
                     "  fault provider server-error|none   every request to the sign-in provider answered 500,\n"
                     "                            or as before\n"
                     "  store outcome purchased|failed|held   every product's next payments\n"
                     "  store ledger              the store's steps so far, one a line (products, payment,\n"
                     "                            observer, finish, restore)\n"
                     "  accounts                  the auth server's account names, one a line\n"
                     "  exit 0 with the answer's lines; 1 with its error (or none reached); 2 a bad command line\n"                     "test secrets only: never for real use\n");
}
std::vector<uint8_t> readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Publisher-file categories of the game's cache: the banners' (song list, store front, artist
// details) and the song previews'.
constexpr uint16_t kBannerCategories[] = {2, 4, 5};
constexpr uint16_t kPreviewCategory = 6;
// The address a published message of the day names the content server by.
constexpr const char* kPortPlaceholder = "http://127.0.0.1:PORT/";

// The folder's catalogue, message of the day, packs, banners and previews as publisher files,
// its web pages on the content server; the catalogue's product IDs (its text "_productId"
// value="...") as the store's products. False (said) when the folder has no catalogue.
bool publishContent(const std::string& dir, zqtest::LobbyServer& lobby, zqtest::StoreServer& store,
                    zqtest::HTTPServer& content, std::vector<std::string>& products)
{
    namespace fs = std::filesystem;
    const std::vector<uint8_t> catalogue = readAll(fs::path(dir) / "StoreInfo.kqx");
    if (catalogue.empty())
    {
        std::fprintf(stderr, "zqserver: %s: no StoreInfo.kqx to publish\n", dir.c_str());
        return false;
    }
    lobby.addPublisherFile("StoreInfo.kqx", 3, catalogue);
    std::string motd;
    for (uint8_t byte : readAll(fs::path(dir) / "motd.txt"))
        motd += char(byte);
    for (size_t at = motd.find(kPortPlaceholder); at != std::string::npos; at = motd.find(kPortPlaceholder, at + 1))
        motd.replace(at, std::strlen(kPortPlaceholder), content.url("/"));
    if (!motd.empty())
        lobby.addPublisherFile("motd.txt", 1, std::vector<uint8_t>(motd.begin(), motd.end()));
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
    {
        const std::string name = entry.path().filename().string(), extension = entry.path().extension().string();
        if (extension == ".png")
            for (uint16_t category : kBannerCategories)
                lobby.addPublisherFile(name, category, readAll(entry.path()));
        else if (extension == ".ogg")
            lobby.addPublisherFile(name, kPreviewCategory, readAll(entry.path()));
        else if (extension == ".html")
            content.putFile("/" + name, readAll(entry.path()));
        unsigned number = 0;
        char tail[8] = {};
        if (std::sscanf(name.c_str(), "ContentPack%u%7s", &number, tail) != 2 || std::strcmp(tail, ".kqa") != 0)
            continue;
        char published[32];
        std::snprintf(published, sizeof published, "pack%04u", number);
        lobby.addPublisherFile(published, 3, readAll(entry.path()));
    }
    const std::string text(catalogue.begin(), catalogue.end());
    const std::string field = "name=\"_productId\" value=\"";
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1))
    {
        const size_t from = at + field.size(), end = text.find('"', from);
        if (end == std::string::npos)
            break;
        // An amount and its currency, as a store answers: the client shows "$0.99".
        store.addProduct(text.substr(from, end - from), text.substr(from, end - from), "0.99", "USD");
        products.push_back(text.substr(from, end - from));
    }
    if (products.empty())
        std::fprintf(stderr, "zqserver: %s/StoreInfo.kqx: no product IDs found; the store sells nothing\n", dir.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "ctl"))
        return zqserver::runControlClient(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
        {
            help(stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    // A config file named like an option is given as ./-name.
    const char* mistake = argc < 2                              ? "a config file is needed"
                          : argc > 2                            ? "one config file only"
                          : argv[1][0] == '-' && argv[1][1] != 0 ? "unknown option"
                                                                 : nullptr;
    if (mistake)
    {
        if (argc == 2)
            std::fprintf(stderr, "zqserver: %s '%s'\n", mistake, argv[1]);
        else
            std::fprintf(stderr, "zqserver: %s\n", mistake);
        std::fprintf(stderr, "usage: zqserver CONFIG ('zqserver --help' lists the keys)\n");
        return 2;
    }
    Config config;
    if (!readConfig(argv[1], &config))
        return 1;
    zqCore::init(1);
    int status = 0;
    {
        zqtest::AuthServer auth;
        zqtest::LobbyServer lobby;
        zqtest::HTTPServer content;
        zqtest::BandwidthServer bandwidth;
        zqtest::ProviderServer provider;
        zqtest::StoreServer store;
        zqserver::ControlServer control;
        zqserver::Servers servers{auth, lobby, content, store, provider, 0, 0, 0, 0, {}};
        lobby.setEncrypted(config.encrypted);
        lobby.setTitleRowValues(config.titleValues);
        // The lobby takes any session the auth server handed out.
        lobby.setTicketOpener([&auth](const uint8_t* ticket, uint8_t* key, uint64_t* user) {
            zqtest::authwire::Ticket t;
            if (!auth.openLobbyTicket(ticket, &t))
                return false;
            std::memcpy(key, t.lobbyKey, sizeof t.lobbyKey);
            zeromem(t.lobbyKey, sizeof t.lobbyKey);
            *user = zqtest::authwire::userId(t.userName);
            return true;
        });
        // Stats rows carry their accounts' names, as a player's own row is found by its name.
        lobby.setAccountNamer([&auth](uint64_t user) {
            zqtest::AuthServer::Account account;
            return auth.findAccount(user, &account) ? account.name : std::string();
        });
        if (!auth.start("127.0.0.1", uint16_t(config.authPort)))
        {
            std::fprintf(stderr, "zqserver: cannot listen on 127.0.0.1:%ld for the auth server: %s\n", config.authPort,
                         std::strerror(errno));
            status = 1;
        }
        else if (!lobby.start(uint16_t(config.lobbyPort)))
        {
            std::fprintf(stderr, "zqserver: cannot listen on 127.0.0.1:%ld for the lobby server: %s\n", config.lobbyPort,
                         std::strerror(errno));
            status = 1;
        }
        else if (!provider.start(uint16_t(config.providerPort)))
        {
            std::fprintf(stderr, "zqserver: cannot listen on 127.0.0.1:%ld for the sign-in provider: %s\n",
                         config.providerPort, std::strerror(errno));
            status = 1;
        }
        else if (!content.start() || !bandwidth.start())
        {
            std::fprintf(stderr, "zqserver: cannot open the content or bandwidth server on 127.0.0.1\n");
            status = 1;
        }
        else if (!store.start(uint16_t(config.storePort)))
        {
            std::fprintf(stderr, "zqserver: cannot listen on 127.0.0.1:%ld for the store: %s\n", config.storePort,
                         std::strerror(errno));
            status = 1;
        }
        else if (config.controlPort >= 0 && !control.start(uint16_t(config.controlPort)))
        {
            std::fprintf(stderr, "zqserver: cannot listen on 127.0.0.1:%ld for the control port: %s\n",
                         config.controlPort, std::strerror(errno));
            status = 1;
        }
        if (status == 0)
        {
            lobby.setContentServer(&content);
            lobby.setBandwidthServer(&bandwidth);
            if (!config.providerApp.empty())
                provider.addApp(config.providerApp, 1);
            // A Facebook or Twitter link takes a link token the provider gave out, once.
            lobby.setLinkTokenChecker([&provider](uint8_t, const std::string&, const std::string& token) {
                return provider.useLinkToken(token, nullptr);
            });
            if (!config.contentDir.empty())
            {
                if (!publishContent(config.contentDir, lobby, store, content, servers.products))
                    status = 1;
            }
            else
            {
                const std::string catalogue = "<StoreInfo/>\n";
                const std::string motd = "Welcome to the test servers.\n";
                lobby.addPublisherFile("StoreInfo.kqx", 3, std::vector<uint8_t>(catalogue.begin(), catalogue.end()));
                lobby.addPublisherFile("motd.txt", 1, std::vector<uint8_t>(motd.begin(), motd.end()));
            }
        }
        if (status == 0)
        {
            std::printf("auth 127.0.0.1:%u\nlobby 127.0.0.1:%u\ncontent 127.0.0.1:%u\nbandwidth 127.0.0.1:%u\n"
                        "provider 127.0.0.1:%u\nstore 127.0.0.1:%u\n",
                        auth.port(), lobby.getPort(), content.getPort(), bandwidth.getPort(), provider.getPort(),
                        store.getPort());
            if (config.controlPort >= 0)
                std::printf("control 127.0.0.1:%u\n", control.port());
            std::fflush(stdout);
            servers.authPort = auth.port();
            servers.lobbyPort = lobby.getPort();
            servers.contentPort = content.getPort();
            servers.storePort = store.getPort();
            std::signal(SIGINT, onSignal);
            std::signal(SIGTERM, onSignal);
            std::string reported;
            while (!gStop)
            {
                // Stopped, the lobby waits the same 5 ms on no socket.
                lobby.pump(5);
                bandwidth.pump();
                if (config.controlPort >= 0)
                    control.pump(servers);
                if (lobby.getError() != reported)
                {
                    reported = lobby.getError();
                    std::fprintf(stderr, "zqserver: lobby: %s\n", reported.c_str());
                }
            }
        }
        auth.stop();
        content.stop();
        provider.stop();
        store.stop();
    }
    zqCore::quit();
    return status;
}
