// tunelark scene --avatar over the build's stage (the sample data folder), run as a child,
// against golden pictures: the player in the default outfit on the stage's player spawner, in
// a copy whose default outfit adds the cap over the long hair (the hair's part under a hat),
// and recoloured (skin, eyes, both layers, face paint); a folder whose configurations dress
// nobody is an error naming the venue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx/device/tests/support_golden.h"
#include "support_layer_draw.h"
#include "support_scene_command.h"

namespace fs = std::filesystem;

namespace {

struct AvatarScene : ::testing::Test
{
    void SetUp() override
    {
        data = VQ_SAMPLE_DATA;
        if (!fs::exists(data / "Data/Kqx/AvatarConfig.kqx"))
            GTEST_SKIP() << "no sample avatar in " << data;
        root = fs::temp_directory_path() / ("vq_avatar_scene_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    // The data folder copied to root/name with the text `from` of the avatar configurations
    // replaced by `to` (the whole file when `from` is empty); empty when it cannot be made.
    fs::path editedConfigs(const std::string& name, const std::string& from, const std::string& to)
    {
        const fs::path copy = root / name;
        std::error_code error;
        fs::create_directories(copy, error);
        fs::copy(data / "Data", copy / "Data", fs::copy_options::recursive, error);
        if (error)
            return {};
        std::ifstream in(data / "Data/Kqx/AvatarConfig.kqx");
        std::stringstream text;
        text << in.rdbuf();
        std::string configs = text.str();
        if (from.empty())
            configs = to;
        else if (const size_t at = configs.find(from); at != std::string::npos)
            configs.replace(at, from.size(), to);
        else
            return {};
        fs::remove(copy / "Data/Kqx/AvatarConfig.kqx", error);
        std::ofstream out(copy / "Data/Kqx/AvatarConfig.kqx");
        out << configs;
        return out ? copy : fs::path();
    }
    // The wide shot at 1.5 s with the player, compared with its golden.
    void expectPlayer(const fs::path& folder, const std::string& golden, const char* pieces)
    {
        const fs::path png = root / golden;
        std::string out;
        ASSERT_EQ(Vyx::Game::Test::runSceneCommand(folder, "--venue Stage --camera wide --at 1500 --avatar --png " +
                                                               png.string(),
                                                   out),
                  0)
            << out;
        EXPECT_NE(out.find(std::string("avatar: player, gender 1, ") + pieces + " pieces"), std::string::npos) << out;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(png, rgba)) << out;
        Vyx::Game::Test::expectGoldenFrame(rgba, golden);
    }

    fs::path data, root;
};

TEST_F(AvatarScene, ThePlayerStandsOnItsSpawnerInTheDefaultOutfit) { expectPlayer(data, "avatar_outfit_wide_1500.png", "8"); }

TEST_F(AvatarScene, TheCapOverTheLongHairWearsTheHairsPartForUnderAHat)
{
    const fs::path capped = editedConfigs("capped", "count=\"8\"><listitem ref=\"AvatarPieces.headF\"/>",
                                          "count=\"9\"><listitem ref=\"AvatarPieces.headF\"/><listitem ref=\"AvatarPieces.capF\"/>");
    ASSERT_FALSE(capped.empty());
    expectPlayer(capped, "avatar_cap_wide_1500.png", "9");
    // The cap shows on the head, and nowhere else changes.
    std::vector<uint8_t> bare, cap;
    ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(Vyx::Game::Test::goldenFolder() / "avatar_outfit_wide_1500.png", bare));
    ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(Vyx::Game::Test::goldenFolder() / "avatar_cap_wide_1500.png", cap));
    ASSERT_EQ(bare.size(), cap.size());
    int headApart = 0, elsewhere = 0;
    for (size_t i = 0; i < bare.size(); i += 4)
    {
        const int x = int(i / 4 % 320), y = int(i / 4 / 320);
        bool apart = false;
        for (size_t c = 0; c < 3; ++c)
            apart |= std::abs(int(bare[i + c]) - int(cap[i + c])) > 8;
        (x > 125 && x < 165 && y > 240 && y < 290 ? headApart : elsewhere) += apart;
    }
    EXPECT_GT(headApart, 10);
    EXPECT_EQ(elsewhere, 0);
}

// The composited colours reach the drawn parts: the shirt in the first layer's second colour
// and the second layer's third, face paint on the head, the skin (slot 26) and eyes (slot 27)
// recoloured by two colour-only pieces of their types, worn first so every part composites
// with them; the rest as in the default outfit.
TEST_F(AvatarScene, TheSkinEyesShirtsTwoColourLayersAndTheFacePaintShowOnThePlayer)
{
    const fs::path painted =
        editedConfigs("painted", "count=\"8\"><listitem ref=\"AvatarPieces.headF\"/>",
                      "count=\"11\"><listitem ref=\"AvatarPieces.skinF\"/><listitem ref=\"AvatarPieces.eyesF\"/>"
                      "<listitem ref=\"AvatarPieces.headF\"/><listitem ref=\"AvatarPieces.starF\"/>");
    ASSERT_FALSE(painted.empty());
    // Inserts text after the first anchor (before it with before set) in a file of the copy.
    const auto edit = [&painted](const char* file, const std::string& anchor, const std::string& text, bool before) {
        const fs::path path = painted / "Data/Kqx" / file;
        std::ifstream in(path);
        std::stringstream whole;
        whole << in.rdbuf();
        std::string kqx = whole.str();
        const size_t at = kqx.find(anchor);
        if (at == std::string::npos)
            return false;
        kqx.insert(before ? at : at + anchor.size(), text);
        in.close();
        fs::remove(path);
        std::ofstream(path) << kqx;
        return true;
    };
    const auto selected = [](const char* type, int first, int second) {
        return std::make_pair(std::string("<var name=\"_name\" value=\"") + type + "\"/>",
                              "<var name=\"_selectedFirstPaletteIndex\" value=\"" + std::to_string(first) +
                                  "\"/><var name=\"_selectedSecondPaletteIndex\" value=\"" + std::to_string(second) +
                                  "\"/>");
    };
    for (const auto& [anchor, text] : {selected("AvatarPartTorso", 1, 2), selected("Genetic_SkinColor", 7, 0),
                                       selected("Genetic_EyeColor", 1, 0)})
        ASSERT_TRUE(edit("AvatarPieceTypes.kqx", anchor, text, false)) << anchor;
    const auto colourOnly = [](const char* name, const char* type) {
        return std::string("<object refname=\"") + name + "\" type=\"AvatarPiece\" root=\"true\"><var name=\"_type\" "
               "ref=\"AvatarPieceTypes." + type + "\"/><var name=\"_file\" value=\"\"/><var name=\"_gender\" "
               "value=\"GENDER_Female\"/><var name=\"_secondaryColorExists\" value=\"false\"/></object>\n";
    };
    ASSERT_TRUE(edit("AvatarPieces.kqx", "</kqx>", colourOnly("skinF", "skin") + colourOnly("eyesF", "eyes"), true));
    expectPlayer(painted, "avatar_recoloured_wide_1500.png", "11");
    std::vector<uint8_t> bare, recoloured;
    ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(Vyx::Game::Test::goldenFolder() / "avatar_outfit_wide_1500.png", bare));
    ASSERT_TRUE(Vyx::Gfx::Test::readGoldenPng(Vyx::Game::Test::goldenFolder() / "avatar_recoloured_wide_1500.png", recoloured));
    ASSERT_EQ(bare.size(), recoloured.size());
    // The torso turns blue where it was red; the white face takes the darker skin colour.
    int bluer = 0, browner = 0;
    for (size_t i = 0; i < bare.size(); i += 4)
    {
        bluer += recoloured[i + 2] > bare[i + 2] + 40 && recoloured[i] + 40 < bare[i];
        browner += bare[i] > 150 && bare[i + 2] > 150 && recoloured[i + 2] + 60 < bare[i + 2] &&
                   recoloured[i] > recoloured[i + 2] + 20;
    }
    EXPECT_GT(bluer, 20);
    EXPECT_GT(browner, 10);
}

TEST_F(AvatarScene, AFolderThatDressesNobodyIsAnErrorNamingTheVenue)
{
    const fs::path undressed = editedConfigs("undressed", "", "<kqx>\n</kqx>\n");
    ASSERT_FALSE(undressed.empty());
    const fs::path png = root / "none.png";
    std::string out;
    EXPECT_EQ(Vyx::Game::Test::runSceneCommand(undressed, "--venue Stage --avatar --png " + png.string(), out), 1) << out;
    EXPECT_NE(out.find("venue 'Stage' puts no dressed player on a player spawner (--avatar)"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(png));
}

} // namespace
