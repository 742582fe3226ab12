#pragma once
// The test authentication server: accounts by user ID, checksummed tickets, a fresh session
// key per login. It serves requests 0, 2, 6, 10, 14 and 16 over TCP on its own thread, in
// plain frames, with the encoders of zqTestAuthWire. Tests start it on 127.0.0.1, port 0.
// The lobby ticket it hands out is its ticket encrypted with its own key; openLobbyTicket is
// how a lobby server learns the user and session key from it.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/zqCore/zqSettings.h"
#include "online/zqtest/zqTestAuthWire.h"

namespace zqtest {

// The server's own error codes (passed through by the client).
constexpr uint32_t kAuthNoSuchAccount = 701;
constexpr uint32_t kAuthNameTaken = 702;
constexpr uint32_t kAuthBadRequest = 703;

class AuthServer
{
public:
    enum class Fault
    {
        None,
        CutAfterTicket,  // reply 11 ends after the encrypted ticket
        EmptyReply,      // a reply with no error code
        Error200,        // error code 200 and nothing else
        BadAnonymousMagic,
        AnonymousForLogin, // a login answered with an anonymous ticket (reply 17)
    };
    struct Account
    {
        std::string name;
        uint8_t key[authwire::kKeySize];
    };

    explicit AuthServer(const zqSettings& settings = zqSettings());
    ~AuthServer();
    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    // Listens on host:port (0 picks one) and serves on a thread until stop.
    bool start(const char* host = "127.0.0.1", uint16_t port = 0);
    void stop();
    uint16_t port() const { return m_port; }

    void setFault(Fault fault) { m_fault = fault; }
    // Fixed reply seeds for golden tests (0: random).
    void setReplySeed(uint32_t seed) { m_replySeed = seed; }

    // One request (type byte and stream) to its reply frame's type and message.
    std::vector<uint8_t> handle(const uint8_t* request, size_t size, uint8_t* replyType);

    size_t accountCount() const;
    // The accounts' names, sorted.
    std::vector<std::string> accountNames() const;
    bool running() const { return m_listen >= 0; }
    bool findAccount(uint64_t userId, Account* out) const;
    bool openLobbyTicket(const uint8_t* lobbyTicket, authwire::Ticket* out) const;
    // The session key of the last login, for tests of the key the client keeps.
    void lastSessionKey(uint8_t* key) const;
    uint32_t logins() const { return m_logins; }

private:
    void serve();
    std::vector<uint8_t> reply(uint32_t error) const;
    std::vector<uint8_t> loginReply(uint8_t type, uint64_t id, const Account* account, uint32_t titleId);

    zqSettings m_settings;
    uint8_t m_serverKey[authwire::kKeySize];
    mutable std::mutex m_mutex;
    std::map<uint64_t, Account> m_accounts;
    uint8_t m_lastKey[authwire::kKeySize] = {};
    std::atomic<Fault> m_fault{Fault::None};
    std::atomic<uint32_t> m_replySeed{0};
    std::atomic<uint32_t> m_logins{0};
    std::atomic<bool> m_stop{false};
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace zqtest
