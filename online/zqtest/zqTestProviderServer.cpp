/*
 * Plays an OAuth sign-in provider over HTTP on 127.0.0.1. A thread takes one connection at a time:
 * serve reads and parses the request, and handle picks the endpoint. State builds up in order:
 * addApp names an application, authorize issues a code for it, token trades the code for an access
 * token, and method and linkToken ask for that token. One mutex guards this state; calls from
 * outside take it themselves, while the handlers expect it to be held.
 */
#include "online/zqtest/zqTestProviderServer.h"

#include <nlohmann/json.hpp>
#include <tomcrypt.h>

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zqtest {

namespace {

constexpr size_t kMaxRequest = size_t(16) << 20;
constexpr const char* kPublish = "publish_stream";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Undoes form encoding: "+" becomes a space and "%41" becomes "A". On a cut-off or non-hex escape
// it answers false with *out half filled, so callers must drop the result.
bool decode(const std::string& in, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] == '+')
            *out += ' ';
        else if (in[i] != '%')
            *out += in[i];
        else
        {
            if (i + 2 >= in.size() || hexDigit(in[i + 1]) < 0 || hexDigit(in[i + 2]) < 0)
                return false;
            *out += char(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2]));
            i += 2;
        }
    }
    return true;
}

// A pair without "=" gets an empty value, a repeated name keeps its last value, and a pair with an
// empty name or a bad escape is left out: "a=1&b&a=2&=3" gives a=2 and an empty b.
std::map<std::string, std::string> form(const std::string& text)
{
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= text.size() && !text.empty())
    {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        const size_t eq = pair.find('=');
        std::string name, value;
        if (decode(pair.substr(0, eq), &name) && decode(eq == std::string::npos ? "" : pair.substr(eq + 1), &value) &&
            !name.empty())
            out[name] = value;
        start = end + 1;
        if (end == text.size())
            break;
    }
    return out;
}

// Base64 with the URL alphabet and no padding. Bits already written stay in the upper part of
// bits; the mask with 63 drops them, so the shift may push them out.
std::string base64Url(const uint8_t* bytes, size_t count)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int have = 0;
    for (size_t i = 0; i < count; ++i)
    {
        bits = bits << 8 | bytes[i];
        have += 8;
        while (have >= 6)
        {
            have -= 6;
            out += alphabet[bits >> have & 63];
        }
    }
    // Two or four bits can remain and are filled up with zeros: 32 bytes are 256 bits, so 42
    // characters and 4 bits over, which make the 43rd. authorize relies on that length for a
    // challenge.
    if (have > 0)
        out += alphabet[bits << (6 - have) & 63];
    return out;
}

std::string s256(const std::string& verifier)
{
    hash_state state;
    uint8_t digest[32];
    sha256_init(&state);
    sha256_process(&state, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    sha256_done(&state, digest);
    return base64Url(digest, sizeof digest);
}

const char* reason(int status)
{
    switch (status)
    {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Internal Server Error";
    }
}

} // namespace

ProviderServer::~ProviderServer()
{
    stop();
}

// With port 0 the system chooses, and baseUrl then names the real port. Call stop before a second
// start: assigning to a joinable std::thread ends the process.
bool ProviderServer::start(uint16_t port)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return false;
    const int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    {
        close(m_listener);
        m_listener = -1;
        return false;
    }
    m_port = ntohs(a.sin_port);
    // Must be cleared before the thread starts, since an earlier stop leaves it true and loop
    // would return at once.
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
    return true;
}

// The join comes before the close because loop still polls m_listener. An idle loop ends within
// about 20 ms, but a serve waiting for bytes can hold the join for up to 2 s.
void ProviderServer::stop()
{
    if (m_thread.joinable())
    {
        m_stop = true;
        m_thread.join();
    }
    if (m_listener >= 0)
        close(m_listener);
    m_listener = -1;
}

std::string ProviderServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void ProviderServer::addApp(const std::string& key, uint64_t userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_apps[key] = userId;
}

void ProviderServer::setTokenLifetime(int64_t seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lifetime = seconds;
}

// The clock is called with m_mutex held, so it must not call back into methods that lock it. An
// empty function restores the system time.
void ProviderServer::setClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

void ProviderServer::failNext(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures = count;
}

std::vector<ProviderServer::Call> ProviderServer::calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

size_t ProviderServer::callCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls.size();
}

std::vector<std::string> ProviderServer::authorizations()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_authorizations;
}

size_t ProviderServer::tokenRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tokenRequests;
}

// Redeems a token from linkToken; erasing it makes a second use answer false. userId may be null,
// and is left untouched when the token is unknown.
bool ProviderServer::useLinkToken(const std::string& token, uint64_t* userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_linkTokens.find(token);
    if (it == m_linkTokens.end())
        return false;
    if (userId)
        *userId = it->second;
    m_linkTokens.erase(it);
    return true;
}

// Grants the request as a consenting user would, on the caller's thread and without a connection,
// so failNext does not affect it. The address must begin with this server's own base URL, port
// included; another address or a refusal gives an empty string.
std::string ProviderServer::approve(const std::string& address)
{
    const std::string prefix = baseUrl() + "/oauth/authorize?";
    if (address.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    const Reply r = authorize(form(address.substr(prefix.size())));
    return r.status == 302 ? r.location : std::string();
}

int64_t ProviderServer::now() const
{
    return m_clock ? m_clock() : int64_t(std::time(nullptr));
}

std::string ProviderServer::fresh()
{
    uint8_t bytes[24] = {};
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = uint8_t(m_counter * 131 + i);
    // The counter overwrites the first bytes, so successive values differ even if the other bytes
    // were to repeat.
    std::memcpy(bytes, &++m_counter, sizeof m_counter);
    return base64Url(bytes, sizeof bytes);
}

void ProviderServer::loop()
{
    while (!m_stop)
    {
        pollfd p{m_listener, POLLIN, 0};
        // The timeout lets the loop notice m_stop when no client connects.
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int fd = accept(m_listener, nullptr, nullptr);
        if (fd >= 0)
        {
            serve(fd);
            close(fd);
        }
    }
}

void ProviderServer::serve(int fd)
{
    std::string in;
    size_t headerEnd = std::string::npos;
    size_t want = 0;
    char buffer[8192];
    // One request, read until its body is whole (or 2 s of silence).
    for (;;)
    {
        if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + want)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0 || m_stop)
            return;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        in.append(buffer, size_t(n));
        if (in.size() > kMaxRequest)
            return;
        if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos)
        {
            std::string lower = in.substr(0, headerEnd);
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The leading line break keeps the name from matching inside another header, such as
            // "x-content-length:". The 17 below is the length of this search text.
            const size_t at = lower.find("\r\ncontent-length:");
            if (at != std::string::npos)
                want = size_t(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
            if (want > kMaxRequest)
                return;
        }
    }
    Request r;
    const std::string head = in.substr(0, headerEnd);
    r.body = in.substr(headerEnd + 4, want);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t s1 = first.find(' '), s2 = first.find(' ', s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos)
        return;
    r.method = first.substr(0, s1);
    std::string target = first.substr(s1 + 1, s2 - s1 - 1);
    const size_t q = target.find('?');
    r.path = target.substr(0, q);
    r.query = q == std::string::npos ? "" : target.substr(q + 1);
    // lineEnd stands on the break before the next header, hence the + 2. Names are lowercased so
    // that the handlers can look them up in one spelling; a repeated header keeps its last value.
    while (lineEnd != std::string::npos && lineEnd < head.size())
    {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            r.headers[name] = value;
        }
        lineEnd = next;
    }
    Reply reply;
    {
        // The lock covers the handler but not the sending, so a slow reader does not block the
        // test's own calls.
        std::lock_guard<std::mutex> lock(m_mutex);
        // A forced failure comes before handle and so changes no other state: a code sent with it
        // can still be exchanged, and tokenRequests does not count it.
        if (m_failures > 0)
        {
            --m_failures;
            reply.status = 500;
            reply.body = R"({"error":"server_error"})";
        }
        else
            reply = handle(r);
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    if (!reply.location.empty())
        out += "Location: " + reply.location + "\r\n";
    out += "Content-Type: " + reply.type + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
           "\r\nConnection: close\r\n\r\n" + reply.body;
    size_t sent = 0;
    // send may take only part of the reply. MSG_NOSIGNAL makes a closed connection an error here
    // instead of a SIGPIPE, which would by default end the process.
    while (sent < out.size())
    {
        const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

ProviderServer::Reply ProviderServer::handle(const Request& r)
{
    if (r.method == "GET" && r.path == "/oauth/authorize")
        return authorize(form(r.query));
    if (r.method == "POST" && r.path == "/oauth/token")
        return token(form(r.body));
    if (r.method == "POST" && r.path == "/link_token")
        return linkToken(r);
    const std::string prefix = "/method/";
    if (r.method == "POST" && r.path.compare(0, prefix.size(), prefix) == 0)
    {
        std::string name;
        if (decode(r.path.substr(prefix.size()), &name))
            return method(r, name);
    }
    return {404, R"({"error":"not_found"})", {}};
}

ProviderServer::Reply ProviderServer::authorize(const std::map<std::string, std::string>& q)
{
    auto value = [&q](const char* name) {
        const auto it = q.find(name);
        return it == q.end() ? std::string() : it->second;
    };
    const std::string app = value("client_id");
    const std::string redirect = value("redirect_uri");
    if (!m_apps.count(app) || redirect.empty())
        return {401, R"({"error":"unknown_application"})", {}};
    // Only S256 is taken: a plain challenge would hand the verifier to whoever sees the page.
    if (value("response_type") != "code" || value("code_challenge_method") != "S256" ||
        value("code_challenge").size() != 43)
        return {400, R"({"error":"invalid_request"})", {}};
    m_authorizations.push_back(value("scope"));
    const std::string code = fresh();
    m_codes[code] = {app, value("code_challenge"), redirect, value("scope")};
    Reply reply{302, {}, {}};
    reply.location = redirect + "?code=" + code + "&state=" + value("state");
    return reply;
}

ProviderServer::Reply ProviderServer::token(const std::map<std::string, std::string>& f)
{
    ++m_tokenRequests;
    auto value = [&f](const char* name) {
        const auto it = f.find(name);
        return it == f.end() ? std::string() : it->second;
    };
    const auto code = m_codes.find(value("code"));
    if (value("grant_type") != "authorization_code" || code == m_codes.end())
        return {400, R"({"error":"invalid_grant"})", {}};
    // Copied because erasing the entry invalidates the iterator.
    const Code c = code->second;
    m_codes.erase(code); // one use, whatever follows
    if (c.app != value("client_id") || c.redirect != value("redirect_uri") || s256(value("code_verifier")) != c.challenge)
        return {400, R"({"error":"invalid_grant"})", {}};
    Token t;
    t.app = c.app;
    t.userId = m_apps[c.app];
    // bearer refuses a token from this second on: issued at 1000 with a lifetime of 60, it works
    // through 1059. A later setTokenLifetime does not change it.
    t.expires = now() + m_lifetime;
    const std::string pair = c.app + ":" + std::to_string(t.userId);
    // A grant outlives its token: once an application and user have publish_stream, later sign-ins
    // carry it without asking. The scope must equal that one word; within a list it is not
    // recognised.
    if (c.scope == kPublish)
        m_granted.insert(pair);
    if (m_granted.count(pair))
        t.scopes.insert(kPublish);
    const std::string access = fresh();
    m_tokens[access] = t;
    nlohmann::json answer = {{"access_token", access},
                             {"token_type", "bearer"},
                             {"expires_in", m_lifetime},
                             {"user_id", t.userId},
                             {"scope", t.scopes.count(kPublish) ? kPublish : ""}};
    return {200, answer.dump(), {}};
}

// The pointer leads into m_tokens, so use it only while the lock is held. Null covers a missing
// header, another scheme, an unknown token and an expired one.
const ProviderServer::Token* ProviderServer::bearer(const Request& r)
{
    const auto h = r.headers.find("authorization");
    const std::string prefix = "Bearer ";
    if (h == r.headers.end() || h->second.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    const auto it = m_tokens.find(h->second.substr(prefix.size()));
    if (it == m_tokens.end() || now() >= it->second.expires)
        return nullptr;
    return &it->second;
}

// Checks run in the order token, method name, scope, data; a refused call is not added to m_calls.
ProviderServer::Reply ProviderServer::method(const Request& r, const std::string& name)
{
    const Token* t = bearer(r);
    if (!t)
        return {401, R"({"error":"invalid_token"})", {}};
    if (name != "facebook.Stream.publish" && name != "photos.upload")
        return {404, R"({"error":"unknown_method"})", {}};
    if (!t->scopes.count(kPublish))
        return {403, R"({"error":"insufficient_scope"})", {}};
    Call call;
    call.method = name;
    call.userId = t->userId;
    const auto type = r.headers.find("content-type");
    const std::string contentType = type == r.headers.end() ? std::string() : type->second;
    // A form body holds the parameters; with another content type they come from the query and the
    // body is kept as raw data. The match is exact, so a "; charset" suffix makes the body raw
    // data.
    if (contentType == "application/x-www-form-urlencoded")
        call.params = form(r.body);
    else
    {
        call.params = form(r.query);
        call.data.assign(r.body.begin(), r.body.end());
        call.dataType = contentType;
    }
    if (name == "photos.upload" && call.data.empty())
        return {400, R"({"error":"no_data"})", {}};
    m_calls.push_back(call);
    // The ID is the number of recorded calls, this one included, so the first is "1".
    return {200, nlohmann::json({{"id", std::to_string(m_calls.size())}}).dump(), {}};
}

// The link token stores the user but neither application nor expiry, so it stays redeemable after
// the access token has run out.
ProviderServer::Reply ProviderServer::linkToken(const Request& r)
{
    const Token* t = bearer(r);
    if (!t)
        return {401, R"({"error":"invalid_token"})", {}};
    const std::string link = fresh();
    m_linkTokens[link] = t->userId;
    return {200, nlohmann::json({{"link_token", link}}).dump(), {}};
}

} // namespace zqtest
