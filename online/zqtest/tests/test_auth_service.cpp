#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"
#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestLog.h"

using namespace zqtest;

namespace {
constexpr uint32_t kTitle = 5310;

struct AuthService : ::testing::Test
{
    SdkScope sdk;
    AuthServer server;
    void SetUp() override { ASSERT_TRUE(server.start()); }
    void TearDown() override
    {
        server.stop();
        EXPECT_EQ(sdk.stop(), 0u);
    }
    zqAddr address() const
    {
        return zqAddr((std::string("127.0.0.1:") + std::to_string(server.port())).c_str());
    }
    // Pumps until the request ends (bounded by wall time: the server answers at once).
    static uint32_t finish(zqAuthService& auth)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (auth.pump() != 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return auth.getStatus() == 0 ? auth.getErrorCode() : 0xFFFFFFFFu;
    }
    static std::vector<uint8_t> block(const zqAuthService& auth)
    {
        return {auth.getAuthInfo(), auth.getAuthInfo() + ZQ_AUTH_BLOCK_SIZE};
    }
    void createAccount(const char* name, const char* password)
    {
        zqAuthService auth(kTitle, address());
        ASSERT_TRUE(auth.createAccount(name, password));
        ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    }
};
} // namespace

TEST_F(AuthService, CreateThenLoginOverLoopbackGivesTheServersSessionKey)
{
    createAccount("PlayerOne", "pw");
    EXPECT_EQ(server.accountCount(), 1u);
    zqAuthService auth(kTitle, address());
    ASSERT_TRUE(auth.authenticate("playerone", "pw"));
    EXPECT_NE(auth.getStatus(), 0u);
    EXPECT_FALSE(auth.createAccount("other", "x"));
    ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    uint8_t key[24];
    server.lastSessionKey(key);
    EXPECT_EQ(std::memcmp(auth.getAuthInfo() + ZQ_AUTH_BLOCK_KEY_OFFSET, key, 24), 0);
    authwire::Ticket t;
    EXPECT_TRUE(server.openLobbyTicket(auth.getAuthInfo() + ZQ_AUTH_BLOCK_TICKET_OFFSET, &t));
    EXPECT_EQ(t.userName, "PlayerOne");
    EXPECT_EQ(server.accountCount(), 1u);
}

// Before: the refused call had already replaced the user key, so the pending login's reply
// decrypted under the wrong key and ended with 716.
TEST_F(AuthService, ARefusedAuthenticateKeepsTheUserKeyOfThePendingLogin)
{
    createAccount("PlayerOne", "pw");
    zqAuthService auth(kTitle, address());
    ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
    EXPECT_FALSE(auth.authenticate("PlayerOne", "other"));
    EXPECT_FALSE(auth.authenticateWithData("PlayerOne", 1, 2, "other"));
    EXPECT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
}

// The hostile cases of the login: the block of the last good login survives each.
TEST_F(AuthService, AWrongPasswordGives716AndACutReplyGives715WithTheBlockUnchanged)
{
    createAccount("PlayerOne", "pw");
    zqAuthService auth(kTitle, address());
    ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
    ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    const std::vector<uint8_t> good = block(auth);

    ASSERT_TRUE(auth.authenticate("PlayerOne", "wrong"));
    EXPECT_EQ(finish(auth), ZQ_AUTH_BAD_TICKET);
    EXPECT_EQ(block(auth), good);

    server.setFault(AuthServer::Fault::CutAfterTicket);
    ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
    EXPECT_EQ(finish(auth), ZQ_AUTH_MALFORMED_REPLY);
    EXPECT_EQ(block(auth), good);
    EXPECT_EQ(sdk.log.count("Failed to read user ticket."), 1u);
}

TEST_F(AuthService, AConnectionRefusedEndsTheRequestWith109)
{
    const zqAddr closed = address();
    server.stop();
    zqAuthService auth(kTitle, closed);
    ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
    const uint32_t error = finish(auth);
    EXPECT_TRUE(error == ZQ_AUTH_CONNECTION_LOST || error == ZQ_AUTH_CONNECT_FAILED) << error;
    EXPECT_EQ(auth.getStatus(), 0u);
}

TEST_F(AuthService, PasswordChangeAndDeleteOverLoopback)
{
    createAccount("PlayerOne", "old");
    zqAuthService auth(kTitle, address());
    ASSERT_TRUE(auth.changePassword("PlayerOne", "old", "new"));
    ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    ASSERT_TRUE(auth.authenticate("PlayerOne", "new"));
    ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    ASSERT_TRUE(auth.deleteAccount("PlayerOne", "new"));
    ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    EXPECT_EQ(server.accountCount(), 0u);
    ASSERT_TRUE(auth.authenticate("PlayerOne", "new"));
    EXPECT_EQ(finish(auth), kAuthNoSuchAccount);
}

TEST_F(AuthService, NoSecretReachesTheLog)
{
    createAccount("PlayerOne", "hunter2");
    zqAuthService auth(kTitle, address());
    ASSERT_TRUE(auth.authenticate("PlayerOne", "hunter2"));
    ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    char hex[3];
    std::string keyHex;
    for (uint32_t i = 0; i < 4; ++i)
    {
        snprintf(hex, sizeof hex, "%02x", auth.getAuthInfo()[ZQ_AUTH_BLOCK_KEY_OFFSET + i]);
        keyHex += hex;
    }
    EXPECT_EQ(sdk.log.count("hunter2"), 0u);
    EXPECT_EQ(sdk.log.count(keyHex), 0u);
}
