/*
 * Runs the main menu: a sliding button panel, a ticker of inbox subjects and a store button that
 * pulses for new artists. Outside state is reached through a replaceable table of callbacks,
 * through messages to the game and through notifications. viewWillAppear adds the observer, starts
 * the idle timer and, with a filled inbox, the ticker; viewWillDisappear stops them. The panel's
 * buttons go through leave, which makes the next screen by class name, blocks input and records
 * the destination, so that the next appearance can tell a return from a first entry. A launch
 * address can divert the first entry to a song or the store.
 */
#include "interface/shell/frontend/MainMenu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/MemorySystem.h"
#include "game/data/SongList.h"
#include "game/data/StoreData.h"
#include "game/data/SystemData.h"
#include "game/online/AccountCredentials.h"
#include "game/online/InboxManager.h"
#include "game/online/MailBoxEntry.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/StoreManager.h"
#include "game/progress/PlayerProgress.h"
#include "game/ui2d/Random.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/frontend/MailMessageSettings.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Shell {

namespace {

// parseLaunchParts uses just its length: it skips 11 characters without comparing them.
constexpr const char* kScheme = "tunelark://";
// Not owned. Set once avatarHomePressed has left for that screen and cleared when the menu appears
// again, so the pointer is not kept past the visit.
VQViewController* gAvatarHome = nullptr;

// The survey prompt's states on the account record.
constexpr int32_t kSurveyNeverAsked = 0, kSurveyDeclined = 2, kSurveyAllowed = 3;

Game::OrbweaveManager* manager() { return Game::OrbweaveManager::getInstance(); }

// Callers hold the returned pointer while they read through it, so the lists cannot be released
// under them.
std::shared_ptr<const Game::StoreCatalogueLists> catalogue()
{
    Game::StoreManager* store = Game::StoreManager::getInstance();
    return store ? store->catalogue() : nullptr;
}

// Copies the dates out, so the result does not depend on the catalogue's lifetime. A null list
// gives an empty result, and null entries are skipped.
template <class List> std::vector<Core::kqTimeOfDay> datesOf(const List* artists)
{
    std::vector<Core::kqTimeOfDay> dates;
    if (artists)
        for (const Game::Data::HostedArtist* artist : *artists)
            if (artist)
                dates.push_back(artist->_date);
    return dates;
}

// Each entry looks its manager up at the time of the call, and a missing manager gives a neutral
// answer such as offline, empty or -1. The entries can therefore be built before the managers
// exist.
MainMenuServices defaults()
{
    MainMenuServices s;
    s.online = [] { return manager() && manager()->mOnline.load(); };
    s.connected = [] { return manager() && manager()->mConnected.load(); };
    // Without a manager the phase is 0, which updateFeed shows as offline.
    s.connectionPhase = [] { return manager() ? manager()->state() : 0; };
    s.inboxPopulated = [] { return Game::InboxManager::instance() && Game::InboxManager::instance()->isPopulated(); };
    s.inboxCount = [] { return Game::InboxManager::instance() ? Game::InboxManager::instance()->getNumEntries() : 0; };
    // None means there is no such entry, which differs from an entry whose subject is empty.
    s.inboxSubject = [](int32_t i) -> std::optional<std::string> {
        Game::InboxManager* inbox = Game::InboxManager::instance();
        std::shared_ptr<Game::MailBoxEntry> entry = inbox ? inbox->getEntryAt(i) : nullptr;
        if (!entry)
            return std::nullopt;
        return entry->subjectText();
    };
    s.inboxIsNews = [](int32_t i) {
        Game::InboxManager* inbox = Game::InboxManager::instance();
        std::shared_ptr<Game::MailBoxEntry> entry = inbox ? inbox->getEntryAt(i) : nullptr;
        return entry && entry->isNews();
    };
    s.inboxEntry = [](int32_t i) {
        Game::InboxManager* inbox = Game::InboxManager::instance();
        return inbox ? inbox->getEntryAt(i) : nullptr;
    };
    s.refreshInbox = [] {
        if (Game::InboxManager* inbox = Game::InboxManager::instance())
            inbox->refreshInbox();
    };
    s.setUpInbox = [] {
        if (Game::InboxManager* inbox = Game::InboxManager::instance())
        {
            inbox->setCheckMOTD(true);
            inbox->setCheckMailMessages(false);
        }
    };
    s.storePopulated = [] { return Game::StoreManager::getInstance() && Game::StoreManager::getInstance()->isPopulated(); };
    s.featuredArtistDates = [] {
        std::shared_ptr<const Game::StoreCatalogueLists> lists = catalogue();
        return lists ? datesOf(lists->featuredArtists) : std::vector<Core::kqTimeOfDay>();
    };
    s.popularArtistDates = [] {
        std::shared_ptr<const Game::StoreCatalogueLists> lists = catalogue();
        return lists ? datesOf(lists->popularArtists) : std::vector<Core::kqTimeOfDay>();
    };
    s.storeClosed = [] { return false; };
    s.storeTooOld = [] { return false; };
    s.startRun = [] { return 0; };
    s.counter = [](const std::string&) { return 0; };
    s.setCounter = [](const std::string&, int32_t) {};
    // Against a stamp of 0, an artist dated later than time 0 counts as new, so a populated store
    // pulses until it is visited.
    s.featuredArtistTimeStamp = s.popularArtistTimeStamp = [] { return uint64_t(0); };
    // Without an account record the prompt counts as asked already.
    s.pushPromptState = [] {
        Game::AccountCredentials* account = Game::AccountCredentials::getInstance();
        return account ? account->mPushNotificationPopupState : 1;
    };
    s.setPushPromptState = [](int32_t state) {
        if (Game::AccountCredentials* account = Game::AccountCredentials::getInstance())
            account->mPushNotificationPopupState = state;
    };
    s.saveAccount = [] {};
    // Without an account record the survey counts as declined: nothing to collect or save.
    s.surveyPromptState = [] {
        Game::AccountCredentials* account = Game::AccountCredentials::getInstance();
        return account ? account->mIpodCollectionPopupState : kSurveyDeclined;
    };
    s.setSurveyPromptState = [](int32_t state) {
        if (Game::AccountCredentials* account = Game::AccountCredentials::getInstance())
            account->mIpodCollectionPopupState = state;
    };
    s.surveyConsent = s.surveyDue = [] { return false; };
    s.setSurveyConsent = [](bool) {};
    s.collectSurvey = s.removeSurvey = [] {};
    s.showSurveyPrompt = [](const std::string&, const std::string&, const std::string&, std::function<void(int32_t)>) {};
    s.registerForPush = [] {};
    s.launchURL = [] { return std::string(); };
    // The -1 for a list not yet created is the same answer as for an unknown song, and
    // parseURLString then goes to the store.
    s.findSongIndex = [](const std::string& song) {
        Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated();
        return list ? list->findSongIndex(song.c_str()) : -1;
    };
    s.handlingInterruption = [] { return false; };
    s.memoryLow = [] { return Game::MemorySystem::isSystemMemoryLow(); };
    // The slideshow itself says whether the list has the tutorial (TutorialSlideshowSettings).
    s.haveTutorial = [] { return true; };
    s.random = [] { return uint32_t(Game::gameRandom().next()); };
    s.pulseInterval = [] {
        Game::Data::SystemDataManager* system = Game::Data::SystemDataManager::get();
        Game::Data::SystemData* data = system ? system->getData() : nullptr;
        return data ? double(data->_postGameStarAnimationInterval) : 0.1;
    };
    s.showOkPopUp = [](const std::string&, std::function<void()>) {};
    s.showYesNoPopUp = [](const std::string&, std::function<void()>, std::function<void()>) {};
    // Looks the front end's callback up at the call, so a replacement made later is used.
    s.closePopUp = [] { frontEnd().closePopUp(); };
    return s;
}

// A file name and a pattern the store's and ticker's pictures come from.
std::shared_ptr<const Kit::KitImage> picture(const char* name) { return imageNamed(name); }

} // namespace

MainMenuServices& mainMenu()
{
    static MainMenuServices services = defaults();
    return services;
}

// The launch request goes too, so that a pending song does not carry over.
void resetMainMenu()
{
    mainMenu() = defaults();
    launchRequest() = LaunchRequest{};
}

LaunchRequest& launchRequest()
{
    static LaunchRequest request;
    return request;
}

// Splits what follows the scheme at '=' and ',' alike, then takes the piece after a key as its
// value. "song=Foo,artist=Bar" becomes song, Foo, artist, Bar, so song is Foo and artist is Bar.
// An address no longer than the scheme gives neither.
LaunchParts parseLaunchParts(const std::string& url)
{
    const size_t skip = std::strlen(kScheme);
    const std::string rest = url.size() > skip ? url.substr(skip) : std::string();
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the end, so the last piece is stored although no separator follows it.
    for (size_t i = 0; i <= rest.size(); ++i)
        if (i == rest.size() || rest[i] == '=' || rest[i] == ',')
        {
            parts.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    LaunchParts out;
    auto after = [&parts](const char* key) -> std::optional<std::string> {
        // The first match decides: a key that is the last piece has no value and gives none.
        for (size_t i = 0; i < parts.size(); ++i)
            if (parts[i] == key)
                return i + 1 < parts.size() ? std::optional<std::string>(parts[i + 1]) : std::nullopt;
        return std::nullopt;
    };
    out.song = after("song");
    out.artist = after("artist");
    return out;
}

// Writes at most size bytes with the closing zero; a size of 0 writes nothing. With size 5 and
// "abcé" (5 bytes), n starts at 4, which is the second byte of é, so it backs up to 3 and the
// result is "abc".
void copyLaunchName(char* out, size_t size, const std::string& text)
{
    if (size == 0)
        return;
    size_t n = std::min(text.size(), size - 1);
    // The mended fault: a cut at the byte limit could split a character; back up over its
    // continuation bytes to the character's start.
    if (n < text.size())
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The offset may pass the width by one before it starts over: with a width of 200, 200 gives 201,
// and 201 gives kTickerStart + 1.
float nextTickerOffset(float x, float contentWidth)
{
    if (x > contentWidth)
        x = MainMenuViewController::kTickerStart;
    return x + 1;
}

// True when at least one date is strictly later than the stamp; an equal date is not new and an
// empty list gives false.
bool hasArtistDateAfter(const std::vector<Core::kqTimeOfDay>& dates, uint64_t stamp)
{
    Core::kqTimeOfDay when;
    // A stamp above INT64_MAX would turn negative in the cast, and old dates would then look new.
    when.setFromTime(time_t(std::min<uint64_t>(stamp, uint64_t(INT64_MAX))));
    return std::any_of(dates.begin(), dates.end(), [&when](const Core::kqTimeOfDay& d) { return d.compare(when) > 0; });
}

Game::Progress::RunStart hostRunStart(bool startedFromPushNotification)
{
    Game::Progress::RunStart run;
    run.fromPushNotification = startedFromPushNotification;
    run.appMajorVersion = appMajorVersion();
    run.appMinorVersion = appMinorVersion();
    run.deviceIdHash = int32_t(deviceIdHash());
    return run;
}

MainMenuViewController::MainMenuViewController() = default;

// The timers, the observer and the delayed performs hold callbacks that captured this. A menu
// destroyed without viewWillDisappear would otherwise leave them calling a dead object.
MainMenuViewController::~MainMenuViewController()
{
    if (_feedTimer)
        _feedTimer->invalidate();
    if (_timer)
        _timer->invalidate();
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
}

// The strings are the names the interface file connects by, so renaming one here means renaming it
// there too.
void MainMenuViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("quickPlayButton", _quickPlayButton);
    connections.outlet("communityButton", _communityButton);
    connections.outlet("storeButton", _storeButton);
    connections.outlet("feedScrollView", _feedScrollView);
    connections.outlet("blinkingStoreImg", _blinkingStoreImg);
    connections.outlet("feedLabel", _feedLabel);
    connections.outlet("mainMenuView", _mainMenuView);
    connections.action("avatarHomePressed", [this](Kit::Control&) { avatarHomePressed(); });
    connections.action("quickPlayPressed", [this](Kit::Control&) { quickPlayPressed(); });
    connections.action("challengePressed", [this](Kit::Control&) { challengePressed(); });
    connections.action("communityPressed", [this](Kit::Control&) { communityPressed(); });
    connections.action("storePressed", [this](Kit::Control&) { storePressed(); });
    connections.action("newsButtonTouched", [this](Kit::Control&) { newsButtonTouched(); });
}

void MainMenuViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setRender3DBackground(true);
    setNavigationBarHidden(true);
    // The root of the stack: nothing to go back to.
    setHidesBackButton(true);
    setTitle(localizedString("MainMenu"));
    mainMenu().setUpInbox();
    updateStartingStats();
    if (_blinkingStoreImg)
    {
        // The series "MainMenu_Store_Btn_0.png", 1, ... up to the first missing one, probed in
        // the bundle first so that the end of the series is not reported as a missing picture.
        std::vector<std::shared_ptr<const Kit::KitImage>> frames;
        // With pictures 0, 1 and 3 in the bundle, the loop ends at 2 and picture 3 is not used.
        for (int32_t i = 0;; ++i)
        {
            const std::string name = "MainMenu_Store_Btn_" + std::to_string(i);
            if (Kit::Bundle::main().pathForResource(name, "png").empty())
                break;
            if (std::shared_ptr<const Kit::KitImage> frame = picture((name + ".png").c_str()))
                frames.push_back(std::move(frame));
        }
        _blinkingStoreImg->setAnimationFrames(std::move(frames));
        _blinkingStoreImg->setLoop(true);
    }
    // Counts per load of the view: a visit to the store stops the pulsing until the view is loaded
    // again.
    _hasAlreadyVisitedStore = false;
    // The mended fault: the ticker area's action sat only on the status text, which is hidden
    // while messages scroll, and the strip took every other touch, so the mail list never
    // opened. A touch beside the items now reaches the area's own control behind the strip.
    if (_feedScrollView)
        _feedScrollView->setPassesTouchesThrough(true);
}

// After this the outlets are null, which is why the methods that use them test them first.
void MainMenuViewController::viewDidUnload()
{
    _quickPlayButton.reset();
    _communityButton.reset();
    _storeButton.reset();
    _feedScrollView.reset();
    _blinkingStoreImg.reset();
    _feedLabel.reset();
    _mainMenuView.reset();
    VQViewController::viewDidUnload();
}

// _selectedMenuType still holds the destination of the last departure. kNone means a first entry,
// with the fade, the launch address and the welcome; another value means the player is coming
// back, and just the music, the camera and the idle animation are taken up again.
void MainMenuViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    gAvatarHome = nullptr;
    // leave turned input off on the way out; without this the returning menu would ignore its
    // buttons.
    _allowInput = true;
    if (_quickPlayButton)
        _quickPlayButton->setUserInteractionEnabled(true);
    updateFeed();
    // Added just when none is held, so a repeated appearance does not handle a notification twice.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            "", [this](const Kit::Notification& n) { handleNotification(n); });
    if (_selectedMenuType == kNone)
    {
        if (fadeView())
            fadeView()->setHidden(false);
        fadeFromBlack(kFadeSeconds);
        playIdleAction();
        if (mainMenu().handlingInterruption())
            retryMusicDemoStart();
        else
            startMusic();
        // A handled launch address has already started a move to another screen, so no pop-up may
        // cover it. Otherwise the first run's welcome takes precedence over the low-memory notice.
        if (!parseURLString())
        {
            if (mainMenu().counter("gameRunCount") == 1)
                mainMenu().showYesNoPopUp(localizedString("Welcome_Instructions"), [this] { welcomePopupYes(); },
                                          [this] { welcomePopupNo(); });
            else if (mainMenu().memoryLow())
                mainMenu().showOkPopUp(localizedString("LowMemory"), [this] { closePopUp(); });
        }
        attemptShowPushNotificationPopup();
    }
    else
    {
        retryMusicDemoStart();
        if (_selectedMenuType != kQuickPlay)
        {
            // The camera table is read at the destination's own number on the way back and 8
            // places further on the way out (see leave): destination 3 uses entries 3 and 11. The
            // mask keeps this index within 0 to 15.
            post(30, 6, reinterpret_cast<const void*>(intptr_t(kCameraTable[_selectedMenuType & 15])));
            post(31, 0, "BaseEnter");
        }
        if (_selectedMenuType != kAvatar)
            playIdleAction();
    }
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        // An earlier timer would keep running beside the new one and play idle actions twice as
        // often.
        if (_timer)
            _timer->invalidate();
        _timer = loop->scheduleTimer(kIdleSeconds, true, [this](Kit::Timer&) { playIdleAction(); });
        loop->performAfter(this, "commitMainMenuTransitionIn", kSlideInDelay, [this] { commitMainMenuTransitionIn(); });
    }
    attemptShowCollectIPodDataPopup();
    if (mainMenu().inboxPopulated())
    {
        // updateFeed follows because updateFeedWithNews may have fallen back to the status label,
        // whose text must then be current.
        updateFeedWithNews();
        updateFeed();
    }
    updateStoreButton();
}

// Undoes what viewWillAppear started. The observer number goes back to 0 and the timer pointers to
// null, because the next appearance tests the observer and the ticker's timer to decide whether to
// make new ones.
void MainMenuViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    checkFeedTimerAndInvalidate();
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    if (_blinkingStoreImg)
        _blinkingStoreImg->stopAnimating();
    post(30, 21, nullptr);
}

// For several messages data is not an address but a small number cast through intptr_t, so its
// meaning depends on type and value. Without a post service the message is dropped.
void MainMenuViewController::post(int32_t type, int32_t value, const void* data)
{
    // The strings passed are static literals; the game only reads them.
    if (services().post)
        services().post(Game::ObjectMessage(type, value, const_cast<void*>(data)));
}

void MainMenuViewController::startMusic()
{
    post(24, 0, reinterpret_cast<const void*>(intptr_t(3)));
    post(23, 2, nullptr);
}

// Makes a new screen on each call, so callers also use it as a test of whether the class exists
// and throw the result away. An unknown class, or one that is not a VQViewController, gives null
// and turns input back on, so a failed departure does not lock the menu.
std::shared_ptr<VQViewController> MainMenuViewController::screenFor(const char* className, const char* nib)
{
    std::shared_ptr<Kit::ViewController> made = Kit::ClassRegistry::shared().makeController(className);
    auto screen = std::dynamic_pointer_cast<VQViewController>(made);
    if (!screen)
    {
        Core::kqPrintf("ERROR:(MainMenuViewController) no class %s\n", className);
        _allowInput = true;
        return nullptr;
    }
    screen->setNibName(nib);
    return screen;
}

// Makes the screen before it changes anything: on failure it returns false with no sound, no slide
// and no new destination. sceneExit adds the exit animation and the camera move, and slideY is
// where the panel ends.
bool MainMenuViewController::leave(Destination to, const char* className, const char* nib, float slideY,
                                   bool sceneExit, bool sound)
{
    std::shared_ptr<VQViewController> next = screenFor(className, nib);
    if (!next)
        return false;
    // The cast finds the settings interface on whichever screen has it, so the menu need not know
    // the store screen's type; for other screens it is null.
    if (auto* store = dynamic_cast<StoreFrontSettings*>(next.get()))
        store->setFirstMenu(true);
    // Must come before the delayed push: a second tap during the slide would otherwise start a
    // second departure.
    _allowInput = false;
    if (sound)
        frontEnd().playSelectSound();
    _selectedMenuType = to;
    if (sceneExit)
    {
        post(31, 0, "BaseExit");
        post(30, 6, reinterpret_cast<const void*>(intptr_t(kCameraTable[8 + to])));
    }
    commitMainMenuTransitionOutWithY(slideY);
    pushViewControllerWithDelay(next, true);
    return true;
}

// Tests for the screen first, so that a missing class leaves the idle timer running. The timer is
// then stopped before the departure, so no idle action is posted over the avatar's own messages.
void MainMenuViewController::avatarHomePressed()
{
    if (!_allowInput)
        return;
    if (!screenFor("AvatarHomeViewController", "AvatarHome"))
        return;
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    if (leave(kAvatar, "AvatarHomeViewController", "AvatarHome", kPanelOutY, true))
    {
        // Read after leave, which has by then handed the screen to the delayed push.
        gAvatarHome = nextViewController().get();
        post(30, 7, reinterpret_cast<const void*>(intptr_t(3)));
        post(30, 16, "Bone_Guitar_Body");
    }
}

VQViewController* MainMenuViewController::getAvatarHomeViewController() { return gAvatarHome; }

void MainMenuViewController::quickPlayPressed()
{
    if (_allowInput)
        leave(kQuickPlay, "SongSelectionViewController", "SongSelection", kPanelOutLowY, false);
}

void MainMenuViewController::challengePressed()
{
    if (_allowInput)
        leave(kChallenges, "ChallengeViewerMainViewController", "ChallengeViewerMain", kPanelOutY, true);
}

// The community needs a connection, so without one the player gets the offline message and the
// menu stays as it is.
void MainMenuViewController::communityPressed()
{
    if (!_allowInput)
        return;
    if (!mainMenu().connected())
        return popUpOfflineMessage();
    leave(kCommunity, "CommunityViewController", "Community", kPanelOutY, true);
}

// The closed store is tested before the old version, and the version just when the store is
// populated. Either pop-up ends the press, with nothing counted and no screen pushed.
void MainMenuViewController::storePressed()
{
    if (!_allowInput)
        return;
    if (mainMenu().storeClosed())
        return mainMenu().showOkPopUp(localizedString("StoreClosedPrompt"), [this] { closeStorePopUp(); });
    if (mainMenu().storePopulated() && mainMenu().storeTooOld())
        return mainMenu().showOkPopUp(localizedString("StoreOldVersionPrompt"), [this] { closeStorePopUp(); });
    // Counted only when the store's screen exists to be shown.
    if (!screenFor("StoreViewController", "Store"))
        return;
    const char* counter = "totalTimesNavigatingToStoreFromMainMenu";
    mainMenu().setCounter(counter, mainMenu().counter(counter) + 1);
    navigateToStore(true);
}

// Shared by the store button and the launch address, which passes false because no button was
// pressed. It does not test _allowInput itself: storePressed does so first, and parseURLString
// runs after viewWillAppear has turned input on.
void MainMenuViewController::navigateToStore(bool playSound)
{
    if (!screenFor("StoreViewController", "Store"))
        return;
    // Set after the screen test, so a store that could not be opened does not stop the button's
    // pulsing.
    _hasAlreadyVisitedStore = true;
    leave(kStore, "StoreViewController", "Store", kPanelOutY, true, playSound);
}

// Opens the mail list just while connected, with the ticker running and the inbox filled; if one
// of these is missing, the offline message appears instead.
void MainMenuViewController::newsButtonTouched()
{
    if (!_allowInput)
        return;
    if (!mainMenu().connected() || !_isScrollingMessages || !mainMenu().inboxPopulated())
        return popUpOfflineMessage();
    leave(kMail, "MailBoxViewController", "MailBox", kPanelOutLowY, false);
}

// Opens the message of a touched ticker item, whose tag is the inbox index that updateFeedWithNews
// gave it. It does not use leave, because the entry must be set on the screen before the push.
void MainMenuViewController::goToMail(const Kit::Control& sender)
{
    if (!_allowInput)
        return;
    if (!mainMenu().connected())
        return popUpOfflineMessage();
    // The mended fault: the inbox may have changed since the item was made; a missing entry
    // does nothing.
    const int32_t index = sender.tag();
    // The callback itself may be empty in a replaced table, and calling an empty std::function
    // throws.
    std::shared_ptr<Game::MailBoxEntry> entry = mainMenu().inboxEntry ? mainMenu().inboxEntry(index) : nullptr;
    if (!mainMenu().inboxSubject(index) || !entry)
        return;
    std::shared_ptr<VQViewController> next = screenFor("MailBoxViewMessageViewController", "MailBoxViewMessage");
    if (!next)
        return;
    if (auto* message = dynamic_cast<MailMessageSettings*>(next.get()))
    {
        message->setEntry(entry);
        // News entries get no delete button; other mail does.
        message->setCanDelete(!entry->isNews());
    }
    _allowInput = false;
    _selectedMenuType = kMail;
    frontEnd().playSelectSound();
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(next, true);
}

// Closes the pop-up first, so that it is gone on the paths that return early as well.
void MainMenuViewController::welcomePopupYes()
{
    frontEnd().playSelectSound();
    mainMenu().closePopUp();
    // The mended fault: with no tutorial a null definition was handed on; only close.
    if (!mainMenu().haveTutorial())
        return;
    std::shared_ptr<VQViewController> next = screenFor("TutorialSlideshowViewController", "TutorialSlideshow");
    auto* slides = dynamic_cast<TutorialSlideshowSettings*>(next.get());
    // Read before the counter is raised below; afterwards it would no longer be 0 on the first
    // visit.
    const bool first = mainMenu().counter("totalTimesVisitedHelp") == 0;
    // A cast from null is null, so this test also covers a screen that could not be made. Nothing
    // has moved yet, and the menu stays usable.
    if (!slides || !slides->setTutorialFromList(0, first))
        return;
    _selectedMenuType = kTutorial;
    commitMainMenuTransitionOutWithY(kPanelOutLowY);
    pushViewControllerWithDelay(next, true);
    mainMenu().setCounter("totalTimesVisitedHelp", mainMenu().counter("totalTimesVisitedHelp") + 1);
    enableBackButton(false);
}

void MainMenuViewController::welcomePopupNo()
{
    frontEnd().playSelectSound();
    mainMenu().closePopUp();
}

void MainMenuViewController::popUpOfflineMessage()
{
    mainMenu().showOkPopUp(localizedString(kOfflineText), [this] { closePopUp(); });
}

void MainMenuViewController::closePopUp() { mainMenu().closePopUp(); }

void MainMenuViewController::closeStorePopUp()
{
    frontEnd().playSelectSound();
    mainMenu().closePopUp();
}

// True means the address was taken up, and viewWillAppear then shows neither the welcome nor the
// low-memory notice. An address without a song gives false and leaves the launch request
// untouched. A known song leads to its settings screen, an unknown one to the store.
bool MainMenuViewController::parseURLString()
{
    const std::string url = mainMenu().launchURL();
    if (url.empty())
        return false;
    const LaunchParts parts = parseLaunchParts(url);
    if (!parts.song)
        return false;
    LaunchRequest& request = launchRequest();
    request.pending = true;
    // sizeof gives the whole buffer because these fields are arrays; with pointers it would give
    // the pointer's size. A missing artist becomes an empty string.
    copyLaunchName(request.song, sizeof request.song, *parts.song);
    copyLaunchName(request.artist, sizeof request.artist, parts.artist.value_or(""));
    // Searches by the full name, not by the copy, which may have been cut.
    const int32_t index = mainMenu().findSongIndex(*parts.song);
    if (index == -1)
    {
        navigateToStore(false);
        return true;
    }
    std::shared_ptr<VQViewController> next = screenFor("GameSettingViewController", "GameSetting");
    if (!next)
        return true;
    _allowInput = false;
    _selectedMenuType = kGameSetting;
    commitMainMenuTransitionOutWithY(kPanelOutY);
    // Set before the push, so the index is in place when the new screen first runs.
    request.songIndex = index;
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(next, true);
    return true;
}

// Chooses the status text shown while no news scrolls. Online in phase 4 shows "FEED:Connecting",
// online in phase 3 without a connection shows "FEED:Offline". Being connected also shows the
// connecting text, until updateFeedWithNews hides the label.
void MainMenuViewController::updateFeed()
{
    if (!_feedLabel)
        return;
    const char* key = "FEED:Offline";
    if (mainMenu().online())
    {
        const int32_t phase = mainMenu().connectionPhase();
        if (mainMenu().connected() || phase == 4 || phase == 5)
            key = "FEED:Connecting";
    }
    _feedLabel->setTitle(localizedString(key), Kit::kStateNormal);
}

// Rebuilds the ticker from the inbox: the old items go, then each usable subject becomes a button,
// with dividers between. With an empty inbox, no connection or no usable subject, it falls back to
// the status label.
void MainMenuViewController::updateFeedWithNews()
{
    MainMenuServices& s = mainMenu();
    if (s.inboxCount() == 0 || !s.connected())
        return showOfflineMessage();
    // The strip holds these views as well, so clearing the list alone would leave the old items on
    // screen.
    for (const std::shared_ptr<Kit::View>& v : _feedObjects)
        v->removeFromSuperview();
    _feedObjects.clear();
    const float height = _feedLabel ? _feedLabel->frame().size.height : 0;
    // The left edge of the next view. With two items 100 and 80 wide, the first starts at 0, the
    // divider at 105 and the second at 116, and the content ends at 201.
    float x = 0;
    int32_t items = 0;
    for (int32_t i = 0; i < s.inboxCount(); ++i)
    {
        if (i > 0)
        {
            auto divider = std::make_shared<Kit::ImageView>();
            divider->setImage(picture("News_MessageDivider.png"));
            divider->setFrame({{x, 2}, {6, 17}});
            if (_feedScrollView)
                _feedScrollView->addSubview(divider);
            _feedObjects.push_back(divider);
            x += 6 + 5;
        }
        const std::optional<std::string> subject = s.inboxSubject(i);
        if (!subject)
            continue;
        // The two added spaces count in the length test: a localized subject of 2 characters makes
        // 4 and is skipped, one of 3 makes 5 and is shown.
        const std::string text = " " + localizedString(*subject) + " ";
        // Characters, not bytes: a short subject in accented letters is still short.
        if (Kit::utf8Length(text) <= 4)
            continue;
        auto item = std::make_shared<Kit::Button>();
        // The width is measured in the label's style, and the item takes the same font and line
        // break below; a different font would no longer fit its frame.
        Kit::TextStyle style = _feedLabel ? _feedLabel->titleStyle() : Kit::TextStyle{};
        const float width = Kit::TextRenderer::current().measure(text, style, 99999).width;
        item->setFrame({{x, 0}, {width, height}});
        for (uint32_t state : {uint32_t(Kit::kStateNormal), uint32_t(Kit::kStateHighlighted), uint32_t(Kit::kStateSelected)})
            if (_feedLabel)
                item->setTitleColour(_feedLabel->titleColourForState(state), state);
        item->addTarget(Kit::kTouchUpInside, [this](Kit::Control& sender, Kit::ControlEvent) { goToMail(sender); });
        item->setTitle(text, Kit::kStateNormal);
        item->titleStyle().font = style.font;
        item->titleStyle().lineBreak = style.lineBreak;
        // The entry's place in the inbox, not among the items, since skipped subjects make the two
        // differ. goToMail looks the entry up by it.
        item->setTag(i);
        if (_feedScrollView)
            _feedScrollView->addSubview(item);
        _feedObjects.push_back(item);
        ++items;
        x += width + 5;
    }
    // Dividers alone are no news: subjects all empty refresh the inbox and keep the status.
    if (items == 0)
    {
        // Asks for new contents, then showOfflineMessage also takes away the dividers already
        // added.
        s.refreshInbox();
        return showOfflineMessage();
    }
    if (_feedScrollView)
    {
        _feedScrollView->setContentSize({x, 0});
        // The position is kept here as well as in the strip, because updateFeedScrolling advances
        // the saved value and writes it back.
        _savedScrollPt = {kTickerStart, _feedScrollView->contentOffset().y};
        _feedScrollView->setContentOffset(_savedScrollPt, false);
    }
    // A timer already running is kept: a second one would double the ticker's speed each time the
    // news is rebuilt.
    if (!_feedTimer)
        if (Kit::RunLoop* loop = Kit::RunLoop::main())
            _feedTimer = loop->scheduleTimer(kFeedSeconds, true, [this](Kit::Timer&) { updateFeedScrolling(); });
    // Lets newsButtonTouched open the mail list; checkFeedTimerAndInvalidate clears it again.
    _isScrollingMessages = true;
    if (_feedLabel)
        _feedLabel->setHidden(true);
}

// Moves the strip one step per tick, but just while the menu is the top screen. The timer goes on
// ticking under another screen, and the ticker then resumes where it stood.
void MainMenuViewController::updateFeedScrolling()
{
    Kit::NavigationController* navigation = navigationController();
    if (!navigation || navigation->topViewController() != this)
        return;
    const float width = _feedScrollView ? _feedScrollView->contentSize().width : 0;
    _savedScrollPt.x = nextTickerOffset(_savedScrollPt.x, width);
    if (_feedScrollView)
        _feedScrollView->setContentOffset(_savedScrollPt, false);
}

// Replaces the items by the status label and puts the strip back to its start. The timer and
// _isScrollingMessages are left alone; a lost connection calls checkFeedTimerAndInvalidate first
// for those.
void MainMenuViewController::showOfflineMessage()
{
    for (const std::shared_ptr<Kit::View>& v : _feedObjects)
        v->removeFromSuperview();
    _feedObjects.clear();
    if (_feedLabel)
        _feedLabel->setHidden(false);
    if (_feedScrollView)
        _feedScrollView->setContentOffset({0, 0}, false);
}

// Resetting the pointer matters as much as stopping the timer: updateFeedWithNews makes a new one
// just when it is null.
void MainMenuViewController::checkFeedTimerAndInvalidate()
{
    if (!_feedTimer)
        return;
    _isScrollingMessages = false;
    _feedTimer->invalidate();
    _feedTimer.reset();
}

// Shows either the animated picture or the plain button. It runs on each appearance and after
// connection and store notifications, so it must also undo an earlier pulse.
void MainMenuViewController::updateStoreButton()
{
    if (mainMenu().connected() && shouldPulseStoreButton())
    {
        if (_blinkingStoreImg)
        {
            _blinkingStoreImg->setHidden(false);
            _blinkingStoreImg->startAnimatingWithInterval(mainMenu().pulseInterval());
        }
        return;
    }
    if (_blinkingStoreImg)
    {
        _blinkingStoreImg->setHidden(true);
        _blinkingStoreImg->stopAnimating();
    }
    if (_storeButton)
    {
        _storeButton->setBackgroundImage(picture("MainMenu_Store_Btn.png"), Kit::kStateNormal);
        _storeButton->setBackgroundImage(picture("MainMenu_Store_Btn_Press.png"), Kit::kStateHighlighted);
    }
}

// Pulses when a featured or a popular artist is newer than the stamp kept for its own list. After
// a visit, or before the store is populated, the dates are not looked at.
bool MainMenuViewController::shouldPulseStoreButton() const
{
    const MainMenuServices& s = mainMenu();
    if (_hasAlreadyVisitedStore || !s.storePopulated())
        return false;
    return hasArtistDateAfter(s.featuredArtistDates(), s.featuredArtistTimeStamp()) ||
           hasArtistDateAfter(s.popularArtistDates(), s.popularArtistTimeStamp());
}

// The remainder lies within 0 to 9, so kIdleAnimations must hold at least 10 entries.
void MainMenuViewController::playIdleAction()
{
    const uint32_t n = mainMenu().random() % 10;
    post(30, 8, reinterpret_cast<const void*>(intptr_t(kIdleAnimations[n])));
}

// While the interruption lasts, each call schedules the next and starts nothing; the first call
// after it ends starts the music. The waiting call is tied to this object, so the destructor can
// cancel it.
void MainMenuViewController::retryMusicDemoStart()
{
    if (mainMenu().handlingInterruption())
    {
        if (Kit::RunLoop* loop = Kit::RunLoop::main())
            loop->performAfter(this, "retryMusicDemoStart", kRetrySeconds, [this] { retryMusicDemoStart(); });
        return;
    }
    startMusic();
}

void MainMenuViewController::updateStartingStats()
{
    // The run counter and start date, the first-menu time, the push and headphone counts,
    // the versions and the device id, then the time data's save (hostRunStart says what this
    // host knows of them).
    mainMenu().startRun();
}

// Registers on each call, but returns true just once: state 0 becomes 1 and is saved, and later
// calls find 1. Without an account record the default state is already 1, so nothing is saved.
bool MainMenuViewController::attemptShowPushNotificationPopup()
{
    MainMenuServices& s = mainMenu();
    s.registerForPush();
    if (s.pushPromptState() != 0)
        return false;
    s.setPushPromptState(1);
    s.saveAccount();
    return true;
}

// Returns true just when the prompt was shown. After a first answer it brings the recorded state
// into line with the current consent: declined with consent becomes allowed and collects, allowed
// without consent becomes declined and removes what was collected. If both agree on allowed, it
// collects again when due.
bool MainMenuViewController::attemptShowCollectIPodDataPopup()
{
    MainMenuServices& s = mainMenu();
    if (!s.connected())
        return false;
    const int32_t state = s.surveyPromptState();
    if (state == kSurveyNeverAsked)
    {
        if (!s.surveyDue())
            return false;
        // The order of the two labels matters: alertViewClickedButtonAtIndex takes button 0 as the
        // refusal.
        s.showSurveyPrompt(localizedString("POPUP_IPOD_message"), localizedString("POPUP_dontallow"),
                           localizedString("POPUP_allow"),
                           [this](int32_t button) { alertViewClickedButtonAtIndex(button); });
        return true;
    }
    if (s.surveyConsent())
    {
        if (state == kSurveyDeclined)
        {
            s.setSurveyPromptState(kSurveyAllowed);
            s.collectSurvey();
            s.saveAccount();
        }
        else if (s.surveyDue())
            s.collectSurvey();
    }
    else if (state == kSurveyAllowed)
    {
        s.setSurveyPromptState(kSurveyDeclined);
        s.removeSurvey();
        s.saveAccount();
    }
    return false;
}

// Takes the prompt's answer: 0 declines and removes the collected data, another number allows and
// collects. The account is saved last, so that the new state is in place when it is written.
void MainMenuViewController::alertViewClickedButtonAtIndex(int32_t button)
{
    MainMenuServices& s = mainMenu();
    s.setSurveyPromptState(button == 0 ? kSurveyDeclined : kSurveyAllowed);
    if (button == 0)
        s.removeSurvey();
    else
        s.collectSurvey();
    s.setSurveyConsent(button != 0);
    s.saveAccount();
}

// The same slide serves both directions; just the target height differs.
void MainMenuViewController::commitMainMenuTransitionIn() { commitMainMenuTransitionOutWithY(kPanelInY); }

// Moves the panel to the given height and keeps its x and size. Without a main run loop there is
// nothing to animate with, and the panel jumps there at once.
void MainMenuViewController::commitMainMenuTransitionOutWithY(float y)
{
    if (!_mainMenuView)
        return;
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // The closure holds the panel itself, so it stays valid if viewDidUnload resets the outlet
    // first.
    std::shared_ptr<Kit::View> panel = _mainMenuView;
    auto slide = [panel, y] {
        Kit::Rect frame = panel->frame();
        frame.origin.y = y;
        panel->setFrame(frame);
    };
    if (!loop)
        return slide();
    Kit::AnimationOptions options;
    options.duration = kSlideSeconds;
    // A departure can begin while the panel is still sliding in; it then moves on from where it
    // stands instead of jumping.
    options.beginFromCurrentState = true;
    loop->animate(options, slide);
}

// Sorts the notification by name on the posting thread, so unrelated ones end there, and does the
// work on the main thread, where the views are used.
void MainMenuViewController::handleNotification(const Kit::Notification& notification)
{
    const std::string& name = notification.name;
    enum
    {
        kIgnore,
        kConnected,
        kChanged,
        kLost,
        kInbox
    } kind = kIgnore;
    if (name == "OrbweaveConnected")
        kind = kConnected;
    else if (name == "OrbweaveConnecting" || name == "OrbweaveOnline" || name == "StoreManagerPopulated")
        kind = kChanged;
    else if (name == "OrbweaveDisconnected" || name == "OrbweaveOffline")
        kind = kLost;
    else if (name == Game::InboxManager::kRefreshDisplay)
        kind = kInbox;
    if (kind == kIgnore)
        return;
    if (kind != kInbox)
        Core::kqPrintf("Message Received: %s\n", name.c_str());
    auto work = [this, kind] {
        switch (kind)
        {
        case kConnected: attemptShowCollectIPodDataPopup(); break;
        // The ticker is stopped before its items go, so no further tick moves the emptied strip.
        case kLost:
            checkFeedTimerAndInvalidate();
            showOfflineMessage();
            break;
        // Returns early, past the store button and status text that the other kinds refresh.
        case kInbox: return updateFeedWithNews();
        default: break;
        }
        updateStoreButton();
        updateFeed();
    };
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // On the main thread the work runs directly, since waiting there for its own queue would never
    // end. Another thread waits until the work is done, so it must not hold a lock that this work
    // needs.
    if (!loop || loop->queue().isMainThread())
        work();
    else
        loop->queue().performAndWait(work);
}

} // namespace Vyx::Shell
