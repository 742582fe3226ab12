/*
 * Drives the challenge list screen inside a ListWorld and checks which challenges each list
 * gathers, how tiers are tallied, how the tabs sort and section rows, and what a row draws. The
 * fixture's open() configures a screen and has the world show it; the tests then call the tab
 * handlers or row selection directly and read the outcome through rows() and ratio(). Progress is
 * changed through the world, before opening when the first build must count it, or while the
 * details cover the list when the return must. The gatherers and tallies are static, so their
 * tests need the world's sample challenges but no screen.
 */
#include <gtest/gtest.h>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/view/Label.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/tests/support_challenge_lists.h"
#include "interface/shell/widgets/RockRankViews.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {
namespace {

using Test::ListWorld;
using Lists = ChallengeListViewController;

// GoogleTest constructs a new fixture for each test, so the recorded sounds and posted messages a
// test reads come from its own world.
struct ChallengeList : ::testing::Test
{
    ListWorld world;

    // Type, instrument and song are set before the world shows the screen, so its first build
    // already knows which list it is. A list that needs no instrument or song is opened by its
    // type alone.
    std::shared_ptr<Lists> open(int32_t type, int32_t instrument = 0, const Game::Data::SongDefinition* song = nullptr)
    {
        auto screen = std::make_shared<Lists>();
        screen->setType(type);
        screen->setInstrument(instrument);
        screen->setSongDef(song);
        return world.show(screen, "ChallengeList");
    }
    // Each row as "section: title", in the table's order.
    static std::vector<std::string> rows(Lists& s)
    {
        // Reads the screen as a table would, so the section count, row counts, headers and
        // challengeAt() must agree for the strings to come out right.
        std::vector<std::string> out;
        for (int32_t section = 0; section < s.numberOfSections(); ++section)
            for (int32_t row = 0; row < s.numberOfRows(section); ++row)
                out.push_back(s.titleForHeader(section) + ": " + s.challengeAt({section, row})->title());
        return out;
    }
    // A screen without the label gives "(none)", which fails a comparison with readable text
    // instead of dereferencing null.
    std::string ratio(Lists& s) { return s.challengeRatioLabel() ? s.challengeRatioLabel()->text() : "(none)"; }
};

// The gatherers over the sample challenges: hidden tiers never; a song's challenges only in its
// songs' lists; the instrument lists without song challenges.
TEST_F(ChallengeList, ClassMethodsGatherTheTrackersVisibleChallengesInItsOrder)
{
    const std::vector<std::string> all = ListWorld::titles(Lists::getAllChallenges());
    // The trailing space matters: it matches a tier such as "Medal Run Bronze" but not the parent
    // "Medal Run", which belongs in the list.
    for (const std::string& t : all)
        EXPECT_EQ(t.find("Medal Run "), std::string::npos) << t; // a hidden tier
    // The nine are the groups below added up: 3 general, 1 guitar, 2 bass, 2 for Open Strings and
    // 1 for Midnight Strum, with no title in two groups.
    EXPECT_EQ(all.size(), 9u);
    struct Case
    {
        const char* what;
        Lists::Challenges got;
        std::vector<std::string> expected;
    } cases[] = {
        {"general", Lists::getGeneralChallenges(), {"Short Tour", "Flash", "Power Hour"}},
        {"guitar", Lists::getInstrumentChallenges(0), {"Medal Run"}},
        // Two Step names two songs, so no one song: it is a bass challenge.
        {"bass", Lists::getInstrumentChallenges(1), {"The Climb", "Two Step"}},
        {"Open Strings", Lists::getSongChallenges("Open Strings"), {"Open and Shut", "Feel It"}},
        {"Fret Runner", Lists::getSongChallenges("Fret Runner"), {}},
        {"Midnight Strum", Lists::getSongChallenges("Midnight Strum"), {"Night Lead"}},
        {"no such song", Lists::getSongChallenges("No Such Song"), {}},
    };
    // The vectors are compared in order too: the general list comes back as Short Tour, Flash,
    // Power Hour, not sorted by title. Sorting is left to the screen.
    for (const Case& c : cases)
        EXPECT_EQ(ListWorld::titles(c.got), c.expected) << c.what;
}

// Medal Run counts its three tiers (1 with bronze done); an untiered challenge counts 1.
TEST_F(ChallengeList, TalliesCountEveryTierOfATieredChallenge)
{
    Game::Data::ChallengeDesc* medal = world.named("Medal Run");
    Game::Data::ChallengeDesc* first = world.named("Open and Shut");
    ASSERT_NE(medal, nullptr);
    ASSERT_NE(first, nullptr);
    // These rows are built once and tallied again after each change, so the tallies must read
    // progress when called and not when the row was made.
    const Lists::Challenges medalOnly{std::make_shared<Challenge>(medal)}, firstOnly{std::make_shared<Challenge>(first)};
    EXPECT_EQ(Lists::tallyChallenges(medalOnly), 3);
    EXPECT_EQ(Lists::tallyCompleted(medalOnly), 0);
    // The number is the index of the last tier completed, counted from 0: 0 is bronze alone, 1
    // bronze and silver, 2 all three.
    world.completeTiers(*medal, 0);
    EXPECT_EQ(Lists::tallyChallenges(medalOnly), 3);
    EXPECT_EQ(Lists::tallyCompleted(medalOnly), 1);
    EXPECT_EQ(Lists::tallyChallenges(firstOnly), 1);
    EXPECT_EQ(Lists::tallyCompleted(firstOnly), 0);
    world.complete(*first);
    EXPECT_EQ(Lists::tallyCompleted(firstOnly), 1);
    const Lists::Challenges both{medalOnly[0], firstOnly[0]};
    // 3 tiers + 1 untiered = 4 in all; bronze + the untiered one = 2 completed.
    EXPECT_EQ(Lists::tallyChallenges(both), 4);
    EXPECT_EQ(Lists::tallyCompleted(both), 2);
    EXPECT_EQ(Lists::tallyChallenges({}), 0);
}

// A negative result puts the first number first. Plain ascending order holds except for 0, which
// goes after everything: {0, 7} gives 1 although 0 is smaller, and {-3, 0} gives -1. Two zeros are
// equal, and fewer than two numbers compare as equal.
TEST_F(ChallengeList, RewardSectionCompareOrdersZeroLast)
{
    struct Case
    {
        std::vector<int32_t> numbers;
        int32_t expected;
    } cases[] = {{{1, 2}, -1}, {{2, 1}, 1}, {{5, 5}, 0}, {{0, 7}, 1}, {{7, 0}, -1}, {{0, 0}, 0},
                 {{-3, 0}, -1}, {{-3, 2}, -1}, {{4}, 0}, {{}, 0}};
    Lists list;
    for (const Case& c : cases)
    {
        // 99 is no case's expected value, so a call that leaves the result unwritten fails.
        int32_t result = 99;
        list.rewardSectionCompare(c.numbers, result);
        EXPECT_EQ(result, c.expected) << ::testing::PrintToString(c.numbers);
    }
}

// The bar and label of an instrument list, before and after a medal; no tab sound on opening.
TEST_F(ChallengeList, TheGuitarListCountsMedalRunsTiersAndOpensQuietly)
{
    world.completeTiers(*world.named("Medal Run"), 0);
    auto screen = open(Lists::kInstrument, 0);
    EXPECT_EQ(ratio(*screen), "1/3");
    ASSERT_NE(screen->progressBar(), nullptr);
    // The target is checked, not the current progress, because the bar moves towards its value by
    // animation.
    EXPECT_FLOAT_EQ(screen->progressBar()->animProgressTarget(), 1.0f / 3.0f);
    EXPECT_TRUE(world.sounds.empty());
    EXPECT_EQ(screen->title(), "Challenge Viewer");
    ASSERT_NE(screen->tab3View(), nullptr);
    EXPECT_EQ(screen->tab3View()->frame(), Kit::Rect(0, 374, 320, 100));
    EXPECT_EQ(screen->tabBarButtonCount(), 3); // ChallengeListTab3
    EXPECT_FALSE(screen->render3DBackground());
    // The cell drawing test below uses this same height for its content rectangle.
    EXPECT_EQ(screen->rowHeight(), 57);
}

// Fret Runner is a song without challenges, so the total is 0. The share must come out as 0 and
// not as 0 divided by 0, which would be NaN and fail both comparisons.
TEST_F(ChallengeList, AnEmptyListShowsZeroOfZeroAndAnEmptyBar)
{
    const Game::Data::SongDefinition* song = world.songs().getSong(world.songs().findSongIndex("Fret Runner"));
    auto screen = open(Lists::kSong, 0, song);
    EXPECT_EQ(screen->numberOfRows(0), 0);
    EXPECT_EQ(ratio(*screen), "0/0");
    EXPECT_EQ(screen->progressBar()->progress(), 0.0f);
    EXPECT_EQ(screen->progressBar()->animProgressTarget(), 0.0f);
}

// The four tabs over the general list (tab nib of four), with the Part's sections.
TEST_F(ChallengeList, TheFourTabOrdersOfTheGeneralList)
{
    // Completed before opening, so the medal tab moves Flash from the front of the A to Z order to
    // the end, under COMPLETE.
    world.complete(*world.named("Flash"));
    auto screen = open(Lists::kGeneral);
    EXPECT_EQ(screen->tabBarButtonCount(), 4);
    struct Case
    {
        void (Lists::*tab)();
        std::vector<std::string> expected;
    } cases[] = {
        // One section per instrument text; the one holding the last title Z to A first.
        {&Lists::VQTabBarButton1Click, {"SPECIAL: Flash", "SPECIAL: Power Hour", "SPECIAL: Short Tour"}},
        // Medal order, titles A to Z.
        {&Lists::VQTabBarButton2Click, {"NONE: Power Hour", "NONE: Short Tour", "COMPLETE: Flash"}},
        {&Lists::VQTabBarButton3Click, {"Career: Short Tour", "Skill: Flash", "Skill: Power Hour"}},
        {&Lists::VQTabBarButton4Click, {"SPECIAL: Flash", "SPECIAL: Power Hour", "SPECIAL: Short Tour"}},
    };
    for (const Case& c : cases)
    {
        // Cleared before each press, so the check below proves that one press gives exactly one
        // sound.
        world.sounds.clear();
        ((*screen).*c.tab)();
        EXPECT_EQ(rows(*screen), c.expected);
        EXPECT_EQ(world.sounds, std::vector<std::string>{"select"});
        EXPECT_TRUE(screen->sectionIndexTitles().empty());
    }
}

// The four tabs over a mixed list given to the screen: instrument sections, medals (a complete
// untiered challenge with gold), types, and instruments by their first title.
TEST_F(ChallengeList, TheFourTabOrdersOverGuitarAndSpecialChallenges)
{
    world.completeTiers(*world.named("Medal Run"), 0);
    world.complete(*world.named("Open and Shut"));
    auto screen = open(Lists::kGeneral);
    Shell::VQTableViewController::Entries mixed;
    for (const char* t : {"Short Tour", "Medal Run", "Open and Shut", "Flash"})
        mixed.push_back(std::make_shared<ChallengeEntry>(std::make_shared<Challenge>(world.named(t))));
    // Replaces the rows the general list gathered. The tab handlers sort and section what
    // entries() holds, so the expected rows come from these four.
    screen->entries() = mixed;
    struct Case
    {
        void (Lists::*tab)();
        // The first and last tabs agree here for different reasons. By last title, Short Tour
        // comes after Medal Run, so SPECIAL leads in Z to A order; by first title, Flash comes
        // before Medal Run, so SPECIAL leads again.
        std::vector<std::string> expected;
    } cases[] = {
        {&Lists::VQTabBarButton1Click,
         {"SPECIAL: Flash", "SPECIAL: Open and Shut", "SPECIAL: Short Tour", "GUITAR: Medal Run"}},
        {&Lists::VQTabBarButton2Click,
         {"NONE: Flash", "NONE: Short Tour", "BRONZE: Medal Run", "COMPLETE: Open and Shut"}},
        {&Lists::VQTabBarButton3Click,
         {"Career: Short Tour", "Skill: Flash", "Skill: Medal Run", "Song: Open and Shut"}},
        {&Lists::VQTabBarButton4Click,
         {"SPECIAL: Flash", "SPECIAL: Open and Shut", "SPECIAL: Short Tour", "GUITAR: Medal Run"}},
    };
    // The cases run on one screen, so each tab starts from the order the previous one left and
    // must not depend on it.
    for (const Case& c : cases)
    {
        ((*screen).*c.tab)();
        EXPECT_EQ(rows(*screen), c.expected);
    }
}

// An instrument list sections by the titles' first letters ("#" for the rest), in title order.
TEST_F(ChallengeList, AnInstrumentListSectionsByInitialLetter)
{
    auto screen = open(Lists::kInstrument, 0);
    Shell::VQTableViewController::Entries given;
    for (const char* t : {"The Climb", "Medal Run", "Flash", "Feel It"})
        given.push_back(std::make_shared<ChallengeEntry>(std::make_shared<Challenge>(world.named(t))));
    // The Climb is a bass challenge in a guitar list: sections follow the title alone. It files
    // under T, so a leading "The" counts.
    screen->entries() = given;
    screen->VQTabBarButton1Click();
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"F: Feel It", "F: Flash", "M: Medal Run", "T: The Climb"}));
}

TEST_F(ChallengeList, ASongsListPlaysItsPreviewAndListsItsChallenges)
{
    const Game::Data::SongDefinition* song = world.songs().getSong(world.songs().findSongIndex("Open Strings"));
    ASSERT_NE(song, nullptr);
    auto screen = open(Lists::kSong, 0, song);
    // Guards the two indexed reads below; further messages may follow, but these two must come
    // first and in this order.
    ASSERT_GE(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[0], "24,0,4");
    EXPECT_EQ(world.posted[1], "23,3,0");
    // The gatherer returns Open and Shut first; the opened screen has already sorted the rows by
    // title.
    EXPECT_EQ(rows(*screen), (std::vector<std::string>{"SPECIAL: Feel It", "SPECIAL: Open and Shut"}));
    EXPECT_EQ(ratio(*screen), "0/2");
    EXPECT_EQ(screen->tabBarButtonCount(), 4);
}

// A row opens the details (made by class name) with play on, rewards off and music on.
TEST_F(ChallengeList, ARowOpensTheDetailsOfItsChallenge)
{
    auto screen = open(Lists::kInstrument, 0);
    // Drops anything recorded while opening, so the first sound read at the end belongs to the
    // row.
    world.sounds.clear();
    screen->didSelectRow(*screen->tableView(), {0, 0});
    world.passSeconds(1);
    auto details = std::dynamic_pointer_cast<ChallengeDetailsViewController>(world.top());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->challenge().title(), "Medal Run");
    EXPECT_TRUE(details->playButtonEnabled());
    EXPECT_FALSE(details->rewardButtonsEnabled());
    EXPECT_TRUE(details->playBackgroundMusic());
    EXPECT_EQ(details->nibName(), "ChallengeDetails");
    EXPECT_EQ(world.sounds.front(), "select");
}

// Two tiers are earned while the details cover the list. The same list object must then go from
// 0/3 to 2/3 when the details are popped.
TEST_F(ChallengeList, ReturningAfterAMedalShowsTheNewCount)
{
    auto screen = open(Lists::kInstrument, 0);
    EXPECT_EQ(ratio(*screen), "0/3");
    screen->didSelectRow(*screen->tableView(), {0, 0});
    world.passSeconds(1);
    world.completeTiers(*world.named("Medal Run"), 1);
    world.navigation->popViewController(false);
    world.passSeconds(1);
    EXPECT_EQ(ratio(*screen), "2/3");
}

// The row's drawing: the completion mark at (7, 5) and the medal slots at x 210 + n x width.
TEST_F(ChallengeList, CellMedalsSitAt210PlusTheirWidthPerSlot)
{
    Game::Data::ChallengeDesc* medal = world.named("Medal Run");
    ASSERT_NE(medal, nullptr);
    auto challenge = std::make_shared<Challenge>(medal);
    ChallengeSelectionCell cell;
    cell.setChallenge(challenge);
    // Draws the cell into a new display list and keeps only the image commands, as image and
    // origin. The inner block ends the context before the commands are read.
    auto drawn = [&cell]() {
        Kit::DisplayList list;
        {
            Kit::DrawContext context(list);
            cell.drawContentView(context, Kit::Rect(0, 0, 320, 57));
        }
        std::vector<std::pair<const Kit::KitImage*, Kit::Point>> images;
        for (const Kit::DrawCommand& c : list.commands())
            if (c.kind == Kit::DrawCommand::Kind::Image && c.image)
                images.push_back({c.image, c.rect.origin});
        return images;
    };
    // Images are compared by pointer, so this relies on imageNamed() giving the cell and the test
    // the same object for one name.
    auto at = [](const char* name, float x, float y) {
        return std::pair<const Kit::KitImage*, Kit::Point>{Shell::imageNamed(name).get(), Kit::Point{x, y}};
    };
    // Slots are one bronze image apart: with a width of 20 they would sit at x 210, 230 and 250.
    const float w = Shell::imageNamed("Bronze_Sm.png")->size().width;
    auto has = [&](const std::vector<std::pair<const Kit::KitImage*, Kit::Point>>& images,
                   const std::pair<const Kit::KitImage*, Kit::Point>& one) {
        return std::find(images.begin(), images.end(), one) != images.end();
    };
    struct Case
    {
        int32_t tiers; // completed up to, -1 none
        std::vector<const char*> slots;
        const char* mark;
    } cases[] = {
        {-1, {"MedalCheckHolder_Sm.png", "MedalCheckHolder_Sm.png", "MedalCheckHolder_Sm.png"}, "CheckMark_Sm_Off.png"},
        {0, {"Bronze_Sm.png", "MedalCheckHolder_Sm.png", "MedalCheckHolder_Sm.png"}, "CheckMark_Sm_Off.png"},
        {1, {"Bronze_Sm.png", "Silver_Sm.png", "MedalCheckHolder_Sm.png"}, "CheckMark_Sm_Off.png"},
        {2, {"Bronze_Sm.png", "Silver_Sm.png", "Gold_Sm.png"}, "CheckMark_Sm.png"},
    };
    // The cases must run in rising order: progress adds up on the one challenge, and -1 completes
    // nothing rather than clearing anything.
    for (const Case& c : cases)
    {
        if (c.tiers >= 0)
            world.completeTiers(*medal, c.tiers);
        const auto images = drawn();
        for (int32_t n = 0; n < 3; ++n)
            EXPECT_TRUE(has(images, at(c.slots[size_t(n)], 210 + float(n) * w, 24))) << c.tiers << " slot " << n;
        EXPECT_TRUE(has(images, at(c.mark, 7, 5))) << c.tiers;
    }
    // An untiered challenge draws no medals; a cell without one only its background.
    cell.setChallenge(std::make_shared<Challenge>(world.named("Flash")));
    for (const auto& [image, origin] : drawn())
        EXPECT_NE(image, Shell::imageNamed("MedalCheckHolder_Sm.png").get());
    // A null challenge is allowed and must also clear what the previous challenge left in the
    // cell.
    cell.setChallenge(nullptr);
    EXPECT_EQ(drawn().size(), 1u);
}

} // namespace
} // namespace Vyx::Play
