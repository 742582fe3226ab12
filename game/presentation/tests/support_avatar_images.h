#pragma once
// In-memory images for the compositing tests and benchmark: r8g8b8a8 colour images and l8
// index images of a shape, every level filled by a function of the texel.
#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Game::Test {

inline Gfx::kqImage2* makeImage(const char* format, uint16_t w, uint16_t h, uint16_t levels,
                                const std::function<void(uint32_t x, uint32_t y, uint8_t* texel)>& fill)
{
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(nullptr);
    const uint32_t bytes = image->configure(w, h, 1, levels, 1, Gfx::kqMetaImage::findByName(format));
    if (!bytes || image->allocatePixelData(bytes) != Core::kSuccess)
    {
        image->release();
        return nullptr;
    }
    Gfx::kqImageLevel level{}, end{};
    if (image->lock(&level, &end, true) == Core::kSuccess)
    {
        // Every level by the same function of its own texels.
        const uint32_t bpp = image->_format->getBitsPerPixel() / 8;
        for (uint32_t i = 0; i < end._index; ++i)
        {
            level._index = i;
            for (uint32_t y = 0; y < level.getLevelHeight(); ++y)
                for (uint32_t x = 0; x < level.getLevelWidth(); ++x)
                    fill(x, y, level.getLevelData() + y * level.getRowPitch() + x * bpp);
        }
        image->unlock();
    }
    return image;
}

inline Gfx::kqImage2* colourImage(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint16_t levels = 1)
{
    return makeImage("r8g8b8a8_zorva", w, h, levels, [=](uint32_t, uint32_t, uint8_t* t) {
        t[0] = r, t[1] = g, t[2] = b, t[3] = a;
    });
}

inline Gfx::kqImage2* indexImage(uint16_t w, uint16_t h, uint8_t k)
{
    return makeImage("l8_zorva", w, h, 1, [=](uint32_t, uint32_t, uint8_t* t) { *t = k; });
}

// The texel's bytes at a level (0 the first).
inline void texelOf(Gfx::kqImage2* image, uint32_t levelIndex, uint32_t x, uint32_t y, uint8_t out[4])
{
    Gfx::kqImageLevel level{}, end{};
    if (image->lock(&level, &end, true) != Core::kSuccess)
        return;
    level._index = levelIndex;
    memcpy(out, level.getLevelData() + y * level.getRowPitch() + x * 4, 4);
    image->unlock();
}

} // namespace Vyx::Game::Test
