/*
 * Builds a single column of result sections from the current post-game record and offers to share
 * the new rank while online. Loading the view runs three section builders in a fixed order; each
 * fills a section and hands it to place, which stacks it at the running height they all share.
 * That height then becomes the scroll view's content height. The brag button follows the
 * connection, refreshed at each appearance and by the connection observer, and a tap leads through
 * a yes/no pop-up either to the account login or to the share.
 */
#include "interface/play/PostGameSkillViewController.h"

#include "game/data/ChallengeData.h"
#include "game/data/SoundData.h"
#include "game/progress/ChallengeTracker.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameCells.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongOverViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Play {

void PostGameSkillViewController::registerNibConnections(Kit::NibConnections& connections)
{
    PostGameBaseViewController::registerNibConnections(connections);
    connections.outlet("headerView", _headerView);
    connections.outlet("scrollView", _scrollView);
}

void PostGameSkillViewController::viewDidLoad()
{
    PostGameBaseViewController::viewDidLoad();
    setTitle(Shell::localizedString("Rock Rank"));
    if (_headerView)
        _headerView->addSubview(std::make_shared<Shell::RockRankHeaderView>(PostGameRecord::current().instrument));
    // The view can load again after an unload, so the column restarts at zero. Otherwise the new
    // sections would start below the old height and sections() would list the earlier ones too.
    _currFrameHeight = 0;
    _sections.clear();
    initializeRanksEarnedSection();
    initializeSkillPointsEarnedSection();
    initializeCompletedChallengesSections();
    // The content height is known only once all three builders have run. The width stays the
    // scroll view's own, so the column scrolls vertically only.
    if (_scrollView)
        _scrollView->setContentSize(Kit::Size{_scrollView->frame().size.width, _currFrameHeight});
}

void PostGameSkillViewController::viewDidUnload()
{
    // The sections are held both here and by the scroll view, so both references have to go for
    // them to be freed.
    _headerView.reset();
    _scrollView.reset();
    _sections.clear();
    PostGameBaseViewController::viewDidUnload();
}

void PostGameSkillViewController::viewWillAppear(bool animated)
{
    PostGameBaseViewController::viewWillAppear(animated);
    selectSkillPoints();
    refreshBragButton();
    // The callback captures a bare this, so the observation must not outlive the screen.
    observeConnection([this] { refreshBragButton(); });
}

void PostGameSkillViewController::viewDidAppear(bool animated)
{
    PostGameBaseViewController::viewDidAppear(animated);
    stopSongMode();
}

// Reads the section's height once, so a section has to be filled before it is placed. With heights
// 120 and 80, the sections land at y 0 and 120 and the running height ends at 200.
void PostGameSkillViewController::place(const std::shared_ptr<PostGameSectionHeaderView>& section)
{
    Kit::Rect f = section->frame();
    f.origin = {0, _currFrameHeight};
    section->setFrame(f);
    // Without a scroll view the section is still measured and recorded, so sections() and the
    // height stay consistent.
    if (_scrollView)
        _scrollView->addSubview(section);
    _currFrameHeight += f.size.height;
    _sections.push_back(section);
}

void PostGameSkillViewController::initializeRanksEarnedSection()
{
    const PostGameRecord& r = PostGameRecord::current();
    // With no new rank the section is left out and takes no height, so the skill points move to
    // the top.
    if (r.newRanks.empty())
        return;
    auto section = std::make_shared<PostGameSectionHeaderView>(Shell::localizedString("RANKS EARNED"));
    section->populateWithRockRanks(r.newRanks, r.instrument);
    place(section);
}

// This section is added for every song, even when no points were earned. The points from notes and
// those from challenges are passed separately.
void PostGameSkillViewController::initializeSkillPointsEarnedSection()
{
    const PostGameRecord& r = PostGameRecord::current();
    auto section = std::make_shared<PostGameSectionHeaderView>(Shell::localizedString("SKILL POINTS EARNED"));
    section->populateWithSkillPoints(r.notesExperience, challengeSkillPoints(r.completedChallenges, r.instrument));
    place(section);
}

void PostGameSkillViewController::initializeCompletedChallengesSections()
{
    const PostGameRecord& r = PostGameRecord::current();
    std::vector<Game::Data::ChallengeDesc*> songChallenges, others;
    // Null entries are dropped here, so both lists hold usable pointers. A challenge bound to a
    // song goes to the first list, any other to the second.
    for (Game::Data::ChallengeDesc* c : r.completedChallenges)
        if (c)
            (c->_song.getObject() ? songChallenges : others).push_back(c);
    Game::Progress::ChallengeTracker* tracker = currentTracker();
    // With nothing completed the song section still appears, empty, to show the progress counts.
    // When only instrument challenges were completed it is left out.
    if (!songChallenges.empty() || r.completedChallenges.empty())
    {
        auto section = std::make_shared<PostGameSectionHeaderProgressView>(Shell::localizedString("SONG CHALLENGES"));
        section->populateWithChallenges(songChallenges);
        const Game::Data::SongDefinition* song = playedSong();
        section->setProgress(tracker ? tracker->countCompletedSongChallenges(song) : 0,
                             tracker ? tracker->countSongChallenges(song) : 0);
        place(section);
    }
    // Unlike the song section, this one needs at least one completed challenge. Its title joins
    // the instrument's name and the localised word, then upper-cases the whole.
    if (!others.empty())
    {
        auto section = std::make_shared<PostGameSectionHeaderProgressView>(
            upperCased(instrumentName(r.instrument) + " " + Shell::localizedString("CHALLENGES")));
        section->populateWithChallenges(others);
        section->setProgress(tracker ? tracker->getCompletedInstrumentChallengeCount(r.instrument) : 0,
                             tracker ? tracker->getInstrumentChallengeCount(r.instrument) : 0);
        place(section);
    }
}

void PostGameSkillViewController::refreshBragButton()
{
    // The flag mirrors the button for bragButtonShown, so the two have to change together.
    _bragShown = PlayOnline::current().connected();
    if (_bragShown)
        setUpRightTopButton("NavBar_BragBtn", [this] { brag(); });
    else
        removeRightTopButton();
}

void PostGameSkillViewController::brag()
{
    menuClick();
    postGameProfile().bumpCounter("facebookPostGameSPSelectCount");
    // Being online is enough for the button to show, but sharing also needs a Facebook session, so
    // without one the question becomes an offer to set up the account.
    if (!PlayOnline::current().facebookConnected())
        playFlow().showYesNoPopUp(Shell::localizedString("To brag, you must setup a valid Facebook account. Setup account?"),
                                  [this] { enterFacebookSetup(); }, [this] { closePopUp(); });
    else
        playFlow().showYesNoPopUp(Shell::localizedString("Share your Rock Rank on Facebook?"), [this] { bragPopUpYes(); },
                                  [this] { closePopUp(); });
}

void PostGameSkillViewController::enterFacebookSetup()
{
    closePopUp();
    PlayOnline::current().launchFacebookLogIn();
}

void PostGameSkillViewController::bragPopUpYes()
{
    menuClick();
    // The connection is asked for again because it can drop while the question is open.
    if (PlayOnline::current().connected())
    {
        PlayOnline::current().brag(PostGameRecord::current().instrument == 1 ? PlayOnline::kBragBassLevelUp
                                                                              : PlayOnline::kBragGuitarLevelUp,
                                   {});
        // The button goes after a share so the same result isn't offered twice in a row. The next
        // refreshBragButton, on appearing or on a connection change, puts it back if online.
        removeRightTopButton();
        _bragShown = false;
        playFlow().showOkPopUp(Shell::localizedString("POPUP_rockRankShared"), [this] { closePopUp(); });
    }
    else
        playFlow().showOkPopUp(Shell::localizedString("POPUP_connectionLost"), [this] { closePopUp(); });
}

void PostGameSkillViewController::closePopUp()
{
    menuClick();
    playFlow().closePopUp();
}

} // namespace Vyx::Play
