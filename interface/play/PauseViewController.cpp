/*
 * Runs the screen that lies over a playing song: it starts the song on appearing, shows the pause
 * menu, and carries out resume, restart, quit and the debug page's switches and cheats. Game
 * events arrive as notification texts in gameMessage, which passes the view work to the main
 * thread through onMain; answers go back as small numbered messages through post. Quit and restart
 * run in stages: confirm, show the loading screen, reload the saved data, then change the game
 * thread's mode. Outside services are reached through the replaceable function tables playFlow and
 * pauseCheats.
 */
#include "interface/play/PauseViewController.h"
#include "interface/play/PostGameSupport.h"

#include <cctype>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ModeManager.h"
#include "game/core/VQMain.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/play/GuitarInputResolver.h"
#include "game/play/SoundManager.h"
#include "game/presentation/PerformerEntity.h"
#include "game/progress/ChallengeTracker.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/Rewards.h"
#include "game/progress/RockRanks.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/GameNotifications.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/GlView.h"
#include "interface/shell/Localization.h"
#include "interface/shell/SaveDataBridge.h"

namespace Vyx::Play {

// Both flags start on and are flipped by the switches tagged 10 and 24. They are atomic so that
// another thread can read them without a lock.
std::atomic<uint8_t> gStrumEffects{1};
std::atomic<uint8_t> gDrawVenue{1};

namespace {

// The program's pop-up and memory-warning handlers. They stay empty until installPlayFlowDelegate
// fills them, so each use tests its slot first; a pop-up asked for before that is dropped and none
// of its callbacks run.
struct DelegateCalls
{
    std::function<void(const std::string&, std::function<void()>)> ok;
    std::function<void(const std::string&, std::function<void()>, std::function<void()>)> yesNo;
    std::function<void()> close, memoryWarning;
};
DelegateCalls& delegateCalls()
{
    static DelegateCalls calls;
    return calls;
}

// Gives the manager only when its global sounds exist, so callers may apply a sound field to
// getGlobalSounds() without checking it again.
Game::GameSoundManager* sounds()
{
    Game::GameSoundManager& manager = Game::GameSoundManager::getInstance();
    return manager.getGlobalSounds() ? &manager : nullptr;
}

// Each function looks up its service when called, not when the table is built. A host, save bridge
// or delegate installed later is therefore picked up without rebuilding the table.
PlayFlowHost defaults()
{
    PlayFlowHost h;
    h.startMode = [](int32_t mode) {
        if (Shell::GameThreadHost* game = Shell::GameThreadHost::instance())
            game->startMode(mode);
    };
    h.threadMode = [] {
        Shell::GameThreadHost* game = Shell::GameThreadHost::instance();
        // Without a game thread host the mode reads as 0.
        return game ? game->currentThreadMode() : 0;
    };
    h.notify = [](const std::string& name) { Kit::NotificationCentre::defaultCentre().post(name); };
    // Without the program's bridge there is nothing to reload: the reload's end is posted
    // at once, so a quit or restart never waits for a notification that cannot come.
    h.loadGameData = [](bool) {
        // The cast yields null both for a missing save service and for one of another type, so
        // either case takes the posting branch.
        auto* bridge = dynamic_cast<Shell::SaveDataBridge*>(Game::gameServices().saves);
        if (bridge)
            bridge->loadGameData(false);
        else
            Kit::NotificationCentre::defaultCentre().post("gameLoadComplete");
    };
    h.saveOnSongComplete = [](bool wait) {
        // Same fallback as for the reload: with no bridge the end of the save is announced anyway,
        // for whoever waits on it.
        auto* bridge = dynamic_cast<Shell::SaveDataBridge*>(Game::gameServices().saves);
        if (bridge)
            bridge->saveOnSongComplete(wait);
        else
            Kit::NotificationCentre::defaultCentre().post("gameSaveComplete");
    };
    h.playSound = [](PlayFlowHost::SoundField field) {
        // The field is a pointer to a member of the global sounds, so a caller names a sound
        // before it is loaded. A missing manager or an empty entry means silence.
        if (Game::GameSoundManager* s = sounds())
            if (Game::Data::Sound* sound = s->getGlobalSounds()->*field)
                s->playSound(sound);
    };
    h.stopSound = [](PlayFlowHost::SoundField field) {
        if (Game::GameSoundManager* s = sounds())
            if (Game::Data::Sound* sound = s->getGlobalSounds()->*field)
                s->stopSound(sound);
    };
    h.loadSoundSet = [](int32_t set) {
        if (Game::GameSoundManager* s = sounds())
            s->loadSoundSet(set);
    };
    h.soundSystemUp = [] { return Game::GameSoundManager::getInstance().isInitialised(); };
    h.programmablePipeline = [] { return Game::gameServices().render->isProgrammablePipeline(); };
    h.memoryLow = [] { return Game::MemorySystem::isSystemMemoryLow(); };
    h.memoryWarning = [] {
        if (delegateCalls().memoryWarning)
            delegateCalls().memoryWarning();
    };
    h.updateDebugButtonStatus = [] {};
    h.showOkPopUp = [](const std::string& text, std::function<void()> ok) {
        if (delegateCalls().ok)
            delegateCalls().ok(text, std::move(ok));
    };
    h.showYesNoPopUp = [](const std::string& text, std::function<void()> yes, std::function<void()> no) {
        if (delegateCalls().yesNo)
            delegateCalls().yesNo(text, std::move(yes), std::move(no));
    };
    h.closePopUp = [] {
        if (delegateCalls().close)
            delegateCalls().close();
    };
    return h;
}

// Rewards, songs and the tracker are changed only if they already exist; a cheat used before that
// does nothing to them.
PauseCheats cheatDefaults()
{
    PauseCheats c;
    c.addExperience = [](int32_t instrument, int32_t amount) {
        Game::Progress::RockRankManager::getInstance().addExperience(instrument, amount);
    };
    c.unlockAllRewards = [] {
        if (Game::Progress::RewardManager* rewards = Game::Progress::RewardManager::getInstanceIfCreated())
            rewards->unlockAll();
    };
    c.jumpToLastRanks = [] { Game::Progress::RockRankManager::getInstance().maxOutRanks(); };
    c.completeAllChallenges = [] {
        if (Game::Progress::ChallengeTracker* tracker = currentTracker())
            tracker->completeAllChallenges();
    };
    c.resetRanks = [] { Game::Progress::RockRankManager::getInstance().resetRanks(); };
    c.resetCompletedChallenges = [] {
        if (Game::Progress::ChallengeTracker* tracker = currentTracker())
            tracker->resetAllChallenges();
    };
    c.resetTracker = [] {
        if (Game::Progress::ChallengeTracker* tracker = currentTracker())
            tracker->resetTallies();
    };
    c.relockRewards = [] {
        if (Game::Progress::RewardManager* rewards = Game::Progress::RewardManager::getInstanceIfCreated())
            rewards->lockAll();
    };
    c.resetSongProgress = [] {
        if (Game::Data::SongList* songs = Game::Data::SongList::getInstanceIfCreated())
            songs->clearHighScores();
    };
    return c;
}

// The debug page's switches: tag, setting.
struct SwitchSetting
{
    int32_t tag;
    // Plain function pointers, so the table's lambdas cannot capture anything: a setting must be
    // reachable through globals or singletons.
    bool (*get)();
    void (*set)(bool);
};
// Null while there is no manager, which setField takes as a reason to drop the write.
Game::Data::SystemData* writableSystemData()
{
    Game::Data::SystemDataManager* manager = Game::Data::SystemDataManager::get();
    return manager ? manager->getData() : nullptr;
}
// The member pointer is a template argument, so each flag gets its own function that fits the
// table's pointer type. Without system data the flag reads as off.
template <bool Game::Data::SystemData::*F> bool getField()
{
    const Game::Data::SystemData* s = systemData();
    return s && s->*F;
}
template <bool Game::Data::SystemData::*F> void setField(bool on)
{
    if (Game::Data::SystemData* s = writableSystemData())
        s->*F = on;
}
using SD = Game::Data::SystemData;
// The one place that ties a switch to its setting; updateSwitches and switchChanged both work from
// it. The tags must match those of the controls in the nib: the control tagged 28, for example,
// shows and sets _drawFPS.
const SwitchSetting kSwitches[] = {
    {8, [] { return Game::GuitarInputResolver::isAutoPlay(); }, [](bool on) { Game::GuitarInputResolver::setAutoPlay(on); }},
    {9, [] { return Game::isMissedNoteSoundOn(); }, [](bool on) { Game::setMissedNoteSoundOn(on); }},
    {10, [] { return gStrumEffects.load() != 0; }, [](bool on) { gStrumEffects.store(on ? 1 : 0); }},
    {20, [] { return Game::PerformerEntity::isDrawPerformer(); }, [](bool on) { Game::PerformerEntity::setDrawPerformer(on); }},
    {24, [] { return gDrawVenue.load() != 0; }, [](bool on) { gDrawVenue.store(on ? 1 : 0); }},
    {25, getField<&SD::_drawGraphics2d>, setField<&SD::_drawGraphics2d>},
    {26, getField<&SD::_lightmapDebugDrawEnable>, setField<&SD::_lightmapDebugDrawEnable>},
    {27, getField<&SD::_drawScreenLog>, setField<&SD::_drawScreenLog>},
    {28, getField<&SD::_drawFPS>, setField<&SD::_drawFPS>},
    {29, getField<&SD::_drawSongTime>, setField<&SD::_drawSongTime>},
    {30, getField<&SD::_drawAnimName>, setField<&SD::_drawAnimName>},
    {31, getField<&SD::_drawCameraName>, setField<&SD::_drawCameraName>},
    {32, getField<&SD::_drawMood>, setField<&SD::_drawMood>},
    {33, getField<&SD::_lowMemoryTestingMode>, setField<&SD::_lowMemoryTestingMode>},
};
// The first row with the tag wins, so a duplicate tag would hide the later row. An unknown tag
// gives null, which callers must check.
const SwitchSetting* switchOf(int32_t tag)
{
    for (const SwitchSetting& s : kSwitches)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

} // namespace

// Returned by reference so that single functions can be swapped in place; resetPlayFlow puts the
// defaults back.
PlayFlowHost& playFlow()
{
    static PlayFlowHost host = defaults();
    return host;
}
// The installed delegate survives this, because its functions live in delegateCalls and the fresh
// defaults find them there.
void resetPlayFlow() { playFlow() = defaults(); }

void installPlayFlowDelegate(std::function<void(const std::string&, std::function<void()>)> ok,
                             std::function<void(const std::string&, std::function<void()>, std::function<void()>)> yesNo,
                             std::function<void()> close, std::function<void()> memoryWarning)
{
    // Replaces all four handlers together; an empty function passed here turns that call off.
    delegateCalls() = {std::move(ok), std::move(yesNo), std::move(close), std::move(memoryWarning)};
}

PauseCheats& pauseCheats()
{
    static PauseCheats cheats = cheatDefaults();
    return cheats;
}
void resetPauseCheats() { pauseCheats() = cheatDefaults(); }

// One flag for the whole program, not one per screen. An interruption arms it in gameMessage;
// pauseOn reads it, and clears it after warning, while pauseOff clears it in any case.
std::atomic<bool>& PauseViewController::lowMemoryCheck()
{
    static std::atomic<bool> armed{false};
    return armed;
}

PauseViewController::PauseViewController() { setNibName(kNibName); }

// The observers hold a bare this, so they must be gone before the object is. The alive flag drops
// first, since work handed over by onMain shares it.
PauseViewController::~PauseViewController()
{
    _alive->store(false);
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    if (_gameObserver)
        centre.removeObserver(_gameObserver);
    if (_loadObserver)
        centre.removeObserver(_loadObserver);
}

// The strings must match the outlet and action names in the nib exactly.
void PauseViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("pauseView", _pauseView);
    connections.outlet("pauseMenu", _pauseMenu);
    connections.outlet("currentSongName", _currentSongName);
    connections.outlet("currentSongArtist", _currentSongArtist);
    connections.outlet("instrumentLabel", _instrumentLabel);
    connections.outlet("difficultyLabel", _difficultyLabel);
    connections.outlet("mTotalNotes", _mTotalNotes);
    connections.outlet("mTotalNotesHit", _mTotalNotesHit);
    connections.outlet("mTotalNotesMissed", _mTotalNotesMissed);
    connections.outlet("mBadInputWithinTW", _mBadInputWithinTW);
    connections.outlet("mBadInputOutsideTW", _mBadInputOutsideTW);
    connections.action("pauseOffPressed:", [this](Kit::Control&) { pauseOffPressed(); });
    connections.action("quitPressed:", [this](Kit::Control&) { quitPressed(); });
    connections.action("restartLevel:", [this](Kit::Control&) { restartLevel(); });
    connections.action("addXp1000:", [this](Kit::Control&) { addXp(1000); });
    connections.action("addXp10000:", [this](Kit::Control&) { addXp(10000); });
    connections.action("addXp100000:", [this](Kit::Control&) { addXp(100000); });
    connections.action("unlockAllRewards:", [this](Kit::Control&) { unlockAllRewards(); });
    connections.action("jumpToLastRockRanks:", [this](Kit::Control&) { jumpToLastRockRanks(); });
    connections.action("completeAllChallenges:", [this](Kit::Control&) { completeAllChallenges(); });
    connections.action("resetGame:", [this](Kit::Control&) { resetGame(); });
    connections.action("debugMenuOn:", [this](Kit::Control&) { debugMenuOn(); });
    connections.action("debugMenuOff:", [this](Kit::Control&) { debugMenuOff(); });
    // Every switch has one action: it writes its own tag's setting from its state.
    connections.action("switchChanged:", [this](Kit::Control& sender) {
        // The state is flipped here before it is passed on: tapping an unselected switch tagged 28
        // selects it, then switchChanged(28, true) turns _drawFPS on.
        sender.setSelected(!sender.isSelected());
        switchChanged(sender.tag(), sender.isSelected());
    });
}

void PauseViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setHidesBackButton(true); // the song is left through the menu's Quit only
    setNavigationBarHidden(true);
    setRender3DBackground(true);
    // The labels are outlets, so they can be filled only once the view has loaded.
    refreshSongInformation();
}

// Lets go of every outlet so the view tree can be freed. Methods that may run afterwards test
// these pointers before use.
void PauseViewController::viewDidUnload()
{
    _pauseView.reset();
    _pauseMenu.reset();
    _currentSongName.reset();
    _currentSongArtist.reset();
    _instrumentLabel.reset();
    _difficultyLabel.reset();
    _mTotalNotes.reset();
    _mTotalNotesHit.reset();
    _mTotalNotesMissed.reset();
    _mBadInputWithinTW.reset();
    _mBadInputOutsideTW.reset();
    VQViewController::viewDidUnload();
}

void PauseViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    Kit::View* root = view();
    if (_pauseMenu)
        root->bringSubviewToFront(_pauseMenu.get());
    // Both views start hidden: the song is about to run, and the menu waits for pauseOn.
    hideViews();
    if (_pauseView)
        _pauseView->setContentSize(Kit::Size{kDebugPageWidth, kDebugPageHeight});
    // Each appearance (a retry pops back here) replaces the touch view: a second one laid
    // over the first took every touch while the first kept its held slots.
    if (_inputView)
        _inputView->removeFromSuperview();
    // The touch area is the whole window when the view is already in one, otherwise the root
    // view's own bounds.
    Kit::Rect screen = root->bounds();
    if (Kit::Window* window = root->window())
        screen = window->bounds();
    auto input = std::make_shared<Shell::InputView>(screen);
    input->setInputContext();
    // Added last, the touch view lies above the pause menu, so pauseOn must bring the menu to the
    // front again before it can be used.
    root->addSubview(input);
    {
        // The lock covers just the pointer swap, because gameMessage copies this pointer under the
        // same lock.
        std::lock_guard<std::mutex> hold(_inputLock);
        _inputView = std::move(input);
    }
    updateSwitches();
    // The id is tested so that a second appearance without a disappearance does not register
    // twice, which would handle each game message twice.
    if (!_gameObserver)
        _gameObserver = Kit::NotificationCentre::defaultCentre().addObserver(
            Shell::kGameNotification,
            [this](const Kit::Notification& n) { gameMessage(n.userInfo.text(Shell::kGameMessageKey)); });
}

// Starts the song on each appearance, so popping back here plays it again. viewWillAppear has
// registered the game observer by now, so the events that follow the start are heard.
void PauseViewController::viewDidAppear(bool animated)
{
    playGame();
    VQViewController::viewDidAppear(animated);
}

void PauseViewController::viewDidDisappear(bool animated)
{
    if (_gameObserver)
        Kit::NotificationCentre::defaultCentre().removeObserver(_gameObserver);
    // Zero marks the observer as gone, which lets the next viewWillAppear register a new one.
    _gameObserver = 0;
    VQViewController::viewDidDisappear(animated);
}

void PauseViewController::didReceiveMemoryWarning()
{
    VQViewController::didReceiveMemoryWarning();
    post(1, 0);
}

void PauseViewController::refreshSongInformation()
{
    const Game::Data::SongDefinition* song = playedSong();
    // Skips labels that are not loaded, so a refresh without a view is harmless.
    auto set = [](const std::shared_ptr<Kit::Label>& label, std::string text) {
        if (label)
            label->setText(std::move(text));
    };
    set(_currentSongName, songTitle(song));
    set(_currentSongArtist, songArtist(song));
    set(_instrumentLabel, upperCased(instrumentName(playedInstrument())));
    set(_difficultyLabel, upperCased(difficultyName(playedDifficulty())));
}

// Sends the alive flag along with the work, because the work captures a bare this and may be run
// later.
void PauseViewController::onMain(std::function<void()> work, bool wait)
{
    runOnMain(_alive, std::move(work), wait);
}

// Turns the game's event texts into screen work; a text not listed here is ignored. It may be
// called off the main thread, so views are touched only inside onMain.
void PauseViewController::gameMessage(const std::string& event)
{
    if (event == "newGameModeLoaded")
    {
        // The same event ends the loading for a quit and for a song start. The thread mode tells
        // them apart: kLoadFrontEnd, set by quit(), leaves this screen, while another mode just
        // takes the loading screen down.
        if (playFlow().threadMode() == Game::GameThreadState::kLoadFrontEnd)
            onMain([this] { gotoQuitGame(); }, true);
        else
            onMain([this] { broadcastHideLoadingScreen(); }, false);
    }
    else if (event == "gamepaused")
    {
        Core::kqPrintf("%s\n", kPauseLog);
        post(0, 10);
        onMain([this] { pauseOn(); }, false);
    }
    else if (event == "songOver")
    {
        Core::kqPrintf("%s\n", kSongOverLog);
        onMain([this] { gotoSongOverView(); }, false);
    }
    else if (event == "interruptionStarted")
    {
        // The slot table and the device's values only.
        std::shared_ptr<Shell::InputView> input;
        {
            // Copies the pointer under the lock and clears the touches after releasing it. The
            // copy keeps the view alive even if viewWillAppear replaces it meanwhile.
            std::lock_guard<std::mutex> hold(_inputLock);
            input = _inputView;
        }
        if (input)
            input->clearAllTouches();
        // Arms the memory check for the next pause.
        lowMemoryCheck().store(true);
    }
}

void PauseViewController::post(int32_t type, int32_t value)
{
    // {0, 10/11, ...} carry this screen's MenuId.
    const bool timed = type == 0 && (value == 10 || value == 11);
    if (services().post)
        services().post(Game::ObjectMessage(type, value, timed ? reinterpret_cast<void*>(intptr_t(kMenuId)) : nullptr));
}

void PauseViewController::playSelect() { playFlow().playSound(&Game::Data::GlobalSounds::_UISelect); }

void PauseViewController::hideViews()
{
    if (_pauseView)
        _pauseView->setHidden(true);
    if (_pauseMenu)
        _pauseMenu->setHidden(true);
}

// On a device without the programmable pipeline a memory warning goes out before the song starts,
// so that memory can be released ahead of the load.
void PauseViewController::playGame()
{
    if (!playFlow().programmablePipeline())
        playFlow().memoryWarning();
    playFlow().startMode(Game::GameThreadState::kStartSong);
    broadcastSongStarted();
}

// Tells the game where the song was started from, by walking down the stack from this screen to
// the nearest known one. With main menu, challenge details, set-up and this screen at 0 to 3, the
// search begins at 2, stops at 1 and posts (19, 1); the main menu is not reached.
void PauseViewController::broadcastSongStarted()
{
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    int32_t self = -1;
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i].get() == this)
            self = int32_t(i);
    // If this screen is not on the stack, the search starts at the top: three controllers give
    // index 2, an empty stack gives -1 and no pass. Nothing is posted when neither class is found.
    for (int32_t i = (self < 0 ? int32_t(stack.size()) : self) - 1; i >= 0; --i)
    {
        const std::string name = stack[size_t(i)]->className();
        if (name == "MainMenuViewController")
            return post(19, 0);
        if (name == "ChallengeDetailsViewController")
            return post(19, 1);
    }
}

void PauseViewController::pauseOn()
{
    if (_pauseMenu)
        view()->bringSubviewToFront(_pauseMenu.get());
    if (_pauseView)
        _pauseView->setHidden(true);
    if (_pauseMenu)
        _pauseMenu->setHidden(false);
    // Memory is queried only when an interruption has armed the flag. Clearing it after the pop-up
    // gives one warning per interruption; if memory is fine, the flag stays armed until the song
    // is resumed.
    if (lowMemoryCheck().load() && playFlow().memoryLow())
    {
        playFlow().showOkPopUp(Shell::localizedString("LowMemory"), [this] { closePopUp(); });
        lowMemoryCheck().store(false);
    }
}

void PauseViewController::pauseOffPressed()
{
    // While the sound system is down the press is ignored and the menu stays up, so the song does
    // not resume without sound.
    if (!playFlow().soundSystemUp())
        return;
    playSelect();
    // Message 11 goes out before the 4 that pauseOff posts.
    post(0, 11);
    pauseOff();
}

void PauseViewController::pauseOff()
{
    hideViews();
    lowMemoryCheck().store(false);
    post(0, 4);
}

// Picks the wording of the quit and restart questions. With no tracker the answer is false and the
// plain text is used.
static bool challengesCompletedThisSong()
{
    Game::Progress::ChallengeTracker* tracker = currentTracker();
    return tracker && !tracker->completedThisSong().empty();
}

// Only asks; the song stays paused and nothing is posted to the game until the player says yes.
void PauseViewController::quitPressed()
{
    playSelect();
    playFlow().showYesNoPopUp(Shell::localizedString(challengesCompletedThisSong() ? "QuitGameChallengesCompleted" : "QuitGame"),
                              [this] { beginQuit(); }, [this] { closePopUp(); });
}

// Runs the given method once, at the next gameLoadComplete. A wait already pending is dropped
// first, so a quit and a restart cannot both fire. Call it before loadGameData, which may post
// that notification during the call.
void PauseViewController::waitForLoad(void (PauseViewController::*then)())
{
    endLoadWait();
    _loadObserver = Kit::NotificationCentre::defaultCentre().addObserver("gameLoadComplete", [this, then](const Kit::Notification&) {
        endLoadWait();
        (this->*then)();
    });
}

// May be called with no wait pending; an id of 0 means there is none.
void PauseViewController::endLoadWait()
{
    if (_loadObserver)
        Kit::NotificationCentre::defaultCentre().removeObserver(_loadObserver);
    _loadObserver = 0;
}

// The first stage of quitting, after the yes. Touches are cleared so that none stays held, and the
// loading screen is requested before the reload begins. The wait then carries on in quit().
void PauseViewController::beginQuit()
{
    post(0, 11);
    playFlow().closePopUp();
    playSelect();
    if (_inputView)
        _inputView->clearAllTouches();
    playFlow().notify("showLoadingScreen");
    post(0, 5);
    waitForLoad(&PauseViewController::quit);
    playFlow().loadGameData(false);
}

// The saved data is back; now the game thread loads the front end. The screen is not popped here
// but in gotoQuitGame, once newGameModeLoaded reports that load done.
void PauseViewController::quit()
{
    playFlow().startMode(Game::GameThreadState::kLoadFrontEnd);
    hideViews();
}

void PauseViewController::gotoQuitGame()
{
    // Popped without animation and before the loading screen is hidden, so the change happens
    // behind it.
    if (Kit::NavigationController* navigation = navigationController())
        navigation->popViewController(false);
    playFlow().notify("hideLoadingScreen");
}

void PauseViewController::restartLevel()
{
    playSelect();
    playFlow().showYesNoPopUp(
        Shell::localizedString(challengesCompletedThisSong() ? "RestartGameChallengesCompleted" : "RestartGame"),
        [this] { beginRestart(); }, [this] { closePopUp(); });
}

// Reaches the reload as beginQuit does, but continues in restart(), which keeps this screen on the
// stack.
void PauseViewController::beginRestart()
{
    playFlow().closePopUp();
    playSelect();
    post(0, 11);
    playFlow().notify("showLoadingScreen");
    waitForLoad(&PauseViewController::restart);
    playFlow().loadGameData(true);
}

// The screen does not appear again on a restart, so playGame is not called and its steps are
// repeated here, with kRestartSong as the mode and a fixed (19, 2) in place of the stack search.
void PauseViewController::restart()
{
    if (!playFlow().programmablePipeline())
        playFlow().memoryWarning();
    playFlow().startMode(Game::GameThreadState::kRestartSong);
    post(19, 2);
    hideViews();
}

void PauseViewController::broadcastHideLoadingScreen() { playFlow().notify("hideLoadingScreen"); }

void PauseViewController::gotoSongOverView()
{
    if (_inputView)
        _inputView->clearAllTouches();
    // The controller is made by its registered class name, so this code needs no header for it. An
    // unregistered name or a class of another type leaves next null; that is logged and nothing is
    // pushed.
    std::shared_ptr<Kit::ViewController> made = Kit::ClassRegistry::shared().makeController("SongOverViewController");
    auto next = std::dynamic_pointer_cast<Shell::VQViewController>(made);
    if (!next)
    {
        Core::kqPrintf("ERROR:(PauseViewController) no class SongOverViewController\n");
        return;
    }
    next->setNibName("SongOver");
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(next, true);
}

// Serves both the No answers and the OK of the low-memory warning.
void PauseViewController::closePopUp()
{
    playFlow().closePopUp();
    playSelect();
}

// An unknown tag reads as false, the same as a setting that is off.
bool PauseViewController::settingOf(int32_t tag)
{
    const SwitchSetting* s = switchOf(tag);
    return s && s->get();
}

// Copies the settings into the controls, so a change made elsewhere shows at the next appearance.
// Tags absent from the page, or on a view that is not a control, are skipped.
void PauseViewController::updateSwitches()
{
    if (!_pauseView)
        return;
    for (const SwitchSetting& s : kSwitches)
        if (Kit::View* v = _pauseView->viewWithTag(s.tag))
            if (auto* control = dynamic_cast<Kit::Control*>(v))
                control->setSelected(s.get());
}

void PauseViewController::switchChanged(int32_t tag, bool on)
{
    const SwitchSetting* s = switchOf(tag);
    if (!s)
        return;
    s->set(on);
    // Tag 33 is the low-memory testing mode. The debug button is updated after the setting is
    // written, so the update can read the new value.
    if (tag == 33)
        playFlow().updateDebugButtonStatus();
}

void PauseViewController::addXp(int32_t amount)
{
    // The experience goes to the instrument of the current song: 1000 points added during a bass
    // song count towards bass.
    pauseCheats().addExperience(playedInstrument(), amount);
}

// As in the cheats below, the change comes before the save so that the save includes it.
void PauseViewController::unlockAllRewards()
{
    pauseCheats().unlockAllRewards();
    playFlow().saveOnSongComplete(true);
}

void PauseViewController::jumpToLastRockRanks()
{
    pauseCheats().jumpToLastRanks();
    playFlow().saveOnSongComplete(true);
}

void PauseViewController::completeAllChallenges()
{
    pauseCheats().completeAllChallenges();
    playFlow().saveOnSongComplete(true);
}

// Clears ranks, challenges, tallies, rewards and high scores, then saves once, so the stored data
// does not hold a half-reset state. The tracker needs two calls because completed challenges and
// running tallies are reset separately.
void PauseViewController::resetGame()
{
    PauseCheats& c = pauseCheats();
    c.resetRanks();
    c.resetCompletedChallenges();
    c.resetTracker();
    c.relockRewards();
    c.resetSongProgress();
    playFlow().saveOnSongComplete(true);
    post(15, 5);
}

} // namespace Vyx::Play
