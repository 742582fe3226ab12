/*
 * Shows the chosen song with its length, high score, stars and ranks, lets the player pick
 * instrument, difficulty and focus mode, and starts the song. The mode settings hold the choices:
 * the choice handlers write them, and the score and stars are looked up through them. Each
 * appearance finds the song again, fits the settings to the restrictions and then sets the
 * buttons, in that order. A start waits on a run loop timer until the preview's audio is idle and
 * then pushes the pause overlay. Popup and timer callbacks hold the screen weakly.
 */
#include "interface/play/GameSettingViewController.h"

#include <cstdlib>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/data/ChallengeData.h"
#include "game/data/SongList.h"
#include "game/play/SongAudioController.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/RockRanks.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/play/GameRestrictions.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/PrecacheStore.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace {

using Game::Progress::PlayerProgress;

constexpr int32_t kPlayer = 2;
constexpr int32_t kFrontEndMode = 2;

GameSettingServices defaults()
{
    GameSettingServices s;
    s.setPreviewSong = [](Game::Data::SongDefinition* song) { Game::GameSongAudioController::setSong(song); };
    s.songAudioIdle = [] {
        Game::GameSongAudioController* audio = Game::GameSongAudioController::getInstance();
        // No controller counts as idle, so a start without audio goes ahead at once instead of
        // polling for something that cannot change.
        return !audio || audio->getPlayState() == Game::GameSongAudioController::kIdle;
    };
    s.isProgrammablePipeline = [] {
        Game::RenderSystem* render = Game::gameServices().render;
        // Without a renderer the answer is true, which keeps viewDidAppear from showing the focus
        // mode notice.
        return !render || render->isProgrammablePipeline();
    };
    s.rockRankNumber = [](int32_t instrument) {
        Game::Progress::RockRankManager* ranks = Game::Progress::RockRankManager::getInstanceIfCreated();
        const Game::Data::RockRank* rank = ranks ? ranks->getCurrentRank(instrument) : nullptr;
        return rank ? rank->_number : 0;
    };
    s.showLoadingScreen = [] { Kit::NotificationCentre::defaultCentre().post("showLoadingScreen"); };
    s.uncacheCommonMenus = [] { Shell::PrecacheStore::instance().uncacheCommonMenus(); };
    return s;
}

PlayerProgress* profile()
{
    auto* service = dynamic_cast<Game::Progress::PlayerProgressGameService*>(Game::gameServices().progress);
    return service ? service->get() : nullptr;
}

Game::ModeSettings* songPlaySettings()
{
    // Entry 0 serves both reads and writes, so all handlers here work on the same settings.
    // Callers must accept null, which is what they get while the table does not exist.
    return Game::ModeSettingsTable::exists() ? Game::ModeSettingsTable::get(0) : nullptr;
}

void post(int32_t type, int32_t value, intptr_t data = 0)
{
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage::withNumber(type, value, data));
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: with "a" replaced by "aa", "bab" becomes "baab" and the loop ends. An
    // empty pattern would match at every position, so it is refused.
    for (size_t at = text.find(what); !what.empty() && at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

void setText(const std::shared_ptr<Kit::Label>& label, std::string text)
{
    if (label)
        label->setText(std::move(text));
}

// Localization keys indexed by _starRank, 0 to 6. The order must stay in step with
// updateHighScoreStars, where 6 is the perfect rank.
const char* const kStarWords[] = {"zero", "one", "two", "three", "four", "five", "golden five"};

} // namespace

// One instance for the whole process, built on first use. resetGameSetting assigns into it, so
// references taken earlier stay valid and see the defaults again.
GameSettingServices& gameSetting()
{
    static GameSettingServices services = defaults();
    return services;
}

void resetGameSetting() { gameSetting() = defaults(); }

// The flag lives outside the screen object, so a screen opened later in the same run still knows
// that the prompt was shown.
bool& GameSettingViewController::firstRunPromptShown()
{
    static bool shown = false;
    return shown;
}

// The screen must already be owned by a shared_ptr, or shared_from_this fails. Callbacks capture
// the weak result, so an open popup or a running timer does not keep the screen alive.
std::weak_ptr<GameSettingViewController> GameSettingViewController::weakSelf()
{
    return std::static_pointer_cast<GameSettingViewController>(shared_from_this());
}

void GameSettingViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("currentSong", _currentSong);
    connections.outlet("currentSongArtist", _currentSongArtist);
    connections.outlet("songLength", _songLength);
    connections.outlet("highScore", _highScore);
    connections.outlet("rockRankGuitar", _rockRankGuitar);
    connections.outlet("rockRankBass", _rockRankBass);
    connections.outlet("rockRankGuitarImage", _rockRankGuitarImage);
    connections.outlet("rockRankBassImage", _rockRankBassImage);
    // The order is the index used elsewhere: instruments take slots 0 and 1, difficulties 2 to 5.
    // Hard is difficulty 2, for example, and sits at 2 + 2 = 4.
    const char* const choices[] = {"mGuitarButton", "mBassButton", "mEasyButton", "mMediumButton", "mHardButton",
                                   "mExpertButton"};
    for (size_t i = 0; i < _choices.size(); ++i)
        connections.outlet(choices[i], _choices[i]);
    connections.outlet("focusModeButton", _focusModeButton);
    connections.outlet("startButton", _startButton);
    connections.action("StickyTouch", [this](Kit::Control& sender) { stickyTouch(sender); });
    connections.action("GuitarPressed", [this](Kit::Control&) { guitarPressed(); });
    connections.action("BassPressed", [this](Kit::Control&) { bassPressed(); });
    connections.action("EasyPressed", [this](Kit::Control&) { difficultyPressed(0); });
    connections.action("MediumPressed", [this](Kit::Control&) { difficultyPressed(1); });
    connections.action("HardPressed", [this](Kit::Control&) { difficultyPressed(2); });
    connections.action("ExpertPressed", [this](Kit::Control&) { difficultyPressed(3); });
    connections.action("FocusModePressed", [this](Kit::Control&) { focusModePressed(); });
    connections.action("RockoutPressed", [this](Kit::Control&) { rockoutPressed(); });
    connections.action("goBack", [this](Kit::Control&) { goBack(); });
}

void GameSettingViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("Game Settings"));
    // Tested once per load, so a connection made later does not add the button until the view
    // loads again.
    if (PlayOnline::current().connected())
    {
        std::weak_ptr<GameSettingViewController> weak = weakSelf();
        setUpRightTopButton("NavBar_BragBtn", [weak] {
            if (auto s = weak.lock())
                s->brag();
        });
    }
}

void GameSettingViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    _currentSong.reset(), _currentSongArtist.reset(), _songLength.reset(), _highScore.reset();
    _rockRankGuitar.reset(), _rockRankBass.reset();
    _rockRankGuitarImage.reset(), _rockRankBassImage.reset();
    _choices = {};
    _focusModeButton.reset(), _startButton.reset();
}

void GameSettingViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    playMenu().startMode(kFrontEndMode);
    Game::ModeSettings* settings = songPlaySettings();
    // The settings' song is looked up again: an index that names none (-1, a removed pack)
    // shows empty labels, plays no preview and cannot be started.
    Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated();
    _song = settings && list ? list->getSong(settings->getSongIndex()) : nullptr;
    setText(_currentSong, _song ? _song->_songString.c_str() : "");
    setText(_currentSongArtist, _song ? _song->_artistString.c_str() : "");
    setText(_songLength, _song ? Shell::formatMinutesSeconds(_song->_songLengthInSeconds) : "");
    if (_song)
    {
        gameSetting().setPreviewSong(_song);
        post(24, 0, 4);
    }
    post(23, 3, 0);
    if (_startButton)
        _startButton->setEnabled(_song != nullptr);
    // Must run before the buttons are set: it may change the stored instrument and difficulty,
    // which the next lines read back, and the rank images depend on which buttons it disabled.
    applyRestrictions();
    setInstrumentButton(settings ? settings->getInstrument(kPlayer) : kGuitar);
    setDifficultyButton(settings ? settings->getDifficulty(kPlayer) : 0);
    updateHighScoreStars();
    if (_focusModeButton)
        _focusModeButton->setSelected(settings && settings->getFlag());
    setText(_rockRankGuitar, std::to_string(gameSetting().rockRankNumber(kGuitar)));
    setText(_rockRankBass, std::to_string(gameSetting().rockRankNumber(kBass)));
}

void GameSettingViewController::viewDidAppear(bool animated)
{
    VQViewController::viewDidAppear(animated);
    std::weak_ptr<GameSettingViewController> weak = weakSelf();
    auto close = [weak] {
        if (auto s = weak.lock())
            s->closePopUp();
    };
    Shell::LaunchRequest& link = Shell::launchRequest();
    PlayerProgress* player = profile();
    // At most one of the two popups is shown per appearance. A pending link wins; the notice then
    // keeps its flag unset and can still come up next time.
    if (link.pending)
    {
        link.pending = false;
        std::string text = Shell::localizedString("MAIL_gameSettingsURLPopup");
        replaceAll(text, "%SONG_NAME%", link.song);
        replaceAll(text, "%ARTIST_NAME%", link.artist);
        playMenu().showOkPopUp(text, close);
    }
    else if (player && !player->readFlag(Game::Progress::SF_FocusModeNoticeSeen) && !gameSetting().isProgrammablePipeline())
    {
        // Set when the notice is shown, not when it is closed, so it does not return on the next
        // appearance. Without a profile there is nowhere to remember this, and the notice is not
        // shown.
        player->setFlag(Game::Progress::SF_FocusModeNoticeSeen, true);
        playMenu().showOkPopUp(Shell::localizedString("POPUP_focusModeNotification"), close);
    }
}

void GameSettingViewController::viewWillDisappear(bool animated)
{
    // Left while the start waited for the preview to fade: the song is not started from a
    // screen off the stack (its loading screen had nothing to take it down).
    if (_idleWait)
    {
        _idleWait->invalidate();
        // Clearing the pointer matters as well: gotoPlaySession refuses a new start while it is
        // set.
        _idleWait.reset();
    }
    VQViewController::viewWillDisappear(animated);
}

// ---- choices -----------------------------------------------------------------------------

std::shared_ptr<Shell::StickyButton> GameSettingViewController::instrumentButton(int32_t instrument) const
{
    return instrument == kGuitar || instrument == kBass ? _choices[size_t(instrument)] : nullptr;
}

std::shared_ptr<Shell::StickyButton> GameSettingViewController::difficultyButton(int32_t difficulty) const
{
    return difficulty >= 0 && difficulty < GameRestrictions::kDifficulties ? _choices[size_t(2 + difficulty)] : nullptr;
}

void GameSettingViewController::applyRestrictions()
{
    // A button missing from the nib is skipped. With no restrictions every button is enabled, and
    // the method returns below before it touches the settings.
    auto enable = [](const std::shared_ptr<Shell::StickyButton>& button, bool on) {
        if (button)
            on ? button->enable() : button->disable();
    };
    for (int32_t i = 0; i < GameRestrictions::kInstruments; ++i)
        enable(instrumentButton(i), !_restrictions || _restrictions->getInstrumentEnabled(i));
    for (int32_t d = 0; d < GameRestrictions::kDifficulties; ++d)
        enable(difficultyButton(d), !_restrictions || _restrictions->getDifficultyEnabled(d));
    Game::ModeSettings* settings = songPlaySettings();
    if (!_restrictions || !settings)
        return;
    const GameRestrictions& allowed = *_restrictions;
    const int32_t instrument = settings->getInstrument(kPlayer);
    // Testing for the two known instruments first means that an unknown stored value is replaced
    // too. Guitar is preferred to bass; when neither is allowed the setting stays as it was.
    if (!((instrument == kGuitar || instrument == kBass) && allowed.getInstrumentEnabled(instrument)))
    {
        if (allowed.getInstrumentEnabled(kGuitar))
            settings->setInstrument(kGuitar, kPlayer);
        else if (allowed.getInstrumentEnabled(kBass))
            settings->setInstrument(kBass, kPlayer);
    }
    const int32_t difficulty = settings->getDifficulty(kPlayer);
    // A stored value out of range reads as not allowed and is corrected too. If Expert is stored
    // and just Easy and Hard are allowed, Medium is passed over and Easy, tried second, is
    // written.
    if (!allowed.getDifficultyEnabled(difficulty))
    {
        // Medium, then Easy, then Hard; Expert when none of them is allowed.
        int32_t next = 3;
        for (int32_t d : {1, 0, 2})
            if (allowed.getDifficultyEnabled(d))
            {
                next = d;
                break;
            }
        settings->setDifficulty(next, kPlayer);
    }
}

void GameSettingViewController::setInstrumentButton(int32_t instrument)
{
    if (instrument != kGuitar && instrument != kBass)
        return;
    updateRockRankGuitarImage(instrument == kGuitar);
    updateRockRankBassImage(instrument == kBass);
    if (const std::shared_ptr<Shell::StickyButton> button = instrumentButton(instrument))
        button->touch();
}

void GameSettingViewController::setDifficultyButton(int32_t difficulty)
{
    if (const std::shared_ptr<Shell::StickyButton> button = difficultyButton(difficulty))
        button->touch();
}

void GameSettingViewController::updateRockRankGuitarImage(bool selected)
{
    if (!_rockRankGuitarImage)
        return;
    // Disabled wins over selected, so a restricted guitar shows the disabled tab even when it is
    // the stored instrument. A missing button counts as enabled.
    const bool disabled = _choices[0] && !_choices[0]->enabled();
    _rockRankGuitarImage->setImage(Shell::imageNamed(disabled   ? "SongSettings_RankLeft_TabDisabled.png"
                                                     : selected ? "SongSettings_RankLeft_TabON.png"
                                                                : "SongSettings_RankLeft_Tab.png"));
}

void GameSettingViewController::updateRockRankBassImage(bool selected)
{
    if (!_rockRankBassImage)
        return;
    const bool disabled = _choices[1] && !_choices[1]->enabled();
    _rockRankBassImage->setImage(Shell::imageNamed(disabled   ? "SongSettings_RankRight_TabDisabled.png"
                                                   : selected ? "SongSettings_RankRight_TabON.png"
                                                              : "SongSettings_RankRight_Tab.png"));
}

Kit::ImageView* GameSettingViewController::starView(int32_t tag) const
{
    // The view is asked for only when it is loaded. The cast below gives null if the tag is not
    // found or belongs to another kind of view, and the caller skips that star.
    Kit::View* root = isViewLoaded() ? const_cast<GameSettingViewController*>(this)->view() : nullptr;
    return root ? dynamic_cast<Kit::ImageView*>(root->viewWithTag(tag)) : nullptr;
}

// Results are kept per instrument and difficulty, so this has to run after the song or either
// choice changes. A song with no stored result shows five empty stars and a score of 0; no song
// leaves the score label empty.
void GameSettingViewController::updateHighScoreStars()
{
    Game::ModeSettings* settings = songPlaySettings();
    const Game::Data::PersistentData* best =
        _song && settings ? _song->getPersistentData(settings->getInstrument(kPlayer), settings->getDifficulty(kPlayer))
                          : nullptr;
    const int32_t stars = best ? best->_starRank : 0;
    // Counted again over the star views found. With a rank of 3, stars 1 to 3 are lit, 4 and 5 are
    // off, and the count ends at 3. A rank of 6 gives all five the perfect image, adds nothing in
    // the loop and is stored as 6 after it.
    _starRank = 0;
    for (int32_t n = 1; n <= 5; ++n)
        if (Kit::ImageView* star = starView(n))
        {
            const char* name = stars == 6 ? "Star_Fill_Perfect_Small.png" : n <= stars ? "StarON.png" : "StarOFF.png";
            star->setImage(Shell::imageNamed(name));
            _starRank += stars != 6 && n <= stars;
        }
    if (stars == 6)
        _starRank = 6;
    setText(_highScore, _song ? Shell::formatGroupedNumber(best ? best->_score : 0) : "");
}

void GameSettingViewController::stickyTouch(Kit::Control& sender)
{
    // Covers the sound and the button's look; the choice itself is stored by handlers such as
    // guitarPressed, which play no sound.
    playMenu().playSelectSound();
    if (auto* button = dynamic_cast<Shell::StickyButton*>(&sender))
        button->touch();
}

void GameSettingViewController::guitarPressed()
{
    updateRockRankGuitarImage(true);
    updateRockRankBassImage(false);
    if (Game::ModeSettings* settings = songPlaySettings())
        settings->setInstrument(kGuitar, kPlayer);
    // Has to follow the write above, because it reads the instrument back from the settings to
    // pick the result.
    updateHighScoreStars();
}

void GameSettingViewController::bassPressed()
{
    updateRockRankBassImage(true);
    updateRockRankGuitarImage(false);
    if (Game::ModeSettings* settings = songPlaySettings())
        settings->setInstrument(kBass, kPlayer);
    updateHighScoreStars();
}

void GameSettingViewController::difficultyPressed(int32_t difficulty)
{
    if (Game::ModeSettings* settings = songPlaySettings())
        settings->setDifficulty(difficulty, kPlayer);
    updateHighScoreStars();
}

void GameSettingViewController::focusModePressed()
{
    playMenu().playSelectSound();
    if (!_focusModeButton)
        return;
    // The toggle starts from the button's own state, which viewWillAppear loads from the settings
    // flag. Both are then written with the same value to keep them together.
    const bool on = !_focusModeButton->isSelected();
    _focusModeButton->setSelected(on);
    if (Game::ModeSettings* settings = songPlaySettings())
        settings->setFlag(on);
}

// ---- starting ----------------------------------------------------------------------------

void GameSettingViewController::rockoutPressed()
{
    if (!_song)
        return;
    const PlayerProgress* player = profile();
    // A start from either place counts as having played. A missing profile counts as not played,
    // so the prompt can still appear.
    const bool played = player && (player->record().songsStartedFromQuickPlay != 0 ||
                                   player->record().songsStartedFromChallengeViewer != 0);
    if (played || firstRunPromptShown())
        return gotoPlaySession();
    // Set before the popup opens, so the next press of the start button goes straight to the
    // session.
    firstRunPromptShown() = true;
    std::weak_ptr<GameSettingViewController> weak = weakSelf();
    playMenu().showYesNoPopUp(
        Shell::localizedString("FirstRunPrompt"),
        [weak] {
            if (auto s = weak.lock())
                s->gotoTutorials();
        },
        [weak] {
            if (auto s = weak.lock())
                s->gotoPlaySession();
        });
}

void GameSettingViewController::gotoTutorials()
{
    playMenu().playSelectSound();
    if (PlayerProgress* player = profile())
        player->setFlag(Game::Progress::SF_ViewedTutorialFromPrompt, true);
    if (std::shared_ptr<Shell::VQViewController> tutorials = PlayOnline::current().makeTutorialList(className()))
        pushViewControllerWithDelay(tutorials, true);
    closePopUp();
}

// Goes on at once if the audio is already idle, and otherwise polls every kIdlePollSeconds until
// it is. Both ways end in afterPreviewStopped.
void GameSettingViewController::gotoPlaySession()
{
    // A second start while the preview fades out is the same start.
    if (_idleWait || !_song)
        return;
    playMenu().playStartSound();
    closePopUp();
    post(24, 0, 0);
    std::weak_ptr<GameSettingViewController> weak = weakSelf();
    // The game thread may be waiting on this thread (a save): the loop keeps serving while
    // the preview fades out.
    auto check = [weak](Kit::Timer& timer) {
        auto s = weak.lock();
        // With the screen gone there is nothing left to start, so the repeating timer ends itself.
        if (!s)
            return timer.invalidate();
        if (!gameSetting().songAudioIdle())
            return;
        // The timer is stopped and the pointer cleared before the push, so the start cannot run
        // twice and viewWillDisappear finds no wait to cancel.
        timer.invalidate();
        s->_idleWait.reset();
        s->afterPreviewStopped();
    };
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // Without a main loop no timer can be scheduled, so the start goes on without waiting.
    if (gameSetting().songAudioIdle() || !loop)
        return afterPreviewStopped();
    // The stored timer doubles as the mark of a start in progress: a further start tests it, and
    // viewWillDisappear cancels it.
    _idleWait = loop->scheduleTimer(kIdlePollSeconds, true, check);
}

void GameSettingViewController::afterPreviewStopped()
{
    // The overlay is made first: without its class there is no loading screen to take down.
    std::shared_ptr<Shell::VQViewController> pause = PlayOnline::screenByClass("PauseViewController", "Pause", className());
    if (!pause)
        return;
    gameSetting().showLoadingScreen();
    pushViewController(pause, false);
    gameSetting().uncacheCommonMenus();
}

// ---- the brag ----------------------------------------------------------------------------

void GameSettingViewController::brag()
{
    playMenu().playSelectSound();
    std::weak_ptr<GameSettingViewController> weak = weakSelf();
    auto close = [weak] {
        if (auto s = weak.lock())
            s->closePopUp();
    };
    // One popup comes up per press: account setup if Facebook is not connected, a hint if there is
    // no score yet, and otherwise the question that leads to bragPopUpYes. Nothing is shared
    // before a yes.
    if (!PlayOnline::current().facebookConnected())
    {
        playMenu().showYesNoPopUp(Shell::localizedString("To brag, you must setup a valid Facebook account. Setup account?"),
                                  [weak] {
                                      if (auto s = weak.lock())
                                          s->enterFacebookSetup();
                                  },
                                  close);
        return;
    }
    // The score is read from the label's text. atoi stops at the first character that is not a
    // digit, so "12,500" reads as 12, which is enough to tell it from 0. An empty label reads as 0
    // as well.
    if (!_highScore || std::atoi(_highScore->text().c_str()) <= 0)
        return playMenu().showOkPopUp(
            Shell::localizedString("You need to play this song before you can share your high score."), close);
    playMenu().showYesNoPopUp(Shell::localizedString("Share your high score for this song on Facebook?"),
                              [weak] {
                                  if (auto s = weak.lock())
                                      s->bragPopUpYes();
                              },
                              close);
}

void GameSettingViewController::bragPopUpYes()
{
    playMenu().playSelectSound();
    std::weak_ptr<GameSettingViewController> weak = weakSelf();
    auto close = [weak] {
        if (auto s = weak.lock())
            s->closePopUp();
    };
    PlayOnline& online = PlayOnline::current();
    // Tested again here, since the connection may have dropped while the question was on screen.
    if (!online.connected())
        return playMenu().showOkPopUp(Shell::localizedString("POPUP_connectionLost"), close);
    Game::ModeSettings* settings = songPlaySettings();
    const int32_t instrument = settings ? settings->getInstrument(kPlayer) : kGuitar;
    const int32_t difficulty = settings ? settings->getDifficulty(kPlayer) : 0;
    auto text = [](const std::shared_ptr<Kit::Label>& label) { return label ? label->text() : std::string(); };
    // The texts go in a fixed order: artist, song, stars, instrument, score, difficulty. A star
    // rank outside 0 to 6 falls back to "zero", which keeps the index inside the table; a rank of
    // 6 gives "golden five".
    online.brag(PlayOnline::kBragHighScore,
                {text(_currentSongArtist), text(_currentSong),
                 Shell::localizedString(kStarWords[_starRank >= 0 && _starRank <= 6 ? _starRank : 0]),
                 instrumentName(instrument), text(_highScore), difficultyName(difficulty)});
    // Takes the brag button away after a share; viewDidLoad is where this class puts it up.
    removeRightTopButton();
    playMenu().showOkPopUp(Shell::localizedString("POPUP_highScoreShared"), close);
}

void GameSettingViewController::enterFacebookSetup()
{
    closePopUp();
    PlayOnline::current().launchFacebookLogIn();
}

void GameSettingViewController::closePopUp()
{
    // The sound is part of closing, so a popup callback that just dismisses needs no more than
    // this call.
    playMenu().playSelectSound();
    playMenu().closePopUp();
}

void GameSettingViewController::goBack()
{
    playMenu().playBackSound();
    // A start still waiting for the preview is cancelled by viewWillDisappear as the screen leaves
    // the stack.
    pop();
}

} // namespace Vyx::Play
