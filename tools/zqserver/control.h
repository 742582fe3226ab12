#pragma once
// zqserver's control port: one line a connection on 127.0.0.1, answered "ok" and the lines
// it asks for, or one "error: WHAT" line. It stops and starts the servers on their ports,
// plays their faults, sets the store's outcome and reads its ledger, so that a test can fail
// them under a client and see what came of it. Served on zqserver's main thread, between the
// lobby's pumps.
#include <cstdint>
#include <string>
#include <vector>

namespace zqtest {
class AuthServer;
class HTTPServer;
class LobbyServer;
class ProviderServer;
class StoreServer;
} // namespace zqtest

namespace zqserver {

struct Servers
{
    zqtest::AuthServer& auth;
    zqtest::LobbyServer& lobby;
    zqtest::HTTPServer& content;
    zqtest::StoreServer& store;
    zqtest::ProviderServer& provider;
    // The ports they first took (a restart takes the same one).
    uint16_t authPort = 0, lobbyPort = 0, contentPort = 0, storePort = 0;
    // What the store sells.
    std::vector<std::string> products;
};

// The answer to one line: "ok\n" and its lines, or "error: WHAT\n".
std::string controlAnswer(const std::string& line, Servers& servers);

class ControlServer
{
public:
    ControlServer() = default;
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    // Listens on 127.0.0.1 only (0: a free port).
    bool start(uint16_t port);
    uint16_t port() const { return _port; }
    // Answers the connections waiting now, one line each.
    void pump(Servers& servers);

private:
    int _listener = -1;
    uint16_t _port = 0;
};

// zqserver ctl PORT LINE...: the words after PORT as one line to 127.0.0.1:PORT; the answer's
// lines on stdout (exit 0) or its error on stderr (exit 1); 2 for a bad command line.
int runControlClient(int argc, char** argv);

} // namespace zqserver
