#pragma once
// A scroll view: its bounds origin is the content offset, between 0 and content size less
// bounds size on each axis that has more content than room (or always bounces). A drag moves
// the content with the finger (past an edge at half the pace when it bounces); on release
// the content decelerates from the finger's speed (its speed falls by the deceleration rate
// each millisecond), springs back from past an edge, or with paging settles on a page (the
// next one in the fling's direction when faster than kPagingVelocity, else the nearest).
// Touches on subviews stay with them until they move kDragThreshold points along an axis
// that scrolls; then the scroll view takes them over. The wheel moves the content at once,
// within the edges. setContentOffset animated eases over kAnimationDuration and reports its
// end. Indicators show while the content moves and kIndicatorLinger seconds after. Motion
// steps on the run loop's passes by the kit clock (decision 903).
#include <cstdint>
#include <deque>
#include <functional>

#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class ScrollView;

struct ScrollViewDelegate
{
    std::function<void(ScrollView&)> didScroll;
    std::function<void(ScrollView&)> willBeginDragging;
    std::function<void(ScrollView&, bool willDecelerate)> didEndDragging;
    std::function<void(ScrollView&)> didEndDecelerating;
    std::function<void(ScrollView&)> didEndScrollingAnimation;
};

class ScrollView : public View
{
public:
    static constexpr float kDragThreshold = 10;
    static constexpr float kDecelerationNormal = 0.998f;
    static constexpr float kDecelerationFast = 0.99f;
    static constexpr float kStopVelocity = 5;     // points a second
    static constexpr float kPagingVelocity = 250; // points a second
    static constexpr float kRubberBand = 0.5f;
    static constexpr float kSpringStiffness = 300; // per second squared; critically damped
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kVelocityWindow = 0.1;
    static constexpr double kIndicatorLinger = 0.25;
    static constexpr float kIndicatorWidth = 3;

    using View::View;
    ~ScrollView() override;
    const char* className() const override { return "ScrollView"; }

    Size contentSize() const { return _contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    // The largest offset on each axis (0 where the content fits).
    Point maximumOffset() const;

    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool on) { _scrollEnabled = on; }
    bool bounces() const { return _bounces; }
    void setBounces(bool on) { _bounces = on; }
    void setAlwaysBounceVertical(bool on) { _alwaysBounceY = on; }
    void setAlwaysBounceHorizontal(bool on) { _alwaysBounceX = on; }
    bool isPagingEnabled() const { return _paging; }
    void setPagingEnabled(bool on) { _paging = on; }
    float decelerationRate() const { return _rate; }
    void setDecelerationRate(float rate) { _rate = rate; }
    void setShowsVerticalScrollIndicator(bool on) { _showY = on; }
    void setShowsHorizontalScrollIndicator(bool on) { _showX = on; }
    bool indicatorsVisible() const;

    ScrollViewDelegate& delegate() { return _delegate; }

    bool isTracking() const { return _tracking; }
    bool isDragging() const { return _dragging; }
    bool isDecelerating() const { return _motion == Motion::Decelerating; }
    bool isAnimatingOffset() const { return _motion == Motion::Animating; }
    Point velocity() const { return _velocity; }

    // The wheel, in points (positive: the content moves up, as the offset grows).
    void scrollWheel(float dx, float dy);

    bool interceptsSubviewTouches() const override { return _scrollEnabled; }
    bool interceptMoved(Touch& touch) override;
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    // The indicators, over the content (decision 1470).
    void drawOverlay(DisplayList& list) const override;

protected:
    // After every change of the content offset (a table lays its rows out).
    virtual void contentOffsetChanged() {}

private:
    enum class Motion
    {
        None,
        Decelerating,
        Animating,
    };
    bool scrollsX() const;
    bool scrollsY() const;
    void moveTo(Point offset);
    void stopMotion();
    void startMotion(Motion motion);
    void step(double now);
    void endDrag();
    void animateTo(Point target, bool paging);
    Point pageFor(Point velocity) const;
    double now() const;

    Size _contentSize;
    bool _scrollEnabled = true, _bounces = true, _paging = false;
    bool _alwaysBounceX = false, _alwaysBounceY = false;
    bool _showX = true, _showY = true;
    float _rate = kDecelerationNormal;
    ScrollViewDelegate _delegate;

    bool _tracking = false, _dragging = false;
    Point _lastTouch;
    struct Sample
    {
        double time;
        Point offset;
    };
    std::deque<Sample> _samples;

    Motion _motion = Motion::None;
    Point _velocity;
    double _lastStep = 0;
    int32_t _observer = 0;
    Point _animFrom, _animTo;
    double _animStart = 0;
    bool _animPaging = false;
    double _indicatorsUntil = -1;
};

} // namespace Vyx::Kit
