// View controllers: the life cycle, the navigation stack with its slide, pops to a screen,
// modal present and dismiss, memory warnings and the navigation bar.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

using Log = std::vector<std::string>;

// Logs each life cycle hook as "name:hook", such as "A:willAppear", into a log that the screens of
// a test share, so one comparison checks the order of calls across several screens. It keeps only
// a pointer to the log, so the log must outlive every hook call.
class Screen : public ViewController
{
public:
    Screen(std::string name, Log* log) : _name(std::move(name)), _log(log) { setTitle(_name); }
    void viewDidLoad() override { note("load"); }
    void viewDidUnload() override { note("unload"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

private:
    void note(const char* what) { _log->push_back(_name + ":" + what); }
    std::string _name;
    Log* _log;
};

// A window whose root is a navigation controller with the screen A at the bottom of its stack. The
// member order matters: nav's initialiser reads a, and a's takes the address of log.
struct Fixture : Test::KitScene
{
    Log log;
    std::shared_ptr<Screen> a = std::make_shared<Screen>("A", &log);
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(a);

    Fixture()
    {
        // This already loads and shows A, so a test that cares only about later events calls
        // take() first to drop A's three entries.
        setRootViewController(window, nav);
        window.layoutPass();
    }
    std::shared_ptr<Screen> screen(const char* name) { return std::make_shared<Screen>(name, &log); }
    // Hands over the entries logged since the last call and leaves the log empty, so each
    // expectation sees only the events of its own step.
    Log take()
    {
        Log l;
        l.swap(log);
        return l;
    }
};

} // namespace

TEST(KitViewController, TheViewLoadsOnFirstUseAndTheRootAppears)
{
    Fixture f;
    EXPECT_EQ(f.take(), (Log{"A:load", "A:willAppear", "A:didAppear"}));
    EXPECT_TRUE(f.a->isVisible());
    EXPECT_EQ(f.a->view()->owningController(), f.a.get());
    EXPECT_EQ(f.a->navigationController(), f.nav.get());
    // 436 is the window's height of 480 less the bar's 44.
    EXPECT_EQ(f.a->view()->frame(), (Rect{0, 0, 320, 436})); // under the bar
    EXPECT_EQ(f.nav->navigationBar().title(), "A");
}

TEST(KitNavigationController, APushSlidesTheNewScreenInAndTellsBothWhenItEnds)
{
    Fixture f;
    f.take();
    auto b = f.screen("B");
    ASSERT_TRUE(f.nav->pushViewController(b, true));
    // The new screen loads before either hook runs, and the old screen hears before the new one.
    // The did hooks are missing here because they wait for the slide's end.
    EXPECT_EQ(f.take(), (Log{"B:load", "A:willDisappear", "B:willAppear"}));
    EXPECT_EQ(f.nav->navigationBar().title(), "B");
    // 21 passes make up the 0.35 s slide (10 here and 11 below), so this stops a little before its
    // middle.
    f.passes(10); // mid-slide: both in the tree, B coming from the right, A leaving left
    EXPECT_TRUE(f.nav->isTransitioning());
    float bx = b->view()->shownFrame().origin.x, ax = f.a->view()->shownFrame().origin.x;
    EXPECT_GT(bx, 0);
    EXPECT_LT(bx, 320);
    // Both views move in step with their edges touching: with B at x = 200, A is at -120.
    EXPECT_NEAR(ax, bx - 320, 0.01);
    EXPECT_TRUE(f.a->isVisible());
    // No hook may run between the start of the slide and its end.
    EXPECT_TRUE(f.take().empty());
    f.passes(11); // 0.35 s
    EXPECT_EQ(f.take(), (Log{"A:didDisappear", "B:didAppear"}));
    EXPECT_FALSE(f.a->isVisible());
    EXPECT_EQ(b->view()->shownFrame(), (Rect{0, 0, 320, 436}));
    EXPECT_FALSE(f.nav->pushViewController(b, false)); // already on the stack
}

// Each case starts from the stack A, B, C, D with D on top. The popped screens are expected top
// first, so a pop to the root gives D, C, B.
TEST(KitNavigationController, PopsToAScreen)
{
    struct Case
    {
        const char* name;
        int how; // 0 pop, 1 pop to B, 2 pop to root, 3 pop to a screen not on it, 4 pop to the top
        std::vector<std::string> popped;
        std::string top;
    };
    const Case cases[] = {
        {"pop", 0, {"D"}, "C"},
        {"pop to B", 1, {"D", "C"}, "B"},
        {"pop to root", 2, {"D", "C", "B"}, "A"},
        {"pop to a stranger does nothing", 3, {}, "D"},
        {"pop to the top does nothing", 4, {}, "D"},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        auto b = f.screen("B"), cc = f.screen("C"), d = f.screen("D"), stranger = f.screen("X");
        f.nav->pushViewController(b, false);
        f.nav->pushViewController(cc, false);
        f.nav->pushViewController(d, false);
        // Drops the entries of the three pushes, so that the log checked below holds the pop
        // alone.
        f.take();
        std::vector<std::shared_ptr<ViewController>> popped;
        switch (c.how)
        {
        case 0:
            // This call answers a single screen rather than a list, so it is wrapped to share the
            // checks below.
            popped.push_back(f.nav->popViewController(true));
            break;
        case 1:
            popped = f.nav->popToViewController(b.get(), true);
            break;
        case 2:
            popped = f.nav->popToRootViewController(true);
            break;
        case 3:
            popped = f.nav->popToViewController(stranger.get(), true);
            break;
        case 4:
            popped = f.nav->popToViewController(d.get(), true);
            break;
        }
        std::vector<std::string> names;
        for (auto& p : popped)
            names.push_back(p->title());
        EXPECT_EQ(names, c.popped) << c.name;
        // 30 passes are well over the 21 a slide takes, so the did hooks have run by the time the
        // log is read.
        f.passes(30);
        EXPECT_EQ(f.nav->topViewController()->title(), c.top) << c.name;
        if (!c.popped.empty())
        {
            // Only the leaving top and the new top hear of it; the skipped ones stay silent.
            EXPECT_EQ(f.take(), (Log{"D:willDisappear", c.top + ":willAppear", "D:didDisappear", c.top + ":didAppear"}))
                << c.name;
            // A popped screen must lose its parent link, the skipped ones included, or it would
            // still find its way to a navigation controller it has left.
            for (auto& p : popped)
                EXPECT_EQ(p->parent(), nullptr) << c.name;
        }
        EXPECT_TRUE(f.nav->topViewController()->isVisible()) << c.name;
    }
    Fixture f;
    EXPECT_EQ(f.nav->popViewController(true), nullptr); // the root stays
}

// A second push five passes into the first must complete the first one's hooks before starting its
// own. Every will hook thus gets its did hook, and B counts as appeared before it is told to
// disappear.
TEST(KitNavigationController, AChangeDuringASlideEndsThatSlideFirst)
{
    Fixture f;
    auto b = f.screen("B"), c = f.screen("C");
    f.take();
    f.nav->pushViewController(b, true);
    f.passes(5);
    f.nav->pushViewController(c, true);
    // The entries up to "B:didAppear" belong to the first push, cut short; those from "C:load" on
    // belong to the second.
    EXPECT_EQ(f.take(), (Log{"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear", "C:load",
                             "B:willDisappear", "C:willAppear"}));
    f.passes(30);
    EXPECT_EQ(f.take(), (Log{"B:didDisappear", "C:didAppear"}));
    EXPECT_EQ(f.nav->viewControllers().size(), 3u);
}

// The direction of the slide follows from the stacks: going from A, B, C to A, B uncovers a screen
// that was already there, so it moves as a pop.
TEST(KitNavigationController, SetViewControllersSlidesAsAPushOrAPop)
{
    Fixture f;
    auto b = f.screen("B"), c = f.screen("C");
    f.nav->setViewControllers({f.a, b, c}, false);
    EXPECT_EQ(f.nav->topViewController(), c.get());
    EXPECT_FALSE(b->isViewLoaded()); // never shown
    f.take();
    f.nav->setViewControllers({f.a, b}, true);
    // Two passes are enough to see C off its resting place at x = 0 and still short of the right
    // edge at 320.
    f.passes(2);
    EXPECT_LT(c->view()->shownFrame().origin.x, 320); // a pop: C leaves right
    EXPECT_GT(c->view()->shownFrame().origin.x, 0);
    f.passes(30);
    EXPECT_EQ(c->parent(), nullptr);
    // An empty stack is refused, and so is one that names the same screen twice.
    EXPECT_FALSE(f.nav->setViewControllers({}, false));
    EXPECT_FALSE(f.nav->setViewControllers({b, b}, false));
}

TEST(KitViewController, AMemoryWarningUnloadsOnlyScreensNotInTheWindow)
{
    Fixture f;
    auto b = f.screen("B");
    f.nav->pushViewController(b, false);
    f.take();
    // The warning goes to the container, which passes it on. A is covered and not in the window,
    // so it gives up its view; B is on show and keeps its own.
    f.nav->didReceiveMemoryWarning();
    EXPECT_EQ(f.take(), (Log{"A:unload"}));
    EXPECT_FALSE(f.a->isViewLoaded());
    EXPECT_TRUE(b->isViewLoaded());
    f.nav->popViewController(false);
    // A's view is made again before any hook runs, so A's viewWillAppear can count on a loaded
    // view even after a warning.
    EXPECT_EQ(f.take(), (Log{"A:load", "B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
    EXPECT_TRUE(f.a->isVisible());
}

// Runs the same steps with and without animation and expects the same log from both; only the
// moment at which the did hooks arrive differs.
TEST(KitViewController, AModalScreenSlidesUpAndDismissesBackToItsPresenter)
{
    for (bool animated : {false, true})
    {
        Fixture f;
        f.take();
        auto m = f.screen("M");
        ASSERT_TRUE(f.a->presentModalViewController(m, animated));
        // The refusal must come before N's view is loaded: an "N:load" entry would break the log
        // expected below.
        EXPECT_FALSE(f.a->presentModalViewController(f.screen("N"), animated)); // one at a time
        if (animated)
        {
            // The slide starts with the view's top at the window's bottom edge, y = 480, so
            // nothing of it shows yet.
            EXPECT_EQ(m->view()->shownFrame().origin.y, 480);
            // Nine passes are half of the 18 that kModalDuration (0.3 s) takes; the ten that
            // follow carry it past the end.
            f.passes(9);
            EXPECT_GT(m->view()->shownFrame().origin.y, 0);
            EXPECT_TRUE(f.nav->isVisible()); // covered only once it is up
            f.passes(10);
        }
        // With a modal screen the arriving one hears first, the reverse of a push, where the
        // leaving screen does.
        EXPECT_EQ(f.take(), (Log{"M:load", "M:willAppear", "A:willDisappear", "M:didAppear", "A:didDisappear"}))
            << animated;
        EXPECT_EQ(m->view()->shownFrame(), (Rect{0, 0, 320, 480}));
        // Once covered, the presenter's whole container is out of the window, not just A. That is
        // why the warning below can unload A although it is still the top of its stack.
        EXPECT_FALSE(f.nav->isVisible());
        EXPECT_EQ(m->presentingViewController(), f.a.get());

        // A warning while covered unloads the presenter's screens; the dismissal reloads them.
        f.nav->didReceiveMemoryWarning();
        EXPECT_EQ(f.take(), (Log{"A:unload"}));
        std::weak_ptr<ViewController> weak = m;
        // Drops the test's own reference, so M now lives only through the screen that presents it.
        m.reset();
        // The temporary from lock() keeps M alive until the call has returned, which matters
        // without animation, where the presenter lets go of M during the call.
        ASSERT_TRUE(weak.lock()->dismissModalViewController(animated)); // asked of the presented screen
        // The covered container is back in the window before the slide down begins, since it shows
        // behind the leaving screen.
        EXPECT_TRUE(f.nav->isVisible());
        f.passes(20);
        EXPECT_EQ(f.take(), (Log{"A:load", "M:willDisappear", "A:willAppear", "M:didDisappear", "A:didAppear"}))
            << animated;
        EXPECT_TRUE(weak.expired()) << animated; // let go once down
        EXPECT_EQ(f.a->modalViewController(), nullptr);
        EXPECT_FALSE(f.a->dismissModalViewController(animated));
        // Only the navigation controller's view is left in the window; M's view has been taken
        // out.
        EXPECT_EQ(f.window.subviews().size(), 1u);
    }
}

// A screen that names itself as its view loads (its nib read) still names the bar.
TEST(KitNavigationBar, ShowsATitleSetAsTheViewLoads)
{
    struct Named : Screen
    {
        using Screen::Screen;
        // Replaces the logging override and sets the title only when the view is first made, so a
        // bar that read the title before loading the view would miss it.
        void viewDidLoad() override { setTitle("Credits"); }
    };
    for (bool animated : {false, true})
    {
        Fixture f;
        auto b = std::make_shared<Named>("", &f.log);
        f.nav->pushViewController(b, animated);
        f.passes(30);
        EXPECT_EQ(f.nav->navigationBar().title(), "Credits") << animated;
    }
}

TEST(KitNavigationBar, ShowsTheTopScreensTitleAndItemsAndHides)
{
    Fixture f;
    auto b = f.screen("B");
    // The left item is 63 points high, taller than the 44-point bar, to show that an item keeps
    // its own size.
    auto back = std::make_shared<View>(Rect{0, 0, 63, 63});
    auto right = std::make_shared<View>(Rect{0, 0, 81, 44});
    b->navigationItem().title = "Songs";
    b->navigationItem().leftItem = back;
    b->navigationItem().rightItem = right;
    f.nav->pushViewController(b, false);
    f.window.layoutPass();
    NavigationBar& bar = f.nav->navigationBar();
    EXPECT_EQ(bar.title(), "Songs");
    EXPECT_EQ(back->frame(), (Rect{0, 0, 63, 63}));
    // The right item ends at the window's edge: 320 - 81 = 239.
    EXPECT_EQ(right->frame(), (Rect{239, 0, 81, 44}));
    // The title keeps clear of the wider item on both sides so that it stays centred: 81 on each
    // side leaves 320 - 2 * 81 = 158, although the left item takes only 63.
    EXPECT_EQ(bar.titleLabel().frame(), (Rect{81, 0, 158, 44}));
    f.nav->popViewController(false);
    f.window.layoutPass();
    // The bar must let go of B's items when B leaves, in its own record and in the view tree.
    EXPECT_EQ(bar.leftItem(), nullptr);
    EXPECT_EQ(back->superview(), nullptr);

    f.nav->setNavigationBarHidden(true, true);
    // Catches the bar part of the way up, between its place at y = 0 and its hidden place at -44,
    // one bar height above the window.
    f.passes(6);
    EXPECT_LT(bar.shownFrame().origin.y, 0);
    EXPECT_GT(bar.shownFrame().origin.y, -44);
    f.passes(10);
    EXPECT_EQ(bar.shownFrame().origin.y, -44);
    // The screen takes over the bar's 44 points, from 436 to 480.
    EXPECT_EQ(f.a->view()->frame(), (Rect{0, 0, 320, 480}));
}

namespace
{

// A screen that shows or hides the bar as it appears (as the interface's screens do).
class BarScreen : public ViewController
{
public:
    explicit BarScreen(bool barHidden) : _barHidden(barHidden) {}
    void viewWillAppear(bool animated) override
    {
        // There is no navigation controller when the screen is shown on its own, and then there is
        // no bar to change.
        if (NavigationController* nav = navigationController())
            nav->setNavigationBarHidden(_barHidden, animated);
    }

private:
    bool _barHidden;
};

} // namespace

// A screen that hides the bar as it is uncovered fills the whole container once the slide
// ends: it kept the height it had under the bar (the bottom 44 points of its view took no
// touches), since the slide's end set the frame the content had before the bar went.
TEST(KitNavigationController, AScreenThatHidesTheBarAsItReturnsFillsTheContainer)
{
    for (bool animated : {false, true})
    {
        // Uses the bare scene rather than Fixture, because here the root of the stack has to be a
        // BarScreen.
        Vyx::Kit::Test::KitScene scene;
        auto barless = std::make_shared<BarScreen>(true);
        auto nav = std::make_shared<NavigationController>(barless);
        setRootViewController(scene.window, nav);
        scene.window.layoutPass();
        scene.passes(30);
        ASSERT_EQ(barless->view()->frame(), (Rect{0, 0, 320, 480})) << animated;
        auto barred = std::make_shared<BarScreen>(false);
        nav->pushViewController(barred, animated);
        scene.passes(30);
        // The push brings the bar back, so barred gets 480 - 44 = 436. The pop then has to give
        // barless the full height again.
        EXPECT_EQ(barred->view()->frame(), (Rect{0, 0, 320, 436})) << animated;
        nav->popViewController(animated);
        scene.passes(30);
        // Makes sure that the frame read next is the one the slide's end left, not one from the
        // middle of it.
        EXPECT_FALSE(nav->isTransitioning());
        EXPECT_EQ(barless->view()->frame(), (Rect{0, 0, 320, 480})) << animated;
    }
}
