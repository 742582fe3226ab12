#pragma once
// The main menu, the hub of the front end over the 3D scene: the button panel that slides in
// and out, the news ticker over the inbox's subjects, the store button's pulse, the scene's
// messages, and on the first appearance of a launch the start-up duties (statistics, the
// launch URL, the welcome prompt, the low-memory warning, push registration, the survey
// prompt). A destination whose screen class is not built is logged and the menu takes input
// again. Main thread; notifications from other threads are handed to it and waited for.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/system/kqTimeOfDay.h"
#include "game/core/Object.h"
#include "interface/kit/base/KitGeometry.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Button;
class ScrollView;
class Timer;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Game {
class MailBoxEntry;
}
namespace Vyx::Game::Progress {
struct RunStart;
}

namespace Vyx::Shell {

class AnimatedImageView;

// What the menu asks of the game, the online layer and the delegate; tests replace them.
// The defaults reach the connection manager, the inbox, the store catalogue, the account
// record, the song list and the game's random numbers; the profile's, the account's save and
// the delegate's asks do nothing until the program sets them.
struct MainMenuServices
{
    // The connection manager exists and has the flag (online, connected), its phase.
    std::function<bool()> online, connected;
    std::function<int32_t()> connectionPhase;
    // The inbox: populated, its entries' count, subject (none: no entry) and news flag.
    std::function<bool()> inboxPopulated;
    std::function<int32_t()> inboxCount;
    std::function<std::optional<std::string>(int32_t)> inboxSubject;
    std::function<bool(int32_t)> inboxIsNews;
    std::function<std::shared_ptr<Game::MailBoxEntry>(int32_t)> inboxEntry; // null: none
    std::function<void()> refreshInbox;
    std::function<void()> setUpInbox; // MOTD checked, mail not
    std::function<bool()> storePopulated, storeClosed, storeTooOld;
    // The store catalogue's featured and popular artists' dates, in catalogue order (none
    // while it is not loaded).
    std::function<std::vector<Core::kqTimeOfDay>()> featuredArtistDates, popularArtistDates;
    // The profile: the start-of-run bookkeeping (answers the run counter after its increment,
    // and saves the time data), the named counters, the two artist time stamps (seconds
    // since 1970).
    std::function<int32_t()> startRun;
    std::function<int32_t(const std::string& name)> counter;
    std::function<void(const std::string& name, int32_t value)> setCounter;
    std::function<uint64_t()> featuredArtistTimeStamp, popularArtistTimeStamp;
    // The account record's push-prompt state (0 not yet registered, 1 registered; 1 without
    // a record) and the account's save; push registration.
    std::function<int32_t()> pushPromptState;
    std::function<void(int32_t)> setPushPromptState;
    std::function<void()> saveAccount;
    std::function<void()> registerForPush;
    // The music-library survey: the account record's prompt state (0 never asked, 2 declined,
    // 3 allowed; 2 without a record), the player's consent (user default "ipod_var", set and
    // synchronised), the survey's own asks (its file missing or a week old; collect; remove)
    // and its prompt (title, cancel and other button texts; answers the button, 0 the cancel).
    std::function<int32_t()> surveyPromptState;
    std::function<void(int32_t)> setSurveyPromptState;
    std::function<bool()> surveyConsent;
    std::function<void(bool)> setSurveyConsent;
    std::function<bool()> surveyDue;
    std::function<void()> collectSurvey, removeSurvey;
    std::function<void(const std::string& title, const std::string& cancel, const std::string& other,
                       std::function<void(int32_t button)> answer)>
        showSurveyPrompt;
    std::function<std::string()> launchURL;
    std::function<int32_t(const std::string& song)> findSongIndex;
    std::function<bool()> handlingInterruption, memoryLow, haveTutorial;
    std::function<uint32_t()> random;
    // The store pulse's frame interval (the game data's post-game star animation interval).
    std::function<double()> pulseInterval;
    std::function<void(const std::string& text, std::function<void()> action)> showOkPopUp;
    std::function<void(const std::string& text, std::function<void()> yes, std::function<void()> no)> showYesNoPopUp;
    std::function<void()> closePopUp;
};
MainMenuServices& mainMenu();
void resetMainMenu();

// What the tutorial slideshow (a profile screen, made by class name) takes before its push.
class TutorialSlideshowSettings
{
public:
    virtual ~TutorialSlideshowSettings() = default;
    // The tutorial at that index of the tutorial list (loaded and unloaded meanwhile); false,
    // nothing set, when the list has none there.
    virtual bool setTutorialFromList(int32_t index, bool showFirstTutorialPopup) = 0;
};

// What the store front (an online screen, made by class name) takes before its push: entered
// from outside the store, it plays the store's start-up sound as it first appears.
class StoreFrontSettings
{
public:
    virtual ~StoreFrontSettings() = default;
    virtual void setFirstMenu(bool on) = 0;
};

// The launch URL's request the game set-up screen and the store read (then clear the flag).
struct LaunchRequest
{
    static constexpr size_t kNameSize = 128;
    bool pending = false;
    char song[kNameSize] = {};
    char artist[kNameSize] = {};
    int32_t songIndex = -1;
};
LaunchRequest& launchRequest();

// The launch URL's parts after the scheme, split at every "=" and ",": the part after the
// first "song" and after the first "artist" (none when missing or last).
struct LaunchParts
{
    std::optional<std::string> song, artist;
};
LaunchParts parseLaunchParts(const std::string& url);
// At most size - 1 bytes of the text and a zero, never ending inside a UTF-8 character.
void copyLaunchName(char* out, size_t size, const std::string& text);
// The ticker's next scroll offset: past the content width it starts again from -300.
float nextTickerOffset(float x, float contentWidth);
// The store pulse's walk over one artist list: whether an artist's date is later than the
// time stamp (seconds since 1970) taken as a local Gregorian date, compared field by field.
bool hasArtistDateAfter(const std::vector<Core::kqTimeOfDay>& dates, uint64_t stamp);
// What this host tells the run's start-up statistics: started from a push notification as
// the delegate says; no audio-route query (never headphones) and no push service (never
// enabled); the program's version and the device identifier's hash.
Game::Progress::RunStart hostRunStart(bool startedFromPushNotification);

class MainMenuViewController : public VQViewController
{
public:
    static constexpr int32_t kMenuId = 0;
    static constexpr float kPanelInY = 285, kPanelOutY = 370, kPanelOutLowY = 460;
    static constexpr double kSlideSeconds = 0.3, kSlideInDelay = 0.4, kIdleSeconds = 5.0;
    static constexpr double kFeedSeconds = 0.05, kRetrySeconds = 1.0, kFadeSeconds = 0.5;
    static constexpr float kTickerStart = -300;
    static constexpr int32_t kCameraTable[16] = {30, 31, 32, 33, 0, 0, 0, 0, 26, 27, 28, 29, 0, 0, 0, 0};
    static constexpr int32_t kIdleAnimations[10] = {29, 30, 31, 32, 33, 34, 35, 36, 37, 38};
    static constexpr const char* kOfflineText = "Please try again once connected to the Tunelark servers.";

    enum Destination : int32_t
    {
        kNone = -1,
        kAvatar = 0,
        kChallenges = 1,
        kCommunity = 2,
        kStore = 3,
        kQuickPlay = 4,
        kTutorial = 5,
        kGameSetting = 6,
        kMail = 7,
    };

    MainMenuViewController();
    ~MainMenuViewController() override;
    const char* className() const override { return "MainMenuViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The nib's actions.
    void avatarHomePressed();
    void quickPlayPressed();
    void challengePressed();
    void communityPressed();
    void storePressed();
    void newsButtonTouched();
    void goToMail(const Kit::Control& sender);

    void navigateToStore(bool playSound);
    bool parseURLString();
    void updateFeed();
    void updateFeedWithNews();
    void updateFeedScrolling();
    void showOfflineMessage();
    void checkFeedTimerAndInvalidate();
    void updateStoreButton();
    bool shouldPulseStoreButton() const;
    void playIdleAction();
    void retryMusicDemoStart();
    void updateStartingStats();
    bool attemptShowPushNotificationPopup();
    bool attemptShowCollectIPodDataPopup();
    // The survey prompt's answer: button 0 (the cancel button) declines, any other allows.
    void alertViewClickedButtonAtIndex(int32_t button);
    void welcomePopupYes();
    void welcomePopupNo();
    void popUpOfflineMessage();
    void closePopUp();
    void closeStorePopUp();
    void commitMainMenuTransitionIn();
    void commitMainMenuTransitionOutWithY(float y);
    void handleNotification(const Kit::Notification& notification);
    // The avatar home screen last pushed from the menu (not owned; null once the menu
    // appeared again).
    static VQViewController* getAvatarHomeViewController();

    // ---- fields --------------------------------------------------------------------------
    int32_t selectedMenuType() const { return _selectedMenuType; }
    bool allowInput() const { return _allowInput; }
    bool isScrollingMessages() const { return _isScrollingMessages; }
    bool hasAlreadyVisitedStore() const { return _hasAlreadyVisitedStore; }
    Kit::Point savedScrollPt() const { return _savedScrollPt; }
    const std::vector<std::shared_ptr<Kit::View>>& feedObjects() const { return _feedObjects; }
    Kit::Button* feedLabel() const { return _feedLabel.get(); }
    Kit::View* mainMenuView() const { return _mainMenuView.get(); }
    Kit::ScrollView* feedScrollView() const { return _feedScrollView.get(); }
    AnimatedImageView* blinkingStoreImg() const { return _blinkingStoreImg.get(); }
    Kit::Button* storeButton() const { return _storeButton.get(); }
    bool timerRunning() const { return _timer != nullptr; }
    bool feedTimerRunning() const { return _feedTimer != nullptr; }

private:
    void post(int32_t type, int32_t value, const void* data);
    void startMusic();
    // Takes a destination: a screen of the class from its nib, or null (logged; input again).
    std::shared_ptr<VQViewController> screenFor(const char* className, const char* nib);
    // The common steps of a destination left with a slide and a delayed push.
    bool leave(Destination to, const char* className, const char* nib, float slideY, bool sceneExit,
               bool sound = true);

    std::shared_ptr<Kit::Timer> _timer, _feedTimer;
    std::shared_ptr<Kit::Button> _quickPlayButton, _communityButton, _storeButton;
    std::shared_ptr<Kit::ScrollView> _feedScrollView;
    std::shared_ptr<AnimatedImageView> _blinkingStoreImg;
    int32_t _selectedMenuType = kNone;
    std::shared_ptr<Kit::Button> _feedLabel;
    std::shared_ptr<Kit::View> _mainMenuView;
    std::vector<std::shared_ptr<Kit::View>> _feedObjects;
    Kit::Point _savedScrollPt{};
    bool _isScrollingMessages = false;
    bool _allowInput = true;
    bool _hasAlreadyVisitedStore = false;
    int32_t _observer = 0;
};

} // namespace Vyx::Shell
