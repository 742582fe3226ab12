// The whole road: an account at the authentication server, a login there, and the lobby
// login with the block it hands out; the lobby server learns the key from the ticket.
#include <gtest/gtest.h>

#include "online/zqLobby/tests/lobby_fixture.h"
#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"
#include "online/zqtest/tests/support_auth.h"

using lobbytest::Lobby;

TEST(LobbyLogin, CreateLoginThenAnEncryptedLobbySession)
{
    Lobby lobby;
    zqtest::AuthServer auth;
    lobby.server.setTicketOpener([&](const uint8_t* ticket, uint8_t* key, uint64_t* user) {
        zqtest::authwire::Ticket t;
        if (!auth.openLobbyTicket(ticket, &t))
            return false;
        memcpy(key, t.lobbyKey, 24);
        *user = zqAuthUtility::getUserID(t.userName.c_str());
        return true;
    });
    {
        const zqSettings settings;
        zqAuthState scratch;
        ASSERT_EQ(zqtest::exchange(auth, scratch, ZQ_AUTH_CREATE_ACCOUNT,
                                   zqAuthRequest::createAccount(settings, 5310, "PlayerOne", "pw")),
                  ZQ_AUTH_SUCCESS);
    }
    zqAuthState state;
    uint8_t userKey[ZQ_AUTH_USER_KEY_SIZE];
    ASSERT_TRUE(zqAuthCommon::getUserKey("pw", userKey));
    state.setUserKey(userKey);
    ASSERT_EQ(zqtest::exchange(auth, state, ZQ_AUTH_AUTHENTICATE, zqAuthRequest::authenticate(5310, "PlayerOne")),
              ZQ_AUTH_SUCCESS);
    ASSERT_TRUE(lobby.connectWith(state.getAuthInfo()));
    EXPECT_EQ(lobby.server.getError(), "");
    const std::vector<uint8_t>& login = lobby.server.getLoginFrame();
    EXPECT_EQ(std::vector<uint8_t>(login.begin(), login.begin() + 6), (std::vector<uint8_t>{140, 0, 0, 0, 0, 7}));

    zqKeyArchive* archive = lobby.service->getKeyArchive();
    const uint64_t user = zqAuthUtility::getUserID("PlayerOne");
    zqKeyValuePair pair(3, 99);
    zqReference<zqRemoteTask> task;
    archive->write(task, user, false, &pair, 1);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    EXPECT_EQ(lobby.server.keyArchive()[user][3], 99);
    EXPECT_EQ(lobby.server.getEncryptedFrames(), 1u);
    task = nullptr;
    zqMemory::zeroize(userKey, sizeof userKey);
    EXPECT_EQ(lobby.finish(), 0u);
}
