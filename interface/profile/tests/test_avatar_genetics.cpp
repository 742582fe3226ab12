// The genetics screen over the sample avatar data: the trait rows, the camera shots a sequence
// of rows sends, a row tapped again, the summaries and the colour indices kept per gender, and
// the gender switch (its messages in order, the cover until 1.5 s after "GenderSelected").
#include <gtest/gtest.h>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/TableView.h"
#include "interface/profile/avatar/AvatarGeneticViewController.h"
#include "interface/profile/tests/support_avatar_world.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GameNotifications.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/save/ShellSaveStore.h"

namespace Vyx::Profile {
namespace {

// Runs the genetics screen inside a sample world by calling its row and button handlers directly,
// then checks what comes out. Messages and sounds are read with takePosted and takePlayed, which
// also empty their logs, so a bare call throws away earlier output before the step under test.
// SetUp fixes the gender, hooks the pop-up callbacks to two counters, shows the screen and empties
// both logs last, so a test starts with only its own output. Tests name a trait by category and
// let rowOf find its row.
struct Genetics : ::testing::Test
{
    Profile::Test::AvatarWorld world;
    std::shared_ptr<AvatarGeneticViewController> screen = std::make_shared<AvatarGeneticViewController>();
    int shown = 0, closed = 0;

    void SetUp() override
    {
        world.setGender(0);
        Shell::frontEnd().showPopUp = [this](std::shared_ptr<Kit::View>) { ++shown; };
        Shell::frontEnd().closePopUp = [this] { ++closed; };
        world.show(screen, AvatarGeneticViewController::kNibName);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use the table
        // without checking it again.
        ASSERT_NE(screen->tableView(), nullptr) << screen->nibError();
        world.takePosted();
        world.takePlayed();
    }
    // The pop-up callbacks capture this fixture. Left installed, they could be called after it is
    // destroyed.
    void TearDown() override { Shell::resetFrontEnd(); }
    // Searches by piece type name instead of taking the row to equal the category. The result is
    // -1 when no type matches, so pass only categories the sample data holds.
    int32_t rowOf(int32_t category)
    {
        const auto& types = screen->categoryPieceTypes();
        for (size_t i = 0; i < types.size(); ++i)
            if (AvatarGeneticViewController::categoryOf(types[i]->getNameOrNull()) == category)
                return int32_t(i);
        return -1;
    }
    // Keeps the messages that begin with the five characters "30,4," and cuts them off, so
    // "30,4,11" becomes "11". The other messages are drained too and cannot be read afterwards.
    std::vector<std::string> shots()
    {
        std::vector<std::string> out;
        for (const std::string& m : world.takePosted())
            if (m.rfind("30,4,", 0) == 0)
                out.push_back(m.substr(5));
        return out;
    }
};

TEST_F(Genetics, TheRowsAreTheTraitsInTheirOrder)
{
    const auto& types = screen->categoryPieceTypes();
    ASSERT_EQ(types.size(), 4u);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(AvatarGeneticViewController::categoryOf(types[size_t(c)]->getNameOrNull()), c);
    // A name that is only the common stem, and a null name, both give -1 and not some default
    // trait.
    EXPECT_EQ(AvatarGeneticViewController::categoryOf("Genetic"), -1);
    EXPECT_EQ(AvatarGeneticViewController::categoryOf(nullptr), -1);
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 4);
    EXPECT_EQ(screen->selectedCategory(), -1);
    EXPECT_TRUE(screen->subButtonsContainer()->subviews().empty());
}

// Categories 0 and 3 use shot 2, categories 1 and 2 use shot 11, and a shot is sent only when it
// differs from the current one. The screen starts as if on 11: rows 2, 3, 2 send nothing, then
// "2", then "11", while rows 1, 2, 1 send nothing at all.
TEST_F(Genetics, EachSequenceOfRowsSendsItsShots)
{
    struct Case
    {
        std::vector<int32_t> rows;
        std::vector<std::string> shots;
    } const cases[] = {
        {{0, 1, 0}, {"2", "11", "2"}},
        {{2, 3, 2}, {"2", "11"}},
        {{3, 0, 3}, {"2"}},
        {{1, 2, 1}, {}},
    };
    for (const Case& c : cases)
    {
        // A new screen for each case, so that the shot left by the previous case cannot hide or
        // add a message.
        screen = std::make_shared<AvatarGeneticViewController>();
        world.show(screen, AvatarGeneticViewController::kNibName);
        world.takePosted();
        for (int32_t category : c.rows)
            screen->didSelectRow(rowOf(category));
        EXPECT_EQ(shots(), c.shots) << c.rows[0] << c.rows[1] << c.rows[2];
        // Left while on the head: back to the body after the leave message.
        const bool zoomed = screen->zoomed();
        world.navigation->popViewController(false);
        world.passes(2);
        const auto left = world.takePosted();
        // The first and third cases end on shot 2 and must send the way back. The others end on 11
        // or never left it, so a "30,4,11" there would be one too many.
        if (zoomed)
        {
            // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list
            // would wrap round.
            ASSERT_GE(left.size(), 2u);
            EXPECT_EQ(left[left.size() - 2], "30,21,0");
            EXPECT_EQ(left.back(), "30,4,11");
        }
        else
            EXPECT_EQ(std::count(left.begin(), left.end(), "30,4,11"), 0);
    }
}

TEST_F(Genetics, TheSelectedRowAgainDoesNothingNotEvenTheSound)
{
    screen->didSelectRow(rowOf(0));
    EXPECT_EQ(world.takePlayed(), (std::vector<std::string>{"_UISelect"}));
    world.takePosted();
    screen->didSelectRow(rowOf(0));
    EXPECT_TRUE(world.takePlayed().empty());
    EXPECT_TRUE(world.takePosted().empty());
    // One subview after two taps: the second tap did not add the trait's view again.
    ASSERT_EQ(screen->subButtonsContainer()->subviews().size(), 1u);
    EXPECT_EQ(screen->subButtonsContainer()->subviews()[0]->accessibilityLabel(), "eyeView");
}

TEST_F(Genetics, TheSummariesShowTheTraitAndKeepItsIndexForTheGender)
{
    // Stored before the rows are selected, with 3 and 4 chosen to differ from the zeroed save
    // indices, so a match proves that the selection copied them.
    Game::Data::storeSelectedPaletteIndex(world.type("Genetic_EyeColor"), 0, 3);
    Game::Data::storeSelectedPaletteIndex(world.type("Genetic_SkinColor"), 0, 4);
    Shell::Save::optionalColorIndices[0] = Shell::Save::optionalColorIndices[1] = 0;
    screen->didSelectRow(rowOf(0));
    EXPECT_EQ(screen->eyeColorPaletteButton()->paletteNo(), 2);
    EXPECT_EQ(screen->eyeColorPaletteButton()->colorIndex(), 3);
    EXPECT_EQ(Shell::Save::optionalColorIndices[0], 3);
    screen->didSelectRow(rowOf(1));
    EXPECT_EQ(screen->skinColorPaletteButton()->paletteNo(), 3);
    EXPECT_EQ(Shell::Save::optionalColorIndices[1], 4);
    // The summary opens the board; a swatch there changes the summary.
    screen->paletteButton1Click();
    EXPECT_TRUE(screen->skinColorPaletteButton()->checked());
    // Gives the board time to finish sliding in before its state is checked.
    world.passSeconds(0.5);
    AvatarSlideBoardView* board = screen->activeSlideBoardView();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->slidedIn());
    auto* swatch = dynamic_cast<AvatarPaletteButton*>(board->paletteView()->subviews()[1].get());
    ASSERT_NE(swatch, nullptr);
    // Fires the swatch's action directly, without a touch in the window. The index goes from 4 to
    // 1 in both the summary and the save store.
    swatch->sendActions(Kit::kTouchDown);
    EXPECT_EQ(screen->skinColorPaletteButton()->colorIndex(), 1);
    EXPECT_EQ(Shell::Save::optionalColorIndices[1], 1);
    // The head shape: the worn one's place among the gender's.
    screen->didSelectRow(rowOf(3));
    EXPECT_EQ(screen->headShapePaletteButton()->labelNo(), 1);
}

TEST_F(Genetics, PressingTheMaleButtonWhileMaleDoesNothing)
{
    // Row 2 brings the gender buttons. Its own sound and messages are drained so that the empty
    // logs below speak for the button alone.
    screen->didSelectRow(rowOf(2));
    world.takePlayed();
    world.takePosted();
    screen->paletteButton1Click();
    EXPECT_TRUE(world.takePlayed().empty());
    EXPECT_TRUE(world.takePosted().empty());
    EXPECT_EQ(shown, 0);
}

TEST_F(Genetics, AGenderSwitchSavesRebuildsAndStaysCoveredPastGenderSelected)
{
    screen->didSelectRow(rowOf(2));
    world.takePosted();
    screen->paletteButton2Click();
    EXPECT_EQ(world.takePlayed().back(), "_UISelect");
    // The whole list is compared, so an extra, missing or reordered message fails. The save
    // request "30,0,0" comes before the new gender "30,10,1".
    EXPECT_EQ(world.takePosted(), (std::vector<std::string>{"30,0,0", "30,10,1", "30,9,0", "30,7,39"}));
    EXPECT_EQ(shown, 1);
    ASSERT_NE(screen->activityIndicator(), nullptr);
    EXPECT_EQ(screen->activityIndicator()->frame().origin, (Kit::Point{144, 144}));
    // Well beyond the 1.5 s delay, which shows that the delay does not count from the button
    // press.
    world.passSeconds(5);
    EXPECT_EQ(closed, 0) << "covered until the game has rebuilt the avatar";
    Kit::UserInfo info;
    info.set(Shell::kGameMessageKey, "GenderSelected");
    Kit::NotificationCentre::defaultCentre().post(Shell::kGameNotification, nullptr, info);
    // 1.4 s after the message is still short of 1.5 s. The next 0.2 s makes 1.6 s, and the cover
    // closes exactly once.
    world.passSeconds(1.4);
    EXPECT_EQ(closed, 0);
    world.passSeconds(0.2);
    EXPECT_EQ(closed, 1);
}

// The activity indicator over a gender switch starts spinning again when the application comes
// back to the foreground: its will-enter-foreground notification takes the indicator out and
// puts it back, but only where the application can go to the background; none after the
// screen has gone.
TEST_F(Genetics, TheForegroundNotificationRestartsTheIndicatorWhereBackgroundingIs)
{
    for (bool backgrounding : {false, true})
    {
        auto again = std::make_shared<AvatarGeneticViewController>();
        // Captured by value, because the callback stays installed after this turn of the loop has
        // ended.
        Shell::frontEnd().supportsBackgrounding = [backgrounding] { return backgrounding; };
        world.show(again, AvatarGeneticViewController::kNibName);
        again->didSelectRow(rowOf(2));
        again->paletteButton2Click();
        std::shared_ptr<Kit::ActivityIndicator> indicator = again->activityIndicator();
        ASSERT_NE(indicator, nullptr);
        auto holder = std::make_shared<Kit::View>();
        holder->addSubview(indicator);
        holder->addSubview(std::make_shared<Kit::View>()); // the indicator below another view until it is put back
        Kit::NotificationCentre::defaultCentre().post(Shell::kWillEnterForegroundNotification);
        world.passSeconds(0.1);
        // With a second view added above it, the indicator can be last only if it was taken out
        // and added again. Without backgrounding it must stay underneath.
        EXPECT_EQ(holder->subviews().back() == indicator, backgrounding) << backgrounding;
        EXPECT_EQ(indicator->superview(), holder.get()) << backgrounding;
    }
}

} // namespace
} // namespace Vyx::Profile
