#pragma once
// The widget tests' stand-in pictures: flat blocks whose frame shows where they are drawn.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "interface/kit/draw/KitImage.h"

namespace Vyx::Shell::Test {

// A flat picture with a lighter one-pixel frame.
inline std::shared_ptr<Kit::KitImage> block(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            px.insert(px.end(), {uint8_t(edge ? 255 : r), uint8_t(edge ? 255 : g), uint8_t(edge ? 255 : b), a});
        }
    return std::make_shared<Kit::KitImage>(w, h, std::move(px));
}

} // namespace Vyx::Shell::Test
