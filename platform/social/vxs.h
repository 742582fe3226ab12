#pragma once
// vxs: the social network's client on this host, over its sign-in provider's HTTP interface.
// The client holds only the application key (no secret): a login is an authorization-code
// grant with PKCE (S256). The login and permission dialogs are shown by a dialog host (the
// shell's browser hand-off; tests script it), which answers the address the provider sent the
// user back to. The session (token, its expiry, the granted permissions) is saved sealed with
// ChaCha20-Poly1305 under a key the caller gives (the install key), so a copied file opens
// nowhere else. REST methods and link tokens (for the lobby's account links) are asked on the
// client's own worker thread; every answer is handed to the poster the client was made with
// (the main-thread queue), never run on the worker.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxs
{

inline constexpr size_t kSealKeySize = 32;
// Where the provider sends the user back; the dialog host watches for it.
inline constexpr const char* kRedirectUri = "tunelark-login://done";

// Percent-encoding of RFC 3986's unreserved set; decode answers false on a bad escape.
std::string percentEncode(const std::string& text);
bool percentDecode(const std::string& text, std::string* out);
std::string base64Url(const uint8_t* bytes, size_t count);
// The query of an address as name to value (decoded); false when an escape is bad.
bool parseQuery(const std::string& query, std::map<std::string, std::string>* out);
// PKCE: a verifier of 43 characters from 32 random bytes, and its S256 challenge.
std::string makeVerifier();
std::string s256Challenge(const std::string& verifier);

struct Config
{
    // The provider's base address ("http://127.0.0.1:port"); empty: no provider.
    std::string baseUrl;
    // The application key (a setting); empty: no session is made.
    std::string appKey;
    // Where the sealed session is kept; empty: not kept.
    std::string sessionFile;
    uint8_t sealKey[kSealKeySize] = {};
    bool hasSealKey = false;
    // Seconds since 1970 (tests inject); null: the system clock.
    std::function<int64_t()> clock;
    // Runs an answer on the caller's thread (the main-thread queue); null: on the worker.
    std::function<void(std::function<void()>)> post;
};

// Shows the provider's page at `address` to the user; answers (through `done`, once, on the
// main thread) the address the provider redirected to, or "" when the user cancelled.
class DialogHost
{
public:
    virtual ~DialogHost() = default;
    virtual void open(const std::string& address, std::function<void(const std::string& redirected)> done) = 0;
};

// No dialog can be shown: every dialog is cancelled at once.
class NullDialogHost : public DialogHost
{
public:
    void open(const std::string&, std::function<void(const std::string&)> done) override { done(""); }
};

struct Response
{
    int status = 0; // the HTTP status; 0 when no answer came
    std::string body;
    std::string error; // why it failed, for the log; never holds the token
    bool ok() const { return status >= 200 && status < 300; }
};

// One HTTP exchange (no proxy, no redirects followed, 10 s at most); the Location header of a
// redirect goes to `location`. Any thread.
Response httpCall(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                  const std::string& body, std::string* location = nullptr);

class SessionDelegate
{
public:
    virtual ~SessionDelegate() = default;
    virtual void sessionDidLogin(uint64_t userId) { (void)userId; }
    virtual void sessionDidNotLogin(const std::string& reason) { (void)reason; }
};

class DialogDelegate
{
public:
    virtual ~DialogDelegate() = default;
    virtual void dialogDidSucceed() {}
    virtual void dialogDidCancel() {}
};

class Session
{
public:
    using ResponseHandler = std::function<void(const Response&)>;

    explicit Session(Config config);
    ~Session(); // joins the worker; answers not yet posted are dropped
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void addDelegate(SessionDelegate* delegate);
    void removeDelegate(SessionDelegate* delegate);

    // Reads the saved session; true when one opened and has not expired.
    bool resume();
    // A token that has not expired on the client's clock.
    bool isConnected() const;
    uint64_t userId() const { return _userId; }
    bool hasPermission(const std::string& permission) const;
    // Forgets the token and removes the saved session.
    void logout();

    // The login dialog (no permission asked); delegates hear the outcome.
    void loginDialog(DialogHost& host);
    // The permission dialog for one permission (the token is replaced by one that holds it).
    void permissionDialog(DialogHost& host, const std::string& permission, DialogDelegate* delegate);

    // A REST method with its parameters and an optional data part (sent as the body, the
    // parameters then in the query). Not connected: nothing is sent and the handler hears 401.
    // A 401 answer forgets the session.
    void request(const std::string& method, const std::map<std::string, std::string>& params,
                 const std::vector<uint8_t>& data, const std::string& dataType, ResponseHandler handler);
    // A one-use link token for the lobby's account link; "" when none came.
    void linkToken(std::function<void(const std::string& token)> handler);

    const Config& config() const { return _config; }
    // Requests waiting or running on the worker.
    size_t pending() const;

private:
    struct Worker;
    void authorize(DialogHost& host, const std::string& scope, std::function<void(bool granted)> done);
    void exchange(const std::string& code, const std::string& verifier,
                  std::function<void(bool ok, const std::string& reason)> done);
    bool save() const;
    int64_t now() const;
    void deliver(std::function<void()> work);

    Config _config;
    std::string _token;
    int64_t _expires = 0;
    uint64_t _userId = 0;
    std::vector<std::string> _scopes;
    std::vector<SessionDelegate*> _delegates;
    std::shared_ptr<bool> _alive;
    std::unique_ptr<Worker> _worker;
};

} // namespace vxs

namespace vxs
{

// A picture file (PNG) as JPEG of that quality (1 to 100) with its size; false with the reason
// when the file does not load as PNG or the encoder fails.
bool pngFileToJpeg(const std::string& path, int quality, std::vector<uint8_t>* jpeg, uint32_t* width,
                   uint32_t* height, std::string* error = nullptr);
// The size of a JPEG (decoding it whole); false when it does not decode.
bool jpegSize(const std::vector<uint8_t>& jpeg, uint32_t* width, uint32_t* height);

} // namespace vxs
