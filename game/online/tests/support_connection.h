/*
 * Runs a whole client session against servers in the same process, one frame at a time. SetUp
 * builds from the bottom up: settings and resolver, SDK, servers, account, credentials, log and
 * notification hooks, then the two managers; TearDown takes the managers down first and the SDK
 * after the servers. Tests call goOnline and then connect, both of which pump frame through
 * runUntil until the manager's flags change. Notifications and online events end up in one shared
 * log, so a test can check their order against each other.
 */
#pragma once
// The one fixture of the online tests that run a session: the UDP stack's discovery servers,
// the in-process auth and lobby servers on 127.0.0.1 (an encrypted lobby that opens the auth
// server's tickets), an account created at the auth server and held by the credentials, the
// connection and task managers, and a recorder of the connection notifications and events.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/tests/support_online.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/tests/support_auth.h"
#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestLog.h"

namespace onlinetest {

using namespace Vyx::Game;

constexpr const char* kName = "PlayerOne";
// TearDown searches the collected log lines for this exact text, so it must stay a phrase that no
// log line would hold by chance.
constexpr const char* kPassword = "password one two";

// SetUp adds one observer per entry before any others, and the purchase thread test relies on
// that: it keeps the first std::size of this array in observers and removes the rest.
const char* const kConnectionNotifications[] = {
    "OrbweaveOffline",   "OrbweaveOnline",    "OrbweaveConnecting",  "OrbweaveAuthenticated",
    "OrbweaveAuthenticateFailed", "OrbweaveConnected", "OrbweaveConnectFailed", "OrbweaveDisconnected"};

struct EventRecorder : Object
{
    void receive(const ObjectMessage& m) override
    {
        if (m.mType != OrbweaveManager::kOnlineMessageType)
            return;
        // Gives "event 4" for a value of 4; a failed authentication also carries its number, as in
        // "event 4 7".
        std::string line = "event " + std::to_string(m.mValue);
        if (m.mValue == OrbweaveManager::EVENT_AUTHENTICATION_FAILED)
            line += " " + std::to_string(m.number());
        log->push_back(line);
    }
    // Not owned, and receive uses it unchecked: it must be set before the recorder is subscribed.
    std::vector<std::string>* log = nullptr;
};

struct ConnectionFixture : ::testing::Test
{
    void SetUp() override
    {
        // Taken before useTestServers overwrites the process-wide settings; TearDown puts this
        // copy back for the next test.
        saved = zqGetSettings();
        previousResolver = zqPlatformSocket::setResolveFunction(onlinetest::fakeResolve);
        sdk = std::make_unique<zqtest::SdkScope>();
        servers = std::make_unique<onlinetest::Servers>();
        // The servers' ciphers are found once the SDK's core has registered them.
        authServer = std::make_unique<zqtest::AuthServer>();
        lobbyServer = std::make_unique<zqtest::LobbyServer>();
        ASSERT_TRUE(servers->nat);
        ASSERT_TRUE(auth().start());
        lobby().setEncrypted(true);
        lobby().setTicketOpener([this](const uint8_t* ticket, uint8_t* key, uint64_t* user) {
            zqtest::authwire::Ticket t;
            if (!auth().openLobbyTicket(ticket, &t))
                return false;
            std::memcpy(key, t.lobbyKey, 24);
            *user = zqAuthUtility::getUserID(t.userName.c_str());
            return true;
        });
        ASSERT_TRUE(lobby().start(0));
        // The ports can be read only now that the servers have started. The account request below
        // is built from the settings this call stores.
        onlinetest::useTestServers(servers->primaryAddr.getPort(), auth().port(), lobby().getPort());
        {
            // This state serves the one account exchange and ends with the block; the manager's
            // later login does not use it.
            zqAuthState scratch;
            ASSERT_EQ(zqtest::exchange(auth(), scratch, ZQ_AUTH_CREATE_ACCOUNT,
                                       zqAuthRequest::createAccount(zqGetSettings(), OrbweaveManager::kTitleId, kName, kPassword)),
                      ZQ_AUTH_SUCCESS);
        }
        CredentialSettings cs;
        cs.keyFolder = keys.path;
        AccountCredentials* account = AccountCredentials::create(cs);
        ASSERT_TRUE(account->setAccountName(kName));
        ASSERT_TRUE(account->setPassword(kPassword));
        previousSink = setGameLogSink([this](const std::string& line) { gameLog.push_back(line); });
        gameServices().notifications = &centre;
        for (const char* name : kConnectionNotifications)
            observers.push_back(centre.addInfoObserver(name, [this, name](const NotificationInfo& info) {
                const NotificationValue* data = findNotificationValue(info, "messageData");
                log.push_back(std::string(name) + " " + (data ? std::to_string(data->number) : "none"));
            }));
        recorder.log = &log;
        ObjectMessenger::getInstance().subscribe(&recorder, OrbweaveManager::kOnlineMessageType);
        OrbweaveTaskManager::create();
        manager = OrbweaveManager::create(zqNet::getInstance());
        gameServices().connection = manager;
    }
    void TearDown() override
    {
        // The managers go first, while the servers, the notification centre and the recorder they
        // may still reach exist.
        OrbweaveManager::destroy();
        OrbweaveTaskManager::destroy();
        AccountCredentials::destroy();
        ObjectMessenger::getInstance().unsubscribe(&recorder, OrbweaveManager::kOnlineMessageType);
        for (int id : observers)
            centre.removeObserver(id);
        resetGameServices();
        setGameLogSink(previousSink);
        // Nothing any channel logged holds the password.
        for (const zqtest::LogLine& l : sdk->log.lines)
            EXPECT_EQ(l.message.find(kPassword), std::string::npos) << l.message;
        for (const std::string& l : gameLog)
            EXPECT_EQ(l.find(kPassword), std::string::npos) << l;
        // The order is explicit because sdk is declared after the servers, so plain member
        // destruction would end the SDK before them. The log check above also needs sdk alive.
        lobbyServer.reset();
        authServer.reset();
        servers.reset();
        sdk.reset();
        zqPlatformSocket::setResolveFunction(previousResolver);
        zqSetSettings(saved);
        onlinetest::g_names.clear();
    }
    virtual void frame()
    {
        servers->serve();
        // A test may reset lobbyServer to lose the lobby and go on pumping frames.
        if (lobbyServer)
            lobbyServer->pump(0);
        manager->update();
        const int32_t s = manager->state();
        // Only changes are kept: states 0, 0, 1, 1, 0 are recorded as 0, 1, 0.
        if (states.empty() || states.back() != s)
            states.push_back(s);
        zqPlatformTime::sleep(1);
    }
    template <class Done>
    bool runUntil(Done done, int limit = 8000)
    {
        // The condition is tested before each frame and once after the last, so one that already
        // holds costs no frame, and a limit of 2 gives two frames and up to three tests.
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
        // State 0 ends the wait early when the attempt has failed, and the last read of mConnected
        // tells the two endings apart. As runUntil tests before its first frame, login must
        // already have left state 0 when it returns.
        return manager->login() && runUntil([this] { return manager->mConnected.load() || manager->state() == 0; }) &&
               manager->mConnected.load();
    }

    zqSettings saved;
    zqPlatformSocket::ResolveFunction previousResolver = nullptr;
    std::unique_ptr<onlinetest::Servers> servers;
    onlinetest::TempFolder keys;
    std::unique_ptr<zqtest::AuthServer> authServer;
    std::unique_ptr<zqtest::LobbyServer> lobbyServer;
    zqtest::AuthServer& auth() { return *authServer; }
    zqtest::LobbyServer& lobby() { return *lobbyServer; }
    std::unique_ptr<zqtest::SdkScope> sdk;
    GameLogSink previousSink;
    std::vector<std::string> gameLog;
    LocalNotificationCentre centre;
    std::vector<int> observers;
    EventRecorder recorder;
    // Filled without a lock, so the notifications and events recorded here must come from one
    // thread at a time.
    std::vector<std::string> log;
    std::vector<int32_t> states;
    OrbweaveManager* manager = nullptr;
};

} // namespace onlinetest
