/*
 * Shows one mail with its sender's avatar and a link button whose action depends on the mail type.
 * The entry and the delete permission must be set before the view loads, because viewDidLoad
 * creates the delete button, starts the avatar download and picks the link. Appearing marks the
 * entry as read and saves the mail data. Download and delete run as tasks whose ids are kept;
 * receiveOrbweaveMessage matches completions against them and hands the resulting refresh or pop
 * to the main thread. The link actions raise the entry's click count, apart from the external site
 * one, and some push a further screen.
 */
#include "interface/online/mail/MailScreens.h"

#include <cinttypes>
#include <cstdio>

#include "engine/core/strings/kqName.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/core/ModeManager.h"
#include "game/data/ChallengeData.h"
#include "game/data/SongList.h"
#include "game/online/InboxManager.h"
#include "game/online/MailBoxEntry.h"
#include "game/online/MailHeader.h"
#include "game/online/OrbweaveDownloadInterceptor.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/TextView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/view/Label.h"
#include "interface/online/mail/MailSupport.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/play/challenges/Challenge.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/frontend/WebBrowser.h"

namespace Vyx::Online {

namespace {

constexpr const char* kAvatarDownloadDone = "OrbweaveDownloadUserFileBySlotTaskDone";
constexpr const char* kDeleteMailDone = "OrbweaveDeleteMailTaskDone";

// The object a handle text ("namespace.name") names, when it is a challenge; the name is the
// mail's, so only a name the table already holds is looked up and nothing is added.
const Game::Data::ChallengeDesc* challengeNamed(const std::string& text)
{
    // No handle table, an empty text or a text that does not parse as a name all give null, which
    // callers take as the challenge not being present.
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    Core::kqHandleName name;
    if (!handles || text.empty() || name.setFromText(text.c_str()) != Core::kSuccess || name.isEmpty())
        return nullptr;
    const Core::kqHandle handle = handles->lookupHandle(name);
    Core::kqObject* object = handle.getObject();
    // The mended fault: any object the name resolved to was taken for a challenge.
    if (!object || !object->isOfType(Game::Data::ChallengeDesc::getClassMetaSafe()))
        return nullptr;
    // The cast holds only because of the type test above. The object still belongs to the object
    // system, so the caller must not delete it.
    return static_cast<const Game::Data::ChallengeDesc*>(object);
}

} // namespace

MailBoxViewMessageViewController::MailBoxViewMessageViewController() { setNibName(kNibName); }

MailBoxViewMessageViewController::~MailBoxViewMessageViewController()
{
    _alive->store(false);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
}

std::string MailBoxViewMessageViewController::avatarDestination(const std::string& sender)
{
    // The text is always 36 characters: 16 up to the underscore, 16 hex digits and 4 for the
    // extension, so 64 bytes leave room to spare. The same sender always maps to the same file
    // name.
    char name[64];
    std::snprintf(name, sizeof name, "../tmp/MailHead_%016" PRIx64 ".png", Game::fnv1a64(sender));
    return name;
}

void MailBoxViewMessageViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("senderLabel", _senderLabel);
    connections.outlet("subjectLabel", _subjectLabel);
    connections.outlet("bodyTextView", _bodyTextView);
    connections.outlet("avatarImageView", _avatarImageView);
    connections.outlet("linkButton", _linkButton);
    connections.outlet("activityIndicator", _activityIndicator);
}

void MailBoxViewMessageViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("MessageContents"));
    if (_senderLabel)
        _senderLabel->setText(_entry ? Mail::senderText(*_entry) : std::string());
    // Light text on the message's dark panel (the nib's text views carry no colour).
    if (_bodyTextView)
        _bodyTextView->setTextColour({0.94f, 0.94f, 0.94f, 1});
    // Read once, here: calling setCanDelete after the view has loaded neither adds nor removes the
    // button.
    if (_canDelete)
    {
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        setUpRightTopButton(kDeleteImage, [weak] {
            if (auto s = std::static_pointer_cast<MailBoxViewMessageViewController>(weak.lock()))
                s->deleteMessage();
        });
    }
    if (_entry)
    {
        // The mended fault: the target was "../Documents/Users/<sender>/…", a path made of a
        // network name (a web address for news).
        _avatarDestination = avatarDestination(_entry->sender());
        // The destination is stored before the task starts, because the completion handler reads
        // it, possibly on another thread, to find the file.
        _avatarTaskId = mailScreens().downloadUserFileBySlot(_entry->sender(), kAvatarSlot, _avatarDestination);
    }
    setupMessageLink();
}

void MailBoxViewMessageViewController::viewDidUnload()
{
    _senderLabel.reset(), _subjectLabel.reset(), _bodyTextView.reset();
    _avatarImageView.reset(), _linkButton.reset(), _activityIndicator.reset();
    VQViewController::viewDidUnload();
}

void MailBoxViewMessageViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    // The 3 travels in the pointer argument as a plain number; it is not an address and must not
    // be dereferenced.
    services().post(Game::ObjectMessage(24, 0, reinterpret_cast<void*>(intptr_t(3))));
    services().post(Game::ObjectMessage(23, 2, nullptr));
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            std::string(), [this](const Kit::Notification& n) { receiveOrbweaveMessage(n); });
    if (_entry)
        _entry->setWasRead(true);
    if (_bodyTextView)
        _bodyTextView->setText(_entry ? _entry->bodyText() : std::string());
    if (_subjectLabel)
        _subjectLabel->setText(_entry ? _entry->subjectText() : std::string());
    if (_activityIndicator)
        _activityIndicator->setHidden(true);
    // Saving comes after setWasRead, so the read mark is part of what gets saved.
    mailScreens().saveMailData();
}

void MailBoxViewMessageViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
}

void MailBoxViewMessageViewController::reloadInterface()
{
    if (_bodyTextView)
        _bodyTextView->setText(_entry ? _entry->bodyText() : std::string());
    if (_subjectLabel)
        _subjectLabel->setText(_entry ? _entry->subjectText() : std::string());
    if (_activityIndicator)
        _activityIndicator->setHidden(true);
    // _avatarFile stays empty until the download has completed, so an earlier refresh leaves the
    // nib's picture alone.
    if (!_avatarFile.empty() && _avatarImageView)
    {
        std::string error;
        // A file that cannot be decoded is reported and the view keeps the picture it had.
        if (std::shared_ptr<Kit::KitImage> picture = Kit::KitImage::loadPng(_avatarFile, error))
            _avatarImageView->setImage(std::move(picture));
        else
            Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
    }
}

void MailBoxViewMessageViewController::receiveOrbweaveMessage(const Kit::Notification& n)
{
    // Only the tasks this screen started: another screen's slot download is not our avatar.
    const uint32_t id = uint32_t(n.userInfo.integer("taskId"));
    // Both task ids start at 0 and return to it when a task could not be started, so a
    // notification with id 0 would otherwise match.
    if (id == 0)
        return;
    if (n.name == kDeleteMailDone && id == _deleteTaskId.load())
        Mail::onMainAndWait(_alive, [this] { goBack(); });
    else if (n.name == kAvatarDownloadDone && id == _avatarTaskId.load())
    {
        // The path is worked out on the notifying thread and captured by value; _avatarFile itself
        // is written only in the handed-over block, next to the code that reads it.
        const std::string file = Game::OrbweaveDownloadInterceptor::resolveDestination(_avatarDestination.c_str(), false);
        Mail::onMainAndWait(_alive, [this, file] {
            _avatarFile = file;
            reloadInterface();
        });
    }
}

void MailBoxViewMessageViewController::goBack()
{
    Play::playMenu().playBackSound();
    if (Kit::NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

// Only starts the deletion and shows the spinner. The screen is popped later, by
// receiveOrbweaveMessage, once the task with this id is reported done.
void MailBoxViewMessageViewController::deleteMessage()
{
    Play::playMenu().playBackSound();
    if (_entry)
        _deleteTaskId = mailScreens().deleteMail(_entry->mailID());
    if (_activityIndicator)
    {
        _activityIndicator->setHidden(false);
        _activityIndicator->startAnimating();
    }
}

void MailBoxViewMessageViewController::closeStorePopUp()
{
    Play::playMenu().playSelectSound();
    Play::playMenu().closePopUp();
}

// Walks the song list for the song whose string equals the mail's argument 1 exactly. If that is
// the third song the answer is 2; a missing entry, an empty argument, no list or no match gives
// -1.
int32_t MailBoxViewMessageViewController::songIndexOfArg() const
{
    Game::Data::SongList* list = Game::Data::SongList::getInstance();
    const std::string wanted = _entry ? _entry->getArg(1) : std::string();
    for (int32_t i = 0; list && !wanted.empty() && i < list->getSongCount(); ++i)
        if (const Game::Data::SongDefinition* song = list->getSong(i))
            if (song->_songString.c_str() && wanted == song->_songString.c_str())
                return i;
    return -1;
}

// Links that need local data check for it first and fall back to the store: a high score mail
// naming the song at index 0 still gets Play Song, since 0 is a valid index, while -1 gives Go to
// Store. Every link with a title also has an action, and setupMessageLink relies on that.
MailBoxViewMessageViewController::Link MailBoxViewMessageViewController::linkFor() const
{
    using Self = MailBoxViewMessageViewController;
    if (!_entry)
        return {};
    switch (_entry->header().mType)
    {
    case Game::MAIL_HIGH_SCORE:
        return songIndexOfArg() >= 0 ? Link{"Play Song", &Self::goToPlaySong, "goToPlaySong"}
                                     : Link{"Go to Store", &Self::goToStore, "goToStore"};
    case Game::MAIL_CHALLENGE:
        return challengeNamed(_entry->getArg(1)) ? Link{"View Challenge", &Self::goToChallengeDetails, "goToChallengeDetails"}
                                                 : Link{"Go to Store", &Self::goToStore, "goToStore"};
    case Game::MAIL_GUITAR_LEVEL_UP:
    case Game::MAIL_BASS_LEVEL_UP: return {"Compare Stats", &Self::goToPlayerComparison, "goToPlayerComparison"};
    case Game::MAIL_AVATAR_UPDATE: return {"View Profile", &Self::goToPlayerProfile, "goToPlayerProfile"};
    case Game::MAIL_NEWS: return {"LAUNCH", &Self::goToExternalSite, "goToExternalSite"};
    case Game::MAIL_PATCH:
    case Game::MAIL_NEW_CONTENT: return {"Go to Store", &Self::goToStore, "goToStore"};
    // Other types get an empty title key, which hides the button.
    default: return {};
    }
}

void MailBoxViewMessageViewController::setupMessageLink()
{
    if (!_linkButton)
        return;
    const Link link = linkFor();
    // The earlier target is removed first, otherwise a second call would leave two actions on the
    // button and one tap would run both.
    if (_linkTarget)
        _linkButton->removeTarget(_linkTarget);
    _linkTarget = 0;
    if (link.titleKey.empty())
    {
        _linkButton->setHidden(true);
        return;
    }
    _linkButton->setHidden(false);
    const std::string title = Shell::localizedString(link.titleKey);
    // A state left out here would not get the link's title from this code.
    for (uint32_t state : {Kit::kStateNormal, Kit::kStateHighlighted, Kit::kStateDisabled, Kit::kStateSelected})
        _linkButton->setTitle(title, state);
    _linkButton->setAccessibilityLabel(link.actionName);
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // The member pointer is copied because link is local to this call. The locked pointer keeps
    // the screen alive until the action returns, even if the action leads to its removal from the
    // navigation stack.
    _linkTarget = _linkButton->addTarget(Kit::kTouchUpInside, [weak, action = link.action](Kit::Control&, Kit::ControlEvent) {
        if (auto s = std::static_pointer_cast<MailBoxViewMessageViewController>(weak.lock()))
            (s.get()->*action)();
    });
}

void MailBoxViewMessageViewController::goToPlaySong()
{
    if (!_entry)
        return;
    // Counted before the lookup, so a tap counts even when the song is no longer in the list.
    _entry->setLinkClickCount(_entry->linkClickCount() + 1);
    // Looked up again at the tap rather than kept from when the button was set up, so the index
    // fits the list as it is now.
    const int32_t index = songIndexOfArg();
    if (index < 0)
        return;
    auto setting = std::make_shared<Play::GameSettingViewController>();
    setting->setNibName("GameSetting");
    // The song is chosen in the play settings before the push, so the setting screen finds it
    // there when it loads.
    if (Game::ModeSettings* settings = Play::songPlaySettings())
        settings->setSongIndex(index);
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(setting, true);
}

void MailBoxViewMessageViewController::goToStore()
{
    Play::playMenu().playSelectSound();
    Play::PlayOnline& online = Play::PlayOnline::current();
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // The pop-up may outlast this screen, so its close action holds only a weak reference and does
    // nothing once the screen is gone.
    auto close = [weak] {
        if (auto s = std::static_pointer_cast<MailBoxViewMessageViewController>(weak.lock()))
            s->closeStorePopUp();
    };
    if (online.storeClosed())
        return Play::playMenu().showOkPopUp(Shell::localizedString("StoreClosedPrompt"), close);
    // The version is judged only once the store is populated; before that the player is let
    // through to the store screen.
    if (online.storePopulated() && online.storeVersionTooOld())
        return Play::playMenu().showOkPopUp(Shell::localizedString("StoreOldVersionPrompt"), close);
    // Found by class; counted only when there is a store front to show.
    std::shared_ptr<Shell::VQViewController> store =
        Play::PlayOnline::screenByClass(StoreViewController::kClass, StoreViewController::kNib, className());
    if (!store || !_entry)
        return;
    Mail::addToCounter(kStoreFromMailCounter);
    // The first counter rises on every visit, this one only on the first click of a message, so
    // the test must come before the click count goes up. Two taps on one mail add 2 to the first
    // and 1 to this one, and leave the click count at 2.
    if (_entry->linkClickCount() == 0)
        Mail::addToCounter(kMailStoreLinkCounter);
    _entry->setLinkClickCount(_entry->linkClickCount() + 1);
    // The screen found by class is only known as a VQViewController, so the first-menu setting is
    // applied just when it also implements StoreFrontSettings.
    if (auto* front = dynamic_cast<Shell::StoreFrontSettings*>(store.get()))
        front->setFirstMenu(true);
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(store, true);
}

void MailBoxViewMessageViewController::goToChallengeDetails()
{
    if (!_entry)
        return;
    // Tested before the increment so that only a message's first click reaches the counter; this
    // happens even if the challenge can no longer be found below.
    if (_entry->linkClickCount() == 0)
        Mail::addToCounter(kMailChallengeLinkCounter);
    _entry->setLinkClickCount(_entry->linkClickCount() + 1);
    const Game::Data::ChallengeDesc* desc = challengeNamed(_entry->getArg(1));
    if (!desc)
        return;
    auto details = std::make_shared<Play::ChallengeDetailsViewController>();
    details->setNibName(Play::ChallengeDetailsViewController::kNibName);
    // The details screen is fully configured before the push, so its view loads with the challenge
    // and button states in place.
    details->setChallenge(Play::Challenge(desc));
    details->setPlayButtonEnabled(true);
    details->setRewardButtonsEnabled(false);
    details->setPlayBackgroundMusic(true);
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(details, true);
}

void MailBoxViewMessageViewController::goToExternalSite()
{
    Play::playMenu().playSelectSound();
    if (!_entry)
        return;
    // No background support on this host: the in-app browser.
    auto browser = std::make_shared<Shell::WebBrowserViewController>();
    browser->setNibName("WebBrowser");
    // For a news mail the sender field holds the web address to open, and linkFor offers this
    // action for news only.
    browser->setURL(_entry->sender());
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(browser, true);
}

void MailBoxViewMessageViewController::goToPlayerProfile()
{
    if (_entry)
        _entry->setLinkClickCount(_entry->linkClickCount() + 1);
}

void MailBoxViewMessageViewController::goToPlayerComparison()
{
    if (_entry)
        _entry->setLinkClickCount(_entry->linkClickCount() + 1);
}

} // namespace Vyx::Online
