// Kit images from PNG files through the engine's reader: straight RGBA, top row first, and
// a clear error for a file that is not a whole PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "interface/kit/draw/KitImage.h"

using namespace Vyx::Kit;
namespace fs = std::filesystem;

namespace
{

// Only builds the path: each test creates the file itself and removes it once it has been read.
fs::path tempFile(const std::string& name)
{
    return fs::temp_directory_path() /
           ("kit_image_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + name);
}

// The row stride of 0 tells libpng that rows are packed with no padding, so px must hold exactly w
// * h * channels bytes: 12 for a 2 x 2 RGB image, 8 for grey and alpha. True when the file was
// written.
bool writePng(const fs::path& p, uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& px)
{
    // libpng requires the structure zeroed and its version set before the call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w, image.height = h, image.format = format;
    return png_image_write_to_file(&image, p.c_str(), 0, px.data(), 0, nullptr) != 0;
}

// The reader allocates from the engine's pools: the Core is registered around each test.
class KitImageFiles : public ::testing::Test
{
protected:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};

} // namespace

// Each case writes four pixels in one PNG format and expects 16 bytes back. Missing channels are
// filled in: grey 100 becomes 100, 100, 100, 255, and the grey and alpha pair 10, 20 becomes 10,
// 10, 10, 20. In the rgba case green at alpha 128 stays 255 and the pixel 1, 2, 3, 0 keeps its
// colour, which premultiplied data would lose.
TEST_F(KitImageFiles, PngsReadAsStraightRgbaTopRowFirst)
{
    struct Case
    {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> written;
        std::vector<uint8_t> expected; // 2 x 2 RGBA
    };
    const Case cases[] = {
        {"rgba", PNG_FORMAT_RGBA, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 1, 2, 3, 0},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 1, 2, 3, 0}},
        {"rgb", PNG_FORMAT_RGB, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 255}},
        {"grey", PNG_FORMAT_GRAY, {0, 100, 200, 255},
         {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255}},
        {"grey and alpha", PNG_FORMAT_GA, {10, 20, 30, 40, 50, 60, 70, 80},
         {10, 10, 10, 20, 30, 30, 30, 40, 50, 50, 50, 60, 70, 70, 70, 80}},
    };
    for (const Case& c : cases)
    {
        fs::path p = tempFile(std::string(c.name) + ".png");
        ASSERT_TRUE(writePng(p, 2, 2, c.format, c.written)) << c.name;
        std::string error;
        auto image = Vyx::Kit::KitImage::loadPng(p.string(), error, 2);
        // Removed before the checks on the image, so that a failed read leaves no file behind.
        fs::remove(p);
        ASSERT_NE(image, nullptr) << c.name << ": " << error;
        EXPECT_EQ(image->pixels(), c.expected) << c.name;
        EXPECT_EQ(image->size(), (Size{1, 1})) << c.name; // two pixels a point
    }
}

TEST_F(KitImageFiles, AFileThatIsNotAWholePngIsAnErrorNamingIt)
{
    fs::path good = tempFile("whole.png");
    // 16 bytes are 2 x 2 pixels of four channels.
    ASSERT_TRUE(writePng(good, 2, 2, PNG_FORMAT_RGBA, std::vector<uint8_t>(16, 7)));
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(good);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Half of a PNG still holds its 8-byte signature, so the first case fails later in the read
    // than the other two.
    const Case cases[] = {
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"not a png", "GIF89a not at all"},
        {"empty", ""},
    };
    for (const Case& c : cases)
    {
        fs::path p = tempFile("bad.png");
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before loadPng opens it. Opening truncates, so nothing of an earlier case remains.
        std::ofstream(p, std::ios::binary) << c.bytes;
        std::string error;
        EXPECT_EQ(Vyx::Kit::KitImage::loadPng(p.string(), error), nullptr) << c.name;
        // A search limited to position 0 is a prefix test: the message must begin with the path
        // and a colon.
        EXPECT_EQ(error.rfind(p.string() + ": ", 0), 0u) << c.name << ": " << error;
        fs::remove(p);
    }
    std::string error;
    EXPECT_EQ(Vyx::Kit::KitImage::loadPng("/no/such/file.png", error), nullptr);
    EXPECT_EQ(error, "/no/such/file.png: cannot be opened");
}
