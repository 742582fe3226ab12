#include "interface/online/boards/LeaderboardNameViewController.h"

#include <vector>

#include "game/online/AccountCredentials.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/view/Label.h"
#include "interface/online/boards/BoardParts.h"
#include "interface/online/boards/BoardServices.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "platform/text/vxt.h"

namespace Vyx::Online {

namespace {

constexpr const char* kCreateDone = "OrbweaveCreateAccountTaskDone";
constexpr const char* kCreateFailed = "OrbweaveCreateAccountTaskFailed";

bool nameCharacter(char32_t c) { return c == '_' || c == '.' || c == '-' || vxt::isAlphanumeric(c); }

Game::AccountCredentials* credentials() { return Game::AccountCredentials::getInstance(); }

void setFlags(bool anonymous, bool valid)
{
    if (Game::AccountCredentials* account = credentials())
        account->mAnonymousAccount = anonymous, account->mValidAccount = valid;
}

void restoreName(const std::string& name)
{
    if (Game::AccountCredentials* account = credentials())
        account->setAccountName(name.c_str());
}

// The old account goes and the scores go up again under the new name. A creation that went
// out under the old name (the typed one was not taken) made the player's account itself:
// deleting that name deleted it.
void retireOldAccount(const std::string& anonymousName)
{
    if (Game::AccountCredentials* account = credentials(); account && anonymousName == account->getAccountName())
        return;
    BoardServices& s = boardServices();
    if (s.deleteAccount)
        s.deleteAccount(anonymousName);
    if (s.queueAllSongScores)
        s.queueAllSongScores();
}

} // namespace

bool isValidLeaderboardName(const std::string& name)
{
    const std::string_view text(name);
    if (!vxt::isValidUtf8(text))
        return false;
    size_t characters = 0;
    for (size_t at = 0; at < text.size(); ++characters)
        if (!nameCharacter(vxt::nextCodePoint(text, at)))
            return false;
    return characters >= LeaderboardNameViewController::kMinimumName;
}

std::string cutLeaderboardName(const std::string& name)
{
    const std::string text = vxt::sanitizeUtf8(name);
    size_t at = 0;
    for (size_t kept = 0; at < text.size() && kept < LeaderboardNameViewController::kLongestName; ++kept)
        vxt::nextCodePoint(text, at);
    return at < text.size() ? text.substr(0, at) : name;
}

// ---- the name screen ---------------------------------------------------------------------

LeaderboardNameViewController::~LeaderboardNameViewController() { stopObserving(); }

void LeaderboardNameViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("accountNameTextField", _accountNameTextField);
    connections.outlet("doneButton", _doneButton);
    connections.outlet("emailCheckImg", _emailCheckImg);
    connections.action("registerPressed", [this](Kit::Control&) { registerPressed(); });
}

void LeaderboardNameViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("Leaderboards"));
    observe();
    if (_doneButton)
        _doneButton->setEnabled(false);
    if (_emailCheckImg)
        _emailCheckImg->setEnabled(false);
    if (_accountNameTextField)
    {
        _accountNameTextField->addTarget(Kit::kEditingChanged, [this](Kit::Control&, Kit::ControlEvent) { emailBoxChanged(); });
        _accountNameTextField->addTarget(Kit::kEditingDidEndOnExit,
                                         [this](Kit::Control&, Kit::ControlEvent) { doneChangingAccountName(); });
    }
}

void LeaderboardNameViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    stopObserving();
    _accountNameTextField.reset();
    _doneButton.reset();
    _emailCheckImg.reset();
}

void LeaderboardNameViewController::observe()
{
    stopObserving();
    _observer = Kit::NotificationCentre::defaultCentre().addObserver(
        std::string(), [this](const Kit::Notification& n) { receiveOrbweaveMessage(n); });
}

void LeaderboardNameViewController::stopObserving()
{
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
}

void LeaderboardNameViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    if (boardServices().disconnect)
        boardServices().disconnect();
    observe();
}

void LeaderboardNameViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    if (boardServices().login)
        boardServices().login();
}

void LeaderboardNameViewController::viewDidDisappear(bool animated)
{
    // Observing stops first: a result being delivered now is handled before the choice.
    stopObserving();
    // Only a Done creation retires the old account; one still pending is followed by a
    // helper, so a failure after the screen went keeps the old account and its scores
    // (decision 1934).
    if (_anonymousName && _created)
        retireOldAccount(*_anonymousName);
    else if (_anonymousName && _currOrbweaveTask)
        PendingNameChange::keep(_currOrbweaveTask.load(), *_anonymousName);
    _anonymousName.reset();
    _created = false;
    VQViewController::viewDidDisappear(animated);
}

void LeaderboardNameViewController::emailBoxChanged()
{
    if (!_accountNameTextField)
        return;
    const std::string text = _accountNameTextField->text();
    const bool valid = isValidLeaderboardName(text);
    if (_emailCheckImg)
        _emailCheckImg->setEnabled(valid);
    if (_doneButton)
        _doneButton->setEnabled(valid);
    const std::string cut = cutLeaderboardName(text);
    if (cut != text)
        _accountNameTextField->setText(cut);
}

void LeaderboardNameViewController::doneChangingAccountName()
{
    if (_accountNameTextField)
        _accountNameTextField->resignFirstResponder();
}

void LeaderboardNameViewController::registerPressed()
{
    Play::playMenu().playSelectSound();
    Game::AccountCredentials* account = credentials();
    if (!account)
        return;
    // Pressed again while an attempt is pending: the name held before the first attempt stays
    // the one to restore and retire (the current name is that attempt's, with no account yet).
    if (!_anonymousName)
        _anonymousName = account->getAccountName();
    _created = false;
    // 6 to 63 characters are taken; a longer name leaves the old one (the request goes out
    // under it).
    account->setAccountName(_accountNameTextField ? _accountNameTextField->text().c_str() : "");
    _currOrbweaveTask = boardServices().createAccount ? boardServices().createAccount() : 0;
    if (!_currOrbweaveTask)
    {
        // Nothing started, so nothing will end: the old name stays the account's.
        restoreName(*_anonymousName);
        _anonymousName.reset();
    }
}

void LeaderboardNameViewController::receiveOrbweaveMessage(const Kit::Notification& n)
{
    const uint32_t current = _currOrbweaveTask.load();
    if (!current || n.userInfo.integer("taskId", -1) != int64_t(current))
        return;
    if (n.name == kCreateDone)
    {
        onMainAndWait([this] { handleCreateAccountSucceed(); });
        // Saved from the delivering thread, after the main thread's work: there the save waited
        // for the game's pass to end, and the pass for that work (a deadlock in the window).
        if (boardServices().saveAccountInfo)
            boardServices().saveAccountInfo();
    }
    else if (n.name == kCreateFailed)
        onMainAndWait([this] { handleCreateAccountFail(); });
}

void LeaderboardNameViewController::handleCreateAccountSucceed()
{
    setFlags(false, true);
    _created = true;
    Play::playMenu().showOkPopUp(Shell::localizedString("Successfully registered Leaderboard name."),
                                 [this] { closePopUpAndGoBackToLeaderboards(); });
}

void LeaderboardNameViewController::handleCreateAccountFail()
{
    setFlags(true, false);
    if (_anonymousName)
        restoreName(*_anonymousName);
    _anonymousName.reset();
    _created = false;
    Play::playMenu().showOkPopUp(Shell::localizedString("Sorry, that name cannot be used. Please enter a different name."),
                                 [this] { closePopUp(); });
}

void LeaderboardNameViewController::closePopUp()
{
    Play::playMenu().playSelectSound();
    Play::playMenu().closePopUp();
}

void LeaderboardNameViewController::closePopUpAndGoBackToLeaderboards()
{
    VQViewController::back();
    Play::playMenu().closePopUp();
}

// ---- the attempts that outlive their screen ----------------------------------------------

namespace {

struct Pending
{
    uint32_t taskId = 0;
    std::string anonymousName;
    int32_t observer = 0;
};

// Main thread only (the observers hop there before they look).
std::vector<std::shared_ptr<Pending>>& pendings()
{
    static std::vector<std::shared_ptr<Pending>> all;
    return all;
}

void drop(const std::shared_ptr<Pending>& p)
{
    std::vector<std::shared_ptr<Pending>>& all = pendings();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (*it == p)
        {
            Kit::NotificationCentre::defaultCentre().removeObserver(p->observer);
            all.erase(it);
            return;
        }
}

void settle(const std::shared_ptr<Pending>& p, bool done)
{
    if (done)
    {
        setFlags(false, true);
        if (boardServices().saveAccountInfo)
            boardServices().saveAccountInfo();
        retireOldAccount(p->anonymousName);
    }
    else
    {
        setFlags(true, false);
        restoreName(p->anonymousName);
        // The screen's log-in went out under the name that was refused.
        if (boardServices().login)
            boardServices().login();
    }
}

} // namespace

void PendingNameChange::keep(uint32_t taskId, std::string anonymousName)
{
    auto p = std::make_shared<Pending>();
    p->taskId = taskId;
    p->anonymousName = std::move(anonymousName);
    std::weak_ptr<Pending> weak = p;
    p->observer = Kit::NotificationCentre::defaultCentre().addObserver(std::string(), [weak](const Kit::Notification& n) {
        const bool done = n.name == kCreateDone;
        if (!done && n.name != kCreateFailed)
            return;
        const int64_t id = n.userInfo.integer("taskId", -1);
        onMainAndWait([weak, id, done] {
            std::shared_ptr<Pending> held = weak.lock();
            if (!held || id != int64_t(held->taskId))
                return;
            drop(held);
            settle(held, done);
        });
    });
    pendings().push_back(std::move(p));
}

size_t PendingNameChange::pendingCount() { return pendings().size(); }

void PendingNameChange::forgetAll()
{
    while (!pendings().empty())
        drop(pendings().front());
}

// ---- the player profile ------------------------------------------------------------------

void PlayerProfileViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("playerNameLabel", _playerNameLabel);
}

void PlayerProfileViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setRender3DBackground(false);
    setTitle(Shell::localizedString("Player Profile"));
    if (_playerNameLabel)
        _playerNameLabel->setText(_playerName);
}

void PlayerProfileViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    _playerNameLabel.reset();
}

} // namespace Vyx::Online
