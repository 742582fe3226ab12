// tunelark scene over the build's stage (the sample data folder), run as a child, against
// golden pictures: the two chart cameras at three times (the truss bobs and the dollies move),
// bloom on and off, and the stage under its silhouette and newspaper lighting sets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/device/tests/support_golden.h"
#include "support_layer_draw.h"
#include "support_scene_command.h"

namespace fs = std::filesystem;

namespace {

struct StageGoldens : ::testing::Test
{
    void SetUp() override
    {
        data = VQ_SAMPLE_DATA;
        root = fs::temp_directory_path() / ("vq_stage_goldens_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    bool haveStage() const { return fs::exists(data / "Data/Venues/Stage/Stage_floor.kqz"); }

    // The data folder copied to root/name (links would lead out of its root, which the file
    // layer refuses), its tuning "Kqx/SystemData.kqx" with each field given its value (a
    // field the tuning sets is set again, one it leaves at its default is added). Empty when
    // it cannot be made.
    fs::path tunedData(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields)
    {
        const fs::path copy = root / name;
        std::error_code error;
        fs::create_directories(copy, error);
        fs::copy(data / "Data", copy / "Data", fs::copy_options::recursive, error);
        if (error)
            return {};
        std::ifstream in(data / "Data/Kqx/SystemData.kqx");
        std::stringstream text;
        text << in.rdbuf();
        std::string tuning = text.str();
        for (const auto& [field, value] : fields)
        {
            const std::string var = "<var name=\"" + field + "\" value=\"";
            const size_t at = tuning.find(var);
            const size_t end = at == std::string::npos ? tuning.find("\t</object>") : tuning.find('"', at + var.size());
            if (end == std::string::npos)
                return {};
            if (at == std::string::npos)
                tuning.insert(end, "\t\t" + var + value + "\"/>\n");
            else
                tuning.replace(at + var.size(), end - at - var.size(), value);
        }
        fs::remove(copy / "Data/Kqx/SystemData.kqx", error);
        std::ofstream out(copy / "Data/Kqx/SystemData.kqx");
        out << tuning;
        return out ? copy : fs::path();
    }
    // tunelark scene over the stage of the folder.
    static int scene(const fs::path& folder, const std::string& arguments, std::string& out)
    {
        return Vyx::Game::Test::runSceneCommand(folder, "--venue Stage " + arguments, out);
    }
    // Pixels of two frames with a channel more than 8 apart.
    static size_t pixelsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        size_t apart = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            apart += std::abs(int(a[i]) - int(b[i])) > 8 || std::abs(int(a[i + 1]) - int(b[i + 1])) > 8 ||
                     std::abs(int(a[i + 2]) - int(b[i + 2])) > 8;
        return apart;
    }

    fs::path data, root;
};

TEST_F(StageGoldens, TheStageFromBothChartCamerasAtThreeTimesUnderItsLooks)
{
    if (!haveStage())
        GTEST_SKIP() << "no built stage in " << data;
    // The sample tuning draws the post chain with the bloom; the other runs take both off.
    const fs::path plain = tunedData("plain", {{"_postEffectsEnable", "false"}, {"_bloomEnable", "false"}});
    ASSERT_FALSE(plain.empty());
    const struct
    {
        const char* golden;
        const char* camera;
        int atMs;
        const char* lighting; // null: the venue's default set
        bool bloom;
    } shots[] = {
        {"stage_wide_0000.png", "wide", 0, nullptr, false},
        {"stage_wide_1500.png", "wide", 1500, nullptr, false},
        {"stage_wide_4000.png", "wide", 4000, nullptr, false},
        {"stage_close_0000.png", "close", 0, nullptr, false},
        {"stage_close_1500.png", "close", 1500, nullptr, false},
        {"stage_close_4000.png", "close", 4000, nullptr, false},
        {"stage_wide_1500_bloom.png", "wide", 1500, nullptr, true},
        {"stage_close_4000_bloom.png", "close", 4000, nullptr, true},
        {"stage_wide_1500_silhouette.png", "wide", 1500, "silhouette", false},
        {"stage_wide_1500_newspaper.png", "wide", 1500, "newspaper", false},
    };
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& shot : shots)
    {
        SCOPED_TRACE(shot.golden);
        const fs::path png = root / shot.golden;
        std::string arguments = std::string("--camera ") + shot.camera + " --at " + std::to_string(shot.atMs);
        if (shot.lighting)
            arguments += std::string(" --lighting ") + shot.lighting;
        std::string out;
        ASSERT_EQ(scene(shot.bloom ? data : plain, arguments + " --png " + png.string(), out), 0) << out;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(png, rgba)) << out;
        Vyx::Game::Test::expectGoldenFrame(rgba, shot.golden);
        frames.push_back(std::move(rgba));
    }
    // The pieces and the cameras move between the times and the looks change the picture (each
    // at least 1 % of it); the bloom glows about the lamps.
    const size_t percent = frames[0].size() / 4 / 100;
    const struct
    {
        size_t a, b, least;
    } changes[] = {{0, 1, percent}, {1, 2, percent}, {3, 4, percent}, {4, 5, percent},
                   {1, 6, 200},     {5, 7, 200},     {1, 8, percent}, {1, 9, percent}};
    for (const auto& c : changes)
        EXPECT_GT(pixelsApart(frames[c.a], frames[c.b]), c.least) << shots[c.a].golden << " / " << shots[c.b].golden;
}

TEST_F(StageGoldens, ALightingSetTheVenueLacksExitsOneNamingIt)
{
    if (!haveStage())
        GTEST_SKIP() << "no built stage in " << data;
    const fs::path png = root / "none.png";
    std::string out;
    EXPECT_EQ(scene(data, "--lighting Nowhere --png " + png.string(), out), 1) << out;
    EXPECT_NE(out.find("no lighting 'Nowhere'"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(png));
}

} // namespace
