// A few laid-out lines rasterised on the CPU through the atlas against golden/lines.png, within
// 2 a pixel (VYX_GOLDEN_UPDATE=1 writes the PNG instead; look at it before committing). A
// failing run writes its picture as vxt_lines_actual.png in the working folder.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/tests/support_vxt.h"

using namespace vxt;

namespace
{

// Size of the canvas and of the golden picture. Changing it means writing the PNG again, because
// the test compares both dimensions first.
constexpr int kW = 240, kH = 120;

bool writeGray(const std::string& path, const std::vector<uint8_t>& pixels, int w, int h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_GRAY;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), w, nullptr) != 0;
}

// The outputs are filled before the pixels are decoded, so a false return can leave them changed.
bool readGray(const std::string& path, std::vector<uint8_t>* pixels, int* w, int* h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set after the header is read, which fills in the file's own format. libpng then converts to
    // one byte a pixel, and PNG_IMAGE_SIZE depends on this choice.
    image.format = PNG_FORMAT_GRAY;
    pixels->resize(PNG_IMAGE_SIZE(image));
    *w = int(image.width);
    *h = int(image.height);
    return png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
}

std::vector<uint8_t> render()
{
    FontLibrary& lib = test::library();
    // A new atlas for each call, shared by the four blocks, so two renders start from the same
    // state and can be compared byte for byte.
    GlyphAtlas atlas(256, 256);
    std::vector<uint8_t> img(size_t(kW) * kH, 0);
    struct Block
    {
        const char* font;
        float size;
        const char* text;
        LayoutParams params;
        float x, y;
    };
    LayoutParams wrap;
    wrap.width = 220;
    wrap.mode = LineBreak::WordWrap;
    LayoutParams centre;
    centre.width = 220;
    centre.align = Align::Center;
    LayoutParams tail;
    tail.width = 160;
    tail.align = Align::Right;
    tail.maxLines = 1;
    // Three of the boxes end at x = 230 (10 + 220 and 70 + 160), ten pixels inside the canvas. The
    // last block sets a precomposed e-acute beside a decomposed one.
    const Block blocks[] = {
        {"HelveticaNeue", 13, "A label wraps its words into the width it is given, left aligned.", wrap, 10, 4},
        {"Brevant-Black", 18, "CENTRED", centre, 10, 42},
        {"HelveticaNeue", 14, "A right-aligned line that is far too long", tail, 70, 70},
        {"HelveticaNeue", 14, "Caf\xC3\xA9 na\xC3\xAFve e\xCC\x81 \xE2\x82\xAC 12", {}, 10, 94},
    };
    for (const Block& b : blocks)
    {
        const Layout l = layoutText(*lib.font(b.font, b.size), b.text, b.params);
        EXPECT_TRUE(drawLayout(l, atlas, img.data(), kW, kH, kW, b.x, b.y));
    }
    return img;
}

} // namespace

TEST(VxtGolden, LaidOutLinesMatchTheirPicture)
{
    const std::string golden = std::string(VXT_TEST_DIR) + "/golden/lines.png";
    const std::vector<uint8_t> img = render();
    // Only the value "1" rewrites the picture, and the run is then reported as skipped, since
    // nothing was compared.
    if (const char* update = std::getenv("VYX_GOLDEN_UPDATE"); update && std::string(update) == "1")
    {
        ASSERT_TRUE(writeGray(golden, img, kW, kH));
        GTEST_SKIP() << "wrote " << golden;
    }
    std::vector<uint8_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(readGray(golden, &want, &w, &h)) << golden;
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    int worst = 0, inked = 0;
    for (size_t i = 0; i < img.size(); ++i)
    {
        // The largest single difference counts, not an average, so one misplaced glyph can't be
        // hidden by the many blank pixels. The size checks above make want as long as img.
        worst = std::max(worst, std::abs(int(img[i]) - int(want[i])));
        inked += img[i] > 0;
    }
    EXPECT_GT(inked, 1000); // text was drawn at all
    EXPECT_LE(worst, 2);
    if (worst > 2)
        writeGray("vxt_lines_actual.png", img, kW, kH);
    // Drawn twice, the same bytes.
    EXPECT_EQ(render(), img);
}
