#pragma once
// A control: a view that tracks a touch and sends actions to its targets for touch events
// (down, drags, up inside or outside, cancel) and value changes, with enabled, highlighted
// and selected states. A disabled control takes no touches (they go to what is behind it).
// A touch lifted within kTouchSlop points of the bounds still counts as inside (decision 904).
#include <cstdint>
#include <functional>
#include <vector>

#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

enum ControlEvent : uint32_t
{
    kTouchDown = 1u << 0,
    kTouchDragInside = 1u << 2,
    kTouchDragOutside = 1u << 3,
    kTouchDragEnter = 1u << 4,
    kTouchDragExit = 1u << 5,
    kTouchUpInside = 1u << 6,
    kTouchUpOutside = 1u << 7,
    kTouchCancel = 1u << 8,
    kValueChanged = 1u << 12,
    kEditingDidBegin = 1u << 16,
    kEditingChanged = 1u << 17,
    kEditingDidEnd = 1u << 18,
    kEditingDidEndOnExit = 1u << 19,
    kAllTouchEvents = 0x0FFFu,
};

enum ControlState : uint32_t
{
    kStateNormal = 0,
    kStateHighlighted = 1u << 0,
    kStateDisabled = 1u << 1,
    kStateSelected = 1u << 2,
};

class Control : public View
{
public:
    static constexpr float kTouchSlop = 70;
    using Action = std::function<void(Control& sender, ControlEvent event)>;

    using View::View;
    const char* className() const override { return "Control"; }

    // Answers an id for removeTarget.
    int32_t addTarget(uint32_t events, Action action);
    void removeTarget(int32_t id);
    // Runs the actions registered for any of the events, in the order they were added.
    void sendActions(uint32_t events);

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool on);
    bool isSelected() const { return _selected; }
    void setSelected(bool on);
    uint32_t state() const;
    bool isTracking() const { return _tracking; }

    bool takesTouches() const override { return _enabled; }
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;

protected:
    virtual void stateChanged() {}
    bool touchInside(const Touch& t) const;

private:
    struct Target
    {
        int32_t id;
        uint32_t events;
        Action action;
    };
    std::vector<Target> _targets;
    int32_t _nextTarget = 1;
    bool _enabled = true, _highlighted = false, _selected = false;
    bool _tracking = false, _wasInside = false;
};

} // namespace Vyx::Kit
