#pragma once
// An in-process lobby server for tests, tools and benchmarks, written from the wire tables
// with its own encoders (it shares only libtomcrypt with the client). It checks the hello,
// the login bit by bit and every client frame (size, counter from 0, HMAC over the bytes the
// client signs, padding), answers the request types of the key archive, the profiles and a
// test service, sends pushes, and plays hostile cases on demand. Driven by pump(); one
// client at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zqtest {

struct WireReader;
class HTTPServer;
class BandwidthServer;

// Typed values as the lobby messages carry them (tag byte, little-endian value).
class WireWriter
{
public:
    WireWriter& u8(uint8_t v) { return tag(3).raw(&v, 1); }
    WireWriter& boolean(bool v)
    {
        const uint8_t b = v ? 1 : 0;
        return tag(1).raw(&b, 1);
    }
    WireWriter& u16(uint16_t v) { return tag(6).le(v, 2); }
    WireWriter& i32(int32_t v) { return tag(7).le(uint32_t(v), 4); }
    WireWriter& u32(uint32_t v) { return tag(8).le(v, 4); }
    WireWriter& i64(int64_t v) { return tag(9).le(uint64_t(v), 8); }
    WireWriter& u64(uint64_t v) { return tag(10).le(v, 8); }
    WireWriter& text(const std::string& s)
    {
        tag(16).raw(s.data(), s.size());
        return put8(0);
    }
    WireWriter& blob(const std::vector<uint8_t>& b)
    {
        tag(19).tag(8).le(uint32_t(b.size()), 4);
        return raw(b.data(), b.size());
    }
    WireWriter& tag(uint8_t t) { return put8(t); }
    WireWriter& put8(uint8_t b)
    {
        bytes.push_back(b);
        return *this;
    }
    WireWriter& le(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    WireWriter& raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// What the login must carry, and the key of the session.
struct LobbyAccount
{
    uint32_t word = 0;
    uint32_t ivSeed = 0;
    uint8_t ticket[128] = {};
    uint8_t sessionKey[24] = {};
    uint64_t userID = 0;
    // The 160-byte record the authentication service would hand the client.
    void toAuthInfo(uint8_t* info) const;
};

enum class LobbyFault
{
    // Sent at once, after the login:
    SizeMax,          // a frame header of size 0xFFFFFFFF
    SizeOne,          // a plain frame of size 1
    SizeTwelve,       // an encrypted frame of size 12
    SizeCapacityMinus9,
    BadCheckValue,
    RepeatedCounter,  // two frames under the same server counter
    PlainAfterLogin,
    UnsolicitedReply, // a task reply with no request
    // Played on the next request(s):
    DuplicateAsync,   // the next two requests both get 200 under one transaction ID
    EarlyFlood,       // 10,000 asynchronous results before the reply
    CountMax,         // a reply announcing 2^32 - 1 records
    ArrayBeyond,      // a record whose array count passes the bytes that follow
    CountPastRecords, // the next reply, answered as usual, announces 1000 more records than it
                      // holds, with 1000 bytes after them
};

// The test service's ID and tasks.
inline constexpr uint8_t kTestService = 99;
enum TestTask : uint8_t
{
    kTaskOk = 1,       // UInt32 n: reply with n UInt32 records 0..n-1
    kTaskAsync = 2,    // reply 200, then the result as push kind 20
    kTaskLsg = 3,      // a type-5 reply: 8 raw transaction ID bytes, then UInt32 0xC0FFEE
    kTaskError = 4,    // UInt32 code: reply with that error
    kTaskHold = 5,     // no reply until releaseHeld()
};

class LobbyServer
{
public:
    LobbyServer();
    ~LobbyServer();
    LobbyServer(const LobbyServer&) = delete;
    LobbyServer& operator=(const LobbyServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port).
    bool start(uint16_t port = 0);
    // Closes the client's connection and the listener (the services' state is kept); start
    // listens again.
    void stop();
    bool listening() const { return m_listener >= 0; }
    uint16_t getPort() const { return m_port; }
    void setAccount(const LobbyAccount& account) { m_account = account; }
    // Whether the session must be encrypted (the login's IV seed is then the account's).
    void setEncrypted(bool encrypted) { m_encrypted = encrypted; }
    void setCheckValue(uint32_t value) { m_checkValue = value; }
    // Logins through the authentication server: the opener reads the login's ticket into the
    // session key and user it stands for; the identifying word and IV seed are taken as sent.
    using TicketOpener = std::function<bool(const uint8_t* ticket, uint8_t* sessionKey, uint64_t* userID)>;
    void setTicketOpener(TicketOpener opener) { m_opener = std::move(opener); }
    // Facebook (36) and Twitter (35) registrations carry the sign-in provider's link token
    // where the account password once went: the checker says whether it stands for that
    // account. Without one, any registration is taken; a refused one is answered with
    // kLinkTokenRefused and leaves the registration as it was.
    using LinkTokenChecker = std::function<bool(uint8_t service, const std::string& accountName,
                                                const std::string& token)>;
    void setLinkTokenChecker(LinkTokenChecker checker) { m_linkChecker = std::move(checker); }
    // The name a user's stats rows carry (the authentication server's account name): without
    // one, or where it answers empty, the rows say "player<ID>".
    using AccountNamer = std::function<std::string(uint64_t userID)>;
    void setAccountNamer(AccountNamer namer) { m_namer = std::move(namer); }
    static constexpr uint32_t kLinkTokenRefused = 1401;
    // The free space the hello must announce.
    void setClientCapacity(uint32_t capacity) { m_clientCapacity = capacity; }

    // Accepts, reads, answers and flushes; waits up to waitMs for the socket first.
    void pump(int waitMs = 0);

    // Messages to the client (encrypted when the session is).
    void sendMessage(uint8_t type, const std::vector<uint8_t>& body);
    void sendPush(uint32_t kind, const std::vector<uint8_t>& fields);
    void sendFault(LobbyFault fault);
    void releaseHeld();
    void closeClient();

    bool hasClient() const { return m_client >= 0; }
    bool isLoggedIn() const { return m_stage == Stage::Session; }
    // The first protocol fault the server saw (empty while the client is correct).
    const std::string& getError() const { return m_error; }
    const std::vector<uint8_t>& getHello() const { return m_hello; }
    const std::vector<uint8_t>& getLoginFrame() const { return m_loginFrame; }
    uint32_t getKeepAlives() const { return m_keepAlives; }
    uint32_t getRequests() const { return m_requests; }
    uint32_t getEncryptedFrames() const { return m_encryptedFrames; }
    uint32_t getPlainFrames() const { return m_plainFrames; }
    const std::vector<uint8_t>& getLastRequest() const { return m_lastRequest; }
    std::map<uint64_t, std::map<uint16_t, int64_t>>& keyArchive() { return m_archive; }
    // Every request's bytes, in order (the service byte to the terminator).
    const std::vector<std::vector<uint8_t>>& getRequestLog() const { return m_requestLog; }
    void clearRequestLog() { m_requestLog.clear(); }

    // The services' in-memory state.
    struct StatsRow
    {
        int64_t rating = 0;
        uint8_t writeType = 1;
        // A title's Int32 after the four fields of a write (0 without one).
        int32_t titleValue = 0;
    };
    // Whether read rows end with the title's Int32, as a title whose rows carry one expects.
    void setTitleRowValues(bool on) { m_titleRowValues = on; }
    struct StoredFile
    {
        uint64_t id = 0;
        uint64_t owner = 0;
        bool flag = false;
        std::vector<uint8_t> data;
    };
    std::map<uint32_t, std::map<uint64_t, StatsRow>>& boards() { return m_boards; }
    std::map<std::string, StoredFile>& publisherFiles() { return m_publisherFiles; }
    // Keyed by owner, then name.
    std::map<uint64_t, std::map<std::string, StoredFile>>& userFiles() { return m_userFiles; }
    std::map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>>& fileTags() { return m_fileTags; }

    // Content streaming: files whose bytes the content server holds at their path. The lobby
    // hands out the server's URLs and tells it which transaction ID each transfer must carry.
    struct ContentFile
    {
        uint64_t id = 0;
        uint64_t owner = 0;
        uint16_t slot = 0;
        uint16_t category = 0;
        uint32_t size = 0;
        std::string name;
        std::string path;
        std::vector<std::pair<uint32_t, uint32_t>> tags;
        std::vector<uint8_t> thumbnail;
        bool publisher = false;
    };
    void setContentServer(HTTPServer* server) { m_http = server; }
    // Bandwidth tests (LSG service 18) hand out this server; rejectBandwidth answers with the
    // code instead (0: accept).
    void setBandwidthServer(BandwidthServer* server) { m_bandwidth = server; }
    void rejectBandwidth(uint16_t code) { m_bandwidthReject = code; }

    // Messaging: mailboxes by user (the mails sent to them), channels and blocks.
    struct StoredMail
    {
        uint64_t id = 0;
        uint64_t sender = 0;
        std::vector<uint8_t> body;
        uint32_t timeSent = 1700000000;
    };
    std::map<uint64_t, std::vector<StoredMail>>& mailboxes() { return m_mailboxes; }
    // A mail another player sent to the recipient (its bytes as they are, however hostile);
    // answers the mail's ID.
    uint64_t deliverMail(uint64_t recipient, uint64_t sender, const std::vector<uint8_t>& body,
                         uint32_t timeSent = 1700000000);
    std::map<uint64_t, bool>& blocked() { return m_blocked; }
    // Friends and proposals of the logged-in user, counters, groups, registrations.
    std::map<uint64_t, std::vector<uint8_t>>& proposals() { return m_proposals; }
    std::vector<uint64_t>& friendList() { return m_friends; }
    std::map<uint32_t, int64_t>& counters() { return m_counters; }
    std::map<uint8_t, bool>& registrations() { return m_registrations; }
    size_t teamCount() const { return m_teams.size(); }
    size_t sessionCount() const { return m_sessions.size(); }
    // The SHA-256 that publisher files carry as 8 tags (keys 0x53484100 to 0x53484107, each a
    // big-endian word of the digest): listed (the default), left out, or of other bytes.
    enum class DigestTags
    {
        Listed,
        Omitted,
        Falsified,
    };
    void setPublisherDigestTags(DigestTags tags) { m_digestTags = tags; }
    static constexpr uint32_t kDigestTagKey = 0x53484100;
    // Adds a publisher file (its bytes go to the content server, its digest to its tags);
    // returns its ID.
    uint64_t addPublisherFile(const std::string& name, uint16_t category, const std::vector<uint8_t>& bytes);
    std::map<uint64_t, ContentFile>& contentFiles() { return m_content; }
    // How many URLs an upload-URL reply carries (1 to 5); paths "/put/<slot>/<i>".
    void setUploadURLCount(uint32_t count) { m_uploadURLs = count; }
    // A file-size announcement the metadata replies use instead of the true size (0: off).
    void setAnnouncedSize(uint32_t size) { m_announcedSize = size; }

private:
    enum class Stage
    {
        Hello,
        Login,
        Session,
    };
    void fail(const std::string& what);
    void handleInput();
    bool handleFrame(uint8_t* frame, uint32_t size);
    void handleRequest(const uint8_t* payload, uint32_t length);
    // The SDK services' handlers (zqTestServices.cpp); false for a service they do not know.
    bool handleServiceRequest(uint8_t service, uint8_t task, WireReader& r);
    bool handleStats(uint8_t service, uint8_t task, WireReader& r);
    bool handleStorage(uint8_t task, WireReader& r);
    bool handleTags(uint8_t task, WireReader& r);
    StoredFile* findFile(uint64_t id);
    bool handleContent(uint8_t service, uint8_t task, WireReader& r);
    bool handleMessaging(uint8_t service, uint8_t task, WireReader& r);
    bool handleSmallServices(uint8_t service, uint8_t task, WireReader& r);
    bool handleTeamsAndSessions(uint8_t service, uint8_t task, WireReader& r);
    void handleBandwidth(const uint8_t* payload, uint32_t length);
    void putMetaData(WireWriter& w, const ContentFile& f, uint64_t transaction);
    void reply(uint32_t error, const std::vector<uint8_t>& records, uint32_t count, uint32_t total);
    // A handler's last step: the records as the reply, or a failure when the request did not
    // read whole; `skipRest` first passes over parameters the handler does not keep.
    bool replyRecords(WireReader& r, const WireWriter& records, uint32_t count, const char* what,
                      uint32_t error = 0);
    static void skipRest(WireReader& r);
    void replyWithId(uint64_t id, uint32_t error, const std::vector<uint8_t>& records, uint32_t count, uint32_t total);
    std::vector<uint8_t> frame(uint8_t type, const std::vector<uint8_t>& body, uint32_t counter, uint32_t check);
    void queue(const std::vector<uint8_t>& bytes);
    void flush();
    std::vector<uint8_t> expectedLogin() const;

    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    LobbyAccount m_account;
    bool m_encrypted = true;
    uint32_t m_checkValue;
    uint32_t m_clientCapacity = 65535;
    Stage m_stage = Stage::Hello;
    std::vector<uint8_t> m_in;
    std::vector<uint8_t> m_out;
    std::vector<uint8_t> m_hello;
    std::vector<uint8_t> m_loginFrame;
    std::vector<uint8_t> m_lastRequest;
    std::string m_error;
    uint32_t m_clientCounter = 0;
    uint32_t m_serverCounter = 1000;
    uint64_t m_nextTransaction = 5000;
    uint32_t m_keepAlives = 0;
    uint32_t m_requests = 0;
    uint32_t m_encryptedFrames = 0;
    uint32_t m_plainFrames = 0;
    std::vector<std::vector<uint8_t>> m_held;
    std::vector<LobbyFault> m_nextFaults;
    uint64_t m_duplicateId = 0;
    int m_duplicateLeft = 0;
    uint32_t m_countPast = 0;
    std::map<uint64_t, std::map<uint16_t, int64_t>> m_archive;
    std::map<uint64_t, bool> m_profiles;
    std::vector<std::vector<uint8_t>> m_requestLog;
    std::map<uint32_t, std::map<uint64_t, StatsRow>> m_boards;
    std::map<std::string, StoredFile> m_publisherFiles;
    std::map<uint64_t, std::map<std::string, StoredFile>> m_userFiles;
    std::map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> m_fileTags;
    uint64_t m_nextFileID = 9000;
    HTTPServer* m_http = nullptr;
    std::map<uint64_t, ContentFile> m_content;
    uint32_t m_uploadURLs = 2;
    uint32_t m_announcedSize = 0;
    DigestTags m_digestTags = DigestTags::Listed;
    uint32_t m_lastMaxSize = 0;
    std::map<uint64_t, std::vector<StoredMail>> m_mailboxes;
    std::map<uint64_t, bool> m_blocked;
    std::vector<uint64_t> m_channels;
    uint64_t m_nextMailID = 300;
    std::map<uint64_t, std::vector<uint8_t>> m_proposals;
    std::vector<uint64_t> m_friends;
    std::map<uint32_t, int64_t> m_counters;
    std::map<uint8_t, bool> m_registrations;
    std::map<uint64_t, std::vector<uint32_t>> m_groups;
    struct Team
    {
        std::string name;
        std::vector<uint64_t> members;
    };
    std::map<uint64_t, Team> m_teams;
    struct Session
    {
        std::vector<uint8_t> host;
        uint32_t a = 0, b = 0;
    };
    std::map<uint64_t, Session> m_sessions;
    std::map<uint64_t, int64_t> m_performance;
    BandwidthServer* m_bandwidth = nullptr;
    uint16_t m_bandwidthReject = 0;

public:
    // The maximum size the last metadata request of a transfer carried.
    uint32_t getLastMaxSize() const { return m_lastMaxSize; }
    TicketOpener m_opener;
    LinkTokenChecker m_linkChecker;
    AccountNamer m_namer;
    bool m_titleRowValues = false;
    struct Crypto;
    Crypto* m_crypto;

public:
    // Queues a fault played on the next request (DuplicateAsync: the next two).
    void setNextReplyFault(LobbyFault fault) { m_nextFaults.push_back(fault); }
};

} // namespace zqtest
