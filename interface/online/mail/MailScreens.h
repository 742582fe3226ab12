#pragma once
// The mail screens over the inbox: the list of its messages in sections (news, new content,
// the personal mail), one message with its sender's avatar picture and a link button whose
// action follows the mail type, and the compose screen (no screen opens it). Main thread; task
// and inbox notifications arrive on the game thread and are handed over, waited for.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/control/TableView.h"
#include "interface/shell/frontend/MailMessageSettings.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class TextField;
class TextView;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Game {
class InboxManager;
class MailBoxEntry;
} // namespace Vyx::Game

namespace Vyx::Online {

// What the mail screens ask of the online layer; tests replace them. The defaults reach the
// inbox and the task manager (answering 0, nothing started, without one).
struct MailServices
{
    std::function<Game::InboxManager*()> inbox;
    std::function<uint32_t(const std::string& owner, int32_t slot, const std::string& destination)> downloadUserFileBySlot;
    std::function<uint32_t(uint64_t mailID)> deleteMail;
    std::function<uint32_t(const std::string& recipient, const void* record)> sendMail;
    // The save bridge's mail data (nothing until the program sets it).
    std::function<void()> saveMailData;
};
MailServices& mailScreens();
void resetMailScreens();

// The player progress's general counters the mail screens count.
inline constexpr int32_t kStoreFromMailCounter = 42;     // totalTimesNavigatingToStoreFromMail
inline constexpr int32_t kMailReadCounter = 48;          // totalMailMessagesRead
inline constexpr int32_t kMailStoreLinkCounter = 49;     // totalMailMessagesStoreLinkPressed
inline constexpr int32_t kMailChallengeLinkCounter = 50; // totalMailMessagesChallengeLinkPressed

class MailBoxViewController : public Shell::VQViewController
{
public:
    static constexpr const char* kNibName = "MailBox";
    static constexpr const char* kCellNib = "MailSelectionCell";
    static constexpr const char* kHeaderNib = "SongSelectionSectionHeader";
    static constexpr float kRowHeight = 57, kHeaderHeight = 31;
    static constexpr int32_t kSenderTag = 1, kSubjectTag = 2, kUnreadTag = 3, kDateTag = 4;

    MailBoxViewController();
    ~MailBoxViewController() override;
    const char* className() const override { return "MailBoxViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void reloadInterface();
    // Files the inbox's entries into the titled sections; empty sections are dropped.
    void sortMessages();
    void goBack();

    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path);
    std::shared_ptr<Kit::View> viewForHeader(int32_t section);
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path);

    const std::vector<std::vector<std::shared_ptr<Game::MailBoxEntry>>>& sectionArray() const { return _sections; }
    const std::vector<std::string>& sectionTitleArray() const { return _titles; }
    bool tableIsSelectable() const { return _tableIsSelectable; }
    const std::shared_ptr<Kit::TableView>& messageTable() const { return _messageTable; }
    const std::shared_ptr<Kit::ActivityIndicator>& activityIndicator() const { return _activityIndicator; }

private:
    void receiveMessage(const Kit::Notification& n);
    std::shared_ptr<Game::MailBoxEntry> entryAt(Kit::IndexPath path) const;

    std::shared_ptr<Kit::TableView> _messageTable;
    std::shared_ptr<Kit::TableViewCell> _tvCell;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
    std::vector<std::vector<std::shared_ptr<Game::MailBoxEntry>>> _sections;
    std::vector<std::string> _titles;
    bool _tableIsSelectable = false;
    int32_t _observer = 0;
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

class MailBoxViewMessageViewController : public Shell::VQViewController, public Shell::MailMessageSettings
{
public:
    static constexpr const char* kNibName = "MailBoxViewMessage";
    static constexpr const char* kDeleteImage = "NavBar_DeleteMessage";
    static constexpr int32_t kAvatarSlot = 0;

    MailBoxViewMessageViewController();
    ~MailBoxViewMessageViewController() override;
    const char* className() const override { return "MailBoxViewMessageViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void setEntry(std::shared_ptr<Game::MailBoxEntry> entry) override { _entry = std::move(entry); }
    const std::shared_ptr<Game::MailBoxEntry>& entry() const { return _entry; }
    void setCanDelete(bool on) override { _canDelete = on; }
    bool canDelete() const { return _canDelete; }

    // The avatar picture's download target: a plain tmp name from the sender's hash, never a
    // path made of the network's name.
    static std::string avatarDestination(const std::string& sender);

    void reloadInterface();
    void setupMessageLink();
    void goBack();
    void deleteMessage();
    void closeStorePopUp();
    void goToPlaySong();
    void goToStore();
    void goToChallengeDetails();
    void goToExternalSite();
    void goToPlayerProfile();
    void goToPlayerComparison();

    // The link button's title key and action (with its name, the button's accessibility
    // label) by the entry; empty key: hidden.
    struct Link
    {
        std::string titleKey;
        void (MailBoxViewMessageViewController::*action)() = nullptr;
        const char* actionName = "";
    };
    Link linkFor() const;

    const std::string& strAvatarImgFileName() const { return _avatarFile; }
    uint32_t avatarTaskId() const { return _avatarTaskId; }
    uint32_t deleteTaskId() const { return _deleteTaskId; }
    const std::shared_ptr<Kit::Label>& senderLabel() const { return _senderLabel; }
    const std::shared_ptr<Kit::Label>& subjectLabel() const { return _subjectLabel; }
    const std::shared_ptr<Kit::TextView>& bodyTextView() const { return _bodyTextView; }
    const std::shared_ptr<Kit::ImageView>& avatarImageView() const { return _avatarImageView; }
    const std::shared_ptr<Kit::Button>& linkButton() const { return _linkButton; }
    const std::shared_ptr<Kit::ActivityIndicator>& activityIndicator() const { return _activityIndicator; }

private:
    void receiveOrbweaveMessage(const Kit::Notification& n);
    int32_t songIndexOfArg() const;

    std::shared_ptr<Game::MailBoxEntry> _entry;
    bool _canDelete = false;
    std::shared_ptr<Kit::Label> _senderLabel, _subjectLabel;
    std::shared_ptr<Kit::TextView> _bodyTextView;
    std::shared_ptr<Kit::ImageView> _avatarImageView;
    std::shared_ptr<Kit::Button> _linkButton;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
    std::string _avatarFile, _avatarDestination;
    std::atomic<uint32_t> _avatarTaskId{0}, _deleteTaskId{0};
    int32_t _linkTarget = 0;
    int32_t _observer = 0;
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

class MailBoxComposeViewController : public Shell::VQViewController
{
public:
    static constexpr const char* kNibName = "MailBoxCompose";

    MailBoxComposeViewController();
    ~MailBoxComposeViewController() override;
    const char* className() const override { return "MailBoxComposeViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Hands the body's text to the send-mail task as it is; a text that is not a mail is
    // refused there (no task), and the screen stays with the text.
    void sendMail();
    void goBack();
    uint32_t sendTaskId() const { return _sendTaskId; }
    const std::shared_ptr<Kit::TextField>& recipientTextField() const { return _recipient; }
    const std::shared_ptr<Kit::TextView>& bodyTextView() const { return _body; }

private:
    void receiveOrbweaveMessage(const Kit::Notification& n);

    std::shared_ptr<Kit::TextField> _recipient;
    std::shared_ptr<Kit::TextView> _body;
    std::atomic<uint32_t> _sendTaskId{0};
    int32_t _observer = 0;
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Vyx::Online
