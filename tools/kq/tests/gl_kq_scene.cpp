// kq scene --png: the headless render on the surfaceless EGL display. A red triangle strip
// over the left half (red_quad.kqx, its two shaders as text; written once by the engine's
// .kqx writer) shows in the frame read back, a scene's own clear fills it, the tool's black
// start shows where nothing is drawn, and two runs write the same bytes. Without the display
// each test skips with one line.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/vxg.h"
#include "tools/kq/tests/support_kq.h"

namespace Vyx::Tools::Test
{

namespace
{

struct Picture
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first

    std::array<uint8_t, 4> at(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

bool decode(const std::string& bytes, Picture& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width, out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

class KqScenePng : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!vxg::displayAvailable())
            GTEST_SKIP() << "no surfaceless EGL display here";
        char pattern[] = "/tmp/kq_scene_png_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
    }
    void TearDown() override
    {
        if (!_dir.empty())
            std::system(("rm -rf '" + _dir + "'").c_str());
    }
    // Renders a scene of the test folder at the size; the PNG's bytes, empty on failure.
    std::string render(const char* scene, const char* size, const char* name)
    {
        const std::string out = _dir + "/" + name;
        Outcome o = invokeKq({"scene", std::string(KQ_TEST_DATA_DIR) + "/scenes/" + scene, "--png", out, "--size", size});
        EXPECT_EQ(o.code, kExitOk) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
        return o.code == kExitOk ? readFile(out) : std::string();
    }
    std::string _dir;
};

} // namespace

TEST_F(KqScenePng, TheGeometryIsDrawnWhereItLies)
{
    Picture p;
    ASSERT_TRUE(decode(render("red_quad.kqx", "64x32", "quad.png"), p));
    ASSERT_EQ(p.width, 64u);
    ASSERT_EQ(p.height, 32u);
    using Px = std::array<uint8_t, 4>;
    const Px red{255, 0, 0, 255}, black{0, 0, 0, 255};
    struct Probe
    {
        uint32_t x, y;
        Px want;
    };
    const Probe probes[] = {{0, 0, red},    {31, 0, red},    {0, 31, red},    {31, 31, red}, {16, 16, red},
                            {32, 0, black}, {63, 0, black}, {32, 31, black}, {63, 31, black}, {48, 16, black}};
    for (const Probe& q : probes)
        EXPECT_EQ(p.at(q.x, q.y), q.want) << q.x << "," << q.y;
}

TEST_F(KqScenePng, TheScenesClearFillsTheFrameOfTheAskedSize)
{
    Picture p;
    ASSERT_TRUE(decode(render("red_clear.kqx", "64x32", "red.png"), p));
    ASSERT_EQ(p.width, 64u);
    ASSERT_EQ(p.height, 32u);
    using Px = std::array<uint8_t, 4>;
    for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 31u}, {63u, 31u}, {32u, 16u}})
        EXPECT_EQ(p.at(x, y), (Px{255, 0, 0, 255})) << x << "," << y;
}

TEST_F(KqScenePng, WhereTheSceneDrawsNothingTheFrameIsOpaqueBlack)
{
    Picture p;
    ASSERT_TRUE(decode(render("simple.kqx", "7x5", "simple.png"), p));
    ASSERT_EQ(p.width, 7u);
    ASSERT_EQ(p.height, 5u);
    using Px = std::array<uint8_t, 4>;
    for (auto [x, y] : {std::pair{0u, 0u}, {6u, 4u}, {3u, 2u}})
        EXPECT_EQ(p.at(x, y), (Px{0, 0, 0, 255})) << x << "," << y;
}

TEST_F(KqScenePng, TwoRunsWriteTheSameBytes)
{
    const std::string first = render("red_quad.kqx", "40x30", "first.png");
    ASSERT_FALSE(first.empty());
    // Unrelated allocations in between give other addresses, never other pixels.
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(std::malloc(size_t(48 + i * 16)));
    const std::string second = render("red_quad.kqx", "40x30", "second.png");
    for (void* b : blocks)
        std::free(b);
    EXPECT_EQ(first, second);
}

TEST_F(KqScenePng, AnUnwritableOutputExitsOneNamingIt)
{
    const std::string out = _dir + "/no/such/folder/frame.png";
    Outcome o = invokeKq({"scene", std::string(KQ_TEST_DATA_DIR) + "/scenes/simple.kqx", "--png", out, "--size", "8x8"});
    EXPECT_EQ(o.code, kExitFailure);
    EXPECT_NE(o.err.find("frame.png"), std::string::npos) << o.err;
}

} // namespace Vyx::Tools::Test
