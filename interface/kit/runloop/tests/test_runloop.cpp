// The run loop against a virtual clock: timers, delayed performs and cancels, the main-thread
// queue's order and view animations (with a plain animated value standing in for a view).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/runloop/RunLoop.h"

using namespace Vyx::Kit;

namespace
{

// Each pass steps the virtual clock by 1/60 s, so n passes stand for n/60 s: 30 are half a second.
// The tests below pick their counts from this.
void passes(RunLoop& loop, int n)
{
    for (int i = 0; i < n; ++i)
        loop.runPass();
}

// Stands in for a view's animatable property: a model value and a shown value.
struct Value
{
    float model = 0, shown = 0;
};

// Does what a view's property setter would: the model takes the new value at once, while the shown
// value either follows an animation or jumps.
void setValue(RunLoop& loop, const std::shared_ptr<Value>& v, float to)
{
    // Taken before the model is overwritten, as it is the value an animation starts from unless it
    // begins from the current state.
    float old = v->model;
    v->model = to;
    // Recording is on while animate runs its changes. The setter lambda holds a raw pointer, since
    // a captured shared_ptr would keep the value alive and the freed-owner test below could not
    // end its track.
    if (loop.animator().recording())
        loop.animator().track(v, v.get(), 0, 1, &v->shown, &old, &to, [p = v.get()](const float* x) { p->shown = *x; });
    else
    {
        // A plain set must end a running animation of this value first, or its next step would
        // write over the value set here.
        loop.animator().cancel(v.get(), 0);
        v->shown = to;
    }
}

} // namespace

TEST(KitRunLoop, TimersFireOnceOrRepeatAndStopWhenInvalidated)
{
    struct Case
    {
        const char* name;
        double interval;
        bool repeats;
        int invalidateAfter; // fires, 0 never
        int passes;
        int expected;
    };
    // The last case has a 1 ms interval against passes of about 16.7 ms, so some 16 fires are
    // missed between passes and dropped: 10 passes give 10 fires. In the fourth, 59 passes reach
    // 0.983 s, just short of 1 s.
    const Case cases[] = {
        {"once fires once", 0.1, false, 0, 30, 1},
        {"repeating fires every interval", 0.1, true, 0, 30, 5},          // 0.5 s: at 6, 12, ... 30
        {"invalidate inside its fire stops it", 0.1, true, 2, 30, 2},
        {"not yet due", 1.0, false, 0, 59, 0},
        {"faster than a pass fires once a pass", 0.001, true, 0, 10, 10},
    };
    for (const Case& c : cases)
    {
        RunLoop loop(KitClock::Mode::Virtual);
        int fired = 0;
        loop.scheduleTimer(c.interval, c.repeats,
                           [&](Timer& t)
                           {
                               ++fired;
                               if (c.invalidateAfter && fired == c.invalidateAfter)
                                   t.invalidate();
                           });
        passes(loop, c.passes);
        EXPECT_EQ(fired, c.expected) << c.name;
    }
}

TEST(KitRunLoop, TimersFireInTimeOrderAndAnInvalidatedOneNever)
{
    RunLoop loop(KitClock::Mode::Virtual);
    std::vector<int> order;
    // Scheduled first but due last, so the expected order can't come from the scheduling order.
    auto late = loop.scheduleTimer(0.05, false, [&](Timer&) { order.push_back(2); });
    loop.scheduleTimer(0.02, false, [&](Timer&) { order.push_back(1); });
    auto never = loop.scheduleTimer(0.03, false, [&](Timer&) { order.push_back(9); });
    never->invalidate();
    passes(loop, 1); // 1/60 s: nothing due
    EXPECT_TRUE(order.empty());
    // Six passes in all reach 0.1 s, past all three fire times, so the 9 is missing because of the
    // invalidation and not for lack of time.
    passes(loop, 5);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // A one-shot timer turns invalid by firing, without a call to invalidate.
    EXPECT_FALSE(late->isValid());
}

TEST(KitRunLoop, DelayedPerformsRunOnceAndCancelsFindThemByTargetAndName)
{
    struct Case
    {
        const char* name;
        int cancel; // 0 none, 1 the whole target, 2 name "a", 3 another target
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no cancel", 0, {"a", "b"}},
        {"target cancel", 1, {}},
        {"name cancel", 2, {"b"}},
        {"other target cancels nothing", 3, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        RunLoop loop(KitClock::Mode::Virtual);
        // Only the addresses of these two matter: a target is an identity to compare with, and its
        // value is not read.
        int target = 0, other = 0;
        std::vector<std::string> ran;
        loop.performAfter(&target, "a", 0.1, [&] { ran.push_back("a"); });
        loop.performAfter(&target, "b", 0.2, [&] { ran.push_back("b"); });
        EXPECT_EQ(loop.pendingPerforms(&target), 2u) << c.name;
        if (c.cancel == 1)
            loop.cancelPerforms(&target);
        else if (c.cancel == 2)
            loop.cancelPerforms(&target, "a");
        else if (c.cancel == 3)
            loop.cancelPerforms(&other);
        // 20 passes are 0.333 s, beyond both delays.
        passes(loop, 20);
        EXPECT_EQ(ran, c.expected) << c.name;
        // Fired and cancelled performs both stop counting as pending, so the count is zero in
        // every case.
        EXPECT_EQ(loop.pendingPerforms(&target), 0u) << c.name;
    }
}

TEST(KitRunLoop, ZeroDelayPerformRunsOnTheNextPassNotInsideTheCall)
{
    RunLoop loop(KitClock::Mode::Virtual);
    int target = 0;
    bool ran = false;
    // The fire time equals the current time, yet the work has to wait for a pass: the caller can
    // finish what it is doing before it runs.
    loop.performAfter(&target, "x", 0, [&] { ran = true; });
    EXPECT_FALSE(ran);
    loop.runPass();
    EXPECT_TRUE(ran);
}

TEST(KitMainThreadQueue, WorkPostedWhileDrainingRunsOnTheNextPass)
{
    MainThreadQueue q;
    int ran = 0;
    // The inner post happens while the outer work is being drained. If drain went on until the
    // queue was empty, work that keeps posting itself would hold up the pass for good.
    q.post([&] { q.post([&] { ++ran; }); });
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(KitAnimationCurve, EaseInOutIsSymmetricAndLinearIsTheIdentity)
{
    EXPECT_FLOAT_EQ(animationCurveValue(AnimationCurve::Linear, 0.25f), 0.25f);
    EXPECT_NEAR(animationCurveValue(AnimationCurve::EaseInOut, 0.5f), 0.5f, 1e-4);
    // Slow at the start, so a quarter of the way in it lies below the straight line; symmetry puts
    // the value at 0.75 equally far below 1.
    float q = animationCurveValue(AnimationCurve::EaseInOut, 0.25f);
    EXPECT_LT(q, 0.25f);
    EXPECT_NEAR(animationCurveValue(AnimationCurve::EaseInOut, 0.75f), 1 - q, 1e-4);
    // Progress beyond the end is held at 1, so a late pass can't overshoot the target.
    EXPECT_EQ(animationCurveValue(AnimationCurve::EaseInOut, 2.0f), 1.0f);
}

TEST(KitAnimator, ShownValuesFollowDurationDelayAndCurve)
{
    struct Case
    {
        const char* name;
        double duration, delay;
        AnimationCurve curve;
        int passes;
        float expected;
    };
    // Worked in passes: 15 are 0.25 s, half of 0.5 s, so 50. With a 0.3 s delay, 18 passes end
    // just as the delay does and still show 0, while 33 are 0.55 s, which is 0.25 s into the
    // movement, so 50 again.
    const Case cases[] = {
        {"linear half way", 0.5, 0, AnimationCurve::Linear, 15, 50},
        {"ease-in-out half way", 0.5, 0, AnimationCurve::EaseInOut, 15, 50},
        {"ease-in-out a fifth in is behind", 0.5, 0, AnimationCurve::EaseInOut, 6, 100 * animationCurveValue(AnimationCurve::EaseInOut, 0.2f)},
        {"during the delay the old value shows", 0.5, 0.3, AnimationCurve::Linear, 18, 0},
        {"after the delay it moves", 0.5, 0.3, AnimationCurve::Linear, 33, 50},
        {"ended", 0.5, 0, AnimationCurve::Linear, 31, 100},
        {"zero duration ends at the first pass", 0, 0, AnimationCurve::Linear, 1, 100},
    };
    for (const Case& c : cases)
    {
        RunLoop loop(KitClock::Mode::Virtual);
        auto v = std::make_shared<Value>();
        AnimationOptions o;
        o.duration = c.duration, o.delay = c.delay, o.curve = c.curve;
        loop.animate(o, [&] { setValue(loop, v, 100); });
        // The model holds the target before any pass has run; only the shown value takes time.
        EXPECT_EQ(v->model, 100) << c.name;
        passes(loop, c.passes);
        EXPECT_NEAR(v->shown, c.expected, 0.05) << c.name;
    }
}

TEST(KitAnimator, BeginFromCurrentStateStartsWhereTheValueIsShown)
{
    for (bool fromCurrent : {false, true})
    {
        RunLoop loop(KitClock::Mode::Virtual);
        auto v = std::make_shared<Value>();
        AnimationOptions o;
        o.duration = 1, o.curve = AnimationCurve::Linear;
        loop.animate(o, [&] { setValue(loop, v, 100); });
        passes(loop, 30); // shown 50
        o.beginFromCurrentState = fromCurrent;
        // The model is already 100 here although 50 is shown, and setValue passes the model as the
        // old value. That is where the two starting points differ.
        loop.animate(o, [&] { setValue(loop, v, 0); });
        // Without it the second animation starts at the first one's target.
        EXPECT_NEAR(v->shown, fromCurrent ? 50 : 100, 0.05) << fromCurrent;
        // Half of the second animation's 1 s: from 50 down to 0 gives 25, from 100 down to 0 gives
        // 50.
        passes(loop, 30);
        EXPECT_NEAR(v->shown, fromCurrent ? 25 : 50, 0.05) << fromCurrent;
    }
}

TEST(KitAnimator, DidStopRunsOnceWithItsNameAndFinishedFlagAndMayStartTheNext)
{
    RunLoop loop(KitClock::Mode::Virtual);
    auto v = std::make_shared<Value>();
    std::vector<std::string> stops;
    int context = 7;
    AnimationOptions second;
    second.duration = 0.5, second.curve = AnimationCurve::Linear, second.name = "moveout";
    second.didStop = [&](const std::string& n, bool finished, void*) { stops.push_back(n + (finished ? "+" : "-")); };
    // Copies the duration and curve; the name, context and callback are then replaced for the
    // first animation.
    AnimationOptions first = second;
    first.name = "movein", first.context = &context;
    first.didStop = [&](const std::string& n, bool finished, void* ctx)
    {
        stops.push_back(n + (finished ? "+" : "-"));
        EXPECT_EQ(ctx, &context);
        // Starts an animation from inside a stop callback, so the animator has to cope with new
        // tracks while it is reporting finished ones.
        loop.animate(second, [&] { setValue(loop, v, 0); });
    };
    loop.animate(first, [&] { setValue(loop, v, 100); });
    // 29 passes are 0.483 s, one short of the end.
    passes(loop, 29);
    EXPECT_TRUE(stops.empty());
    passes(loop, 1); // 0.5 s
    EXPECT_EQ(stops, (std::vector<std::string>{"movein+"}));
    EXPECT_NEAR(v->shown, 100, 0.01);
    // The second animation began at 0.5 s, when the first one stopped, so it needs a full 30
    // passes of its own.
    passes(loop, 30);
    EXPECT_EQ(stops, (std::vector<std::string>{"movein+", "moveout+"}));
    EXPECT_NEAR(v->shown, 0, 0.01);
}

TEST(KitAnimator, AReplacedOrCancelledAnimationStopsUnfinished)
{
    for (int how : {0, 1}) // 0 replaced by another animation, 1 a plain set
    {
        RunLoop loop(KitClock::Mode::Virtual);
        auto v = std::make_shared<Value>();
        std::vector<std::string> stops;
        AnimationOptions o;
        o.duration = 1, o.name = "a";
        o.didStop = [&](const std::string& n, bool f, void*) { stops.push_back(n + (f ? "+" : "-")); };
        loop.animate(o, [&] { setValue(loop, v, 100); });
        passes(loop, 10);
        if (how == 0)
        {
            o.name = "b";
            // Animation b has the same callback, so the single "a-" expected below also shows that
            // b has not stopped yet.
            loop.animate(o, [&] { setValue(loop, v, 10); });
        }
        else
            setValue(loop, v, 10);
        passes(loop, 1);
        EXPECT_EQ(stops, (std::vector<std::string>{"a-"})) << how;
        // 61 passes since the change are more than b's 1 s. In the plain-set case the value
        // staying at 10 shows that the cancelled animation no longer writes to it.
        passes(loop, 60);
        EXPECT_EQ(v->shown, 10) << how;
    }
}

TEST(KitAnimator, AnAnimationWithoutChangesStopsAfterItsDelayAndAFreedOwnerEndsItsTrack)
{
    RunLoop loop(KitClock::Mode::Virtual);
    std::vector<bool> finished;
    AnimationOptions o;
    o.delay = 0.1;
    o.didStop = [&](const std::string&, bool f, void*) { finished.push_back(f); };
    loop.animate(o, [] {});
    // 5 passes are 0.083 s, within the 0.1 s delay; two more make 0.117 s.
    passes(loop, 5);
    EXPECT_TRUE(finished.empty());
    passes(loop, 2);
    EXPECT_EQ(finished, (std::vector<bool>{true}));

    auto v = std::make_shared<Value>();
    o.delay = 0;
    loop.animate(o, [&] { setValue(loop, v, 1); });
    // Drops the last owner: the changes lambda only refers to v, and the animation has to notice
    // the loss by itself. It then reports unfinished and leaves no track behind.
    v.reset();
    passes(loop, 1);
    EXPECT_EQ(finished, (std::vector<bool>{true, false}));
    EXPECT_EQ(loop.animator().activeTracks(), 0u);
}
