#pragma once
// The game set-up: the chosen song (title, artist, length, best score and stars) with its
// preview playing, the player's rock ranks, the instrument, difficulty and focus-mode choices
// (a challenge's restrictions disable what it does not allow), a brag of the high score, the
// first-run tutorial prompt, and the start, which hands over to the pause overlay once the
// preview has faded out. Main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Button;
class ImageView;
class Label;
class Timer;
} // namespace Vyx::Kit

namespace Vyx::Game::Data {
class SongDefinition;
}

namespace Vyx::Shell {
class StickyButton;
}

namespace Vyx::Play {

class GameRestrictions;

// What the set-up asks of the game beyond the play menus' services; tests replace them.
struct GameSettingServices
{
    // The song audio controller: the song whose preview plays, and whether it is idle.
    std::function<void(Game::Data::SongDefinition* song)> setPreviewSong;
    std::function<bool()> songAudioIdle;
    std::function<bool()> isProgrammablePipeline;
    // The player's rock-rank number on the instrument.
    std::function<int32_t(int32_t instrument)> rockRankNumber;
    // The delegate's loading screen ("showLoadingScreen" on the default centre).
    std::function<void()> showLoadingScreen;
    std::function<void()> uncacheCommonMenus;
};
GameSettingServices& gameSetting();
void resetGameSetting();

class GameSettingViewController : public Shell::VQViewController
{
public:
    static constexpr int32_t kGuitar = 0, kBass = 1;
    static constexpr double kIdlePollSeconds = 1.0 / 30;

    const char* className() const override { return "GameSettingViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<GameRestrictions>& restrictions() const { return _restrictions; }
    void setRestrictions(std::shared_ptr<GameRestrictions> restrictions) { _restrictions = std::move(restrictions); }

    void applyRestrictions();
    void setInstrumentButton(int32_t instrument);
    void setDifficultyButton(int32_t difficulty);
    void updateHighScoreStars();
    void updateRockRankGuitarImage(bool selected);
    void updateRockRankBassImage(bool selected);

    void stickyTouch(Kit::Control& sender);
    void guitarPressed();
    void bassPressed();
    void difficultyPressed(int32_t difficulty);
    void focusModePressed();
    void rockoutPressed();
    void gotoTutorials();
    void gotoPlaySession();
    void brag();
    void bragPopUpYes();
    void enterFacebookSetup();
    void closePopUp();
    void goBack();

    int32_t starRank() const { return _starRank; }
    // A song of the song-play settings is shown (none: empty labels, start disabled).
    bool hasSong() const { return _song != nullptr; }
    // Shown since the program started (not saved).
    static bool& firstRunPromptShown();

    // ---- outlets -------------------------------------------------------------------------
    const std::shared_ptr<Kit::Label>& currentSong() const { return _currentSong; }
    const std::shared_ptr<Kit::Label>& currentSongArtist() const { return _currentSongArtist; }
    const std::shared_ptr<Kit::Label>& songLength() const { return _songLength; }
    const std::shared_ptr<Kit::Label>& highScore() const { return _highScore; }
    const std::shared_ptr<Kit::Label>& rockRankGuitar() const { return _rockRankGuitar; }
    const std::shared_ptr<Kit::Label>& rockRankBass() const { return _rockRankBass; }
    const std::shared_ptr<Kit::ImageView>& rockRankGuitarImage() const { return _rockRankGuitarImage; }
    const std::shared_ptr<Kit::ImageView>& rockRankBassImage() const { return _rockRankBassImage; }
    // 0 guitar, 1 bass; 2 to 5 Easy to Expert.
    const std::shared_ptr<Shell::StickyButton>& choiceButton(int32_t index) const { return _choices[size_t(index)]; }
    const std::shared_ptr<Kit::Button>& focusModeButton() const { return _focusModeButton; }
    const std::shared_ptr<Kit::Button>& startButton() const { return _startButton; }
    Kit::ImageView* starView(int32_t tag) const;

private:
    std::shared_ptr<Shell::StickyButton> instrumentButton(int32_t instrument) const;
    std::shared_ptr<Shell::StickyButton> difficultyButton(int32_t difficulty) const;
    void afterPreviewStopped();
    std::weak_ptr<GameSettingViewController> weakSelf();

    std::shared_ptr<GameRestrictions> _restrictions;
    Game::Data::SongDefinition* _song = nullptr;
    int32_t _starRank = 0;
    std::shared_ptr<Kit::Label> _currentSong, _currentSongArtist, _songLength, _highScore, _rockRankGuitar, _rockRankBass;
    std::shared_ptr<Kit::ImageView> _rockRankGuitarImage, _rockRankBassImage;
    std::array<std::shared_ptr<Shell::StickyButton>, 6> _choices;
    std::shared_ptr<Kit::Button> _focusModeButton, _startButton;
    std::shared_ptr<Kit::Timer> _idleWait;
};

} // namespace Vyx::Play
