#pragma once
// What the kit asks of the program around it: the platform's text input started and stopped
// as a view that wants it becomes or stops being first responder, and the idle timer (the
// screen saver) held off or let run. The shell installs its own form; until one is installed
// nothing is asked. Main thread only.
#include "interface/kit/base/KitGeometry.h"

namespace Vyx::Kit
{

class SystemHost
{
public:
    virtual ~SystemHost() = default;
    // `area`: the editing view's frame in window coordinates (where candidates may show).
    virtual void startTextInput(const Rect& area) { (void)area; }
    virtual void stopTextInput() {}
    virtual void setIdleTimerDisabled(bool disabled) { (void)disabled; }

    // The installed host, null when none. Installing one tells it a disabled idle timer.
    static SystemHost* installed();
    static void install(SystemHost* host);
};

// The idle-timer flag: while disabled the display stays on. The host hears each change.
class IdleTimer
{
public:
    static bool isDisabled();
    static void setDisabled(bool disabled);
};

} // namespace Vyx::Kit
