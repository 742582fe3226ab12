#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/zqCore/zqMemory/zqMallocMemory.h"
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

// Before: a login answered with an anonymous ticket took its session key and reported 700
// without the password ever being checked.
TEST_F(AuthService, AReplyThatDoesNotAnswerTheRequestIsMalformedAndChangesNothing)
{
    createAccount("PlayerOne", "pw");
    zqAuthService auth(kTitle, address());
    server.setFault(AuthServer::Fault::AnonymousForLogin);
    ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
    EXPECT_EQ(finish(auth), ZQ_AUTH_MALFORMED_REPLY);
    EXPECT_EQ(block(auth), std::vector<uint8_t>(ZQ_AUTH_BLOCK_SIZE, 0));

    server.setFault(AuthServer::Fault::None);
    ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
    ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
    const std::vector<uint8_t> good = block(auth);
    server.setFault(AuthServer::Fault::AnonymousForLogin);
    ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
    EXPECT_EQ(finish(auth), ZQ_AUTH_MALFORMED_REPLY);
    EXPECT_EQ(block(auth), good);
    EXPECT_EQ(sdk.log.count("Reply type 17 does not answer request type 10."), 2u);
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

namespace {
// Every SDK block given back while installed, as it was just before it went.
std::vector<std::vector<uint8_t>>* g_freed = nullptr;
void keep(void* p)
{
    if (!p || !g_freed)
        return;
    const auto* h = reinterpret_cast<const zqMallocMemory::Header*>(static_cast<uint8_t*>(p) -
                                                                     zqMallocMemory::kHeaderSize);
    if (h->magic == zqMallocMemory::kMagic)
        g_freed->emplace_back(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + h->size);
}
void keepFree(void* p)
{
    keep(p);
    zqMallocMemory::deallocate(p);
}
void* keepRealloc(void* p, size_t size)
{
    keep(p);
    return zqMallocMemory::reallocate(p, size);
}
void keepAlignedFree(void* p)
{
    keep(p);
    zqMallocMemory::alignedDeallocate(p);
}
void* keepAlignedRealloc(void* p, size_t size, size_t alignment)
{
    keep(p);
    return zqMallocMemory::alignedReallocate(p, size, alignment);
}

// Whether the middle of the pattern (its first and last byte left off) lies in the bytes at
// any bit offset: the reply streams carry their tickets 75 bits in.
bool holds(const std::vector<uint8_t>& bytes, const uint8_t* pattern, size_t n)
{
    for (uint32_t shift = 0; shift < 8; ++shift)
    {
        std::vector<uint8_t> moved;
        for (size_t i = 1; i + 1 < n; ++i)
            moved.push_back(uint8_t(pattern[i] << shift | (shift ? pattern[i - 1] >> (8 - shift) : 0)));
        if (std::search(bytes.begin(), bytes.end(), moved.begin(), moved.end()) != bytes.end())
            return true;
    }
    return false;
}
} // namespace

// Blocks the SDK frees (connection buffers, reply and request streams) hold no password, user
// key, session key or ticket: each is wiped before it goes back.
TEST_F(AuthService, NoSecretIsLeftInFreedMemory)
{
    std::vector<std::vector<uint8_t>> freed;
    g_freed = &freed;
    zqMemory::setDeallocateFunction(&keepFree);
    zqMemory::setReallocateFunction(&keepRealloc);
    zqMemory::setAlignedDeallocateFunction(&keepAlignedFree);
    zqMemory::setAlignedReallocateFunction(&keepAlignedRealloc);

    const char* const password = "correct-horse-battery-staple";
    struct Secret
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Secret> secrets{{"password", {password, password + std::strlen(password)}}};
    uint8_t userKey[24];
    ASSERT_TRUE(zqAuthCommon::getUserKey(password, userKey));
    secrets.push_back({"user key", {userKey, userKey + 24}});
    {
        zqAuthService auth(kTitle, address());
        ASSERT_TRUE(auth.createAccount("PlayerOne", password));
        ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
        for (bool anonymous : {false, true})
        {
            ASSERT_TRUE(anonymous ? auth.getAnonymousTicket() : auth.authenticate("PlayerOne", password));
            ASSERT_EQ(finish(auth), ZQ_AUTH_SUCCESS);
            const uint8_t* info = auth.getAuthInfo();
            secrets.push_back({anonymous ? "anonymous session key" : "session key",
                               {info + ZQ_AUTH_BLOCK_KEY_OFFSET, info + ZQ_AUTH_BLOCK_SIZE}});
            secrets.push_back({anonymous ? "anonymous lobby ticket" : "lobby ticket",
                               {info + ZQ_AUTH_BLOCK_TICKET_OFFSET, info + ZQ_AUTH_BLOCK_KEY_OFFSET}});
        }
    }
    zqMemory::setDeallocateFunction(&zqMallocMemory::deallocate);
    zqMemory::setReallocateFunction(&zqMallocMemory::reallocate);
    zqMemory::setAlignedDeallocateFunction(&zqMallocMemory::alignedDeallocate);
    zqMemory::setAlignedReallocateFunction(&zqMallocMemory::alignedReallocate);
    g_freed = nullptr;

    EXPECT_FALSE(freed.empty());
    for (const Secret& s : secrets)
        for (const std::vector<uint8_t>& block : freed)
            EXPECT_FALSE(holds(block, s.bytes.data(), s.bytes.size())) << s.what << " in a freed block of "
                                                                       << block.size() << " bytes";
}

TEST(AuthSettings, TestSecretsForAServerOutsideLoopbackWarnOnceAcrossServices)
{
    SdkScope sdk;
    zqResetSettingsWarning();
    {
        zqAuthService loopback(kTitle, zqAddr("127.0.0.1:3074"));
        EXPECT_EQ(sdk.log.count("test servers"), 0u);
        zqAuthService first(kTitle, zqAddr("10.0.0.1:3074"));
        zqAuthService second(kTitle, zqAddr("192.168.1.2:3074"));
    }
    EXPECT_EQ(sdk.log.count("test servers"), 1u);

    // The deployment's own values: no warning for any host.
    const zqSettings saved = zqGetSettings();
    zqSettings real = saved;
    real.ticketMagic = 0x11111111;
    real.checkValue = 0x22222222;
    real.requestKey[0] ^= 0x5A;
    zqSetSettings(real);
    zqResetSettingsWarning();
    {
        zqAuthService remote(kTitle, zqAddr("10.0.0.1:3074"));
    }
    zqSetSettings(saved);
    EXPECT_EQ(sdk.log.count("test servers"), 1u);
    zqResetSettingsWarning();
    EXPECT_EQ(sdk.stop(), 0u);
}
