/*
 * Runs the results show as a chain of delayed steps and repeating timers on the main run loop.
 * viewWillAppear resets the numbers, parks the panels and the card strip out of place and
 * schedules the opening steps; after that the last tick of one counter starts the next panel. The
 * two skill-point counters also feed the active rank card, and a full card holds them through a
 * shared pause flag until the strip has slid on. The stats must be set up before the strip is
 * built, because the cards start from the experience worked out there. Leaving for another screen
 * stops the sound, the steps and the timers before the base class carries on.
 */
#include "interface/play/SongOverViewController.h"

#include <algorithm>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/VQMain.h"
#include "game/data/ChallengeData.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/progress/RockRanks.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/LevelUpSubView.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace {

using Sounds = Game::Data::GlobalSounds;

// The tuning values, read at each use (the manager is made with a default record).
const Game::Data::SystemData& tuning() { return *Game::Data::SystemDataManager::get()->getData(); }

// The two colours a finished number blinks between; white is the one it should rest on.
const Kit::Colour kWhite{1, 1, 1, 1};
const Kit::Colour kYellow{1, 1, 0.078f, 1};

void play(PlayFlowHost::SoundField f) { playFlow().playSound(f); }

} // namespace

// Adds up the amounts of the stat rewards whose stat matches the instrument's skill. Null
// challenges, challenges without a reward list and rewards of another type or stat add nothing: on
// guitar, rewards of 50 guitar skill and 30 bass skill give 50.
int32_t challengeSkillPoints(const std::vector<Game::Data::ChallengeDesc*>& completed, int32_t instrument)
{
    // -1 stands for an instrument without a skill stat, so instrument 2 pays 0 without a scan.
    const int32_t stat = instrument == 0 ? Game::Data::STAT_guitarSkill : instrument == 1 ? Game::Data::STAT_bassSkill : -1;
    if (stat < 0)
        return 0;
    int32_t sum = 0;
    for (const Game::Data::ChallengeDesc* c : completed)
        if (c && c->_rewards)
            for (int32_t i = 0; i < c->_rewards->size(); ++i)
                if (Core::kqObject* o = (*c->_rewards)[i].getObject();
                    o && o->isOfType(Game::Data::StatReward::getClassMetaSafe()))
                {
                    // The type test in the condition above is what makes this cast valid.
                    const auto* reward = static_cast<const Game::Data::StatReward*>(o);
                    if (int32_t(reward->_rewardStat) == stat)
                        sum += reward->_statAmount;
                }
    return sum;
}

// For a list A, B, C, D with C just reached and now current, the strip is B, C, D. With A just
// reached and current there is no earlier rank, so it is A, B.
std::vector<Game::Data::RockRank*> rockRankStrip(int32_t instrument, const std::vector<Game::Data::RockRank*>& reached)
{
    Game::Progress::RockRankManager& ranks = Game::Progress::RockRankManager::getInstance();
    std::vector<Game::Data::RockRank*> strip;
    const int32_t count = ranks.getRankCount(instrument);
    if (reached.empty())
    {
        if (Game::Data::RockRank* now = ranks.getCurrentRank(instrument))
            strip.push_back(now);
    }
    else
    {
        // By list position: rank numbers may skip or repeat, so number - 2 named the wrong rank
        // (or none, -1, for a first rank just reached). The first of the list is its own card.
        int32_t position = -1;
        // Stops at the first match. A rank that isn't in the list leaves -1, which is then handled
        // like the first of the list.
        for (int32_t i = 0; i < count && position < 0; ++i)
            if (ranks.getRockRank(instrument, i) == reached.front())
                position = i;
        Game::Data::RockRank* before = position > 0 ? ranks.getRockRank(instrument, position - 1) : nullptr;
        strip.push_back(before ? before : reached.front());
        // Without an earlier rank the first reached one is already in the strip, so the loop
        // starts at 1 to avoid a second card for it.
        for (size_t i = before ? 0 : 1; i < reached.size(); ++i)
            if (reached[i])
                strip.push_back(reached[i]);
    }
    const int32_t index = ranks.getRankIndex(instrument);
    // The last rank has no successor, so a player at the top gets no further card.
    if (index + 1 < count)
        if (Game::Data::RockRank* next = ranks.getRockRank(instrument, index + 1))
            strip.push_back(next);
    return strip;
}

// The timer callbacks hold a bare pointer to this controller, so the timers must be stopped before
// it goes.
SongOverViewController::~SongOverViewController() { invalidatePendingActions(); }

void SongOverViewController::registerNibConnections(Kit::NibConnections& connections)
{
    PostGameBaseViewController::registerNibConnections(connections);
    connections.outlet("starRankView", _starRankView);
    // The nib names the stars from 1, the array counts from 0: "star1" lands in slot 0 and "star5"
    // in slot 4.
    for (size_t k = 0; k < _stars.size(); ++k)
        connections.outlet("star" + std::to_string(k + 1), _stars[k]);
    connections.outlet("scoreView", _scoreView);
    connections.outlet("accuracyView", _accuracyView);
    connections.outlet("notesSPView", _notesSPView);
    connections.outlet("challengeSPView", _challengeSPView);
    connections.outlet("scoreNumber", _scoreNumber);
    connections.outlet("accuracyNumber", _accuracyNumber);
    connections.outlet("notesSPNumber", _notesSPNumber);
    connections.outlet("challengeSPNumber", _challengeSPNumber);
    connections.outlet("bestScoreImage", _bestScoreImage);
    connections.outlet("bestAccuracyImage", _bestAccuracyImage);
    connections.outlet("bestScoreFlash", _bestScoreFlash);
    connections.outlet("bestAccuracyFlash", _bestAccuracyFlash);
    connections.outlet("accuracyStarImg", _accuracyStarImg);
    connections.outlet("rockRankView", _rockRankView);
    connections.outlet("instrumentIcon", _instrumentIcon);
    connections.outlet("levelUpFlash", _levelUpFlash);
}

void SongOverViewController::viewDidLoad()
{
    Shell::registerCommonViewClasses();
    PostGameBaseViewController::viewDidLoad();
    setNavigationBarHidden(true);
    setRender3DBackground(true);
    // The accuracy panel's x in the nib serves as the resting x of all four panels. It has to be
    // read here, before the panels are moved out, and the conversion drops any fraction.
    if (_accuracyView)
        _statsViewsOriginalXPosition = int32_t(_accuracyView->frame().origin.x);
    _timers.clear();
}

// The outlets are null from here until a nib is connected again, so the steps of the show test
// them before use.
void SongOverViewController::viewDidUnload()
{
    _starRankView.reset();
    for (auto& s : _stars)
        s.reset();
    _scoreView.reset(), _accuracyView.reset(), _notesSPView.reset(), _challengeSPView.reset();
    _scoreNumber.reset(), _accuracyNumber.reset(), _notesSPNumber.reset(), _challengeSPNumber.reset();
    _bestScoreImage.reset(), _bestAccuracyImage.reset(), _accuracyStarImg.reset();
    _bestScoreFlash.reset(), _bestAccuracyFlash.reset();
    _rockRankView.reset(), _instrumentIcon.reset(), _levelUpFlash.reset();
    PostGameBaseViewController::viewDidUnload();
}

void SongOverViewController::viewWillAppear(bool animated)
{
    PostGameBaseViewController::viewWillAppear(animated);
    Core::kqPrintf("Loading SFX for post-game category.\n");
    // The set has to be loaded before the flash sound below is played from it; stopShow loads the
    // menu set again.
    playFlow().loadSoundSet(4);
    play(&Sounds::_postGameEndSongFlash);
    setupStarRankViewAnimations();
    // Runs before initStats, so a perfect five is still 5 here and not 6. Both ratings fill five
    // stars, so the result is the same.
    setupStarAnimations("PostGameStarFill");
    initStats();
    setUpMoveInAnimations();
    if (_rockRankView)
    {
        Kit::Rect f = _rockRankView->frame();
        // Parks the strip one height lower, and RockRankViewEnter raises it by the same height: y
        // 220 with height 100 waits at 320 and comes back to 220. The two offsets must stay equal.
        f.origin.y += f.size.height;
        _rockRankView->setFrame(f);
    }
    initRockRankSubViews();
}

void SongOverViewController::viewWillDisappear(bool animated)
{
    // With the list empty, fillCard reports no pause and rockRankSlide returns early, so a late
    // step finds no card to touch.
    _cards.clear();
    PostGameBaseViewController::viewWillDisappear(animated);
}

// Runs a member function once after the delay. The entry is filed under this controller, which is
// what lets stopShow cancel the pending steps in one call. Without a run loop the step doesn't
// run.
void SongOverViewController::later(const char* selector, double delay, void (SongOverViewController::*step)())
{
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->performAfter(this, selector, delay, [this, step] { (this->*step)(); });
}

// Changes the origin and keeps the size. Without a run loop the frame is set at once, so the view
// still ends up in its place.
void SongOverViewController::moveTo(Kit::View* view, float x, float y, double seconds)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!view)
        return;
    Kit::Rect f = view->frame();
    f.origin = {x, y};
    if (!loop)
        return view->setFrame(f);
    Kit::AnimationOptions options;
    options.duration = seconds;
    options.beginFromCurrentState = true;
    loop->animate(options, [view, f] { view->setFrame(f); });
}

// Both delays count from this call, not one from the end of the other, so the move up must be
// tuned to start after the fade.
void SongOverViewController::setupStarRankViewAnimations()
{
    const Game::Data::SystemData& t = tuning();
    later("starRankViewEnter", t._postGameStarRankEnter, &SongOverViewController::starRankViewEnter);
    later("starRankViewMoveUp", t._postGameStarRankViewStartMove, &SongOverViewController::starRankViewMoveUp);
}

void SongOverViewController::starRankViewEnter()
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!_starRankView || !loop)
        return;
    Kit::AnimationOptions options;
    options.duration = tuning()._postGameStarRankEnterDuration;
    options.beginFromCurrentState = true;
    // The closure shares ownership, so the view outlives a reset of the outlet while the animation
    // is held.
    std::shared_ptr<Kit::View> v = _starRankView;
    loop->animate(options, [v] { v->setAlpha(1); });
}

void SongOverViewController::starRankViewMoveUp()
{
    play(&Sounds::_postGameMenuWhoosh);
    if (_starRankView)
        moveTo(_starRankView.get(), _starRankView->frame().origin.x, float(tuning()._postGameStarRankViewFinalY),
               tuning()._postGameStarRankViewMoveDuration);
}

// Loads the animation into each earned star and staggers the starts. With a first start of 1.0 s
// and a delay of 0.5 s, star 3 starts at 1.0 + 2 * 0.5 = 2.0 s after this call. It is called a
// second time for the golden stars.
void SongOverViewController::setupStarAnimations(const std::string& animation)
{
    const int32_t s = PostGameRecord::current().stars;
    if (s <= 0 || s > 6)
        return;
    const Game::Data::SystemData& t = tuning();
    // A rating of 6 is the golden five; the cap keeps the index inside the five slots.
    for (int32_t k = 1; k <= std::min(s, 5); ++k)
    {
        if (_stars[size_t(k - 1)])
            _stars[size_t(k - 1)]->loadAnimation(animation);
        if (Kit::RunLoop* loop = Kit::RunLoop::main())
            loop->performAfter(this, "animateStar" + std::to_string(k),
                               t._postGameStar1Animate + (k - 1) * t._postGameStarAnimateDelay, [this, k] { animateStar(k); });
    }
}

void SongOverViewController::animateStar(int32_t k)
{
    static constexpr PlayFlowHost::SoundField kHits[] = {&Sounds::_postGameStar1Hit, &Sounds::_postGameStar2Hit,
                                                         &Sounds::_postGameStar3Hit, &Sounds::_postGameStar4Hit,
                                                         &Sounds::_postGameStar5Hit};
    // Guards both the sound table and the star array, which share the index k - 1.
    if (k < 1 || k > 5)
        return;
    play(kHits[k - 1]);
    if (_stars[size_t(k - 1)])
        _stars[size_t(k - 1)]->startAnimatingWithInterval(tuning()._postGameStarAnimationInterval);
}

void SongOverViewController::initStats()
{
    PostGameRecord& r = PostGameRecord::current();
    _displayedScore = _displayedAccuracy = _displayedNotesSP = _displayedChallengeSP = 0;
    if (_scoreNumber)
        _scoreNumber->setText(Shell::formatGroupedNumber(0));
    if (_accuracyNumber)
        _accuracyNumber->setText("0");
    if (_notesSPNumber)
        _notesSPNumber->setText(Shell::formatGroupedNumber(0));
    if (_challengeSPNumber)
        _challengeSPNumber->setText(Shell::formatGroupedNumber(0));
    _maxScore = r.score;
    _maxAccuracy = r.accuracy;
    _maxNotesSP = r.notesExperience;
    // Worked out again from the challenges, not read from the record, and needed below for the
    // starting experience.
    _maxChallengeSP = challengeSkillPoints(r.completedChallenges, r.instrument);
    // On a second appearance the record already holds 6, so the test fails and the rating stays as
    // it is.
    if (_maxAccuracy == 100 && r.stars == 5)
        r.stars = 6; // a golden five: the statistics screen, the brag and the rate rule read it
    // The manager's experience already includes this song's gains, so both are taken off again:
    // 1250 with 200 from notes and 50 from challenges starts the cards at 1000, and the counters
    // lead back to 1250.
    _absoluteStartingSP =
        Game::Progress::RockRankManager::getInstance().getExperience(r.instrument) - _maxNotesSP - _maxChallengeSP;
}

// Puts a panel 200 units right of its resting x; statsViewMoveIn brings it back.
void SongOverViewController::statsViewMoveOutState(Kit::View* panel)
{
    if (!panel)
        return;
    Kit::Rect f = panel->frame();
    f.origin.x = float(_statsViewsOriginalXPosition + 200);
    panel->setFrame(f);
}

void SongOverViewController::setUpMoveInAnimations()
{
    for (Kit::View* panel : {_scoreView.get(), _accuracyView.get(), _notesSPView.get(), _challengeSPView.get()})
        statsViewMoveOutState(panel);
    _altColor = false;
    _numAlterations = 0;
    for (Shell::AnimatedImageView* flash : {_bestScoreFlash.get(), _bestAccuracyFlash.get()})
        if (flash)
        {
            flash->loadAnimation("LevelUpFlash");
            flash->setHidden(true);
        }
    // Only the first panel is scheduled. The others follow from the last tick of the counter
    // before them, so a counter that never ended would hold up the rest.
    later("enterScore", tuning()._postGameScoreViewStartMove, &SongOverViewController::enterScore);
}

void SongOverViewController::statsViewMoveIn(Kit::View* panel)
{
    play(&Sounds::_postGameCounterSlideOut);
    if (panel)
        moveTo(panel, float(_statsViewsOriginalXPosition), panel->frame().origin.y, tuning()._postGameStatsViewMoveDuration);
}

// Starts the loop sound and a tick every 0.03 s, about 33 a second. The tick is handed its own
// timer so that it can end it. With a target of 0 the first tick is also the last.
void SongOverViewController::startCount(void (SongOverViewController::*tick)(Kit::Timer&))
{
    play(&Sounds::_postGameCounterLoop);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        _timers.push_back(loop->scheduleTimer(kCountUpSeconds, true, [this, tick](Kit::Timer& t) { (this->*tick)(t); }));
}

// Drops just the given timer, found by address. A blink running beside a counter stays in the list
// and goes on.
void SongOverViewController::endCount(Kit::Timer& timer)
{
    timer.invalidate();
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [&timer](const auto& t) { return t.get() == &timer; }),
                  _timers.end());
}

void SongOverViewController::enterScore()
{
    startCount(&SongOverViewController::countUpScore);
    statsViewMoveIn(_scoreView.get());
}

void SongOverViewController::enterAccuracy()
{
    startCount(&SongOverViewController::countUpAccuracy);
    statsViewMoveIn(_accuracyView.get());
}

void SongOverViewController::enterNotesSP()
{
    // Clears a pause left from an earlier run, which would make each tick return before it counts.
    _pauseSPCount = false;
    startCount(&SongOverViewController::countUpNotesSP);
    statsViewMoveIn(_notesSPView.get());
    play(&Sounds::_postGameXPMeterSlam);
    RockRankViewEnter();
}

void SongOverViewController::enterChallengeSP()
{
    startCount(&SongOverViewController::countUpChallengeSP);
    statsViewMoveIn(_challengeSPView.get());
}

// Lands exactly on the target, which the ticks rely on for their end test: 90 with step 25 and
// target 100 gives 100, not 115. A step of 0 counts as 1.
int32_t SongOverViewController::stepUp(int32_t shown, int32_t step, int32_t target)
{
    // A step below 1 never reached the target: the later panels never came. Summed wide: a
    // score near the top of the range wrapped below its target and counted on for ever.
    return int32_t(std::min<int64_t>(target, int64_t(shown) + std::max(step, 1)));
}

void SongOverViewController::blink(Kit::Label* label)
{
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        _timers.push_back(loop->scheduleTimer(tuning()._postGameStatColorAlternateInterval, true,
                                              [this, label](Kit::Timer& t) { alternateStatColor(t, label); }));
}

// The flag starts false, so a blink running alone goes yellow, white, yellow, white, and an even
// tuning count leaves the number white.
void SongOverViewController::alternateStatColor(Kit::Timer& timer, Kit::Label* label)
{
    if (label)
        label->setTextColour(_altColor ? kWhite : kYellow);
    _altColor = !_altColor;
    // Testing with >= ends the blink after one turn even when the tuning count is 0.
    if (++_numAlterations >= tuning()._postGameAltColorCount)
    {
        _altColor = false;
        _numAlterations = 0;
        endCount(timer);
    }
}

void SongOverViewController::countUpScore(Kit::Timer& timer)
{
    _displayedScore = stepUp(_displayedScore, tuning()._postGameScoreCountUpBy, _maxScore);
    if (_scoreNumber)
        _scoreNumber->setText(Shell::formatGroupedNumber(_displayedScore));
    if (_displayedScore < _maxScore)
        return;
    endCount(timer);
    // Must come before the next panel enters: that panel starts the same loop sound, and stopping
    // it afterwards would leave its count silent.
    stopLoopingSounds();
    enterAccuracy();
    blink(_scoreNumber.get());
    if (PostGameRecord::current().newBestScore)
    {
        if (_bestScoreImage)
            _bestScoreImage->setHidden(false);
        if (_bestScoreFlash)
        {
            _bestScoreFlash->setHidden(false);
            _bestScoreFlash->startAnimatingWithInterval(tuning()._postGameLevelUpFlashInterval, 4);
        }
    }
}

void SongOverViewController::countUpAccuracy(Kit::Timer& timer)
{
    _displayedAccuracy = stepUp(_displayedAccuracy, tuning()._postGameAccuracyCountUpBy, _maxAccuracy);
    if (_accuracyNumber)
        _accuracyNumber->setText(std::to_string(_displayedAccuracy));
    if (_displayedAccuracy < _maxAccuracy)
        return;
    endCount(timer);
    stopLoopingSounds();
    enterNotesSP();
    blink(_accuracyNumber.get());
    const PostGameRecord& r = PostGameRecord::current();
    if (r.newBestAccuracy)
    {
        if (_bestAccuracyImage)
            _bestAccuracyImage->setHidden(false);
        if (_bestAccuracyFlash)
        {
            _bestAccuracyFlash->setHidden(false);
            _bestAccuracyFlash->startAnimatingWithInterval(tuning()._postGameLevelUpFlashInterval, 4);
        }
    }
    // initStats turns a five at 100 accuracy into a six, so this is the golden case. The stars are
    // filled once more with the gold animation, timed from this moment.
    if (_displayedAccuracy == 100 && r.stars == 6)
    {
        if (_accuracyStarImg)
            _accuracyStarImg->setHidden(false);
        setupStarAnimations("PostGameStarFillGold_");
    }
}

// Takes the total experience, not the gain of this count. A full card pauses the count only when
// another card follows: with three cards, index 2 is the last and returns false even when full.
bool SongOverViewController::fillCard(int32_t xp)
{
    if (_currRockRankSubView < 0 || size_t(_currRockRankSubView) >= _cards.size())
        return false;
    Shell::LevelUpSubView& card = *_cards[size_t(_currRockRankSubView)];
    card.setXpProgress(xp);
    if (!card.hasFullProgress() || size_t(_currRockRankSubView) + 1 >= _cards.size())
        return false;
    // The counter's timer keeps firing during the pause, but its ticks return before they add
    // anything.
    _pauseSPCount = true;
    ++_levelUpPauses;
    stopLoopingSounds();
    _cards[size_t(_currRockRankSubView) + 1]->playPreActiveAnim();
    const Game::Data::SystemData& t = tuning();
    later("rockRankSlide", t._postGameLevelUpDelay, &SongOverViewController::rockRankSlide);
    // Set to run as the slide ends: a delay of 1.0 s and a move of 0.5 s slide at 1.0 s and
    // activate the next card at 1.5 s.
    later("incrementActiveRockRank", t._postGameLevelUpDelay + t._postGameLevelUpMoveDuration,
          &SongOverViewController::incrementActiveRockRank);
    return true;
}

void SongOverViewController::countUpNotesSP(Kit::Timer& timer)
{
    if (_pauseSPCount)
        return;
    _displayedNotesSP = stepUp(_displayedNotesSP, tuning()._postGameNotesSPCountUpBy, _maxNotesSP);
    if (_notesSPNumber)
        _notesSPNumber->setText(Shell::formatGroupedNumber(_displayedNotesSP));
    // Returns ahead of the end test, so a pause on the final step doesn't end the count. The first
    // tick after it stays at the target, gives the new card the same total and may pause again, so
    // a gain across several ranks goes through them card by card.
    if (fillCard(_absoluteStartingSP + _displayedNotesSP))
        return;
    if (_displayedNotesSP < _maxNotesSP)
        return;
    endCount(timer);
    stopLoopingSounds();
    enterChallengeSP();
}

void SongOverViewController::countUpChallengeSP(Kit::Timer& timer)
{
    if (_pauseSPCount)
        return;
    _displayedChallengeSP = stepUp(_displayedChallengeSP, tuning()._postGameChallengeSPCountUpBy, _maxChallengeSP);
    if (_challengeSPNumber)
        _challengeSPNumber->setText(Shell::formatGroupedNumber(_displayedChallengeSP));
    // The notes count is finished by now, so its whole gain is added and the bar goes on where it
    // stopped: 1000 + 200 + the challenge points shown.
    if (fillCard(_absoluteStartingSP + _maxNotesSP + _displayedChallengeSP))
        return;
    if (_displayedChallengeSP < _maxChallengeSP)
        return;
    endCount(timer);
    // Reaching a rank replaced the icon with the level-up one; the end of the last count puts the
    // instrument's icon back.
    if (_instrumentIcon)
        _instrumentIcon->setImage(Shell::imageNamed(PostGameRecord::current().instrument == 1 ? "LevelUp_BassIcon.png"
                                                                                              : "LevelUp_GuitarIcon.png"));
    stopLoopingSounds();
}

void SongOverViewController::stopLoopingSounds() { playFlow().stopSound(&Sounds::_postGameCounterLoop); }

void SongOverViewController::initRockRankSubViews()
{
    const PostGameRecord& r = PostGameRecord::current();
    if (_instrumentIcon)
        _instrumentIcon->setImage(Shell::imageNamed(r.instrument == 1 ? "LevelUp_BassIcon.png" : "LevelUp_GuitarIcon.png"));
    if (_levelUpFlash)
    {
        _levelUpFlash->loadAnimation("LevelUpFlash");
        _levelUpFlash->setHidden(true);
    }
    // The old cards must leave the strip view before the list forgets them, or they would stay on
    // screen under the new ones.
    for (const auto& card : _cards)
        card->removeFromSuperview();
    _cards.clear();
    _currRockRankSubView = 0;
    for (Game::Data::RockRank* rank : rockRankStrip(r.instrument, r.newRanks))
    {
        auto card = std::make_shared<Shell::LevelUpSubView>(*rank);
        Kit::Rect f = card->frame();
        // The list size is the new card's index, as the card is added to it only below. With a
        // width of 100 the third card sits at 49 + 2 * 100 = 249.
        f.origin = {kCardX + float(_cards.size()) * f.size.width, kCardY};
        card->setFrame(f);
        // Each card gets the total from before the song, so the bars start where the player stood.
        card->setXpProgress(_absoluteStartingSP);
        // The first card is the active one, matching the index set to 0 above.
        if (_cards.empty())
            card->setActive();
        if (_rockRankView)
            _rockRankView->addSubview(card);
        _cards.push_back(card);
    }
}

// Raises the strip by the height viewWillAppear lowered it, and fades it in.
void SongOverViewController::RockRankViewEnter()
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!_rockRankView || !loop)
        return;
    Kit::Rect f = _rockRankView->frame();
    f.origin.y -= f.size.height;
    Kit::AnimationOptions options;
    options.duration = tuning()._postGameStatsViewMoveDuration;
    std::shared_ptr<Kit::View> v = _rockRankView;
    loop->animate(options, [v, f] {
        v->setFrame(f);
        v->setAlpha(1);
    });
    // Waits until the strip has finished rising. The view may have been unloaded in the meantime,
    // hence the test inside the step.
    loop->performAfter(this, "bottomViewToBack", options.duration, [this] {
        if (bottomView() && isViewLoaded())
            view()->sendSubviewToBack(bottomView().get());
    });
}

// Moves the active card and those after it one card width to the left while the active one fades
// out, so the next card takes its place. The index still names the old card here;
// incrementActiveRockRank moves it on afterwards.
void SongOverViewController::rockRankSlide()
{
    play(&Sounds::_postGameXPMeterSlide);
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop || size_t(_currRockRankSubView) >= _cards.size())
        return;
    Kit::AnimationOptions options;
    options.duration = tuning()._postGameLevelUpMoveDuration;
    options.beginFromCurrentState = true;
    // The copy shares ownership, so the closure's cards stay alive if the list is cleared. The
    // bounds test above ensures it holds at least one, as front() needs.
    std::vector<std::shared_ptr<Shell::LevelUpSubView>> moving(_cards.begin() + _currRockRankSubView, _cards.end());
    loop->animate(options, [moving] {
        moving.front()->setAlpha(0);
        for (const auto& card : moving)
        {
            Kit::Rect f = card->frame();
            f.origin.x -= f.size.width;
            card->setFrame(f);
        }
    });
}

// Ends the pause that fillCard began: the next card becomes active, the level-up icon and flash
// appear and the count resumes.
void SongOverViewController::incrementActiveRockRank()
{
    ++_currRockRankSubView;
    if (size_t(_currRockRankSubView) < _cards.size())
        _cards[size_t(_currRockRankSubView)]->setActive();
    if (_instrumentIcon)
        _instrumentIcon->setImage(Shell::imageNamed("LevelUp_LevelUpIcon.png"));
    if (_levelUpFlash)
    {
        _levelUpFlash->setHidden(false);
        _levelUpFlash->startAnimatingWithInterval(tuning()._postGameLevelUpFlashInterval, 0);
    }
    // Clearing the flag is enough to resume, as the counter's timer never stopped. Only the loop
    // sound, which fillCard silenced, has to be started again.
    _pauseSPCount = false;
    play(&Sounds::_postGameCounterLoop);
}

// Covers the repeating timers only; the delayed steps belong to the run loop and are cancelled in
// stopShow.
void SongOverViewController::invalidatePendingActions()
{
    for (const auto& t : _timers)
        t->invalidate();
    _timers.clear();
}

// The loop sound is stopped while its set is still loaded, then the menu set comes in. Both the
// delayed steps and the timers have to go: a step left pending could start a new counter after the
// timers were cleared.
void SongOverViewController::stopShow()
{
    stopLoopingSounds();
    Core::kqPrintf("Loading SFX for menu category.\n");
    playFlow().loadSoundSet(0);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
    invalidatePendingActions();
}

// The show ends before the base class acts, so no counter or sound runs on into what follows; the
// next three overrides keep the same order.
void SongOverViewController::startRetry()
{
    stopShow();
    PostGameBaseViewController::startRetry();
}

void SongOverViewController::startNextScreen()
{
    stopShow();
    PostGameBaseViewController::startNextScreen();
}

void SongOverViewController::gotoSkillPointsScreen()
{
    stopShow();
    PostGameBaseViewController::gotoSkillPointsScreen();
}

void SongOverViewController::gotoStatsScreen()
{
    stopShow();
    PostGameBaseViewController::gotoStatsScreen();
}

// Asks the play flow to restart the song before the base class proceeds. It doesn't end the show
// itself; startRetry does that.
void SongOverViewController::gotoRetry()
{
    playFlow().startMode(Game::GameThreadState::kRestartSong);
    PostGameBaseViewController::gotoRetry();
}

} // namespace Vyx::Play
