/*
 * Lists the installed packs as a column of cards and keeps that column in step with deletions and
 * downloads. Each build empties the scroll view and stacks header and cards downwards, with
 * _height as the running position. Between appearing and disappearing the screen listens to
 * notifications: some rebuild the list, some raise or lift the overlay, and a started download
 * pushes the progress screen. Game messages arrive through the same observer, but their screen
 * work is posted to the main loop.
 */
#include "interface/online/store/ContentPackBrowserViewController.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameServices.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/online/artists/ArtistServices.h"
#include "interface/online/store/DownloadProgressViewController.h"
#include "interface/shell/GameNotifications.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {

namespace {

// Work for the main thread, not waited for.
void onMainLater(std::function<void()> work)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // The work is handed over as a copy, so it can still run here when there is no main loop or
    // the queue refuses it.
    if (!loop || !loop->queue().post(work))
        work();
}

int32_t installedPackCount()
{
    const Game::ContentPackManager* packs = Game::gameServices().contentPacks;
    return packs ? packs->getContentPackCount() : 0;
}

} // namespace

void ContentPackBrowserViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("scrollView", _scrollView);
    connections.outlet("overlay", _overlay);
    connections.outlet("temporarySectionHeader", _temporarySectionHeader);
    connections.outlet("activityIndicator", _activityIndicator);
}

void ContentPackBrowserViewController::viewDidUnload()
{
    // buildContentPackList(), showOverlay() and hideOverlay() test these for null, so they may
    // still be called once the views are gone.
    _scrollView.reset();
    _overlay.reset();
    _temporarySectionHeader.reset();
    _activityIndicator.reset();
    VQViewController::viewDidUnload();
}

void ContentPackBrowserViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    setTitle(Shell::localizedString("Content Packs"));
    // Nothing is heard while another screen covers this one, so the list is built afresh at each
    // appearance. The overlay is lifted too, as it may still be up from the download that pushed
    // the progress screen.
    buildContentPackList();
    hideOverlay();
    artistServices().pushStoreMenu();
    // The callback holds a bare this, so the registration must not outlive the screen;
    // viewWillDisappear() ends it. The test for 0 keeps a second appearance from registering
    // twice.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver("", [this](const Kit::Notification& n) {
            if (n.name == Shell::kGameNotification)
                receiveGameMessage(n.userInfo.text(Shell::kGameMessageKey));
            else
                handleNotification(n);
        });
}

void ContentPackBrowserViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
}

void ContentPackBrowserViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    // Pairs with the pushStoreMenu() of viewWillAppear().
    artistServices().popStoreMenu();
}

void ContentPackBrowserViewController::addSection(const char* nib, float sectionHeight)
{
    // Loading the nib fills this outlet, with the screen as the nib's owner. It is emptied first
    // so that a failed load can't add the previous section's view again.
    _temporarySectionHeader.reset();
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(nib, this, contents, error))
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
    if (_temporarySectionHeader && _scrollView)
    {
        translateView(nullptr, _temporarySectionHeader.get());
        _temporarySectionHeader->setFrame(
            Kit::Rect(0, float(_height), _scrollView->frame().size.width, sectionHeight));
        _scrollView->addSubview(_temporarySectionHeader);
    }
    // Advances even when the nib gave no view, so what follows keeps its place.
    _height += int32_t(sectionHeight);
    _temporarySectionHeader.reset();
}

void ContentPackBrowserViewController::buildContentPackList()
{
    // Set back before the scroll view is tested, so both read 0 when there is no list.
    _height = 0;
    _cardCount = 0;
    if (!_scrollView)
        return;
    // Walks a copy, since each removal changes the scroll view's own list of children.
    for (const std::shared_ptr<Kit::View>& child : std::vector<std::shared_ptr<Kit::View>>(_scrollView->subviews()))
        child->removeFromSuperview();
    buildInstalledContentPacks();
    // With no cards the height is 52 for the header plus 75 for the empty notice, 127 in all.
    _scrollView->setContentSize(Kit::Size{kContentWidth, float(_height)});
}

// Needs a scroll view and a _height of 0, both seen to by buildContentPackList().
void ContentPackBrowserViewController::buildInstalledContentPacks()
{
    addSection("InstalledSectionHeader", kHeaderHeight);
    const Kit::Size list = _scrollView->frame().size;
    const int32_t count = installedPackCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // A pack whose song count fits no card gives none.
        std::shared_ptr<Kit::View> card =
            artistServices().makeInstalledPackCard(i, Kit::Rect(0, float(_height), list.width, list.height));
        if (!card)
            continue;
        _scrollView->addSubview(card);
        // Read back from the card, because the frame handed in had the height of the whole list. A
        // fraction is dropped.
        _height += int32_t(card->frame().size.height);
        ++_cardCount;
    }
    if (_cardCount == 0)
        addSection("NoInstalledContent", kNoContentHeight);
}

void ContentPackBrowserViewController::handleNotification(const Kit::Notification& notification)
{
    const std::string& name = notification.name;
    if (name == "ContentPackDownloadFailed" || name == "TransactionFailed" || name == "ReloadedSaveData")
    {
        buildContentPackList();
        hideOverlay();
    }
    else if (name == "ContentPackDownloadStarted")
    {
        auto progress = std::make_shared<DownloadProgressViewController>();
        progress->setNibName("DownloadProgress");
        pushViewController(progress, true);
    }
    else if (name == "DeletingContentPack" || name == "DownloadingContentPack")
        showOverlay();
}

void ContentPackBrowserViewController::receiveGameMessage(const std::string& event)
{
    // The screen outlives the posted work only while it is on the stack: the work holds it.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    if (event == "contentPackDeleted")
        onMainLater([self] {
            if (auto screen = std::static_pointer_cast<ContentPackBrowserViewController>(self.lock()))
                screen->reloadSaveData();
        });
    else if (event == "AvatarCompletelyLoaded")
    {
        onMainLater([self] {
            if (auto screen = std::static_pointer_cast<ContentPackBrowserViewController>(self.lock()))
                screen->hideOverlay();
        });
        artistServices().startFadeIn();
    }
}

void ContentPackBrowserViewController::reloadSaveData()
{
    // The overlay is left as it is here: "ReloadedSaveData" or "AvatarCompletelyLoaded" lifts it.
    buildContentPackList();
    artistServices().refreshInbox();
}

void ContentPackBrowserViewController::showOverlay()
{
    // The back button goes with the overlay, so the player can't leave by it while the pack is
    // being worked on.
    setHidesBackButton(true);
    if (_overlay)
        _overlay->setHidden(false);
}

void ContentPackBrowserViewController::hideOverlay()
{
    setHidesBackButton(false);
    if (_overlay)
        _overlay->setHidden(true);
}

void ContentPackBrowserViewController::handleReturnFromBackground()
{
    // Taken out and put back: its animation runs again.
    if (!_activityIndicator)
        return;
    // The parent is read before the removal, after which the indicator has none to go back to.
    if (Kit::View* parent = _activityIndicator->superview())
    {
        std::shared_ptr<Kit::View> keep = _activityIndicator;
        _activityIndicator->removeFromSuperview();
        parent->addSubview(keep);
    }
}

} // namespace Vyx::Online
