#include "tools/zqserver/control.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestHTTPServer.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestProviderServer.h"
#include "online/zqtest/zqTestStoreServer.h"

namespace zqserver {

namespace {

constexpr size_t kLineLimit = 1024;

const char* const kUsage = "stop|start lobby|auth|http|store, fault lobby NAME, fault http PATH NAME, "
                           "fault provider server-error|none, store outcome purchased|failed|held, store ledger, "
                           "accounts";

struct LobbyFaultName
{
    const char* name;
    zqtest::LobbyFault fault;
    bool onNextRequest; // else sent at once to the logged-in client
};
constexpr LobbyFaultName kLobbyFaults[] = {
    {"size-max", zqtest::LobbyFault::SizeMax, false},
    {"size-one", zqtest::LobbyFault::SizeOne, false},
    {"size-twelve", zqtest::LobbyFault::SizeTwelve, false},
    {"size-capacity-minus-9", zqtest::LobbyFault::SizeCapacityMinus9, false},
    {"bad-check-value", zqtest::LobbyFault::BadCheckValue, false},
    {"repeated-counter", zqtest::LobbyFault::RepeatedCounter, false},
    {"plain-after-login", zqtest::LobbyFault::PlainAfterLogin, false},
    {"unsolicited-reply", zqtest::LobbyFault::UnsolicitedReply, false},
    {"duplicate-async", zqtest::LobbyFault::DuplicateAsync, true},
    {"early-flood", zqtest::LobbyFault::EarlyFlood, true},
    {"count-max", zqtest::LobbyFault::CountMax, true},
    {"array-beyond", zqtest::LobbyFault::ArrayBeyond, true},
    {"count-past-records", zqtest::LobbyFault::CountPastRecords, true},
};

struct HTTPFaultName
{
    const char* name;
    zqtest::HTTPFault fault;
};
constexpr HTTPFaultName kHTTPFaults[] = {
    {"none", zqtest::HTTPFault::None},
    {"not-found", zqtest::HTTPFault::NotFound},
    {"server-error", zqtest::HTTPFault::ServerError},
    {"short-body", zqtest::HTTPFault::ShortBody},
    {"stall", zqtest::HTTPFault::Stall},
    {"damaged", zqtest::HTTPFault::Damaged},
    {"short-length", zqtest::HTTPFault::ShortLength},
    {"long-body", zqtest::HTTPFault::LongBody},
};

std::string error(const std::string& what) { return "error: " + what + "\n"; }

template <class Table>
std::string namesOf(const Table& table)
{
    std::string names;
    for (const auto& entry : table)
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

std::string startOrStop(bool start, const std::string& which, Servers& s)
{
    struct Server
    {
        const char* name;
        bool running;
        uint16_t port;
    };
    const Server server = which == "lobby"  ? Server{"lobby", s.lobby.listening(), s.lobbyPort}
                          : which == "auth" ? Server{"auth", s.auth.running(), s.authPort}
                          : which == "http" ? Server{"http", s.content.running(), s.contentPort}
                                            : Server{"store", s.store.http().running(), s.storePort};
    if (start == server.running)
        return error(std::string("the ") + server.name + " server is " + (start ? "running already" : "not running"));
    if (!start)
    {
        if (which == "lobby")
            s.lobby.stop();
        else if (which == "auth")
            s.auth.stop();
        else if (which == "http")
            s.content.stop();
        else
            s.store.stop();
        return "ok\n";
    }
    const bool started = which == "lobby"  ? s.lobby.start(server.port)
                         : which == "auth" ? s.auth.start("127.0.0.1", server.port)
                         : which == "http" ? s.content.start(server.port)
                                           : s.store.start(server.port);
    if (!started)
        return error(std::string("cannot listen on 127.0.0.1:") + std::to_string(server.port) + " for the " +
                     server.name + " server again: " + std::strerror(errno));
    return "ok\n";
}

// A publisher file's name, or a path as the content server serves it.
bool contentPath(const std::string& word, Servers& s, std::string& path)
{
    if (!word.empty() && word[0] == '/')
        return path = word, true;
    for (const auto& entry : s.lobby.contentFiles())
        if (entry.second.publisher && entry.second.name == word)
            return path = entry.second.path, true;
    return false;
}

} // namespace

std::string controlAnswer(const std::string& line, Servers& s)
{
    for (char c : line)
        if (uint8_t(c) < 0x20 && c != '\t')
            return error("the line holds a control character");
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.empty())
        return error(std::string("an empty line; the commands: ") + kUsage);
    const std::string& command = w[0];
    if (command == "stop" || command == "start")
    {
        if (w.size() != 2 || (w[1] != "lobby" && w[1] != "auth" && w[1] != "http" && w[1] != "store"))
            return error("'" + command + "' takes one of lobby, auth, http, store");
        return startOrStop(command == "start", w[1], s);
    }
    if (command == "fault" && w.size() >= 2 && w[1] == "lobby")
    {
        if (w.size() != 3)
            return error("'fault lobby' takes one NAME: close, " + namesOf(kLobbyFaults));
        if (!s.lobby.listening())
            return error("the lobby server is not running");
        if (w[2] == "close")
        {
            if (!s.lobby.hasClient())
                return error("no client is connected to the lobby");
            s.lobby.closeClient();
            return "ok\n";
        }
        for (const LobbyFaultName& f : kLobbyFaults)
            if (w[2] == f.name)
            {
                if (f.onNextRequest)
                    s.lobby.setNextReplyFault(f.fault);
                else if (!s.lobby.isLoggedIn())
                    return error("no client is logged in to the lobby");
                else
                    s.lobby.sendFault(f.fault);
                return "ok\n";
            }
        return error("no lobby fault '" + w[2] + "'; the faults: close, " + namesOf(kLobbyFaults));
    }
    if (command == "fault" && w.size() >= 2 && w[1] == "http")
    {
        if (w.size() != 4)
            return error("'fault http' takes PATH NAME (NAME: " + namesOf(kHTTPFaults) + ")");
        std::string path;
        if (!contentPath(w[2], s, path))
            return error("'" + w[2] + "' is neither a path (starting with '/') nor a publisher file's name");
        for (const HTTPFaultName& f : kHTTPFaults)
            if (w[3] == f.name)
            {
                s.content.setFault(path, f.fault);
                return "ok\n";
            }
        return error("no http fault '" + w[3] + "'; the faults: " + namesOf(kHTTPFaults));
    }
    if (command == "fault" && w.size() >= 2 && w[1] == "provider")
    {
        // Every request the sign-in provider takes is answered 500 until `none`.
        if (w.size() != 3 || (w[2] != "server-error" && w[2] != "none"))
            return error("'fault provider' takes server-error or none");
        s.provider.failNext(w[2] == "none" ? 0 : std::numeric_limits<int>::max());
        return "ok\n";
    }
    if (command == "fault")
        return error("'fault' takes lobby NAME, http PATH NAME or provider server-error|none");
    if (command == "store" && w.size() == 2 && w[1] == "ledger")
    {
        std::string answer = "ok\n";
        for (const std::string& step : s.store.ledger())
            answer += step + "\n";
        return answer;
    }
    if (command == "store")
    {
        using Outcome = zqtest::StoreServer::Outcome;
        if (w.size() != 3 || w[1] != "outcome" || (w[2] != "purchased" && w[2] != "failed" && w[2] != "held"))
            return error("'store' takes outcome purchased|failed|held, or ledger");
        if (s.products.empty())
            return error("the store sells nothing (no content_dir with product IDs)");
        const Outcome outcome = w[2] == "purchased" ? Outcome::Purchased : w[2] == "failed" ? Outcome::Failed : Outcome::Held;
        for (const std::string& product : s.products)
            s.store.setOutcome(product, outcome);
        return "ok\n";
    }
    if (command == "accounts")
    {
        if (w.size() != 1)
            return error("'accounts' takes nothing");
        std::string answer = "ok\n";
        for (const std::string& name : s.auth.accountNames())
            answer += name + "\n";
        return answer;
    }
    return error("unknown command '" + command + "'; the commands: " + kUsage);
}

ControlServer::~ControlServer()
{
    if (_listener >= 0)
        ::close(_listener);
}

bool ControlServer::start(uint16_t port)
{
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_listener < 0)
        return false;
    const int one = 1;
    setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(_listener, 8) != 0 ||
        getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    {
        const int e = errno; // the caller says why
        ::close(_listener);
        _listener = -1;
        errno = e;
        return false;
    }
    fcntl(_listener, F_SETFL, fcntl(_listener, F_GETFL) | O_NONBLOCK);
    _port = ntohs(a.sin_port);
    return true;
}

void ControlServer::pump(Servers& servers)
{
    for (;;)
    {
        const int c = ::accept(_listener, nullptr, nullptr);
        if (c < 0)
            return;
        // A client that sends no whole line within two seconds is dropped.
        fcntl(c, F_SETFL, fcntl(c, F_GETFL) & ~O_NONBLOCK);
        timeval limit{2, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::string line;
        char chunk[256];
        bool whole = false;
        while (line.size() <= kLineLimit)
        {
            const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            line.append(chunk, size_t(n));
            if (const size_t end = line.find('\n'); end != std::string::npos)
            {
                line.resize(end);
                whole = true;
                break;
            }
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string answer = line.size() > kLineLimit ? error("the line is longer than 1024 bytes")
                                   : whole                  ? controlAnswer(line, servers)
                                                            : error("no whole line (ended by a line feed) came");
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(c);
    }
}

int runControlClient(int argc, char** argv)
{
    // argv: zqserver ctl PORT LINE...
    const char* usage = "usage: zqserver ctl PORT LINE (zqserver --help lists the lines)\n";
    if (argc < 4)
    {
        std::fprintf(stderr, "zqserver ctl: %s\n%s", argc < 3 ? "a control port is needed" : "a line is needed", usage);
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(argv[2], &end, 10);
    if (!*argv[2] || *end || errno || port < 1 || port > 65535)
    {
        std::fprintf(stderr, "zqserver ctl: '%s' is not a port (1 to 65535)\n%s", argv[2], usage);
        return 2;
    }
    std::string line;
    for (int i = 3; i < argc; ++i)
        line += (i > 3 ? " " : "") + std::string(argv[i]);
    if (line.find('\n') != std::string::npos || line.size() > kLineLimit)
    {
        std::fprintf(stderr, "zqserver ctl: the line must be one line of at most 1024 bytes\n");
        return 2;
    }
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    {
        std::fprintf(stderr, "zqserver ctl: cannot reach 127.0.0.1:%ld: %s (is zqserver running with control_port?)\n",
                     port, std::strerror(errno));
        if (s >= 0)
            ::close(s);
        return 1;
    }
    timeval limit{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    line += "\n";
    std::string answer;
    if (::send(s, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size()))
    {
        char chunk[4096];
        for (ssize_t n; (n = ::recv(s, chunk, sizeof chunk, 0)) > 0;)
            answer.append(chunk, size_t(n));
    }
    ::close(s);
    if (answer.rfind("ok\n", 0) == 0)
    {
        std::fputs(answer.c_str() + 3, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (answer.rfind("error: ", 0) == 0)
    {
        std::fprintf(stderr, "zqserver ctl: %s", answer.c_str() + 7);
        return 1;
    }
    std::fprintf(stderr, "zqserver ctl: 127.0.0.1:%ld gave no answer (not zqserver's control port?)\n", port);
    return 1;
}

} // namespace zqserver
