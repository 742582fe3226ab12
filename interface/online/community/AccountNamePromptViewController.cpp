/*
 * Runs an account screen as a chain of nib pages in three scroll views: main page, footer and
 * overlay form. A page change is two animated scrolls: the first moves the old page out of sight,
 * and its end callback loads the next nib and scrolls back. What Done, OK and Yes do is kept in
 * small integers (_doneBehavior, _okBehavior, _yesBehavior) that are set along with the page or
 * pop-up they go with. Account work runs through optional callbacks in accountServices(); results
 * come back as notifications, matched against _task and handled on the main thread.
 */
#include "interface/online/community/AccountNamePromptViewController.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveTask.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {

namespace {

using K = Kit::ControlEvent;

std::string localized(const std::string& key) { return Shell::localizedString(key); }

void removeSubviews(Kit::View* view)
{
    if (!view)
        return;
    // Walks a copy, because removing a child changes the view's own list. The copied pointers also
    // keep a child alive through its removal.
    for (const std::shared_ptr<Kit::View>& child : std::vector(view->subviews()))
        child->removeFromSuperview();
}

// Every "%@" of the text replaced by the value.
std::string fillPlaceholders(std::string text, const std::string& value)
{
    // The search goes on behind the inserted value, so a value that holds "%@" is not filled
    // again. With "Hi %@!" and the value "a%@" the match is at 3, the text becomes "Hi a%@!" and
    // the search resumes at 6, on the "!".
    for (size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + value.size()))
        text.replace(at, 2, value);
    return text;
}

// This and the two setters below accept an outlet that no page has bound, so callers need not test
// for one.
void setHidden(const std::shared_ptr<Kit::View>& view, bool hidden)
{
    if (view)
        view->setHidden(hidden);
}

void setEnabled(const std::shared_ptr<Kit::Button>& button, bool on)
{
    if (button)
        button->setEnabled(on);
}

void setText(const std::shared_ptr<Kit::Label>& label, const std::string& text)
{
    if (label)
        label->setText(text);
}

} // namespace

// The flag is shared so that it can outlive the screen: a delivery on its way to the main thread
// holds its own reference.
AccountNamePromptViewController::AccountNamePromptViewController()
    : _alive(std::make_shared<std::atomic<bool>>(true))
{
}

AccountNamePromptViewController::~AccountNamePromptViewController()
{
    // Cleared before the observer goes, so a delivery still under way finds the screen marked as
    // gone.
    _alive->store(false);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
}

void AccountNamePromptViewController::registerNibConnections(Kit::NibConnections& connections)
{
    // The base binds the outlets shared by the form pages; the ones below belong to this screen's
    // pages and pop-up.
    AccountForm::registerNibConnections(connections);
    connections.outlet("footerScrollView", _footerScrollView);
    connections.outlet("overlayScrollView", _overlayScrollView);
    connections.outlet("messageLabel", _messageLabel);
    connections.outlet("veltButton", _veltButton);
    connections.outlet("veltIconButton", _veltIconButton);
    connections.outlet("facebookButton", _facebookButton);
    connections.outlet("facebookIconButton", _facebookIconButton);
    connections.outlet("twitterButton", _twitterButton);
    connections.outlet("twitterIconButton", _twitterIconButton);
    connections.outlet("facebookPublisherView", _facebookPublisherView);
    connections.outlet("twitterPublisherView", _twitterPublisherView);
    connections.outlet("facebookPublishButton", _facebookPublishButton);
    connections.outlet("twitterPublishButton", _twitterPublishButton);
    connections.outlet("facebookActionLabel", _facebookActionLabel);
    connections.outlet("facebookBylineLabel", _facebookBylineLabel);
    connections.outlet("twitterActionLabel", _twitterActionLabel);
    connections.outlet("twitterBylineLabel", _twitterBylineLabel);
    connections.outlet("popUpIconImage", _popUpIconImage);
    connections.outlet("popUpUserNameLabel", _popUpUserNameLabel);
    connections.outlet("popUpMessageLabel", _popUpMessageLabel);
    // The strings have to match the action names in the nibs. A page load connects them anew, as
    // the screen is the owner.
    connections.action("doneFooterButtonHit:", [this](Kit::Control&) { doneFooterButtonHit(); });
    connections.action("okFooterButtonHit:", [this](Kit::Control&) { okFooterButtonHit(); });
    connections.action("noThanksFooterButtonHit:", [this](Kit::Control&) { noThanksFooterButtonHit(); });
    connections.action("yesPopUpButtonHit:", [this](Kit::Control&) { yesPopUpButtonHit(); });
    connections.action("noPopUpButtonHit:", [this](Kit::Control&) { noPopUpButtonHit(); });
    connections.action("okPopUpButtonHit:", [this](Kit::Control&) { okPopUpButtonHit(); });
    connections.action("confirmRecoverPassword:", [this](Kit::Control&) { confirmRecoverPassword(); });
    connections.action("facebookPublishButtonHit:", [this](Kit::Control&) { facebookPublishButtonHit(); });
    connections.action("twitterPublishButtonHit:", [this](Kit::Control&) { twitterPublishButtonHit(); });
    // Takes the sender because the link and icon buttons of three networks share this action.
    connections.action("selectAccountLinkButton:", [this](Kit::Control& sender) { selectAccountLinkButton(sender); });
}

Game::AccountCredentials* AccountNamePromptViewController::credentials() const
{
    // Null when the service is not set or has no account; callers test the result.
    return accountServices().credentials ? accountServices().credentials() : nullptr;
}

void AccountNamePromptViewController::save()
{
    if (accountServices().saveAccountInfo)
        accountServices().saveAccountInfo();
}

// Reads the field bound last, so the same call gives a name, an e-mail or a password depending on
// the page. Read it before any step that loads another page.
std::string AccountNamePromptViewController::primaryText() const
{
    return _primaryTextField ? _primaryTextField->text() : std::string();
}

// ---- life cycle ----------------------------------------------------------------------------

void AccountNamePromptViewController::viewDidLoad()
{
    AccountForm::viewDidLoad();
    setRender3DBackground(false);
    setTitle(localized("Account"));
    // No task pending and no network chosen: a reloaded view starts the flow from the beginning.
    _task = 0;
    _network = SocialNetwork::None;
    if (_mainScrollView)
    {
        const Kit::Size s = _mainScrollView->frame().size;
        // Twice the height gives a visible half and a spare half. With a frame 400 tall the
        // content is 800: offset 0 shows the page, offset 400 the empty half where the page is
        // swapped unseen.
        _mainScrollView->setContentSize({s.width, s.height * 2});
        _mainScrollView->delegate().didEndScrollingAnimation = [this](Kit::ScrollView& v) { mainScrollEnded(v); };
    }
    if (_footerScrollView)
    {
        const Kit::Size s = _footerScrollView->frame().size;
        _footerScrollView->setContentSize({s.width, s.height * 2});
        // The end-of-scroll callbacks drive the page changes; without them a transition would stop
        // at the empty half.
        _footerScrollView->delegate().didEndScrollingAnimation = [this](Kit::ScrollView& v) { footerScrollEnded(v); };
    }
    if (_overlayScrollView)
    {
        // Copies the main view's content size, so it has to come after that size is set above.
        if (_mainScrollView)
            _overlayScrollView->setContentSize(_mainScrollView->contentSize());
        _overlayScrollView->setHidden(true);
        _overlayScrollView->delegate().didEndScrollingAnimation = [this](Kit::ScrollView& v) { overlayScrollEnded(v); };
    }
    // Lets mainScrollEnded swap pages. It is turned off while an overlay form is open.
    _enableMainReturn = true;
    // Comes before initFirstScreen, which turns the header on again for a valid account.
    enableAccountHeader(false);
    initFirstScreen();
}

void AccountNamePromptViewController::viewDidUnload()
{
    _footerScrollView.reset(), _overlayScrollView.reset();
    _messageLabel.reset(), _facebookActionLabel.reset(), _facebookBylineLabel.reset();
    _twitterActionLabel.reset(), _twitterBylineLabel.reset(), _popUpUserNameLabel.reset(), _popUpMessageLabel.reset();
    _veltButton.reset(), _veltIconButton.reset(), _facebookButton.reset(), _facebookIconButton.reset();
    _twitterButton.reset(), _twitterIconButton.reset(), _facebookPublishButton.reset(), _twitterPublishButton.reset();
    _facebookPublisherView.reset(), _twitterPublisherView.reset();
    _popUpIconImage.reset();
    // The shared outlets, among them _loadedView, are released by the base.
    AccountForm::viewDidUnload();
}

void AccountNamePromptViewController::viewWillAppear(bool animated)
{
    AccountForm::viewWillAppear(animated);
    // Zero means not registered, so appearing twice in a row adds no second observer.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            std::string(), [this](const Kit::Notification& n) { receiveOrbweaveMessage(n); });
}

void AccountNamePromptViewController::viewDidDisappear(bool animated)
{
    AccountForm::viewDidDisappear(animated);
    // The id is zeroed as it is handed over, so the next appearance registers again and the
    // destructor does not remove it twice.
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(std::exchange(_observer, 0));
}

// Puts up the first page without scrolling: the hub for a valid account, where Done is behaviour
// 1, or the name page, where Done is behaviour 0 and creates the account.
void AccountNamePromptViewController::initFirstScreen()
{
    Game::AccountCredentials* account = credentials();
    const bool valid = account && account->mValidAccount;
    _nextMainNib = valid ? kHubNib : kNameNib;
    _doneBehavior = valid ? 1 : 0;
    insertNextMainNib();
    if (valid)
    {
        enableAccountHeader(true);
        updatePublishingViews();
    }
    // The footer loads after the main page, so _loadedView is the footer's view from here on.
    _nextFooterNib = kFooterDone;
    insertNextFooterNib();
    // insertNextFooterNib puts the footer at y equal to its own height, so the scroll view jumps
    // there. A footer 60 tall sits at y 60 and is shown at offset 60.
    if (_footerScrollView && _loadedView)
        _footerScrollView->setContentOffset({0, _loadedView->frame().size.height}, false);
    // Done is set last because the footer load can bind a new button. On the name page it stays
    // off until the name has an accepted length.
    enableDone(valid);
}

// ---- transitions ---------------------------------------------------------------------------

void AccountNamePromptViewController::startScrollTransition(const std::string& mainNib, const std::string& footerNib)
{
    // The names are kept for the end callbacks, which load the pages once the old ones are out of
    // sight. The main view leaves towards its lower half and the footer towards offset 0, since
    // their pages rest in opposite halves.
    _nextMainNib = mainNib;
    _nextFooterNib = footerNib;
    if (_mainScrollView)
        _mainScrollView->setContentOffset({0, _mainScrollView->frame().size.height}, true);
    if (_footerScrollView)
        _footerScrollView->setContentOffset({0, 0}, true);
}

// Runs twice in a page change. At the lower half it loads the page and scrolls back; at offset 0
// it has just the publishing views left to refresh.
void AccountNamePromptViewController::mainScrollEnded(Kit::ScrollView& scroll)
{
    // The flag is off while an overlay form is open: the hub was then scrolled to show the chosen
    // row, and the end of that scroll must not replace the page.
    if (scroll.contentOffset().y != 0 && _enableMainReturn)
    {
        insertNextMainNib();
        scroll.setContentOffset({0, 0}, true);
    }
    // A hub page just loaded has nib texts in its labels, so they are filled from the account
    // here.
    updatePublishingViews();
}

void AccountNamePromptViewController::footerScrollEnded(Kit::ScrollView& scroll)
{
    // The footer rests at its frame height, the reverse of the main view, so a non-zero offset
    // means it has arrived. This also ends the cycle after the scroll back below.
    if (scroll.contentOffset().y != 0)
        return;
    insertNextFooterNib();
    scroll.setContentOffset({0, scroll.frame().size.height}, true);
}

void AccountNamePromptViewController::insertNextMainNib()
{
    // Only the new page's label shows the notice.
    _messageLabel.reset();
    // The old page is removed only after the new one has loaded, so a failed load leaves it in
    // place.
    if (!_mainScrollView || !loadPage(_nextMainNib) || !_loadedView)
        return;
    removeSubviews(_mainScrollView.get());
    Kit::Rect f = _loadedView->frame();
    f.origin = {0, 0};
    _loadedView->setFrame(f);
    _mainScrollView->addSubview(_loadedView);
    // The text is a localization key set by showNotice. A page without a message label ignores it.
    if (_messageLabel && !_textToDisplay.empty())
        _messageLabel->setText(localized(_textToDisplay));
}

void AccountNamePromptViewController::insertNextFooterNib()
{
    if (!_footerScrollView || !loadPage(_nextFooterNib) || !_loadedView)
        return;
    removeSubviews(_footerScrollView.get());
    Kit::Rect f = _loadedView->frame();
    // Placed one page height down, with the empty half above. footerScrollEnded scrolls by the
    // frame height, so a footer page has to be as tall as its scroll view to line up.
    f.origin = {0, f.size.height};
    _loadedView->setFrame(f);
    _footerScrollView->addSubview(_loadedView);
}

void AccountNamePromptViewController::insertOverlay(const std::string& nib, float y)
{
    // A form's checks and fields are its own: none carried over from the last form.
    _usernameCheckImage.reset(), _passwordCheckImage.reset();
    if (!_overlayScrollView || !loadPage(nib) || !_loadedView)
        return;
    removeSubviews(_overlayScrollView.get());
    Kit::Rect f = _loadedView->frame();
    f.origin = {0, f.size.height};
    _loadedView->setFrame(f);
    _overlayScrollView->addSubview(_loadedView);
    _overlayScrollView->setHidden(false);
    // Slides the form in. y has to differ from 0, because overlayScrollEnded reads offset 0 as a
    // form that has left.
    _overlayScrollView->setContentOffset({0, y}, true);
}

// The offset that puts the top of a form right under the chosen button. With an overlay 400 tall,
// a header ending at 50 and a button 40 tall it is 400 - 90 + 10 = 320, so a form 400 tall starts
// at 80 on screen. The 10 matches the one in selectAccountLinkButton.
float AccountNamePromptViewController::formPosition(float buttonHeight) const
{
    const float overlay = _overlayScrollView ? _overlayScrollView->frame().size.height : 0;
    const Kit::Rect header = _accountHeaderImageView ? _accountHeaderImageView->frame() : Kit::Rect();
    return overlay - (header.origin.y + header.size.height + buttonHeight) + 10;
}

void AccountNamePromptViewController::overlayScrollEnded(Kit::ScrollView& scroll)
{
    // A form that has slid into place stops at a non-zero offset and needs nothing more.
    if (scroll.contentOffset().y != 0)
        return;
    const float veltHeight = _veltButton ? _veltButton->frame().size.height : 0;
    // The VELT forms follow one another here: Done scrolls the form out but leaves the behaviour,
    // and this step turns 4 (e-mail) into 5 (date), or 5 into 6 (password), and brings in the next
    // form.
    if (_doneBehavior == 4 || _doneBehavior == 5)
    {
        const bool date = _doneBehavior == 4;
        _doneBehavior = date ? 5 : 6;
        insertOverlay(date ? kVELTDateNib : kVELTPasswordNib, formPosition(veltHeight));
        // The new form starts with Done off; its field handlers turn it on.
        enableDone(false);
        return;
    }
    // With any other behaviour the form is closing, so the overlay is emptied and hidden and no
    // longer covers the hub.
    removeSubviews(&scroll);
    scroll.setHidden(true);
}

// Opens the form of the pressed network: the hub scrolls so that its row stays in view and the
// overlay slides in below it. Either button of a row does the same.
void AccountNamePromptViewController::selectAccountLinkButton(Kit::Control& sender)
{
    Kit::Control* s = &sender;
    SocialNetwork network = SocialNetwork::None;
    std::shared_ptr<Kit::Button> link, icon;
    if (s == _veltButton.get() || s == _veltIconButton.get())
        network = SocialNetwork::VELT, link = _veltButton, icon = _veltIconButton;
    else if (s == _facebookButton.get() || s == _facebookIconButton.get())
        network = SocialNetwork::Facebook, link = _facebookButton, icon = _facebookIconButton;
    else if (s == _twitterButton.get() || s == _twitterIconButton.get())
        network = SocialNetwork::Twitter, link = _twitterButton, icon = _twitterIconButton;
    else
        return;
    if (_mainScrollView && sender.superview())
    {
        const Kit::Rect header = _accountHeaderImageView ? _accountHeaderImageView->frame() : Kit::Rect();
        // Brings the top of the row 10 above the bottom of the header. With a row at y 200 and a
        // header ending at 50 the offset is 160, so the row shows at 40 and a button 40 tall at
        // its top ends at 80, where the form begins.
        _mainScrollView->setContentOffset(
            {0, sender.superview()->frame().origin.y - (header.origin.y + header.size.height) + 10}, true);
    }
    // Both buttons of the row stay off while its form is open; resetSocialNetworkViewer turns them
    // on again.
    setEnabled(link, false);
    setEnabled(icon, false);
    _network = network;
    // VELT starts the chain of three forms at 4; Facebook and Twitter have one form, behaviour 2.
    _doneBehavior = network == SocialNetwork::VELT ? 4 : 2;
    // Has to be off by the time the row's scroll ends, or mainScrollEnded would load a new page
    // over the hub.
    _enableMainReturn = false;
    enableDone(false);
    insertOverlay(network == SocialNetwork::VELT ? kVELTEmailNib : kNetworkNib, formPosition(sender.frame().size.height));
}

// Closes the overlay and brings the hub back. It can load a page, so callers read the fields they
// need first. _network stays set, as handleAuthenticatedMessage still tests it.
void AccountNamePromptViewController::resetSocialNetworkViewer()
{
    // Set before the call to mainScrollEnded below, which would otherwise neither load the hub nor
    // scroll back.
    _enableMainReturn = true;
    // Also set before the overlay scrolls out: left at 4 or 5, overlayScrollEnded would bring in
    // the next form instead of closing.
    _doneBehavior = 1;
    _nextMainNib = kHubNib;
    // The hub is still shifted to the chosen row, so this acts as if a page change had reached its
    // halfway point: hub loaded, then scrolled to 0.
    if (_mainScrollView && _mainScrollView->contentOffset().y != 0)
        mainScrollEnded(*_mainScrollView);
    if (_overlayScrollView)
        _overlayScrollView->setContentOffset({0, 0}, true);
    // Comes after the possible reload, so it reaches the buttons bound now.
    for (const auto& b : {_veltButton, _veltIconButton, _facebookButton, _facebookIconButton, _twitterButton, _twitterIconButton})
        setEnabled(b, true);
    updatePublishingViews();
}

// Shows the account's flags on the hub. Without an account both networks count as not linked. It
// may run on any page, as missing outlets are skipped.
void AccountNamePromptViewController::updatePublishingViews()
{
    Game::AccountCredentials* account = credentials();
    const bool facebook = account && account->mValidFacebookAccount;
    const bool twitter = account && account->mValidTwitterAccount;
    setHidden(_facebookPublisherView, !facebook);
    setHidden(_twitterPublisherView, !twitter);
    // Highlighted means publishing is off, hence the negation.
    if (_facebookPublishButton)
        _facebookPublishButton->setHighlighted(account && !account->mPublishToFacebook);
    if (_twitterPublishButton)
        _twitterPublishButton->setHighlighted(account && !account->mPublishToTwitter);
    setText(_facebookActionLabel, localized(facebook ? "EDIT ACCOUNT" : "ADD ACCOUNT"));
    // The account is not null where its name is read, because facebook is true only with an
    // account; the same goes for twitter below.
    setText(_facebookBylineLabel, facebook ? account->getFacebookAccountName() : localized("To Share With Friends!"));
    setText(_twitterActionLabel, localized(twitter ? "EDIT ACCOUNT" : "ADD ACCOUNT"));
    setText(_twitterBylineLabel, twitter ? account->getTwitterAccountName() : localized("To Share With Friends!"));
}

// ---- fields --------------------------------------------------------------------------------

void AccountNamePromptViewController::wireFields(const std::string& page)
{
    // Each field this load bound is new: the handlers go to it once.
    if (page == kFooterDone || page == kFooterOK || page == kFooterNoThanksOK || page == kLinkedPopUp ||
        page == kNoticeNib || page == kHubNib)
        return;
    // The pages sent back above get no field handlers. Wiring on their load could add a second set
    // to a field still bound from an earlier page.
    onField(_primaryTextField, K::kEditingDidEnd, [this](Kit::TextField& f) { textFieldDidEndEditing(f); });
    onField(_primaryTextField, K::kEditingDidEndOnExit, &AccountForm::doneEditing);
    onField(_secondaryTextField, K::kEditingDidEndOnExit, &AccountForm::doneEditing);
    if (page == kNetworkNib)
    {
        onField(_primaryTextField, K::kEditingChanged, [this](Kit::TextField& f) { usernameBoxChanged(f); });
        onField(_secondaryTextField, K::kEditingChanged, [this](Kit::TextField& f) { passwordBoxChanged(f); });
    }
    else if (page == kVELTEmailNib)
        onField(_primaryTextField, K::kEditingChanged, &AccountForm::emailBoxChanged);
    else if (page == kVELTDateNib)
    {
        // Dates are tested when editing ends, not at each key, so a half-typed value is not
        // judged.
        onField(_monthTextField, K::kEditingDidEnd, &AccountForm::doneEditingMonth);
        onField(_dayTextField, K::kEditingDidEnd, &AccountForm::doneEditingDay);
        onField(_yearTextField, K::kEditingDidEnd, &AccountForm::doneEditingYear);
    }
    else if (page == kVELTPasswordNib)
    {
        // Entering the first password field again clears the verification, so the two are typed
        // anew.
        onField(_primaryTextField, K::kEditingDidBegin, [this](Kit::TextField&) { veltBeginEditingPassword(); });
        onField(_primaryTextField, K::kEditingChanged, &AccountForm::veltCreatePasswordBoxChanged);
        onField(_secondaryTextField, K::kEditingChanged, &AccountForm::veltVerifyCreatePasswordBoxChanged);
    }
}

void AccountNamePromptViewController::textFieldDidEndEditing(Kit::TextField& field)
{
    // Compared by identity: a late event from a field that has since been replaced does not touch
    // Done.
    if (&field != _primaryTextField.get())
        return;
    const size_t n = characterCount(field.text());
    // Both limits are allowed lengths. Done changes when editing ends, not while typing.
    enableDone(n >= kMinNameCharacters && n <= kMaxNameCharacters);
}

void AccountNamePromptViewController::usernameBoxChanged(Kit::TextField& field)
{
    // The marks hold the state: a visible mark means its field passed. So the mark is updated
    // before both are read for Done.
    showCheck(_usernameCheckImage, textIsFormattedLikeEmail(field.text()));
    // A form without a password (the network rows) has only the name's mark.
    const bool name = _usernameCheckImage && !_usernameCheckImage->isHidden();
    const bool password = !_passwordCheckImage || !_passwordCheckImage->isHidden();
    enableDone(name && password);
}

void AccountNamePromptViewController::passwordBoxChanged(Kit::TextField& field)
{
    // Five characters hide the mark and turn Done off; the sixth shows it, and Done then depends
    // on the name's mark.
    showCheck(_passwordCheckImage, characterCount(field.text()) >= 6);
    const bool name = _usernameCheckImage && !_usernameCheckImage->isHidden();
    // Here a missing mark counts as not passed, unlike in usernameBoxChanged.
    const bool password = _passwordCheckImage && !_passwordCheckImage->isHidden();
    enableDone(name && password);
}

// ---- buttons -------------------------------------------------------------------------------

void AccountNamePromptViewController::showNotice(const char* footer, const char* text, int32_t okBehavior)
{
    // Text and OK behaviour are stored before the scroll starts, as the notice page reads the text
    // when it loads and the footer button uses the behaviour when it is hit.
    _textToDisplay = text;
    _okBehavior = okBehavior;
    startScrollTransition(kNoticeNib, footer);
}

// One button serves the whole flow, and _doneBehavior says which page or form it is confirming.
// Text is read from the fields before any call that can load another page.
void AccountNamePromptViewController::doneFooterButtonHit()
{
    Game::AccountCredentials* account = credentials();
    switch (_doneBehavior)
    {
    case 0:
    {
        const std::string name = primaryText();
        createOrbweaveAccountWithName(name.c_str());
        // Off while the creation is pending, so a second press does not start another task.
        enableDone(false);
        break;
    }
    case 1:
        // From the hub Done leads to the overview notice, whose OK (behaviour 3) leaves the
        // screen.
        showNotice(kFooterOK, kOverviewText, 3);
        break;
    case 2:
    {
        // Network and name are copied first, because the reset can load the hub page.
        const SocialNetwork network = _network;
        const std::string name = primaryText();
        resetSocialNetworkViewer();
        if (account && network == SocialNetwork::Facebook)
            account->setFacebookAccountName(name.c_str());
        else if (account && network == SocialNetwork::Twitter)
            account->setTwitterAccountName(name.c_str());
        linkNetwork(network);
        break;
    }
    case 3:
    {
        // Reached from the name-taken question. The connection is closed and the password stored
        // before the log-in starts, so the log-in finds the new password in the credentials.
        const std::string password = primaryText();
        if (accountServices().disconnect)
            accountServices().disconnect();
        if (account)
            account->setPassword(password.c_str());
        if (accountServices().login)
            accountServices().login();
        break;
    }
    case 4:
        // Kept because the e-mail field goes with its form; the pop-up shown after linking needs
        // the address. The scroll to 0 then makes overlayScrollEnded bring in the date form.
        _veltEmail = primaryText();
        if (_overlayScrollView)
            _overlayScrollView->setContentOffset({0, 0}, true);
        break;
    case 5:
    {
        // A missing field counts as 0.
        const CalendarDate birth{_yearTextField ? fieldInteger(_yearTextField->text()) : 0,
                                 _monthTextField ? fieldInteger(_monthTextField->text()) : 0,
                                 _dayTextField ? fieldInteger(_dayTextField->text()) : 0};
        const CalendarDate today = accountServices().today ? accountServices().today() : CalendarDate{};
        // Too young ends the chain: forms closed, hub back and a pop-up. Otherwise the behaviour
        // stays 5, and the scroll to 0 brings in the password form.
        if (!isAtLeastThirteen(birth, today))
        {
            resetSocialNetworkViewer();
            launchPopUp("OK", localized(kTooYoungText));
            _doneBehavior = 1;
        }
        else if (_overlayScrollView)
            _overlayScrollView->setContentOffset({0, 0}, true);
        break;
    }
    case 6:
    {
        const std::string password = primaryText();
        resetSocialNetworkViewer();
        // The answer arrives as a change-password notification with this id and ends in
        // handleChangingPasswordMessage. Without the service the id is 0.
        _task = accountServices().startChangePassword ? accountServices().startChangePassword(password.c_str()) : 0;
        break;
    }
    default:
        break;
    }
}

// The provider's dialog gives the link token the register task carries; no password is asked.
void AccountNamePromptViewController::linkNetwork(SocialNetwork network)
{
    // Without a provider the link fails at once, through the same path as a refused one.
    if (!accountServices().linkToken)
        return handleNetworkRegisterFail(network);
    // The provider may answer after the screen has gone, so the callback holds a weak pointer and
    // does nothing if the lock fails.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    accountServices().linkToken(network, [self, network](const std::string& token) {
        auto screen = std::static_pointer_cast<AccountNamePromptViewController>(self.lock());
        if (!screen)
            return;
        // An empty token means the provider gave no link.
        if (token.empty())
            return screen->handleNetworkRegisterFail(network);
        // The id is stored so that receiveOrbweaveMessage accepts the register result.
        screen->_task = accountServices().startRegisterNetwork ? accountServices().startRegisterNetwork(network, token) : 0;
    });
}

void AccountNamePromptViewController::okFooterButtonHit()
{
    // The OK button of a notice goes where showNotice was told: 0 to the hub, 1 to the overview
    // notice, 2 back to the name page, 3 out of the screen.
    switch (_okBehavior)
    {
    case 0:
        _doneBehavior = 1;
        startScrollTransition(kHubNib, kFooterDone);
        // Refreshes the outlets bound now; mainScrollEnded does it again once the new hub page has
        // loaded.
        updatePublishingViews();
        break;
    case 1:
        showNotice(kFooterOK, kOverviewText, 3);
        break;
    case 2:
        _doneBehavior = 0;
        startScrollTransition(kNameNib, kFooterDone);
        break;
    case 3:
        pop();
        break;
    default:
        break;
    }
}

// Declining takes two notices: OK on this one (1) shows the overview, and OK there (3) leaves the
// screen.
void AccountNamePromptViewController::noThanksFooterButtonHit() { showNotice(kFooterOK, kLaterText, 1); }

void AccountNamePromptViewController::yesPopUpButtonHit()
{
    switch (_yesBehavior)
    {
    case 1:
        // The chosen name is taken and the player answered Yes, so the password page comes up and
        // Done there (3) logs in to that account.
        _doneBehavior = 3;
        startScrollTransition(kPasswordNib, kFooterDone);
        closePopUp();
        break;
    case 2:
        // Nothing here can send a password: the player is told so, never that one was sent.
        closePopUp();
        // Comes after the close, so that the close cannot fall on the new pop-up.
        launchPopUp("OK", localized(kRecoveryUnavailableText));
        break;
    default:
        closePopUp();
        break;
    }
}

void AccountNamePromptViewController::confirmRecoverPassword()
{
    // Replaces the earlier meaning of Yes, so the next Yes answers the recovery question.
    _yesBehavior = 2;
    launchPopUp("YESNO", localized(kRecoverText));
}

void AccountNamePromptViewController::facebookPublishButtonHit()
{
    // The flag is flipped before the refresh, which derives the button's highlight from it.
    if (Game::AccountCredentials* account = credentials())
        account->mPublishToFacebook = !account->mPublishToFacebook;
    updatePublishingViews();
}

void AccountNamePromptViewController::twitterPublishButtonHit()
{
    if (Game::AccountCredentials* account = credentials())
        account->mPublishToTwitter = !account->mPublishToTwitter;
    updatePublishingViews();
}

// "OK" and "YESNO" go to the menu's own pop-ups; any other kind is the name of a nib loaded with
// this screen as owner.
void AccountNamePromptViewController::launchPopUp(const std::string& kind, const std::string& text)
{
    Play::PlayMenuServices& menu = Play::playMenu();
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // Makes a callback from a member function. It holds the screen weakly, so a button hit after
    // the screen has gone does nothing.
    auto call = [weak](void (AccountNamePromptViewController::*action)()) {
        return [weak, action] {
            if (auto s = std::static_pointer_cast<AccountNamePromptViewController>(weak.lock()))
                ((*s).*action)();
        };
    };
    if (kind == "OK")
    {
        if (menu.showOkPopUp)
            menu.showOkPopUp(text, call(&AccountNamePromptViewController::okPopUpButtonHit));
        return;
    }
    if (kind == "YESNO")
    {
        if (menu.showYesNoPopUp)
            menu.showYesNoPopUp(text, call(&AccountNamePromptViewController::yesPopUpButtonHit),
                                call(&AccountNamePromptViewController::noPopUpButtonHit));
        return;
    }
    // Cleared so that a nib without this label, or a failed load, cannot leave the text going to
    // the label of an earlier pop-up.
    _popUpMessageLabel.reset();
    Kit::NibContents contents;
    std::string error;
    // A nib that loads but holds no view is a failure too, as the first view is the pop-up shown
    // below.
    if (!Kit::Nib::load(kind, this, contents, error) || contents.views.empty())
    {
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.empty() ? "empty pop-up" : error.c_str());
        return;
    }
    translateView(&Kit::Bundle::main(), contents.views.front().get());
    // The label is bound by the load above, so the text can be set only now, before the pop-up is
    // shown.
    setText(_popUpMessageLabel, text);
    if (Shell::frontEnd().showPopUp)
        Shell::frontEnd().showPopUp(contents.views.front());
}

void AccountNamePromptViewController::closePopUp()
{
    if (Play::playMenu().closePopUp)
        Play::playMenu().closePopUp();
}

void AccountNamePromptViewController::createOrbweaveAccountWithName(const char* name)
{
    // startCreateAccount takes no name, so the name goes into the credentials before the task
    // starts.
    if (Game::AccountCredentials* account = credentials())
        account->setAccountName(name);
    _task = accountServices().startCreateAccount ? accountServices().startCreateAccount() : 0;
}

void AccountNamePromptViewController::showLinkedPopUp(const std::string& text, const std::string& userName,
                                                      std::shared_ptr<const Kit::KitImage> icon)
{
    // launchPopUp loads the nib that binds these two again. If that fails they stay null and the
    // lines below do nothing.
    _popUpUserNameLabel.reset(), _popUpIconImage.reset();
    launchPopUp(kLinkedPopUp, text);
    setText(_popUpUserNameLabel, userName);
    if (_popUpIconImage)
        _popUpIconImage->setImage(std::move(icon));
}

// ---- notifications -------------------------------------------------------------------------

void AccountNamePromptViewController::receiveOrbweaveMessage(const Kit::Notification& notification)
{
    // The order is tied to the switch below, which uses the index: even for the good outcome, odd
    // for the failed one. "OrbweaveChangePasswordTaskFailed" is 7 and goes to
    // handleChangingPasswordMessage. A new name needs a case at the same index.
    static const char* const kNames[] = {
        "OrbweaveAuthenticated",
        "OrbweaveAuthenticateFailed",
        "OrbweaveConnected",
        "OrbweaveConnectFailed",
        "OrbweaveCreateAccountTaskDone",
        "OrbweaveCreateAccountTaskFailed",
        "OrbweaveChangePasswordTaskDone",
        "OrbweaveChangePasswordTaskFailed",
        "OrbweaveRegisterFacebookAccountTaskDone",
        "OrbweaveRegisterFacebookAccountTaskFailed",
        "OrbweaveRegisterTwitterAccountTaskDone",
        "OrbweaveRegisterTwitterAccountTaskFailed",
    };
    int32_t which = -1;
    for (int32_t i = 0; i < int32_t(std::size(kNames)); ++i)
        if (notification.name == kNames[i])
            which = i;
    // Other names and the results of other tasks are dropped here, before the hop to the main
    // thread; this may run on the poster's thread, hence the atomic load.
    if (which < 0 || uint32_t(notification.userInfo.integer("taskId")) != _task.load())
        return;
    const int64_t value = notification.userInfo.integer("messageData");
    // The poster waits, so the finished task the notification points at is still there.
    Play::runOnMain(_alive, [this, which, value, &notification] {
        switch (which)
        {
        case 0:
        case 1:
            return handleAuthenticatedMessage(value);
        case 2:
        case 3:
            return handleConnectedMessage(value);
        case 4:
        case 5:
            return handleCreatingAccountMessage(notification);
        case 6:
        case 7:
            return handleChangingPasswordMessage(notification);
        case 8:
            return handleNetworkRegisterSucceed(SocialNetwork::Facebook);
        case 9:
            return handleNetworkRegisterFail(SocialNetwork::Facebook);
        case 10:
            return handleNetworkRegisterSucceed(SocialNetwork::Twitter);
        // Only index 11 gets here, since the guard above lets 0 to 11 through.
        default:
            return handleNetworkRegisterFail(SocialNetwork::Twitter);
        }
    }, true);
}

void AccountNamePromptViewController::handleAuthenticatedMessage(int64_t value)
{
    // Other flows log in too; the linked pop-up and the password messages belong to the VELT one.
    if (_network != SocialNetwork::VELT)
        return;
    // Success shows the pop-up and scrolls to the hub behind it. A failure changes no page, so the
    // password can be typed again.
    if (value == kSuccess)
    {
        showLinkedPopUp(localized("VELT Account Linked!"), "", Shell::imageNamedIfPresent(kTempIcon));
        _doneBehavior = 1;
        startScrollTransition(kHubNib, kFooterDone);
    }
    else
        launchPopUp("OK", localized(value == kWrongPassword ? "Incorrect Password! Please re-enter."
                                                            : "Unknown Error! Please re-enter password."));
}

void AccountNamePromptViewController::handleConnectedMessage(int64_t value)
{
    // A failed connection leaves the account's valid flag as it was and saves nothing.
    if (value != kConnected)
        return;
    if (Game::AccountCredentials* account = credentials())
        account->mValidAccount = true;
    save();
}

void AccountNamePromptViewController::handleCreatingAccountMessage(const Kit::Notification& notification)
{
    auto* task = static_cast<Game::OrbweaveTask*>(notification.userInfo.pointer("taskPointer"));
    // Without the finished task there is no error code to act on.
    if (!task)
        return;
    switch (task->mError)
    {
    case kSuccess:
        if (accountServices().login)
            accountServices().login();
        // The flag is set before the save, so the saved account is already marked valid.
        if (Game::AccountCredentials* account = credentials())
            account->mValidAccount = true;
        save();
        // OK on this notice leads to the hub (0), No Thanks to the later notice.
        showNotice(kFooterNoThanksOK, kCreatedText, 0);
        enableAccountHeader(true);
        break;
    case kNameTaken:
        // Yes now means logging in under the taken name. The name page has not been left, so
        // primaryText() still gives that name for the question.
        _yesBehavior = 1;
        launchPopUp("YESNO", fillPlaceholders(localized(kTakenText), primaryText()));
        break;
    // Both codes give the same notice, and its OK returns to the name page (2), as for an unknown
    // error below.
    case kIllegalName:
    case kIllegalName2:
        showNotice(kFooterOK, kIllegalText, 2);
        break;
    default:
        showNotice(kFooterOK, kUnknownText, 2);
        break;
    }
}

void AccountNamePromptViewController::handleChangingPasswordMessage(const Kit::Notification& notification)
{
    auto* task = static_cast<Game::OrbweaveTask*>(notification.userInfo.pointer("taskPointer"));
    // A missing task is treated as a failure.
    if (task && task->mError == kSuccess)
    {
        // Shows the address kept when the e-mail form was confirmed, as that form is gone by now.
        showLinkedPopUp(localized("VELT Account Linked!"), _veltEmail,
                        _veltIconButton ? _veltIconButton->backgroundImageForState(Kit::kStateNormal) : nullptr);
        return;
    }
    // A failed link does not end the flow: OK goes on to the hub.
    showNotice(kFooterNoThanksOK, kVELTFailedText, 0);
    enableAccountHeader(true);
}

void AccountNamePromptViewController::handleNetworkRegisterSucceed(SocialNetwork network)
{
    const bool facebook = network == SocialNetwork::Facebook;
    // The conditional picks the flag itself, so the assignment writes to the account. It comes
    // before the refresh, which shows the publisher view and the account name.
    if (Game::AccountCredentials* account = credentials())
        (facebook ? account->mValidFacebookAccount : account->mValidTwitterAccount) = true;
    updatePublishingViews();
    const std::shared_ptr<Kit::Button>& icon = facebook ? _facebookIconButton : _twitterIconButton;
    showLinkedPopUp(localized(facebook ? "Facebook Account Linked!" : "Twitter Account Linked!"), primaryText(),
                    icon ? icon->backgroundImageForState(Kit::kStateNormal) : nullptr);
}

// Also called straight from linkNetwork when there is no provider or no token, so it must not rely
// on a finished task.
void AccountNamePromptViewController::handleNetworkRegisterFail(SocialNetwork network)
{
    const bool facebook = network == SocialNetwork::Facebook;
    // A failed link also drops an earlier valid mark, and the refresh below then hides the
    // network's publisher view.
    if (Game::AccountCredentials* account = credentials())
        (facebook ? account->mValidFacebookAccount : account->mValidTwitterAccount) = false;
    updatePublishingViews();
    launchPopUp("OK", localized(facebook ? "Facebook Account Invalid." : "Twitter Account Invalid."));
}

} // namespace Vyx::Online
