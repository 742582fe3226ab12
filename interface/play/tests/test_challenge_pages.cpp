// The challenge details' criteria and reward pages over the sample challenges: the blocks'
// heights from their nibs' spacings, the unlock lines by the last medal, the sections by the
// challenge's state and the reward texts.
#include <gtest/gtest.h>

#include <functional>

#include "game/data/AvatarData.h"
#include "game/progress/ChallengeQueries.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/play/challenges/ChallengeDetailPages.h"
#include "interface/play/tests/support_challenge_world.h"

using namespace Vyx;
using namespace Vyx::Play;
using Game::Data::ChallengeDesc;
using World = Vyx::Play::Test::ChallengeWorld;

namespace {

// The height a text needs at the label's present width, measured with the label's own style but
// without its line limit. The style is a copy, so the label is unchanged. Expected heights come
// from the renderer in use, which keeps font measurements out of the tests.
float fitted(const Kit::Label& label, const std::string& text)
{
    Kit::TextStyle style = label.style();
    style.lines = 0;
    return Kit::TextRenderer::current().measure(text, style, label.frame().size.width).height;
}
// The result is in the parent's coordinates, so it may only be compared with the frames of
// siblings.
float bottom(const Kit::View& v) { return v.frame().origin.y + v.frame().size.height; }

// The nib's frames before anything moves.
struct NibFrames
{
    // Must stay the first member: members are initialised in the order they are declared, the
    // frames below are read from this view, and the spacings from those frames.
    ChallengeDetailsCriteriaSubView base;
    Kit::Rect title = base.title()->frame(), criteria = base.criteria()->frame(), unlocksTitle = base.unlocksTitle()->frame(),
              unlocksText = base.unlocksText()->frame(), sub = base.subView()->frame();
    // Gap from the end of the criteria text to the unlocks heading. Criteria at y 20 with height
    // 30 and a heading at y 58 would give 8.
    float spacing1 = unlocksTitle.origin.y - (criteria.origin.y + criteria.size.height);
    float spacing2 = unlocksText.origin.y - (unlocksTitle.origin.y + unlocksTitle.size.height);
    // Space left under the last text. The tests expect it to stay the same however tall the texts
    // become.
    float margin = sub.size.height - (unlocksText.origin.y + unlocksText.size.height);
};

// The world is declared before the scroll area, so it is built first and destroyed last, after the
// area and the views in it.
struct CriteriaAndRewardPages : ::testing::Test
{
    World world;
    // Collects the visible texts depth first, in subview order. A hidden view drops its whole
    // subtree and empty labels are skipped, so a stale block that is still showing would appear in
    // the result.
    std::vector<std::string> texts(Kit::View& view)
    {
        std::vector<std::string> out;
        // A std::function rather than auto, because the lambda calls itself through the captured
        // reference.
        std::function<void(Kit::View&)> walk = [&](Kit::View& v) {
            if (v.isHidden())
                return;
            if (auto* l = dynamic_cast<Kit::Label*>(&v); l && !l->text().empty())
                out.push_back(l->text());
            for (const auto& child : v.subviews())
                walk(*child);
        };
        walk(view);
        return out;
    }
    // Tests that build a page several times use this one area, so each build must also clear away
    // what the previous one left.
    Kit::ScrollView area{Kit::Rect(0, 0, 320, 236)};
};

// With the title and both unlock lines hidden, the criteria text moves up to the title's place and
// the spacings between lines drop out of the height. A title at y 10, a text 40 high and a margin
// of 6 would give 56.
TEST_F(CriteriaAndRewardPages, UntieredNextCriterionIsItsTextAlone)
{
    NibFrames nib;
    // A positive gap shows that the nib's frames were really loaded; with empty frames the sums
    // below would prove little.
    ASSERT_GT(nib.spacing1, 0);
    ChallengeDesc& first = world.challenge("Open and Shut");
    auto v = ChallengeDetailsCriteriaSubView::initCriteriaWithChallenge(first);
    EXPECT_TRUE(v->title()->isHidden());
    EXPECT_TRUE(v->unlocksTitle()->isHidden());
    EXPECT_TRUE(v->unlocksText()->isHidden());
    EXPECT_EQ(v->criteria()->text(), "Play Open Strings on hard and hit most of its notes.");
    EXPECT_EQ(v->criteria()->frame().origin.y, nib.title.origin.y);
    const float expected = nib.title.origin.y + fitted(*v->criteria(), v->criteria()->text()) + nib.margin;
    // The reported height, the view's frame and the inner view's frame must all agree, since
    // callers stack blocks by them.
    EXPECT_FLOAT_EQ(v->currFrameHeight(), expected);
    EXPECT_FLOAT_EQ(v->frame().size.height, expected);
    EXPECT_FLOAT_EQ(v->subView()->frame().size.height, expected);
}

// The next tier is the one after the last completed. Its unlock lines name its own rewards and
// then the challenge that follows, so with silver done the gold tier has a single line.
TEST_F(CriteriaAndRewardPages, TieredNextCriterionNamesWhatItUnlocks)
{
    NibFrames nib;
    ChallengeDesc& medal = world.challenge("Medal Run");
    struct Row
    {
        // Index of the last completed tier, with -1 for none.
        int32_t last;
        const char* text;
        const char* unlocks;
    } rows[] = {
        {-1, "Earn 4 stars on any song on guitar.", "Bronze Rewards\nSilver Challenge"},
        {0, "Earn 5 stars on any song on guitar on expert.", "Silver Rewards\nGold Challenge"},
        {1, "Hit every note of a song on guitar on expert.", "Gold Rewards"},
    };
    // Rows go from fewer tiers to more because completion adds up on the same challenge. The view
    // is made anew each time, so its layout starts from the nib's frames.
    for (const Row& r : rows)
    {
        World::completeTiers(medal, r.last);
        auto v = ChallengeDetailsCriteriaSubView::initCriteriaWithChallenge(medal);
        EXPECT_FALSE(v->title()->isHidden());
        EXPECT_EQ(v->title()->text(), "NEXT");
        EXPECT_EQ(v->criteria()->text(), r.text) << r.last;
        EXPECT_EQ(v->unlocksText()->text(), r.unlocks) << r.last;
        EXPECT_FALSE(v->unlocksTitle()->isHidden());
        EXPECT_FALSE(v->unlocksText()->isHidden());
        // Each text at its fitted height, the spacings of the nib between them.
        const float criteria = fitted(*v->criteria(), r.text), unlocks = fitted(*v->unlocksText(), r.unlocks);
        // A taller criteria text pushes the heading down by the same amount; the heading then
        // places the unlock text in the same way.
        EXPECT_FLOAT_EQ(v->unlocksTitle()->frame().origin.y, nib.criteria.origin.y + criteria + nib.spacing1);
        EXPECT_FLOAT_EQ(v->unlocksText()->frame().origin.y, bottom(*v->unlocksTitle()) + nib.spacing2);
        EXPECT_FLOAT_EQ(v->currFrameHeight(), nib.criteria.origin.y + criteria + nib.spacing1 + nib.unlocksTitle.size.height +
                                                  nib.spacing2 + unlocks + nib.margin)
            << r.last;
        EXPECT_GE(v->frame().size.height, bottom(*v->unlocksText()));
    }
}

// CRITERIA is shown while something is left to do and COMPLETE once something is done, so a partly
// finished tiered challenge has both. The builds share one area, so the section counts also show
// that sections no longer needed are removed.
TEST_F(CriteriaAndRewardPages, CriteriaSectionsFollowTheChallengesState)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    ChallengeDesc& first = world.challenge("Open and Shut");
    ChallengeDesc& tour = world.challenge("Short Tour");
    // Not done: CRITERIA alone, at the top.
    ChallengePages::buildCriteria(area, first);
    ASSERT_EQ(area.subviews().size(), 1u);
    EXPECT_EQ(area.subviews()[0]->frame().origin.y, ChallengePages::kSectionTop);
    EXPECT_EQ(texts(area), (std::vector<std::string>{"CRITERIA", "Play Open Strings on hard and hit most of its notes."}));
    // The scrollable height ends exactly where the last section does, with no padding added.
    EXPECT_FLOAT_EQ(area.contentSize().height, bottom(*area.subviews()[0]));
    // Silver done: the gold text, then COMPLETE with bronze and silver, 20 below.
    World::completeTiers(medal, 1);
    ChallengePages::buildCriteria(area, medal);
    ASSERT_EQ(area.subviews().size(), 2u);
    // The second section is placed from the first one's fitted height, so a longer criteria text
    // moves COMPLETE down with it.
    EXPECT_FLOAT_EQ(area.subviews()[1]->frame().origin.y, bottom(*area.subviews()[0]) + ChallengePages::kSectionGap);
    EXPECT_EQ(texts(area), (std::vector<std::string>{"CRITERIA", "NEXT", "Hit every note of a song on guitar on expert.",
                                                     "UNLOCKS", "Gold Rewards", "COMPLETE", "BRONZE",
                                                     "Earn 4 stars on any song on guitar.", "SILVER",
                                                     "Earn 5 stars on any song on guitar on expert."}));
    EXPECT_FLOAT_EQ(area.contentSize().height, bottom(*area.subviews()[1]));
    // Complete untiered with rewards: COMPLETE with its text alone, at the top.
    World::complete(first);
    // Nothing is left to do, so CRITERIA goes and COMPLETE takes its place at the top instead of
    // keeping the position of a second section.
    ChallengePages::buildCriteria(area, first);
    ASSERT_EQ(area.subviews().size(), 1u);
    EXPECT_EQ(area.subviews()[0]->frame().origin.y, ChallengePages::kSectionTop);
    EXPECT_EQ(texts(area), (std::vector<std::string>{"COMPLETE", "Play Open Strings on hard and hit most of its notes."}));
    // Without rewards of its own the COMPLETE section is empty.
    auto* kept = tour._rewards;
    // This changes the challenge description itself, not a copy, so the old pointer is kept and
    // put back once the page has been checked.
    tour._rewards = nullptr;
    World::complete(tour);
    ChallengePages::buildCriteria(area, tour);
    EXPECT_EQ(texts(area), (std::vector<std::string>{"COMPLETE"}));
    tour._rewards = kept;
}

// The tier blocks carry a medal name as title, but the block for the challenge as a whole has
// none. It must therefore hide its title and move its text up, just as an untiered challenge does.
TEST_F(CriteriaAndRewardPages, CompleteTieredChallengesOwnBlockTakesTheUntieredForm)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    World::complete(medal);
    ChallengeDetailsSectionHeaderView done("COMPLETE");
    done.populateWithCompletedChallengeCriteria(medal);
    // Bronze, silver, gold and the whole challenge (it has rewards of its own).
    ASSERT_EQ(done.subviews().size(), 5u);
    // The subviews are the header bar, bronze, silver, gold and the whole challenge, in that
    // order, which is why gold is read at index 3 below.
    auto* whole = dynamic_cast<ChallengeDetailsCriteriaSubView*>(done.subviews().back().get());
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->title()->isHidden());
    EXPECT_EQ(whole->criteria()->text(), Challenge(&medal).description());
    // The temporary loads the nib once more to get the title's untouched position.
    EXPECT_EQ(whole->criteria()->frame().origin.y, NibFrames().title.origin.y);
    auto* gold = dynamic_cast<ChallengeDetailsCriteriaSubView*>(done.subviews()[3].get());
    EXPECT_EQ(gold->title()->text(), "GOLD");
    EXPECT_FLOAT_EQ(done.currFrameHeight(), bottom(*done.subviews().back()));
    EXPECT_FLOAT_EQ(done.frame().size.height, done.currFrameHeight());
}

// A completed tier is listed only if it has rewards. Bronze and silver are both done here, but
// bronze loses its rewards, so silver directly follows the bar.
TEST_F(CriteriaAndRewardPages, ADoneTierWithoutRewardsIsNotListed)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    ChallengeDesc& bronze = world.challenge("Medal Run Bronze");
    World::completeTiers(medal, 1);
    auto* kept = bronze._rewards;
    bronze._rewards = nullptr;
    ChallengeDetailsSectionHeaderView done("COMPLETE");
    done.populateWithCompletedChallengeCriteria(medal);
    // Restored before the checks: a failing ASSERT returns from the test at once and would skip a
    // later restore.
    bronze._rewards = kept;
    ASSERT_EQ(done.subviews().size(), 2u); // the bar and silver
    EXPECT_EQ(dynamic_cast<ChallengeDetailsCriteriaSubView*>(done.subviews()[1].get())->title()->text(), "SILVER");
}

TEST_F(CriteriaAndRewardPages, SectionNameIsCentredAtItsWidthPlusTen)
{
    ChallengeDetailsSectionHeaderView header("CRITERIA");
    Kit::Label* name = header.sectionName();
    // A width limit of 0 measures the name on one unbroken line. A name 70 wide gets a label of
    // 80, which in a bar 320 wide starts at x 160 - 40 = 120.
    const float width = Kit::TextRenderer::current().measure("CRITERIA", name->style(), 0).width + 10;
    EXPECT_FLOAT_EQ(name->frame().size.width, width);
    EXPECT_FLOAT_EQ(name->frame().origin.x, header.subView()->frame().size.width / 2 - width / 2);
    EXPECT_FLOAT_EQ(header.frame().size.height, header.subView()->frame().size.height);
}

// A tiered challenge gives one block for each tier's rewards and a last one for its own, headed
// BONUS. Labels are found by tag because the blocks come from a nib.
TEST_F(CriteriaAndRewardPages, RewardPageListsEachMedalThenTheBonus)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    ChallengePages::buildRewards(area, medal);
    ASSERT_EQ(area.subviews().size(), 4u);
    const char* headings[] = {"BRONZE", "SILVER", "GOLD", "BONUS"};
    const char* stats[] = {"Guitar skill +150\n", "Guitar skill +300\n", "Guitar skill +600\n", "Guitar skill +200\n"};
    // Follows the end of the last visible text, not of the block's frame: the next block starts
    // one gap below what the previous one really shows.
    float running = ChallengePages::kRewardTop;
    for (size_t i = 0; i < 4; ++i)
    {
        Kit::View& block = *area.subviews()[i];
        EXPECT_FLOAT_EQ(block.frame().origin.y, running + ChallengePages::kRewardGap) << i;
        EXPECT_EQ(dynamic_cast<Kit::Label*>(block.viewWithTag(ChallengePages::kMedalTag))->text(), headings[i]);
        auto* stat = dynamic_cast<Kit::Label*>(block.viewWithTag(ChallengePages::kStatTag));
        EXPECT_EQ(stat->text(), stats[i]);
        // A hidden gear heading means that the block ends with its stat text. Both labels are
        // positioned inside the block, so the block's own y is added to get back to the area's
        // coordinates.
        const bool gear = !block.viewWithTag(ChallengePages::kGearHeadingTag)->isHidden();
        running = block.frame().origin.y + (gear ? bottom(*block.viewWithTag(ChallengePages::kGearTag)) : bottom(*stat));
    }
    // The bottom padding is added once, after the last block's text.
    EXPECT_FLOAT_EQ(area.contentSize().height, running + ChallengePages::kRewardBottom);
    EXPECT_NE(dynamic_cast<Kit::ImageView*>(area.subviews()[0]->viewWithTag(ChallengePages::kIconTag))->image(), nullptr);
    // An untiered challenge: its own rewards alone.
    Kit::ScrollView other(Kit::Rect(0, 0, 320, 236));
    ChallengePages::buildRewards(other, world.challenge("Two Step"));
    ASSERT_EQ(other.subviews().size(), 1u);
    EXPECT_EQ(dynamic_cast<Kit::Label*>(other.subviews()[0]->viewWithTag(ChallengePages::kMedalTag))->text(), "BONUS");
}

// A tier that names no challenge (its challenge missing from the data) gives no block, and the
// tiers after it keep their own medals: the gold tier's rewards were shown as silver's.
TEST_F(CriteriaAndRewardPages, ATierNamingNoChallengeLeavesTheOthersAtTheirMedals)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    // The query hands out read-only data; the const is cast away so that the test can cut one
    // tier's link in place.
    auto* list = const_cast<Game::Data::ChallengeComponentListAndSyncTiered*>(Game::Progress::Query::tieredList(&medal));
    ASSERT_NE(list, nullptr);
    auto* silver = static_cast<Game::Data::ChallengeComponentChallengeCompleted*>(
        const_cast<Game::Data::ChallengeComponentBase*>(list->getChild(1)));
    ChallengeDesc* kept = silver->_challengeToComplete;
    // Only the link is cleared. The component keeps its place in the list, so silver is still
    // index 1 and gold still index 2.
    silver->_challengeToComplete = nullptr;
    ChallengePages::buildRewards(area, medal);
    // Heading and stat are joined into one string, so rewards shown under the wrong medal fail the
    // comparison even when the number of blocks is right.
    std::vector<std::string> blocks;
    for (const auto& block : area.subviews())
        blocks.push_back(dynamic_cast<Kit::Label*>(block->viewWithTag(ChallengePages::kMedalTag))->text() + " " +
                         dynamic_cast<Kit::Label*>(block->viewWithTag(ChallengePages::kStatTag))->text());
    EXPECT_EQ(blocks, (std::vector<std::string>{"BRONZE Guitar skill +150\n", "GOLD Guitar skill +600\n",
                                                "BONUS Guitar skill +200\n"}));
    // Bronze done: the COMPLETE section holds bronze alone.
    World::completeTiers(medal, 0);
    // Built directly rather than through the page, to look at the completed blocks without a
    // CRITERIA section.
    ChallengeDetailsSectionHeaderView done("COMPLETE");
    done.populateWithCompletedChallengeCriteria(medal);
    EXPECT_EQ(texts(done), (std::vector<std::string>{"COMPLETE", "BRONZE", "Earn 4 stars on any song on guitar."}));
    // The tier texts keep their places too: silver's is none (it read gold's, so NEXT showed
    // gold's text under silver), gold's is gold's.
    namespace Query = Game::Progress::Query;
    EXPECT_STREQ(Query::getTierDescription(&medal, 1), "");
    EXPECT_EQ(Query::getTierChallenge(&medal, 1), nullptr);
    EXPECT_STREQ(Query::getTierDescription(&medal, 2), Query::getDescription(&world.challenge("Medal Run Gold")));
    EXPECT_STREQ(Query::getDescription(&medal), "");
    // Bronze is done, so the next tier is index 1 even while it names no challenge; gold does not
    // move up to take its turn.
    EXPECT_FALSE(Query::isNextTier(&medal, &world.challenge("Medal Run Gold")));
    silver->_challengeToComplete = kept;
    // With the link back, the parent's description is again that of its next tier, silver.
    EXPECT_STREQ(Query::getDescription(&medal), Query::getDescription(kept));
    EXPECT_TRUE(Query::isNextTier(&medal, kept));
}

// The page rebuilt on its area fills the earlier build's sections and blocks again: through
// every state and from one challenge to another it equals a build on an empty area (frames,
// texts, what is hidden), sections and blocks added or dropped as needed.
TEST_F(CriteriaAndRewardPages, ARebuiltPageEqualsAFreshOne)
{
    // Writes a view tree as text: class, frame, hidden mark, label text and children in braces.
    // Unlike texts() it includes hidden views, so a leftover frame or text in a reused but hidden
    // label shows up as a difference.
    std::function<void(Kit::View&, std::string&)> dump = [&](Kit::View& v, std::string& out) {
        const Kit::Rect f = v.frame();
        out += std::string(v.className()) + " " + std::to_string(f.origin.x) + "," + std::to_string(f.origin.y) + " " +
               std::to_string(f.size.width) + "x" + std::to_string(f.size.height) + (v.isHidden() ? " hidden" : "");
        if (auto* l = dynamic_cast<Kit::Label*>(&v))
            out += " \"" + l->text() + "\"";
        out += " {";
        for (const auto& child : v.subviews())
            dump(*child, out);
        out += "}";
    };
    // Builds the same challenge on the shared area and on an empty one and compares the two trees.
    // The section count is passed in as well, because two equal trees could still both have the
    // wrong number of sections.
    auto same = [&](ChallengeDesc& c, size_t sections) {
        ChallengePages::buildCriteria(area, c);
        Kit::ScrollView fresh(Kit::Rect(0, 0, 320, 236));
        ChallengePages::buildCriteria(fresh, c);
        std::string rebuilt, made;
        dump(area, rebuilt);
        dump(fresh, made);
        EXPECT_EQ(rebuilt, made) << Game::Progress::Query::getDescription(&c);
        EXPECT_EQ(area.subviews().size(), sections) << Game::Progress::Query::getDescription(&c);
        EXPECT_EQ(area.contentSize().height, fresh.contentSize().height) << Game::Progress::Query::getDescription(&c);
    };
    ChallengeDesc& medal = world.challenge("Medal Run");
    same(medal, 1);
    // Only the address is kept, to show that the next build refills this section object.
    const Kit::View* firstSection = area.subviews()[0].get();
    same(world.challenge("Open and Shut"), 1);
    EXPECT_EQ(area.subviews()[0].get(), firstSection); // filled again, not made anew
    // From here the page grows to two sections, changes what they hold, and shrinks to COMPLETE
    // alone.
    World::completeTiers(medal, 0);
    same(medal, 2);
    World::completeTiers(medal, 1);
    same(medal, 2);
    World::complete(medal);
    same(medal, 1);
    // Two Step has not been completed, so the section turns back into CRITERIA with one block; the
    // last build needs COMPLETE and all of Medal Run's blocks again.
    same(world.challenge("Two Step"), 1);
    same(medal, 1);
}

// The same reward is formatted twice, first with a piece that has no type and then with that piece
// marked as an accessory. Only the first may appear as gear.
TEST_F(CriteriaAndRewardPages, GearIsListedByNameAndGenderButNotAccessories)
{
    ChallengeDesc& medal = world.challenge("Medal Run");
    Kit::ViewController page;
    page.setNibName(ChallengePages::kRewardInfoNib);
    Kit::View& block = *page.view();
    auto* stat = dynamic_cast<Kit::Label*>(block.viewWithTag(ChallengePages::kStatTag));
    auto* heading = block.viewWithTag(ChallengePages::kGearHeadingTag);
    auto* gear = dynamic_cast<Kit::Label*>(block.viewWithTag(ChallengePages::kGearTag));
    // The gaps are measured before any formatting, because formatRewardText() moves these labels.
    const float g45 = heading->frame().origin.y - bottom(*stat), g56 = gear->frame().origin.y - bottom(*heading);
    // Skill rewards only: the gear lines stay hidden.
    Kit::ViewController statsOnly;
    statsOnly.setNibName(ChallengePages::kRewardInfoNib);
    // The returned value is the bottom of the last visible line: the stat text here, the gear text
    // when gear is listed.
    const float statsUsed = ChallengePages::formatRewardText(world.challenge("Medal Run Gold")._rewards, *statsOnly.view());
    EXPECT_TRUE(statsOnly.view()->viewWithTag(ChallengePages::kGearHeadingTag)->isHidden());
    EXPECT_TRUE(statsOnly.view()->viewWithTag(ChallengePages::kGearTag)->isHidden());
    EXPECT_FLOAT_EQ(statsUsed, bottom(*statsOnly.view()->viewWithTag(ChallengePages::kStatTag)));
    // The bonus: the cap, when its piece resolves, is gear with its gender.
    auto* asset = static_cast<Game::Data::AssetReward*>((*medal._rewards)[1].getObject());
    ASSERT_NE(asset, nullptr);
    Game::Data::UnlockableAsset* kept = asset->_asset;
    // The piece, its name and its type come from pools, and the test holds a reference to each
    // until the releases at the end.
    auto* piece = Game::Data::AvatarPiece::instantiateFromPool(nullptr);
    auto* name = Game::Data::LocalizedString::instantiateFromPool(nullptr);
    auto* accessories = Game::Data::AvatarPieceType::instantiateFromPool(nullptr);
    name->_value = "Road Cap";
    piece->_displayName = name;
    piece->_gender = Game::Data::GENDER_Male;
    asset->_asset = piece;
    // Each piece of gear takes one line, its name followed by the gender in brackets and a line
    // break.
    const float used = ChallengePages::formatRewardText(medal._rewards, block);
    EXPECT_EQ(stat->text(), "Guitar skill +200\n");
    EXPECT_FALSE(heading->isHidden());
    EXPECT_EQ(gear->text(), "Road Cap (Male)\n");
    EXPECT_FLOAT_EQ(heading->frame().origin.y, bottom(*stat) + g45);
    EXPECT_FLOAT_EQ(gear->frame().origin.y, bottom(*heading) + g56);
    EXPECT_FLOAT_EQ(used, bottom(*gear));
    // An accessory piece is not listed.
    accessories->setName("raaccessories");
    piece->_type = accessories;
    // A new page is needed because the first block already shows its gear lines.
    Kit::ViewController fresh;
    fresh.setNibName(ChallengePages::kRewardInfoNib);
    ChallengePages::formatRewardText(medal._rewards, *fresh.view());
    EXPECT_TRUE(fresh.view()->viewWithTag(ChallengePages::kGearHeadingTag)->isHidden());
    // The links are undone before the references are given up, so the sample data does not go on
    // pointing at the test's piece.
    asset->_asset = kept;
    piece->_type = nullptr, piece->_displayName = nullptr;
    accessories->release(), name->release(), piece->release();
}

} // namespace
