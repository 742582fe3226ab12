#pragma once
// Golden images of the GL tests: a 320x480 RGBA surface read top row first, PNGs read and
// written through libpng's simple API, and the comparison within 2 a channel. The tests of
// the device, the render system and the interface kit share these.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace Vyx::Gfx::Test
{

inline constexpr int kGoldenW = 320, kGoldenH = 480;

// The bound framebuffer, top row first (GL reads bottom up).
inline std::vector<uint8_t> readGoldenSurface()
{
    std::vector<uint8_t> up(size_t(kGoldenW) * kGoldenH * 4), down(up.size());
    glReadPixels(0, 0, kGoldenW, kGoldenH, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    for (int y = 0; y < kGoldenH; ++y)
        std::memcpy(&down[size_t(y) * kGoldenW * 4], &up[size_t(kGoldenH - 1 - y) * kGoldenW * 4], size_t(kGoldenW) * 4);
    return down;
}

inline bool writeGoldenPng(const std::filesystem::path& p, const std::vector<uint8_t>& rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kGoldenW, image.height = kGoldenH, image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, p.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// False when the file is missing, unreadable or not 320x480.
inline bool readGoldenPng(const std::filesystem::path& p, std::vector<uint8_t>& rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    if (image.width != uint32_t(kGoldenW) || image.height != uint32_t(kGoldenH))
    {
        png_image_free(&image);
        return false;
    }
    rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

inline bool goldenUpdateAsked()
{
    const char* update = std::getenv("VYX_GOLDEN_UPDATE");
    return update && std::string(update) == "1";
}

// Pixels with a channel more than 2 from the golden's.
inline size_t goldenPixelsOff(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    size_t off = 0;
    for (size_t i = 0; i + 3 < actual.size() && i + 3 < expected.size(); i += 4)
    {
        bool bad = false;
        for (int c = 0; c < 4; ++c)
            bad |= std::abs(int(actual[i + c]) - int(expected[i + c])) > 2;
        off += bad;
    }
    return off;
}

// Compares with `golden` (or writes it when VYX_GOLDEN_UPDATE=1), allowing `allowed` pixels
// off; a failing image is left as <name>_actual.png in the working folder.
inline void expectGoldenImage(const std::filesystem::path& golden, const std::string& name,
                              const std::vector<uint8_t>& actual, size_t allowed)
{
    if (goldenUpdateAsked())
    {
        EXPECT_TRUE(writeGoldenPng(golden, actual)) << golden;
        return;
    }
    std::vector<uint8_t> expected;
    ASSERT_TRUE(readGoldenPng(golden, expected)) << "no golden image " << golden;
    const size_t off = goldenPixelsOff(actual, expected);
    EXPECT_LE(off, allowed) << name << ": " << off << " pixels differ";
    if (off > allowed)
        writeGoldenPng(name + "_actual.png", actual);
}

} // namespace Vyx::Gfx::Test
