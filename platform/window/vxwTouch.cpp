// Touches from SDL's mouse and finger events, in the portrait screen's points.
#include <algorithm>

#include "platform/window/vxw.h"

namespace vxw
{

// Turns SDL mouse and finger events into touch writes in 320x480 points, remembering for each slot
// whether it is held and where it last was. translate takes one event at a time and passes each
// press, move and release through write, whose record decides which later events count and what
// releaseAll lifts. Window resizes only change the size that mouse places are divided by.
void TouchMapper::setWindowSize(int width, int height)
{
    // A size with a zero or negative side is ignored whole, so mouseX and mouseY never divide by
    // zero.
    if (width > 0 && height > 0)
        _width = width, _height = height;
}

float TouchMapper::mouseX(int x) const
{
    // In a window 640 wide, x 160 gives 80 points; a drag to x -5 gives 0.
    return std::clamp(float(x) * kPointsWide / float(_width), 0.0f, kPointsWide);
}

float TouchMapper::mouseY(int y) const
{
    return std::clamp(float(y) * kPointsHigh / float(_height), 0.0f, kPointsHigh);
}

TouchWrite TouchMapper::write(int slot, bool down, float x, float y)
{
    _down[slot] = down;
    _x[slot] = x;
    _y[slot] = y;
    return TouchWrite{slot, down, x, y};
}

int TouchMapper::releaseAll(TouchWrite* out)
{
    int n = 0;
    // `out` needs room for kTouchSlots writes, as every slot may be held.
    for (int slot = 0; slot < kTouchSlots; ++slot)
        if (_down[slot])
            out[n++] = write(slot, false, _x[slot], _y[slot]);
    return n;
}

int TouchMapper::translate(const SDL_Event& e, TouchWrite* out)
{
    switch (e.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Presses SDL made from a touch are not the mouse's (synthesis is off; this is sure).
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID)
            return 0;
        if (e.type == SDL_MOUSEBUTTONDOWN)
        {
            out[0] = write(0, true, mouseX(e.button.x), mouseY(e.button.y));
            return 1;
        }
        // A release with no recorded press, as after releaseAll, writes nothing.
        if (!_down[0])
            return 0;
        out[0] = write(0, false, mouseX(e.button.x), mouseY(e.button.y));
        return 1;
    case SDL_MOUSEMOTION:
        if (!_down[0] || e.motion.which == SDL_TOUCH_MOUSEID)
            return 0;
        out[0] = write(0, true, mouseX(e.motion.x), mouseY(e.motion.y));
        return 1;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        const float x = std::clamp(e.tfinger.x, 0.0f, 1.0f) * kPointsWide;
        const float y = std::clamp(e.tfinger.y, 0.0f, 1.0f) * kPointsHigh;
        // 0 can mean "none found" here because slot 0 is the mouse's.
        int slot = 0;
        for (int s = 1; s < kTouchSlots && !slot; ++s)
            if (_down[s] && _finger[s] == e.tfinger.fingerId && _device[s] == e.tfinger.touchId)
                slot = s;
        // Only a press claims a slot: with 1 and 3 held, a new finger gets 2.
        if (e.type == SDL_FINGERDOWN && !slot)
            for (int s = 1; s < kTouchSlots && !slot; ++s)
                if (!_down[s])
                    slot = s;
        if (!slot)
            return 0; // a finger never seen down, or a fifth finger
        // The ids outlast the release; the search's `_down` test keeps old ones from matching.
        _finger[slot] = e.tfinger.fingerId;
        _device[slot] = e.tfinger.touchId;
        out[0] = write(slot, e.type != SDL_FINGERUP, x, y);
        return 1;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
            setWindowSize(e.window.data1, e.window.data2);
        return 0;
    default:
        return 0;
    }
}

} // namespace vxw
