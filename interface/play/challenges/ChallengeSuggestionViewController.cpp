/*
 * Runs the suggestion screen from its sentence and sounds to the screen it leads to. Loading makes
 * the hum player and asks the service once; the challenge it returns is kept and decides later
 * whether Go opens the details or the store. Each appearance starts the hum, its timer, the ball
 * and the smoke and slides the views in. back slides them out and leaves transitionBack to the run
 * loop, which hands the ball's frame to the viewer and pops. Work on the hum player's lifetime and
 * the service query is done under the game thread's pass lock.
 */
#include "interface/play/challenges/ChallengeSuggestionViewController.h"

#include "game/core/ObjectMessenger.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/play/LoopingSoundPlayer.h"
#include "game/play/SoundManager.h"
#include "game/progress/ChallengeSuggestions.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/play/challenges/Challenge.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/challenges/ChallengeScreenParts.h"
#include "interface/play/challenges/ChallengeViewerMainViewController.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/Localization.h"
#include "interface/shell/PassLock.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Play {

namespace {

constexpr const char* kClass = "ChallengeSuggestionViewController";

// Null while there are no global sounds; updateHumSfx asks again as long as the player has no
// sound.
Game::Data::Sound* humSound()
{
    const Game::Data::GlobalSounds* global = Game::GameSoundManager::getInstance().getGlobalSounds();
    return global ? global->_duroRuredoHum : nullptr;
}

// The hum player subscribes to the game's messenger, whose lists the game thread walks: it is
// made and dropped between the game thread's passes (decision 1842).
Shell::PassLock* gamePassLock()
{
    // Null when there is no game thread host; the locks in this file are all built from this
    // pointer.
    Shell::GameThreadHost* host = Shell::GameThreadHost::instance();
    return host ? &host->passLock() : nullptr;
}

int32_t humFadeMs()
{
    const Game::Data::SystemData* system = systemData();
    return system ? system->_duroRuredoHumFadeDurationMs : 0;
}

} // namespace

ChallengeSuggestionViewController::ChallengeSuggestionViewController() = default;

ChallengeSuggestionViewController::~ChallengeSuggestionViewController()
{
    // The timer goes first, so that no further step is due for a player about to be dropped.
    stopHumTimer();
    Shell::PassLock::Held between(gamePassLock());
    // Reset by hand while the lock is held: left to the member's own destruction it would go after
    // this body, when the lock has already been released.
    _hum.reset();
}

void ChallengeSuggestionViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("duroRuredoView", _duroRuredoView);
    connections.outlet("suggestionView", _suggestionView);
    connections.outlet("crystalBall", _crystalBall);
    connections.outlet("smokeLayer1", _smokeLayer1);
    connections.outlet("smokeLayer2", _smokeLayer2);
    connections.outlet("challengeSuggestionText", _challengeSuggestionText);
    connections.action("gotoChallengeDetails", [this](Kit::Control&) { gotoChallengeDetails(); });
    connections.action("cancel", [this](Kit::Control&) { cancel(); });
}

void ChallengeSuggestionViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("Duro Ruredo"));
    {
        // The block ends the first lock before the second one is taken further down.
        Shell::PassLock::Held between(gamePassLock());
        _hum = std::make_unique<Game::LoopingSoundPlayer>(humSound());
    }
    if (_crystalBall)
    {
        _crystalBall->loadAnimation("CrystalBallGlow_");
        _crystalBall->setLoop(true);
    }
    // Measured once from the nib's frame; the entry and the way back both slide by this height, so
    // they cover the same distance.
    _suggestionViewHeight = _suggestionView ? _suggestionView->frame().size.height : 0;
    _smoke.setLayers(_smokeLayer1, _smokeLayer2);

    // Asked between the game thread's passes: the song list and the profile it reads carry no
    // lock.
    Shell::PassLock::Held between(gamePassLock());
    _suggestedChallenge = nullptr;
    std::optional<std::string> sentence = askService(&_suggestedChallenge);
    if (sentence && _challengeSuggestionText)
        _challengeSuggestionText->setText(*sentence);
}

std::optional<std::string> ChallengeSuggestionViewController::askService(Game::Data::ChallengeDesc** challenge)
{
    // Cleared before the service is looked up, so that the caller reads null on the early return
    // too.
    if (challenge)
        *challenge = nullptr;
    Game::Progress::ChallengeSuggestionManager* service = Game::Progress::ChallengeSuggestionManager::getInstance();
    if (!service)
        return std::nullopt;
    // The service reads the profile's tracker and favourite instrument unless given others.
    Game::Progress::ChallengeSuggestionManager::Sources& sources = service->sources();
    // The sources belong to the service and outlast this call, so only empty ones are filled; a
    // tracker or instrument source set by someone else stays.
    if (!sources.tracker)
        sources.tracker = currentTracker();
    if (!sources.favoriteInstrument)
        sources.favoriteInstrument = [] {
            // The profile is looked up whenever the service asks, not when the source is set;
            // without a profile the instrument is 0.
            Game::Progress::PlayerProgress* progress = currentProgress();
            return progress ? progress->getFavoriteInstrument() : 0;
        };
    std::optional<std::string> sentence = service->suggest(challenge);
    // A challenge without a sentence is dropped, so a non-null challenge comes only with a
    // sentence to show.
    if (!sentence && challenge)
        *challenge = nullptr;
    return sentence;
}

void ChallengeSuggestionViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    // Same order as in the destructor: the timer ends before the player it steps is dropped under
    // the lock.
    stopHumTimer();
    {
        Shell::PassLock::Held between(gamePassLock());
        _hum.reset();
    }
    _duroRuredoView.reset();
    _suggestionView.reset();
    _crystalBall.reset();
    _smokeLayer1.reset();
    _smokeLayer2.reset();
    _challengeSuggestionText.reset();
    // The smoke was given the same two layers in viewDidLoad, so it has to be told that they are
    // gone.
    _smoke.setLayers(nullptr, nullptr);
}

void ChallengeSuggestionViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    if (Kit::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
    ChallengeParts::post(24, 0);
    ChallengeParts::post(23, 3);
    if (_hum)
        _hum->fadeIn(humFadeMs());
    // The screen can appear again, after the details for instance, while the timer of the last
    // fade still runs; without the stop two repeating timers would step one hum.
    stopHumTimer();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        // The timer holds the screen weakly, so it does not keep it alive, and a step that finds
        // the screen gone ends the timer.
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        _humTimer = loop->scheduleTimer(kHumStepSeconds, true, [weak](Kit::Timer& timer) {
            if (auto self = std::static_pointer_cast<ChallengeSuggestionViewController>(weak.lock()))
                self->updateHumSfx(timer);
            else
                timer.invalidate();
        });
    }
    if (_suggestionView)
    {
        Kit::Rect f = _suggestionView->frame();
        // Put one height lower at once, so that the slide at the end of this method brings it back
        // to where it was. With y 300 and height 120 it jumps to 420 and slides up to 300.
        f.origin.y += _suggestionViewHeight;
        _suggestionView->setFrame(f);
    }
    if (_crystalBall)
        _crystalBall->startAnimatingWithInterval(kBallFrameSeconds, 0);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
    _smoke.start();
    playChallengeSound("_duroRuredoSlideUp");
    const Game::Data::SystemData* system = systemData();
    ChallengeParts::slide(_duroRuredoView, -kOracleRise, system ? system->_duroRuredoOracleViewMoveDuration : 0);
    ChallengeParts::slide(_suggestionView, -_suggestionViewHeight, system ? system->_duroRuredoSuggestionViewMoveDuration : 0);
}

void ChallengeSuggestionViewController::updateHumSfx(Kit::Timer& timer)
{
    // An idle player has nothing left to step, which is how the timer ends by itself once a fade
    // out is over.
    if (!_hum || _hum->getState() == Game::LoopingSoundPlayer::kIdle)
    {
        timer.invalidate();
        // The member is cleared only if it is this very timer; a newer one started in the meantime
        // stays held.
        if (_humTimer.get() == &timer)
            _humTimer.reset();
        return;
    }
    // A player made before the global sounds were there has no sound. Such a step only gives it
    // one, and the next step is the first to update it.
    if (_hum->getSound())
        _hum->update();
    else
        _hum->setSound(humSound());
}

void ChallengeSuggestionViewController::stopHumTimer()
{
    if (_humTimer)
        _humTimer->invalidate();
    _humTimer.reset();
}

void ChallengeSuggestionViewController::setCrystalBallFrame(int32_t frame)
{
    if (isViewLoaded() && _crystalBall)
        _crystalBall->setCurrentFrame(frame);
}

void ChallengeSuggestionViewController::gotoChallengeDetails()
{
    Kit::NavigationController* navigation = navigationController();
    // With a challenge the details open and the method ends; what follows is the store path for a
    // screen without a suggestion.
    if (_suggestedChallenge)
    {
        playMenu().playSelectSound();
        Challenge challenge;
        challenge.setMpChallenge(_suggestedChallenge);
        std::shared_ptr<Shell::VQViewController> details = PlayOnline::screenByClass(
            "ChallengeDetailsViewController", ChallengeDetailsViewController::kNibName, kClass);
        // The settings go in before the push. If the class lookup gives another kind of screen,
        // they are skipped and that screen is still pushed.
        if (auto settings = std::dynamic_pointer_cast<ChallengeDetailsViewController>(details))
        {
            settings->setChallenge(challenge);
            settings->setPlayButtonEnabled(true);
            settings->setRewardButtonsEnabled(false);
            settings->setPlayBackgroundMusic(true);
        }
        if (details && navigation)
        {
            // Taps are off until the details have come up (a second tap pushed a second one).
            view()->setUserInteractionEnabled(false);
            navigation->pushViewController(details, true);
        }
        return;
    }
    PlayOnline& online = PlayOnline::current();
    // The pop-up can outlast the screen, so its close action holds the screen weakly and does
    // nothing once it is gone.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    auto close = [weak] {
        if (auto self = std::static_pointer_cast<ChallengeSuggestionViewController>(weak.lock()))
            self->closeStorePopUp();
    };
    if (online.storeClosed())
        return playMenu().showOkPopUp(Shell::localizedString("StoreClosedPrompt"), close);
    // The version is looked at only when the store is populated; an unpopulated store that is not
    // closed goes on to the store screen.
    if (online.storePopulated() && online.storeVersionTooOld())
        return playMenu().showOkPopUp(Shell::localizedString("StoreOldVersionPrompt"), close);
    playMenu().playSelectSound();
    // Without the store's class the query logs "no class StoreViewController".
    if (std::shared_ptr<Shell::VQViewController> store = PlayOnline::screenByClass("StoreViewController", "Store", kClass))
    {
        if (auto* front = dynamic_cast<Shell::StoreFrontSettings*>(store.get()))
            front->setFirstMenu(true);
        pushViewControllerWithDelay(store, true);
    }
}

void ChallengeSuggestionViewController::closeStorePopUp()
{
    playMenu().playSelectSound();
    playMenu().closePopUp();
}

void ChallengeSuggestionViewController::back()
{
    playMenu().playBackSound();
    enableBackButton(false);
    // Taps are off from the press until the return: Go during the back delay pushed the
    // details over the screen being left.
    view()->setUserInteractionEnabled(false);
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // Clears the screen's waiting calls before a new one is scheduled, so that a repeated back
    // leaves one transitionBack, not two.
    if (loop)
        loop->cancelPerforms(this);
    const Game::Data::SystemData* system = systemData();
    const double oracle = system ? system->_duroRuredoOracleViewMoveDuration : 0;
    _smoke.fadeOut(oracle);
    // The entry's moves with their signs turned round: the oracle view goes down 30 and the
    // suggestion view down by its own height.
    ChallengeParts::slide(_duroRuredoView, kOracleRise, oracle);
    ChallengeParts::slide(_suggestionView, _suggestionViewHeight, system ? system->_duroRuredoSuggestionViewMoveDuration : 0);
    // Without a run loop nothing could slide or wait, so the screen is left at once.
    if (!loop)
        return transitionBack();
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    loop->performAfter(this, "transitionBack", system ? system->_duroRuredoBackTransitionDelay : 0, [weak] {
        if (auto self = std::static_pointer_cast<ChallengeSuggestionViewController>(weak.lock()))
            self->transitionBack();
    });
}

void ChallengeSuggestionViewController::transitionBack()
{
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    std::shared_ptr<Kit::ViewController> below;
    // Starts at 1 because the bottom screen has nothing below it. In a stack of menu, viewer and
    // this screen the match is at 2 and below is the viewer at 1; if this screen is not in the
    // stack, below stays null and nothing is popped.
    for (size_t i = 1; i < stack.size(); ++i)
        if (stack[i].get() == this)
            below = stack[i - 1];
    if (!below)
        return;
    if (auto viewer = std::dynamic_pointer_cast<ChallengeViewerMainViewController>(below))
        viewer->setCrystalBallFrame(_crystalBall ? _crystalBall->currentFrame() + 1 : 0);
    navigation->popToViewController(below.get(), false);
}

void ChallengeSuggestionViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    // The timer is left running on purpose: updateHumSfx has to go on stepping the player through
    // the fade and stops the timer when the player is idle.
    if (_hum)
        _hum->fadeOut(humFadeMs());
}

void ChallengeSuggestionViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    // A transitionBack still waiting must not run for a screen that is no longer shown.
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
    _smoke.fadeOut(0.001);
    if (_crystalBall)
        _crystalBall->stopAnimating();
}

} // namespace Vyx::Play
