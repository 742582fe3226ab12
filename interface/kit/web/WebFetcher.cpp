/*
 * Runs web requests side by side on one libcurl multi handle without blocking the caller. A
 * started transfer is filed in a map under its id, and the id travels with the curl handle so that
 * a finished one can be found again. Repeated poll calls move the data and hand each finished
 * transfer to its callback; between polls nothing advances. The free functions at the end sort and
 * resolve addresses, for fetch here and for the page code.
 */
#include "interface/kit/web/WebFetcher.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <vector>

namespace Vyx::Kit
{

namespace
{

// Thread-safe in this libcurl; once for the process.
void initCurl()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

// libcurl takes any return other than the byte count it passed in as a write error and ends the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

// libcurl keeps the addresses of body and error while the transfer runs, so a Transfer lives on
// the heap and must not move before its handle is cleaned up.
struct WebFetcher::Transfer
{
    CURL* easy = nullptr;
    Done done;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
};

WebFetcher::WebFetcher()
{
    initCurl();
    _multi = curl_multi_init();
}

WebFetcher::~WebFetcher()
{
    // The easy handles have to leave the multi handle before it is destroyed.
    cancelAll();
    curl_multi_cleanup(static_cast<CURLM*>(_multi));
}

void setWebGetOptions(void* easy, const std::string& url)
{
    CURL* e = static_cast<CURL*>(easy);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
}

uint64_t WebFetcher::fetch(const std::string& url, Done done)
{
    if (!_multi || !isWebScheme(webUrlScheme(url)))
        return 0;
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy)
        return 0;
    t->done = std::move(done);
    CURL* e = t->easy;
    setWebGetOptions(e, url);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t->body);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    if (curl_multi_add_handle(static_cast<CURLM*>(_multi), e) != CURLM_OK)
    {
        curl_easy_cleanup(e);
        return 0;
    }
    // Ids count up from 1, which leaves 0 free to mean failure.
    const uint64_t id = _next++;
    // The handle carries the id, not the pointer, so poll can look it up and notice a transfer
    // cancelled meanwhile.
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(uintptr_t(id)));
    // From here the map owns the Transfer, until cancel deletes it or poll takes it over.
    _transfers[id] = t.release();
    return id;
}

void WebFetcher::cancel(uint64_t id)
{
    auto it = _transfers.find(id);
    if (it == _transfers.end())
        return;
    curl_multi_remove_handle(static_cast<CURLM*>(_multi), it->second->easy);
    curl_easy_cleanup(it->second->easy);
    delete it->second;
    _transfers.erase(it);
}

void WebFetcher::cancelAll()
{
    while (!_transfers.empty())
        cancel(_transfers.begin()->first);
}

void WebFetcher::poll()
{
    if (_transfers.empty())
        return;
    CURLM* multi = static_cast<CURLM*>(_multi);
    int running = 0;
    curl_multi_perform(multi, &running);
    // The ends are gathered first: a call may start or cancel transfers.
    std::vector<std::pair<uint64_t, CURLcode>> ended;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
    {
        if (m->msg != CURLMSG_DONE)
            continue;
        void* priv = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &priv);
        ended.emplace_back(uint64_t(reinterpret_cast<uintptr_t>(priv)), m->data.result);
    }
    for (auto [id, code] : ended)
    {
        auto it = _transfers.find(id);
        if (it == _transfers.end())
            continue; // cancelled by an earlier end's call
        std::unique_ptr<Transfer> t(it->second);
        _transfers.erase(it);
        WebResponse r;
        // Only the transport counts: a 404 answer is still transferred, with its status set.
        r.transferred = code == CURLE_OK;
        if (!r.transferred)
            r.error = t->error[0] ? t->error : curl_easy_strerror(code);
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
        char* text = nullptr;
        // The strings curl hands out here belong to the easy handle, so they are copied before its
        // cleanup.
        if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text)
            r.url = text;
        text = nullptr;
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
            r.contentType = text;
        r.body = std::move(t->body);
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_cleanup(t->easy);
        // The entry is already gone from the map, so a callback that cancels this id does nothing.
        if (t->done)
            t->done(r);
    }
}

std::string webUrlScheme(const std::string& url)
{
    // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    size_t i = 0;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' ||
                              url[i] == '.'))
        ++i;
    // "HTTPS:x" stops at i = 5 and gives "https"; "page.html" has no colon and "1a:b" starts with
    // a digit, so both give nothing.
    if (i == 0 || i >= url.size() || url[i] != ':' || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    std::string s = url.substr(0, i);
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::string resolveWebUrl(const std::string& base, const std::string& ref)
{
    CURLU* u = curl_url();
    if (!u)
        return {};
    std::string out;
    bool ok = true;
    if (!base.empty())
        ok = curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK;
    // Setting a URL on a handle that already holds one resolves it relatively: path /x/y with ref
    // z gives /x/z.
    if (ok && curl_url_set(u, CURLUPART_URL, ref.c_str(), 0) == CURLUE_OK)
    {
        char* text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
            out = text;
        curl_free(text);
    }
    curl_url_cleanup(u);
    return out;
}

} // namespace Vyx::Kit
