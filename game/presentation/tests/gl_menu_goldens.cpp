// tunelark scene --menu over the build's data folder, run as a child, against golden pictures:
// the main-menu venue with the menu avatar after three views, at three times of their
// animations, each view through its own camera of the photo-booth set (the home view's push-in
// at its start, half way from the body to the head, the main menu's fourth option held). The
// venue is lit (it once drew black with any camera) and the framings differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/gfx/device/tests/support_golden.h"
#include "support_layer_draw.h"
#include "support_scene_command.h"

namespace fs = std::filesystem;

namespace {

struct MenuGoldens : ::testing::Test
{
    void SetUp() override
    {
        data = VQ_SAMPLE_DATA;
        if (!fs::exists(data / "Data/Kqx/AnimationData.kqx"))
            GTEST_SKIP() << "no sample animations in " << data;
        root = fs::temp_directory_path() / ("vq_menu_goldens_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    fs::path data, root;
};

// Pixels of a frame with some channel above 24 (the clear colour is black).
size_t litPixels(const std::vector<uint8_t>& rgba)
{
    size_t lit = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        lit += rgba[i] > 24 || rgba[i + 1] > 24 || rgba[i + 2] > 24;
    return lit;
}

// Pixels of two frames with a channel more than 8 apart.
size_t pixelsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t apart = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 8)
            {
                ++apart;
                break;
            }
    return apart;
}

TEST_F(MenuGoldens, TheMenuAvatarAfterThreeViewsOnTheLitMainMenuVenue)
{
    const struct
    {
        const char* golden;
        int view, atMs;
    } shots[] = {
        {"menu_view00_0000.png", 0, 0},
        {"menu_view02_0500.png", 2, 500},
        {"menu_view33_2500.png", 33, 2500},
    };
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& shot : shots)
    {
        SCOPED_TRACE(shot.golden);
        const fs::path png = root / shot.golden;
        std::string out;
        ASSERT_EQ(Vyx::Game::Test::runSceneCommand(data,
                                                   "--menu " + std::to_string(shot.view) + " --at " +
                                                       std::to_string(shot.atMs) + " --png " + png.string(),
                                                   out),
                  0)
            << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(png, rgba)) << out;
        // The floor and the back wall fill more than half of the picture.
        EXPECT_GT(litPixels(rgba), rgba.size() / 4 / 2);
        Vyx::Game::Test::expectGoldenFrame(rgba, shot.golden);
        frames.push_back(std::move(rgba));
    }
    // Each view frames the avatar its own way: most of the picture moves between them (the
    // views once all showed the stage's default shot, apart only where the avatar moved).
    ASSERT_EQ(frames.size(), 3u);
    const size_t third = frames[0].size() / 4 / 3;
    EXPECT_GT(pixelsApart(frames[0], frames[1]), third);
    EXPECT_GT(pixelsApart(frames[1], frames[2]), third);
    EXPECT_GT(pixelsApart(frames[0], frames[2]), third);
}

} // namespace
