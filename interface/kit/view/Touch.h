#pragma once
// One finger on the window: its identity, where it is and was (window coordinates), its phase,
// the view it was delivered to and the time (kit clock) of its last change.
#include <cstdint>
#include <memory>
#include <vector>

#include "interface/kit/base/KitGeometry.h"

namespace Vyx::Kit
{

class View;
class Window;

enum class TouchPhase
{
    Began,
    Moved,
    Stationary,
    Ended,
    Cancelled,
};

struct Touch
{
    int64_t id = 0;
    TouchPhase phase = TouchPhase::Began;
    Point location;         // window coordinates
    Point previousLocation; // window coordinates
    Point startLocation;    // where it began
    double timestamp = 0;
    double startTime = 0;
    std::weak_ptr<View> view;        // the view the touch goes to
    std::weak_ptr<View> interceptor; // an ancestor that may take the touch over (a scroll view)
    Window* window = nullptr;

    Point locationInView(const View* v) const;
    Point previousLocationInView(const View* v) const;
};

using TouchList = std::vector<Touch*>;

} // namespace Vyx::Kit
