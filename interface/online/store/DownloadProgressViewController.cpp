#include "interface/online/store/DownloadProgressViewController.h"

#include <cmath>
#include <utility>

#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/online/artists/ArtistListViewControllers.h"
#include "interface/online/artists/ArtistServices.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Online {

float downloadFraction(uint32_t bytes, int32_t size)
{
    if (size <= 0)
        return 0;
    const float fraction = float(bytes) / float(size);
    return fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
}

std::string percentText(float fraction)
{
    // Half up, in single precision as the bar has it.
    return std::to_string(int32_t(std::floor(fraction * 100.0f + 0.5f))) + "%";
}

DownloadProgressViewController::DownloadProgressViewController()
{
    // A small pack's download can end (a damaged one fail) before the screen comes on: that
    // end was missed and the screen stayed on 0% for good.
    _observer = Kit::NotificationCentre::defaultCentre().addObserver(
        "", [this](const Kit::Notification& n) { handleNotification(n); });
}

DownloadProgressViewController::~DownloadProgressViewController()
{
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
}

void DownloadProgressViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("percentCompleteLabel", _percentCompleteLabel);
    connections.outlet("progressView", _progressView);
    connections.action("cancelDownload", [this](Kit::Control&) { cancelDownload(); });
}

void DownloadProgressViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("Downloading..."));
    setHidesBackButton(true);
    setNavigationBarHidden(true);
    _progressBar = std::make_shared<Shell::UIVQProgressView>("ProgressBarLrg_LeftEnd.png", "ProgressBarLrg_RightEnd.png",
                                                             "ProgressBarLrg_Mid.png");
    if (_progressView)
        _progressView->addSubview(_progressBar);
    if (_percentCompleteLabel)
        _percentCompleteLabel->setText("0%");
}

void DownloadProgressViewController::viewDidUnload()
{
    _percentCompleteLabel.reset();
    _progressView.reset();
    _progressBar.reset();
    VQViewController::viewDidUnload();
}

void DownloadProgressViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    ArtistServices& s = artistServices();
    s.pushStoreMenu();
    if (Kit::RunLoop* loop = Kit::RunLoop::main(); loop && !_updateTimer)
        _updateTimer = loop->scheduleTimer(kUpdateSeconds, true, [this](Kit::Timer&) { updatePercentComplete(); });
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            "", [this](const Kit::Notification& n) { handleNotification(n); });
    s.setIdleTimerDisabled(true);
    _ended = false;
    _shown = true;
}

void DownloadProgressViewController::viewDidAppear(bool animated)
{
    VQViewController::viewDidAppear(animated);
    if (const std::optional<Ending> ended = std::exchange(_endedBeforeShown, std::nullopt))
        downloadEnded(*ended);
}

void DownloadProgressViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    _shown = false;
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
}

void DownloadProgressViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    if (_updateTimer)
        _updateTimer->invalidate();
    _updateTimer.reset();
    artistServices().setIdleTimerDisabled(false);
    artistServices().popStoreMenu();
}

void DownloadProgressViewController::cancelDownload()
{
    artistServices().playSound("_UISelect");
    _cancelPressed = true;
    // The screen stays until the download's failure takes it away.
    artistServices().cancelPurchase();
}

void DownloadProgressViewController::updatePercentComplete()
{
    ArtistServices& s = artistServices();
    if (!s.downloadRunning())
        return;
    const float fraction = downloadFraction(s.downloadBytes(), s.downloadSize());
    if (_progressBar)
        _progressBar->setProgress(fraction);
    if (_percentCompleteLabel)
        _percentCompleteLabel->setText(percentText(fraction));
}

void DownloadProgressViewController::handleNotification(const Kit::Notification& notification)
{
    const std::string& name = notification.name;
    const bool lost = name == "OrbweaveDisconnected" || name == "OrbweaveOffline";
    Ending ending = Ending::Installed;
    if (name == "ContentPackDownloadFailed")
        ending = Ending::DownloadFailed;
    else if (name == "TransactionFailed")
        ending = Ending::PaymentFailed;
    else if (!lost && name != "ReloadedSaveData")
        return;
    auto work = [this, lost, ending] {
        if (!_shown)
        {
            if (!lost && !_endedBeforeShown)
                _endedBeforeShown = ending;
            return;
        }
        if (lost)
            handleOrbweaveStatusChange();
        else
            downloadEnded(ending);
    };
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop || loop->queue().isMainThread())
        work();
    else
        loop->queue().performAndWait(work);
}

void DownloadProgressViewController::downloadEnded(Ending ending)
{
    if (_ended || _lost)
        return;
    // The purchase manager hears of a closed lobby before this screen and fails the download:
    // that failure is the lost connection, told once, and its OK leads to the store front.
    if (ending != Ending::Installed && !artistServices().connected())
        return handleOrbweaveStatusChange();
    _ended = true;
    // The purchase manager gives a failed download task no pop-up: the player heard of it
    // from nobody. A cancel the player pressed needs no telling; a failed payment has the
    // purchase manager's own pop-up.
    if (ending == Ending::DownloadFailed && !_cancelPressed)
        artistServices().showOkPopUp(Shell::localizedString("POPUP_failedToDownload"),
                                     [] { artistServices().closePopUp(); });
    pop();
}

void DownloadProgressViewController::handleOrbweaveStatusChange()
{
    if (_lost)
        return; // one pop-up: each of the connection's notices, and the failure they bring
    _lost = true;
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    artistServices().showOkPopUp(Shell::localizedString("POPUP_lostInternetConnection"), [self] {
        if (auto screen = std::static_pointer_cast<DownloadProgressViewController>(self.lock()))
            screen->handleGoingOffline();
    });
}

void DownloadProgressViewController::handleGoingOffline()
{
    artistServices().playSound("_UISelect");
    artistServices().closePopUp();
    // The store front by class; none below: the screen goes itself.
    if (!popToStoreFront(*this))
        pop();
}

} // namespace Vyx::Online
