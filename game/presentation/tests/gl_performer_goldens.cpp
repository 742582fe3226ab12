// tunelark scene --song over the build's sample data, run as a child: the first song played by
// auto-play to fixed song times, the performer posed by its entity (base layer, face, fret arm
// and fingers from the chart), against golden pictures from a close camera on it, and the
// song's own silhouette cue and shot. The program's line names the layers the frame shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gfx/device/tests/support_golden.h"
#include "support_layer_draw.h"
#include "support_scene_command.h"

namespace fs = std::filesystem;

namespace {

struct PerformerGoldens : ::testing::Test
{
    void SetUp() override
    {
        data = VQ_SAMPLE_DATA;
        root = fs::temp_directory_path() / ("vq_performer_goldens_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    bool haveSongs() const { return fs::exists(data / "Data/Audio/KQZ/openstrings_anims_3GS_guitar.kqz"); }
    int scene(const std::string& arguments, std::string& out) const
    {
        return Vyx::Game::Test::runSceneCommand(data, "--song 0 " + arguments, out);
    }

    fs::path data, root;
};

TEST_F(PerformerGoldens, ThePerformerAtFixedSongTimesFollowsItsEventsChartAndRockMeter)
{
    if (!haveSongs())
        GTEST_SKIP() << "no built sample songs in " << data;
    // openstrings: the "idle" event until 5000 ms, "strum_loop" from it; the notes' frets
    // (bits green 1 to blue 8, the muted strum 16) and the rock meter's face. Whole seconds
    // are frame times (60 frames a second), so each frame is the one at its time.
    const struct
    {
        const char* golden;
        int atMs;
        const char* camera; // null: the song's own shot
        const char* performer; // the program's line
    } shots[] = {
        {"performer_portrait_2000.png", 2000, "portrait", "state 1, base idle, face Perf_Face_Okay_1, fret key 2"},
        {"performer_portrait_4000.png", 4000, "portrait", "state 1, base idle, face Perf_Face_Okay_1, fret key 3"},
        {"performer_portrait_6000.png", 6000, "portrait", "state 1, base strum_loop, face Perf_Face_Okay_0, fret key 14"},
        {"performer_portrait_8000.png", 8000, "portrait", "state 1, base strum_loop, face Perf_Face_Okay_0, fret key 17"},
        // The silhouette cue under its balcony shot: the performer above the highway's far edge.
        {"performer_song_10000.png", 10000, nullptr, "state 1, base strum_loop, face Perf_Face_Okay_0, fret key 1"},
    };
    for (const auto& shot : shots)
    {
        SCOPED_TRACE(shot.golden);
        const fs::path png = root / shot.golden;
        std::string arguments = "--at " + std::to_string(shot.atMs);
        if (shot.camera)
            arguments += std::string(" --camera ") + shot.camera;
        std::string out;
        ASSERT_EQ(scene(arguments + " --png " + png.string(), out), 0) << out;
        EXPECT_NE(out.find(std::string("performer: ") + shot.performer + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("song time " + std::to_string(shot.atMs) + " ms"), std::string::npos) << out;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(png, rgba)) << out;
        Vyx::Game::Test::expectGoldenFrame(rgba, shot.golden);
    }
}

TEST_F(PerformerGoldens, ASongTimeShotOrSongTheDataLacksExitsOneNamingIt)
{
    if (!haveSongs())
        GTEST_SKIP() << "no built sample songs in " << data;
    const struct
    {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"--at 25000", "--at 25000 is past the end of song 0"},
        {"--at 1000 --camera Nowhere", "no camera shot 'Nowhere'"},
        {"--at 1000 --lighting Nowhere", "no lighting 'Nowhere'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        const fs::path png = root / "none.png";
        std::string out;
        EXPECT_EQ(scene(std::string(c.arguments) + " --png " + png.string(), out), 1) << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(png));
    }
    const fs::path png = root / "none.png";
    std::string out;
    EXPECT_EQ(Vyx::Game::Test::runSceneCommand(data, "--song 9 --png " + png.string(), out), 1) << out;
    EXPECT_NE(out.find("song index 9 is outside the song list"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(png));
}

} // namespace

// The base layer's pose reaches the drawn parts: idle at 2000 ms and strum_loop at 6000 ms
// put the arms in other places (they stood in the rest pose at every time when the skinning
// uniform kept its first palette).
TEST_F(PerformerGoldens, TheDrawnArmsFollowTheBaseLayersPose)
{
    if (!haveSongs())
        GTEST_SKIP() << "no built sample songs in " << data;
    std::vector<uint8_t> frames[2];
    const int times[2] = {2000, 6000};
    const int width = Vyx::Gfx::Test::kGoldenW;
    for (int i = 0; i < 2; ++i)
    {
        const fs::path png = root / ("pose_" + std::to_string(times[i]) + ".png");
        std::string out;
        ASSERT_EQ(scene("--at " + std::to_string(times[i]) + " --camera portrait --png " + png.string(), out), 0)
            << out;
        ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(png, frames[i])) << out;
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    // The band of the shoulders and arms in the portrait shot (rows 160 to 250 from the top).
    const size_t rowBytes = size_t(width) * 4;
    int changed = 0, total = 0;
    for (size_t row = 160; row < 250 && (row + 1) * rowBytes <= frames[0].size(); ++row)
        for (size_t x = 0; x < size_t(width); ++x, ++total)
        {
            const size_t at = row * rowBytes + x * 4;
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(frames[0][at + c]) - int(frames[1][at + c])));
            changed += most > 8 ? 1 : 0;
        }
    EXPECT_GT(changed, total / 20) << changed << " of " << total << " pixels of the arms' band changed";
}
