/*
 * Paints a shaded disc into a pixel buffer, with its three base colours worked out from the seed,
 * and has libpng's simplified API write the buffer as one PNG. The same seed gives the same
 * picture.
 */
#include "game/data/content/Images.h"

#include <png.h>

#include <vector>

namespace Vyx::Game::Content {

bool writeImage(const std::string& path, uint32_t seed, std::string* error)
{
    constexpr uint32_t kSide = 32;
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    // Each channel lands in 64..255: seed 1 gives r 117, g 161, b 93.
    const uint8_t r = uint8_t(64 + (seed * 53) % 192), g = uint8_t(64 + (seed * 97) % 192), b = uint8_t(64 + (seed * 29) % 192);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
        {
            // A disc on a clear ground, shaded from the top left.
            const int dx = int(x) - 16, dy = int(y) - 16;
            const bool inside = dx * dx + dy * dy < 14 * 14;
            uint8_t* p = &pixels[(y * kSide + x) * 4];
            // Falls from 255 at the top left to 131 at x = y = 31, so the unsigned subtraction
            // cannot wrap.
            const uint32_t shade = 255 - (x + y) * 2;
            p[0] = uint8_t(r * shade / 255);
            p[1] = uint8_t(g * shade / 255);
            p[2] = uint8_t(b * shade / 255);
            p[3] = inside ? 255 : 0;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
    {
        if (error)
            *error = std::string("cannot be written as PNG: ") + image.message;
        return false;
    }
    return true;
}

} // namespace Vyx::Game::Content
