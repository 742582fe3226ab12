#pragma once
// The front-end tests' pictures: PNGs made by hand whose alpha bytes carry a signature, a
// length and a text (the colour bytes a pattern of their own).
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vyx::Shell::Test {

// Straight RGBA of w x h whose first alpha bytes are `alphas`, the rest 255.
inline std::vector<uint8_t> alphaPixels(int w, int h, const std::vector<uint8_t>& alphas)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    {
        rgba[i * 4 + 0] = uint8_t(i * 7), rgba[i * 4 + 1] = uint8_t(i * 13), rgba[i * 4 + 2] = uint8_t(200);
        rgba[i * 4 + 3] = i < alphas.size() ? alphas[i] : 255;
    }
    return rgba;
}

// The signature, the big-endian length and the text's bytes (as many as given).
inline std::vector<uint8_t> hiddenLayout(uint32_t length, const std::string& text)
{
    std::vector<uint8_t> a{1, 2, 3, 4, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                           uint8_t(length)};
    a.insert(a.end(), text.begin(), text.end());
    return a;
}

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

// A picture of w x h carrying the link (the whole text fits when w x h >= 8 + its size).
inline std::vector<uint8_t> linkedPng(int w, int h, const std::string& link)
{
    return pngOf(w, h, alphaPixels(w, h, hiddenLayout(uint32_t(link.size()), link)));
}

} // namespace Vyx::Shell::Test
