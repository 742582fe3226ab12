/*
 * Fills the table of functions through which the artist screens reach the store, purchases,
 * sounds, pop-ups, progress and pack cards. The defaults capture nothing: those that need a
 * manager look it up at the moment of the call, and if an optional one is absent they answer
 * false, zero or null, or do nothing. One table is shared by all callers of artistServices(), so a
 * member replaced there changes what every later call reaches. Resetting assigns new defaults into
 * that same table.
 */
#include "interface/online/artists/ArtistServices.h"

#include <chrono>

#include "game/core/GameServices.h"
#include "game/data/SoundData.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/online/InboxManager.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/StoreManager.h"
#include "game/play/SoundManager.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/view/SystemHost.h"
#include "interface/online/store/SongPackView.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/frontend/SongPreviewHelper.h"
#include "interface/shell/widgets/DownloadableData.h"

namespace Vyx::Online {

namespace {

// May be null, so the lambdas below test it before use; it is looked up again each time rather
// than kept.
Game::InAppPurchaseManager* purchases() { return Game::InAppPurchaseManager::instance(); }

void playSound(const std::string& name)
{
    using Field = Game::Data::Sound* Game::Data::GlobalSounds::*;
    // Any name other than the first two falls through to the select sound, so a misspelt name
    // still plays something. The choice is a pointer to a member, which needs no loaded sounds;
    // the object and the field are tested for null below.
    Field field = name == "_UIBack"           ? &Game::Data::GlobalSounds::_UIBack
                  : name == "_storeConfirmBuy" ? &Game::Data::GlobalSounds::_storeConfirmBuy
                                               : &Game::Data::GlobalSounds::_UISelect;
    Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
    if (Game::Data::GlobalSounds* global = sounds.getGlobalSounds(); global && global->*field)
        sounds.playSound(global->*field);
}

Game::Progress::PlayerProgress* progress() { return Play::currentProgress(); }

ArtistServices defaults()
{
    ArtistServices s;
    s.catalogue = []() -> std::shared_ptr<const Game::StoreCatalogueLists> {
        Game::StoreManager* store = Game::StoreManager::getInstance();
        return store ? store->catalogue() : nullptr;
    };
    s.productKnown = [](const std::string& id) { return purchases() && purchases()->getProductById(id); };
    s.downloadRunning = [] { return purchases() && purchases()->currentDownloadTask(); };
    // Zero without a manager, the same answer as a download that has no bytes yet. The size below
    // can be zero too, so a caller working out a fraction must test it before dividing.
    s.downloadBytes = [] { return purchases() ? purchases()->currentDownloadBytes() : 0u; };
    s.downloadSize = [] { return purchases() ? purchases()->currentDownloadSize() : 0; };
    s.cancelPurchase = [] {
        if (purchases())
            purchases()->cancelPurchase();
    };
    s.hasPack = [](int32_t id) {
        return Game::gameServices().contentPacks && Game::gameServices().contentPacks->hasPack(id);
    };
    s.connected = [] {
        const Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance();
        // An atomic read gives the state at this instant only; the connection may drop before the
        // caller acts on the answer.
        return manager && manager->mConnected.load();
    };
    s.pushStoreMenu = [] { StoreViewController::pushStoreMenu(); };
    s.popStoreMenu = [] { StoreViewController::popStoreMenu(); };
    s.playSound = playSound;
    s.showOkPopUp = [](const std::string& text, std::function<void()> action) {
        Play::playMenu().showOkPopUp(text, std::move(action));
    };
    s.closePopUp = [] { Play::playMenu().closePopUp(); };
    s.setIdleTimerDisabled = [](bool disabled) { Kit::IdleTimer::setDisabled(disabled); };
    s.bumpCounter = [](int32_t counter) {
        if (Game::Progress::PlayerProgress* p = progress())
            p->bumpCounter(counter);
    };
    s.recordListVisit = [](int32_t list, uint64_t seconds) {
        // The conditional picks the field itself, and the assignment then writes to it: list 0
        // sets the featured stamp, any other value the popular one. No save is requested here;
        // that takes a separate saveGame call.
        if (Game::Progress::PlayerProgress* p = progress())
            (list == 0 ? p->record().featuredArtistTimeStamp : p->record().popularArtistTimeStamp) = int64_t(seconds);
    };
    s.saveGame = [] {
        if (Game::gameServices().saves)
            Game::gameServices().saves->requestQuitSave();
    };
    s.now = [] {
        // Wall-clock time, cut to whole seconds. It can step backwards when the system clock is
        // changed, so a later visit may carry a smaller stamp.
        return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
    };
    s.openURL = [](const std::string& url) {
        // The opener is optional: when none is installed, the answer is false, as if the address
        // had been refused.
        return Shell::frontEnd().openURL ? Shell::frontEnd().openURL(url) : false;
    };
    s.requestPublisherFile = [](int32_t category, const std::string& name,
                                std::shared_ptr<Shell::DownloadableDataCallback> callback) {
        Shell::DownloadableDataManager::instance().requestPublisherFileByCategory(category, name, std::move(callback));
    };
    s.clearPendingDownloads = [] { Shell::DownloadableDataManager::instance().clearPendingDownloadTasks(); };
    s.stopPreview = [] {
        if (Shell::SongPreviewHelper* helper = Shell::SongPreviewHelper::instance())
            helper->stopPreview();
    };
    s.startFadeIn = [] {
        if (Game::gameServices().render)
            Game::gameServices().render->startFadeIn(0, 0);
    };
    s.refreshInbox = [] {
        if (Game::InboxManager* inbox = Game::InboxManager::instance())
            inbox->refreshInbox();
    };
    // A pack whose song count fits no card nib gets a card without content: none is kept.
    s.makeHostedPackCard = [](const Game::Data::HostedContentPack* pack,
                              const Kit::Rect& frame) -> std::shared_ptr<Kit::View> {
        auto card = std::make_shared<SongPackView>(frame);
        // The catalogue comes through the table, so a replaced catalogue member also feeds the
        // cards. This is possible only because the lambda runs later: calling artistServices()
        // while defaults() is still building the first table would re-enter the static's
        // initialisation.
        card->refreshWithHostedContentPack(artistServices().catalogue(), pack);
        return card->contentView() ? card : nullptr;
    };
    s.makeInstalledPackCard = [](int32_t index, const Kit::Rect& frame) -> std::shared_ptr<Kit::View> {
        auto card = std::make_shared<SongPackView>(frame);
        // Set ahead of the refresh, so that the content is built with the flag already in place.
        card->setInContentPackManager(true);
        card->refreshWithContentPackIndex(index);
        return card->contentView() ? card : nullptr;
    };
    s.refreshCardButtonState = [](Kit::View& card) {
        if (auto* pack = dynamic_cast<SongPackView*>(&card))
            pack->refreshButtonState();
    };
    return s;
}

} // namespace

ArtistServices& artistServices()
{
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid across a reset.
    static ArtistServices s = defaults();
    return s;
}

// Every member is overwritten, so this must not be called from inside one of the table's own
// functions: the running one would be destroyed under itself.
void resetArtistServices() { artistServices() = defaults(); }

} // namespace Vyx::Online
