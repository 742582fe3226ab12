// Alert views and action sheets: their layout, the choice and its two calls, and the cover
// that keeps taps from the screen behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

struct Fixture : Test::KitScene
{
    std::vector<std::string> calls;

    Fixture() { window.makeKeyAndVisible(); }
    void watch(ChoicePanel& p)
    {
        p.delegate().clickedButtonAtIndex = [this](int32_t i) { calls.push_back("clicked " + std::to_string(i)); };
        p.delegate().didDismissWithButtonIndex = [this](int32_t i) { calls.push_back("dismissed " + std::to_string(i)); };
    }
    void tap(const View& v)
    {
        Point c = v.convertToWindow({v.bounds().midX(), v.bounds().midY()});
        window.touchBegan(1, c);
        window.touchEnded(1, c);
    }
};

} // namespace

TEST(KitAlertView, TwoButtonsSitSideBySideCancelLeftAndATapChoosesThenDismisses)
{
    Fixture f;
    auto alert = std::make_shared<AlertView>("Quit?", "Your progress is saved.");
    f.watch(*alert);
    alert->setCancelButtonIndex(alert->addButton("No"));
    alert->addButton("Yes");
    ASSERT_TRUE(alert->show());
    EXPECT_FALSE(alert->show()); // already up
    EXPECT_EQ(alert->shownAlpha(), 0);
    f.passes(12);
    EXPECT_EQ(alert->shownAlpha(), 1);
    Rect no = alert->button(0)->frame(), yes = alert->button(1)->frame();
    EXPECT_LT(no.origin.x, yes.origin.x);
    EXPECT_EQ(no.origin.y, yes.origin.y);
    EXPECT_EQ(alert->frame().midX(), 160);
    f.tap(*alert->button(1));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"clicked 1"}));
    f.tap(*alert->button(0)); // leaving: no second choice
    f.passes(13);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(f.window.subviews().size(), 0u);
}

TEST(KitAlertView, ThreeButtonsStackWithCancelLastAndTheCoverKeepsTapsFromBehind)
{
    Fixture f;
    auto behind = std::make_shared<Button>(Rect{0, 0, 320, 480});
    int behindTaps = 0;
    behind->addTarget(kTouchUpInside, [&](Control&, ControlEvent) { ++behindTaps; });
    f.window.addSubview(behind);
    auto alert = std::make_shared<AlertView>("Choose", "");
    int cancel = alert->addButton("Cancel");
    alert->setCancelButtonIndex(cancel);
    alert->addButton("One");
    alert->addButton("Two");
    alert->show(&f.window);
    EXPECT_LT(alert->button(1)->frame().origin.y, alert->button(2)->frame().origin.y);
    EXPECT_LT(alert->button(2)->frame().origin.y, alert->button(0)->frame().origin.y);
    f.window.touchBegan(1, {5, 5});
    f.window.touchEnded(1, {5, 5});
    EXPECT_EQ(behindTaps, 0);
    alert->dismissWithClickedButtonIndex(cancel, false);
    f.window.touchBegan(1, {5, 5});
    f.window.touchEnded(1, {5, 5});
    EXPECT_EQ(behindTaps, 1);
}

TEST(KitActionSheet, SlidesUpWithTheDestructiveButtonFirstAndCancelApartLast)
{
    Fixture f;
    auto sheet = std::make_shared<ActionSheet>("Share your score");
    f.watch(*sheet);
    int mail = sheet->addButton("Mail");
    int erase = sheet->addButton("Delete");
    int cancel = sheet->addButton("Cancel");
    sheet->setDestructiveButtonIndex(erase);
    sheet->setCancelButtonIndex(cancel);
    sheet->show();
    EXPECT_FLOAT_EQ(sheet->shownFrame().origin.y, 480);
    f.passes(6);
    EXPECT_LT(sheet->shownFrame().origin.y, 480);
    EXPECT_GT(sheet->shownFrame().origin.y, sheet->frame().origin.y);
    f.passes(6);
    EXPECT_FLOAT_EQ(sheet->frame().maxY(), 480);
    float d = sheet->button(erase)->frame().origin.y, m = sheet->button(mail)->frame().origin.y,
          c = sheet->button(cancel)->frame().origin.y;
    EXPECT_LT(d, m);
    EXPECT_GT(c - m, ChoicePanel::kButtonHeight + 10); // apart
    f.tap(*sheet->button(cancel));
    f.passes(13);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"clicked 2", "dismissed 2"}));
}

// A panel still up when its window goes is freed with the window (the cover held it, and it held
// the cover: a cycle that leaked both), and one the caller let go stays up while shown.
TEST(KitAlertView, APanelStillUpWhenItsWindowGoesIsFreedWithIt)
{
    std::weak_ptr<AlertView> gone;
    {
        Vyx::Kit::Test::KitScene s;
        s.window.makeKeyAndVisible();
        auto alert = std::make_shared<AlertView>("Quit?", "");
        alert->addButton("No");
        ASSERT_TRUE(alert->show());
        gone = alert;
        alert.reset();
        s.passes(12);
        ASSERT_FALSE(gone.expired()); // the window keeps it while it is up
        EXPECT_TRUE(gone.lock()->isVisible());
    }
    EXPECT_TRUE(gone.expired());
}
