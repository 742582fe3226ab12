// The in-process servers (127.0.0.1) an online benchmark runs against: the discovery servers,
// an authentication server and an encrypted lobby that opens the auth server's tickets, the
// test servers in the SDK's settings, the account created there and held by the run's
// credentials, and the task runner's stepped clock. What a benchmark brings up over it (its
// notification centre, connection manager and the rest) is its own, made after this and
// destroyed before it.
#pragma once

#include <cstring>
#include <memory>

#include "game/core/GameClock.h"
#include "game/core/GameServices.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/tests/support_online.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqtest/tests/support_auth.h"
#include "online/zqtest/zqTestAuthServer.h"
#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestLog.h"

namespace Vyx::Bench {

class OnlineLobby
{
public:
    struct Options
    {
        const char* name = "BenchPlayer";
        const char* password = "bench password one";
        // The lobby names board rows by account (the screens' boards).
        bool titleRowValues = false;
    };

    explicit OnlineLobby(const Options& options)
    {
        saved = zqGetSettings();
        previousResolver = zqPlatformSocket::setResolveFunction(onlinetest::fakeResolve);
        previousClock = Game::setGameClockSource([] { return ticks(); });
        sdk = std::make_unique<zqtest::SdkScope>();
        servers = std::make_unique<onlinetest::Servers>();
        auth = std::make_unique<zqtest::AuthServer>();
        lobby = std::make_unique<zqtest::LobbyServer>();
        auth->start();
        lobby->setEncrypted(true);
        lobby->setTitleRowValues(options.titleRowValues);
        lobby->setTicketOpener([this](const uint8_t* ticket, uint8_t* key, uint64_t* user) {
            zqtest::authwire::Ticket t;
            if (!auth->openLobbyTicket(ticket, &t))
                return false;
            std::memcpy(key, t.lobbyKey, 24);
            *user = zqAuthUtility::getUserID(t.userName.c_str());
            return true;
        });
        lobby->start(0);
        onlinetest::useTestServers(servers->primaryAddr.getPort(), auth->port(), lobby->getPort());
        zqAuthState scratch;
        zqtest::exchange(*auth, scratch, ZQ_AUTH_CREATE_ACCOUNT,
                         zqAuthRequest::createAccount(zqGetSettings(), Game::OrbweaveManager::kTitleId, options.name,
                                                      options.password));
        Game::CredentialSettings cs;
        cs.keyFolder = keys.path;
        Game::AccountCredentials* account = Game::AccountCredentials::create(cs);
        account->setAccountName(options.name);
        account->setPassword(options.password);
        account->mValidAccount = true;
    }
    ~OnlineLobby()
    {
        Game::AccountCredentials::destroy();
        Game::resetGameServices();
        lobby.reset();
        auth.reset();
        servers.reset();
        sdk.reset();
        Game::setGameClockSource(previousClock);
        zqPlatformSocket::setResolveFunction(previousResolver);
        zqSetSettings(saved);
        onlinetest::g_names.clear();
    }
    OnlineLobby(const OnlineLobby&) = delete;
    OnlineLobby& operator=(const OnlineLobby&) = delete;

    // The task runner's clock: stepped by the benchmark, so every start is due at once.
    static Game::GameTicks& ticks()
    {
        static Game::GameTicks now = 0;
        return now;
    }

    zqSettings saved;
    zqPlatformSocket::ResolveFunction previousResolver = nullptr;
    Game::GameClockSource previousClock;
    std::unique_ptr<zqtest::SdkScope> sdk;
    std::unique_ptr<onlinetest::Servers> servers;
    std::unique_ptr<zqtest::AuthServer> auth;
    std::unique_ptr<zqtest::LobbyServer> lobby;
    onlinetest::TempFolder keys;
};

} // namespace Vyx::Bench
