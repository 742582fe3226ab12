// The avatar editor base: the rotation value under a drag and its spring back, the camera
// hooks through pushes and pops, the fidget timer, the leave message and the save route
// through a photo booth above the avatar home.
#include <gtest/gtest.h>

#include "interface/profile/avatar/AvatarUIViewController.h"
#include "interface/profile/tests/support_avatar_world.h"

namespace Vyx::Profile {
namespace {

using Test::AvatarWorld;

// The overrides replace the base's camera and fidget hooks with lists, so a test can read the
// order and number of calls. The angle, the spring and the timers stay the base's own.
class Recorder : public AvatarUIViewController
{
public:
    // world.stack() reports a Recorder under this name, which the routing test compares.
    const char* className() const override { return "Recorder"; }
    void forwardCamera() override { hooks.push_back("in"); }
    void reverseCamera() override { hooks.push_back("out"); }
    void handleFidgetTimer() override { hooks.push_back("fidget"); }
    void updateCameraRotation(float r) override { rotations.push_back(r); }
    std::vector<std::string> hooks;
    std::vector<float> rotations;
};

struct Finger
{
    Kit::Touch touch;
    // Holds the address of this object's own touch, so a copy of a Finger would still point at the
    // first one's touch.
    Kit::TouchList list{&touch};
    Finger(Kit::Window& window, float x) { touch.window = &window, touch.location = {x, 240}; }
    // Moves the one touch and hands back the same list, so successive events see a single finger
    // travelling; y stays at 240.
    Kit::TouchList& at(float x)
    {
        touch.location.x = x;
        return list;
    }
};

struct EditorBase : ::testing::Test
{
    // Declared before the screen, so the avatar system exists when the screen is made and outlives
    // the fixture's hold on it.
    AvatarWorld world;
    std::shared_ptr<Recorder> screen = std::make_shared<Recorder>();
    void SetUp() override { world.show(screen, ""); }
};

TEST_F(EditorBase, ADragTurnsByWholePointsAndStopsAtTheEnds)
{
    Finger f(world.window, 100);
    screen->touchesBegan(f.at(100));
    // 0.9 of a point counts as no movement, yet the hook is still called: it is the first of the
    // five rotations counted below.
    screen->touchesMoved(f.at(100.9f));
    EXPECT_FLOAT_EQ(screen->currentAngle(), 0.5f);
    screen->touchesMoved(f.at(201.0f));
    EXPECT_FLOAT_EQ(screen->currentAngle(), 1.0f);
    screen->touchesMoved(f.at(260.0f));
    EXPECT_FLOAT_EQ(screen->currentAngle(), 1.0f);
    // Movement counts from the previous position, at 1/200 a point: 100 points back from 260 take
    // 1.0 to 0.5. Counted from the touch's start at 100, the result would be 0.8.
    screen->touchesMoved(f.at(160.0f));
    EXPECT_FLOAT_EQ(screen->currentAngle(), 0.5f);
    screen->touchesMoved(f.at(0.0f));
    EXPECT_FLOAT_EQ(screen->currentAngle(), 0.0f);
    ASSERT_EQ(screen->rotations.size(), 5u);
    EXPECT_FLOAT_EQ(screen->rotations[1], 1.0f);
    EXPECT_FALSE(screen->snapTimerRunning());
}

TEST_F(EditorBase, AReleaseSpringsBackTickByTickToExactlyTheRest)
{
    Finger f(world.window, 0);
    screen->touchesBegan(f.at(0));
    screen->touchesMoved(f.at(100));
    screen->touchesEnded(f.at(100));
    EXPECT_FLOAT_EQ(screen->snapVelocity(), -0.1f);
    // Drops the drag's own 1.0, so index 0 is the first tick of the spring.
    screen->rotations.clear();
    world.passSeconds(1);
    ASSERT_GE(screen->rotations.size(), 3u);
    EXPECT_NEAR(screen->rotations[0], 0.9f, 1e-6);
    // The first tick moves by the release velocity, 1.0 - 0.1 = 0.9; the second moves by 0.086, so
    // the spring is already slowing.
    EXPECT_NEAR(screen->rotations[1], 0.814f, 1e-6);
    // The last value is left out of the falling order and compared without tolerance below, as the
    // spring must land on 0.5 itself.
    for (size_t i = 1; i + 1 < screen->rotations.size(); ++i)
        EXPECT_LT(screen->rotations[i], screen->rotations[i - 1]) << i;
    EXPECT_EQ(screen->rotations.back(), 0.5f);
    EXPECT_EQ(screen->currentAngle(), 0.5f);
    EXPECT_FALSE(screen->snapTimerRunning());
}

TEST_F(EditorBase, TheSpringFromEitherSideEndsAtTheRest)
{
    // From 50 these give starts of 0.25, 0.35, 0.5, 0.505, 0.745 and 0.75: both sides, the rest
    // itself and one point off it. The screen is reused, so each round relies on the one before
    // ending at 0.5.
    for (float to : {0.0f, 20.0f, 50.0f, 51.0f, 99.0f, 100.0f})
    {
        Finger f(world.window, 50);
        screen->touchesBegan(f.at(50));
        screen->touchesMoved(f.at(to));
        const float start = screen->currentAngle();
        screen->touchesEnded(f.at(to));
        world.passSeconds(1);
        EXPECT_EQ(screen->currentAngle(), 0.5f) << start;
        EXPECT_FALSE(screen->snapTimerRunning()) << start;
    }
}

TEST_F(EditorBase, ATouchWhileSpringingStopsWhereTheValueIs)
{
    Finger f(world.window, 0);
    screen->touchesBegan(f.at(0));
    screen->touchesMoved(f.at(100));
    screen->touchesEnded(f.at(100));
    // Long enough for one tick and too short for a second, hence 0.9 and not 0.814.
    world.passSeconds(0.035);
    const float held = screen->currentAngle();
    EXPECT_NEAR(held, 0.9f, 1e-6);
    screen->touchesBegan(f.at(100));
    world.passSeconds(1);
    EXPECT_EQ(screen->currentAngle(), held);
    EXPECT_FALSE(screen->snapTimerRunning());
}

TEST_F(EditorBase, TheCameraGoesInOnceAndOutOnlyBackwards)
{
    EXPECT_EQ(screen->hooks, (std::vector<std::string>{"in"}));
    // Forgets what showing the screen posted, so front() below is the first message of the push.
    world.takePosted();
    auto deeper = std::make_shared<Recorder>();
    deeper->setNibName("");
    screen->pushViewController(deeper, false);
    world.passSeconds(1);
    EXPECT_TRUE(screen->forward());
    // Being covered by a deeper screen adds no "out" here, and the return adds no second "in".
    EXPECT_EQ(screen->hooks, (std::vector<std::string>{"in"}));
    EXPECT_EQ(deeper->hooks, (std::vector<std::string>{"in"}));
    EXPECT_EQ(world.takePosted().front(), "30,21,0");
    deeper->back();
    world.passSeconds(1);
    EXPECT_EQ(deeper->hooks, (std::vector<std::string>{"in", "out"}));
    EXPECT_FALSE(screen->forward());
    EXPECT_EQ(screen->hooks, (std::vector<std::string>{"in"}));
    EXPECT_EQ(screen->currentAngle(), 0.5f);
}

TEST_F(EditorBase, TheFidgetTimerRunsEverySixteenSecondsWhileShown)
{
    world.passSeconds(14.5);
    EXPECT_EQ(std::count(screen->hooks.begin(), screen->hooks.end(), "fidget"), 0);
    world.passSeconds(17);
    EXPECT_EQ(std::count(screen->hooks.begin(), screen->hooks.end(), "fidget"), 2);
    // Tells the screen it is disappearing while it stays on the stack, so the timer's stop is
    // tested apart from a pop.
    screen->beginAppearanceTransition(false, false);
    EXPECT_FALSE(screen->fidgetTimerRunning());
    world.passSeconds(40);
    EXPECT_EQ(std::count(screen->hooks.begin(), screen->hooks.end(), "fidget"), 2);
}

TEST_F(EditorBase, TheFirstChangeRoutesTheWayBackThroughANewPhotoBooth)
{
    world.registerStandIn("AvatarHomeViewController");
    world.registerStandIn("PhotoSelectionViewController");
    auto home = Kit::ClassRegistry::shared().makeController("AvatarHomeViewController");
    auto editor = std::make_shared<Recorder>();
    editor->setNibName("");
    // Keeps the root and drops the screen shown by SetUp, leaving the editor directly above the
    // home.
    world.navigation->setViewControllers({world.navigation->viewControllers().front(), home, editor}, false);
    world.passSeconds(1);
    editor->saveAvatarStateChange();
    EXPECT_EQ(Shell::avatarStateChanged, 1);
    EXPECT_EQ(world.stack(), (std::vector<std::string>{"ViewController", "AvatarHomeViewController",
                                                       "PhotoSelectionViewController", "Recorder"}));
    EXPECT_EQ(world.navigation->viewControllers()[2]->nibName(), "PhotoSelection");
    // The flag is already 1, so no second booth is inserted and the stack stays at four.
    editor->saveAvatarStateChange();
    EXPECT_EQ(world.stack().size(), 4u);
    // Cleared (as the home does): the next change routes through a booth again.
    Shell::avatarStateChanged = 0;
    editor->saveAvatarStateChange();
    EXPECT_EQ(world.stack().size(), 5u);
}

} // namespace
} // namespace Vyx::Profile
