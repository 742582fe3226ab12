/*
 * Passes the play-flow screens' online requests on to the game's singletons and the mailer, and
 * keeps no state of its own.
 */
#include "interface/online/GamePlayOnline.h"

#include "game/online/FacebookConnect.h"
#include "game/online/FriendMonitor.h"
#include "game/online/Mailer.h"
#include "game/online/OrbweaveManager.h"

namespace Vyx::Online {

bool GamePlayOnline::connected() const
{
    const Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance();
    // Without a manager the answer is false, so the caller needs no test of its own.
    return manager && manager->mConnected.load();
}

int32_t GamePlayOnline::connectionPhase() const
{
    const Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance();
    // A missing manager reads as 0, the same as a manager in state 0: the phase alone does not
    // tell them apart.
    return manager ? manager->mState.load() : 0;
}

bool GamePlayOnline::facebookConnected() const { return Game::FacebookConnect::instance()->isConnected(); }

void GamePlayOnline::launchFacebookLogIn() { Game::FacebookConnect::instance()->launchLogInDialog(); }

void GamePlayOnline::brag(int32_t kind, const std::vector<std::string>& args)
{
    Game::FriendMonitor::instance()->brag(kind, &args);
}

void GamePlayOnline::shareBrag(int32_t kind, const std::vector<std::string>& args, BragEnded ended)
{
    Game::FriendMonitor::instance()->brag(kind, &args, std::move(ended));
}

void GamePlayOnline::emailTellAFriend(const Shell::VQViewController* screen) { Game::Mailer::emailTellAFriend(screen); }

} // namespace Vyx::Online
