/*
 * Runs client-built account and login requests through an in-process test server and checks both
 * the returned code and the raw bytes left in the client's state. The fixture keeps one server for
 * the whole test, so accounts and an injected fault carry over from one exchange to the next. A
 * test creates the account first, then sets the key made from the password on a zqAuthState, then
 * exchanges a request whose reply that state reads with the key. Two tests need no server: they
 * check the user ids and the bit layout of a request.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqtest/tests/support_auth.h"
#include "online/zqtest/zqTestLog.h"

using namespace zqtest;
namespace aw = zqtest::authwire;

namespace {
constexpr uint32_t kTitle = 5310;

// The assertion returns from this helper alone. If no key can be derived, the failure is recorded,
// the state keeps its earlier key and the calling test goes on.
void setKey(zqAuthState& state, const char* password)
{
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    ASSERT_TRUE(zqAuthCommon::getUserKey(password, key));
    state.setUserKey(key);
}

// Returns a copy, so a block saved before an exchange can be compared with the state after it.
std::vector<uint8_t> block(const zqAuthState& state)
{
    return {state.getAuthInfo(), state.getAuthInfo() + ZQ_AUTH_BLOCK_SIZE};
}

// The SDK scope is declared first, so it is constructed before the settings and the server and
// destroyed after them.
struct AuthCommon : ::testing::Test
{
    SdkScope sdk;
    zqSettings settings;
    AuthServer server;

    // Uses a state of its own, so creating an account leaves the state under test untouched.
    void create(const char* name, const char* password)
    {
        zqAuthState scratch;
        ASSERT_EQ(exchange(server, scratch, ZQ_AUTH_CREATE_ACCOUNT,
                           zqAuthRequest::createAccount(settings, kTitle, name, password)),
                  ZQ_AUTH_SUCCESS);
    }
    uint32_t login(zqAuthState& state, const char* name, const char* password)
    {
        // The request carries the name but no password. The key has to be in the state before the
        // reply arrives, because a wrong password shows up when the client opens the ticket, as
        // ZQ_AUTH_BAD_TICKET.
        setKey(state, password);
        return exchange(server, state, ZQ_AUTH_AUTHENTICATE, zqAuthRequest::authenticate(kTitle, name));
    }
    void TearDown() override { EXPECT_EQ(sdk.stop(), 0u); }
};
} // namespace

TEST(AuthIds, NamesDifferingInCaseOrPast64CharactersShareAnId)
{
    SdkScope sdk;
    const std::string longName(70, 'q');
    struct Case
    {
        std::string a, b;
    };
    const Case cases[] = {{"PlayerOne", "playerone"}, {longName, longName.substr(0, 64)}, {"ABCxyz", "abcXYZ"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(zqAuthUtility::getUserID(c.a.c_str()), zqAuthUtility::getUserID(c.b.c_str())) << c.a;
        // Compares with the id computed on the test side as well, since two client results could
        // agree and both be wrong.
        EXPECT_EQ(zqAuthUtility::getUserID(c.a.c_str()), aw::userId(c.b)) << c.a;
    }
    // Guards against an id that ignores its input, which would pass every comparison above.
    EXPECT_NE(zqAuthUtility::getUserID("PlayerOne"), zqAuthUtility::getUserID("PlayerTwo"));
}

TEST_F(AuthCommon, ACreatedAccountCarriesAtMost63CharactersOfTheName)
{
    const std::string name(70, 'n');
    create(name.c_str(), "secret");
    AuthServer::Account account;
    // The account is filed under the id of the 63 characters that were sent, not under that of the
    // 70-character name.
    ASSERT_TRUE(server.findAccount(aw::userId(name.substr(0, 63)), &account));
    EXPECT_EQ(account.name, name.substr(0, 63));
    uint8_t key[24];
    aw::userKey("secret", key);
    EXPECT_EQ(std::memcmp(account.key, key, 24), 0);
}

TEST_F(AuthCommon, ALoginFillsTheBlockWithTheServersFreshSessionKeyAndTicket)
{
    create("PlayerOne", "pw");
    zqAuthState state;
    EXPECT_EQ(std::vector<uint8_t>(ZQ_AUTH_BLOCK_SIZE, 0), block(state));
    uint8_t keys[2][24];
    for (auto& key : keys)
    {
        // Logs in with a lower-case name, yet the ticket below holds "PlayerOne": the name comes
        // from the account, not from the request.
        ASSERT_EQ(login(state, "playerone", "pw"), ZQ_AUTH_SUCCESS);
        server.lastSessionKey(key);
        EXPECT_EQ(std::memcmp(state.getAuthInfo() + ZQ_AUTH_BLOCK_KEY_OFFSET, key, 24), 0);
        EXPECT_EQ(std::memcmp(state.getTicket().lobbyKey, key, 24), 0);
        aw::Ticket opened;
        ASSERT_TRUE(server.openLobbyTicket(state.getAuthInfo() + ZQ_AUTH_BLOCK_TICKET_OFFSET, &opened));
        EXPECT_EQ(opened.userName, "PlayerOne");
        uint32_t first = 0;
        // The first four bytes of the block repeat value1 of the ticket. They are copied out
        // because the block is a plain byte array.
        std::memcpy(&first, state.getAuthInfo(), 4);
        EXPECT_EQ(first, opened.value1);
        EXPECT_EQ(state.getTicket().value1, opened.value1);
    }
    // Two logins to one account must not share a session key.
    EXPECT_NE(std::memcmp(keys[0], keys[1], 24), 0);
}

// A wrong password, a reply 11 cut after its ticket, and a bad anonymous ticket each leave
// the last good login whole (before: the cut reply had already written the new lobby key).
TEST_F(AuthCommon, AReplyWithABadOrMissingTicketLeavesThePreviousLoginUntouched)
{
    create("PlayerOne", "pw");
    zqAuthState state;
    ASSERT_EQ(login(state, "PlayerOne", "pw"), ZQ_AUTH_SUCCESS);
    // Snapshot of the good login. Each case below must leave the block equal to it, so the cases
    // also build on one another.
    const std::vector<uint8_t> good = block(state);
    const uint32_t goodFirst = state.getTicket().value1;

    struct Case
    {
        AuthServer::Fault fault;
        const char* password;
        uint8_t request;
        uint32_t error;
    };
    const Case cases[] = {
        {AuthServer::Fault::None, "wrong", ZQ_AUTH_AUTHENTICATE, ZQ_AUTH_BAD_TICKET},
        {AuthServer::Fault::CutAfterTicket, "pw", ZQ_AUTH_AUTHENTICATE, ZQ_AUTH_MALFORMED_REPLY},
        {AuthServer::Fault::BadAnonymousMagic, "pw", ZQ_AUTH_ANONYMOUS_TICKET, ZQ_AUTH_MALFORMED_REPLY},
    };
    for (const Case& c : cases)
    {
        server.setFault(c.fault);
        // Set in each case, because the first one leaves the key of the wrong password behind.
        setKey(state, c.password);
        zqBitBuffer* request = c.request == ZQ_AUTH_AUTHENTICATE ? zqAuthRequest::authenticate(kTitle, "PlayerOne")
                                                                 : zqAuthRequest::anonymousTicket(kTitle);
        EXPECT_EQ(exchange(server, state, c.request, request), c.error) << int(c.fault);
        EXPECT_EQ(block(state), good) << int(c.fault);
        EXPECT_EQ(state.getTicket().value1, goodFirst);
    }
    // The log spans the whole test, so the good login and the three failures together may write
    // this line just once.
    EXPECT_EQ(sdk.log.count("Failed to read user ticket."), 1u);
}

TEST_F(AuthCommon, ServerErrorsAndEmptyRepliesPassThrough)
{
    zqAuthState state;
    server.setFault(AuthServer::Fault::Error200);
    // No account was created. The injected 200 is returned as it stands, and without a fault the
    // same login gives kAuthNoSuchAccount.
    EXPECT_EQ(login(state, "nobody", "pw"), 200u);
    server.setFault(AuthServer::Fault::EmptyReply);
    // With no error code to read the result is 0, and the log line tells this apart from a code
    // sent by the server.
    EXPECT_EQ(login(state, "nobody", "pw"), 0u);
    EXPECT_EQ(sdk.log.count("Could not read error code"), 1u);
    server.setFault(AuthServer::Fault::None);
    EXPECT_EQ(login(state, "nobody", "pw"), kAuthNoSuchAccount);
    EXPECT_EQ(std::vector<uint8_t>(ZQ_AUTH_BLOCK_SIZE, 0), block(state));
}

TEST_F(AuthCommon, PasswordChangeAndDeleteNeedTheCurrentPassword)
{
    create("PlayerOne", "old");
    zqAuthState state;
    // The server has to open this block with the account's current key, so it refuses a wrong
    // password itself. A login with a wrong password fails on the client instead.
    EXPECT_EQ(exchange(server, state, ZQ_AUTH_CHANGE_PASSWORD,
                       zqAuthRequest::changePassword(settings, kTitle, "PlayerOne", "bad", "new")),
              kAuthBadRequest);
    EXPECT_EQ(exchange(server, state, ZQ_AUTH_CHANGE_PASSWORD,
                       zqAuthRequest::changePassword(settings, kTitle, "PlayerOne", "old", "new")),
              ZQ_AUTH_SUCCESS);
    EXPECT_EQ(login(state, "PlayerOne", "old"), ZQ_AUTH_BAD_TICKET);
    EXPECT_EQ(login(state, "PlayerOne", "new"), ZQ_AUTH_SUCCESS);
    // The old password must stop working for deletion too, and the refused attempt must leave the
    // account there for the next one.
    EXPECT_EQ(exchange(server, state, ZQ_AUTH_DELETE_ACCOUNT,
                       zqAuthRequest::deleteAccount(settings, kTitle, "PlayerOne", "old")),
              kAuthBadRequest);
    EXPECT_EQ(exchange(server, state, ZQ_AUTH_DELETE_ACCOUNT,
                       zqAuthRequest::deleteAccount(settings, kTitle, "PlayerOne", "new")),
              ZQ_AUTH_SUCCESS);
    EXPECT_EQ(server.accountCount(), 0u);
}

TEST_F(AuthCommon, TheDataAndAnonymousLoginsFillTheBlockTheirWay)
{
    create("PlayerOne", "pw");
    zqAuthState state;
    ASSERT_EQ(login(state, "PlayerOne", "pw"), ZQ_AUTH_SUCCESS);
    // Saved after a real login, so that a key kept by the next reply can be told from one that was
    // cleared.
    const std::vector<uint8_t> key(state.getAuthInfo() + ZQ_AUTH_BLOCK_KEY_OFFSET,
                                   state.getAuthInfo() + ZQ_AUTH_BLOCK_SIZE);

    // With data: the lobby ticket only; first value 0, the lobby key kept.
    ASSERT_EQ(exchange(server, state, ZQ_AUTH_AUTHENTICATE_WITH_DATA,
                       zqAuthRequest::authenticateWithData(kTitle, "PlayerOne", 1, 2)),
              ZQ_AUTH_SUCCESS);
    aw::Ticket opened;
    EXPECT_TRUE(server.openLobbyTicket(state.getAuthInfo() + ZQ_AUTH_BLOCK_TICKET_OFFSET, &opened));
    EXPECT_EQ(std::vector<uint8_t>(state.getAuthInfo(), state.getAuthInfo() + 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::vector<uint8_t>(state.getAuthInfo() + ZQ_AUTH_BLOCK_KEY_OFFSET,
                                   state.getAuthInfo() + ZQ_AUTH_BLOCK_SIZE),
              key);

    // Anonymous: the ticket in the clear, its key taken.
    ASSERT_EQ(exchange(server, state, ZQ_AUTH_ANONYMOUS_TICKET, zqAuthRequest::anonymousTicket(kTitle)),
              ZQ_AUTH_SUCCESS);
    uint8_t last[24];
    server.lastSessionKey(last);
    EXPECT_EQ(std::memcmp(state.getAuthInfo() + ZQ_AUTH_BLOCK_KEY_OFFSET, last, 24), 0);
}

TEST(AuthRequests, TheStreamOpensWithTheTypeByteThenATypeCheckedSeedAndTitle)
{
    SdkScope sdk;
    // The seed is global to zqAuthRequest, so it is fixed just for this build and set back to 0 at
    // once.
    zqAuthRequest::setTestSeed(0x01020304);
    const std::vector<uint8_t> bytes = requestBytes(ZQ_AUTH_AUTHENTICATE, zqAuthRequest::authenticate(kTitle, "a"));
    zqAuthRequest::setTestSeed(0);
    // A typed value takes 5 + 32 = 37 bits. The stream has 1 + 37 + 37 + 64 = 139 bits, which
    // round up to 18 bytes, and the type byte makes 19.
    ASSERT_EQ(bytes.size(), 1u + (1 + 37 + 37 + 64 + 7) / 8);
    EXPECT_EQ(bytes[0], 10);
    aw::BitReader r(bytes.data() + 1, bytes.size() - 1);
    uint64_t header = 0, id = 0;
    uint32_t seed = 0, title = 0;
    // The operands of && run from left to right, which is the order of the fields in the stream.
    ASSERT_TRUE(r.get(1, &header) && r.getTypedUInt32(&seed) && r.getTypedUInt32(&title) && r.get(64, &id));
    EXPECT_EQ(header, 1u);
    EXPECT_EQ(seed, 0x01020304u);
    EXPECT_EQ(title, kTitle);
    EXPECT_EQ(id, aw::userId("a"));
}
