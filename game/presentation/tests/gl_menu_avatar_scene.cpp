// tunelark scene --menu over the build's data folder, run as a child: the menu scene with the
// menu avatar after it was shown a view of the avatar editor draws and writes its picture with
// nothing reported (its animations load and play); a venue the data lacks is named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/gfx/device/tests/support_golden.h"
#include "support_scene_command.h"

namespace fs = std::filesystem;

namespace {

struct MenuAvatarScene : ::testing::Test
{
    void SetUp() override
    {
        data = VQ_SAMPLE_DATA;
        if (!fs::exists(data / "Data/Kqx/AnimationData.kqx"))
            GTEST_SKIP() << "no sample animations in " << data;
        root = fs::temp_directory_path() / ("vq_menu_avatar_scene_" + std::to_string(getpid()));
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

TEST_F(MenuAvatarScene, EachViewDrawsTheMenuSceneAndNamesTheViewItShowed)
{
    const struct
    {
        const char* arguments;
        const char* line;
    } runs[] = {
        {"--menu 0", "(main menu, view 0, camera default"},
        {"--menu 2 --venue Stage --camera wide --at 2500", "(venue Stage, view 2, camera wide"},
        {"--menu 33 --venue Stage --at 500", "(venue Stage, view 33, camera default"},
    };
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.arguments);
        const fs::path png = root / "menu.png";
        fs::remove(png);
        std::string out;
        ASSERT_EQ(Vyx::Game::Test::runSceneCommand(data, std::string(run.arguments) + " --png " + png.string(), out), 0)
            << out;
        EXPECT_NE(out.find(run.line), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out; // every animation binds and plays
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(Vyx::Gfx::Test::readGoldenPng(png, rgba)) << out;
    }
}

TEST_F(MenuAvatarScene, AVenueTheDataLacksExitsOneNamingIt)
{
    const fs::path png = root / "none.png";
    std::string out;
    EXPECT_EQ(Vyx::Game::Test::runSceneCommand(data, "--menu 4 --venue Nowhere --png " + png.string(), out), 1) << out;
    EXPECT_NE(out.find("no venue 'Nowhere'"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(png));
}

} // namespace
