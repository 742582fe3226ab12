/*
 * Shows one song pack as a card: up to six song rows with preview buttons, and one button that
 * buys, downloads or deletes the pack. A refresh sets the pack, loads the nib for its song count,
 * fills the rows and ends in finishRefresh(), which fits the frame and sets the button. Songs come
 * from the installed song list or from the store catalogue, which is held beside the pack pointer
 * taken from it. A preview press goes to the preview helper, whose notifications come back to
 * animate the current row. Callbacks that may run late test _alive before they touch the card.
 */
#include "interface/online/store/SongPackView.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameServices.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/StoreData.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/online/StoreManager.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/online/store/StoreServices.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/profile/GamePass.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/SongPreviewHelper.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Online {

namespace {

// Prefixes of the outlet and action names, so they must match the nibs: row 0 with "SongLabel"
// gives "firstSongLabel".
constexpr const char* kOrdinals[SongPackView::kRows] = {"first", "second", "third", "fourth", "fifth", "sixth"};

// A std::string can't be built from a null pointer, so a null text becomes an empty one.
std::string text(const Core::kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

Game::ContentPackManager* packs() { return Game::gameServices().contentPacks; }

bool catalogueReady(const std::shared_ptr<const Game::StoreCatalogueLists>& lists)
{
    return lists && lists->populated();
}

std::shared_ptr<const Game::StoreCatalogueLists> catalogueNow()
{
    Game::StoreManager* store = Game::StoreManager::getInstance();
    return store ? store->catalogue() : nullptr;
}

bool songOfPack(const Game::Data::SongDefinition* song, int32_t id)
{
    // A song that belongs to no pack matches no id.
    return song && song->_contentPack && song->_contentPack->_id == id;
}

// The installed songs of a pack, in song-list order (the song list read between passes).
std::vector<Game::Data::SongDefinition*> installedSongs(int32_t id)
{
    std::vector<Game::Data::SongDefinition*> songs;
    Profile::BetweenPasses between;
    // Asks only for a list that already exists; without one the result is empty and the pack
    // counts 0 songs.
    if (Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated())
        for (int32_t i = 0; i < list->getSongCount(); ++i)
            if (Game::Data::SongDefinition* song = list->getSong(i); songOfPack(song, id))
                songs.push_back(song);
    return songs;
}

void post(const char* name) { Kit::NotificationCentre::defaultCentre().post(name); }

} // namespace

SongPackView::SongPackView(const Kit::Rect& frame) : Kit::View(frame)
{
    // Expires with the card, so a callback that comes later sees null and leaves the bare this
    // alone.
    std::weak_ptr<bool> alive = _alive;
    // Every notification reaches every card, the game thread's too (the connection's, every
    // online task's): only the preview helper's, posted on the main thread, touch the card.
    _observer = Kit::NotificationCentre::defaultCentre().addObserver("", [this, alive](const Kit::Notification& n) {
        if ((n.name == Shell::SongPreviewHelper::kStartedNotification ||
             n.name == Shell::SongPreviewHelper::kStoppedNotification) &&
            alive.lock())
            receiveNotification(n.name);
    });
}

SongPackView::~SongPackView()
{
    Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    // Drops the delayed unlocking of the preview buttons that lockPreviewButtons() may have left
    // waiting.
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
}

void SongPackView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("contentView", _contentView);
    connections.outlet("buyButton", _buyButton);
    // All six rows are offered whichever nib is loaded. Rows that a smaller nib lacks keep null
    // outlets, which is why later code tests each one before use.
    for (int32_t r = 0; r < kRows; ++r)
    {
        const std::string n = kOrdinals[r];
        connections.outlet(n + "SongProgressImage", _progressImages[size_t(r)]);
        connections.outlet(n + "SongPreviewButton", _previewButtons[size_t(r)]);
        connections.outlet(n + "SongLabel", _songLabels[size_t(r)]);
        connections.outlet(n + "BandLabel", _bandLabels[size_t(r)]);
        connections.action(n + "SongPreviewButtonPressed", [this, r](Kit::Control&) { previewButtonPressed(r); });
    }
    connections.action("buyButtonTouchUpInside", [this](Kit::Control&) { buyButtonTouchUpInside(); });
}

void SongPackView::fetchHostedContentPack()
{
    // A pack once found is kept until a refresh replaces or clears it; one not found is looked for
    // again at the next call.
    if (_hosted)
        return;
    // Only a missing or unpopulated catalogue is exchanged for the store's present one.
    if (!catalogueReady(_catalogue))
        _catalogue = catalogueNow();
    if (catalogueReady(_catalogue))
        _hosted = _catalogue->findHostedContentPack(_contentPackId);
}

int32_t SongPackView::getSongCountForContentPackId()
{
    Game::ContentPackManager* manager = packs();
    // An installed pack is counted from the song list, so it needs no catalogue and gets its card
    // offline too.
    if (manager && manager->hasPack(_contentPackId))
        return int32_t(installedSongs(_contentPackId).size());
    // Either the held catalogue or the store's present one will do. With neither the count is 0,
    // for which loadAppropriateNib() has no nib.
    if (catalogueReady(_catalogue) || catalogueReady(catalogueNow()))
    {
        fetchHostedContentPack();
        return _hosted && _hosted->_songs ? _hosted->_songs->size() : 0;
    }
    return 0;
}

bool SongPackView::loadAppropriateNib()
{
    // A card keeps the nib it loaded first; later refreshes only refill its rows.
    if (_contentView)
        return true;
    const int32_t count = getSongCountForContentPackId();
    const char* nib = count == 6 ? "SixSongPack" : count == 3 ? "ThreeSongPack" : count == 2 ? "TwoSongPack" : nullptr;
    if (!nib)
        return false; // as the catalogue gives it: no card for another count
    // Comes before the load, which has to know the shell's own view classes to build them from the
    // nib.
    Shell::registerCommonViewClasses();
    Kit::NibContents contents;
    std::string error;
    // A failed load is only printed. What decides the result is whether the nib filled the content
    // view's outlet.
    if (!Kit::Nib::load(nib, this, contents, error))
        Core::kqPrintf("ERROR:(SongPackView) %s\n", error.c_str());
    return _contentView != nullptr;
}

void SongPackView::prepareRows()
{
    // Clears every row first, because a refresh may skip some: a pack with fewer songs, or a song
    // without an artist, would otherwise leave the previous text standing.
    for (int32_t r = 0; r < kRows; ++r)
    {
        if (const auto& image = _progressImages[size_t(r)])
            image->loadAnimation(kPreviewAnimation);
        for (const auto& label : {_songLabels[size_t(r)], _bandLabels[size_t(r)]})
            if (label)
                label->setText("");
    }
}

void SongPackView::finishRefresh()
{
    Kit::Rect f = frame();
    // The origin stays and the size follows the nib's content view, so a list can stack cards by
    // their frame height.
    f.size = _contentView ? _contentView->frame().size : Kit::Size{};
    setFrame(f);
    refreshButtonState();
    // On a second refresh the content view is already in place and is not added again.
    if (_contentView && _contentView->superview() != this)
        addSubview(_contentView);
}

void SongPackView::refreshWithHostedContentPack(std::shared_ptr<const Game::StoreCatalogueLists> catalogue,
                                                const Game::Data::HostedContentPack* pack)
{
    // Without a pack or its song list the card stays exactly as it was.
    if (!pack || !pack->_songs)
        return;
    _catalogue = std::move(catalogue);
    _contentPackId = pack->_packId;
    // Set here directly, so the lookup made while the button is set returns at once and the card
    // keeps the pack it was given.
    _hosted = pack;
    // A song count without a nib skips the rows but still reaches finishRefresh(), which gives the
    // card an empty size.
    if (loadAppropriateNib())
    {
        prepareRows();
        for (int32_t r = 0; r < kRows && r < pack->_songs->size(); ++r)
        {
            const Game::Data::HostedSong* song = (*pack->_songs)[r];
            if (!song || !song->_artist)
                continue; // the row stays empty; later songs keep their own rows
            if (_songLabels[size_t(r)])
                _songLabels[size_t(r)]->setText(text(song->_name));
            if (_bandLabels[size_t(r)])
                _bandLabels[size_t(r)]->setText(text(song->_artist->_name));
        }
    }
    finishRefresh();
}

void SongPackView::refreshWithContentPackIndex(int32_t index)
{
    Game::ContentPackManager* manager = packs();
    const std::optional<Game::ContentPackEntry> pack = manager ? manager->getPack(index) : std::nullopt;
    if (!pack)
        return;
    _contentPackId = pack->id;
    // The pointer may belong to the pack shown before; fetchHostedContentPack() finds the new one
    // by its id when it is needed.
    _hosted = nullptr;
    if (!loadAppropriateNib())
        return; // keeps its creation frame: the browser leaves it out
    prepareRows();
    // Rows follow song-list order. playPreviewForLocalSong() builds the same list again, so a
    // row's number finds the same song there.
    const std::vector<Game::Data::SongDefinition*> songs = installedSongs(_contentPackId);
    for (size_t r = 0; r < songs.size() && r < size_t(kRows); ++r)
    {
        if (_songLabels[r])
            _songLabels[r]->setText(text(songs[r]->_songString));
        if (_bandLabels[r])
            _bandLabels[r]->setText(text(songs[r]->_artistString));
    }
    finishRefresh();
}

void SongPackView::refreshButtonState()
{
    // An id of -1 means that no pack has been set; both flags then keep their values.
    if (_contentPackId != -1)
    {
        // One fact feeds two flags. In the content manager an installed pack turns the button to
        // "Delete"; in the store it turns it to "Purchased".
        const bool installed = packs() && packs()->hasPack(_contentPackId);
        (_inContentPackManager ? _downloaded : _bought) = installed;
    }
    setBuyButtonDefault();
}

void SongPackView::setBuyButtonText(const std::string& caption)
{
    if (!_buyButton)
        return;
    // Titles are kept per state, so the caption is set for all four and doesn't change while the
    // button is pressed or disabled.
    for (uint32_t state : {Kit::kStateNormal, Kit::kStateHighlighted, Kit::kStateDisabled, Kit::kStateSelected})
        _buyButton->setTitle(caption, state);
}

void SongPackView::setBuyButtonImages(const char* normal, const char* hit, const char* disabled)
{
    if (!_buyButton)
        return;
    _buyButton->setBackgroundImage(Shell::imageNamed(normal), Kit::kStateNormal);
    _buyButton->setBackgroundImage(Shell::imageNamed(hit), Kit::kStateHighlighted);
    _buyButton->setBackgroundImage(Shell::imageNamed(hit), Kit::kStateSelected);
    _buyButton->setBackgroundImage(Shell::imageNamed(disabled), Kit::kStateDisabled);
}

void SongPackView::setBuyButtonDefault()
{
    if (!_buyButton)
        return;
    // The size for short captions and prices; "Download" and "Purchased" use 12 instead. It is
    // applied once at the end, whichever branch ran.
    float size = 16;
    if (_inContentPackManager)
    {
        if (_downloaded)
        {
            setBuyButtonImages("Content_Mgr_DeleteButton.png", "Content_Mgr_DeleteButton_HIT.png",
                               "Content_Mgr_DeleteButton.png");
            setBuyButtonText(Shell::localizedString("Delete"));
        }
        else
        {
            setBuyButtonImages("Content_Mgr_DownloadButton.png", "Content_Mgr_DownloadButton_HIT.png",
                               "Content_Mgr_DownloadButton.png");
            setBuyButtonText(Shell::localizedString("Download"));
            size = 12;
        }
    }
    else
    {
        setBuyButtonImages("Artist_Detail_BuyButton.png", "Artist_Detail_BuyButton_HIT.png",
                           "Artist_Detail_BuyButton_SOLD.png");
        // Looked up before the tests below, which read the free mark and the product id from it.
        fetchHostedContentPack();
        // Tested before the free mark, so a free pack that is already installed reads "Purchased"
        // and not "Free".
        if (_bought)
        {
            _buyButton->setEnabled(false);
            setBuyButtonText(Shell::localizedString("Purchased"));
            size = 12;
        }
        else if (_hosted && _hosted->_isFree)
            setBuyButtonText(Shell::localizedString("Free"));
        else
        {
            // The platform store's price as it shows it (decision 1912), or the unknown mark.
            const Game::InAppPurchaseManager* purchases = Game::InAppPurchaseManager::instance();
            // Null without a purchase manager, without a catalogue entry for the pack, or when the
            // product id isn't known; the button then shows the unknown mark.
            const Platform::Store::Product* product =
                purchases && _hosted ? purchases->getProductById(text(_hosted->_productId)) : nullptr;
            setBuyButtonText(product ? product->price : kUnknownPrice);
        }
    }
    _buyButton->titleStyle().font = Kit::Font{"system-bold", size};
}

void SongPackView::buyButtonTouchUpInside()
{
    Play::PlayMenuServices& menu = Play::playMenu();
    menu.playSelectSound();
    std::weak_ptr<bool> alive = _alive;
    // Turns a member function into a pop-up answer that does nothing once the card is gone, since
    // the pop-up can outlast it.
    auto onCard = [this, alive](void (SongPackView::*answer)()) {
        return [this, alive, answer] {
            if (alive.lock())
                (this->*answer)();
        };
    };
    if (_inContentPackManager)
    {
        if (_downloaded)
            menu.showYesNoPopUp(Shell::localizedString("POPUP_deleteContentPack"), onCard(&SongPackView::deleteContentPack),
                                onCard(&SongPackView::closePopUp));
        else
        {
            // Tries the catalogue again at the press: it may have arrived since the card was made,
            // and the download needs the hosted entry.
            fetchHostedContentPack();
            if (!_hosted)
                Core::kqPrintf("Can't download a content pack while offline!\n");
            else
                menu.showYesNoPopUp(Shell::localizedString("POPUP_downloadContentPack"),
                                    onCard(&SongPackView::downloadContentPack), onCard(&SongPackView::closePopUp));
        }
    }
    else if (!_bought && _hosted && _hosted->_forSale)
    {
        Game::InAppPurchaseManager* purchases = Game::InAppPurchaseManager::instance();
        if (_hosted->_isFree)
        {
            // A free pack goes straight to the download, with no purchase.
            if (purchases)
                purchases->downloadContentPack(_hosted);
        }
        else if (!purchases || !purchases->getProductById(text(_hosted->_productId)) ||
                 !purchases->purchaseProduct(text(_hosted->_productId)))
        {
            // Reached when there is no purchase manager, when the product isn't known, or when the
            // purchase is refused at once. The tests run in that order, so a purchase is only
            // tried for a known product.
            Core::kqPrintf("Failed to purchase!\n");
            storeServices().playSound(StoreSound::CancelBuy);
            menu.showOkPopUp(Shell::localizedString("POPUP_failedToPurchase"), onCard(&SongPackView::closePopUp));
        }
    }
    setBuyButtonDefault();
}

void SongPackView::deleteContentPack()
{
    Play::playMenu().playSelectSound();
    // The preview may be playing a song of this very pack, so it ends before the deletion is asked
    // for.
    if (Shell::SongPreviewHelper* previews = Shell::SongPreviewHelper::instance())
        previews->stopPreview();
    Play::playMenu().closePopUp();
    // Only a request. _downloaded keeps its value here and is read anew at the next refresh.
    if (const auto& send = Shell::VQViewController::services().post)
        send(Game::ObjectMessage::withNumber(32, 0, _contentPackId));
    // Makes the content pack browser raise its overlay.
    post("DeletingContentPack");
}

void SongPackView::downloadContentPack()
{
    Play::playMenu().playSelectSound();
    Play::playMenu().closePopUp();
    fetchHostedContentPack();
    Game::InAppPurchaseManager* purchases = Game::InAppPurchaseManager::instance();
    // Tells whether the download was accepted, not whether it has finished. The next refresh
    // replaces it with whether the pack is installed.
    _downloaded = purchases && _hosted && purchases->downloadContentPack(_hosted);
    post("DownloadingContentPack");
}

void SongPackView::closePopUp()
{
    Play::playMenu().playSelectSound();
    Play::playMenu().closePopUp();
}

void SongPackView::previewButtonPressed(int32_t row)
{
    // The row indexes fixed arrays further on, so one out of range is turned away here, as is a
    // press while the buttons are locked.
    if (!_previewButtonsEnabled || row < 0 || row >= kRows)
        return;
    storeServices().playSound(StoreSound::PreviewButton);
    // Only a pack held on the device has local songs to play; in the store the hosted preview is
    // used even for an installed pack.
    if (_inContentPackManager && _downloaded)
        playPreviewForLocalSong(row);
    else
        playPreviewForHostedSong(row);
}

void SongPackView::makeCurrent(int32_t row)
{
    // receiveNotification() gets only a name, so the row it concerns is remembered here.
    _currentRow = row;
    if (const auto& image = _progressImages[size_t(row)])
    {
        // Rewound and shown, but not yet moving: the animation waits for the helper's started
        // notification.
        image->setCurrentFrame(0);
        image->setHidden(false);
    }
    if (const auto& button = _previewButtons[size_t(row)])
        button->setImage(Shell::imageNamed(kPreviewButtonOn), Kit::kStateNormal);
}

void SongPackView::lockPreviewButtons()
{
    enablePreviewButtons(false);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        std::weak_ptr<bool> alive = _alive;
        // Filed under this card, which lets the destructor cancel it.
        loop->performAfter(this, "enablePreviewButtons:", kPreviewLockSeconds, [this, alive] {
            if (alive.lock())
                enablePreviewButtons(true);
        });
    }
}

void SongPackView::playPreviewForHostedSong(int32_t row)
{
    fetchHostedContentPack();
    // The row may be drawn in the nib and still have no song in the catalogue's list.
    if (!_hosted || !_hosted->_songs || row >= _hosted->_songs->size())
        return;
    const Game::Data::HostedSong* song = (*_hosted->_songs)[row];
    if (!song || !song->_previewFileName.c_str())
        return;
    Shell::SongPreviewHelper* previews = Shell::SongPreviewHelper::instance();
    // While another preview is loading the press starts nothing, yet the buttons are still locked
    // for a moment below.
    if (previews && !previews->loadingSongPreview())
    {
        const std::string name = text(song->_previewFileName);
        if (previews->isPreviewingHostedSong(name))
            previews->stopPreview(); // a second press stops it
        else
        {
            previews->previewHostedSong(name);
            makeCurrent(row);
        }
    }
    lockPreviewButtons();
}

void SongPackView::playPreviewForLocalSong(int32_t row)
{
    if (!packs() || !packs()->hasPack(_contentPackId))
        return;
    const std::vector<Game::Data::SongDefinition*> songs = installedSongs(_contentPackId);
    if (size_t(row) >= songs.size())
        return;
    Shell::SongPreviewHelper* previews = Shell::SongPreviewHelper::instance();
    if (previews && !previews->loadingSongPreview())
    {
        // Asked before the stop, after which the helper would no longer be previewing the song.
        // The answer makes a second press on the same row a plain stop.
        const bool same = previews->isPreviewingLocalSong(songs[size_t(row)]);
        previews->stopPreview();
        if (!same)
        {
            // Comes after stopPreview(), whose stopped notification must clear the old row and not
            // this one, and before the new preview, whose started notification needs the row to be
            // set.
            makeCurrent(row);
            previews->previewLocalSong(songs[size_t(row)]);
        }
    }
    lockPreviewButtons();
}

void SongPackView::receiveNotification(const std::string& name)
{
    // Each card hears the helper, whichever card started the preview; one without a current row
    // has nothing to animate.
    if (_currentRow < 0)
        return;
    const auto& image = _progressImages[size_t(_currentRow)];
    const auto& button = _previewButtons[size_t(_currentRow)];
    if (name == Shell::SongPreviewHelper::kStartedNotification)
    {
        if (image)
            image->startAnimatingWithInterval(1.0, 1);
    }
    else if (name == Shell::SongPreviewHelper::kStoppedNotification)
    {
        if (!image || !button)
            return;
        image->setHidden(true);
        image->stopAnimating();
        button->setImage(Shell::imageNamed(kPreviewButton), Kit::kStateNormal);
        // Done last, as image and button were picked by this row. From here on the card ignores
        // the helper until makeCurrent() sets a row again.
        _currentRow = -1;
    }
}

} // namespace Vyx::Online
