// The social client: PKCE, the scripted login and permission dialogs against the test
// provider, the sealed session, REST methods and their failures, link tokens.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/social/tests/support_social.h"

namespace
{

namespace fs = std::filesystem;
using namespace socialtest;

// Keeps each outcome in arrival order, so a test can wait for either list to grow and then check
// which one did. The session stores only a raw pointer, so a recorder on the stack has to be
// removed before it goes out of scope.
struct LoginRecorder : vxs::SessionDelegate
{
    void sessionDidLogin(uint64_t user) override { logins.push_back(user); }
    void sessionDidNotLogin(const std::string& reason) override { refusals.push_back(reason); }
    std::vector<uint64_t> logins;
    std::vector<std::string> refusals;
};

struct DialogRecorder : vxs::DialogDelegate
{
    void dialogDidSucceed() override { ++succeeded; }
    void dialogDidCancel() override { ++cancelled; }
    int succeeded = 0;
    int cancelled = 0;
};

// Gives each test a fresh folder, provider and queue. Answers come back through the queue, so a
// test has to pump it before it can see the result of anything that went over HTTP.
struct SessionTest : ::testing::Test
{
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/vxs_test_XXXXXX";
        folder = ::mkdtemp(pattern);
        ASSERT_TRUE(server.start(0));
        server.addApp(kAppKey, kUser);
        // Provider and client read the same value, so they agree on when a token ends until a test
        // gives one of them another clock.
        server.setClock([this] { return clock.load(); });
    }
    void TearDown() override
    {
        server.stop();
        fs::remove_all(folder);
    }
    // Sessions made by one test share a file path, so a second one can resume what the first one
    // saved. The key byte decides whether it is able to open it.
    std::unique_ptr<vxs::Session> make(uint8_t keyByte = 1)
    {
        return std::make_unique<vxs::Session>(config(server, queue, folder + "/social.session", keyByte, [this] { return clock.load(); }));
    }
    // A login through the dialog, then the permission dialog for publish_stream.
    bool loginWithPublish(vxs::Session& s)
    {
        LoginRecorder logins;
        s.addDelegate(&logins);
        s.loginDialog(dialogs);
        // Waiting for either outcome lets a refusal end the wait as well; the check below then
        // tells the two apart.
        const bool in = pumpUntil(queue, [&] { return !logins.logins.empty() || !logins.refusals.empty(); });
        // Done before the early return, because the recorder is a local and the session would
        // otherwise keep a pointer to it.
        s.removeDelegate(&logins);
        if (!in || logins.logins.empty())
            return false;
        DialogRecorder d;
        s.permissionDialog(dialogs, "publish_stream", &d);
        // The counts are read only after the pump reports an outcome. On success the session holds
        // a second token, which replaced the one from the plain login.
        return pumpUntil(queue, [&] { return d.succeeded + d.cancelled > 0; }) && d.succeeded == 1;
    }
    std::string folder;
    // Adding to this ages tokens without waiting. It is declared before the server, so it is
    // destroyed after the server whose clock function reads it.
    std::atomic<int64_t> clock{1700000000};
    zqtest::ProviderServer server;
    TestQueue queue;
    ScriptedDialogs dialogs{server};
};

TEST(SocialCodec, PkceS256AndTheEncodings)
{
    // The challenge of a known verifier (the PKCE standard's own example).
    EXPECT_EQ(vxs::s256Challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string v1 = vxs::makeVerifier(), v2 = vxs::makeVerifier();
    // 32 bytes make ten groups of three (40 characters) and two bytes over (3 characters), 43 in
    // all with no padding.
    EXPECT_EQ(v1.size(), 43u);
    EXPECT_NE(v1, v2);
    // The samples cover a space and comma, the two query separators, bytes above 0x7F and a bare
    // percent sign, which would each be misread if they went out unescaped.
    for (const char* text : {"Hello, Goodbye", "a=b&c", "\xC3\xA9t\xC3\xA9", "100%"})
    {
        std::string back;
        ASSERT_TRUE(vxs::percentDecode(vxs::percentEncode(text), &back));
        EXPECT_EQ(back, text);
    }
    std::string out;
    // One escape is cut short and the other has digits that are not hexadecimal; both have to fail
    // rather than pass through as text.
    EXPECT_FALSE(vxs::percentDecode("%4", &out));
    EXPECT_FALSE(vxs::percentDecode("%zz", &out));
}

TEST_F(SessionTest, ALoginDialogIsAPkceGrantWithTheKeyOnly)
{
    auto s = make();
    LoginRecorder logins;
    s->addDelegate(&logins);
    s->loginDialog(dialogs);
    ASSERT_TRUE(pumpUntil(queue, [&] { return !logins.logins.empty(); }));
    EXPECT_EQ(logins.logins[0], kUser);
    EXPECT_TRUE(s->isConnected());
    EXPECT_FALSE(s->hasPermission("publish_stream"));
    ASSERT_EQ(dialogs.opened.size(), 1u);
    const std::string& page = dialogs.opened[0];
    EXPECT_NE(page.find("client_id=" + std::string(kAppKey)), std::string::npos);
    EXPECT_NE(page.find("code_challenge_method=S256"), std::string::npos);
    // The page address passes through the browser, so it may carry the challenge but not the
    // verifier, which goes out only in the later token request.
    EXPECT_EQ(page.find("secret"), std::string::npos);
    EXPECT_EQ(page.find("code_verifier"), std::string::npos);
    EXPECT_EQ(server.authorizations(), std::vector<std::string>{""});
    s->removeDelegate(&logins);
}

TEST_F(SessionTest, RefusedLoginsLeaveNoSession)
{
    struct Row
    {
        const char* name;
        ScriptedDialogs::Act act;
        const char* key;
    } rows[] = {{"cancelled", ScriptedDialogs::Act::Cancel, kAppKey},
                {"another state", ScriptedDialogs::Act::WrongState, kAppKey},
                {"unknown key", ScriptedDialogs::Act::Approve, "ffffffffffffffffffffffffffffffff"}};
    // Each row fails before a code is exchanged: by a cancelled dialog, by a redirect whose state
    // differs from the one sent, or by a key the provider was never given.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        vxs::Config c = config(server, queue, folder + "/refused.session", 1);
        c.appKey = row.key;
        vxs::Session s(c);
        LoginRecorder logins;
        s.addDelegate(&logins);
        dialogs.act = row.act;
        s.loginDialog(dialogs);
        ASSERT_TRUE(pumpUntil(queue, [&] { return !logins.refusals.empty() || !logins.logins.empty(); }));
        EXPECT_TRUE(logins.logins.empty());
        EXPECT_FALSE(s.isConnected());
        // The file is written only after a granted token, so a refused login must not leave one
        // behind, not even an empty one.
        EXPECT_FALSE(fs::exists(folder + "/refused.session"));
        s.removeDelegate(&logins);
    }
    // None of them reached the token exchange.
    EXPECT_EQ(server.tokenRequests(), 0u);
}

TEST_F(SessionTest, TheSessionIsSealedWithTheKeyItWasMadeWith)
{
    {
        // The inner scope destroys this session before the file is read, so what resumes below can
        // come only from the disk.
        auto s = make(1);
        ASSERT_TRUE(loginWithPublish(*s));
    }
    std::ifstream in(folder + "/social.session", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // The plain record is JSON with a field named "token" and the scope names in it, so finding
    // either word would mean it was written unsealed.
    EXPECT_EQ(bytes.find("token"), std::string::npos);
    EXPECT_EQ(bytes.find("publish_stream"), std::string::npos);
    EXPECT_EQ(fs::status(folder + "/social.session").permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    auto again = make(1);
    EXPECT_TRUE(again->resume());
    EXPECT_TRUE(again->hasPermission("publish_stream"));
    // Under another key the tag does not match, so resume stops before it fills any field and the
    // session stays unconnected.
    auto other = make(9);
    EXPECT_FALSE(other->resume());
    EXPECT_FALSE(other->isConnected());
    // A changed byte opens nowhere.
    std::string damaged = bytes;
    // The file is 16 bytes of header, n sealed bytes and a 16-byte tag, so the middle is 16 + n/2,
    // inside the sealed record. One flipped bit there is enough to make the tag fail.
    damaged[damaged.size() / 2] ^= 1;
    // The temporary stream closes at the end of this statement, so the damaged bytes are on disk
    // before the next session reads them.
    std::ofstream(folder + "/social.session", std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_FALSE(make(1)->resume());
}

TEST_F(SessionTest, RestMethodsReachTheProviderWithTheirParametersAndData)
{
    auto s = make();
    ASSERT_TRUE(loginWithPublish(*s));
    std::vector<vxs::Response> answers;
    s->request("facebook.Stream.publish", {{"message", "Hello, Goodbye"}, {"caption", "Caption"}}, {}, {},
               [&](const vxs::Response& r) { answers.push_back(r); });
    // With a data part the parameters move to the query. The ampersand in the caption would split
    // it in two if it were not escaped.
    s->request("photos.upload", {{"caption", "a & b"}}, {1, 2, 3}, "image/jpeg",
               [&](const vxs::Response& r) { answers.push_back(r); });
    ASSERT_TRUE(pumpUntil(queue, [&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[1].status, 200);
    const auto calls = server.calls();
    // One worker sends the requests in the order they were made, so the indexes of the calls and
    // of the answers match.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "facebook.Stream.publish");
    EXPECT_EQ(calls[0].params.at("message"), "Hello, Goodbye");
    EXPECT_EQ(calls[1].params.at("caption"), "a & b");
    EXPECT_EQ(calls[1].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(calls[1].dataType, "image/jpeg");
}

TEST_F(SessionTest, FailuresAnswerTheirStatusAndAnExpiredTokenSendsNothing)
{
    auto s = make();
    ASSERT_TRUE(loginWithPublish(*s));
    std::vector<int> statuses;
    auto note = [&](const vxs::Response& r) { statuses.push_back(r.status); };
    server.failNext(1);
    s->request("facebook.Stream.publish", {{"message", "m"}}, {}, {}, note);
    ASSERT_TRUE(pumpUntil(queue, [&] { return statuses.size() == 1; }));
    EXPECT_EQ(statuses[0], 500);
    // Only a 401 ends the session; a 500 is handed to the handler and the token stays in use.
    EXPECT_TRUE(s->isConnected());
    // An unknown method is the provider's 404; the session stays.
    s->request("stream.nothing", {}, {}, {}, note);
    ASSERT_TRUE(pumpUntil(queue, [&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses[1], 404);
    // Past the token's life on the client's clock nothing is sent.
    clock += 3600;
    EXPECT_FALSE(s->isConnected());
    s->request("facebook.Stream.publish", {{"message", "late"}}, {}, {}, note);
    // No pump is needed: when the session is not connected, request calls the handler before it
    // returns.
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[2], 401);
    EXPECT_EQ(server.callCount(), 0u);
}

TEST_F(SessionTest, AProviderThatRefusesTheTokenEndsTheSession)
{
    auto s = make();
    ASSERT_TRUE(loginWithPublish(*s));
    // The provider's clock runs ahead of the client's.
    server.setClock([this] { return clock.load() + 7200; });
    std::vector<int> statuses;
    s->request("facebook.Stream.publish", {{"message", "m"}}, {}, {}, [&](const vxs::Response& r) { statuses.push_back(r.status); });
    ASSERT_TRUE(pumpUntil(queue, [&] { return statuses.size() == 1; }));
    EXPECT_EQ(statuses[0], 401);
    EXPECT_FALSE(s->isConnected());
    // The 401 runs logout before the handler, so by the time the status is noted the saved file is
    // gone too.
    EXPECT_FALSE(fs::exists(folder + "/social.session"));
}

TEST_F(SessionTest, WithoutPublishStreamTheMethodsAreRefused)
{
    auto s = make();
    LoginRecorder logins;
    s->addDelegate(&logins);
    s->loginDialog(dialogs);
    ASSERT_TRUE(pumpUntil(queue, [&] { return !logins.logins.empty(); }));
    s->removeDelegate(&logins);
    std::vector<int> statuses;
    s->request("facebook.Stream.publish", {{"message", "m"}}, {}, {}, [&](const vxs::Response& r) { statuses.push_back(r.status); });
    ASSERT_TRUE(pumpUntil(queue, [&] { return statuses.size() == 1; }));
    // The login asked for no permission, so the token is valid but lacks the scope. That is a 403,
    // which leaves the session alone, unlike a 401.
    EXPECT_EQ(statuses[0], 403);
    EXPECT_EQ(server.callCount(), 0u);
}

TEST_F(SessionTest, ALinkTokenIsGivenToTheLoggedInUserAndSpentOnce)
{
    auto s = make();
    std::vector<std::string> tokens;
    s->linkToken([&](const std::string& t) { tokens.push_back(t); });
    // Without a login the handler runs inside the call itself, so the answer is already there
    // before any pump.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], "");
    ASSERT_TRUE(loginWithPublish(*s));
    s->linkToken([&](const std::string& t) { tokens.push_back(t); });
    ASSERT_TRUE(pumpUntil(queue, [&] { return tokens.size() == 2; }));
    ASSERT_FALSE(tokens[1].empty());
    EXPECT_LT(tokens[1].size(), 64u);
    uint64_t user = 0;
    EXPECT_TRUE(server.useLinkToken(tokens[1], &user));
    EXPECT_EQ(user, kUser);
    // The same token is tried twice: the first use takes it, so the second has to fail.
    EXPECT_FALSE(server.useLinkToken(tokens[1], &user));
}

} // namespace

namespace
{

// The provider's own checks, asked over HTTP as a client that breaks the rules would.
TEST_F(SessionTest, TheProviderRefusesCodesThatDoNotMatchTheirChallenge)
{
    const std::string verifier = vxs::makeVerifier();
    // Builds the authorization address by hand, so that the key and the challenge method can be
    // wrong in ways the client itself would not send.
    auto page = [&](const std::string& app, const std::string& method) {
        return server.baseUrl() + "/oauth/authorize?response_type=code&client_id=" + app +
               "&redirect_uri=tunelark-login%3A%2F%2Fdone&state=s&code_challenge_method=" + method +
               "&code_challenge=" + vxs::s256Challenge(verifier);
    };
    std::string location;
    EXPECT_EQ(vxs::httpCall("GET", page("ffffffffffffffffffffffffffffffff", "S256"), {}, "", &location).status, 401);
    EXPECT_EQ(vxs::httpCall("GET", page(kAppKey, "plain"), {}, "", &location).status, 400);
    // httpCall does not follow redirects, so the 302 and its Location can be read here without
    // anything handling the custom scheme.
    ASSERT_EQ(vxs::httpCall("GET", page(kAppKey, "S256"), {}, "", &location).status, 302);
    std::map<std::string, std::string> back;
    ASSERT_TRUE(vxs::parseQuery(location.substr(location.find('?') + 1), &back));
    const std::string code = back["code"];
    ASSERT_FALSE(code.empty());
    auto exchange = [&](const std::string& v) {
        return vxs::httpCall("POST", server.baseUrl() + "/oauth/token", {"Content-Type: application/x-www-form-urlencoded"},
                             "grant_type=authorization_code&code=" + code + "&client_id=" + kAppKey +
                                 "&redirect_uri=tunelark-login%3A%2F%2Fdone&code_verifier=" + v)
            .status;
    };
    // A wrong verifier spends the code: the right one after it finds none.
    EXPECT_EQ(exchange(vxs::makeVerifier()), 400);
    EXPECT_EQ(exchange(verifier), 400);
    EXPECT_EQ(vxs::httpCall("POST", server.baseUrl() + "/method/photos.upload", {"Authorization: Bearer nothing"}, "x").status, 401);
}

} // namespace
