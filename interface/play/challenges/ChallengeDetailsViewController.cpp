/*
 * Shows one challenge as a header with criteria and reward pages side by side, and starts a game
 * under that challenge's restrictions. viewDidLoad builds the two pages and fills the reward page,
 * while viewWillAppear refreshes the rest, so the challenge and the flags have to be set before
 * the screen is pushed. The scroll view and the page dots drive each other, and _pageControlUsed
 * keeps one from undoing the other. Both ways to start go through makeStartScreen, which picks the
 * next screen and hands it the restrictions. The singletons behind playMenu and PlayOnline carry
 * the sounds, the pop-ups and the brag.
 */
#include "interface/play/challenges/ChallengeDetailsViewController.h"

#include <cmath>

#include "game/core/ModeManager.h"
#include "game/data/ChallengeData.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/progress/ChallengeComponents.h"
#include "game/progress/ChallengeQueries.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/view/Label.h"
#include "interface/play/GameRestrictions.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/play/challenges/ChallengeDetailPages.h"
#include "interface/play/challenges/ChallengeScreenParts.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace Query = Game::Progress::Query;
using Game::Data::ChallengeDesc;

namespace {

void selectSound() { playMenu().playSelectSound(); }

} // namespace

// The strings are the names the nib connects by, so renaming one here without the nib breaks that
// connection. The other methods test each outlet for null before using it, and a new outlet needs
// the same test.
void ChallengeDetailsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("scrollView", _scrollView);
    connections.outlet("pageControl", _pageControl);
    connections.outlet("challengeNameLabel", _challengeNameLabel);
    connections.outlet("challengeTypeLabel", _challengeTypeLabel);
    connections.outlet("statusIcon", _statusIcon);
    connections.outlet("medalView", _medalView);
    connections.outlet("bronze", _bronze);
    connections.outlet("silver", _silver);
    connections.outlet("gold", _gold);
    connections.outlet("playButton", _playButton);
    connections.outlet("errorLabel", _errorLabel);
    connections.action("playButtonClicked:", [this](Kit::Control&) { playButtonClicked(); });
    connections.action("changePage:", [this](Kit::Control&) { changePage(); });
}

void ChallengeDetailsViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("Challenge Details"));
    // Each page's x comes from the number of pages already in the array. Without the clear, a
    // second load would place its pages at positions 2 and 3, outside the content.
    _sectionArray.clear();
    if (_scrollView)
    {
        const Kit::Rect area = _scrollView->frame();
        for (const char* nib : {kCriteriaNib, kRewardNib})
        {
            auto page = std::make_shared<Kit::ViewController>();
            page->setNibName(nib);
            // The array grows by one per turn: in an area 320 wide at x 0, the criteria page lands
            // at 0 and the reward page at 320.
            const float x = area.origin.x + area.size.width * float(_sectionArray.size());
            page->view()->setFrame(Kit::Rect(x, 0, area.size.width, area.size.height));
            _scrollView->addSubview(page->viewPtr());
            _sectionArray.push_back(page);
        }
        _scrollView->setPagingEnabled(true);
        // Sideways only: the content is half the pages' height.
        _scrollView->setContentSize({2 * area.size.width, 0.5f * area.size.height});
        // The handlers capture a plain this, so they take no share in the controller's lifetime.
        Kit::ScrollViewDelegate& d = _scrollView->delegate();
        d.didScroll = [this](Kit::ScrollView&) { scrollViewDidScroll(); };
        d.didEndDecelerating = [this](Kit::ScrollView&) { scrollViewDidEndDecelerating(); };
        // The dots' own scroll ends in an animation, never in a deceleration: without this the
        // flag stayed set and the next swipe left the dots on the old page.
        d.didEndScrollingAnimation = [this](Kit::ScrollView&) { scrollViewDidEndDecelerating(); };
    }
    if (_pageControl)
    {
        _pageControl->setNumberOfPages(2);
        _pageControl->setCurrentPage(0);
    }
    _pageControlUsed = false;
    // Has to follow the loop above: pageArea(1) finds nothing until the second page is in
    // _sectionArray.
    initializeRewardView();
}

// Drops only this class's shares in the views. The challenge and the three flags set by the opener
// stay, so a later load can build the screen again from them.
void ChallengeDetailsViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    _sectionArray.clear();
    _scrollView.reset(), _pageControl.reset(), _challengeNameLabel.reset(), _challengeTypeLabel.reset();
    _errorLabel.reset(), _statusIcon.reset(), _bronze.reset(), _silver.reset(), _gold.reset();
    _medalView.reset(), _playButton.reset();
}

void ChallengeDetailsViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    const ChallengeDesc* c = _challenge.mpChallenge();
    // Worked out on every appearance, so a challenge completed in a game started from here has
    // Play disabled on return. The opener's flag can only disable Play; it can't enable it for a
    // completed challenge.
    if (_playButton)
        _playButton->setEnabled(_playButtonEnabled && !Query::isComplete(c));
    if (_playBackgroundMusic)
    {
        // A null challenge gives a null song here, and both that and an object of another type
        // take the else branch. The type test is what makes the static_cast below valid.
        Core::kqObject* song = c ? c->_song.getObject() : nullptr;
        if (song && song->isOfType(Game::Data::SongDefinition::getClassMetaSafe()))
        {
            if (gameSetting().setPreviewSong)
                gameSetting().setPreviewSong(static_cast<Game::Data::SongDefinition*>(song));
            ChallengeParts::post(24, 0, 4);
            ChallengeParts::post(23, 3, 0);
        }
        else
        {
            ChallengeParts::post(24, 0, 3);
            // Without system data the value posted is 0.
            const Game::Data::SystemData* tuning = systemData();
            ChallengeParts::post(23, 1, tuning ? tuning->_crowdSfxVolumePercentSongSelect : 0);
        }
    }
    initializeHeader();
    initializeCriteriaView();
    setUpChallengeLeaderBoard();
    refreshBragButton();
}

void ChallengeDetailsViewController::refreshBragButton()
{
    // Nothing else offers the brag: the right-top button does, while the connection is up.
    _bragOffered = PlayOnline::current().connected();
    // The else matters on a repeated appearance: the button may still be there from a time when
    // the connection was up.
    if (_bragOffered)
        setUpRightTopButton("NavBar_BragBtn", [this] { brag(); });
    else
        removeRightTopButton();
}

// The negative test comes before the cast to size_t, which would turn -1 into a huge index. A page
// not yet loaded, a missing tag or a tagged view of another type all give null, and the builders
// then leave the page alone.
Kit::ScrollView* ChallengeDetailsViewController::pageArea(int32_t page) const
{
    if (page < 0 || size_t(page) >= _sectionArray.size() || !_sectionArray[size_t(page)]->isViewLoaded())
        return nullptr;
    return dynamic_cast<Kit::ScrollView*>(_sectionArray[size_t(page)]->view()->viewWithTag(ChallengePages::kAreaTag));
}

// ---- builders ----------------------------------------------------------------------------

void ChallengeDetailsViewController::initializeHeader()
{
    const ChallengeDesc* c = _challenge.mpChallenge();
    if (_challengeNameLabel)
        _challengeNameLabel->setText(_challenge.title());
    if (_challengeTypeLabel)
        _challengeTypeLabel->setText(_challenge.type());
    const bool complete = Query::isComplete(c);
    if (complete && _statusIcon)
        _statusIcon->setImage(Shell::imageNamed(kCompleteMark));
    // A null challenge counts as not tiered, which hides the medal view and leaves the three
    // medals as they are.
    const bool tiered = c && c->_isTieredChallenge;
    if (_medalView)
        _medalView->setHidden(!tiered);
    if (!tiered)
        return;
    // The tier counts from 0, and a completed challenge is taken as tier 2 without asking for its
    // last tier. With t = 0 only bronze shows, with t = 1 bronze and silver, and with -1 none of
    // the three.
    const int32_t t = complete ? 2 : Query::getLastCompletedTier(c);
    if (_bronze)
        _bronze->setHidden(t < 0);
    if (_silver)
        _silver->setHidden(t < 1);
    if (_gold)
        _gold->setHidden(t < 2);
}

// Runs on every appearance, after the load has made page 0. Both the area and the challenge are
// tested because buildCriteria takes references.
void ChallengeDetailsViewController::initializeCriteriaView()
{
    if (Kit::ScrollView* area = pageArea(0); area && _challenge.mpChallenge())
        ChallengePages::buildCriteria(*area, *_challenge.mpChallenge());
}

void ChallengeDetailsViewController::initializeRewardView()
{
    if (Kit::ScrollView* area = pageArea(1); area && _challenge.mpChallenge())
        ChallengePages::buildRewards(*area, *_challenge.mpChallenge());
}

void ChallengeDetailsViewController::setUpChallengeLeaderBoard()
{
    if (!_errorLabel)
        return;
    const ChallengeDesc* c = _challenge.mpChallenge();
    // A null challenge or an id of zero or less counts as having no leaderboard. The label is
    // hidden otherwise, and its text is then left alone.
    const bool none = !c || c->_leaderBoard <= 0;
    _errorLabel->setHidden(!none);
    if (none)
        _errorLabel->setText(kNoLeaderBoard);
}

// ---- the start ---------------------------------------------------------------------------

std::shared_ptr<Shell::VQViewController> ChallengeDetailsViewController::makeStartScreen()
{
    // Only builds the screen; start pushes it. The restrictions are shared with whichever screen
    // is returned.
    const ChallengeDesc* c = _challenge.mpChallenge();
    auto restrictions = std::make_shared<GameRestrictions>();
    std::vector<const Game::Data::ChallengeComponentSongCurrentlyPlaying*> songs;
    Query::collectSongComponents(c, songs);
    for (const auto* song : songs)
    {
        // A song that no longer resolves (its pack removed) has no name to list.
        const std::string name = Query::songStringOf(song->_song);
        // The flag is true while the song's component is still open, so songs already done stay
        // listed but are told apart.
        if (!name.empty())
            restrictions->addSong(name, !Game::Progress::Component::isComplete(song));
    }
    // Without an instrument requirement nothing is set, and the restrictions keep their own
    // defaults. The difficulty block below works the same way.
    if (c && c->_hasInstrumentRequirement)
        for (int32_t instrument : {0, 1})
            restrictions->setInstrument(instrument, Query::allowsInstrument(c, instrument));
    if (c && c->_hasDifficultyRequirement)
        for (int32_t difficulty = 0; difficulty < GameRestrictions::kDifficulties; ++difficulty)
            restrictions->setDifficulty(difficulty, Query::meetsDifficulty(c, difficulty));
    // The set-up only for one song the song list has: an index of -1 (a song the list lacks,
    // or one that no longer resolves) left the set-up without a song. Else the song selection
    // with the restrictions, as for none or several songs.
    int32_t index = -1;
    if (songs.size() == 1)
    {
        const std::string name = Query::songStringOf(songs.front()->_song);
        const Game::Data::SongList* list = Game::Data::SongList::getInstance();
        if (!name.empty() && list)
            index = list->findSongIndex(name.c_str());
    }
    // Index 0 is a valid song, so the test has to include it.
    if (index >= 0)
    {
        auto setUp = std::make_shared<GameSettingViewController>();
        setUp->setNibName("GameSetting");
        setUp->setRestrictions(restrictions);
        // The chosen song travels through the shared song play settings, not through the screen
        // itself.
        if (Game::ModeSettings* settings = songPlaySettings())
            settings->setSongIndex(index);
        return setUp;
    }
    auto selection = std::make_shared<SongSelectionViewController>();
    selection->setNibName("SongSelection");
    selection->setQuickPlay(false);
    selection->setRestrictions(restrictions);
    return selection;
}

// Plays no sound of its own: playButtonClicked plays it before the call, gotoChallenge after it
// through closePopUpWithSound. Adding one here would double it on both paths.
void ChallengeDetailsViewController::start()
{
    std::shared_ptr<Shell::VQViewController> next = makeStartScreen();
    pushViewController(next, true);
}

void ChallengeDetailsViewController::playButtonClicked()
{
    selectSound();
    start();
}

void ChallengeDetailsViewController::gotoChallenge()
{
    start();
    closePopUpWithSound();
}

// ---- pages -------------------------------------------------------------------------------

void ChallengeDetailsViewController::changePage()
{
    if (!_scrollView || !_pageControl)
        return;
    const float width = _scrollView->frame().size.width;
    _scrollView->setContentOffset({width * float(_pageControl->currentPage()), 0}, true);
    // Keeps scrollViewDidScroll away from the dots during the animation. Without it, going from
    // page 0 to 1 at width 320, an early offset of 10 would round to page 0 and set the dots back.
    _pageControlUsed = true;
}

void ChallengeDetailsViewController::scrollViewDidScroll()
{
    if (_pageControlUsed || !_scrollView || !_pageControl)
        return;
    const float width = _scrollView->frame().size.width;
    // The division below needs a width above zero.
    if (width <= 0)
        return;
    // Rounds to the nearer page, switching at the halfway point. At width 320, offset 100 gives
    // floor(-0.19) + 1 = 0 and offset 200 gives floor(0.13) + 1 = 1. The floor matters: a plain
    // cast would cut -0.19 to 0 and answer page 1 too early.
    const int32_t page = int32_t(std::floor((_scrollView->contentOffset().x - width / 2) / width)) + 1;
    if (page != _pageControl->currentPage())
        _pageControl->setCurrentPage(page);
}

void ChallengeDetailsViewController::scrollViewDidEndDecelerating() { _pageControlUsed = false; }

// ---- leaving and bragging ----------------------------------------------------------------

void ChallengeDetailsViewController::back()
{
    playMenu().playBackSound();
    Kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    // The stack's size stands for "not found". Together with 0, the bottom of the stack, it means
    // there is no screen to go back to.
    size_t self = stack.size();
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i].get() == this)
            self = i;
    if (self == 0 || self >= stack.size())
        return;
    // Normally the screen just below. With the viewer at 1, the suggestion at 2 and this screen at
    // 3, the target becomes index 1. The test self >= 2 keeps self - 2 from wrapping, and the
    // names are compared as strings because comparing the char pointers would compare addresses.
    const Kit::ViewController* target = stack[self - 1].get();
    // Details opened from the suggestion that the viewer opened go back to the viewer.
    if (std::string(target->className()) == "ChallengeSuggestionViewController" && stack.size() > 2 && self >= 2 &&
        std::string(stack[self - 2]->className()) == "ChallengeViewerMainViewController")
        target = stack[self - 2].get();
    // Keeps further taps on this view from acting while the animated pop runs.
    view()->setUserInteractionEnabled(false);
    navigation->popToViewController(target, true);
}

void ChallengeDetailsViewController::brag()
{
    PlayOnline& online = PlayOnline::current();
    // The account is checked before the connection, so a player without one is offered the set-up
    // even when the connection is down as well.
    if (!online.facebookConnected())
    {
        playMenu().showYesNoPopUp(Shell::localizedString("To brag, you must setup a valid Facebook account. Setup account?"),
                                  [this] { enterFacebookSetup(); }, [this] { closePopUp(); });
        return;
    }
    if (!online.connected())
    {
        playMenu().showOkPopUp(Shell::localizedString("POPUP_connectionLost"), [this] { closePopUp(); });
        return;
    }
    online.brag(PlayOnline::kBragChallenge, {_challenge.title(), _challenge.getHandleRefName()});
    // Takes the offer away after one brag. It returns with the next viewWillAppear if the
    // connection is up then.
    removeRightTopButton();
    _bragOffered = false;
    playMenu().showOkPopUp(Shell::localizedString("POPUP_challengeShared"), [this] { closePopUp(); });
}

void ChallengeDetailsViewController::enterFacebookSetup()
{
    // The question is closed first, so that it isn't left open over the log-in.
    closePopUp();
    PlayOnline::current().launchFacebookLogIn();
}

void ChallengeDetailsViewController::closePopUp() { playMenu().closePopUp(); }

void ChallengeDetailsViewController::closePopUpWithSound()
{
    selectSound();
    closePopUp();
}

} // namespace Vyx::Play
