// The scroll view against the virtual clock: drags, deceleration, bounce, paging, the wheel,
// animated offsets with their end call, and touches taken over from subviews.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/control/Control.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

struct Fixture : Test::KitScene
{
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
    std::vector<std::string> events;
    int scrolls = 0;

    explicit Fixture(Size content)
    {
        window.addSubview(scroll);
        scroll->setContentSize(content);
        ScrollViewDelegate& d = scroll->delegate();
        d.didScroll = [this](ScrollView&) { ++scrolls; };
        d.willBeginDragging = [this](ScrollView&) { events.push_back("willBegin"); };
        d.didEndDragging = [this](ScrollView&, bool dec) { events.push_back(dec ? "endDrag+" : "endDrag-"); };
        d.didEndDecelerating = [this](ScrollView&) { events.push_back("endDecelerating"); };
        d.didEndScrollingAnimation = [this](ScrollView&) { events.push_back("endAnimation"); };
    }
    // A finger from `from`, moving by `step` a pass for `count` passes, lifted at once (or
    // after `hold` still passes).
    void drag(Point from, Point step, int count, int hold = 0)
    {
        window.touchBegan(1, from);
        Point at = from;
        for (int i = 0; i < count; ++i)
        {
            passes(1);
            at = at + step;
            window.touchMoved(1, at);
        }
        passes(hold);
        window.touchEnded(1, at);
    }
    // Runs passes until the motion stops (at most 10 s).
    int settle()
    {
        int n = 0;
        while ((scroll->isDecelerating() || scroll->isAnimatingOffset()) && n < 600)
            passes(1), ++n;
        return n;
    }
};

// The travel of a fling at v points a second: each 1/60 s pass the speed falls by the rate
// to the 1000/60th power before it moves.
float flingTravel(float v, float rate)
{
    float q = std::pow(rate, 1000.0f / 60.0f), travel = 0;
    while (std::fabs(v) >= ScrollView::kStopVelocity)
    {
        v *= q;
        travel += v / 60.0f;
    }
    return travel;
}

} // namespace

TEST(KitScrollView, ReleasedContentDeceleratesFromTheFingersSpeed)
{
    struct Case
    {
        const char* name;
        float pointsPerPass; // finger speed x 1/60
        float rate;
        int hold;
        float expectedSpeed; // content points a second at release
    };
    const Case cases[] = {
        {"fast fling", 1000.0f / 60, ScrollView::kDecelerationNormal, 0, 1000},
        {"slow fling", 200.0f / 60, ScrollView::kDecelerationNormal, 0, 200},
        {"fast rate stops sooner", 1000.0f / 60, ScrollView::kDecelerationFast, 0, 1000},
        {"held still before lifting flings nothing", 1000.0f / 60, ScrollView::kDecelerationNormal, 10, 0},
    };
    for (const Case& c : cases)
    {
        Fixture f({320, 10000});
        f.scroll->setDecelerationRate(c.rate);
        f.drag({160, 400}, {0, -c.pointsPerPass}, 12, c.hold);
        float released = f.scroll->contentOffset().y;
        EXPECT_NEAR(f.scroll->velocity().y, c.expectedSpeed, 0.5) << c.name;
        f.settle();
        float travel = f.scroll->contentOffset().y - released;
        EXPECT_NEAR(travel, flingTravel(c.expectedSpeed, c.rate), 0.5) << c.name;
        std::vector<std::string> expected{"willBegin", c.expectedSpeed > 0 ? "endDrag+" : "endDrag-"};
        if (c.expectedSpeed > 0)
            expected.push_back("endDecelerating");
        EXPECT_EQ(f.events, expected) << c.name;
        EXPECT_GT(f.scrolls, 0) << c.name;
    }
}

TEST(KitScrollView, PastAnEdgeItRubberBandsAndSpringsBackUnlessItDoesNotBounce)
{
    struct Case
    {
        const char* name;
        bool bounces;
        float dragBy; // finger movement down from the top (negative offsets)
        float expectedAtRelease;
    };
    const Case cases[] = {
        {"bouncing drags at half pace past the top", true, 100, -50}, // from where the finger went down
        {"not bouncing stops at the edge", false, 100, 0},
    };
    for (const Case& c : cases)
    {
        Fixture f({320, 2000});
        f.scroll->setBounces(c.bounces);
        // Slow enough that the finger's speed is nothing at release: held still.
        f.drag({160, 100}, {0, c.dragBy / 10}, 10, 10);
        EXPECT_NEAR(f.scroll->contentOffset().y, c.expectedAtRelease, 0.01) << c.name;
        int n = f.settle();
        EXPECT_EQ(f.scroll->contentOffset().y, 0) << c.name;
        EXPECT_LT(n, 120) << c.name; // back within two seconds
        if (c.bounces)
        {
            EXPECT_EQ(f.events.back(), "endDecelerating") << c.name;
        }
    }
    // A fling into the bottom edge overshoots and comes back to the end.
    Fixture f({320, 1000});
    f.scroll->setContentOffset({0, 400});
    f.drag({160, 400}, {0, -20}, 3);
    float furthest = 0;
    while (f.scroll->isDecelerating())
    {
        f.passes(1);
        furthest = std::max(furthest, f.scroll->contentOffset().y);
    }
    EXPECT_GT(furthest, 520);
    EXPECT_EQ(f.scroll->contentOffset().y, 520);
}

TEST(KitScrollView, PagingSettlesOnTheNearestPageOrTheNextInTheFlingsDirection)
{
    struct Case
    {
        const char* name;
        float startX;      // offset before the drag
        float perPass;     // finger x movement a pass (negative: content moves left)
        int count, hold;
        float expectedX;
    };
    const Case cases[] = {
        {"slow a little way: back to the page", 0, -10, 10, 10, 0},
        {"slow past half way: the next page", 0, -20, 10, 10, 320},
        {"fast a little way: the next page", 0, -6, 4, 0, 320},          // 360 points a second
        {"fast backwards: the page before", 640, 6, 4, 0, 320},
        {"never past the last page", 640, -6, 4, 0, 640},
    };
    for (const Case& c : cases)
    {
        Fixture f({960, 480});
        f.scroll->setPagingEnabled(true);
        f.scroll->setContentOffset({c.startX, 0});
        f.drag({160, 240}, {c.perPass, 0}, c.count, c.hold);
        f.settle();
        EXPECT_EQ(f.scroll->contentOffset().x, c.expectedX) << c.name;
        EXPECT_EQ(f.scroll->contentOffset().y, 0) << c.name; // content no taller than the view
        EXPECT_EQ(f.events.back(), "endDecelerating") << c.name;
    }
}

TEST(KitScrollView, AnAnimatedOffsetEasesThereAndReportsItsEndOnce)
{
    Fixture f({320, 2000});
    f.scroll->setContentOffset({0, 300}, true);
    f.passes(9);
    float mid = f.scroll->contentOffset().y;
    EXPECT_GT(mid, 100);
    EXPECT_LT(mid, 200);
    EXPECT_TRUE(f.scroll->indicatorsVisible());
    f.passes(9); // 0.3 s
    EXPECT_EQ(f.scroll->contentOffset().y, 300);
    EXPECT_EQ(f.events, (std::vector<std::string>{"endAnimation"}));
    EXPECT_EQ(f.scrolls, 18);
    f.passes(30);
    EXPECT_EQ(f.events.size(), 1u);
    EXPECT_FALSE(f.scroll->indicatorsVisible()); // gone a quarter second after
    // Not animated: there at once, no end call.
    f.scroll->setContentOffset({0, 10});
    EXPECT_EQ(f.scroll->contentOffset().y, 10);
    EXPECT_EQ(f.events.size(), 1u);
}

TEST(KitScrollView, TheWheelMovesWithinTheEdges)
{
    Fixture f({320, 1000});
    f.scroll->scrollWheel(0, 300);
    EXPECT_EQ(f.scroll->contentOffset().y, 300);
    f.scroll->scrollWheel(50, 900);
    EXPECT_EQ(f.scroll->contentOffset(), (Point{0, 520}));
    f.scroll->scrollWheel(0, -2000);
    EXPECT_EQ(f.scroll->contentOffset().y, 0);
}

TEST(KitScrollView, ASubviewKeepsATapButLosesATouchThatDrags)
{
    for (bool drags : {false, true})
    {
        Fixture f({320, 2000});
        auto button = std::make_shared<Control>(Rect{0, 100, 320, 60});
        f.scroll->addSubview(button);
        std::vector<std::string> got;
        button->addTarget(kTouchUpInside | kTouchCancel,
                          [&](Control&, ControlEvent e) { got.push_back(e == kTouchUpInside ? "tap" : "cancel"); });
        if (drags)
            f.drag({160, 130}, {0, -4}, 5); // 20 points: past the threshold at the third move
        else
            f.drag({160, 130}, {0, -2}, 3); // 6 points: still a tap
        EXPECT_EQ(got, (std::vector<std::string>{drags ? "cancel" : "tap"})) << drags;
        EXPECT_EQ(f.scroll->contentOffset().y > 0, drags) << drags;
    }
}

TEST(KitScrollView, TheIndicatorIsDrawnOverOpaqueContent)
{
    Fixture f({320, 2000});
    auto row = std::make_shared<View>(Rect{0, 0, 320, 2000});
    row->setBackgroundColour(Colour::white());
    f.scroll->addSubview(row);
    f.scroll->setContentOffset({0, 300}, true);
    f.passes(3);
    ASSERT_TRUE(f.scroll->indicatorsVisible());
    DisplayList list;
    snapshotViewTree(f.window, list);
    ASSERT_EQ(list.size(), 2u); // the content's fill, then the indicator over it
    EXPECT_EQ(list.commands()[0].colour, Colour::white());
    EXPECT_EQ(list.commands()[1].rect.size.width, ScrollView::kIndicatorWidth);
    EXPECT_EQ(list.commands()[1].rect.origin.x, 320 - ScrollView::kIndicatorWidth - 1);
}
