#pragma once
// Test pictures as the bytes of a PNG file, for servers and readers under test.
#include <png.h>

#include <cstdint>
#include <vector>

namespace Vyx::Kit::Test {

// Straight RGBA of w x h (top row first) as a PNG file's bytes.
inline std::vector<uint8_t> pngOf(int w, int h, const std::vector<uint8_t>& rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w), image.height = png_uint_32(h), image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

} // namespace Vyx::Kit::Test
