/*
 * Builds reward objects from the game's pools, turns them into post-game cells and sections, and
 * checks their texts, heights and clicks. The later tests go one level up: they hold a
 * PostGameRecord, put the skill screen on the stage's navigation and run passes so that it lays
 * out its sections from that record. Expected sizes are measured from fresh cells or from the text
 * renderer, so the checks follow a change of layout file or font. The held record, the installed
 * online service and the profile hooks outlive a test body and have to be reset.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/GameRegistration.h"
#include "game/data/ChallengeData.h"
#include "game/data/TextData.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameCells.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/PostGameSkillViewController.h"
#include "interface/play/SongOverViewController.h"
#include "interface/play/tests/support_postgame.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Play::Test {
namespace {

using namespace Game::Data;
using Calls = std::vector<std::string>;

// Owns the pooled objects of one test. The game classes are registered in the constructor, before
// the first object is made from a pool.
struct CellStage : PlayStage
{
    std::vector<Core::kqObject*> made;
    CellStage() { Game::registerGameClasses(); }
    ~CellStage()
    {
        // Gives back one reference per made object, last made first. Rewards passed to challenge()
        // are made before the challenge itself, so the challenge is released ahead of them.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            (*it)->release();
        // The record is held outside the stage, so without this the next test would still find it.
        PostGameRecord::release();
    }
    // The stage keeps the reference that comes with creation. A test that stores the object in a
    // raw field whose owner releases it must add a reference, as is done for the rank's title.
    template <class T> T* make()
    {
        T* object = T::instantiateFromPool(nullptr);
        made.push_back(object);
        return object;
    }
    LocalizedString* text(const char* value)
    {
        auto* t = make<LocalizedString>();
        t->_value = value;
        return t;
    }
    StatReward* stat(int32_t which, int32_t amount, const char* name = "More skill")
    {
        auto* r = make<StatReward>();
        r->_rewardStat = Stat(which);
        r->_statAmount = amount;
        r->_name = name;
        return r;
    }
    void give(RewardEvent& event, std::vector<Reward*> rewards)
    {
        // The event owns its list (its release releases the list): not one of the stage's own.
        event._rewards = RewardList::instantiateFromPool(nullptr);
        // Each reward goes in at its own index, so the list has the order of the vector.
        for (size_t i = 0; i < rewards.size(); ++i)
        {
            Core::kqHandle h;
            h.setObject(rewards[i]);
            event._rewards->insertAt(int32_t(i), h);
        }
    }
    // An empty reward vector leaves the challenge without any list, rather than with an empty one.
    // The type text is fixed to "Song", which a cell later shows as its subtitle.
    ChallengeDesc* challenge(const char* name, std::vector<Reward*> rewards)
    {
        auto* c = make<ChallengeDesc>();
        c->_name.setObject(text(name));
        c->_type.setObject(text("Song"));
        if (!rewards.empty())
            give(*c, std::move(rewards));
        return c;
    }
};

TEST(PostGameCells, ARankWithThreeRewardsGrowsByItsThreeMicroCells)
{
    CellStage stage;
    auto* rank = stage.make<RockRank>();
    rank->_number = 4;
    rank->_title = stage.text("Garage Hero");
    rank->_title->addRef(); // the rank's field holds a reference of its own
    stage.give(*rank, {stage.stat(0, 10), stage.stat(0, 20), stage.stat(1, 30)});
    auto cell = PostGameMacroCell::withRockRank(*rank, 0);
    // Fresh cells supply the base heights, so the expected sum holds no fixed sizes. Three rewards
    // make the macro cell three micro cells taller, although two of them are for the same stat.
    const float nib = PostGameMacroCell().frame().size.height;
    const float micro = PostGameMicroCell().frame().size.height;
    EXPECT_EQ(cell->title()->text(), "Garage Hero");
    EXPECT_FALSE(cell->cell()->isEnabled());
    EXPECT_FLOAT_EQ(cell->frame().size.height, nib + 3 * micro);
    PostGameSectionHeaderView section("RANKS EARNED");
    // Read before populating, because the section grows by the cells it receives.
    const float header = section.frame().size.height;
    section.populateWithRockRanks({rank}, 0);
    EXPECT_FLOAT_EQ(section.frame().size.height, header + nib + 3 * micro);
}

TEST(PostGameCells, SkillPointsTotalWithItsTwoSources)
{
    CellStage stage;
    auto cell = PostGameMacroCell::withSkillPoints(1200, 50);
    // The title is the sum of both sources, 1200 + 50 = 1250, written with a thousands separator.
    EXPECT_EQ(cell->title()->text(), "1,250 SP");
    EXPECT_EQ(cell->subTitle()->text(), "Total Earned");
    auto notes = PostGameMicroCell::fromNotesHitSP(1200);
    // The trailing space belongs to the text and is measured with it below, so it makes the gap
    // before the subtext.
    EXPECT_EQ(notes->text()->text(), "1,200 SP ");
    EXPECT_EQ(notes->subtext()->text(), "from notes hit");
    // One line: the subtext starts where the text's width ends.
    const float width = Kit::TextRenderer::current().measure("1,200 SP ", notes->text()->style(), 0).width;
    EXPECT_FLOAT_EQ(notes->text()->frame().size.width, width);
    EXPECT_FLOAT_EQ(notes->subtext()->frame().origin.x, notes->text()->frame().origin.x + width);
    // The subtext takes the rest of the line: its right edge meets the right edge of the sub view.
    EXPECT_FLOAT_EQ(notes->subtext()->frame().origin.x + notes->subtext()->frame().size.width,
                    notes->subView()->frame().size.width);
}

TEST(PostGameCells, ChallengeSkillPointsAreTheInstrumentsStatRewardsOnly)
{
    CellStage stage;
    ChallengeDesc* guitar = stage.challenge("Warm up", {stage.stat(0, 100), stage.stat(0, 25)});
    ChallengeDesc* bass = stage.challenge("Low end", {stage.stat(1, 40)});
    // A reward counts when its stat number equals the instrument. For 0 that gives 100 + 25 = 125
    // and for 1 it gives 40; 2 and -1 match no reward and give 0 rather than an error.
    struct Case
    {
        int32_t instrument, points;
    } cases[] = {{0, 125}, {1, 40}, {2, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(challengeSkillPoints({guitar, bass}, c.instrument), c.points) << c.instrument;
}

TEST(PostGameCells, ChallengesWithoutRewardsAreLeftOutAndNoneGivesTheNullCell)
{
    CellStage stage;
    PostGameSectionHeaderProgressView empty("SONG CHALLENGES");
    const float header = empty.frame().size.height;
    empty.populateWithChallenges({});
    // The header's own content is the first subview and the cell for "none" is the second.
    ASSERT_EQ(empty.subviews().size(), 2u);
    auto* none = dynamic_cast<PostGameMacroCell*>(empty.subviews().back().get());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->title()->text(), "No Challenges Completed");
    EXPECT_TRUE(none->subTitle()->isHidden());
    EXPECT_GT(empty.frame().size.height, header);
    // A total of zero must give an empty bar, not the result of dividing by zero.
    empty.setProgress(0, 0);
    EXPECT_EQ(empty.progressRatio()->text(), "0/0");
    EXPECT_FLOAT_EQ(empty.progressBar()->progress(), 0);

    PostGameSectionHeaderView two("CHALLENGES");
    two.populateWithChallenges({stage.challenge("Bare", {}), stage.challenge("Paid", {stage.stat(0, 5)})});
    // Two challenges went in, but the count is the same as for the single cell above, so "Bare"
    // got no cell.
    ASSERT_EQ(two.subviews().size(), 2u);
    auto* paid = dynamic_cast<PostGameMacroCell*>(two.subviews().back().get());
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->title()->text(), "Paid");
    EXPECT_EQ(paid->subTitle()->text(), "Song");
    // A challenge cell can be clicked, unlike the rank cell, which is disabled.
    EXPECT_TRUE(paid->cell()->isEnabled());
    // The challenge's details, shown only: no play, no reward buttons, no music, pushed on the
    // delegate's navigation (the key window's root).
    stage.window.makeKeyAndVisible();
    paid->cellClicked();
    auto* details = dynamic_cast<ChallengeDetailsViewController*>(stage.navigation->viewControllers().back().get());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->challenge().mpChallenge(), paid->challenge());
    EXPECT_EQ(details->nibName(), "ChallengeDetails");
    EXPECT_FALSE(details->playButtonEnabled());
    EXPECT_FALSE(details->rewardButtonsEnabled());
    EXPECT_FALSE(details->playBackgroundMusic());
}

TEST(PostGameCells, TheSectionNameIsItsTextsWidthPlusTen)
{
    CellStage stage;
    PostGameSectionHeaderView named("SKILL POINTS EARNED");
    const float width =
        Kit::TextRenderer::current().measure("SKILL POINTS EARNED", named.sectionName()->style(), 0).width;
    EXPECT_FLOAT_EQ(named.sectionName()->frame().size.width, width + 10);
    // An empty text measures nothing, so the padding of 10 is what remains.
    PostGameSectionHeaderView blank("");
    EXPECT_FLOAT_EQ(blank.sectionName()->frame().size.width, 10);
}

// Returns the names from top to bottom, so one comparison checks both which sections exist and
// their order.
std::vector<std::string> sectionNames(const PostGameSkillViewController& screen)
{
    std::vector<std::string> names;
    for (const auto& s : screen.sections())
        names.push_back(s->sectionName()->text());
    return names;
}

TEST(PostGameSkill, TheColumnHoldsTheSectionsTheSongEarned)
{
    CellStage stage;
    ChallengeDesc* instrumentChallenge = stage.challenge("Two hundred notes", {stage.stat(0, 10)});
    // Without a completed challenge the song section still appears. With one, the second name
    // changes; its leading space is part of the expected text.
    struct Case
    {
        std::vector<ChallengeDesc*> completed;
        std::vector<std::string> sections;
    } cases[] = {
        {{}, {"SKILL POINTS EARNED", "SONG CHALLENGES"}},
        {{instrumentChallenge}, {"SKILL POINTS EARNED", " CHALLENGES"}},
    };
    for (const Case& c : cases)
    {
        PostGameRecord r;
        r.notesExperience = 300;
        r.completedChallenges = c.completed;
        // The screen takes no arguments and draws on the held record, so the record has to be in
        // place before the screen is made and laid out.
        PostGameRecord::hold(r);
        auto screen = std::make_shared<PostGameSkillViewController>();
        stage.navigation->setViewControllers({std::make_shared<Named>("MainMenuViewController"), screen}, false);
        stage.passes(2);
        EXPECT_EQ(sectionNames(*screen), c.sections);
        // Running sum of the heights: each section must start where the one before ended, without
        // gap or overlap, and the final sum must be the scrollable height.
        float height = 0;
        for (const auto& s : screen->sections())
        {
            EXPECT_FLOAT_EQ(s->frame().origin.y, height);
            height += s->frame().size.height;
        }
        EXPECT_FLOAT_EQ(screen->scrollView()->contentSize().height, height);
        EXPECT_TRUE(screen->skillPointsButton()->isSelected());
        EXPECT_FALSE(screen->bragButtonShown());
    }
}

TEST(PostGameSkill, TheRankBragIsOfThePlayedInstrumentAndOnlyOnline)
{
    for (int32_t instrument : {0, 1})
    {
        CellStage stage;
        auto online = std::make_shared<RecordingPlayOnline>();
        PlayOnline::install(online);
        PostGameRecord r;
        r.instrument = instrument;
        PostGameRecord::hold(r);
        Calls counters;
        // The hook refers to a local list, so resetPostGameProfile() has to run before this pass
        // of the loop ends.
        postGameProfile().bumpCounter = [&counters](const std::string& name) { counters.push_back(name); };
        auto screen = std::make_shared<PostGameSkillViewController>();
        stage.navigation->setViewControllers({std::make_shared<Named>("MainMenuViewController"), screen}, false);
        stage.passes(2);
        EXPECT_FALSE(screen->bragButtonShown());
        // Both flags are set before the notification is posted, because the notification is what
        // makes the screen look at the connection again.
        online->isConnected = online->isFacebookConnected = true;
        Kit::NotificationCentre::defaultCentre().post("OrbweaveConnected");
        stage.passes(1);
        EXPECT_TRUE(screen->bragButtonShown());
        screen->brag();
        // brag() puts up a question first, and yes() runs its confirming answer. The brag is read
        // from the recorder after that.
        stage.yes();
        ASSERT_EQ(online->brags.size(), 1u);
        EXPECT_EQ(online->brags[0].kind, instrument == 1 ? PlayOnline::kBragBassLevelUp : PlayOnline::kBragGuitarLevelUp);
        EXPECT_TRUE(online->brags[0].args.empty());
        EXPECT_EQ(counters, (Calls{"facebookPostGameSPSelectCount"}));
        EXPECT_FALSE(screen->bragButtonShown());
        PlayOnline::install(nullptr);
        resetPostGameProfile();
    }
}

} // namespace
} // namespace Vyx::Play::Test
