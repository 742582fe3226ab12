/*
 * Runs the client side of a login with PKCE, keeps the resulting token in memory and in a sealed
 * file, and sends REST calls with it. A dialog yields a redirect address, its code is exchanged
 * for a token, and later requests copy that token into their headers. HTTP runs in jobs on one
 * worker thread. Jobs work on copied values and leave the session's token and scopes to the
 * closure they pass to deliver, which goes through the configured poster. That is why these fields
 * have no lock, and why the destructor joins the worker before it lets the session go.
 */
#include "platform/social/vxs.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <tomcrypt.h>

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <sys/stat.h>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/random.h>
#include <thread>
#include <unistd.h>

namespace vxs
{

namespace
{

// Passed to the cipher as associated data: it is not stored in the file but is covered by the tag.
// Changing it makes existing files fail to open. Callers use sizeof minus 1 to leave out the
// terminator.
constexpr char kSealLabel[] = "tunelark social session";
// A saved file is these 4 bytes, a 12-byte nonce, the sealed record and a 16-byte tag, so a record
// of 100 bytes makes a file of 132.
constexpr char kFileMagic[4] = {'V', 'X', 'S', '1'};
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// getrandom may hand over fewer bytes than asked, so the loop continues from where it stopped. On
// false the buffer may be partly filled and must not be used.
bool randomBytes(uint8_t* out, size_t count)
{
    size_t got = 0;
    while (got < count)
    {
        const ssize_t n = ::getrandom(out + got, count - got, 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

// curl calls this once for each piece that arrives, so the pieces are appended. Returning another
// count than the one received would make curl abort the transfer.
size_t collectBody(char* bytes, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(bytes, size * count);
    return size * count;
}

// Gets one header line at a time, with its line ending and without a terminator. The name is
// compared without regard to case, and "Location: x" followed by CR LF is stored as "x". A null
// user pointer means the caller did not ask for the address.
size_t collectHeader(char* bytes, size_t size, size_t count, void* user)
{
    std::string line(bytes, size * count);
    auto* location = static_cast<std::string*>(user);
    if (location && line.size() > 9 && strncasecmp(line.c_str(), "location:", 9) == 0)
    {
        std::string value = line.substr(9);
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        *location = value;
    }
    return size * count;
}

// Pairs come out in name order because the map is sorted: a = "1 2" and b = "x&y" give
// "a=1%202&b=x%26y". An empty map gives an empty string.
std::string formEncode(const std::map<std::string, std::string>& params)
{
    std::string out;
    for (const auto& [name, value] : params)
    {
        if (!out.empty())
            out += '&';
        out += percentEncode(name) + "=" + percentEncode(value);
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned so that bytes from 0x80 up do not turn into negative values, which would
    // break both isalnum and the table index. The byte 0xC3 becomes "%C3".
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += char(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Fills the output only when the whole text decodes. A plus sign becomes a space, as in form data;
// percentEncode writes a real plus as %2B, so its output still decodes to the same text.
bool percentDecode(const std::string& text, std::string* out)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%')
        {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it,
            // while "%41" has size 3 and passes.
            if (i + 2 >= text.size())
                return false;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            result += char(high * 16 + low);
            i += 2;
        }
        else if (text[i] == '+')
            result += ' ';
        else
            result += text[i];
    }
    *out = std::move(result);
    return true;
}

// Packs three bytes into 24 bits and writes them as four characters of 6 bits each. No padding is
// added, so the result can go into a query as it is.
std::string base64Url(const uint8_t* bytes, size_t count)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 2 < count; i += 3)
    {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One byte over gives two characters and two bytes give three, with the missing bits as zeros.
    // A single 0xFF gives the indexes 63 and 48, written "_w".
    if (count - i == 1)
    {
        const uint32_t v = uint32_t(bytes[i]) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
    }
    else if (count - i == 2)
    {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
    }
    return out;
}

// Adds to the map without clearing it, and a repeated name keeps its last value. When an escape is
// bad, the pairs read before it are already stored.
bool parseQuery(const std::string& query, std::map<std::string, std::string>* out)
{
    size_t start = 0;
    while (start < query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        // Without an equals sign the whole piece is the name and the value is empty. Pieces
        // without a name are skipped, so "a=1&&b" gives a as "1" and b as "".
        const size_t equals = pair.find('=');
        std::string name, value;
        if (!percentDecode(pair.substr(0, equals), &name) ||
            !percentDecode(equals == std::string::npos ? "" : pair.substr(equals + 1), &value))
            return false;
        if (!name.empty())
            (*out)[name] = value;
        start = end + 1;
    }
    return true;
}

// An empty result means the system gave no random bytes; authorize checks for it before opening a
// dialog.
std::string makeVerifier()
{
    uint8_t bytes[32];
    if (!randomBytes(bytes, sizeof bytes))
        return {};
    const std::string verifier = base64Url(bytes, sizeof bytes);
    explicit_bzero(bytes, sizeof bytes);
    return verifier;
}

std::string s256Challenge(const std::string& verifier)
{
    hash_state state;
    uint8_t digest[32];
    sha256_init(&state);
    // Hashes the 43 characters of the verifier and not the 32 bytes behind them, because the
    // characters are what the provider receives and hashes again.
    sha256_process(&state, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    sha256_done(&state, digest);
    return base64Url(digest, sizeof digest);
}

Response httpCall(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                  const std::string& body, std::string* location)
{
    Response response;
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        response.error = "no HTTP handle";
        return response;
    }
    // curl does not copy the list, so it is freed only after the transfer.
    curl_slist* list = nullptr;
    for (const std::string& h : headers)
        list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Transfers run on the worker thread, so curl must not use signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect is returned as it is, so the caller sees the 302, and an Authorization header is
    // not carried on to another address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, location);
    // Any other method name is sent as a GET, and the body is then ignored.
    if (method == "POST")
    {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        // The explicit size lets the body hold zero bytes, as picture data does. curl keeps only
        // the pointer, which works because the body outlives the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    const CURLcode rc = curl_easy_perform(curl);
    // An HTTP error such as 404 still counts as a finished transfer: the status is set and the
    // error text stays empty. Only a transport failure leaves the status at 0 with a text.
    if (rc == CURLE_OK)
    {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = int(status);
    }
    else
        response.error = curl_easy_strerror(rc);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return response;
}

// One thread runs the exchanges in order; stopping drops what has not started.
struct Session::Worker
{
    Worker()
        : thread([this] { run(); })
    {
    }
    // A job that is already running is finished first, so destruction can wait for its transfer,
    // which the timeout limits to 10 seconds. The lock is released before the join, because the
    // thread needs it to leave its loop.
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            jobs.clear();
        }
        wake.notify_all();
        thread.join();
    }
    void add(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_all();
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A running job has already left the queue, so it is counted through the busy flag.
        return jobs.size() + (busy ? 1 : 0);
    }
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            wake.wait(lock, [this] { return stop || !jobs.empty(); });
            // Checked before the queue is touched, since the destructor empties the queue and
            // front would then have nothing to return.
            if (stop)
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            // The lock is not held during the job, so add and count do not block for the length of
            // an HTTP exchange.
            lock.unlock();
            job();
            lock.lock();
            busy = false;
        }
    }

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    bool busy = false;
    // Declared last because members are built in order: the thread starts at once in run, which
    // already uses the mutex, the condition and the queue.
    std::thread thread;
};

Session::Session(Config config)
    : _config(std::move(config)), _alive(std::make_shared<bool>(true)), _worker(std::make_unique<Worker>())
{
}

Session::~Session()
{
    // Jobs hold a raw pointer to the session, so the worker is joined while the other members
    // still exist. Clearing the flag afterwards turns closures still waiting in the poster's queue
    // into no-ops.
    _worker.reset();
    *_alive = false;
    explicit_bzero(_config.sealKey, sizeof _config.sealKey);
    if (!_token.empty())
        explicit_bzero(_token.data(), _token.size());
}

void Session::addDelegate(SessionDelegate* delegate)
{
    // A delegate added twice is kept once, so it hears each outcome once and a single removal is
    // enough.
    if (delegate && std::find(_delegates.begin(), _delegates.end(), delegate) == _delegates.end())
        _delegates.push_back(delegate);
}

void Session::removeDelegate(SessionDelegate* delegate)
{
    _delegates.erase(std::remove(_delegates.begin(), _delegates.end(), delegate), _delegates.end());
}

int64_t Session::now() const
{
    return _config.clock ? _config.clock() : int64_t(std::time(nullptr));
}

bool Session::isConnected() const
{
    // The comparison is strict: a token that ends at 1700003600 is still good at 1700003599 and no
    // longer at 1700003600.
    return !_token.empty() && now() < _expires;
}

bool Session::hasPermission(const std::string& permission) const
{
    return std::find(_scopes.begin(), _scopes.end(), permission) != _scopes.end();
}

// Wraps the work so that it does nothing once the session is gone. The weak pointer is captured
// apart from the session, so the check itself does not touch a destroyed object. Without a poster
// the work runs on the calling thread.
void Session::deliver(std::function<void()> work)
{
    std::weak_ptr<bool> alive = _alive;
    auto guarded = [alive, work = std::move(work)] {
        const std::shared_ptr<bool> live = alive.lock();
        if (live && *live)
            work();
    };
    if (_config.post)
        _config.post(std::move(guarded));
    else
        guarded();
}

// Writes the current token, expiry, user and scopes. Without a file path or a key it writes
// nothing and answers false; exchange ignores that result, so such a login lasts only as long as
// this object.
bool Session::save() const
{
    if (_config.sessionFile.empty() || !_config.hasSealKey)
        return false;
    nlohmann::json record = {{"token", _token}, {"expires", _expires}, {"user", _userId}, {"scopes", _scopes}};
    std::string plain = record.dump();
    std::vector<uint8_t> out(sizeof kFileMagic + kNonceSize + plain.size() + kTagSize);
    std::memcpy(out.data(), kFileMagic, sizeof kFileMagic);
    uint8_t* nonce = out.data() + sizeof kFileMagic;
    unsigned long tagLength = kTagSize;
    const bool sealed =
        randomBytes(nonce, kNonceSize) &&
        chacha20poly1305_memory(_config.sealKey, kSealKeySize, nonce, kNonceSize,
                                reinterpret_cast<const unsigned char*>(kSealLabel), sizeof kSealLabel - 1,
                                reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                nonce + kNonceSize, nonce + kNonceSize + plain.size(), &tagLength,
                                CHACHA20POLY1305_ENCRYPT) == CRYPT_OK;
    // Wiped before the result is looked at, so the failure path does not leave the plain token in
    // this buffer either.
    explicit_bzero(plain.data(), plain.size());
    if (!sealed)
        return false;
    // Written aside and renamed over, so a cut write leaves the old session.
    const std::string aside = _config.sessionFile + ".new";
    {
        std::ofstream file(aside, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        // Flushing here brings out a write error, such as a full disk, before the rename could
        // replace a good file with a short one.
        if (!file.flush())
        {
            ::unlink(aside.c_str());
            return false;
        }
    }
    ::chmod(aside.c_str(), 0600);
    // The aside file lies in the same folder because rename does not work across file systems. Its
    // mode is set before this step, so it already applies when the file takes its final name.
    return ::rename(aside.c_str(), _config.sessionFile.c_str()) == 0;
}

bool Session::resume()
{
    if (_config.appKey.empty() || _config.sessionFile.empty() || !_config.hasSealKey)
        return false;
    std::ifstream file(_config.sessionFile, std::ios::binary);
    const std::vector<uint8_t> in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A missing file reads as empty and ends here. The minimum of 32 bytes also keeps the
    // subtraction below from wrapping around.
    if (in.size() < sizeof kFileMagic + kNonceSize + kTagSize || std::memcmp(in.data(), kFileMagic, sizeof kFileMagic) != 0)
        return false;
    const uint8_t* nonce = in.data() + sizeof kFileMagic;
    // A file of 132 bytes leaves a sealed record of 100; the tag is then read from behind it.
    const size_t length = in.size() - sizeof kFileMagic - kNonceSize - kTagSize;
    std::string plain(length, '\0');
    uint8_t tag[kTagSize];
    std::memcpy(tag, nonce + kNonceSize + length, kTagSize);
    unsigned long tagLength = kTagSize;
    const bool opened = chacha20poly1305_memory(_config.sealKey, kSealKeySize, nonce, kNonceSize,
                                                reinterpret_cast<const unsigned char*>(kSealLabel),
                                                sizeof kSealLabel - 1, nonce + kNonceSize, length,
                                                reinterpret_cast<unsigned char*>(plain.data()), tag, &tagLength,
                                                CHACHA20POLY1305_DECRYPT) == CRYPT_OK;
    bool ok = false;
    if (opened)
    {
        // With exceptions turned off a parse failure gives a discarded value, which is not an
        // object and fails the next check.
        const nlohmann::json record = nlohmann::json::parse(plain, nullptr, false);
        // A missing field falls back to null, which is neither a string nor an integer, so one
        // test covers both absent and mistyped fields.
        if (record.is_object() && record.value("token", nlohmann::json()).is_string() &&
            record.value("expires", nlohmann::json()).is_number_integer())
        {
            _token = record["token"].get<std::string>();
            _expires = record["expires"].get<int64_t>();
            _userId = record.value("user", uint64_t(0));
            _scopes.clear();
            if (record.contains("scopes") && record["scopes"].is_array())
                for (const auto& s : record["scopes"])
                    if (s.is_string())
                        _scopes.push_back(s.get<std::string>());
            ok = true;
        }
    }
    explicit_bzero(plain.data(), plain.size());
    // An expired record still fills the fields but answers false, and isConnected keeps its token
    // from being sent.
    return ok && isConnected();
}

void Session::logout()
{
    // Wiped before clear, which sets the length to 0 and would leave nothing to measure the old
    // bytes by.
    if (!_token.empty())
        explicit_bzero(_token.data(), _token.size());
    _token.clear();
    _expires = 0;
    _scopes.clear();
    if (!_config.sessionFile.empty())
        ::unlink(_config.sessionFile.c_str());
}

// Opens the provider's page, checks the address that comes back and trades its code for a token.
// The result goes to done, at once if the configuration or the random source fails, and not at all
// if the session is destroyed while the dialog is open.
void Session::authorize(DialogHost& host, const std::string& scope, std::function<void(bool granted)> done)
{
    if (_config.appKey.empty() || _config.baseUrl.empty())
    {
        done(false);
        return;
    }
    const std::string verifier = makeVerifier();
    // Sixteen characters of 6 bits each give 96 random bits. They are drawn apart from the
    // verifier, since the state is visible in the address and the verifier must not be.
    const std::string state = makeVerifier().substr(0, 16);
    if (verifier.empty() || state.empty())
    {
        done(false);
        return;
    }
    std::map<std::string, std::string> query = {{"response_type", "code"},
                                                {"client_id", _config.appKey},
                                                {"redirect_uri", kRedirectUri},
                                                {"state", state},
                                                {"code_challenge", s256Challenge(verifier)},
                                                {"code_challenge_method", "S256"}};
    if (!scope.empty())
        query["scope"] = scope;
    // The dialog can stay open for as long as the user likes, so its callback has to find out
    // whether the session still exists before using it.
    std::weak_ptr<bool> alive = _alive;
    host.open(_config.baseUrl + "/oauth/authorize?" + formEncode(query),
              [this, alive, verifier, state, done](const std::string& redirected) {
                  const std::shared_ptr<bool> live = alive.lock();
                  if (!live || !*live)
                      return;
                  // With the question mark included, a cancelled dialog's empty address fails the
                  // comparison, and the || then skips substr, which would throw on a text shorter
                  // than the prefix.
                  const std::string prefix = std::string(kRedirectUri) + "?";
                  std::map<std::string, std::string> answer;
                  // Only the redirect of this dialog counts: its address, and the state it was sent.
                  if (redirected.compare(0, prefix.size(), prefix) != 0 ||
                      !parseQuery(redirected.substr(prefix.size()), &answer) || answer["state"] != state ||
                      answer["code"].empty())
                  {
                      done(false);
                      return;
                  }
                  exchange(answer["code"], verifier, [done](bool ok, const std::string&) { done(ok); });
              });
}

void Session::exchange(const std::string& code, const std::string& verifier,
                       std::function<void(bool ok, const std::string& reason)> done)
{
    const std::string url = _config.baseUrl + "/oauth/token";
    // The redirect address is the same one that was sent with the authorization request, and the
    // verifier takes the place of a client secret.
    const std::string body = formEncode({{"grant_type", "authorization_code"},
                                         {"code", code},
                                         {"client_id", _config.appKey},
                                         {"redirect_uri", kRedirectUri},
                                         {"code_verifier", verifier}});
    _worker->add([this, url, body, done] {
        const Response r = httpCall("POST", url, {"Content-Type: application/x-www-form-urlencoded"}, body);
        deliver([this, r, done] {
            const nlohmann::json answer = nlohmann::json::parse(r.body, nullptr, false);
            if (!r.ok() || !answer.is_object() || !answer.value("access_token", nlohmann::json()).is_string() ||
                !answer.value("expires_in", nlohmann::json()).is_number_integer())
            {
                // Uses the transport error if there is one. Otherwise the text carries the status,
                // as in "token refused (400)". The current token and scopes stay as they were.
                done(false, r.error.empty() ? "token refused (" + std::to_string(r.status) + ")" : r.error);
                return;
            }
            if (!_token.empty())
                explicit_bzero(_token.data(), _token.size());
            _token = answer["access_token"].get<std::string>();
            // Counted from when the answer is handled, on the client's clock: 3600 seconds
            // received at 1700000000 end at 1700003600.
            _expires = now() + answer["expires_in"].get<int64_t>();
            _userId = answer.value("user_id", uint64_t(0));
            // The scopes are replaced and not merged, because they describe the new token only; a
            // permission missing from this answer is gone.
            _scopes.clear();
            std::string scopes = answer.value("scope", std::string());
            // Splits at spaces and skips empty pieces, so doubled or trailing spaces add no empty
            // scope.
            for (size_t start = 0; start < scopes.size();)
            {
                size_t end = scopes.find(' ', start);
                if (end == std::string::npos)
                    end = scopes.size();
                if (end > start)
                    _scopes.push_back(scopes.substr(start, end - start));
                start = end + 1;
            }
            save();
            done(true, {});
        });
    });
}

void Session::loginDialog(DialogHost& host)
{
    authorize(host, {}, [this](bool granted) {
        // Works on a copy because a delegate may add or remove delegates while it is called. The
        // lookup in the live list skips one removed during this round, and one added during it is
        // not called until the next login.
        const std::vector<SessionDelegate*> delegates = _delegates;
        for (SessionDelegate* d : delegates)
            if (std::find(_delegates.begin(), _delegates.end(), d) != _delegates.end())
            {
                if (granted)
                    d->sessionDidLogin(_userId);
                else
                    d->sessionDidNotLogin("login not completed");
            }
    });
}

// The delegate is kept as a raw pointer until the dialog ends, so it must live that long. A failed
// exchange is reported as a cancel too, and a null delegate is allowed.
void Session::permissionDialog(DialogHost& host, const std::string& permission, DialogDelegate* delegate)
{
    authorize(host, permission, [delegate](bool granted) {
        if (!delegate)
            return;
        if (granted)
            delegate->dialogDidSucceed();
        else
            delegate->dialogDidCancel();
    });
}

void Session::request(const std::string& method, const std::map<std::string, std::string>& params,
                      const std::vector<uint8_t>& data, const std::string& dataType, ResponseHandler handler)
{
    if (!isConnected() || _config.baseUrl.empty())
    {
        Response refused;
        refused.status = 401;
        refused.error = "not logged in";
        // Runs before request returns, on the caller's thread. The other answers come later
        // through deliver, so a caller must be ready for both orders.
        if (handler)
            handler(refused);
        return;
    }
    std::string url = _config.baseUrl + "/method/" + percentEncode(method);
    std::string body;
    // The token is copied now, so a request already waiting keeps the one it was made with even if
    // a dialog replaces it meanwhile.
    std::vector<std::string> headers = {"Authorization: Bearer " + _token};
    // The choice depends on the data alone: an empty data part sends the parameters as a form
    // body, and the given data type is then ignored.
    if (data.empty())
    {
        body = formEncode(params);
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
    }
    else
    {
        if (!params.empty())
            url += "?" + formEncode(params);
        body.assign(data.begin(), data.end());
        headers.push_back("Content-Type: " + (dataType.empty() ? std::string("application/octet-stream") : dataType));
    }
    // Mutable so that the job can wipe its own copy of the authorization header once the transfer
    // is over.
    _worker->add([this, url, headers, body, handler]() mutable {
        const Response r = httpCall("POST", url, headers, body);
        explicit_bzero(headers[0].data(), headers[0].size());
        deliver([this, r, handler] {
            // The session is dropped before the handler runs, so the handler already sees it as
            // not connected and can start a new login.
            if (r.status == 401)
                logout();
            if (handler)
                handler(r);
        });
    });
}

// Gives the handler one string and no status, so a missing login, a transport failure, an error
// status and an unusable body all arrive as an empty token.
void Session::linkToken(std::function<void(const std::string& token)> handler)
{
    if (!isConnected())
    {
        if (handler)
            handler("");
        return;
    }
    const std::string url = _config.baseUrl + "/link_token";
    std::vector<std::string> headers = {"Authorization: Bearer " + _token};
    _worker->add([this, url, headers, handler]() mutable {
        const Response r = httpCall("POST", url, headers, "");
        explicit_bzero(headers[0].data(), headers[0].size());
        deliver([this, r, handler] {
            if (r.status == 401)
                logout();
            const nlohmann::json answer = nlohmann::json::parse(r.body, nullptr, false);
            // The order matters: value is called only on an object, since the JSON library throws
            // when it is asked of another type.
            const std::string token = r.ok() && answer.is_object() && answer.value("link_token", nlohmann::json()).is_string()
                                          ? answer["link_token"].get<std::string>()
                                          : std::string();
            if (handler)
                handler(token);
        });
    });
}

size_t Session::pending() const
{
    // Answers already handed to the poster but not yet run are no longer counted, so 0 does not
    // mean that every handler has been called.
    return _worker->count();
}

} // namespace vxs
