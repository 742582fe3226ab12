// The profile hub over the sample data: its title and 3D background, the save request once per
// change, the five buttons' screens and the one counter, silence without the global sounds,
// and the two avatar messages after the pop.
#include <gtest/gtest.h>

#include <cstring>

#include "interface/kit/control/Button.h"
#include "interface/profile/tests/support_avatar_world.h"
#include "interface/profile/AvatarHomeViewController.h"

namespace Vyx::Profile {
namespace {


// Opens the real profile hub over the sample world, presses its buttons through window touches and
// checks the resulting screens, sounds, counters and messages. The constructor replaces the post
// service with a recorder that turns each message into "type,value,payload" text. The record grows
// through a test until it is cleared, so counts cover everything since the hub opened. A typical
// test opens the hub, presses a button, pops back and compares totals.
struct AvatarHome : ::testing::Test
{
    // The avatar system loaded and torn down with the world: the real screens the hub opens read it.
    Profile::Test::AvatarWorld world;
    std::vector<std::string> posts;

    AvatarHome()
    {
        // The screens the hub opens, where another part of the tree has not made them yet.
        for (const char* name : {"AvatarOutfitsViewController", "PhotoSelectionViewController", "CareerStatsViewController",
                                 "TutorialListViewController", "CreditsViewController"})
            if (!Kit::ClassRegistry::shared().hasController(name))
                world.registerStandIn(name);
        // The flag is global, so it is cleared here and again in the destructor. Left at 1, it
        // would make the next hub ask for a save.
        Shell::avatarStateChanged = 0;
        // Values 16 and 17 of type 30 carry a bone name as text and the rest are written as
        // numbers, giving "30,17,Bone_Guitar_Body" beside "30,22,0".
        Shell::VQViewController::services().post = [this](const Game::ObjectMessage& m) {
            const bool bone = m.mType == 30 && (m.mValue == 16 || m.mValue == 17) && m.mpData;
            posts.push_back(std::to_string(m.mType) + "," + std::to_string(m.mValue) + "," +
                            (bone ? std::string(m.data<const char>()) : std::to_string(m.number())));
        };
    }
    ~AvatarHome() override { Shell::avatarStateChanged = 0; }

    std::shared_ptr<AvatarHomeViewController> openHub()
    {
        auto hub = std::make_shared<AvatarHomeViewController>();
        world.show(hub, "AvatarHome");
        return hub;
    }
    // Finds the button by its label on the top screen and touches the centre of its frame. The
    // frame is in the superview's coordinates, so the superview converts the point to the window.
    // The second that follows lets the push finish.
    void press(const std::string& label)
    {
        Kit::View* view = Play::Test::findLabelled(world.top()->view(), label);
        // A failed ASSERT leaves only this helper. The calling test goes on, so its own checks
        // must notice that nothing was pressed.
        ASSERT_NE(view, nullptr) << label;
        const Kit::Rect f = view->frame();
        const Kit::Point at = view->superview()->convertToWindow({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
        world.window.touchBegan(1, at);
        world.window.touchEnded(1, at);
        world.passSeconds(1);
    }
    int32_t editorVisits() { return world.profile().readCounter(AvatarHomeViewController::kAvatarEditorVisits); }
    size_t count(const std::string& post) const { return size_t(std::count(posts.begin(), posts.end(), post)); }
};

TEST_F(AvatarHome, LoadsItsTitleOverTheRenderedScene)
{
    auto hub = openHub();
    EXPECT_EQ(hub->title(), "Profile");
    EXPECT_TRUE(hub->render3DBackground());
    EXPECT_EQ(count("30,22,0"), 1u);
    // With the change flag at 0, opening the hub must not ask for a save.
    EXPECT_EQ(count("30,0,0"), 0u);
}

TEST_F(AvatarHome, AChangeIsSavedOnceOnTheFirstReturnAndForgettingTheShotEveryTime)
{
    auto hub = openHub();
    press("statsScreenPressed");
    // Set while another screen is on top, so the hub meets the change on its return. It clears the
    // flag, and the second return finds nothing to save.
    Shell::avatarStateChanged = 1;
    world.navigation->popViewController(false);
    world.passSeconds(1);
    EXPECT_EQ(Shell::avatarStateChanged, 0);
    press("creditsPressed");
    world.navigation->popViewController(false);
    world.passSeconds(1);
    EXPECT_EQ(count("30,0,0"), 1u);
    // One from opening the hub and one from each of the two returns.
    EXPECT_EQ(count("30,22,0"), 3u);
    // The forget comes first, the save after it.
    auto save = std::find(posts.begin(), posts.end(), "30,0,0");
    ASSERT_NE(save, posts.end());
    // Stepping back one is valid because opening the hub has already recorded a message ahead of
    // any save.
    EXPECT_EQ(*(save - 1), "30,22,0");
}

// One button press and its expected result. The visits field is the amount added to the editor
// counter, not its total.
struct Road
{
    const char* button;
    const char* className;
    const char* nib;
    int32_t visits;
};

// The editor stands first and last, so the running total rises by 1, holds through four other
// screens and rises by 1 again.
TEST_F(AvatarHome, EachButtonPushesItsScreenWithTheBackButtonOffAndOnlyTheEditorCounts)
{
    const Road roads[] = {
        {"avatarCustomPressed", "AvatarOutfitsViewController", "AvatarOutfits", 1},
        {"PhotoBoothPressed", "PhotoSelectionViewController", "PhotoSelection", 0},
        {"statsScreenPressed", "CareerStatsViewController", "CareerStats", 0},
        {"helpPressed", "TutorialListViewController", "TutorialList", 0},
        {"creditsPressed", "CreditsViewController", "Credits", 0},
        {"avatarCustomPressed", "AvatarOutfitsViewController", "AvatarOutfits", 1},
    };
    auto hub = openHub();
    // The counter belongs to the profile and may not start at zero, so the test compares against
    // this starting value.
    int32_t visits = editorVisits();
    for (const Road& r : roads)
    {
        const size_t sounds = world.sounds.size();
        press(r.button);
        ASSERT_EQ(world.stack().back(), r.className) << r.button;
        EXPECT_EQ(world.top()->nibName(), r.nib) << r.button;
        EXPECT_TRUE(world.top()->view() != nullptr);
        EXPECT_EQ(world.sounds.size(), sounds + 1) << r.button;
        EXPECT_EQ(world.sounds.back(), "select") << r.button;
        ASSERT_NE(hub->backButton(), nullptr);
        // Checked while the pushed screen is on top: the hub's own back button must stay off after
        // the push.
        EXPECT_FALSE(hub->backButton()->isEnabled()) << r.button;
        visits += r.visits;
        EXPECT_EQ(editorVisits(), visits) << r.button;
        world.navigation->popViewController(false);
        world.passSeconds(1);
        ASSERT_EQ(world.top().get(), hub.get());
    }
}

TEST_F(AvatarHome, WithoutTheGlobalSoundsEveryButtonStillNavigates)
{
    // Takes the global sounds away before the hub opens, so the presses run with none to play.
    Play::resetPlayMenu();
    auto hub = openHub();
    for (const char* button : {"avatarCustomPressed", "PhotoBoothPressed", "statsScreenPressed", "helpPressed", "creditsPressed"})
    {
        press(button);
        EXPECT_NE(world.top().get(), hub.get()) << button;
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    EXPECT_TRUE(world.sounds.empty());
}

TEST_F(AvatarHome, LeavingSendsTheAvatarHomeThenReleasesTheGuitarBone)
{
    // Gives the hub a screen beneath it, so that back() has somewhere to return to.
    world.show(std::make_shared<Play::Test::StandInScreen>("MainMenuStandIn"), "");
    auto hub = openHub();
    // Drops the messages from opening the hub, leaving only those of the way out.
    posts.clear();
    hub->back();
    world.passSeconds(1);
    EXPECT_EQ(world.stack().back(), "MainMenuStandIn");
    const std::vector<std::string> expected = {"30,7,4", "30,17,Bone_Guitar_Body"};
    std::vector<std::string> avatar;
    for (const std::string& p : posts)
        if (p.rfind("30,", 0) == 0)
            avatar.push_back(p);
    // Comparing whole lists fixes both the order and the number of type 30 messages. Other types
    // were filtered out and may come in between.
    EXPECT_EQ(avatar, expected);
}

} // namespace
} // namespace Vyx::Profile
