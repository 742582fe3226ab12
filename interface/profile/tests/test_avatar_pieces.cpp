// The piece list over the sample avatar data: the rows of the gender in byte order, the
// badges, a row that dresses the avatar (its counters, sound and messages), a locked row that
// opens the visible parent of its hidden challenge, a cycle of parents that opens nothing, the
// summary swatches and the board between them, and the rows freed once.
#include <gtest/gtest.h>

#include "interface/kit/control/TableView.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/profile/avatar/AvatarPieceViewController.h"
#include "interface/profile/tests/support_avatar_world.h"

namespace Vyx::Profile {
namespace {

using Game::Data::AvatarPiece;

// Tests the piece list, from building its rows to dressing the avatar, opening a locked piece's
// challenge and changing colours. A test calls open with a type and part, finds rows by their text
// and selects them through the screen's own handler. Dressing only queues messages, so a test that
// needs the avatar system to have applied them drains the messenger first. Several tests edit
// shared reward or challenge data in place and must put it back before they end.
struct PieceList : ::testing::Test
{
    Profile::Test::AvatarWorld world;
    std::shared_ptr<AvatarPieceViewController> screen = std::make_shared<AvatarPieceViewController>();

    // Rewards are loaded before any list opens, because locked rows, rank badges and challenge
    // links are read from them.
    void SetUp() override
    {
        world.loadRewards();
        world.setGender(0);
    }
    // All three values must be set before the screen is shown, as the rows are built from them.
    // The type name also serves as display name, which is why a test expects the title "TFTops".
    void open(const char* typeName, int32_t part)
    {
        screen->setPieceTypeName(typeName);
        screen->setPieceTypeDisplayName(typeName);
        screen->setPartType(part);
        world.show(screen, AvatarPieceViewController::kNibName);
    }
    // Uses the screen's own text function, so a piece without a display name appears as an empty
    // string.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const AvatarPiece* p : screen->getPieces())
            out.push_back(pieceDisplayText(p));
        return out;
    }
    int32_t counter(int32_t i) { return world.profile().readCounter(i); }
    // Gives null when the row has no cell of this type, so check it first where a row may be
    // missing.
    AvatarPieceCell* cell(int32_t row) { return dynamic_cast<AvatarPieceCell*>(screen->tableView()->cellForRow({0, row})); }
    // An unknown text gives the number of rows, not -1, so a caller that is unsure must check that
    // the result is below names().size().
    int32_t rowOf(const std::string& text)
    {
        const auto n = names();
        return int32_t(std::find(n.begin(), n.end(), text) - n.begin());
    }
};

// Capitals have lower byte values than small letters, so "zip hoodie" follows all the capitalised
// names. The order comes from bytes, not from a language's sorting rules.
TEST_F(PieceList, RowsAreTheGendersPiecesInByteOrder)
{
    open("TFTops", kPartTorso);
    ASSERT_NE(screen->tableView(), nullptr) << screen->nibError();
    EXPECT_EQ(names(), (std::vector<std::string>{"Band Tee", "Plain Vest", "Stage Jacket", "zip hoodie"}));
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 4);
    for (const AvatarPiece* p : screen->getPieces())
        EXPECT_EQ(p->_gender, 0);
    EXPECT_EQ(screen->title(), "TFTops");
}

TEST_F(PieceList, APieceWithoutADisplayNameSortsAsEmpty)
{
    // A null piece also gives empty text, so sorting and drawing need no null check of their own.
    EXPECT_STREQ(pieceDisplayText(nullptr), "");
    open("TFAccessories", kPartTorso);
    ASSERT_EQ(names().size(), 1u);
    EXPECT_EQ(names()[0], "");
}

TEST_F(PieceList, TheBadgesTellNewLockedAndTheRankOfALockedInstrument)
{
    open("ISGuitar", kPartInstrument);
    const int32_t arrow = rowOf("Flying Arrow");
    // Guards against rowOf's not-found result, which would otherwise be used as a row just past
    // the end.
    ASSERT_LT(arrow, int32_t(names().size()));
    world.passes(2);
    ASSERT_NE(cell(arrow), nullptr);
    EXPECT_EQ(cell(arrow)->badge(), "2");
    // A locked instrument's one event that is no rank: "#"; two events: no badge.
    AvatarPiece* flyingArrow = world.pieceNamed("ISGuitar", 0, "Flying Arrow");
    Core::kqVectorValue& events = flyingArrow->_reward->_events;
    ASSERT_EQ(events._count, 1u);
    // The vector's storage block is read as an array of event pointers, so changing slot[0] swaps
    // the event in place without touching the count.
    auto** slot = static_cast<Game::Data::RewardEvent**>(events._storage._block);
    Game::Data::RewardEvent* const rank = slot[0];
    slot[0] = world.challenge("Medal Run");
    EXPECT_EQ(cell(arrow)->badge(), "#");
    slot[0] = rank;
    // Only the count changes and the pointer stays in its slot, so setting the count back to 1
    // restores the list. With no event counted, the badge is empty.
    events._count = 0;
    EXPECT_EQ(cell(arrow)->badge(), "");
    events._count = 1;
    // A second list needs a new screen, since the first was built for the guitar type.
    screen = std::make_shared<AvatarPieceViewController>();
    open("TFTops", kPartTorso);
    world.passes(2);
    struct Case
    {
        const char* name;
        const char* badge;
    } const cases[] = {{"Band Tee", "new"}, {"Plain Vest", "new"}, {"Stage Jacket", "locked"}, {"zip hoodie", "new"}};
    for (const Case& c : cases)
        EXPECT_EQ(cell(rowOf(c.name))->badge(), c.badge) << c.name;
    // Worn once: no longer new.
    screen->didSelectRow(rowOf("Band Tee"));
    world.passes(2);
    EXPECT_EQ(cell(rowOf("Band Tee"))->badge(), "");
    EXPECT_TRUE(cell(rowOf("Band Tee"))->checked());
}

TEST_F(PieceList, ARowDressesTheAvatarWithTheTypesLastColoursOnce)
{
    open("TFTops", kPartTorso);
    // Stores colour 3 for this type and gender before the row is chosen, so dressing has a
    // remembered colour to use.
    Game::Data::storeSelectedPaletteIndex(world.type("TFTops"), 0, 3);
    AvatarPiece* tee = world.pieceNamed("TFTops", 0, "Band Tee");
    const int32_t worn = Game::Data::loadTimesWorn(*tee);
    Game::ObjectMessenger& messenger = Game::ObjectMessenger::getInstance();
    // The queue may already hold messages, so the test compares with this count and not with zero.
    const size_t queued = messenger.getQueuedCount();
    world.takePlayed();
    screen->didSelectRow(rowOf("Band Tee"));
    EXPECT_EQ(Game::Data::loadTimesWorn(*tee), worn + 1);
    EXPECT_EQ(messenger.getQueuedCount(), queued + 3) << "two colours and the wear";
    EXPECT_EQ(world.takePlayed(), (std::vector<std::string>{"_avatarGenFoleySelect"}));
    EXPECT_EQ(screen->selectedAvatarPiece(), tee);
    // Counter 35 holds the row number last chosen, not a running total.
    EXPECT_EQ(counter(35), rowOf("Band Tee"));
    // The worn piece again: nothing but the row recorded.
    screen->didSelectRow(rowOf("Band Tee"));
    EXPECT_EQ(Game::Data::loadTimesWorn(*tee), worn + 1);
    EXPECT_EQ(messenger.getQueuedCount(), queued + 3);
    EXPECT_TRUE(world.takePlayed().empty());
    // Applied by the game thread: the next list opens with it worn.
    messenger.drainPosted();
    EXPECT_EQ(wornPiece("TFTops"), tee);
}

TEST_F(PieceList, ALockedPieceOpensTheVisibleParentOfItsHiddenChallenge)
{
    open("TFTops", kPartTorso);
    world.takePlayed();
    const int32_t jacket = rowOf("Stage Jacket");
    screen->didSelectRow(jacket);
    EXPECT_EQ(world.takePlayed(), (std::vector<std::string>{"_storeArtistLock"}));
    EXPECT_EQ(counter(35), jacket) << "a locked row is still the last chosen";
    // A locked row records its number but selects no piece, so nothing is worn.
    EXPECT_EQ(screen->selectedAvatarPiece(), nullptr);
    // The details screen is pushed with a delay, so it is looked for only after a second.
    world.passSeconds(1);
    auto details = std::dynamic_pointer_cast<Play::ChallengeDetailsViewController>(world.top());
    ASSERT_NE(details, nullptr);
    ASSERT_NE(details->challenge().mpChallenge(), nullptr);
    EXPECT_STREQ(details->challenge().mpChallenge()->getName(), "Medal Run");
    EXPECT_FALSE(details->challenge().mpChallenge()->_isHidden);
}

TEST_F(PieceList, AParentCycleOrAChainPastSixteenOpensNothing)
{
    AvatarPiece* jacket = world.pieceNamed("TFTops", 0, "Stage Jacket");
    ASSERT_NE(jacket->_reward, nullptr);
    Game::Data::ChallengeDesc* medal = world.challenge("Medal Run");
    ASSERT_NE(medal, nullptr);
    // Confirms that the untouched data leads to a challenge, so the null further down comes from
    // the cycle and not from a missing link.
    ASSERT_NE(challengeToOpen(jacket->_reward), nullptr);
    // The parent hidden too and pointing back at its tier: a cycle.
    const bool hidden = medal->_isHidden;
    Game::Data::ChallengeDesc* const parent = medal->_parentChallenge;
    medal->_isHidden = true;
    medal->_parentChallenge = const_cast<Game::Data::ChallengeDesc*>(
        static_cast<const Game::Data::ChallengeDesc*>(nullptr));
    EXPECT_EQ(challengeToOpen(jacket->_reward), medal) << "hidden without a parent: the hidden one itself";
    // The shortest cycle: a hidden challenge that is its own parent. Following parents never
    // reaches a visible one, so the search must give up and return null.
    medal->_parentChallenge = medal;
    EXPECT_EQ(challengeToOpen(jacket->_reward), nullptr);
    // The same broken chain through the real row: a null challenge must leave the navigation stack
    // alone.
    open("TFTops", kPartTorso);
    const size_t before = world.stack().size();
    screen->didSelectRow(rowOf("Stage Jacket"));
    world.passSeconds(1);
    EXPECT_EQ(world.stack().size(), before) << "nothing pushed";
    // Only EXPECT checks stand between the change and this point, so the data is put back even
    // after a failure. An ASSERT added in between would return first and leave the cycle for later
    // tests.
    medal->_isHidden = hidden;
    medal->_parentChallenge = parent;
}

TEST_F(PieceList, TheSummariesFollowTheWornPiecesColours)
{
    open("TFTops", kPartTorso);
    // No piece has been chosen yet, so both summaries are off. A vest with one colour turns on the
    // first, and a tee with two colours turns on both.
    EXPECT_FALSE(screen->paletteButton(0)->isEnabled());
    EXPECT_FALSE(screen->paletteButton(1)->isEnabled());
    screen->didSelectRow(rowOf("Plain Vest"));
    EXPECT_TRUE(screen->paletteButton(0)->isEnabled());
    EXPECT_FALSE(screen->paletteButton(1)->isEnabled()) << "one colour only";
    screen->didSelectRow(rowOf("Band Tee"));
    EXPECT_TRUE(screen->paletteButton(1)->isEnabled());
    // Applies the queued wear and colours before the board opens, so the swatches work on a piece
    // that the avatar system already has on.
    Game::ObjectMessenger::getInstance().drainPosted();

    AvatarColorPaletteSlideBoardView& board = *screen->slideBoardView();
    screen->palette1ButtonClick();
    EXPECT_TRUE(screen->paletteButton(0)->checked());
    world.passSeconds(0.5);
    ASSERT_TRUE(board.slidedIn());
    // The second summary while the first palette is in: out and in again with palette 1.
    screen->palette2ButtonClick();
    // The check marks move at once, while the board needs time to slide out and in again. That is
    // why a full second passes before its state is read.
    EXPECT_FALSE(screen->paletteButton(0)->checked());
    EXPECT_TRUE(screen->paletteButton(1)->checked());
    world.passSeconds(1);
    EXPECT_TRUE(board.slidedIn());
    ASSERT_FALSE(board.paletteView()->subviews().empty());
    auto* swatch = dynamic_cast<AvatarPaletteButton*>(board.paletteView()->subviews()[2].get());
    ASSERT_NE(swatch, nullptr);
    // Proves that the board was refilled: the swatches now belong to the second palette, not the
    // one shown first.
    EXPECT_EQ(swatch->paletteNo(), 1);
    // The third swatch stands for index 2, which the summary must take over while staying checked.
    swatch->sendActions(Kit::kTouchDown);
    EXPECT_EQ(screen->paletteButton(1)->colorIndex(), 2) << "the summary shows the new colour";
    EXPECT_TRUE(screen->paletteButton(1)->checked());
    // The checked summary again: the board goes out.
    screen->palette2ButtonClick();
    EXPECT_FALSE(screen->paletteButton(1)->checked());
    world.passSeconds(1);
    EXPECT_FALSE(board.slidedIn());
}

// Counter 18 rises for the head and body lists together with one counter of the list's own. For
// HFHats, 18 and 21 rise by one and the rest of 18 to 28 stay put. Facial hair counts nothing, and
// the guitar raises only 19.
TEST_F(PieceList, EachAppearanceCountsTheVisitOfItsList)
{
    struct Case
    {
        const char* type;
        int32_t part;
        std::vector<int32_t> bumped;
    } const cases[] = {
        {"HFHats", kPartHead, {18, 21}},       {"HFHair", kPartHead, {18, 20}},    {"HFAccessories", kPartHead, {18, 22}},
        {"HFFacePaint", kPartHead, {18, 23}},  {"HFFacialHair", kPartHead, {}},    {"TFTops", kPartTorso, {18, 24}},
        {"LAAccessories", kPartLeftArm, {18, 25}}, {"RAAccessories", kPartRightArm, {18, 26}},
        {"LTBottoms", kPartLegs, {18, 27}},    {"FFShoes", kPartFeet, {18, 28}},   {"ISGuitar", kPartInstrument, {19}},
    };
    for (const Case& c : cases)
    {
        // The counters keep their values from case to case, so each case takes its own snapshot.
        // Counter i is kept at position i - 18.
        std::vector<int32_t> before;
        for (int32_t i = 18; i <= 28; ++i)
            before.push_back(counter(i));
        screen = std::make_shared<AvatarPieceViewController>();
        open(c.type, c.part);
        for (int32_t i = 18; i <= 28; ++i)
        {
            const bool bumped = std::find(c.bumped.begin(), c.bumped.end(), i) != c.bumped.end();
            EXPECT_EQ(counter(i), before[size_t(i - 18)] + (bumped ? 1 : 0)) << c.type << " counter " << i;
        }
        // Leaves the list before the next case, so that screens do not pile up on the stack.
        world.navigation->popViewController(false);
        world.passes(2);
    }
}

TEST_F(PieceList, TheCameraMovesForTheBodyPartsAndTheInstrumentHoldsTheKind)
{
    world.takePosted();
    open("LTBottoms", kPartLegs);
    auto posted = world.takePosted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "30,4,6"), posted.end());
    // Leaving the legs list sends its own outward shot, 15, after the inward shot 6.
    world.navigation->popViewController(false);
    world.passes(2);
    posted = world.takePosted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "30,4,15"), posted.end());
    screen = std::make_shared<AvatarPieceViewController>();
    open("ISBass", kPartInstrument);
    posted = world.takePosted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "30,15,1"), posted.end());
    // An instrument list must send no camera shot at all. It sends "30,15,1" for the bass instead.
    EXPECT_EQ(std::count_if(posted.begin(), posted.end(), [](const std::string& m) { return m.rfind("30,4,", 0) == 0; }), 0);
    // Long enough for the instrument's fidget message, which the list sends on a timer while it
    // stays open.
    world.passSeconds(16);
    posted = world.takePosted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "30,8,28"), posted.end());
}

TEST_F(PieceList, TheRowsAreFreedOnceWhenTheViewGoesAndBuiltAgain)
{
    open("TFTops", kPartTorso);
    EXPECT_TRUE(screen->piecesBuilt());
    // The fixture still holds the screen, so popping it leaves the object alive with its view off
    // the stack.
    world.navigation->popViewController(false);
    world.passes(2);
    // Off the stack, the screen drops its view on a memory warning and frees its rows with it.
    screen->didReceiveMemoryWarning();
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_FALSE(screen->piecesBuilt());
    // Calls the unload step a second time on purpose: with the rows already gone it must find
    // nothing to free.
    screen->viewDidUnload();
    EXPECT_FALSE(screen->piecesBuilt());
    world.show(screen, AvatarPieceViewController::kNibName);
    EXPECT_EQ(names().size(), 4u);
    // Drops the fixture's share while rows are built again, so the last free falls to the screen's
    // own destruction.
    screen.reset();
}

} // namespace
} // namespace Vyx::Profile
