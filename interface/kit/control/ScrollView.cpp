/*
 * Scrolls by moving the bounds origin, for drags, the wheel, animated offsets and the motion after
 * a release. These paths meet in moveTo, which tells the subclass and then the delegate. A drag
 * records time and offset samples, its end turns them into a velocity, and endDrag picks paging,
 * deceleration or rest. Timed motion runs through a single run-loop pass observer that calls step
 * until the motion ends, and a new touch, wheel turn or set offset stops it first.
 */
#include "interface/kit/control/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Kit
{

namespace
{

// The inner max keeps the bounds in order for std::clamp, whose result is undefined when the upper
// one is below the lower.
float clampTo(float v, float hi) { return std::clamp(v, 0.0f, std::max(0.0f, hi)); }

} // namespace

ScrollView::~ScrollView()
{
    // The observer's callback captures this, so it must be gone before the view is.
    if (_observer)
        if (RunLoop* loop = RunLoop::main())
            loop->removePassObserver(_observer);
}

double ScrollView::now() const
{
    RunLoop* loop = RunLoop::main();
    return loop ? loop->now() : 0.0;
}

void ScrollView::setContentSize(Size size) { _contentSize = size; }

Point ScrollView::maximumOffset() const
{
    Size b = bounds().size;
    return {std::max(0.0f, _contentSize.width - b.width), std::max(0.0f, _contentSize.height - b.height)};
}

bool ScrollView::scrollsX() const { return _alwaysBounceX || _contentSize.width > bounds().size.width; }
bool ScrollView::scrollsY() const { return _alwaysBounceY || _contentSize.height > bounds().size.height; }

bool ScrollView::indicatorsVisible() const
{
    return _dragging || _motion != Motion::None || now() < _indicatorsUntil;
}

void ScrollView::moveTo(Point offset)
{
    Rect b = bounds();
    // Extended even when the offset stays the same, so pushing against an edge still keeps the
    // indicators up.
    _indicatorsUntil = now() + kIndicatorLinger;
    if (b.origin == offset)
        return;
    setBounds({offset, b.size});
    // The subclass goes first, so a table has laid out its rows by the time didScroll looks at
    // them.
    contentOffsetChanged();
    if (_delegate.didScroll)
        _delegate.didScroll(*this);
}

void ScrollView::stopMotion()
{
    if (_observer)
        if (RunLoop* loop = RunLoop::main())
            loop->removePassObserver(_observer);
    _observer = 0;
    _motion = Motion::None;
    // Stopping also forgets the fling speed, so a velocity still needed has to be copied before
    // this call.
    _velocity = {};
}

void ScrollView::startMotion(Motion motion)
{
    RunLoop* loop = RunLoop::main();
    if (!loop)
        return;
    _motion = motion;
    // Time counts from here, so the first step does not include the idle time before the motion.
    // An observer that is already registered is kept and simply serves the new motion.
    _lastStep = loop->now();
    if (!_observer)
        _observer = loop->addPassObserver([this](double t) { step(t); });
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    // Ends a fling or an earlier animation, which would otherwise overwrite the new offset on the
    // next pass. The target is used as given, without clamping it to the edges here.
    stopMotion();
    if (animated && RunLoop::main())
        animateTo(offset, false);
    else
        moveTo(offset);
}

void ScrollView::animateTo(Point target, bool paging)
{
    _animFrom = contentOffset();
    _animTo = target;
    _animStart = now();
    // Remembers which end to report: a page settling counts as deceleration, a set offset as a
    // scrolling animation.
    _animPaging = paging;
    startMotion(Motion::Animating);
}

void ScrollView::scrollWheel(float dx, float dy)
{
    if (!_scrollEnabled)
        return;
    stopMotion();
    Point max = maximumOffset(), at = contentOffset();
    // An axis that does not scroll keeps its offset.
    moveTo({scrollsX() ? clampTo(at.x + dx, max.x) : at.x, scrollsY() ? clampTo(at.y + dy, max.y) : at.y});
}

// ---- touches -------------------------------------------------------------------------------

bool ScrollView::interceptMoved(Touch& touch)
{
    // Measured from where the touch began, not from the last move, so a slow drag adds up to the
    // threshold. Moving 12 points sideways takes nothing over when only the vertical axis scrolls.
    float dx = std::fabs(touch.location.x - touch.startLocation.x);
    float dy = std::fabs(touch.location.y - touch.startLocation.y);
    return (scrollsX() && dx > kDragThreshold) || (scrollsY() && dy > kDragThreshold);
}

void ScrollView::touchesBegan(const TouchList& touches)
{
    if (touches.empty() || !_scrollEnabled)
        return;
    stopMotion(); // a finger on moving content stops it
    _tracking = true;
    _dragging = false;
    _lastTouch = touches[0]->location;
    _samples.clear();
    _samples.push_back({touches[0]->timestamp, contentOffset()});
}

void ScrollView::touchesMoved(const TouchList& touches)
{
    if (touches.empty() || !_scrollEnabled)
        return;
    const Touch& t = *touches[0];
    if (!_tracking)
    {
        // Taken over from a subview: the drag starts from the finger's last place.
        stopMotion();
        _tracking = true;
        _dragging = false;
        _lastTouch = t.previousLocation;
        _samples.clear();
        _samples.push_back({t.timestamp, contentOffset()});
        // No threshold test is made on this path, since interceptMoved applies the same one before
        // the takeover.
        _dragging = true;
        if (_delegate.willBeginDragging)
            _delegate.willBeginDragging(*this);
    }
    if (!_dragging)
    {
        float dx = std::fabs(t.location.x - t.startLocation.x), dy = std::fabs(t.location.y - t.startLocation.y);
        if (!((scrollsX() && dx > kDragThreshold) || (scrollsY() && dy > kDragThreshold)))
            return;
        _dragging = true;
        if (_delegate.willBeginDragging)
            _delegate.willBeginDragging(*this);
    }
    // Moves below the threshold return before updating _lastTouch, so the first dragging move
    // carries the whole distance since the touch began and the content catches up with the finger.
    Point delta = t.location - _lastTouch;
    _lastTouch = t.location;
    Point max = maximumOffset(), at = contentOffset();
    auto axis = [&](float from, float d, float hi, bool scrolls)
    {
        if (!scrolls)
            return from;
        // The offset runs against the finger: dragging down lowers it.
        float to = from - d;
        bool outside = to < 0 || to > hi;
        if (!outside)
            return to;
        // The whole move is halved once its full length would end outside: from offset 4, a move
        // of 10 would reach -6 and gives 4 - 5 = -1.
        return _bounces ? from - d * kRubberBand : clampTo(to, hi);
    };
    moveTo({axis(at.x, delta.x, max.x, scrollsX()), axis(at.y, delta.y, max.y, scrollsY())});
    _samples.push_back({t.timestamp, contentOffset()});
    // Drops the oldest sample while the next one is itself at least 0.1 s old. At time 0.20,
    // samples at 0, 0.05 and 0.12 lose only the first, so the speed spans slightly more than the
    // window.
    while (_samples.size() > 2 && t.timestamp - _samples[1].time >= kVelocityWindow)
        _samples.pop_front();
}

void ScrollView::touchesEnded(const TouchList& touches)
{
    if (!_tracking)
        return;
    _tracking = false;
    if (!_dragging)
        return;
    double t = touches.empty() ? now() : touches[0]->timestamp;
    // The speed over the last moves; a finger held still before lifting flings nothing.
    _velocity = {};
    if (_samples.size() >= 2)
    {
        const Sample& first = _samples.front();
        const Sample& last = _samples.back();
        double span = last.time - first.time;
        // A positive span avoids dividing by zero when samples share a timestamp. An offset change
        // of 40 points in 0.08 s gives 500 points a second.
        if (span > 0 && t - last.time < kVelocityWindow)
            _velocity = {float((last.offset.x - first.offset.x) / span), float((last.offset.y - first.offset.y) / span)};
    }
    endDrag();
}

void ScrollView::touchesCancelled(const TouchList& touches)
{
    (void)touches;
    if (!_tracking)
        return;
    _tracking = false;
    if (!_dragging)
        return;
    // A cancelled drag does not fling, but endDrag still brings the content back from past an edge
    // or onto a page.
    _velocity = {};
    endDrag();
}

void ScrollView::endDrag()
{
    _dragging = false;
    Point v = _velocity;
    Point at = contentOffset(), max = maximumOffset();
    // Being outside is enough to start the motion even at zero speed, because the spring lives in
    // the deceleration step.
    bool outside = at.x < 0 || at.x > max.x || at.y < 0 || at.y > max.y;
    bool moves = false;
    if (_paging)
    {
        Point page = pageFor(v);
        moves = !(page == at);
        if (moves)
            animateTo(page, true);
    }
    else if (outside || std::hypot(v.x, v.y) > kStopVelocity)
    {
        moves = true;
        startMotion(Motion::Decelerating);
        _velocity = v;
    }
    // Told after the motion has begun, so an offset set by the delegate replaces that motion
    // instead of being replaced by it.
    if (_delegate.didEndDragging)
        _delegate.didEndDragging(*this, moves);
}

Point ScrollView::pageFor(Point v) const
{
    Size b = bounds().size;
    Point at = contentOffset(), max = maximumOffset();
    auto axis = [](float pos, float speed, float page, float hi, bool scrolls)
    {
        // A page without size would divide by zero below.
        if (!scrolls || page <= 0)
            return clampTo(pos, hi);
        float here = pos / page;
        // With 320-point pages and offset 400, here is 1.25. A speed of 300 gives page 2 (640),
        // -300 gives page 1 (320), and a slow release rounds to page 1.
        float target = std::fabs(speed) > kPagingVelocity ? (speed > 0 ? std::floor(here) + 1 : std::ceil(here) - 1)
                                                           : std::round(here);
        // At most one page on from where the drag left it.
        return clampTo(target * page, hi);
    };
    return {axis(at.x, v.x, b.width, max.x, scrollsX()), axis(at.y, v.y, b.height, max.y, scrollsY())};
}

// ---- motion --------------------------------------------------------------------------------

void ScrollView::step(double t)
{
    double dt = t - _lastStep;
    _lastStep = t;
    if (_motion == Motion::Animating)
    {
        float f = float((t - _animStart) / kAnimationDuration);
        bool done = f >= 1;
        float k = animationCurveValue(AnimationCurve::EaseInOut, f);
        // The last step uses the exact target, so no rounding from the curve remains.
        Point to = done ? _animTo
                        : Point{_animFrom.x + (_animTo.x - _animFrom.x) * k, _animFrom.y + (_animTo.y - _animFrom.y) * k};
        moveTo(to);
        if (done)
        {
            bool paging = _animPaging;
            // Stopped before the delegate is called, so an animation started in that callback
            // survives.
            stopMotion();
            if (paging ? bool(_delegate.didEndDecelerating) : bool(_delegate.didEndScrollingAnimation))
                (paging ? _delegate.didEndDecelerating : _delegate.didEndScrollingAnimation)(*this);
        }
        return;
    }
    if (_motion != Motion::Decelerating || dt <= 0)
        return;
    // For a unit mass, 2 * sqrt(stiffness) is critical damping, about 34.6 here: the quickest
    // return without swinging back and forth.
    const float stiffness = kSpringStiffness, damping = 2 * std::sqrt(kSpringStiffness);
    Point at = contentOffset(), max = maximumOffset();
    bool settled = true;
    auto axis = [&](float& x, float& v, float hi, bool scrolls)
    {
        if (!scrolls)
        {
            v = 0;
            return;
        }
        float edge = x < 0 ? 0 : (x > hi ? hi : x);
        if (x != edge)
        {
            if (!_bounces)
            {
                x = edge, v = 0;
                return;
            }
            // Past the edge: a critically damped spring pulls it back.
            float a = -stiffness * (x - edge) - damping * v;
            // The new speed is used to move x, which keeps the spring steadier over long steps
            // than moving with the old one.
            v += a * float(dt);
            x += v * float(dt);
            // The spring only approaches the edge, so it snaps there once within half a point and
            // slow.
            if (std::fabs(x - edge) < 0.5f && std::fabs(v) < kStopVelocity)
                x = edge, v = 0;
            else
                settled = false;
            return;
        }
        // The rate applies per millisecond, so the slowdown does not depend on the pass rate: 1000
        // points a second becomes about 968 after 16 ms at 0.998.
        v *= std::pow(_rate, float(dt * 1000));
        float next = x + v * float(dt);
        if (!_bounces && (next < 0 || next > hi))
            next = clampTo(next, hi), v = 0;
        x = next;
        // An axis that has just crossed an edge is not settled, even when slow, so the next pass
        // gives it to the spring.
        if (std::fabs(v) < kStopVelocity && x >= 0 && x <= hi)
            v = 0;
        else
            settled = false;
    };
    // Both axes share the settled flag, so the motion ends only when neither needs another step.
    axis(at.x, _velocity.x, max.x, scrollsX());
    axis(at.y, _velocity.y, max.y, scrollsY());
    moveTo(at);
    if (settled)
    {
        stopMotion();
        if (_delegate.didEndDecelerating)
            _delegate.didEndDecelerating(*this);
    }
}

void ScrollView::drawOverlay(DisplayList& list) const
{
    if (!indicatorsVisible())
        return;
    const Rect b = shownBounds();
    const Colour c{0, 0, 0, 0.5f};
    Point max = maximumOffset();
    if (_showY && _contentSize.height > b.size.height && max.y > 0)
    {
        // The bar covers the visible share of the content, but at least 7 points: 400 of 1600
        // points gives 100.
        float length = std::max(7.0f, b.size.height * b.size.height / _contentSize.height);
        // Clamped so the bar stays within the view while the content is past an edge.
        float f = std::clamp(b.origin.y / max.y, 0.0f, 1.0f);
        list.fillRect({b.maxX() - kIndicatorWidth - 1, b.minY() + f * (b.size.height - length), kIndicatorWidth, length}, c);
    }
    if (_showX && _contentSize.width > b.size.width && max.x > 0)
    {
        float length = std::max(7.0f, b.size.width * b.size.width / _contentSize.width);
        float f = std::clamp(b.origin.x / max.x, 0.0f, 1.0f);
        list.fillRect({b.minX() + f * (b.size.width - length), b.maxY() - kIndicatorWidth - 1, length, kIndicatorWidth}, c);
    }
}

} // namespace Vyx::Kit
