#pragma once
// An HTTP/1.1 content server for tests, tools and benchmarks, on 127.0.0.1 only, on a thread
// of its own. It serves GET (with Range: 206 and Content-Range), PUT and DELETE, answers one
// request per connection, records every request, and plays faults per path when told: 404,
// 500, a redirect, a short body, or a stall (headers and part of the body, then nothing).
// A path given a transaction ID accepts only requests that carry it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zqtest {

struct HTTPRequest
{
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    uint64_t bodySize = 0;
};

enum class HTTPFault
{
    None,
    NotFound,
    ServerError,
    Redirect, // 302 to the fault's text
    ShortBody, // announces the whole file, sends half and closes
    Stall,     // headers and the first bytes, then holds the connection
    PutAnswer, // a PUT is stored and answered 201 with the fault's text as the body
    Damaged,     // the whole file with its middle byte flipped
    ShortLength, // a whole reply, but listing and sending 16 bytes fewer than the file
    LongBody,    // a whole reply with 16 bytes more than the file
};

// What a handler answers for a path of its own (the test store's JSON, say).
struct HTTPReply
{
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

class HTTPServer
{
public:
    HTTPServer() = default;
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    bool start(uint16_t port = 0);
    void stop();
    bool running() const { return m_listener >= 0; }
    uint16_t getPort() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

    void putFile(const std::string& path, std::vector<uint8_t> bytes);
    bool hasFile(const std::string& path);
    std::vector<uint8_t> getFile(const std::string& path);
    void setFault(const std::string& path, HTTPFault fault, const std::string& text = {});
    void expectTransaction(const std::string& path, uint64_t transactionID);
    // Requests whose path starts with the prefix go to the handler (server thread), with the body.
    using Handler = std::function<HTTPReply(const HTTPRequest& request, const std::string& body)>;
    void setHandler(const std::string& prefix, Handler handler);
    std::vector<HTTPRequest> requests();
    size_t requestCount();
    void clearRequests();

private:
    struct Client
    {
        int fd = -1;
        std::string in;
        std::string out;
        size_t sent = 0; // bytes of out already sent
        bool closeAfter = false;
        bool held = false;
    };
    void loop();
    bool handle(Client& c);
    void respond(Client& c, const HTTPRequest& r, const std::string& body);

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::string, std::vector<uint8_t>> m_files;
    std::map<std::string, std::pair<HTTPFault, std::string>> m_faults;
    std::map<std::string, uint64_t> m_transactions;
    std::vector<std::pair<std::string, Handler>> m_handlers;
    std::vector<HTTPRequest> m_requests;
};

} // namespace zqtest
