// Controls: touch events and states, buttons' per-state values, image-view frame animation,
// the page control and the activity indicator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"

using namespace Vyx::Kit;

namespace
{

// Builds a square image of side x side pixels at four bytes each, all bytes 200. Images of the
// same side have equal pixels, so the tests below tell them apart by pointer and never by content.
// The cast comes first so that the whole product is worked out in size_t.
std::shared_ptr<KitImage> image(int side)
{
    return std::make_shared<KitImage>(side, side, std::vector<uint8_t>(size_t(side) * side * 4, 200));
}

// Matches the whole value, not a bit within it: a mask of two events, or an event missing from the
// table, gives "?". A control that sent several events in one call would therefore fail the
// comparison with the expected names.
std::string eventNames(uint32_t e)
{
    const std::pair<uint32_t, const char*> names[] = {
        {kTouchDown, "down"},         {kTouchDragInside, "in"},    {kTouchDragOutside, "out"},
        {kTouchDragEnter, "enter"},   {kTouchDragExit, "exit"},    {kTouchUpInside, "upInside"},
        {kTouchUpOutside, "upOutside"}, {kTouchCancel, "cancel"}, {kValueChanged, "changed"},
    };
    for (auto& [bit, name] : names)
        if (e == bit)
            return name;
    return "?";
}

} // namespace

TEST(KitControl, TouchesBecomeControlEventsAndStates)
{
    struct Case
    {
        const char* name;
        std::vector<Point> path; // began, moves..., ended at the last (cancelled when empty end)
        bool cancel;
        std::vector<std::string> expected;
    };
    // The control is 40 high. A finger at y 100 is 60 points below it and still counts as inside,
    // while y 200 is 160 points below and counts as outside. On a crossing, the drag event for the
    // new side comes first and the enter or exit after it, so "out" precedes "exit" and "in"
    // precedes "enter".
    const Case cases[] = {
        {"tap", {{50, 20}, {50, 20}}, false, {"down", "upInside"}},
        {"lift within the slop is inside", {{50, 20}, {50, 100}, {50, 100}}, false, {"down", "in", "upInside"}},
        {"lift past the slop is outside", {{50, 20}, {50, 200}, {50, 200}}, false, {"down", "out", "exit", "upOutside"}},
        {"back in again", {{50, 20}, {50, 200}, {50, 30}, {50, 30}}, false,
         {"down", "out", "exit", "in", "enter", "upInside"}},
        {"cancelled", {{50, 20}}, true, {"down", "cancel"}},
    };
    for (const Case& c : cases)
    {
        // A new window and control for each case, so that no highlight or held touch carries over
        // from the case before.
        Window w({0, 0, 320, 480});
        auto control = std::make_shared<Control>(Rect{0, 0, 100, 40});
        w.addSubview(control);
        std::vector<std::string> got;
        control->addTarget(kAllTouchEvents, [&](Control&, ControlEvent e) { got.push_back(eventNames(e)); });
        w.touchBegan(1, c.path.front());
        EXPECT_TRUE(control->isHighlighted()) << c.name;
        // The first point is the touch down and the last is the lift, so only the points between
        // them are moves. That is why the paths repeat their last point: {50, 200}, {50, 200} is
        // one move and then a lift at the same place. "tap" has two points and so no move at all.
        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            w.touchMoved(1, c.path[i]);
        if (c.cancel)
            w.touchCancelled(1);
        else
            w.touchEnded(1, c.path.back());
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_FALSE(control->isHighlighted()) << c.name;
    }
}

TEST(KitControl, ADisabledControlLetsTouchesThroughAndRemovedTargetsHearNothing)
{
    Window w({0, 0, 320, 480});
    auto behind = std::make_shared<Control>(Rect{0, 0, 320, 480});
    auto front = std::make_shared<Control>(Rect{0, 0, 100, 40});
    w.addSubview(behind);
    // Added after the other control, so it lies on top where the two overlap, and {10, 10} falls
    // within both.
    w.addSubview(front);
    int frontTaps = 0, behindTaps = 0;
    int id = front->addTarget(kTouchUpInside, [&](Control&, ControlEvent) { ++frontTaps; });
    behind->addTarget(kTouchUpInside, [&](Control&, ControlEvent) { ++behindTaps; });
    // Disabling takes the control out of the touch's way: the tap at the same point reaches the
    // one behind it.
    front->setEnabled(false);
    EXPECT_EQ(front->state(), uint32_t(kStateDisabled));
    w.touchBegan(1, {10, 10});
    w.touchEnded(1, {10, 10});
    EXPECT_EQ(frontTaps, 0);
    EXPECT_EQ(behindTaps, 1);
    front->setEnabled(true);
    // Enabled again but without its target, the front control takes the second tap and tells
    // nobody. The count behind staying at 1 shows that the touch was taken and did not fall
    // through.
    front->removeTarget(id);
    w.touchBegan(1, {10, 10});
    w.touchEnded(1, {10, 10});
    EXPECT_EQ(frontTaps, 0);
    EXPECT_EQ(behindTaps, 1);
}

TEST(KitButton, AStateWithoutItsOwnValueFallsBackToSelectedThenNormal)
{
    Button b({0, 0, 100, 40});
    b.setTitle("Play", kStateNormal);
    b.setTitle("Play!", kStateHighlighted);
    b.setTitle("Chosen", kStateSelected);
    b.setTitleColour({1, 0, 0, 1}, kStateDisabled);
    struct Case
    {
        uint32_t state;
        const char* title;
        bool red;
    };
    // A title is looked up for the exact state, then for selected if that bit is set, then for
    // normal. Selected and highlighted together have no title of their own, so the answer is
    // "Chosen" and not the highlighted "Play!". The red colour was set for disabled alone, so
    // disabled and selected together do not find it.
    const Case cases[] = {
        {kStateNormal, "Play", false},
        {kStateHighlighted, "Play!", false},
        {kStateSelected, "Chosen", false},
        {kStateSelected | kStateHighlighted, "Chosen", false},
        {kStateDisabled, "Play", true},
        {kStateDisabled | kStateSelected, "Chosen", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(b.titleForState(c.state), c.title) << c.state;
        EXPECT_EQ(b.titleColourForState(c.state) == (Colour{1, 0, 0, 1}), c.red) << c.state;
    }
    b.setSelected(true);
    EXPECT_EQ(b.currentTitle(), "Chosen");
}

TEST(KitButton, DrawsItsBackgroundImageAndTitleForTheCurrentState)
{
    NullTextRenderer text;
    TextRenderer::install(&text);
    Window w({0, 0, 320, 480});
    auto b = std::make_shared<Button>(Rect{10, 10, 100, 40});
    auto normal = image(8), lit = image(8);
    b->setBackgroundImage(normal, kStateNormal);
    b->setBackgroundImage(lit, kStateHighlighted);
    b->setTitle("Go", kStateNormal);
    b->setTitleColour({0, 1, 0, 1}, kStateHighlighted);
    w.addSubview(b);
    // The touch is left down, which keeps the button highlighted while the snapshot is taken. The
    // title was set for normal alone and must still appear, in the highlighted colour.
    w.touchBegan(1, {20, 20});
    DisplayList list;
    snapshotViewTree(w, list);
    // The display list holds just the background image. The title goes through the installed text
    // renderer, which records it in drawn.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.commands()[0].image, lit.get());
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "Go");
    EXPECT_EQ(text.drawn[0].style.colour, (Colour{0, 1, 0, 1}));
    // The rectangle is in the button's own coordinates, not the window's: 50 - 7.5 = 42.5 across
    // and 20 - 9 = 11 down, without the button's origin of {10, 10}.
    EXPECT_EQ(text.drawn[0].rect, (Rect{42.5f, 11, 15, 18})); // 2 x 7.5 wide, 18 high, centred
    TextRenderer::install(nullptr);
}

TEST(KitImageView, FramesStepByTheDurationForTheRepeatCountThenTheStillImageShows)
{
    struct Case
    {
        const char* name;
        int32_t repeats;
        int passes;
        int expectedFrame; // -1: the still image
    };
    // Three frames share 0.3 s, so a frame lasts 0.1 s, or six passes of 1/60 s, and 18 passes
    // make one run. With two repeats, pass 18 starts the second run at frame 0; a repeat count of
    // 0 never ends.
    const Case cases[] = {
        {"first frame at once", 1, 0, 0},
        {"second after a third of the duration", 1, 6, 1},
        {"third", 1, 12, 2},
        {"one run ends on the still image", 1, 18, -1},
        {"two runs go round again", 2, 18, 0},
        {"forever keeps going", 0, 60, 1}, // 10 frames on: 10 mod 3
    };
    for (const Case& c : cases)
    {
        RunLoop loop(KitClock::Mode::Virtual);
        ScopedMainRunLoop main(loop);
        auto view = std::make_shared<ImageView>(Rect{0, 0, 10, 10});
        auto still = image(2);
        std::vector<std::shared_ptr<const KitImage>> frames{image(2), image(2), image(2)};
        view->setImage(still);
        view->setAnimationImages(frames);
        view->setAnimationDuration(0.3);
        view->setAnimationRepeatCount(c.repeats);
        view->startAnimating();
        for (int i = 0; i < c.passes; ++i)
            loop.runPass();
        auto shown = view->currentImage();
        if (c.expectedFrame < 0)
        {
            EXPECT_EQ(shown, still) << c.name;
            EXPECT_FALSE(view->isAnimating()) << c.name;
        }
        else
            EXPECT_EQ(shown, frames[size_t(c.expectedFrame)]) << c.name;
    }
}

TEST(KitImageView, DestructionStopsItsTimer)
{
    RunLoop loop(KitClock::Mode::Virtual);
    ScopedMainRunLoop main(loop);
    {
        // The block holds the one shared pointer the test has to the view. A timer that kept the
        // view alive would leave the count at 1 after the block.
        auto view = std::make_shared<ImageView>();
        view->setAnimationImages({image(2), image(2)});
        view->startAnimating();
        EXPECT_EQ(loop.liveTimers(), 1u);
    }
    EXPECT_EQ(loop.liveTimers(), 0u);
    for (int i = 0; i < 10; ++i)
        loop.runPass(); // nothing fires into the freed view
}

TEST(KitPageControl, TapsEitherSideStepAPageAndSendValueChanged)
{
    Window w({0, 0, 320, 480});
    auto pages = std::make_shared<PageControl>(Rect{0, 0, 320, 36});
    pages->setNumberOfPages(3);
    w.addSubview(pages);
    std::vector<int> seen;
    // The cast holds because this handler is added to a PageControl and to nothing else.
    pages->addTarget(kValueChanged, [&](Control& c, ControlEvent) { seen.push_back(static_cast<PageControl&>(c).currentPage()); });
    auto tap = [&](float x)
    {
        w.touchBegan(1, {x, 10});
        w.touchEnded(1, {x, 10});
    };
    tap(300);
    tap(300);
    tap(300); // already on the last page: no change
    tap(10);
    // From page 0 the taps give 1, 2, no change, then 1. The third tap sends no event, so three
    // entries come from four taps.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
    DisplayList list;
    snapshotViewTree(w, list);
    ASSERT_EQ(list.size(), 3u);
    // The page is 1 after the last tap, so the second of the three dots has the current colour.
    EXPECT_EQ(list.commands()[1].colour, pages->currentDotColour);
    pages->setNumberOfPages(1);
    pages->setHidesForSinglePage(true);
    // Page 1 no longer exists once there is a single page, so the current page has been brought
    // back to 0.
    EXPECT_EQ(pages->currentPage(), 0);
    // The same list is passed again and ends up empty, so a snapshot replaces what the list held
    // instead of adding to it.
    snapshotViewTree(w, list);
    EXPECT_EQ(list.size(), 0u);
}

TEST(KitActivityIndicator, TurnsOnceASecondAndHidesWhenStopped)
{
    RunLoop loop(KitClock::Mode::Virtual);
    ScopedMainRunLoop main(loop);
    ActivityIndicator spinner(ActivityIndicator::Style::WhiteLarge);
    EXPECT_EQ(spinner.frame().size, (Size{37, 37}));
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    for (int i = 0; i < 15; ++i) // a quarter second: three spokes on
        loop.runPass();
    // 15 passes are 0.25 s, and a quarter of a turn is three spokes.
    EXPECT_EQ(spinner.leadSpoke(), 3);
    DisplayList list;
    spinner.drawContent(list);
    EXPECT_EQ(list.size(), size_t(ActivityIndicator::kSpokes));
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
}
