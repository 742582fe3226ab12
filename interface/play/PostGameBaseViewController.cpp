/*
 * Gives the screens shown after a song their common base: the figures of the song, a bar of
 * buttons and the ways out. The first screen to load copies the song's result into one shared
 * record, which later screens read until a way out releases it. Both ways out put up the loading
 * screen, observe the save's end and only then ask for the save. Retry next pops to the pause
 * screen, while the other way starts the front-end mode and pops once the game reports it loaded.
 */
#include "interface/play/PostGameBaseViewController.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/core/VQMain.h"
#include "game/data/SoundData.h"
#include "game/play/SongResult.h"
#include "game/progress/ChallengeTracker.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/RockRanks.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/GameNotifications.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace {

// The held flag tells a captured record from a default or released one. Releasing clears only the
// flag, so the old figures stay readable until the next capture.
struct RecordSlot
{
    PostGameRecord record;
    bool held = false;
};
RecordSlot& slot()
{
    static RecordSlot s;
    return s;
}

PostGameProfile profileDefaults()
{
    // Each default looks the progress up when called, not when the profile is built. With no
    // progress it answers not rated and 0 songs, which keeps the rate prompt away because at least
    // 3 songs are needed.
    PostGameProfile p;
    p.currentVersionRated = [] {
        Game::Progress::PlayerProgress* progress = currentProgress();
        return progress && progress->isCurrentVersionRated();
    };
    p.songsCompleted = [] {
        Game::Progress::PlayerProgress* progress = currentProgress();
        return progress ? progress->getSongsCompleted() : 0;
    };
    p.markRateAppAnswered = [] {
        if (Game::Progress::PlayerProgress* progress = currentProgress())
            progress->markRateAppAnswered();
    };
    p.bumpCounter = [](const std::string& counter) {
        using namespace Game::Progress;
        PlayerProgress* progress = currentProgress();
        if (!progress)
            return;
        // Names other than these three fall through and count nothing.
        if (counter == "facebookPostGameSPSelectCount")
            progress->bumpSocial(SC_PostGameSkillPointsShared);
        else if (counter == "facebookPostGameStatsSelectCount")
            progress->bumpSocial(SC_PostGameStatsShared);
        else if (counter == "tellAFriendPostGameCount")
            progress->bumpSocial(SC_TellAFriendPostGame);
    };
    return p;
}

constexpr const char* kReviewPath = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews";

} // namespace

PostGameRecord& PostGameRecord::current() { return slot().record; }

void PostGameRecord::capture()
{
    // While a record is held this does nothing, so the second results screen of a song shows the
    // same figures as the first even if the game's result has changed since.
    if (slot().held)
        return;
    const Game::SongResult& result = Game::SongResult::get();
    PostGameRecord r;
    r.stars = result.wholeStars;
    r.score = result.score;
    r.accuracy = result.accuracy;
    r.notesExperience = result.experienceEarned;
    r.bestStreak = result.bestStreak;
    r.newBestScore = result.scoreRecord != 0;
    r.newBestAccuracy = result.accuracyRecord != 0;
    r.newBestStreak = result.streakRecord != 0;
    r.instrument = playedInstrument();
    // This does not create the rank manager; without one the new ranks keep their default value.
    if (Game::Progress::RockRankManager* ranks = Game::Progress::RockRankManager::getInstanceIfCreated())
        r.newRanks = ranks->getNewRanks(r.instrument);
    if (Game::Progress::ChallengeTracker* tracker = currentTracker())
        r.completedChallenges = tracker->completedThisSong();
    hold(std::move(r));
}

void PostGameRecord::release() { slot().held = false; }
bool PostGameRecord::held() { return slot().held; }
// Replaces the record even when one is already held, unlike capture().
void PostGameRecord::hold(PostGameRecord record)
{
    slot().record = std::move(record);
    slot().held = true;
}

PostGameProfile& postGameProfile()
{
    static PostGameProfile p = profileDefaults();
    return p;
}
void resetPostGameProfile() { postGameProfile() = profileDefaults(); }

// All three conditions must hold. An unrated version with 3 songs completed and 4 stars gives
// true; 3 stars, 2 songs or a version already rated gives false.
bool isRatePromptDue(bool currentVersionRated, int32_t songsCompleted, int32_t stars)
{
    return !currentVersionRated && songsCompleted >= 3 && stars >= 4;
}

std::string reviewPageURL(const std::string& host, const std::string& storeId)
{
    // An empty result means there is no page, and rateOurApp() then opens nothing. The host is
    // given without a scheme, as one is put in front of it.
    if (host.empty() || storeId.empty())
        return "";
    return "https://" + host + kReviewPath + "?id=" + storeId + "&pageNumber=0&sortOrdering=1&type=Purple+Software&mt=8";
}

// A missing settings file, a failed load or either key missing gives an empty string, the same
// answer as an empty host or id.
std::string reviewPageURLFromSettings()
{
    Kit::StringTable settings;
    std::vector<std::string> errors;
    const std::string path = Kit::Bundle::main().pathForResource("Settings", "strings");
    if (path.empty() || !settings.load(path, errors))
        return "";
    const std::string* host = settings.find("ReviewPageHost");
    const std::string* id = settings.find("ReviewStoreId");
    return host && id ? reviewPageURL(*host, *id) : "";
}

PostGameBaseViewController::PostGameBaseViewController() = default;

PostGameBaseViewController::~PostGameBaseViewController()
{
    // The flag goes down first because onMain() passes it along with work that captures this
    // object.
    _alive->store(false);
    endObservers();
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    for (int32_t id : _connectionObservers)
        centre.removeObserver(id);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
}

void PostGameBaseViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("retryButton", _retryButton);
    connections.outlet("skillPointsButton", _skillPointsButton);
    connections.outlet("statsButton", _statsButton);
    connections.outlet("nextScreenButton", _nextScreenButton);
    connections.outlet("navigationSubView", _navigationSubView);
    connections.outlet("navigationView", _navigationView);
    connections.action("startRetry:", [this](Kit::Control&) { startRetry(); });
    connections.action("startNextScreen:", [this](Kit::Control&) { startNextScreen(); });
    connections.action("gotoSkillPointsScreen:", [this](Kit::Control&) { gotoSkillPointsScreen(); });
    connections.action("gotoStatsScreen:", [this](Kit::Control&) { gotoStatsScreen(); });
}

void PostGameBaseViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    // Taken before the rest of the loading, so a derived viewDidLoad() that calls this one first
    // can read the record straight afterwards.
    PostGameRecord::capture();
    setHidesBackButton(true);
    // The bar has its own nib, loaded with this screen as owner so that it can use the outlets and
    // actions registered above. A failed load is logged and the screen goes on without the bar,
    // which is why the button outlets are tested for null wherever they are used.
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(kBarNib, this, contents, error))
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
    if (_navigationSubView)
    {
        translateView(&Kit::Bundle::main(), _navigationSubView.get());
        if (_navigationView)
            _navigationView->addSubview(_navigationSubView);
    }
    // Comes after the bar has loaded, because it sets the images and title of the next-screen
    // button.
    initNextScreen();
}

void PostGameBaseViewController::viewDidUnload()
{
    _retryButton.reset();
    _skillPointsButton.reset();
    _statsButton.reset();
    _nextScreenButton.reset();
    _navigationSubView.reset();
    _navigationView.reset();
    // Dropping the target is harmless, since gotoNextScreen() searches the stack again when it is
    // null.
    _nextScreenController.reset();
    VQViewController::viewDidUnload();
}

void PostGameBaseViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    // Takes away the selected look that a press left behind, in case the screen comes back into
    // view.
    for (Kit::Button* b : {_retryButton.get(), _skillPointsButton.get(), _statsButton.get(), _nextScreenButton.get()})
        if (b)
            b->setSelected(false);
    // An id of 0 means no observer, so appearing twice without a disappearance between does not
    // register the handler twice.
    if (!_gameObserver)
        _gameObserver = Kit::NotificationCentre::defaultCentre().addObserver(
            Shell::kGameNotification,
            [this](const Kit::Notification& n) { gameMessage(n.userInfo.text(Shell::kGameMessageKey)); });
}

void PostGameBaseViewController::viewWillDisappear(bool animated)
{
    // This also drops a pending wait for the save, so a screen that leaves before
    // "gameSaveComplete" does not carry out its retry or next step.
    endObservers();
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    for (int32_t id : _connectionObservers)
        centre.removeObserver(id);
    _connectionObservers.clear();
    VQViewController::viewWillDisappear(animated);
}

void PostGameBaseViewController::endObservers()
{
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    if (_gameObserver)
        centre.removeObserver(_gameObserver);
    if (_saveObserver)
        centre.removeObserver(_saveObserver);
    // Zeroing the ids lets both viewWillDisappear() and the destructor call this without removing
    // an observer twice.
    _gameObserver = _saveObserver = 0;
}

void PostGameBaseViewController::menuClick() { playFlow().playSound(&Game::Data::GlobalSounds::_UISelect); }

Kit::ViewController* PostGameBaseViewController::screenBelow() const
{
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return nullptr;
    const auto& stack = navigation->viewControllers();
    // Starts at 1 because the bottom screen has nothing below it. With the stack [menu, stats,
    // this] the match is at 2 and stats is returned; a screen that is not on the stack gets null.
    for (size_t i = 1; i < stack.size(); ++i)
        if (stack[i].get() == this)
            return stack[i - 1].get();
    return nullptr;
}

void PostGameBaseViewController::onMain(std::function<void()> work, bool wait)
{
    runOnMain(_alive, std::move(work), wait);
}

// Each call adds two observers that last until the screen disappears, so calling it again before
// then makes one connection change run the refresh twice. The notification's sender does not wait
// for the refresh.
void PostGameBaseViewController::observeConnection(std::function<void()> refresh)
{
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    for (const char* name : {"OrbweaveConnected", "OrbweaveOffline"})
        _connectionObservers.push_back(
            centre.addObserver(name, [this, refresh](const Kit::Notification&) { onMain(refresh, false); }));
}

void PostGameBaseViewController::stopSongMode()
{
    // Acts only in the song mode, so a call after the mode has moved on does nothing.
    if (playFlow().threadMode() != Game::GameThreadState::kStartSong)
        return;
    if (services().post)
        services().post(Game::ObjectMessage(0, 2, nullptr));
    playFlow().startMode(Game::GameThreadState::kKeepRunning);
}

void PostGameBaseViewController::initNextScreen()
{
    _nextScreenController.reset();
    Kit::NavigationController* navigation = navigationController();
    // These values stand when neither kind of screen is found: the button then has no images and
    // shows the word ERROR.
    std::string normal, pressed, title = "ERROR";
    if (navigation)
    {
        const auto& stack = navigation->viewControllers();
        // Starting from the stack's size means that a screen not on the stack searches all of it.
        size_t self = stack.size();
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack[i].get() == this)
                self = i;
        // Walks down from the screen just below this one; the test comes before the decrement, so
        // self = 4 visits 3, 2, 1 and 0, and self = 0 visits nothing.
        for (size_t i = self; i-- > 0;)
        {
            const std::string name = stack[i]->className();
            if (name == "SongSelectionViewController")
            {
                // The search goes on after a song list, because challenge details further down
                // take precedence. In [menu, challenge details, song list, pause, this] the song
                // list at 2 is noted first, then the challenge at 1 replaces it and ends the loop.
                _nextScreenController = stack[i];
                normal = "PostGame_Next.png", pressed = "PostGame_NextON.png";
                title = Shell::localizedString("UI:SONGLIST");
            }
            else if (name == "ChallengeDetailsViewController")
            {
                _nextScreenController = stack[i];
                normal = "MainMenu_GameSettings_Btn.png", pressed = "MainMenu_GameSettings_Btn_Press.png";
                title = Shell::localizedString("UI:CHALLENGES");
                break;
            }
        }
    }
    // The target is already chosen by now, so leaving still works when the button is missing.
    if (!_nextScreenButton)
        return;
    const std::shared_ptr<const Kit::KitImage> up = normal.empty() ? nullptr : Shell::imageNamed(normal);
    const std::shared_ptr<const Kit::KitImage> down = pressed.empty() ? nullptr : Shell::imageNamed(pressed);
    _nextScreenButton->setBackgroundImage(up, Kit::kStateNormal);
    _nextScreenButton->setBackgroundImage(down, Kit::kStateHighlighted);
    // The selected state shares the pressed image, so the button keeps looking pressed after
    // startNextScreen() selects it.
    _nextScreenButton->setBackgroundImage(down, Kit::kStateSelected);
    for (uint32_t state : {uint32_t(Kit::kStateNormal), uint32_t(Kit::kStateHighlighted), uint32_t(Kit::kStateSelected)})
        _nextScreenButton->setTitle(title, state);
}

void PostGameBaseViewController::waitForSave(void (PostGameBaseViewController::*then)())
{
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    // Only one step can wait at a time; a new request replaces the earlier one.
    if (_saveObserver)
        centre.removeObserver(_saveObserver);
    _saveObserver = centre.addObserver("gameSaveComplete", [this, then](const Kit::Notification&) {
        // The observer is removed as soon as it fires, so a later save does not run the step
        // again.
        Kit::NotificationCentre::defaultCentre().removeObserver(_saveObserver);
        _saveObserver = 0;
        onMain([this, then] { (this->*then)(); }, false);
    });
}

void PostGameBaseViewController::startRetry()
{
    menuClick();
    if (_retryButton)
        _retryButton->setSelected(true);
    playFlow().notify("showLoadingScreen");
    // The observer must be in place before the save is asked for, or a save that finishes at once
    // would go unnoticed and the loading screen would stay up.
    waitForSave(&PostGameBaseViewController::gotoRetry);
    playFlow().saveOnSongComplete(false);
}

void PostGameBaseViewController::gotoRetry()
{
    Kit::NavigationController* navigation = navigationController();
    Kit::ViewController* pause = nullptr;
    if (navigation)
        for (const auto& screen : navigation->viewControllers())
            if (std::string(screen->className()) == "PauseViewController")
            {
                pause = screen.get();
                break;
            }
    if (!pause)
    {
        // Nothing to retry: the loading screen asked for goes again and the screen stays.
        playFlow().notify("hideLoadingScreen");
        if (_retryButton)
            _retryButton->setSelected(false);
        return;
    }
    // Released before the pop so that the replayed song's results screen captures new figures
    // instead of finding the old record held. The navigation controller is not null here, because
    // the pause screen was found through it.
    PostGameRecord::release();
    navigation->popToViewController(pause, false);
}

bool PostGameBaseViewController::hasRatedCurrentAppVersion() const { return postGameProfile().currentVersionRated(); }

bool PostGameBaseViewController::ratePromptDue() const
{
    return isRatePromptDue(hasRatedCurrentAppVersion(), postGameProfile().songsCompleted(), PostGameRecord::current().stars);
}

void PostGameBaseViewController::startNextScreen()
{
    menuClick();
    // When the prompt is due nothing else happens yet: either answer marks it as answered and
    // calls this method again. A replaced profile must therefore report the version as rated once
    // it is marked, or the prompt would come up again on every pass.
    if (ratePromptDue())
    {
        playFlow().showYesNoPopUp(Shell::localizedString("POPUP_rateOurApp"), [this] { rateOurApp(); },
                                  [this] { doNotRateOurApp(); });
        return;
    }
    if (_nextScreenButton)
        _nextScreenButton->setSelected(true);
    playFlow().notify("showLoadingScreen");
    waitForSave(&PostGameBaseViewController::gotoAvatarMode);
    playFlow().saveOnSongComplete(false);
}

void PostGameBaseViewController::rateOurApp()
{
    // Marked whether or not a review page can be opened, so missing settings do not bring the
    // prompt back.
    postGameProfile().markRateAppAnswered();
    const std::string url = reviewPageURLFromSettings();
    if (!url.empty() && Shell::frontEnd().openURL)
        Shell::frontEnd().openURL(url);
    playFlow().closePopUp();
    startNextScreen();
}

void PostGameBaseViewController::doNotRateOurApp()
{
    playFlow().closePopUp();
    postGameProfile().markRateAppAnswered();
    startNextScreen();
}

// Only starts the mode change; the screen leaves later, when gameMessage() hears that the mode has
// loaded.
void PostGameBaseViewController::gotoAvatarMode() { playFlow().startMode(Game::GameThreadState::kLoadFrontEnd); }

void PostGameBaseViewController::gameMessage(const std::string& event)
{
    // The event alone is not enough, as the thread must also be in the front-end mode. The sender
    // is asked to wait, so the pop is meant to finish before it goes on.
    if (event == "newGameModeLoaded" && playFlow().threadMode() == Game::GameThreadState::kLoadFrontEnd)
        onMain([this] { gotoNextScreen(); }, true);
}

void PostGameBaseViewController::gotoNextScreen()
{
    // Searches again because the target is null after an unload or when none was found earlier.
    if (!_nextScreenController)
        initNextScreen();
    PostGameRecord::release();
    if (Kit::NavigationController* navigation = navigationController())
    {
        if (_nextScreenController)
            navigation->popToViewController(_nextScreenController.get(), false);
        else
            navigation->popToRootViewController(false); // no song list or challenge below
    }
    // Sent last, so the loading screen put up by startNextScreen() covers the change of screens.
    playFlow().notify("hideLoadingScreen");
}

// This and selectStats() keep the two buttons exclusive, with at most one of them looking
// selected.
void PostGameBaseViewController::selectSkillPoints()
{
    if (_skillPointsButton)
        _skillPointsButton->setSelected(true);
    if (_statsButton)
        _statsButton->setSelected(false);
}

void PostGameBaseViewController::selectStats()
{
    if (_statsButton)
        _statsButton->setSelected(true);
    if (_skillPointsButton)
        _skillPointsButton->setSelected(false);
}

template <class Screen> void PostGameBaseViewController::moveTo(const char* className, const char* nib)
{
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // Goes back instead of pushing when the wanted screen lies directly below. From [skill, stats]
    // a press for skill pops to [skill], so switching to and fro does not make the stack grow.
    if (Kit::ViewController* below = screenBelow(); below && std::string(below->className()) == className)
    {
        navigation->popToViewController(below, false);
        return;
    }
    // Null covers both an unregistered name and a class that is not a Screen; the player then
    // stays where they are.
    auto next = std::dynamic_pointer_cast<Screen>(Kit::ClassRegistry::shared().makeController(className));
    if (!next)
    {
        Core::kqPrintf("ERROR:(%s) no class %s\n", this->className(), className);
        return;
    }
    next->setNibName(nib);
    navigation->pushViewController(next, false);
}

void PostGameBaseViewController::gotoSkillPointsScreen()
{
    menuClick();
    selectSkillPoints();
    moveTo<Shell::VQViewController>("PostGameSkillViewController", "PostGameSkillPoints");
}

void PostGameBaseViewController::gotoStatsScreen()
{
    menuClick();
    selectStats();
    moveTo<Shell::VQViewController>("PostGameStatsViewController", "PostGameStats");
}

} // namespace Vyx::Play
