// The challenge details screen over the sample challenges: what Play hands on (restrictions and
// the screen they go to), the header's marks and medals, the music it asks for, the back that
// skips the Duro Ruredo, the pages' dots and the brag.
#include <gtest/gtest.h>

#include "game/data/SongData.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/view/Label.h"
#include "interface/play/GameRestrictions.h"
#include "interface/play/challenges/ChallengeDetailPages.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/tests/support_challenge_world.h"
#include "interface/shell/widgets/ShellImages.h"

using namespace Vyx;
using namespace Vyx::Play;
using Game::Data::ChallengeDesc;
using World = Vyx::Play::Test::ChallengeWorld;

namespace {

// GoogleTest builds a new fixture, and so a new world, for each test. The songs helper turns
// restrictions into plain strings, so one comparison covers the names, their order and whether
// each can be played.
struct ChallengeDetails : ::testing::Test
{
    World world;
    std::shared_ptr<ChallengeDetailsViewController> open(const char* title, bool music = false)
    {
        auto details = std::make_shared<ChallengeDetailsViewController>();
        // The challenge and the music flag are set before the screen is shown, because its header,
        // pages and music requests are made while it appears.
        details->setChallenge(Challenge(&world.challenge(title)));
        details->setPlayBackgroundMusic(music);
        return world.show(details, ChallengeDetailsViewController::kNibName);
    }
    static std::vector<std::string> songs(const GameRestrictions& r)
    {
        std::vector<std::string> names;
        // A song that is listed but disabled gets a suffix, as in "Fret Runner (done)", so it
        // cannot pass for a playable one in a comparison.
        for (const auto& s : r.songArray())
            names.push_back(s->name() + (s->enabled() ? "" : " (done)"));
        return names;
    }
};

// Each row opens a challenge, presses Play and reads the restrictions from whichever screen is
// then on top. The challenge with one song goes straight to the set-up; the other two go to the
// song selection.
TEST_F(ChallengeDetails, PlayHandsTheRestrictionsOn)
{
    struct Row
    {
        const char* title;
        const char* screen;
        std::vector<std::string> songs;
        bool guitar, bass;
        // Indexed by difficulty, 0 to 3. Open and Shut allows index 2 alone.
        std::vector<bool> difficulties;
    } rows[] = {
        {"Open and Shut", "GameSettingViewController", {"Open Strings"}, true, true, {false, false, true, false}},
        {"Two Step", "SongSelectionViewController", {"Fret Runner", "Midnight Strum"}, false, true, {true, true, true, true}},
        {"Short Tour", "SongSelectionViewController", {}, true, true, {true, true, true, true}},
    };
    for (const Row& r : rows)
    {
        auto details = open(r.title);
        // Drops whatever opening the screen recorded, so the comparison below sees the Play press
        // alone and catches a sound played twice.
        world.sounds.clear();
        details->playButtonClicked();
        world.passSeconds(1);
        EXPECT_EQ(world.sounds, (std::vector<std::string>{"select"})) << r.title;
        ASSERT_EQ(world.top()->className(), std::string(r.screen)) << r.title;
        std::shared_ptr<GameRestrictions> restrictions;
        // The two screens share no getter here, so the cast on the real type decides where the
        // restrictions are read.
        if (auto* setUp = dynamic_cast<GameSettingViewController*>(world.top().get()))
        {
            restrictions = setUp->restrictions();
            // The set-up has no song list to choose from, so the song must already be in the mode
            // settings. One row alone reaches this branch, hence the fixed title.
            EXPECT_EQ(world.play().getSongIndex(), world.songs().findSongIndex("Open Strings"));
            EXPECT_EQ(setUp->nibName(), "GameSetting");
        }
        else
        {
            auto* selection = dynamic_cast<SongSelectionViewController*>(world.top().get());
            ASSERT_NE(selection, nullptr);
            EXPECT_FALSE(selection->quickPlay());
            EXPECT_EQ(selection->nibName(), "SongSelection");
            restrictions = selection->restrictions();
        }
        // Short Tour names no songs, yet it must still hand on a restrictions object: an empty
        // song array is a valid result, a null object is not.
        ASSERT_NE(restrictions, nullptr);
        EXPECT_EQ(songs(*restrictions), r.songs) << r.title;
        EXPECT_EQ(restrictions->getInstrumentEnabled(0), r.guitar) << r.title;
        EXPECT_EQ(restrictions->getInstrumentEnabled(1), r.bass) << r.title;
        for (int32_t d = 0; d < 4; ++d)
            EXPECT_EQ(restrictions->getDifficultyEnabled(d), r.difficulties[size_t(d)]) << r.title << " " << d;
        // Every row starts from the root screen again, and the passes let the popped screens
        // finish leaving.
        world.navigation->popToRootViewController(false);
        world.passes(2);
    }
}

TEST_F(ChallengeDetails, APopUpsStartClosesThePopUpAfterTheStart)
{
    auto details = open("Open and Shut");
    world.sounds.clear();
    // The closings are counted from here, so any that happened while the screen opened do not
    // matter.
    const int closed = world.popUpsClosed;
    // Takes the same route as Play to the set-up, with one select sound, and in addition closes
    // the pop-up it was started from.
    details->gotoChallenge();
    world.passSeconds(1);
    EXPECT_EQ(world.top()->className(), std::string("GameSettingViewController"));
    EXPECT_EQ(world.sounds, (std::vector<std::string>{"select"})); // the pop-up button's, once
    EXPECT_EQ(world.popUpsClosed, closed + 1);
}

TEST_F(ChallengeDetails, ASongAlreadyDoneIsListedButNotPlayable)
{
    ChallengeDesc& step = world.challenge("Two Step");
    // The cast is unchecked. It relies on the sample's root component being a list, whose child 0
    // stands for Fret Runner.
    auto* list = static_cast<Game::Data::ChallengeComponentListBase*>(step._component);
    // getChild gives a const pointer, so the const is cast away to mark the song as done. This
    // happens before the screen opens.
    Game::Progress::Component::setCompleted(const_cast<Game::Data::ChallengeComponentBase*>(list->getChild(0)), true);
    open("Two Step")->playButtonClicked();
    world.passSeconds(1);
    auto* selection = dynamic_cast<SongSelectionViewController*>(world.top().get());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(songs(*selection->restrictions()), (std::vector<std::string>{"Fret Runner (done)", "Midnight Strum"}));
}

// A one-song challenge whose song the list lacks, or whose song no longer resolves, goes to
// the song selection: the set-up had no song to show.
TEST_F(ChallengeDetails, OneSongTheListLacksGoesToTheSongSelection)
{
    ChallengeDesc& first = world.challenge("Open and Shut");
    auto* list = static_cast<Game::Data::ChallengeComponentListBase*>(first._component);
    // Child 0 must be the song component of the sample challenge, as neither cast checks the type.
    auto* playing = const_cast<Game::Data::ChallengeComponentSongCurrentlyPlaying*>(
        static_cast<const Game::Data::ChallengeComponentSongCurrentlyPlaying*>(list->getChild(0)));
    // Kept so that the challenge can be given its own song back at the end.
    const Core::kqHandle handle = playing->_song;
    // A marker value. The way to the song selection must not choose a song, so the index has to
    // read 1 afterwards.
    world.play().setSongIndex(1);
    // A song the song list does not hold.
    auto* gone = Game::Data::SongDefinition::instantiateFromPool(nullptr);
    gone->_songString = "Gone Song";
    Core::kqHandle other;
    other.setObject(gone);
    playing->_song = other;
    auto details = open("Open and Shut");
    details->playButtonClicked();
    world.passSeconds(1);
    auto* selection = dynamic_cast<SongSelectionViewController*>(world.top().get());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(songs(*selection->restrictions()), (std::vector<std::string>{"Gone Song"}));
    EXPECT_EQ(world.play().getSongIndex(), 1); // untouched
    // One step back only: the details screen below stays open and is pressed again with a
    // different song handle.
    world.navigation->popViewController(false);
    world.passes(2);
    // No longer resolving (its pack removed): nothing to list.
    playing->_song = Core::kqHandle();
    // The same screen now gives an empty list where it gave "Gone Song" before, so the song is
    // resolved on each press and not remembered from opening.
    details->playButtonClicked();
    world.passSeconds(1);
    selection = dynamic_cast<SongSelectionViewController*>(world.top().get());
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(selection->restrictions()->songArray().empty());
    playing->_song = handle;
    // The component has its own handle back and this one is emptied before the song is released,
    // so neither still refers to it at that point.
    other = Core::kqHandle();
    gone->release();
}

TEST_F(ChallengeDetails, HeaderMarksAndMedals)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    struct Row
    {
        // Index of the highest tier completed, with -1 for none. Medals add up: 1 shows bronze and
        // silver but not gold.
        int32_t last;
        bool bronze, silver, gold;
    } rows[] = {{-1, false, false, false}, {0, true, false, false}, {1, true, true, false}, {2, true, true, true}};
    for (const Row& r : rows)
    {
        // The rows climb from no tier to all three on the same challenge, so no row needs a tier
        // taken back.
        World::completeTiers(medal, r.last);
        auto details = open("Medal Run");
        EXPECT_EQ(details->challengeNameLabel()->text(), "Medal Run");
        EXPECT_EQ(details->challengeTypeLabel()->text(), "Skill");
        EXPECT_FALSE(details->medalView()->isHidden());
        EXPECT_EQ(!details->bronze()->isHidden(), r.bronze) << r.last;
        EXPECT_EQ(!details->silver()->isHidden(), r.silver) << r.last;
        EXPECT_EQ(!details->gold()->isHidden(), r.gold) << r.last;
        // Complete: the large check mark, Play off even though the opener allows it.
        EXPECT_EQ(details->statusIcon()->image() == Shell::imageNamed(ChallengeDetailsViewController::kCompleteMark), r.last == 2);
        // Only the last tier turns Play off. With silver won, 1 < 2 holds and the challenge can
        // still be played for gold.
        EXPECT_EQ(details->playButton()->isEnabled(), r.last < 2);
        world.navigation->popToRootViewController(false);
        world.passes(2);
    }
    auto first = open("Open and Shut");
    // A challenge without tiers hides the view around the medals, not just the three medals.
    EXPECT_TRUE(first->medalView()->isHidden());
    EXPECT_TRUE(first->playButton()->isEnabled());
    // No leaderboard in the sample data.
    EXPECT_FALSE(first->errorLabel()->isHidden());
    EXPECT_EQ(first->errorLabel()->text(), "ERROR: No Leader Board");
    EXPECT_EQ(first->title(), "Challenge Details");
}

TEST_F(ChallengeDetails, CriteriaPageFollowsEachAppearance)
{
    ChallengeDesc& first = world.challenge("Open and Shut");
    auto details = open("Open and Shut");
    ASSERT_EQ(details->sectionArray().size(), 2u);
    Kit::ScrollView* criteria = details->pageArea(0);
    ASSERT_NE(criteria, nullptr);
    ASSERT_EQ(criteria->subviews().size(), 1u);
    auto* section = dynamic_cast<ChallengeDetailsSectionHeaderView*>(criteria->subviews()[0].get());
    EXPECT_EQ(section->sectionName()->text(), "CRITERIA");
    // Done in a game started from here: coming back shows COMPLETE and Play off.
    details->setPlayButtonEnabled(true);
    // The challenge is completed behind the open screen, and viewWillAppear is then called
    // directly to stand for the return from the game.
    World::complete(first);
    details->viewWillAppear(false);
    // Fetched again from the subviews, because an appearance may replace the section and leave the
    // earlier pointer dangling.
    section = dynamic_cast<ChallengeDetailsSectionHeaderView*>(criteria->subviews()[0].get());
    EXPECT_EQ(section->sectionName()->text(), "COMPLETE");
    EXPECT_FALSE(details->playButton()->isEnabled());
    // The pages side by side, sideways only.
    Kit::ScrollView* pages = details->scrollView();
    const Kit::Rect area = pages->frame();
    // The second page starts where the first ends: the left edge of the scroll view plus one
    // width.
    EXPECT_EQ(details->sectionArray()[1]->view()->frame().origin.x, area.origin.x + area.size.width);
    // Two pages make the content two widths wide, for example 640 for a frame of 320. Its height
    // is half the frame's, so there is nothing to scroll up or down.
    EXPECT_FLOAT_EQ(pages->contentSize().width, 2 * area.size.width);
    EXPECT_FLOAT_EQ(pages->contentSize().height, 0.5f * area.size.height);
    EXPECT_TRUE(pages->isPagingEnabled());
    EXPECT_NE(details->pageArea(1), nullptr);
}

TEST_F(ChallengeDetails, PageDotsAndPagesFollowEachOther)
{
    auto details = open("Medal Run");
    Kit::PageControl* dots = details->pageControl();
    Kit::ScrollView* pages = details->scrollView();
    ASSERT_EQ(dots->numberOfPages(), 2);
    EXPECT_EQ(dots->currentPage(), 0);
    // Page offsets are multiples of this width. The dot changes at half of it: 0.6 of a width
    // counts as page 1, 0.4 as page 0.
    const float width = pages->frame().size.width;
    // A swipe past the middle turns the dot.
    pages->setContentOffset({width * 0.6f, 0});
    EXPECT_EQ(dots->currentPage(), 1);
    pages->setContentOffset({width * 0.4f, 0});
    EXPECT_EQ(dots->currentPage(), 0);
    // The dots scroll the pages; their own scroll does not move the dot back.
    dots->setCurrentPage(1);
    // Scrolls to the page the dot already shows, so the dot has to be set first. The time that
    // passes lets the scroll reach its end.
    details->changePage();
    world.passSeconds(1);
    EXPECT_FLOAT_EQ(pages->contentOffset().x, width);
    // On its way the scroll passes offsets below half a width, which for a swipe would mean page
    // 0. The dot must still read 1.
    EXPECT_EQ(dots->currentPage(), 1);
    // After that scroll a swipe turns the dot again.
    pages->setContentOffset({0, 0});
    EXPECT_EQ(dots->currentPage(), 0);
}

// A challenge built on one song ends its requests with a different pair of messages than one that
// names no song. With the music flag off, neither type may be posted.
TEST_F(ChallengeDetails, MusicByTheChallengesSong)
{
    open("Open and Shut", true);
    // Only the last two messages are compared, since opening the screen may post others first.
    // Taking end() - 2 needs at least two entries.
    EXPECT_EQ(std::vector<std::string>(world.posted.end() - 2, world.posted.end()),
              (std::vector<std::string>{"24,0,4", "23,3,0"}));
    world.posted.clear();
    open("Short Tour", true);
    // Read from the loaded tuning instead of being written out, so a changed volume does not break
    // the test.
    const int32_t p = Game::Data::SystemDataManager::get()->getData()->_crowdSfxVolumePercentSongSelect;
    EXPECT_EQ(std::vector<std::string>(world.posted.end() - 2, world.posted.end()),
              (std::vector<std::string>{"24,0,3", "23,1," + std::to_string(p)}));
    world.posted.clear();
    open("Short Tour", false);
    // rfind with position 0 matches only at the start of the string, so this checks the message
    // type and ignores a 24 or 23 further along.
    for (const std::string& m : world.posted)
        EXPECT_TRUE(m.rfind("24,", 0) != 0 && m.rfind("23,", 0) != 0) << m;
}

// Back skips a screen in one arrangement only: the suggestion directly above the viewer. The other
// two rows change one of the pair, and back then goes a single step.
TEST_F(ChallengeDetails, BackSkipsTheSuggestionOpenedFromTheViewer)
{
    struct Row
    {
        std::vector<const char*> below;
        const char* lands;
    } rows[] = {
        {{"ChallengeViewerMainViewController", "ChallengeSuggestionViewController"}, "ChallengeViewerMainViewController"},
        {{"ChallengeListViewController", "ChallengeSuggestionViewController"}, "ChallengeSuggestionViewController"},
        {{"ChallengeViewerMainViewController", "ChallengeListViewController"}, "ChallengeListViewController"},
    };
    for (const Row& r : rows)
    {
        world.navigation->popToRootViewController(false);
        world.passes(2);
        // The screens below share nothing with the real ones but the class name, so it is by that
        // name that back recognises them.
        for (const char* name : r.below)
            world.navigation->pushViewController(std::make_shared<Play::Test::StandInScreen>(name), false);
        auto details = open("Open and Shut");
        world.sounds.clear();
        details->back();
        world.passSeconds(1);
        EXPECT_EQ(world.top()->className(), std::string(r.lands));
        EXPECT_EQ(world.sounds, (std::vector<std::string>{"back"}));
    }
}

TEST_F(ChallengeDetails, BragWhileConnected)
{
    // Both flags are set before opening, because the button is offered while the screen comes up.
    world.online->isConnected = true;
    world.online->isFacebookConnected = true;
    auto details = open("Medal Run");
    ASSERT_TRUE(details->bragOffered());
    ASSERT_NE(details->navigationItem().rightItem, nullptr);
    details->brag();
    ASSERT_EQ(world.online->brags.size(), 1u);
    EXPECT_EQ(world.online->brags[0].kind, PlayOnline::kBragChallenge);
    EXPECT_EQ(world.online->brags[0].args,
              (std::vector<std::string>{"Medal Run", Challenge(&world.challenge("Medal Run")).getHandleRefName()}));
    // Only the part after the first dot is fixed: a name of the form "x.ch_medal" passes whatever
    // x is.
    EXPECT_EQ(world.online->brags[0].args[1].substr(world.online->brags[0].args[1].find('.') + 1), "ch_medal");
    // A brag that went out takes its button away, so it cannot be sent twice from the same screen.
    EXPECT_EQ(details->navigationItem().rightItem, nullptr);
    EXPECT_EQ(world.popUps, (std::vector<std::string>{"Your challenge has been shared."}));
}

TEST_F(ChallengeDetails, BragWithoutTheConnectionSendsNothing)
{
    // Offline: no button at all.
    EXPECT_FALSE(open("Medal Run")->bragOffered());
    // Facebook without the connection (lost since the button came).
    world.online->isConnected = true;
    world.online->isFacebookConnected = true;
    auto details = open("Medal Run");
    // The button is already there when the connection goes, so brag has to check for itself and
    // answer with a pop-up.
    world.online->isConnected = false;
    details->brag();
    EXPECT_TRUE(world.online->brags.empty());
    EXPECT_EQ(world.popUps.back(), "The connection was lost. Please try again once you are online.");
    // No Facebook account: the offer to set one up; yes opens the log-in.
    world.online->isFacebookConnected = false;
    // The connection is still off here as well, so this also fixes the order of the checks: a
    // missing account is reported before a missing connection.
    details->brag();
    EXPECT_EQ(world.popUps.back(), "To brag, you need a linked social account. Link one now?");
    // Stands for pressing Yes. It opens the log-in once and does not send the brag afterwards.
    world.yesActions.back()();
    EXPECT_EQ(world.online->logInDialogs, 1);
    EXPECT_TRUE(world.online->brags.empty());
}

} // namespace
