// The snapshot: a view tree to the flat list of fills and image quads in window coordinates,
// with alpha, clips, content offsets, stretchable images, animated values and text.
#include <gtest/gtest.h>

#include <memory>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"

using namespace Vyx::Kit;

namespace
{

// A view with a background colour adds one fill to the list, which lets the tests below count
// commands to see which views were drawn.
std::shared_ptr<View> box(const Rect& f, Colour c)
{
    auto v = std::make_shared<View>(f);
    v->setBackgroundColour(c);
    return v;
}

const Colour kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};

} // namespace

// Positions add up and alphas multiply down the tree: the inner box lands at 10 + 5, 20 + 5 and
// its alpha is 0.5 * 0.5 = 0.25. The parent's command comes before the child's.
TEST(KitSnapshot, FillsLandInWindowCoordinatesWithAlphaMultipliedDown)
{
    Window w({0, 0, 320, 480});
    auto outer = box({10, 20, 100, 100}, kRed);
    outer->setAlpha(0.5f);
    auto inner = box({5, 5, 10, 10}, kBlue);
    inner->setAlpha(0.5f);
    w.addSubview(outer);
    outer->addSubview(inner);
    DisplayList list;
    snapshotViewTree(w, list);
    ASSERT_EQ(list.size(), 2u); // the window's clear background draws nothing
    EXPECT_EQ(list.commands()[0].rect, (Rect{10, 20, 100, 100}));
    EXPECT_FLOAT_EQ(list.commands()[0].colour.a, 0.5f);
    EXPECT_EQ(list.commands()[1].rect, (Rect{15, 25, 10, 10}));
    EXPECT_FLOAT_EQ(list.commands()[1].colour.a, 0.25f);
}

// The visit is called twice for each shown view, nested like brackets around its subviews, and not
// at all for the hidden one.
TEST(KitSnapshot, TheVisitHearsEachDrawnViewBeforeItsContentAndItsOverlay)
{
    Window w({0, 0, 320, 480});
    auto outer = box({10, 20, 100, 100}, kRed);
    outer->setAlpha(0.5f);
    outer->setBounds({0, 30, 100, 100}); // a content offset
    auto first = box({5, 5, 10, 10}, kBlue);
    auto hidden = box({0, 0, 10, 10}, kBlue);
    hidden->setHidden(true);
    w.addSubview(outer);
    outer->addSubview(first);
    outer->addSubview(hidden);
    std::vector<std::pair<const View*, DisplayList::State>> heard;
    DisplayList list, plain;
    // The state is copied at each call, because it is compared only after the walk has ended.
    snapshotViewTree(w, list, [&](const View& v, const DisplayList::State& s) { heard.push_back({&v, s}); });
    // The window, the outer view and its shown child, each before its content and its overlay.
    const std::vector<const View*> order{&w, outer.get(), first.get(), first.get(), outer.get(), &w};
    // Must stop the test on a mismatch, since the loop below indexes heard by the size of order.
    ASSERT_EQ(heard.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(heard[i].first, order[i]) << i;
    // The offset is that of the view's content, with the bounds origin already taken off: 20 - 30
    // = -10 down. The child's own offset follows from it: 10 + 5 and -10 + 5.
    EXPECT_EQ(heard[1].second.offset, (Point{10, -10}));
    EXPECT_FLOAT_EQ(heard[1].second.alpha, 0.5f);
    EXPECT_EQ(heard[2].second.offset, (Point{15, -5}));
    // The same list as without a visit.
    snapshotViewTree(w, plain);
    ASSERT_EQ(list.size(), plain.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list.commands()[i].rect, plain.commands()[i].rect);
}

TEST(KitSnapshot, HiddenTransparentAndClippedAwayViewsDrawNothing)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing and get both views as
        // arguments.
        void (*change)(View& parent, View& child);
        // Counts the commands of parent and child together; the window adds none. Hiding the
        // parent or giving it alpha 0 takes the child along, hence 0, while a child that is
        // clipped away leaves the parent's fill, hence 1.
        size_t expected;
        bool childClipped;
    };
    const Case cases[] = {
        {"both drawn", [](View&, View&) {}, 2, false},
        {"hidden parent hides its subtree", [](View& p, View&) { p.setHidden(true); }, 0, false},
        {"alpha 0 parent", [](View& p, View&) { p.setAlpha(0); }, 0, false},
        {"clipping parent clips the child", [](View& p, View&) { p.setClipsToBounds(true); }, 2, true},
        {"child wholly outside a clip is dropped",
         [](View& p, View& c)
         {
             p.setClipsToBounds(true);
             // The parent covers 0 to 100 both ways, so a child starting at 200 has no overlap
             // with it.
             c.setFrame({200, 200, 10, 10});
         },
         1, false},
    };
    // The tree is built anew for each case, so one case's change cannot reach the next.
    for (const Case& c : cases)
    {
        Window w({0, 0, 320, 480});
        auto parent = box({0, 0, 100, 100}, kRed);
        auto child = box({50, 50, 100, 100}, kBlue);
        w.addSubview(parent);
        parent->addSubview(child);
        c.change(*parent, *child);
        DisplayList list;
        snapshotViewTree(w, list);
        ASSERT_EQ(list.size(), c.expected) << c.name;
        if (c.childClipped)
        {
            // Command 1 is the child, which spans 50 to 150 and so reaches past the parent. It
            // carries the parent's window rectangle as its clip.
            EXPECT_TRUE(list.commands()[1].clipped) << c.name;
            EXPECT_EQ(list.commands()[1].clip, (Rect{0, 0, 100, 100})) << c.name;
        }
    }
}

// The bounds origin of 30 moves the row up to 100 + 0 - 30 = 70, while the scroller's own fill
// stays at 100. The clip stays with the scroller too, so of the row's 50 points the upper 30 fall
// outside it and 20 show.
TEST(KitSnapshot, ContentOffsetMovesTheSubviewsNotTheView)
{
    Window w({0, 0, 320, 480});
    auto scroller = box({0, 100, 320, 200}, kRed);
    scroller->setClipsToBounds(true);
    auto row = box({0, 0, 320, 50}, kBlue);
    w.addSubview(scroller);
    scroller->addSubview(row);
    scroller->setBounds({0, 30, 320, 200});
    DisplayList list;
    snapshotViewTree(w, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.commands()[0].rect, (Rect{0, 100, 320, 200}));
    EXPECT_EQ(list.commands()[1].rect, (Rect{0, 70, 320, 50}));
    EXPECT_EQ(list.commands()[1].clip, (Rect{0, 100, 320, 200}));
}

// The caps are 4 from the left and 3 from the top, then one pixel is stretched each way, and what
// remains is the right and bottom cap. The quads run row by row from the top left, so 0 to 2 are
// the top row and 8 is the last corner, placed at 4 + 91 = 95 and 3 + 31 = 34.
TEST(KitSnapshot, AStretchableImageKeepsItsCapsInNineQuads)
{
    // 400 bytes are 10 x 10 pixels of four channels.
    auto plain = std::make_shared<KitImage>(10, 10, std::vector<uint8_t>(400, 255));
    auto image = plain->stretchable(4, 3);
    DisplayList list;
    list.drawImage(image, {0, 0, 100, 40});
    ASSERT_EQ(list.size(), 9u);
    const auto& c = list.commands();
    EXPECT_EQ(c[0].rect, (Rect{0, 0, 4, 3}));      // top-left cap whole
    EXPECT_EQ(c[1].rect, (Rect{4, 0, 91, 3}));     // the stretched column: 100 - 4 - 5
    EXPECT_EQ(c[8].rect, (Rect{95, 34, 5, 6}));    // bottom-right: 10 - 4 - 1 wide, 10 - 3 - 1 high
    // The stretched pixel is column 4, whose centre is 4.5 / 10. Both ends of the quad use that
    // one coordinate, so the neighbouring columns do not blend into it. The right cap then starts
    // at 5 / 10.
    EXPECT_FLOAT_EQ(c[1].u0, 0.45f); // the stretched column's texel centre
    EXPECT_FLOAT_EQ(c[1].u1, 0.45f);
    EXPECT_FLOAT_EQ(c[2].u0, 0.5f);
    EXPECT_FLOAT_EQ(c[2].u1, 1.0f);
    EXPECT_EQ(c[0].image, image.get());
    // Emptied so that the next count is the plain image's alone, which needs a single quad.
    list.clear();
    list.drawImage(plain, {0, 0, 100, 40});
    EXPECT_EQ(list.size(), 1u);
}

// An animated label is drawn where it is shown at that moment, not at the position it was set to.
// Its centre goes from x 100 to 200 in one second, and after 30 passes of the virtual clock it is
// half way, which puts its left edge at 50.
TEST(KitSnapshot, TheSnapshotDrawsShownValuesAndLabelsThroughTheTextHook)
{
    RunLoop loop(KitClock::Mode::Virtual);
    ScopedMainRunLoop main(loop);
    NullTextRenderer text;
    TextRenderer::install(&text);
    Window w({0, 0, 320, 480});
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 40});
    label->setText("Play");
    label->setFont({"HelveticaNeue", 20});
    w.addSubview(label);
    AnimationOptions o;
    o.duration = 1, o.curve = AnimationCurve::Linear;
    loop.animate(o, [&] { label->setCenter({200, 20}); });
    for (int i = 0; i < 30; ++i)
        loop.runPass();
    DisplayList list;
    snapshotViewTree(w, list);
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "Play");
    // The line is centred in the label's height of 40: (40 - 24) / 2 = 8. The rectangle is in the
    // label's own coordinates, and the place in the window comes from the offset.
    EXPECT_EQ(text.drawn[0].rect, (Rect{0, 8, 200, 24})); // one 24-point line, centred
    EXPECT_EQ(text.drawn[0].offset, (Point{50, 0}));      // half way from x 0 to 100
    // The size is that of the text, not of the 1000 points offered.
    EXPECT_EQ(label->sizeThatFits({1000, 1000}), (Size{40, 24}));
    // The hook points at a local renderer, so it is taken out before that goes out of scope.
    TextRenderer::install(nullptr);
}
