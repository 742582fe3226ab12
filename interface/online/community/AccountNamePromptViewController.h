/*
 * Declares a controller that stays while its pages come and go: each page is a nib named below,
 * and the answers and decisions that must survive a page change sit in its fields. Input arrives
 * through the field handlers, the button handlers and receiveOrbweaveMessage. A behaviour number
 * tells a shared button what its next press means, and the task id ties an online answer to the
 * request that was started. The base AccountForm supplies the main scroll view, while the footer
 * and overlay scroll views are held here.
 */
#pragma once
// The account screen: a player without a valid online account names one here and the screen
// creates it; a player with one sees the linking hub (VELT, Facebook, Twitter) and the two
// publishing switches. Pages slide through the main area, the footer holds one button bar and
// the overlay carries the forms over the hub; small state machines (the Done, OK and Yes
// behaviours) are driven by the footer, the pop-ups and the online notifications of the task
// it keeps. The network rows take no password: their Done runs the provider's dialog and the
// register task carries its link token. Main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "interface/online/community/AccountForm.h"
#include "interface/online/community/AccountServices.h"

namespace Vyx::Kit {
// Used here only through references and shared_ptr, so the names suffice; code that reads a
// notification or an image has to include the full types.
struct Notification;
class KitImage;
}

namespace Vyx::Online {

class AccountNamePromptViewController : public AccountForm
{
public:
    static constexpr const char* kNib = "AccountNamePrompt";
    static constexpr const char* kHubNib = "AccountLinkingMain";
    static constexpr const char* kNameNib = "AccountNameEntry";
    static constexpr const char* kNoticeNib = "AccountNotificationWindowGray";
    static constexpr const char* kPasswordNib = "AccountPasswordXKD";
    // VELT sign-up is spread over separate nibs for the e-mail, the birth date and the password,
    // yet startRegisterVELTAccount wants its values in one call, so an answer has to be kept after
    // its page has gone, as _veltEmail is.
    static constexpr const char* kVELTEmailNib = "AccountLinkingVELT";
    static constexpr const char* kVELTDateNib = "AccountDateOfBirthVELT";
    static constexpr const char* kVELTPasswordNib = "AccountPasswordCreationVELT";
    static constexpr const char* kNetworkNib = "AccountLinkingSocialNetworkPrompt";
    static constexpr const char* kLinkedPopUp = "AccountSocialNetworkPopUp";
    static constexpr const char* kFooterDone = "AccountButtonFooterDone";
    static constexpr const char* kFooterOK = "AccountButtonFooterOK";
    static constexpr const char* kFooterNoThanksOK = "AccountButtonFooterNoThanksOk";
    static constexpr const char* kOverviewText = "Community Feature Overview.\nI ate the last mango in Paris.";
    static constexpr const char* kLaterText = "To add info later, visit\n\"ACCOUNT MANAGEMENT\"";
    static constexpr const char* kCreatedText = "Would you like to sign up for XKD or send updates to Facebook and Twitter?";
    // Contains two %@ marks, and both need a name. The printf family does not know this mark, so
    // the text cannot serve as a plain C format string.
    static constexpr const char* kTakenText = "Name '%@' is taken.\nAre you '%@'?";
    static constexpr const char* kIllegalText = "Illegal user name. \nPlease enter a new user name.";
    static constexpr const char* kUnknownText = "Unknown Account Creation Error. \nPlease enter a new user name.";
    static constexpr const char* kVELTFailedText = "Could not set VELT password. Return to Social Network Settings?";
    static constexpr const char* kTooYoungText = "Sorry. You must be at least 13 to join VELT.";
    static constexpr const char* kRecoverText = "Send password to e-mail linked to VELT account?";
    static constexpr const char* kRecoveryUnavailableText = "PasswordRecoveryUnavailable";
    static constexpr const char* kTempIcon = "Community_Temp_Icon.png";
    // Characters rather than bytes when measured with characterCount: six two-byte letters are 12
    // bytes and count 6. The upper bound is wider than the 32 bytes cutToVELTField keeps, so a
    // name within these bounds can still come out of that cut shortened.
    static constexpr size_t kMinNameCharacters = 6, kMaxNameCharacters = 64;
    // The task result codes the handlers read.
    static constexpr int32_t kSuccess = 700, kNameTaken = 707, kIllegalName = 708, kIllegalName2 = 709,
                             kWrongPassword = 716;
    static constexpr int64_t kConnected = 2;

    AccountNamePromptViewController();
    ~AccountNamePromptViewController() override;
    const char* className() const override { return "AccountNamePromptViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void initFirstScreen();
    void startScrollTransition(const std::string& mainNib, const std::string& footerNib);
    void insertNextMainNib();
    void insertNextFooterNib();
    void insertOverlay(const std::string& nib, float y);
    void selectAccountLinkButton(Kit::Control& sender);
    void resetSocialNetworkViewer();
    void updatePublishingViews();

    void textFieldDidEndEditing(Kit::TextField& field);
    void usernameBoxChanged(Kit::TextField& field);
    void passwordBoxChanged(Kit::TextField& field);

    void doneFooterButtonHit();
    void okFooterButtonHit();
    void noThanksFooterButtonHit();
    void yesPopUpButtonHit();
    // No and OK only close the pop-up and consult no behaviour number, so of the three answers
    // just Yes can carry a follow-up step.
    void noPopUpButtonHit() { closePopUp(); }
    void okPopUpButtonHit() { closePopUp(); }
    void confirmRecoverPassword();
    void facebookPublishButtonHit();
    void twitterPublishButtonHit();
    void launchPopUp(const std::string& kind, const std::string& text);
    void closePopUp();
    void createOrbweaveAccountWithName(const char* name);

    void receiveOrbweaveMessage(const Kit::Notification& notification);

    // State.
    int32_t doneFooterButtonBehavior() const { return _doneBehavior; }
    int32_t okFooterButtonBehavior() const { return _okBehavior; }
    int32_t yesPopUpButtonBehavior() const { return _yesBehavior; }
    SocialNetwork currSocialNetwork() const { return _network; }
    bool enableMainScrollViewReturn() const { return _enableMainReturn; }
    uint32_t currOrbweaveTask() const { return _task; }
    const std::string& veltEmail() const { return _veltEmail; }
    const std::string& textToDisplay() const { return _textToDisplay; }
    const std::string& nextMainNibToLoad() const { return _nextMainNib; }
    const std::string& nextFooterNibToLoad() const { return _nextFooterNib; }
    Kit::ScrollView* mainScrollView() const { return _mainScrollView.get(); }
    // Null while no view is connected. The pointer is borrowed: ownership stays with the
    // shared_ptr, so do not keep it across a page change.
    Kit::ScrollView* footerScrollView() const { return _footerScrollView.get(); }
    Kit::ScrollView* overlayScrollView() const { return _overlayScrollView.get(); }
    Kit::Label* messageLabel() const { return _messageLabel.get(); }
    Kit::Label* popUpMessageLabel() const { return _popUpMessageLabel.get(); }
    Kit::Label* popUpUserNameLabel() const { return _popUpUserNameLabel.get(); }
    Kit::ImageView* popUpIconImage() const { return _popUpIconImage.get(); }

protected:
    // Answers a choice AccountForm leaves to its subclasses; the answer is constant, so it holds
    // for every page of this screen.
    bool invalidDateKeepsDone() const override { return true; }
    void wireFields(const std::string& page) override;

private:
    // Main area and footer are separate scroll views with separate end handlers, so neither
    // handler should assume that the other has already run.
    void mainScrollEnded(Kit::ScrollView& scroll);
    void footerScrollEnded(Kit::ScrollView& scroll);
    void overlayScrollEnded(Kit::ScrollView& scroll);
    float formPosition(float buttonHeight) const;
    // The OK code is passed along with the notice, so a notice cannot be raised without deciding
    // what its OK does next.
    void showNotice(const char* footer, const char* text, int32_t okBehavior);
    void showLinkedPopUp(const std::string& text, const std::string& userName,
                         std::shared_ptr<const Kit::KitImage> icon);
    // Only Facebook and Twitter lead to a task here: the default startRegisterNetwork answers 0
    // for None and VELT.
    void linkNetwork(SocialNetwork network);
    std::string primaryText() const;
    // May be null when no credentials record exists, so test the result before use.
    Game::AccountCredentials* credentials() const;
    void save();

    void handleAuthenticatedMessage(int64_t value);
    void handleConnectedMessage(int64_t value);
    void handleCreatingAccountMessage(const Kit::Notification& notification);
    void handleChangingPasswordMessage(const Kit::Notification& notification);
    void handleNetworkRegisterSucceed(SocialNetwork network);
    void handleNetworkRegisterFail(SocialNetwork network);

    std::shared_ptr<Kit::ScrollView> _footerScrollView, _overlayScrollView;
    std::shared_ptr<Kit::Label> _messageLabel, _facebookActionLabel, _facebookBylineLabel, _twitterActionLabel,
        _twitterBylineLabel, _popUpUserNameLabel, _popUpMessageLabel;
    std::shared_ptr<Kit::Button> _veltButton, _veltIconButton, _facebookButton, _facebookIconButton, _twitterButton,
        _twitterIconButton, _facebookPublishButton, _twitterPublishButton;
    std::shared_ptr<Kit::View> _facebookPublisherView, _twitterPublisherView;
    std::shared_ptr<Kit::ImageView> _popUpIconImage;

    // The insertNext methods take no name, so the coming pages have to be remembered here while a
    // transition runs.
    std::string _nextMainNib, _nextFooterNib, _textToDisplay, _veltEmail;
    // One number per shared button. Set it whenever the page or pop-up changes, or the next press
    // is read with the meaning of the previous one.
    int32_t _doneBehavior = 0, _okBehavior = 0, _yesBehavior = 0;
    SocialNetwork _network = SocialNetwork::None;
    bool _enableMainReturn = true;
    // 0 means no task: it is also what the default starters return when there is no task manager.
    std::atomic<uint32_t> _task{0};
    int32_t _observer = 0;
    // A handler given to linkToken can wait in ProviderLink longer than this screen lives. A copy
    // of this shared flag stays readable then, whereas a captured this would dangle.
    std::shared_ptr<std::atomic<bool>> _alive;
};

} // namespace Vyx::Online
