// The view tree: geometry, the tree's edits, tags, layout, hit testing, touch delivery up the
// responders and exclusive touch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"

using namespace Vyx::Kit;

namespace
{

// Logs the touches it gets as "name:phase"; passes them on up the chain unless it handles them.
class LogView : public View
{
public:
    // The log is borrowed and must outlive the view. With handles false the view still logs a
    // touch, then lets View's own method carry it up the chain.
    LogView(std::string name, const Rect& f, std::vector<std::string>* log, bool handles = true)
        : View(f), _name(std::move(name)), _log(log), _handles(handles)
    {
    }
    void touchesBegan(const TouchList& t) override
    {
        if (note("began"))
            View::touchesBegan(t);
    }
    void touchesMoved(const TouchList& t) override
    {
        if (note("moved"))
            View::touchesMoved(t);
    }
    void touchesEnded(const TouchList& t) override
    {
        if (note("ended"))
            View::touchesEnded(t);
    }
    void touchesCancelled(const TouchList& t) override
    {
        if (note("cancelled"))
            View::touchesCancelled(t);
    }
    // Does not call the base version; only the order and number of layout calls matter here.
    void layoutSubviews() override { _log->push_back(_name + ":layout"); }

private:
    // Whether to pass the touch on.
    bool note(const char* what)
    {
        _log->push_back(_name + ":" + what);
        return !_handles;
    }
    std::string _name;
    std::vector<std::string>* _log;
    bool _handles;
};

// Tells views apart by their accessibility label, so a test has to label each view it may hit; a
// miss reads "none".
std::string hitName(View* hit)
{
    return hit ? hit->accessibilityLabel() : "none";
}

} // namespace

TEST(KitView, FrameCentreAndBoundsStayTogether)
{
    View v({10, 20, 100, 50});
    // Origin plus half the size: 10+50 and 20+25.
    EXPECT_EQ(v.center(), (Point{60, 45}));
    EXPECT_EQ(v.bounds(), (Rect{0, 0, 100, 50}));
    v.setCenter({0, 0});
    EXPECT_EQ(v.frame(), (Rect{-50, -25, 100, 50}));
    // Only the size reaches the frame: 40x10 around the centre 0,0 gives an origin of -20,-5. The
    // bounds origin 5,5 is a content offset and does not move the view.
    v.setBounds({5, 5, 40, 10}); // the centre stays
    EXPECT_EQ(v.frame(), (Rect{-20, -5, 40, 10}));
    EXPECT_EQ(v.shownFrame(), v.frame()); // no animation: shown at once
}

TEST(KitView, SubviewsAddInsertRemoveAndBringToFront)
{
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    a->setTag(1), b->setTag(2), c->setTag(3);
    // Spells the subviews from back to front as their tags. One digit per view, so tags must stay
    // below 10.
    auto order = [&]
    {
        std::string s;
        for (auto& v : root->subviews())
            s += char('0' + v->tag());
        return s;
    };
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back of the stack, hence c comes first in "312".
    root->insertSubview(c, 0);
    EXPECT_EQ(order(), "312");
    root->bringSubviewToFront(c.get());
    EXPECT_EQ(order(), "123");
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(order(), "213");
    // b is already a subview here, so this moves it and must not list it twice: "213" becomes
    // "123".
    root->insertSubviewAbove(b, a.get());
    EXPECT_EQ(order(), "123");
    root->insertSubviewBelow(c, a.get());
    EXPECT_EQ(order(), "312");
    a->removeFromSuperview();
    EXPECT_EQ(order(), "32");
    EXPECT_EQ(a->superview(), nullptr);
    // A view joins a new parent leaving its old one; a circle is refused.
    b->addSubview(c);
    EXPECT_EQ(order(), "2");
    // b is now c's parent, so adding b under c would close a loop; adding a view to itself is the
    // shortest such loop.
    EXPECT_FALSE(c->addSubview(b));
    EXPECT_FALSE(c->addSubview(c));
    // c now sits under b, so the search has to go deeper than direct subviews. Tag 1 is gone
    // because a was removed.
    EXPECT_EQ(root->viewWithTag(3), c.get());
    EXPECT_EQ(root->viewWithTag(1), nullptr);
}

TEST(KitView, RemovingTheLastHolderFreesTheView)
{
    auto root = std::make_shared<View>();
    // A weak pointer watches the view's life without prolonging it.
    std::weak_ptr<View> weak;
    {
        auto v = std::make_shared<View>();
        weak = v;
        root->addSubview(v);
    }
    // The local shared pointer is gone by now, so the parent's list is what keeps the view alive.
    EXPECT_FALSE(weak.expired());
    // Works on the list's own element, with no other owner around: the view is freed as part of
    // its own removal.
    root->subviews().front()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
}

TEST(KitView, PointsConvertThroughFramesAndContentOffsets)
{
    Window w({0, 0, 320, 480});
    auto outer = std::make_shared<View>(Rect{10, 20, 200, 200});
    auto inner = std::make_shared<View>(Rect{5, 5, 50, 50});
    w.addSubview(outer);
    outer->addSubview(inner);
    // Adds the origins up the tree: 5+10 and 5+20.
    EXPECT_EQ(inner->convertToWindow({0, 0}), (Point{15, 25}));
    // The bounds origin is subtracted on the way up, so y goes from 25 to 25-30 = -5 while x stays
    // at 15.
    outer->setBounds({0, 30, 200, 200}); // scrolled down 30
    EXPECT_EQ(inner->convertToWindow({0, 0}), (Point{15, -5}));
    EXPECT_EQ(inner->convertFromWindow({15, -5}), (Point{0, 0}));
    // 5,5 in outer's content is where inner's origin lies, so the scroll offset does not enter
    // into it.
    EXPECT_EQ(outer->convertPointTo({5, 5}, inner.get()), (Point{0, 0})); // outer's content coordinates
}

TEST(KitView, LayoutRunsOnceForMarkedViewsDepthFirst)
{
    std::vector<std::string> log;
    auto root = std::make_shared<LogView>("root", Rect{0, 0, 10, 10}, &log);
    auto child = std::make_shared<LogView>("child", Rect{0, 0, 5, 5}, &log);
    root->addSubview(child);
    // New views start out marked, so both are laid out without being asked, the parent before its
    // child.
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"root:layout", "child:layout"}));
    log.clear();
    root->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
    // Only the child is marked, yet the pass starts at root: it has to walk down through a parent
    // that needs no layout, without running that parent's own.
    child->setFrame({0, 0, 6, 6}); // a new size marks it
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"child:layout"}));
}

TEST(KitView, HitTestSkipsHiddenFadedAndInteractionOffSubtrees)
{
    struct Case
    {
        const char* name;
        void (*change)(View& front);
        Point at;
        const char* expected;
    };
    // Front covers 10 to 110 in the window and its child starts at 30. So 50,50 is inside both,
    // 15,15 is in front only, and 150,150 is inside the child's frame but outside front. The two
    // alpha rows pin the limit: 0.01 itself still takes touches.
    const Case cases[] = {
        {"front view wins", [](View&) {}, {50, 50}, "child"},
        {"hidden front skips its subtree", [](View& f) { f.setHidden(true); }, {50, 50}, "back"},
        {"alpha below 0.01 skips", [](View& f) { f.setAlpha(0.009f); }, {50, 50}, "back"},
        {"alpha 0.01 still hits", [](View& f) { f.setAlpha(0.01f); }, {50, 50}, "child"},
        {"interaction off skips", [](View& f) { f.setUserInteractionEnabled(false); }, {50, 50}, "back"},
        {"outside the front's child hits the front", [](View&) {}, {15, 15}, "front"},
        {"outside the front's bounds: its child's overhang is not hit", [](View&) {}, {150, 150}, "back"},
        {"outside the window", [](View&) {}, {400, 10}, "none"},
    };
    for (const Case& c : cases)
    {
        // Built afresh for each case, since the change made to front would otherwise carry over
        // into the next.
        Window w({0, 0, 320, 480});
        w.setAccessibilityLabel("window");
        auto back = std::make_shared<View>(Rect{0, 0, 320, 480});
        back->setAccessibilityLabel("back");
        auto front = std::make_shared<View>(Rect{10, 10, 100, 100});
        front->setAccessibilityLabel("front");
        auto child = std::make_shared<View>(Rect{20, 20, 200, 200}); // reaches past the front
        child->setAccessibilityLabel("child");
        w.addSubview(back);
        w.addSubview(front);
        front->addSubview(child);
        c.change(*front);
        EXPECT_EQ(hitName(w.hitTest(c.at)), c.expected) << c.name;
    }
}

TEST(KitWindow, TouchesGoToTheHitViewAndUpItsRespondersUntilHandled)
{
    std::vector<std::string> log;
    Window w({0, 0, 320, 480});
    auto parent = std::make_shared<LogView>("parent", Rect{0, 0, 200, 200}, &log);
    // Passes touches on, so each of its events should be followed by the parent's; keep handles
    // its own, and the parent hears nothing of those.
    auto pass = std::make_shared<LogView>("pass", Rect{0, 0, 50, 50}, &log, false);
    auto keep = std::make_shared<LogView>("keep", Rect{100, 100, 50, 50}, &log);
    w.addSubview(parent);
    parent->addSubview(pass);
    parent->addSubview(keep);

    w.touchBegan(1, {10, 10});
    // This point lies over keep, which must not hear about it: moves are sent by touch id and are
    // not hit-tested again.
    w.touchMoved(1, {120, 120}); // stays with the view it began on
    w.touchEnded(1, {120, 120});
    w.touchBegan(2, {110, 110});
    w.touchCancelled(2);
    w.touchMoved(3, {0, 0}); // unknown ids are ignored
    EXPECT_EQ(log, (std::vector<std::string>{"pass:began", "parent:began", "pass:moved", "parent:moved", "pass:ended",
                                             "parent:ended", "keep:began", "keep:cancelled"}));
    EXPECT_EQ(w.activeTouches(), 0u);
}

TEST(KitWindow, TouchLocationsAndTimesFollowTheKitClock)
{
    RunLoop loop(KitClock::Mode::Virtual);
    ScopedMainRunLoop main(loop);
    Window w({0, 0, 320, 480});
    // Notes the times and converts the points inside the handler, while the Touch it is given is
    // still valid.
    struct Probe : View
    {
        using View::View;
        Point at, before;
        double began = -1, moved = -1;
        void touchesBegan(const TouchList& t) override { began = t[0]->timestamp; }
        void touchesMoved(const TouchList& t) override
        {
            moved = t[0]->timestamp;
            at = t[0]->locationInView(this);
            before = t[0]->previousLocationInView(this);
        }
    };
    auto p = std::make_shared<Probe>(Rect{100, 100, 50, 50});
    w.addSubview(p);
    w.touchBegan(1, {110, 110});
    // Six passes move the virtual clock on by 0.1 s, so a pass is one sixtieth of a second.
    for (int i = 0; i < 6; ++i)
        loop.runPass();
    w.touchMoved(1, {130, 140});
    EXPECT_EQ(p->began, 0);
    EXPECT_DOUBLE_EQ(p->moved, 0.1);
    // Window points less the view's origin 100,100: 130,140 becomes 30,40, and the earlier 110,110
    // becomes 10,10.
    EXPECT_EQ(p->at, (Point{30, 40}));
    EXPECT_EQ(p->before, (Point{10, 10}));
}

TEST(KitWindow, ExclusiveTouchKeepsOtherTouchesOut)
{
    struct Case
    {
        const char* name;
        bool aExclusive, bExclusive;
        bool sameView; // the second finger lands on the first finger's view
        bool secondDelivered;
    };
    const Case cases[] = {
        {"neither exclusive", false, false, false, true},
        {"the holder is exclusive", true, false, false, false},
        {"the newcomer is exclusive", false, true, false, false},
        {"both exclusive", true, true, false, false},
        {"a second finger on the exclusive view itself", true, false, true, true},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> log;
        Window w({0, 0, 320, 480});
        auto a = std::make_shared<LogView>("a", Rect{0, 0, 100, 100}, &log);
        auto b = std::make_shared<LogView>("b", Rect{200, 0, 100, 100}, &log);
        a->setExclusiveTouch(c.aExclusive);
        b->setExclusiveTouch(c.bExclusive);
        w.addSubview(a);
        w.addSubview(b);
        w.touchBegan(1, {10, 10});
        w.touchBegan(2, c.sameView ? Point{20, 20} : Point{210, 10});
        // Sent in every case, even when the began was refused: the rest of a refused touch must
        // not reach a view either.
        w.touchMoved(2, {220, 20});
        w.touchEnded(2, {220, 20});
        // A delivered second finger adds began, moved and ended, so the count is 3; a refused one
        // adds nothing and leaves 0. A partly delivered touch would give 1 or 2, which a row
        // expecting delivery would catch.
        size_t second = log.size() - 1; // the first finger's began
        EXPECT_EQ(second == 3, c.secondDelivered) << c.name;
        EXPECT_EQ(log.front(), "a:began") << c.name;
        // Once the holder lifts, the other view takes touches again.
        w.touchEnded(1, {10, 10});
        log.clear();
        // No touch is live any more, so b gets this one whichever of the two views is exclusive.
        w.touchBegan(3, {210, 10});
        EXPECT_EQ(log, (std::vector<std::string>{"b:began"})) << c.name;
    }
}

TEST(KitView, FrameAnimatesWhileTheModelChangesAtOnce)
{
    RunLoop loop(KitClock::Mode::Virtual);
    ScopedMainRunLoop main(loop);
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    AnimationOptions o;
    o.duration = 0.5, o.curve = AnimationCurve::Linear;
    loop.animate(o,
                 [&]
                 {
                     v->setFrame({100, 0, 100, 100});
                     v->setAlpha(0);
                 });
    // frame() jumps to the end value inside the animate block, while shownFrame() starts from the
    // old one and follows the clock.
    EXPECT_EQ(v->frame().origin.x, 100);
    EXPECT_EQ(v->shownFrame().origin.x, 0);
    // 15 passes of one sixtieth make 0.25 s, half of the 0.5 s duration. On a linear curve x is
    // then at 50 of 100 and alpha halfway from 1 to 0.
    for (int i = 0; i < 15; ++i)
        loop.runPass();
    EXPECT_NEAR(v->shownFrame().origin.x, 50, 0.01);
    EXPECT_NEAR(v->shownAlpha(), 0.5, 0.001);
    for (int i = 0; i < 15; ++i)
        loop.runPass();
    // After 30 passes the full duration has run, and the shown values must meet the model exactly,
    // with no tolerance.
    EXPECT_EQ(v->shownFrame(), v->frame());
    EXPECT_EQ(v->shownAlpha(), 0);
}
