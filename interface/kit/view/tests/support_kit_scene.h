#pragma once
// The kit tests' stage: a run loop on the virtual clock installed as the main one and a
// 320x480 window; passes() runs the loop and lays the window out, as the program's main loop.
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Kit::Test
{

struct KitScene
{
    RunLoop loop{KitClock::Mode::Virtual};
    ScopedMainRunLoop main{loop};
    Window window{{0, 0, 320, 480}};

    void passes(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            loop.runPass();
            window.layoutPass();
        }
    }
};

} // namespace Vyx::Kit::Test
