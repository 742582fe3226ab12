#pragma once
// The web view's transfers: GET over libcurl's multi interface, http and https only (redirects
// too), stepped without waiting from the main thread's passes; each transfer's end is called
// there. Cancelled transfers call nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Vyx::Kit
{

struct WebResponse
{
    bool transferred = false; // false: no answer came (the error says why)
    long status = 0;
    std::string url; // after redirects
    std::string contentType;
    std::string body;
    std::string error;
};

class WebFetcher
{
public:
    using Done = std::function<void(WebResponse& response)>;
    WebFetcher();
    ~WebFetcher();
    WebFetcher(const WebFetcher&) = delete;
    WebFetcher& operator=(const WebFetcher&) = delete;

    // Answers the transfer's id (0: it could not start; `done` was not called).
    uint64_t fetch(const std::string& url, Done done);
    void cancel(uint64_t id);
    void cancelAll();
    size_t active() const { return _transfers.size(); }
    // Moves the transfers on and calls the ends of those that finished.
    void poll();

private:
    struct Transfer;
    void* _multi = nullptr;
    uint64_t _next = 1;
    std::map<uint64_t, Transfer*> _transfers;
};

// `ref` taken against `base` (a page's address); empty when either cannot be parsed.
std::string resolveWebUrl(const std::string& base, const std::string& ref);
// The scheme of an address in lower case, empty when it has none.
std::string webUrlScheme(const std::string& url);
bool isWebScheme(const std::string& scheme);
// Sets a libcurl easy handle (given as void* so that callers' headers need no curl) to GET url
// over http or https only, following at most ten redirects of those schemes, without signals.
void setWebGetOptions(void* easy, const std::string& url);

} // namespace Vyx::Kit
