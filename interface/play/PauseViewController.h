#pragma once
// The screen on top of the navigation stack for the whole of a song: it starts the song,
// carries the player's touches to the game through one full-screen touch view, shows the
// pause menu when the game pauses, carries out resume, quit and restart, and pushes the
// song-over screen when the song ends. A hidden debug page holds the game's switches and
// progression cheats (nothing in the screen shows it; tests call them). Main thread, except
// the game-message handler, which hands its work over.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/core/Object.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Control;
class Label;
class ScrollView;
class View;
} // namespace Vyx::Kit

namespace Vyx::Game::Data {
class GlobalSounds;
class Sound;
} // namespace Vyx::Game::Data

namespace Vyx::Shell {
class InputView;
}

namespace Vyx::Play {

// Switches with no reader yet: bytes the presentation may read.
extern std::atomic<uint8_t> gStrumEffects;
extern std::atomic<uint8_t> gDrawVenue;

// What the play-flow screens ask of the game thread, the save bridge, the sounds and the
// delegate; tests replace them. The defaults reach the game thread's host, the bridge the
// program installs, the game's sound manager (main thread, under its lock), the delegate's
// pop-ups and the default notification centre.
struct PlayFlowHost
{
    using SoundField = Game::Data::Sound* Game::Data::GlobalSounds::*;
    std::function<void(int32_t mode)> startMode;
    std::function<int32_t()> threadMode;
    std::function<void(const std::string& name)> notify;
    // The bridge's reload of the saved progress and its song-complete save.
    std::function<void(bool wait)> loadGameData, saveOnSongComplete;
    // Each only while the global sounds are loaded.
    std::function<void(SoundField)> playSound, stopSound;
    std::function<void(int32_t set)> loadSoundSet;
    std::function<bool()> soundSystemUp, programmablePipeline, memoryLow;
    // The delegate's applicationDidReceiveMemoryWarning: and updateDebugButtonStatus.
    std::function<void()> memoryWarning, updateDebugButtonStatus;
    std::function<void(const std::string& text, std::function<void()> ok)> showOkPopUp;
    std::function<void(const std::string& text, std::function<void()> yes, std::function<void()> no)> showYesNoPopUp;
    std::function<void()> closePopUp;
};
PlayFlowHost& playFlow();
void resetPlayFlow();
// The delegate the default pop-ups and memory warning reach (null: none).
void installPlayFlowDelegate(std::function<void(const std::string&, std::function<void()>)> ok,
                             std::function<void(const std::string&, std::function<void()>, std::function<void()>)> yesNo,
                             std::function<void()> close, std::function<void()> memoryWarning);

// The debug page's progression cheats; tests replace them. The defaults change the rank,
// reward and challenge records and save through the host's song-complete save.
struct PauseCheats
{
    std::function<void(int32_t instrument, int32_t amount)> addExperience;
    std::function<void()> unlockAllRewards, jumpToLastRanks, completeAllChallenges;
    // Ranks and experience, completed challenges, the tracker, rewards, song progress.
    std::function<void()> resetRanks, resetCompletedChallenges, resetTracker, relockRewards, resetSongProgress;
};
PauseCheats& pauseCheats();
void resetPauseCheats();

class PauseViewController : public Shell::VQViewController
{
public:
    static constexpr int32_t kMenuId = 16;
    static constexpr float kDebugPageWidth = 320, kDebugPageHeight = 800;
    static constexpr const char* kNibName = "Pause";
    static constexpr const char* kPauseLog =
        "--------------------------------------------------------------------------------Notified: pausegame";
    static constexpr const char* kSongOverLog =
        "--------------------------------------------------------------------------------Notified: gameOverSuccess";

    PauseViewController();
    ~PauseViewController() override;
    const char* className() const override { return "PauseViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void refreshSongInformation();
    // "gameNotifyXcode" on the posting thread.
    void gameMessage(const std::string& event);

    void playGame();
    void broadcastSongStarted();
    void pauseOn();
    void pauseOffPressed();
    void pauseOff();
    void quitPressed();
    void beginQuit();
    void quit();
    void gotoQuitGame();
    void restartLevel();
    void beginRestart();
    void restart();
    void broadcastHideLoadingScreen();
    void gotoSongOverView();
    void closePopUp();

    // The debug page: each switch by its tag set from its setting, and written back.
    void updateSwitches();
    void switchChanged(int32_t tag, bool on);
    static bool settingOf(int32_t tag);
    void addXp(int32_t amount);
    void unlockAllRewards();
    void jumpToLastRockRanks();
    void completeAllChallenges();
    void resetGame();
    void debugMenuOn() {}
    void debugMenuOff() {}

    // The low-memory check of the process, armed by an interruption.
    static std::atomic<bool>& lowMemoryCheck();

    Shell::InputView* inputView() const { return _inputView.get(); }
    Kit::ScrollView* pauseView() const { return _pauseView.get(); }
    Kit::View* pauseMenu() const { return _pauseMenu.get(); }
    Kit::Label* currentSongName() const { return _currentSongName.get(); }
    Kit::Label* currentSongArtist() const { return _currentSongArtist.get(); }
    Kit::Label* instrumentLabel() const { return _instrumentLabel.get(); }
    Kit::Label* difficultyLabel() const { return _difficultyLabel.get(); }
    // Waiting for "gameLoadComplete" (quit or restart), and for a refused reload's end.
    bool waitingForLoad() const { return _loadObserver != 0; }

private:
    void post(int32_t type, int32_t value);
    void playSelect();
    void waitForLoad(void (PauseViewController::*then)());
    void endLoadWait();
    void hideViews();
    void onMain(std::function<void()> work, bool wait);

    std::shared_ptr<Shell::InputView> _inputView;
    std::shared_ptr<Kit::ScrollView> _pauseView;
    std::shared_ptr<Kit::View> _pauseMenu;
    std::shared_ptr<Kit::Label> _currentSongName, _currentSongArtist, _instrumentLabel, _difficultyLabel;
    std::shared_ptr<Kit::Label> _mTotalNotes, _mTotalNotesHit, _mTotalNotesMissed, _mBadInputWithinTW,
        _mBadInputOutsideTW;
    int32_t _gameObserver = 0, _loadObserver = 0;
    // Work handed to the main thread checks it: the screen may be gone when it runs.
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Vyx::Play
