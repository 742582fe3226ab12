#pragma once
// What the pack browser, the download progress screen and the artist screens ask of the
// store's managers and the program around them, in one place; tests replace the members.
// The defaults: the store catalogue, the purchase manager, the content-pack manager, the
// global sounds, the play flow's pop-ups, the kit's idle timer, the player progress and the
// store front's store-menu counter and the song pack cards. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interface/kit/base/KitGeometry.h"

namespace Vyx::Game {
struct StoreCatalogueLists;
namespace Data {
class HostedContentPack;
}
} // namespace Vyx::Game
namespace Vyx::Kit {
class View;
}
namespace Vyx::Shell {
class DownloadableDataCallback;
}

namespace Vyx::Online {

struct ArtistServices
{
    // The catalogue as last loaded (null: none).
    std::function<std::shared_ptr<const Game::StoreCatalogueLists>()> catalogue;
    // InAppPurchaseManager: a product known for the ID; a download task running, its bytes
    // so far and its listed size; the cancel.
    std::function<bool(const std::string& productId)> productKnown;
    std::function<bool()> downloadRunning;
    std::function<uint32_t()> downloadBytes;
    std::function<int32_t()> downloadSize;
    std::function<void()> cancelPurchase;
    // ContentPackManager.
    std::function<bool(int32_t packId)> hasPack;
    // The lobby connection is up.
    std::function<bool()> connected;
    // StoreViewController's class operations.
    std::function<void()> pushStoreMenu, popStoreMenu;
    // GlobalSounds by field name ("_UISelect", "_UIBack", "_storeConfirmBuy").
    std::function<void(const std::string& sound)> playSound;
    std::function<void(const std::string& text, std::function<void()> action)> showOkPopUp;
    std::function<void()> closePopUp;
    std::function<void(bool disabled)> setIdleTimerDisabled;
    // The player progress: a general counter bumped; a list's visit (0 featured, 1 popular).
    std::function<void(int32_t counter)> bumpCounter;
    std::function<void(int32_t list, uint64_t seconds)> recordListVisit;
    std::function<void()> saveGame;
    // Whole seconds since 1970.
    std::function<uint64_t()> now;
    // The opener: true when the address was handed to the system.
    std::function<bool(const std::string& url)> openURL;
    // Publisher files through DownloadableDataManager: a request, and every pending one dropped.
    std::function<void(int32_t category, const std::string& name, std::shared_ptr<Shell::DownloadableDataCallback>)>
        requestPublisherFile;
    std::function<void()> clearPendingDownloads;
    std::function<void()> stopPreview;
    // Starts the render system's fade-in (the avatar reload after a pack change).
    std::function<void()> startFadeIn;
    std::function<void()> refreshInbox;
    // The store's song pack cards (SongPackView), made in the frame given and sized to their
    // content: for a catalogue pack, for an installed pack's index; null when the pack fits no
    // card. And a card's buy button brought up to date.
    std::function<std::shared_ptr<Kit::View>(const Game::Data::HostedContentPack* pack, const Kit::Rect& frame)>
        makeHostedPackCard;
    std::function<std::shared_ptr<Kit::View>(int32_t installedIndex, const Kit::Rect& frame)> makeInstalledPackCard;
    std::function<void(Kit::View& card)> refreshCardButtonState;
};

ArtistServices& artistServices();
void resetArtistServices();

// The player-progress general counters these screens bump.
constexpr int32_t kCounterItunesSelected = 12, kCounterWebSelected = 13;

} // namespace Vyx::Online
