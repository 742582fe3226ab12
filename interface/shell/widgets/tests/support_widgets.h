#pragma once
// The widget tests' common parts: a virtual kit clock installed as the main run loop, and
// small pictures told apart by their width.
#include <cstdint>
#include <memory>
#include <vector>

#include "interface/kit/draw/KitImage.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Shell::Test {

struct VirtualLoop
{
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    Kit::ScopedMainRunLoop installed{loop};
    // Passes until the kit clock reads at least `seconds` from now (and half a pass more, so
    // that a timer due at that moment has fired whatever the rounding of the steps).
    void runFor(double seconds)
    {
        const double end = loop.now() + seconds + 0.5 / 60;
        while (loop.now() < end)
            loop.runPass();
    }
};

// A picture `width` pixels wide and one high.
inline std::shared_ptr<const Kit::KitImage> picture(int32_t width)
{
    return std::make_shared<Kit::KitImage>(width, 1, std::vector<uint8_t>(size_t(width) * 4, 255));
}

} // namespace Vyx::Shell::Test
