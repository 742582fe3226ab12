/*
 * Exercises the base screen VQViewController through Menu, a subclass that builds its panel and
 * tabs in code, and through Screens, which puts a root screen on a navigation controller in a
 * window. Screens replaces the shared services with recorders, so a test can read which messages,
 * sounds and render switches a call caused. Time is virtual: slides, fades and delayed pushes
 * advance only inside runFor, which lets a test look at the state just before and just after a
 * change. Tests that let a screen appear first often run the clock or clear a recorder, so that
 * only the call under test is counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/VQViewController.h"
#include "interface/shell/widgets/tests/support_widgets.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;
namespace ST = Vyx::Shell::Test;

namespace {

// A menu screen with a bottom panel and `tabs` tab buttons in a 300-wide tab bar at x 10.
class Menu : public VQViewController
{
public:
    explicit Menu(int tabs = 0, bool render3D = false) : _tabs(tabs), _render3D(render3D) {}
    void loadView() override
    {
        VQViewController::loadView();
        // The panel fills the bottom 100 of the 480-high window; the slide tests measure from its
        // resting y of 380.
        auto panel = std::make_shared<Kit::View>(Kit::Rect(0, 380, 320, 100));
        view()->addSubview(panel);
        setBottomView(panel);
        auto bar = std::make_shared<Kit::ImageView>(Kit::Rect(10, 0, 300, 40));
        panel->addSubview(bar);
        setTabBarView(bar);
        for (int i = 0; i < _tabs; ++i)
        {
            // Tabs are 60 wide whatever their number, so only five fill the bar; with fewer, a
            // button's x differs from an equal share of the bar.
            auto tab = std::make_shared<StickyButton>(Kit::Rect(float(i) * 60, 0, 60, 40));
            bar->addSubview(tab);
            setTabBarButton(i, tab);
        }
    }
    void viewDidLoad() override
    {
        VQViewController::viewDidLoad();
        setRender3DBackground(_render3D);
    }
    std::vector<int> clicks;
    // Click handlers are numbered from 1 while tab indexes start at 0, so the button at index 1
    // records a 2.
    void VQTabBarButton2Click() override
    {
        VQViewController::VQTabBarButton2Click();
        clicks.push_back(2);
    }

private:
    int _tabs;
    bool _render3D;
};

// The screens on a navigation controller in a window, the game's side recorded.
struct Screens
{
    // Declared first, so the virtual loop is the main one before the window and navigation are
    // built, and outlives them on destruction.
    ST::VirtualLoop run;
    Kit::Window window{Kit::Rect(0, 0, 320, 480)};
    std::shared_ptr<Kit::NavigationController> navigation;
    std::vector<Vyx::Game::ObjectMessage> posted;
    std::vector<bool> render;
    int backSounds = 0;
    // The answer for every menu name; 3 lies within the announced range unless a test changes it.
    int32_t menuId = 3;

    explicit Screens(std::shared_ptr<Kit::ViewController> root)
    {
        // The recorders go in before the root is shown, so calls made while it first appears are
        // caught too. They capture `this`, so a Screens must stay where it was built.
        VQViewController::Services& s = VQViewController::services();
        s.post = [this](const Vyx::Game::ObjectMessage& m) { posted.push_back(m); };
        s.playBackSound = [this] { ++backSounds; };
        s.setRenderEnabled = [this](bool on) { render.push_back(on); };
        s.menuEnum = [this](const std::string&) { return menuId; };
        navigation = std::make_shared<Kit::NavigationController>(std::move(root));
        Kit::setRootViewController(window, navigation);
    }
    // Runs before the members are destroyed, so a screen torn down with the navigation can't call
    // a recorder whose vector is gone.
    ~Screens() { VQViewController::resetServices(); }
};

} // namespace

// The expected x is the bar's 10 plus the index times an equal share of its 300 width: tab 1 of 3
// gives 10 + 100 = 110, although that button itself starts at 60.
TEST(BaseScreen, TheTabShadowSitsUnderTheChosenTabAndOneTabHasNone)
{
    struct Case
    {
        int tabs;
        int click; // tab index
        bool shadow;
        float x;
    } cases[] = {
        {1, 0, false, 0},
        {2, 1, true, 160},
        {3, 1, true, 110},
        {3, 2, true, 210},
        {5, 4, true, 250},
    };
    for (const Case& c : cases)
    {
        auto menu = std::make_shared<Menu>(c.tabs);
        Screens screens(menu);
        EXPECT_EQ(menu->tabBarButtonCount(), c.tabs);
        // Stops the test on a mismatch, since the lines below dereference the shadow.
        ASSERT_EQ(menu->shadowView() != nullptr, c.shadow) << c.tabs;
        menu->VQButtonClick(*menu->tabBarButton(c.click));
        EXPECT_EQ(menu->lastTouchedTabNo(), c.click);
        EXPECT_TRUE(menu->tabBarButton(c.click)->activePair().image == menu->tabBarButton(c.click)->highlightPair().image);
        if (!c.shadow)
            continue;
        EXPECT_EQ(menu->shadowView()->frame().origin.x, c.x) << c.tabs << " " << c.click;
        EXPECT_EQ(menu->tabBarView()->subviews().back(), menu->shadowView());
    }
}

TEST(BaseScreen, AnotherSenderClicksNoTabAndTheLastTabIsPushedAgain)
{
    auto menu = std::make_shared<Menu>(3);
    Screens screens(menu);
    // A button that was never set as a tab matches none, so no handler runs.
    Kit::Button stranger;
    menu->VQButtonClick(stranger);
    EXPECT_TRUE(menu->clicks.empty());
    menu->VQButtonClick(*menu->tabBarButton(1));
    menu->pushLastPushedbutton();
    EXPECT_EQ(menu->clicks, (std::vector<int>{2, 2}));
}

TEST(BaseScreen, MenuIdsFrom0To40AreAnnounced)
{
    struct Case
    {
        // Both ends of the range are tried with their nearest neighbours outside it: 0 and 40
        // pass, -1 and 41 post nothing.
        int32_t id;
        bool announced;
    } cases[] = {{0, true}, {40, true}, {-1, false}, {41, false}};
    for (const Case& c : cases)
    {
        auto menu = std::make_shared<Menu>();
        Screens screens(menu);
        screens.menuId = c.id;
        // Drops whatever was posted while the screen appeared, leaving just the two calls below to
        // count.
        screens.posted.clear();
        menu->broadcastEnteredMenu();
        menu->broadcastExitedMenu();
        ASSERT_EQ(screens.posted.size(), c.announced ? 2u : 0u) << c.id;
        if (!c.announced)
            continue;
        EXPECT_EQ(screens.posted[0].mType, 0);
        EXPECT_EQ(screens.posted[0].mValue, 10);
        EXPECT_EQ(screens.posted[1].mValue, 11);
        // The id travels in the pointer's own bits rather than behind it, so mpData must not be
        // dereferenced; id 0 is a null pointer.
        EXPECT_EQ(reinterpret_cast<intptr_t>(screens.posted[0].mpData), c.id);
    }
}

TEST(BaseScreen, TheBackButtonWaitsForTheSlideInWhenAsked)
{
    auto root = std::make_shared<Menu>();
    Screens screens(root);
    auto next = std::make_shared<Menu>();
    // Asking for the view loads it, so the panel exists before the push.
    next->view();
    next->setEnableBackButtonAfterMoveIn(true);
    root->pushViewController(next, false);
    ASSERT_NE(next->backButton(), nullptr);
    EXPECT_FALSE(next->backButton()->isEnabled());
    // The frame is at 600 straight after the push, below the 480-high window, and comes back to
    // 380 for the slide in.
    EXPECT_EQ(next->bottomView()->frame().origin.y, 380 + 220);
    // With passes of 1/60 second this stops near 0.77 and the next run near 0.88, so the button
    // has to come on between the two.
    screens.run.runFor(0.75);
    EXPECT_FALSE(next->backButton()->isEnabled());
    screens.run.runFor(0.1);
    EXPECT_TRUE(next->backButton()->isEnabled());
    EXPECT_EQ(next->bottomView()->frame().origin.y, 380);
}

TEST(BaseScreen, BackSlidesOutThenPopsAndTheRenderFlagFollowsTheScreenUnder)
{
    struct Case
    {
        bool underIsFirst;
        // What the pop itself switches, before the uncovered screen's will-appear adds its own
        // true: one true in all for the first case, two for the second.
        std::vector<bool> renderOnPop;
    } cases[] = {
        {true, {}},      // the first screen's own will-appear decides
        {false, {true}}, // the screen under it has the 3D scene
    };
    for (const Case& c : cases)
    {
        auto root = std::make_shared<Menu>(0, true);
        Screens screens(root);
        auto middle = std::make_shared<Menu>(0, true);
        if (!c.underIsFirst)
            root->pushViewController(middle, false);
        auto top = std::make_shared<Menu>();
        (c.underIsFirst ? root : middle)->pushViewController(top, false);
        screens.run.runFor(1);
        // Forgets the switches made by the pushes, so the list holds only what going back causes.
        screens.render.clear();
        top->back();
        EXPECT_EQ(screens.backSounds, 1);
        EXPECT_FALSE(top->view()->isUserInteractionEnabled());
        EXPECT_FALSE(top->backButton()->isEnabled());
        // back() has already locked the screen and played the sound, but the pop waits for the
        // slide out.
        EXPECT_EQ(screens.navigation->topViewController(), top.get());
        screens.run.runFor(0.2);
        EXPECT_NE(screens.navigation->topViewController(), top.get());
        // The will-appear of a 3D screen switches rendering on as well.
        std::vector<bool> expected = c.renderOnPop;
        expected.push_back(true);
        EXPECT_EQ(screens.render, expected) << c.underIsFirst;
    }
}

TEST(BaseScreen, TheTranslationWalk)
{
    auto menu = std::make_shared<Menu>();
    auto label = std::make_shared<Kit::Label>(Kit::Rect(0, 0, 100, 20));
    label->setText("Play");
    auto empty = std::make_shared<Kit::Label>();
    auto button = std::make_shared<Kit::Button>();
    button->setTitle("Back", Kit::kStateNormal);
    // A control's direct label is translated and also centred, unlike the plain label, which stays
    // left aligned. The walk goes no deeper into the control, so "Deep" keeps its text.
    auto control = std::make_shared<Kit::PageControl>();
    auto part = std::make_shared<Kit::Label>();
    part->setText("Page");
    auto deeper = std::make_shared<Kit::View>();
    auto deep = std::make_shared<Kit::Label>();
    deep->setText("Deep");
    control->addSubview(part);
    control->addSubview(deeper);
    deeper->addSubview(deep);
    auto holder = std::make_shared<Kit::View>();
    holder->addSubview(label);
    holder->addSubview(empty);
    holder->addSubview(button);
    holder->addSubview(control);
    menu->translateView(nullptr, holder.get());
    // No string table: a key comes back as itself.
    EXPECT_EQ(label->text(), "UI:Play");
    EXPECT_EQ(label->style().alignment, Kit::TextAlignment::Left);
    EXPECT_EQ(empty->text(), "");
    EXPECT_EQ(button->titleForState(Kit::kStateNormal), "UI:Back");
    EXPECT_TRUE(button->isExclusiveTouch());
    EXPECT_EQ(part->text(), "UI:Page");
    EXPECT_EQ(part->style().alignment, Kit::TextAlignment::Center);
    EXPECT_EQ(deep->text(), "Deep");
}

TEST(BaseScreen, AnAvatarChangeRoutesNowhereWithoutTheAvatarHome)
{
    auto menu = std::make_shared<Menu>();
    Screens screens(menu);
    // The second call starts from whatever state the first left, and still neither counts a change
    // nor pushes a screen.
    for (int i = 0; i < 2; ++i)
        menu->saveAvatarStateChange();
    EXPECT_EQ(avatarStateChanged, 0);
    EXPECT_EQ(screens.navigation->viewControllers().size(), 1u);
}

TEST(BaseScreen, AScreenWithoutItsViewsSkipsThem)
{
    // Without Menu's loadView there is no bottom panel, tab bar or fade view, so each call below
    // meets null views.
    auto plain = std::make_shared<VQViewController>();
    Screens screens(plain);
    plain->fadeToBlack(0.5);
    plain->pushDownButton(2);
    plain->setUpRightTopButton("Help", [] {});
    EXPECT_NE(plain->navigationItem().rightItem, nullptr);
    plain->removeRightTopButton();
    EXPECT_EQ(plain->navigationItem().rightItem, nullptr);
    EXPECT_EQ(plain->shadowView(), nullptr);
    plain->setHidesBackButton(true);
    EXPECT_TRUE(plain->hidesBackButton());
    // Lets anything these calls scheduled come due while the views are still absent.
    screens.run.runFor(1);
}

TEST(BaseScreen, ADelayedPushWaitsForTheSlideOutAndInteractionComesBackOnReturn)
{
    auto root = std::make_shared<Menu>();
    Screens screens(root);
    screens.run.runFor(1);
    auto next = std::make_shared<Menu>();
    // The screen locks and its panel's frame moves at once; the push itself comes between about
    // 0.17 and 0.28 seconds later, and until then nextViewController holds the waiting screen.
    root->pushViewControllerWithDelay(next, false);
    EXPECT_FALSE(root->view()->isUserInteractionEnabled());
    EXPECT_EQ(root->nextViewController(), next);
    EXPECT_EQ(root->bottomView()->frame().origin.y, 380 + 220);
    screens.run.runFor(0.15);
    EXPECT_EQ(screens.navigation->topViewController(), root.get());
    screens.run.runFor(0.1);
    EXPECT_EQ(screens.navigation->topViewController(), next.get());
    EXPECT_EQ(root->nextViewController(), nullptr);
    screens.navigation->popViewController(false);
    EXPECT_TRUE(root->view()->isUserInteractionEnabled());
}

TEST(BaseScreen, FadesMoveTheFadeViewsAlpha)
{
    auto menu = std::make_shared<Menu>();
    Screens screens(menu);
    auto cover = std::make_shared<Kit::View>();
    cover->setAlpha(0);
    menu->setFadeView(cover);
    menu->fadeToBlack(0.5);
    // alpha() gives the fade's target immediately, while shownAlpha() gives the value on screen at
    // the current clock time.
    EXPECT_EQ(cover->alpha(), 1);
    screens.run.runFor(0.25);
    // Halfway through the half second; the wide bounds leave the shape of the fade's curve open.
    EXPECT_GT(cover->shownAlpha(), 0.1f);
    EXPECT_LT(cover->shownAlpha(), 0.9f);
    screens.run.runFor(0.3);
    EXPECT_EQ(cover->shownAlpha(), 1);
    menu->fadeFromBlack(0.2);
    EXPECT_EQ(cover->alpha(), 0);
}

TEST(BaseScreen, AScreenFreedMidSlideOrWithWorkPendingIsNeverCalled)
{
    // SlideIn, DelayedPush and Back are cut short by a pop to the root, while BackPopsItself lets
    // the delayed pop of back() run and free the screen.
    enum class Pending { SlideIn, DelayedPush, Back, BackPopsItself };
    for (Pending pending : {Pending::SlideIn, Pending::DelayedPush, Pending::Back, Pending::BackPopsItself})
    {
        SCOPED_TRACE(int(pending));
        auto root = std::make_shared<Menu>();
        Screens screens(root);
        auto screen = std::make_shared<Menu>(3);
        root->pushViewController(screen, false);
        // Half a second leaves the slide in unfinished; a full second completes it, so that only
        // the later work is pending.
        screens.run.runFor(pending == Pending::SlideIn ? 0.5 : 1);
        std::weak_ptr<Menu> gone = screen;
        if (pending == Pending::DelayedPush)
            screen->pushViewControllerWithDelay(std::make_shared<Menu>(), true);
        if (pending == Pending::Back || pending == Pending::BackPopsItself)
            screen->back();
        // Gives up the test's own reference, so the weak pointer expires once nothing else keeps
        // the screen alive.
        screen.reset();
        // Freed by the navigation while its slide or its delayed work is still to come; the
        // last one is freed by its own pop.
        if (pending != Pending::BackPopsItself)
            screens.navigation->popToRootViewController(false);
        // Runs well past every delay, so a leftover timer would fire after the screen is gone; the
        // counts below also show that the delayed push never arrived.
        screens.run.runFor(1);
        EXPECT_TRUE(gone.expired());
        EXPECT_EQ(screens.navigation->topViewController(), root.get());
        EXPECT_EQ(screens.navigation->viewControllers().size(), 1u);
    }
}

TEST(BaseScreen, TabIndexesOutsideTheFiveHaveNoButtonAndTakeNone)
{
    ST::VirtualLoop run;
    auto menu = std::make_shared<Menu>(2);
    // Loads the view without a window, which fills tabs 0 and 1.
    menu->view();
    const std::shared_ptr<Kit::ImageView> bar = menu->tabBarView();
    // Valid indexes are 0 to 4, so 5 is the first one past the end.
    for (int32_t tab : {-1, 5, 40})
    {
        menu->setTabBarButton(tab, std::make_shared<StickyButton>());
        EXPECT_EQ(menu->tabBarButton(tab), nullptr) << tab;
    }
    EXPECT_EQ(menu->tabBarView(), bar);
    EXPECT_NE(menu->tabBarButton(1), nullptr);
    // Index 2 is in range but was never set, and gives null just as an index out of range does.
    EXPECT_EQ(menu->tabBarButton(2), nullptr);
    // Pushing a tab past the bar moves the shadow and chooses none.
    menu->pushDownButton(7);
    // The index is remembered even without a button, so pushing the last tab again has to cope
    // with finding none.
    EXPECT_EQ(menu->lastTouchedTabNo(), 7);
    menu->pushLastPushedbutton();
    EXPECT_TRUE(menu->clicks.empty());
}

