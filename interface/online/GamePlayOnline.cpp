#include "interface/online/GamePlayOnline.h"

#include "game/online/FacebookConnect.h"
#include "game/online/FriendMonitor.h"
#include "game/online/Mailer.h"
#include "game/data/StoreData.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/StoreManager.h"
#include "interface/online/store/StoreViewController.h"

namespace Vyx::Online {

bool GamePlayOnline::connected() const
{
    const Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance();
    return manager && manager->mConnected.load();
}

int32_t GamePlayOnline::connectionPhase() const
{
    const Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance();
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

bool GamePlayOnline::storePopulated() const
{
    const Game::StoreManager* store = Game::StoreManager::getInstance();
    return store && store->isPopulated();
}

std::vector<Play::SongListBanner> GamePlayOnline::songListBanners() const
{
    std::vector<Play::SongListBanner> banners;
    const Game::StoreManager* store = Game::StoreManager::getInstance();
    const std::shared_ptr<const Game::StoreCatalogueLists> lists = store ? store->catalogue() : nullptr;
    if (!lists || !lists->populated() || !lists->songListBanners)
        return banners;
    for (const Game::Data::Banner* banner : *lists->songListBanners)
        if (banner)
            banners.push_back({banner->_artist, banner->_fileName.c_str() ? banner->_fileName.c_str() : ""});
    return banners;
}

bool GamePlayOnline::purchasesPopulated() const
{
    const Game::InAppPurchaseManager* purchases = Game::InAppPurchaseManager::instance();
    return purchases && purchases->populated();
}

bool GamePlayOnline::storeClosed() const { return StoreViewController::isClosed(); }

bool GamePlayOnline::storeVersionTooOld() const { return StoreViewController::isVersionTooOld(); }

bool GamePlayOnline::hasContentPacksForSale(const Game::Data::HostedArtist* artist) const
{
    return StoreViewController::hasContentPacksForSale(artist);
}

} // namespace Vyx::Online
