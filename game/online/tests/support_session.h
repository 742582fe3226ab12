/*
 * Brings up a complete online session in SetUp and takes it down again in TearDown, so that a test
 * only has to call goOnline() and then connect(). Both start the manager on a step and hand a
 * condition to runUntil(), which calls frame() until it holds. Each frame serves the servers
 * before it updates the manager. The settings and the resolver are process-wide, so they are saved
 * first and put back last.
 */
#pragma once
// A whole online session for tests: the discovery, auth and lobby servers on 127.0.0.1, the
// settings and names that lead the SDK there, an account the auth server knows with its
// credentials, and the task and connection managers; frame() runs one frame of all of them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/core/GameServices.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/tests/support_online.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/tests/support_auth.h"
#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestLog.h"

namespace onlinetest {

// The same pair creates the account on the auth server and fills the local record, so the two must
// stay equal. The name's 9 characters and the password's 16 fit the record's limits of 6 to 63 and
// 8 to 63.
inline constexpr const char* kSessionName = "PlayerOne";
inline constexpr const char* kSessionPassword = "password one two";

struct SessionTest : ::testing::Test
{
    void SetUp() override
    {
        using namespace Vyx::Game;
        saved = zqGetSettings();
        previousResolver = zqPlatformSocket::setResolveFunction(fakeResolve);
        sdk = std::make_unique<zqtest::SdkScope>();
        servers = std::make_unique<Servers>();
        // The servers' ciphers are found once the SDK's core has registered them.
        authServer = std::make_unique<zqtest::AuthServer>();
        lobbyServer = std::make_unique<zqtest::LobbyServer>();
        ASSERT_TRUE(servers->nat);
        ASSERT_TRUE(auth().start());
        lobby().setEncrypted(true);
        // The lobby server has no key for tickets of its own here: it asks the auth server to open
        // each one. A ticket that fails to open returns false before key or user is written.
        lobby().setTicketOpener([this](const uint8_t* ticket, uint8_t* key, uint64_t* user) {
            zqtest::authwire::Ticket t;
            if (!auth().openLobbyTicket(ticket, &t))
                return false;
            std::memcpy(key, t.lobbyKey, 24);
            *user = zqAuthUtility::getUserID(t.userName.c_str());
            return true;
        });
        ASSERT_TRUE(lobby().start(0));
        // The ports are read after the servers have started, since the lobby was started with port
        // 0.
        useTestServers(servers->primaryAddr.getPort(), auth().port(), lobby().getPort());
        {
            // Creating the account uses an auth state of its own, which is gone before the manager
            // exists.
            zqAuthState scratch;
            ASSERT_EQ(zqtest::exchange(auth(), scratch, ZQ_AUTH_CREATE_ACCOUNT,
                                       zqAuthRequest::createAccount(zqGetSettings(), OrbweaveManager::kTitleId,
                                                                    kSessionName, kSessionPassword)),
                      ZQ_AUTH_SUCCESS);
        }
        CredentialSettings cs;
        cs.keyFolder = keys.path;
        AccountCredentials* account = AccountCredentials::create(cs);
        ASSERT_TRUE(account->setAccountName(kSessionName));
        ASSERT_TRUE(account->setPassword(kSessionPassword));
        gameServices().notifications = &centre;
        OrbweaveTaskManager::create();
        manager = OrbweaveManager::create(zqNet::getInstance());
        gameServices().connection = manager;
    }
    void TearDown() override
    {
        using namespace Vyx::Game;
        // The managers go in the reverse order of their creation, while the servers and the SDK
        // are still up.
        OrbweaveManager::destroy();
        OrbweaveTaskManager::destroy();
        AccountCredentials::destroy();
        for (int id : observers)
            centre.removeObserver(id);
        resetGameServices();
        checkLogs();
        // Reset by hand because the members' own order would destroy sdk before the servers.
        lobbyServer.reset();
        authServer.reset();
        servers.reset();
        sdk.reset();
        zqPlatformSocket::setResolveFunction(previousResolver);
        zqSetSettings(saved);
        g_names.clear();
    }
    // After the managers went, while the SDK's log is still there.
    virtual void checkLogs() {}

    void frame()
    {
        servers->serve();
        // A test may reset lobbyServer in mid-session and go on calling frame().
        if (lobbyServer)
            lobbyServer->pump(0);
        manager->update();
        const int32_t s = manager->state();
        // Only changes are kept: states 0, 0, 3, 3, 0 over five frames are recorded as 0, 3, 0.
        if (states.empty() || states.back() != s)
            states.push_back(s);
        zqPlatformTime::sleep(1);
    }
    template <class Done>
    bool runUntil(Done done, int limit = 8000)
    {
        // The condition is tested before each frame and once more after the last, so a limit of 0
        // runs no frame but still gives an answer.
        for (int i = 0; i < limit; ++i)
        {
            if (done())
                return true;
            frame();
        }
        return done();
    }
    bool goOnline()
    {
        return manager->start() && runUntil([this] { return manager->mOnline.load(); });
    }
    bool connect()
    {
        // State 0 also ends the wait, so a refused login does not use up all 8000 frames;
        // mConnected is then read again to tell the two endings apart.
        return manager->login() && runUntil([this] { return manager->mConnected.load() || manager->state() == 0; }) &&
               manager->mConnected.load();
    }

    zqSettings saved;
    zqPlatformSocket::ResolveFunction previousResolver = nullptr;
    std::unique_ptr<Servers> servers;
    TempFolder keys;
    std::unique_ptr<zqtest::AuthServer> authServer;
    std::unique_ptr<zqtest::LobbyServer> lobbyServer;
    zqtest::AuthServer& auth() { return *authServer; }
    zqtest::LobbyServer& lobby() { return *lobbyServer; }
    std::unique_ptr<zqtest::SdkScope> sdk;
    Vyx::Game::LocalNotificationCentre centre;
    std::vector<int> observers;
    std::vector<int32_t> states;
    Vyx::Game::OrbweaveManager* manager = nullptr;
};

} // namespace onlinetest
