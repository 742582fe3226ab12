/*
 * Runs the community hub, where nib actions, registered by name, lead to handlers that open
 * another screen, a mail or a web page. The screen changes go through open(), which plays the
 * select sound, asks PlayOnline for the screen by class and nib name, and pushes what comes back.
 * Customer support takes two steps: the handler stores the address in _urlString and shows an
 * action sheet, and the sheet's answer later leads to openSafari(), which reads that member. The
 * log-in button is built in code in viewDidLoad, and its title is recomputed from PlayOnline's
 * connection state.
 */
#include "interface/online/community/CommunityViewController.h"

#include "game/progress/PlayerProgress.h"
#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/view/Window.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"

namespace Vyx::Online {

namespace {

constexpr const char* kClass = "CommunityViewController";
constexpr int32_t kFrontEndMode = 2;

// The hook is optional: when it is unset the tap is simply silent and the caller carries on.
void selectSound()
{
    if (Play::playMenu().playSelectSound)
        Play::playMenu().playSelectSound();
}

// An address with a scheme and something after it; what the platform then opens is its own.
bool formsUrl(const std::string& text)
{
    const size_t colon = text.find("://");
    return colon != std::string::npos && colon > 0 && colon + 3 < text.size() &&
           text.find_first_of(" \t\r\n") == std::string::npos;
}

} // namespace

void CommunityViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.action("gotoLeaderboardList:", [this](Kit::Control&) { gotoLeaderboardList(); });
    connections.action("gotoFacebookRegistry:", [this](Kit::Control&) { gotoFacebookRegistry(); });
    connections.action("gotoEmailTellAFriend:", [this](Kit::Control&) { gotoEmailTellAFriend(); });
    connections.action("gotoCustomerSupport:", [this](Kit::Control&) { gotoCustomerSupport(); });
    connections.action("gotoVELT:", [this](Kit::Control&) { gotoVELT(); });
}

void CommunityViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setRender3DBackground(true);
    _logInButton = std::make_shared<Kit::Button>(Kit::Rect(kLogInX, kLogInY, kLogInWidth, kLogInHeight));
    _logInButton->setAccessibilityLabel("socialLogIn");
    // The title is read again straight after the launch call, which catches a state that changed
    // during it; viewWillAppear reads it once more for a change that came while another screen was
    // in front.
    _logInButton->addTarget(Kit::kTouchUpInside, [this](Kit::Control&, Kit::ControlEvent) {
        Play::PlayOnline::current().launchFacebookLogIn();
        updateLogInButtonImage();
    });
    if (view())
        view()->addSubview(_logInButton);
    updateLogInButtonImage();
}

void CommunityViewController::viewDidUnload()
{
    _logInButton.reset();
    _actionSheet.reset();
    VQViewController::viewDidUnload();
}

void CommunityViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    setTitle(Shell::localizedString("Community"));
    if (Play::playMenu().startMode)
        Play::playMenu().startMode(kFrontEndMode);
    updateLogInButtonImage();
}

void CommunityViewController::updateLogInButtonImage()
{
    // There is no button before viewDidLoad or after viewDidUnload, so a call at those times does
    // nothing.
    if (!_logInButton)
        return;
    const bool in = Play::PlayOnline::current().facebookConnected();
    _logInButton->setTitle(Shell::localizedString(in ? "SocialLoggedIn" : "SocialLogIn"), Kit::kStateNormal);
}

void CommunityViewController::open(const char* className, const char* nib)
{
    // The sound comes before the lookup, so a tap is heard even when no screen is returned and
    // nothing is pushed.
    selectSound();
    if (std::shared_ptr<Shell::VQViewController> next = Play::PlayOnline::screenByClass(className, nib, kClass))
        pushViewController(next, true);
}

void CommunityViewController::gotoLeaderboardList()
{
    // The visit is counted on the tap, before the screen is looked up; without a current progress
    // it goes uncounted and the screen still opens.
    if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
        progress->bumpCounter(kLeaderboardVisits);
    open("LeaderBoardViewerMainViewController", "LeaderBoardViewerMain");
}

void CommunityViewController::gotoEmailTellAFriend()
{
    if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
        progress->bumpSocial(Game::Progress::SC_TellAFriendCommunity);
    selectSound();
    Play::PlayOnline::current().emailTellAFriend(this);
}

void CommunityViewController::gotoCustomerSupport()
{
    if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
        progress->bumpSocial(Game::Progress::SC_ContactUsCommunity);
    selectSound();
    // The address has to outlive this method, because the sheet is answered only after it has
    // returned.
    _urlString = Shell::localizedString("CustomerSupportURL");
    _actionSheet = std::make_shared<Kit::ActionSheet>("");
    _actionSheet->addButton(Shell::localizedString(kOpenTitle));
    // The button added above is number 0, the number actionSheetClickedButtonAtIndex tests for;
    // adding another before it would break that match. The cancel index is taken from what
    // addButton returns, so it follows the order by itself.
    _actionSheet->setCancelButtonIndex(_actionSheet->addButton(Shell::localizedString(kCancelTitle)));
    // This screen owns the sheet and the sheet owns the closure, so a strong pointer here would
    // form a cycle that keeps both alive. If the screen has gone by the time of the answer, lock()
    // gives null and the tap is dropped.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    _actionSheet->delegate().clickedButtonAtIndex = [self](int32_t index) {
        if (auto s = std::static_pointer_cast<CommunityViewController>(self.lock()))
            s->actionSheetClickedButtonAtIndex(index);
    };
    _actionSheet->show(view() ? view()->window() : nullptr);
}

void CommunityViewController::actionSheetClickedButtonAtIndex(int32_t index)
{
    if (index == 0)
        openSafari();
}

void CommunityViewController::openSafari()
{
    if (_urlString.empty() || !formsUrl(_urlString) || !Shell::frontEnd().openURL)
        return;
    // The address is cleared only once the platform reports it opened; after a refusal it stays in
    // _urlString.
    if (Shell::frontEnd().openURL(_urlString))
        _urlString.clear();
}

void CommunityViewController::gotoVELT() { open("VELTAccountViewController", "VELTAccount"); }

} // namespace Vyx::Online
