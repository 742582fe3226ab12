/*
 * Keeps a tree in which parents own their subviews through shared pointers and subviews point back
 * with a bare pointer. The setters for geometry, alpha and colour change the model value at once,
 * then pass the shown copy through one shared step that either records an animation or writes it
 * directly. Adding a view detaches it, links it to its new parent, and tells the old window and
 * the moved subtree if the window differs. Point conversion and hit testing walk the same links
 * and read model values.
 */
#include "interface/kit/view/View.h"

#include <algorithm>

#include "interface/kit/draw/KitImage.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Kit
{

View::View(const Rect& frame) { setFrame(frame); }

View::~View()
{
    // The animation tracks write into this view's shown fields, so all four properties are
    // cancelled before those fields go away. A new animated property must be added to this list.
    if (RunLoop* loop = RunLoop::main())
        for (int32_t p : {kAnimCenter, kAnimBounds, kAnimAlpha, kAnimColour})
            loop->animator().cancel(this, p);
    // A subview may outlive its parent through another shared pointer, so its back pointer must
    // not be left dangling.
    for (auto& v : _subviews)
        v->_superview = nullptr;
}

void View::animate(int32_t property, int32_t components, float* shown, const float* oldModel, const float* target)
{
    RunLoop* loop = RunLoop::main();
    // A track needs a weak reference to the view. During construction, or for a view no shared_ptr
    // owns, there is none, so the value is written at once even inside an animation block.
    if (loop && loop->animator().recording())
        if (std::weak_ptr<View> self = weak_from_this(); !self.expired())
        {
            loop->animator().track(self, this, property, components, shown, oldModel, target,
                                   [shown, components](const float* v) { std::copy(v, v + components, shown); });
            return;
        }
    // A running animation of this property would otherwise go on writing over the value set below.
    if (loop)
        loop->animator().cancel(this, property);
    std::copy(target, target + components, shown);
}

Rect View::frame() const
{
    return {_center.x - _bounds.size.width * 0.5f, _center.y - _bounds.size.height * 0.5f, _bounds.size.width,
            _bounds.size.height};
}

Rect View::shownFrame() const
{
    return {_shownCenter.x - _shownBounds.size.width * 0.5f, _shownCenter.y - _shownBounds.size.height * 0.5f,
            _shownBounds.size.width, _shownBounds.size.height};
}

void View::setFrame(const Rect& frame)
{
    // The bounds origin is passed through unchanged, so moving or resizing a view keeps its scroll
    // offset. A frame of {10, 20, 100, 50} gives centre {60, 45} and size {100, 50}.
    setCenter({frame.midX(), frame.midY()});
    setBounds({_bounds.origin, frame.size});
}

void View::setBounds(const Rect& bounds)
{
    // Only a new size asks for layout; scrolling changes the origin alone and leaves the subviews'
    // frames valid.
    if (!(bounds.size == _bounds.size))
        _needsLayout = true;
    // The old values must be copied before the model is overwritten, as animate needs both ends.
    float old[4] = {_bounds.origin.x, _bounds.origin.y, _bounds.size.width, _bounds.size.height};
    float to[4] = {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    _bounds = bounds;
    animate(kAnimBounds, 4, &_shownBounds.origin.x, old, to);
}

void View::setCenter(Point center)
{
    float old[2] = {_center.x, _center.y};
    float to[2] = {center.x, center.y};
    _center = center;
    animate(kAnimCenter, 2, &_shownCenter.x, old, to);
}

void View::setAlpha(float alpha)
{
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    float old = _alpha;
    _alpha = alpha;
    animate(kAnimAlpha, 1, &_shownAlpha, &old, &alpha);
}

void View::setBackgroundColour(const Colour& colour)
{
    float old[4] = {_colour.r, _colour.g, _colour.b, _colour.a};
    float to[4] = {colour.r, colour.g, colour.b, colour.a};
    _colour = colour;
    animate(kAnimColour, 4, &_shownColour.r, old, to);
}

static_assert(sizeof(Rect) == 4 * sizeof(float) && sizeof(Colour) == 4 * sizeof(float) && sizeof(Point) == 2 * sizeof(float),
              "the animated values are written as float arrays");

// ---- the tree ------------------------------------------------------------------------------

bool View::canAdopt(const View* view) const
{
    // Refusing an ancestor keeps the tree free of cycles, which the loops that climb the superview
    // links rely on to end.
    return view && view != this && !isDescendantOf(view);
}

void View::detach()
{
    // Only unlinks the view: telling the window and the subtree is left to the caller.
    if (!_superview)
        return;
    auto& siblings = _superview->_subviews;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& v) { return v.get() == this; });
    _superview = nullptr;
    if (it != siblings.end())
    {
        std::shared_ptr<View> keep = *it; // the caller may hold the only other reference
        siblings.erase(it);
    }
}

void View::notifyWindowChange()
{
    didMoveToWindow();
    // A copy: a handler may change the tree.
    std::vector<std::shared_ptr<View>> children = _subviews;
    for (auto& v : children)
        v->notifyWindowChange();
}

bool View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    if (!canAdopt(view.get()))
        return false;
    std::shared_ptr<View> keep = view;
    // Read before detaching, since the window is found by climbing the superview links.
    Window* before = view->window();
    view->detach();
    // Clamped after the detach, which may have shortened this very list. With [A, B, C],
    // addSubview(A) passes 4; the detach leaves [B, C], the index becomes 2 and the result is [B,
    // C, A].
    index = std::min(index, _subviews.size());
    _subviews.insert(_subviews.begin() + long(index), view);
    view->_superview = this;
    // A move between two parents in the same window leaves these equal, and nobody is told.
    if (before != view->window())
    {
        if (before)
            before->subtreeLeft(*view);
        view->notifyWindowChange();
    }
    return true;
}

bool View::addSubview(const std::shared_ptr<View>& view) { return insertSubview(view, _subviews.size() + 1); }

bool View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    // An unknown sibling is no error: the view goes in front of all the others.
    if (it == _subviews.end())
        return addSubview(view);
    if (view.get() == sibling)
        return false;
    // Taking the view out first may move the sibling's index.
    std::shared_ptr<View> keep = view;
    if (view->_superview == this)
        view->detach();
    // With [A, B, C], putting A below C first leaves [B, C]; C is now at 1, and inserting there
    // gives [B, A, C].
    it = std::find_if(_subviews.begin(), _subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    return insertSubview(view, size_t(it - _subviews.begin()));
}

bool View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    if (view.get() == sibling)
        return false;
    std::shared_ptr<View> keep = view;
    if (view->_superview == this)
        view->detach();
    auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    if (it == _subviews.end())
        return addSubview(view);
    return insertSubview(view, size_t(it - _subviews.begin()) + 1);
}

void View::removeFromSuperview()
{
    if (!_superview)
        return;
    // The superview may hold the last reference, so this one keeps the view alive through the
    // notifications below.
    std::shared_ptr<View> keep = weak_from_this().lock();
    Window* had = window();
    detach();
    if (had)
    {
        had->subtreeLeft(*this);
        notifyWindowChange();
    }
}

void View::bringSubviewToFront(const View* view)
{
    auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](const auto& v) { return v.get() == view; });
    // Rotating moves one view and keeps the order of the rest: bringing B forward in [A, B, C, D]
    // gives [A, C, D, B].
    if (it != _subviews.end())
        std::rotate(it, it + 1, _subviews.end());
}

void View::sendSubviewToBack(const View* view)
{
    auto it = std::find_if(_subviews.begin(), _subviews.end(), [&](const auto& v) { return v.get() == view; });
    // Sending C back in [A, B, C, D] gives [C, A, B, D].
    if (it != _subviews.end())
        std::rotate(_subviews.begin(), it, it + 1);
}

bool View::isDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->_superview)
        if (v == view)
            return true;
    return false;
}

View* View::viewWithTag(int32_t tag)
{
    if (_tag == tag)
        return this;
    for (auto& v : _subviews)
        if (View* found = v->viewWithTag(tag))
            return found;
    return nullptr;
}

Window* View::window() const
{
    const View* top = this;
    while (top->_superview)
        top = top->_superview;
    // Only the topmost view is asked, so a tree whose root is not a window yields null.
    return top->asWindow();
}

// ---- first responder -----------------------------------------------------------------------

bool View::becomeFirstResponder()
{
    Window* w = window();
    return w && w->makeFirstResponder(this);
}

bool View::resignFirstResponder()
{
    Window* w = window();
    // Not being first responder counts as success, as there is nothing to give up.
    if (!w || w->firstResponder() != this)
        return true;
    return w->makeFirstResponder(nullptr);
}

bool View::isFirstResponder() const
{
    Window* w = window();
    return w && w->firstResponder() == this;
}

// ---- layout --------------------------------------------------------------------------------

void View::layoutIfNeeded()
{
    if (_needsLayout)
    {
        // Cleared before the call, so a setNeedsLayout made during layoutSubviews survives for the
        // next pass.
        _needsLayout = false;
        layoutSubviews();
    }
    // Copied after this view's own layout, so subviews it has just added or resized are laid out
    // in the same pass, and a child's layout may change the tree without upsetting the loop.
    std::vector<std::shared_ptr<View>> children = _subviews;
    for (auto& v : children)
        v->layoutIfNeeded();
}

void View::sizeToFit()
{
    Rect f = frame();
    f.size = sizeThatFits(f.size);
    // The frame's origin is kept, so the view grows or shrinks from its top-left corner and its
    // centre moves.
    setFrame(f);
}

// ---- coordinates and hit testing -----------------------------------------------------------

Point View::convertToWindow(Point p) const
{
    for (const View* v = this; v; v = v->_superview)
    {
        // Stops before the window's own frame and bounds origin are applied. Without a window, the
        // result is in the coordinates around the topmost view.
        if (!v->_superview && v->asWindow())
            break;
        Rect f = v->frame();
        // With frame origin {10, 20} and bounds origin {0, 50}, the point {5, 60} becomes {15,
        // 30}.
        p = {p.x - v->_bounds.origin.x + f.origin.x, p.y - v->_bounds.origin.y + f.origin.y};
    }
    return p;
}

Point View::convertFromWindow(Point p) const
{
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->_superview)
    {
        if (!v->_superview && v->asWindow())
            break;
        chain.push_back(v);
    }
    // The chain was gathered from the inside out, so it is walked backwards, undoing
    // convertToWindow step by step from the outermost view.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        Rect f = (*it)->frame();
        p = {p.x - f.origin.x + (*it)->_bounds.origin.x, p.y - f.origin.y + (*it)->_bounds.origin.y};
    }
    return p;
}

Point View::convertPointTo(Point p, const View* to) const
{
    Point w = convertToWindow(p);
    return to ? to->convertFromWindow(w) : w;
}

Point View::convertPointFrom(Point p, const View* from) const
{
    Point w = from ? from->convertToWindow(p) : p;
    return convertFromWindow(w);
}

bool View::pointInside(Point p) const { return _bounds.contains(p); }

View* View::hitTest(Point p)
{
    // Tested before the subviews, so a subview reaching outside this view's bounds gets no touch
    // there, even when clipping is off. The model alpha counts: a view fading out to 0 stops
    // taking touches at once.
    if (_hidden || _alpha < kHitAlpha || !_interaction || !takesTouches() || !pointInside(p))
        return nullptr;
    // Subviews are kept back to front, so the reverse walk finds the frontmost hit first.
    for (auto it = _subviews.rbegin(); it != _subviews.rend(); ++it)
    {
        View& child = **it;
        Rect f = child.frame();
        Point q{p.x - f.origin.x + child._bounds.origin.x, p.y - f.origin.y + child._bounds.origin.y};
        if (View* hit = child.hitTest(q))
            return hit;
    }
    // Null here lets the superview's loop go on to the siblings behind this view.
    return _passesThrough ? nullptr : this;
}

Responder* View::nextResponder() const
{
    if (_controller)
        return _controller;
    return _superview;
}

} // namespace Vyx::Kit
