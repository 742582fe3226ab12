/*
 * Turns a touch into events and passes them to registered actions. A touch that begins while
 * enabled sets _tracking, and the later touch handlers ignore anything that is not tracked. Each
 * handler updates the state before sending, so actions see the new state.
 */
#include "interface/kit/control/Control.h"

#include <algorithm>

namespace Vyx::Kit
{

int32_t Control::addTarget(uint32_t events, Action action)
{
    _targets.push_back({_nextTarget, events, std::move(action)});
    // Ids count up from 1 and are not reused after a removal.
    return _nextTarget++;
}

void Control::removeTarget(int32_t id)
{
    _targets.erase(std::remove_if(_targets.begin(), _targets.end(), [&](const Target& t) { return t.id == id; }),
                   _targets.end());
}

void Control::sendActions(uint32_t events)
{
    // A copy: an action may add or remove targets, or free the control's holder.
    std::vector<Target> now = _targets;
    // Null, not an exception, when no shared pointer owns the control.
    std::shared_ptr<View> keep = weak_from_this().lock();
    for (const Target& t : now)
        for (uint32_t bit = 1; bit; bit <<= 1)
            if ((t.events & events & bit) && t.action)
                t.action(*this, ControlEvent(bit));
}

void Control::setEnabled(bool on)
{
    if (_enabled == on)
        return;
    _enabled = on;
    // Written directly so that stateChanged() runs once for both changes.
    if (!on)
        _highlighted = false;
    stateChanged();
}

void Control::setHighlighted(bool on)
{
    if (_highlighted == on)
        return;
    _highlighted = on;
    stateChanged();
}

void Control::setSelected(bool on)
{
    if (_selected == on)
        return;
    _selected = on;
    stateChanged();
}

uint32_t Control::state() const
{
    uint32_t s = kStateNormal;
    if (_highlighted)
        s |= kStateHighlighted;
    if (!_enabled)
        s |= kStateDisabled;
    if (_selected)
        s |= kStateSelected;
    return s;
}

bool Control::touchInside(const Touch& t) const
{
    // A negative inset grows the rectangle: a control 100 wide accepts x from -70 up to, but not
    // including, 170.
    return bounds().inset(-kTouchSlop, -kTouchSlop).contains(t.locationInView(this));
}

void Control::touchesBegan(const TouchList& touches)
{
    if (touches.empty() || !_enabled)
        return;
    _tracking = true;
    _wasInside = true;
    setHighlighted(true);
    sendActions(kTouchDown);
}

void Control::touchesMoved(const TouchList& touches)
{
    if (!_tracking || touches.empty())
        return;
    bool inside = touchInside(*touches[0]);
    setHighlighted(inside);
    uint32_t events = inside ? kTouchDragInside : kTouchDragOutside;
    // Crossing the edge adds to the drag event: leaving sends kTouchDragOutside and kTouchDragExit
    // together.
    if (inside != _wasInside)
        events |= inside ? kTouchDragEnter : kTouchDragExit;
    _wasInside = inside;
    sendActions(events);
}

void Control::touchesEnded(const TouchList& touches)
{
    if (!_tracking || touches.empty())
        return;
    _tracking = false;
    bool inside = touchInside(*touches[0]);
    setHighlighted(false);
    sendActions(inside ? kTouchUpInside : kTouchUpOutside);
}

void Control::touchesCancelled(const TouchList& touches)
{
    (void)touches;
    if (!_tracking)
        return;
    _tracking = false;
    setHighlighted(false);
    sendActions(kTouchCancel);
}

} // namespace Vyx::Kit
