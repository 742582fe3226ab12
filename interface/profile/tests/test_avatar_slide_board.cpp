// The slide boards over the sample avatar data: the swatches four a row (the ninth of palette
// 0 at (10, 83)), the checked entry, the press that colours the worn piece or only checks,
// indices and palettes past the lists, the female head shapes numbered among themselves, and
// a slide-out that brings the queued palette in.
#include <gtest/gtest.h>

#include "game/core/ObjectMessenger.h"
#include "interface/profile/avatar/AvatarSlideBoard.h"
#include "interface/profile/avatar/AvatarUIViewController.h"
#include "interface/profile/tests/support_avatar_world.h"

namespace Vyx::Profile {
namespace {

using Game::Data::AvatarPiece;
using Game::Data::AvatarPieceType;

// Keeps each changed button in the order told and counts the closes. The pointers are not owning,
// so they are compared by address with the buttons of a board that is still set up.
struct Listener : AvatarSlideBoardDelegate
{
    void paletteChanged(Kit::Button* button) override { changed.push_back(button); }
    void slideInButtonClicked() override { ++closes; }
    std::vector<Kit::Button*> changed;
    int closes = 0;
};

// Each test sets gender, worn piece and stored index through the world first, then builds a board
// with make() and presses its buttons as a finger would.
struct SlideBoard : ::testing::Test
{
    Profile::Test::AvatarWorld world;
    Listener listener;

    // Frame, nib, delegate and type name are set before the board joins the window. The type name
    // counts for the colour board alone; the head shape board is made without one.
    template <class Board> std::shared_ptr<Board> make(const char* typeName = nullptr)
    {
        auto board = std::make_shared<Board>();
        // The board starts where a slide-out leaves it, so a slide-in has its full way to go.
        board->setFrame(Kit::Rect(AvatarSlideBoardView::kOutX, 100, 320, 250));
        board->awakeFromNib();
        board->setDelegate(&listener);
        // A plain if would have to compile for each Board, also for one with no
        // setPieceTypeName(); if constexpr drops the call there.
        if constexpr (std::is_same_v<Board, AvatarColorPaletteSlideBoardView>)
            board->setPieceTypeName(typeName);
        world.window.addSubview(board);
        return board;
    }
    // Picks the subviews of one button class in the order the palette view holds them and passes
    // over the others. The result goes stale with the next setupPalette(), which replaces the
    // buttons, so collect again after it.
    template <class Button> std::vector<Button*> buttons(AvatarSlideBoardView& board)
    {
        std::vector<Button*> out;
        for (const auto& v : board.paletteView()->subviews())
            if (auto* b = dynamic_cast<Button*>(v.get()))
                out.push_back(b);
        return out;
    }
    AvatarPieceType& type(const char* name) { return world.type(name); }
    void wear(AvatarPiece* piece) { world.wear(piece); }
    AvatarPiece* pieceOf(const char* typeName, int32_t gender, int32_t nth = 0) { return world.pieceOf(typeName, gender, nth); }
    // Returns void because ASSERT_EQ needs that. A failure here ends the helper only, not the test
    // that called it.
    void setGender(int32_t gender)
    {
        world.setGender(gender);
        ASSERT_EQ(playerGender(), gender);
    }
};

// The places step by 48 across and 40 down from (10, 3). Entry 5 is column 1 of row 1, so (58,
// 43); entry 8 is column 0 of row 2, so (10, 3 + 80). The swatches are 64 wide on a step of 48, so
// neighbours overlap by 16.
TEST_F(SlideBoard, NineSwatchesGoFourARowAndTheChosenOneIsChecked)
{
    ASSERT_EQ(paletteSize(0), 9);
    // Stored ahead of the setup, which takes the entry to check from here.
    Game::Data::storeSelectedPaletteIndex(type("TFTops"), 0, 5);
    auto board = make<AvatarColorPaletteSlideBoardView>("TFTops");
    board->setupPalette(0);
    const auto swatches = buttons<AvatarPaletteButton>(*board);
    ASSERT_EQ(swatches.size(), 9u);
    const Kit::Point expected[] = {{10, 3}, {58, 3}, {106, 3}, {154, 3}, {10, 43}, {58, 43}, {106, 43}, {154, 43}, {10, 83}};
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(swatches[i]->frame().origin, expected[i]) << i;
        EXPECT_EQ(swatches[i]->frame().size.width, 64) << i;
        EXPECT_EQ(swatches[i]->colorIndex(), int64_t(i));
        // The label counts from 1, the colour index from 0.
        EXPECT_EQ(swatches[i]->labelNo(), int32_t(i + 1));
        EXPECT_EQ(swatches[i]->checked(), i == 5) << i;
        EXPECT_TRUE(swatches[i]->isExclusiveTouch());
    }
    // Set up again: the old swatches go.
    board->setupPalette(1);
    // Swatches left from palette 0 would add nine to this count.
    EXPECT_EQ(buttons<AvatarPaletteButton>(*board).size(), size_t(paletteSize(1)));
}

// One board serves all the cases, so each setup also has to clear what the case before left.
// Palette 0 has entries 0 to 8, which makes 9 the first index past it; 0xFFFFFFFF would be -1 if
// it were read as signed.
TEST_F(SlideBoard, PalettesAndIndicesPastTheListsShowAnEmptyBoardAndCheckNothing)
{
    auto board = make<AvatarColorPaletteSlideBoardView>("TFTops");
    struct Case
    {
        int32_t palette;
        uint32_t selected;
        size_t swatches;
    } const cases[] = {{0, 9, 9}, {0, 0xFFFFFFFFu, 9}, {1, 400, size_t(paletteSize(1))}, {5, 0, 0}, {-1, 0, 0}, {1000, 0, 0}};
    for (const Case& c : cases)
    {
        // Palette 1 keeps its index in slot 1 of the type, the other palettes in slot 0; the press
        // tests read the same slots back.
        Game::Data::storeSelectedPaletteIndex(type("TFTops"), c.palette == 1 ? 1 : 0, c.selected);
        board->setupPalette(c.palette);
        const auto swatches = buttons<AvatarPaletteButton>(*board);
        // For a palette that does not exist this is the whole check, as the loop below has nothing
        // to run over.
        EXPECT_EQ(swatches.size(), c.swatches) << c.palette;
        for (AvatarPaletteButton* b : swatches)
            EXPECT_FALSE(b->checked()) << c.palette << " " << c.selected;
    }
    // A summary swatch of an entry past the palette draws, unfilled.
    AvatarPaletteButton summary;
    // Entry 99 has no colour, as swatchColour() confirms below, yet the button must still have an
    // image for its normal state.
    summary.setPaletteNo(0, 1, 99, false, true);
    EXPECT_NE(summary.imageForState(Kit::kStateNormal), nullptr);
    Kit::Colour colour;
    EXPECT_FALSE(swatchColour(0, 99, colour));
    EXPECT_FALSE(swatchColour(9, 0, colour));
    // Entry 8 is the last of the nine, so the limit is tested from both sides of the list: 8 gives
    // a colour, 99 does not.
    EXPECT_TRUE(swatchColour(0, 8, colour));
}

TEST_F(SlideBoard, APressColoursTheWornPieceAndRecordsTheEntry)
{
    // The gender comes first, because the tee is looked up among the pieces of gender 0 and then
    // worn.
    setGender(0);
    AvatarPiece* tee = pieceOf("TFTops", 0);
    ASSERT_NE(tee, nullptr);
    wear(tee);
    ASSERT_EQ(wornPiece("TFTops"), tee);
    // Entry 0 is the known start, so that the press on entry 3 is a real change and the check has
    // to move.
    Game::Data::storeSelectedPaletteIndex(type("TFTops"), 0, 0);
    auto board = make<AvatarColorPaletteSlideBoardView>("TFTops");
    board->setupPalette(0);
    auto swatches = buttons<AvatarPaletteButton>(*board);
    Game::ObjectMessenger& messenger = Game::ObjectMessenger::getInstance();
    // The messenger is one instance for the whole process and may already hold messages, for
    // example from wearing the tee, so only the growth is compared.
    const size_t queued = messenger.getQueuedCount();
    swatches[3]->sendActions(Kit::kTouchDown);
    EXPECT_EQ(world.takePlayed(), (std::vector<std::string>{"_postGameCounterNonLoop"}));
    EXPECT_TRUE(swatches[3]->checked());
    EXPECT_FALSE(swatches[0]->checked());
    EXPECT_EQ(Game::Data::loadSelectedPaletteIndex(type("TFTops"), 0), 3u);
    EXPECT_EQ(messenger.getQueuedCount(), queued + 1) << "one colour message for the game thread";
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(listener.changed[0], swatches[3]);
    // The checked swatch again: the press sound, nothing else.
    swatches[3]->sendActions(Kit::kTouchDown);
    // takePlayed() also empties the list: one sound here means one for this second press, not two
    // since the start.
    EXPECT_EQ(world.takePlayed(), (std::vector<std::string>{"_postGameCounterNonLoop"}));
    EXPECT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(messenger.getQueuedCount(), queued + 1);
}

// The press checks the swatch and tells the delegate, but with no piece to colour it queues no
// message and stores no index. Slot 1 is set to 0 beforehand, so a stored 2 would show.
TEST_F(SlideBoard, WithNothingOfTheTypeWornAPressOnlyChecks)
{
    ASSERT_EQ(wornPiece("LAAccessories"), nullptr);
    Game::Data::storeSelectedPaletteIndex(type("LAAccessories"), 1, 0);
    auto board = make<AvatarColorPaletteSlideBoardView>("LAAccessories");
    board->setupPalette(1);
    const size_t queued = Game::ObjectMessenger::getInstance().getQueuedCount();
    auto swatches = buttons<AvatarPaletteButton>(*board);
    swatches[2]->sendActions(Kit::kTouchDown);
    EXPECT_TRUE(swatches[2]->checked());
    EXPECT_EQ(Game::Data::loadSelectedPaletteIndex(type("LAAccessories"), 1), 0u);
    EXPECT_EQ(Game::ObjectMessenger::getInstance().getQueuedCount(), queued);
    EXPECT_EQ(listener.changed.size(), 1u);
}

// No piece is worn by this test, yet these two types send a message and store the index, unlike
// the accessory type above. Both keep it in slot 0, although their palettes are 2 and 3.
TEST_F(SlideBoard, TheEyeAndSkinBoardsSendTheirColourAndKeepTheIndex)
{
    for (auto [name, palette] : {std::pair{"Genetic_EyeColor", 2}, std::pair{"Genetic_SkinColor", 3}})
    {
        auto board = make<AvatarColorPaletteSlideBoardView>(name);
        board->setupPalette(palette);
        // Counted after the setup, so the one message more comes from the press.
        const size_t queued = Game::ObjectMessenger::getInstance().getQueuedCount();
        auto swatches = buttons<AvatarPaletteButton>(*board);
        ASSERT_GE(swatches.size(), 3u) << name;
        swatches[2]->sendActions(Kit::kTouchDown);
        EXPECT_EQ(Game::Data::loadSelectedPaletteIndex(type(name), 0), 2u) << name;
        EXPECT_EQ(Game::ObjectMessenger::getInstance().getQueuedCount(), queued + 1) << name;
    }
}

// A head carries two numbers: its label counts the shapes shown, its headShapeNo is the place in
// the type's list of both genders. Were the females at 4, 5 and 7, the third would have label 3
// and shape 7.
TEST_F(SlideBoard, FemaleHeadShapesAreNumberedAmongThemselvesAndKeepTheirIndex)
{
    setGender(1);
    const AvatarPieceType& shapes = type("Genetic_HeadShape");
    AvatarPiece* second = pieceOf("Genetic_HeadShape", 1, 1);
    wear(second);
    auto board = make<AvatarHeadShapePaletteSlideBoardView>();
    board->setupPalette(0);
    const auto heads = buttons<AvatarHeadShapePaletteButton>(*board);
    std::vector<int32_t> females;
    for (int32_t i = 0; i < shapes.getPieceCount(); ++i)
        if (shapes.getPiece(i)->_gender == 1)
            females.push_back(i);
    ASSERT_EQ(heads.size(), females.size());
    ASSERT_GE(heads.size(), 3u);
    // Two heads a row, 100 apart across and 74 down, so the third (k = 2) starts the second row at
    // (33, 104).
    const Kit::Point places[] = {{33, 30}, {133, 30}, {33, 104}, {133, 104}};
    for (size_t k = 0; k < heads.size(); ++k)
    {
        EXPECT_EQ(heads[k]->labelNo(), int32_t(k + 1));
        EXPECT_EQ(heads[k]->headShapeNo(), females[k]);
        EXPECT_EQ(heads[k]->frame().origin, places[k]);
        // Compared by piece and not by number, so exactly the worn second female shape is checked.
        EXPECT_EQ(heads[k]->checked(), shapes.getPiece(females[k]) == second) << k;
    }
    const size_t queued = Game::ObjectMessenger::getInstance().getQueuedCount();
    heads[0]->sendActions(Kit::kTouchDown);
    EXPECT_TRUE(heads[0]->checked());
    EXPECT_FALSE(heads[1]->checked());
    // Both colours (the second piece layer only where it has one) and the wear.
    EXPECT_GE(Game::ObjectMessenger::getInstance().getQueuedCount(), queued + 2);
    EXPECT_EQ(listener.changed.size(), 1u);
}

// The test calls slideIn() once. The second way in is started by the slide-out itself, when it
// finds a palette queued.
TEST_F(SlideBoard, ASlideOutWithAQueuedPaletteSlidesBackInWithIt)
{
    auto board = make<AvatarColorPaletteSlideBoardView>("TFTops");
    board->setupPalette(0);
    board->slideIn();
    EXPECT_TRUE(board->sliding());
    world.passSeconds(0.5);
    EXPECT_TRUE(board->slidedIn());
    EXPECT_FALSE(board->sliding());
    EXPECT_EQ(board->frame().origin.x, 0);
    // Queued before the slide-out, which takes it and sets it back to -1; the visible board keeps
    // palette 0 until then.
    board->setNextPaletteNo(1);
    board->slideOut();
    world.passSeconds(0.35);
    EXPECT_TRUE(board->sliding());
    world.passSeconds(0.5);
    EXPECT_TRUE(board->slidedIn());
    EXPECT_EQ(board->nextPaletteNo(), -1);
    // The swatches were built again for palette 1 on the way, not just moved.
    EXPECT_EQ(buttons<AvatarPaletteButton>(*board).front()->paletteNo(), 1);
    // Without one it stays out; its close tab tells the screen.
    board->slideInButtonClick();
    EXPECT_EQ(world.takePlayed().back(), "_UIBack");
    // The count runs over the whole test, so the slideOut() call above did not tell the delegate;
    // the close tab does.
    EXPECT_EQ(listener.closes, 1);
    world.passSeconds(0.5);
    EXPECT_FALSE(board->slidedIn());
    EXPECT_FALSE(board->sliding());
    EXPECT_EQ(board->frame().origin.x, AvatarSlideBoardView::kOutX);
}

} // namespace
} // namespace Vyx::Profile
