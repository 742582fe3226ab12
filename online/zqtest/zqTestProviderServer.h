#pragma once
// The sign-in provider of the social network, for tests, tools and benchmarks: HTTP on
// 127.0.0.1 only, on a thread of its own, one request per connection. It knows applications by
// key (no secret), hands out one-use codes for an authorization with a PKCE S256 challenge,
// exchanges them for tokens that expire on its clock, grants "publish_stream" when a dialog
// asks it, answers the two REST methods ("facebook.Stream.publish", "photos.upload") to a token
// holding that permission, and makes one-use link tokens for the lobby's account links. A test
// may make the next answers 500. Tokens and codes are never logged.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zqtest {

class ProviderServer
{
public:
    struct Call
    {
        std::string method; // the REST method's name
        std::map<std::string, std::string> params;
        std::vector<uint8_t> data; // the data part; empty without one
        std::string dataType;
        uint64_t userId = 0;
    };

    ProviderServer() = default;
    ~ProviderServer();
    ProviderServer(const ProviderServer&) = delete;
    ProviderServer& operator=(const ProviderServer&) = delete;

    bool start(uint16_t port = 0);
    void stop();
    uint16_t getPort() const { return m_port; }
    std::string baseUrl() const;

    // An application by its key; the user its logins stand for (by application).
    void addApp(const std::string& key, uint64_t userId);
    // Tokens live this long (seconds on the server's clock).
    void setTokenLifetime(int64_t seconds);
    // The server's clock (seconds since 1970); null: the system clock.
    void setClock(std::function<int64_t()> clock);
    // The next `count` requests of any kind are answered 500.
    void failNext(int count);

    // What was asked.
    std::vector<Call> calls();
    size_t callCount();
    // The scopes each authorization asked ("" for none), in order.
    std::vector<std::string> authorizations();
    size_t tokenRequests();
    // Whether a link token was issued for that user and not used yet; using it spends it.
    bool useLinkToken(const std::string& token, uint64_t* userId);

    // The dialog's side, as a scripted user: the address the provider redirects the login page
    // at `address` to (what a browser would show the app). Answered here so tests need no
    // browser; empty when the page refused.
    std::string approve(const std::string& address);

private:
    struct Request
    {
        std::string method, path, query;
        std::map<std::string, std::string> headers; // lower-case names
        std::string body;
    };
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string location;
        std::string type = "application/json";
    };
    struct Code
    {
        std::string app, challenge, redirect, scope;
    };
    struct Token
    {
        std::string app;
        uint64_t userId = 0;
        int64_t expires = 0;
        std::set<std::string> scopes;
    };
    void loop();
    void serve(int fd);
    Reply handle(const Request& r);
    Reply authorize(const std::map<std::string, std::string>& q);
    Reply token(const std::map<std::string, std::string>& form);
    Reply method(const Request& r, const std::string& name);
    Reply linkToken(const Request& r);
    const Token* bearer(const Request& r);
    int64_t now() const;
    std::string fresh();

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, uint64_t> m_apps;
    std::map<std::string, Code> m_codes;
    std::map<std::string, Token> m_tokens;
    std::map<std::string, uint64_t> m_linkTokens;
    std::set<std::string> m_granted; // app:user pairs that granted publish_stream
    std::vector<Call> m_calls;
    std::vector<std::string> m_authorizations;
    size_t m_tokenRequests = 0;
    int64_t m_lifetime = 3600;
    std::function<int64_t()> m_clock;
    int m_failures = 0;
    uint64_t m_counter = 0;
};

} // namespace zqtest
