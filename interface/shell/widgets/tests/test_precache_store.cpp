/*
 * Checks the store that builds menu screens ahead of time and hands them out by name, then the
 * navigation bar's look on such a screen and the small demo table. The store is one instance for
 * the whole process, so a fixture empties it before and after each test that uses it and listens
 * to its checkpoints. Screens are made through the shared class registry; each test that precaches
 * first registers its own class under the same name, so it does not depend on which test ran
 * before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/widgets/PrecacheStore.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/VQViewController.h"
#include "interface/shell/widgets/tests/support_widgets.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;
namespace ST = Vyx::Shell::Test;

namespace {

// Counts constructions. It lives outside the fixture because the registry makes the screens, and
// the fixture sets it back to 0.
int storesMade = 0;
// A bare screen under the name that the store asks the registry for; its constructor does nothing
// but count.
class StoreScreen : public Kit::ViewController
{
public:
    StoreScreen() { ++storesMade; }
    const char* className() const override { return "StoreViewController"; }
};

// The store emptied, its checkpoints recorded.
struct Store
{
    PrecacheStore& store = PrecacheStore::instance();
    std::vector<std::string> checkpoints;
    Store()
    {
        store.clear();
        // The hook captures this object, so it may only stay in the store while the fixture lives.
        store.checkpoint = [this](const char* text) { checkpoints.push_back(text); };
        storesMade = 0;
    }
    ~Store()
    {
        store.clear();
        // The store outlives the fixture, so an empty hook replaces the one that writes into the
        // dying vector.
        store.checkpoint = [](const char*) {};
    }
};

} // namespace

TEST(PrecacheStore, CommonMenusAreBuiltOnceAndAbsentClassesSkipped)
{
    Store s;
    Kit::ClassRegistry::shared().registerController<StoreScreen>("StoreViewController");
    testing::internal::CaptureStdout();
    s.store.precacheCommonMenus();
    // The second call finds the menus already there: one screen is made in all, and the checkpoint
    // pair is recorded once.
    s.store.precacheCommonMenus();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(storesMade, 1);
    EXPECT_TRUE(s.store.commonMenusPrecached());
    // Three names are in play: the class is registered as StoreViewController, the screen is
    // stored as StoreController, and its nib is Store.
    std::shared_ptr<Kit::ViewController> screen = s.store.getViewControllerWithName("StoreController");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->nibName(), "Store");
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_EQ(s.store.getViewControllerWithName("AvatarController"), nullptr);
    // A class that the registry lacks costs one log line each, and the store goes on to the next
    // menu.
    for (const char* absent : {"AvatarHomeViewController", "ChallengeViewerMainViewController",
                               "SongSelectionViewController", "GameSettingViewController"})
        EXPECT_NE(log.find(std::string("ERROR:(PrecacheStore) no class ") + absent), std::string::npos) << absent;
    EXPECT_EQ(s.checkpoints, (std::vector<std::string>{"before precacheing menus", "after precacheing menus"}));
    s.store.uncacheCommonMenus();
    EXPECT_EQ(s.store.getViewControllerWithName("StoreController"), nullptr);
    EXPECT_FALSE(s.store.commonMenusPrecached());
    // Taking the menus out reports two checkpoints of its own, on top of the two from building
    // them.
    EXPECT_EQ(s.checkpoints.size(), 4u);
}

TEST(PrecacheStore, UncachingWithoutPrecachingChangesNothing)
{
    Store s;
    auto kept = std::make_shared<Kit::ViewController>();
    // Stored under a name that the common menus use, so uncaching would remove it if it did not
    // first check that the menus had been precached.
    s.store.storeViewController(kept, "StoreController");
    s.store.uncacheCommonMenus();
    EXPECT_TRUE(s.checkpoints.empty());
    EXPECT_EQ(s.store.getViewControllerWithName("StoreController"), kept);
}

TEST(PrecacheStore, ASecondObjectUnderANameReplacesAndReleasesTheFirst)
{
    Store s;
    auto first = std::make_shared<Kit::ViewController>();
    std::weak_ptr<Kit::ViewController> gone = first;
    // Moving hands over the test's only strong reference, so the weak pointer expires as soon as
    // the store lets the screen go.
    s.store.storeViewController(std::move(first), "name");
    auto second = std::make_shared<Kit::ViewController>();
    s.store.storeViewController(second, "name");
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(s.store.getViewControllerWithName("name"), second);
    EXPECT_EQ(&PrecacheStore::instance(), &s.store);
    // A picture that is not in the bundle is stored as none; a name never stored gives none.
    s.store.loadImageWithName("NoSuchPicture.png");
    EXPECT_EQ(s.store.getImageWithName("NoSuchPicture.png"), nullptr);
    EXPECT_EQ(s.store.getViewControllerWithName("other"), nullptr);
}

// A precached screen loads its view on no navigation stack, so it met no bar then: the
// navigation bar's look was never put on the bar it is later shown on.
TEST(PrecacheStore, APrecachedScreenShownLaterHasTheNavigationBarsLook)
{
    Store s;
    ST::VirtualLoop run;
    // Derives from VQViewController, the class whose navigation bar look is under test, and takes
    // the name that the store will ask for.
    class StoreMenu : public VQViewController
    {
    public:
        const char* className() const override { return "StoreViewController"; }
    };
    Kit::ClassRegistry::shared().registerController<StoreMenu>("StoreViewController");
    VQViewController::Services& services = VQViewController::services();
    // Empty services let the screen load, appear and leave with no game behind it. They are shared
    // by the process, hence the reset at the end.
    services.post = [](const Vyx::Game::ObjectMessage&) {};
    services.playBackSound = [] {};
    services.setRenderEnabled = [](bool) {};
    services.menuEnum = [](const std::string&) { return -1; };
    const std::shared_ptr<const Kit::KitImage> header = ST::picture(320);
    // Registered before anything loads, so that the bar's picture can be found by name and
    // compared by pointer.
    setNamedImage("BackBtn_Header_BG.png", header);
    // Swallows the log lines about the menus whose classes are not registered.
    testing::internal::CaptureStdout();
    s.store.precacheCommonMenus();
    testing::internal::GetCapturedStdout();
    auto screen = std::dynamic_pointer_cast<VQViewController>(s.store.getViewControllerWithName("StoreController"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->isViewLoaded());
    // The view is loaded and still on no stack, which is the state that the rest of the test
    // depends on.
    EXPECT_EQ(screen->navigationController(), nullptr);

    Kit::Window window(Kit::Rect(0, 0, 320, 480));
    auto navigation = std::make_shared<Kit::NavigationController>(std::make_shared<Kit::ViewController>());
    Kit::setRootViewController(window, navigation);
    // The bar is bare before the push, so the picture found after it can only come from showing
    // this screen.
    EXPECT_EQ(navigation->navigationBar().backgroundImage(), nullptr);
    ASSERT_TRUE(navigation->pushViewController(screen, false));
    EXPECT_EQ(navigation->navigationBar().backgroundImage(), header);
    // The screen leaves while its picture and the empty services are still in place; both are
    // reset only afterwards.
    navigation->popViewController(false);
    forgetNamedImages();
    VQViewController::resetServices();
}

TEST(ObjectiveCStuff, TwoRowsAndItsWords)
{
    ObjectiveCStuff demo;
    EXPECT_EQ(demo.numberOfSections(), 1);
    EXPECT_EQ(demo.numberOfRows(0), 2);
    // With two rows the last is row 1, so row 2 is just past the end and gives no cell.
    EXPECT_EQ(demo.cellForRow({0, 2}), nullptr);
    testing::internal::CaptureStdout();
    demo.BuyAllRight();
    iAmCode();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "All right!\nI am code.\n");
}
