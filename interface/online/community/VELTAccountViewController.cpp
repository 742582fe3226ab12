/*
 * Walks the player through VELT registration as a small state machine driven by scroll animations.
 * Each Done tap stores the current page's input, advances _menuState and scrolls back to the top;
 * when that animation ends, scrollViewDidEndScrollingAnimation reads the new state and slides in
 * the next page or starts the registration task. The task answers through a notification matched
 * by its id in _currentTask, and registrationEnded then sets the flag and shows the outcome. Input
 * is kept in this object and, when there are credentials, copied into them page by page.
 * Notifications are observed only between viewWillAppear and viewDidDisappear.
 */
#include "interface/online/community/VELTAccountViewController.h"

#include <atomic>

#include "game/online/AccountCredentials.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/online/community/AccountServices.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {

namespace {

// Null either when the service hook is unset or when the hook itself returns null, so each caller
// tests the result before it touches a field.
Game::AccountCredentials* credentials()
{
    return accountServices().credentials ? accountServices().credentials() : nullptr;
}

} // namespace

// The flag is held through a shared pointer so that work handed a copy of it can still read it
// after this screen is destroyed.
VELTAccountViewController::VELTAccountViewController() : _alive(std::make_shared<std::atomic<bool>>(true)) {}

VELTAccountViewController::~VELTAccountViewController()
{
    // The flag drops before the observer is removed and the members go, so work that consults it
    // from here on finds the screen gone.
    _alive->store(false);
    stopObserving();
}

void VELTAccountViewController::registerNibConnections(Kit::NibConnections& connections)
{
    AccountForm::registerNibConnections(connections);
    connections.outlet("veltRegisterView", _veltRegisterView);
    connections.outlet("veltRegisterButton", _veltRegisterButton);
    connections.action("veltRegisterClicked:", [this](Kit::Control&) { veltRegisterClicked(); });
    connections.action("doneButtonClicked:", [this](Kit::Control&) { doneButtonClicked(); });
}

void VELTAccountViewController::viewDidLoad()
{
    AccountForm::viewDidLoad();
    setRender3DBackground(false);
    setTitle(Shell::localizedString("VELT"));
    enableAccountHeader(true);
    if (_mainScrollView)
    {
        // Room for a page below the one shown: each new page comes in from there.
        const Kit::Rect f = _mainScrollView->frame();
        // With a frame 300 high the content is 600 high: a page placed at y = 300 fills the lower
        // half, and offset 300 brings it fully into view.
        _mainScrollView->setContentSize({f.size.width, f.size.height * 2});
        _mainScrollView->delegate().didEndScrollingAnimation = [this](Kit::ScrollView& s) {
            scrollViewDidEndScrollingAnimation(s);
        };
    }
}

void VELTAccountViewController::viewDidUnload()
{
    _veltRegisterView.reset();
    _veltRegisterButton.reset();
    AccountForm::viewDidUnload();
}

void VELTAccountViewController::viewWillAppear(bool animated)
{
    AccountForm::viewWillAppear(animated);
    if (_doneButton)
    {
        _doneButton->setHidden(true);
        _doneButton->setEnabled(false);
    }
    // Each appearance starts again from the e-mail state. showEmailNib relies on this, since it
    // shows the page without setting the state, and a result still queued from an earlier run is
    // then refused because the state is no longer kDone.
    _menuState = kEmailPage;
    if (_veltRegisterButton)
        _veltRegisterButton->setEnabled(true);
    // A second appearance without a disappearance between must not register twice, or the first id
    // would be lost and could not be removed.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            std::string(), [this](const Kit::Notification& n) { receiveOrbweaveMessage(n); });
}

void VELTAccountViewController::viewDidDisappear(bool animated)
{
    AccountForm::viewDidDisappear(animated);
    stopObserving();
}

void VELTAccountViewController::stopObserving()
{
    // The member is set to 0 as its old value is passed on, so the call from the destructor after
    // viewDidDisappear finds nothing left to remove.
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(std::exchange(_observer, 0));
}

void VELTAccountViewController::receiveOrbweaveMessage(const Kit::Notification& notification)
{
    const uint32_t task = uint32_t(notification.userInfo.integer("taskId"));
    // Id 0 means no task, both here and in startRegistration, so a notification without a usable
    // id cannot match an idle screen. Names other than the two results are dropped.
    if (task == 0 || task != _currentTask || (notification.name != kTaskDone && notification.name != kTaskFailed))
        return;
    const bool done = notification.name == kTaskDone;
    Play::runOnMain(_alive, [this, done, task] {
        // State and id are tested again when the closure runs, because the screen may have been
        // shown anew, or another task started, since the notification came in.
        if (_menuState == kDone && task == _currentTask)
            registrationEnded(done);
    }, true);
}

void VELTAccountViewController::veltRegisterClicked()
{
    if (_veltRegisterButton)
        _veltRegisterButton->setEnabled(false);
    // The account name goes into the VELT record at the start; startRegistration reads it from the
    // credentials again for the task.
    if (Game::AccountCredentials* account = credentials())
        copyVELTField(account->mVELTAccountName, account->getAccountName());
    showEmailNib();
}

void VELTAccountViewController::showEmailNib()
{
    insertOverlay(kEmailNib, _mainScrollView ? _mainScrollView->frame().size.height : 0, true);
    if (_doneButton)
        _doneButton->setHidden(false);
}

// Replaces whatever the scroll view holds with the page from the nib, placed at height y, and
// scrolls to it. The page is loaded first, so a failed load leaves the present content as it was.
void VELTAccountViewController::insertOverlay(const std::string& nib, float y, bool animated)
{
    if (!_mainScrollView || !loadPage(nib))
        return;
    // The loop runs over a copy of the child list, since removeFromSuperview changes the list that
    // subviews() reports.
    for (const std::shared_ptr<Kit::View>& child : std::vector(_mainScrollView->subviews()))
        child->removeFromSuperview();
    if (!_loadedView)
        return;
    _mainScrollView->addSubview(_loadedView);
    _mainScrollView->setHidden(false);
    Kit::Rect f = _loadedView->frame();
    f.origin = {0, y};
    _loadedView->setFrame(f);
    // When this scroll ends the offset is y, not 0, so the end-of-animation handler ignores it.
    // Only the scroll back to the top advances the flow.
    _mainScrollView->setContentOffset({0, y}, animated);
}

// Handlers are chosen by nib name because the e-mail and password pages share _primaryTextField
// but need different checks. kRegisteredNib matches no branch, so the confirmation page gets no
// field handlers here.
void VELTAccountViewController::wireFields(const std::string& page)
{
    using K = Kit::ControlEvent;
    if (page == kEmailNib)
    {
        onField(_primaryTextField, K::kEditingChanged, &AccountForm::emailBoxChanged);
        onField(_primaryTextField, K::kEditingDidEndOnExit, &AccountForm::doneEditing);
    }
    else if (page == kDateNib)
    {
        onField(_monthTextField, K::kEditingDidEnd, &AccountForm::doneEditingMonth);
        onField(_dayTextField, K::kEditingDidEnd, &AccountForm::doneEditingDay);
        onField(_yearTextField, K::kEditingDidEnd, &AccountForm::doneEditingYear);
    }
    else if (page == kPasswordNib)
    {
        onField(_primaryTextField, K::kEditingDidBegin, [this](Kit::TextField&) { veltBeginEditingPassword(); });
        onField(_primaryTextField, K::kEditingChanged, &AccountForm::veltCreatePasswordBoxChanged);
        onField(_secondaryTextField, K::kEditingChanged, &AccountForm::veltVerifyCreatePasswordBoxChanged);
        onField(_primaryTextField, K::kEditingDidEndOnExit, &AccountForm::doneEditing);
        onField(_secondaryTextField, K::kEditingDidEndOnExit, &AccountForm::doneEditing);
    }
}

void VELTAccountViewController::doneButtonClicked()
{
    Game::AccountCredentials* account = credentials();
    const std::string primary = _primaryTextField ? _primaryTextField->text() : std::string();
    // The state moves on before the scroll below starts, because the handler at the end of that
    // scroll picks the next page from it. A state outside the three input pages stores nothing.
    switch (_menuState)
    {
    case kEmailPage:
        _email = primary;
        if (account)
            copyVELTField(account->mVELTEmailAddress, _email);
        _menuState = kDatePage;
        break;
    case kDatePage:
        // Each field exactly as typed: 1990, 3 and 7 give 1990-3-7.
        _age = (_yearTextField ? _yearTextField->text() : "") + "-" + (_monthTextField ? _monthTextField->text() : "") +
               "-" + (_dayTextField ? _dayTextField->text() : "");
        if (account)
            copyVELTField(account->mVELTDateOfBirth, _age);
        _menuState = kPasswordPage;
        break;
    case kPasswordPage:
        _password = primary;
        if (account)
            copyVELTField(account->mVELTPassword, _password);
        _menuState = kRegistering;
        break;
    default:
        break;
    }
    if (_mainScrollView)
        _mainScrollView->setContentOffset({0, 0}, true);
}

void VELTAccountViewController::scrollViewDidEndScrollingAnimation(Kit::ScrollView& scroll)
{
    // The page that slid in ends at a non-zero offset and must not trigger another step; only a
    // return to the top gets past this.
    if (scroll.contentOffset().y != 0)
        return;
    const float y = _mainScrollView ? _mainScrollView->frame().size.height : 0;
    switch (_menuState)
    {
    case kDatePage:
        insertOverlay(kDateNib, y, true);
        break;
    case kPasswordPage:
        insertOverlay(kPasswordNib, y, true);
        break;
    case kRegistering:
        startRegistration();
        break;
    default:
        break;
    }
    // Done is switched off for the page that has just been inserted, whose fields are not yet
    // filled in. The e-mail page does not come through here: viewWillAppear has already disabled
    // the button for it.
    enableDone(false);
}

void VELTAccountViewController::startRegistration()
{
    Game::AccountCredentials* account = credentials();
    const std::string name = account ? account->getAccountName() : "";
    // The cut strings are named locals so that the pointers from c_str() stay valid for the whole
    // call below.
    const std::string email = cutToVELTField(_email), age = cutToVELTField(_age), password = cutToVELTField(_password);
    _currentTask = accountServices().startRegisterVELTAccount
                       ? accountServices().startRegisterVELTAccount(email.c_str(), age.c_str(), password.c_str(), name.c_str())
                       : 0;
    // registrationEnded is reached from a notification only in this state, so it must be set
    // before the main-thread closure runs.
    _menuState = kDone;
    // Registered only on the task's Done: with no task started the screen no longer claims
    // success.
    if (_currentTask == 0)
        registrationEnded(false);
}

void VELTAccountViewController::registrationEnded(bool done)
{
    Game::AccountCredentials* account = credentials();
    // The flag is written for both outcomes, so a failure also clears one left from before. Only
    // success goes on to save the account and show the confirmation page.
    if (account)
        account->mVELTRegistered = done;
    if (!done)
    {
        // The delegate's OK button does only what it is given: with no action the notice
        // never closed.
        if (Play::playMenu().showOkPopUp)
            Play::playMenu().showOkPopUp(Shell::localizedString(kUnavailableText), [] {
                // The closure captures nothing, so the notice can still be dismissed after this
                // screen is gone, and each hook is tested at the moment OK is pressed.
                if (Play::playMenu().playSelectSound)
                    Play::playMenu().playSelectSound();
                if (Play::playMenu().closePopUp)
                    Play::playMenu().closePopUp();
            });
        return;
    }
    if (accountServices().saveAccountInfo)
        accountServices().saveAccountInfo();
    insertOverlay(kRegisteredNib, _mainScrollView ? _mainScrollView->frame().size.height : 0, true);
}

} // namespace Vyx::Online
