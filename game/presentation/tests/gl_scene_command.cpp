// tunelark scene over a small venue written here: one piece, a flat orange quad in front of the
// scene camera's start pose, and a camera catalogue with one shot. The program builds the venue
// as the menu mode does, draws it on surfaceless EGL and writes the frame; bad names exit 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "game/presentation/PostProcessing.h"
#include "support_scene_command.h"
#include "support_venue_folder.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace {

struct SceneCommand : Test::VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        writeKqx("Kqx/Venues.kqx",
                 "\t<object refname=\"stage\" type=\"Venue\" root=\"true\">\n"
                 "\t\t<var name=\"_name\" value=\"Stage\"/>\n"
                 "\t\t<var name=\"_venuePieceList\" ref=\"this.pieces\"/>\n"
                 "\t</object>\n\t<object refname=\"pieces\" type=\"VenuePieceList\" count=\"1\">"
                 "<listitem ref=\"this.box\"/></object>\n"
                 // The quad's plane x-y turned to face the camera (x-z), 20 units ahead of it,
                 // 2 to the right and 2 up.
                 "\t<object refname=\"box\" type=\"VenuePiece\" root=\"true\">\n"
                 "\t\t<var name=\"_filename\" value=\"Venues/box.kqz\"/>\n"
                 "\t\t<var name=\"_transform\" value=\"1,0,0,0, 0,0,1,0, 0,1,0,0, 2,20,-113,1\"/>\n"
                 "\t</object>\n");
        writeKqx("Kqx/CameraData.kqx", "\t<object refname=\"wide\" type=\"CameraDatum\" root=\"true\">\n"
                                       "\t\t<var name=\"_key\" value=\"Wide\"/>\n\t</object>\n");
        writeBox();
    }
    // A kqSceneInfo over a colour and a 6 x 6 quad (a model file as the content tool makes them).
    void writeBox()
    {
        Sg::kqGeometry* quad = createScreenQuad(nullptr, -3, -3, 6, 6, 1, 1);
        ASSERT_NE(quad, nullptr);
        Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(nullptr);
        Attrs::kqColorAttr* colour = Attrs::kqColorAttr::instantiateFromPool(nullptr);
        colour->_color = Math::kqVec4f{1.0f, 0.5f, 0.0f, 1.0f};
        auto* untextured = Attrs::kqTextureStateAttr::instantiateFromPool(nullptr);
        untextured->_enabled = false, untextured->_unitID = 0;
        auto* bothSides = Attrs::kqCullFaceAttr::instantiateFromPool(nullptr);
        bothSides->_enabled = false;
        set->_trigger = true;
        set->appendAttr(untextured);
        set->appendAttr(bothSides);
        set->appendAttr(colour);
        untextured->release(), bothSides->release();
        set->appendChild(quad);
        colour->release(), quad->release();
        Sg::kqSceneInfo* scene = Sg::kqSceneInfo::instantiateFromPool(nullptr);
        scene->setSceneGraph(set);
        set->release();
        Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
        d->appendNamedObject(scene, Core::kqName("box"));
        scene->release();
        writeDirectory("Venues/box.kqz", d);
        d->release();
    }
    // The program over this folder.
    int scene(const std::string& arguments, std::string& out) { return Game::Test::runSceneCommand(app, arguments, out); }
    // The PNG's pixel at (x, y), top row first.
    static std::vector<uint8_t> pixelAt(const std::vector<uint8_t>& rgba, int x, int y)
    {
        const size_t i = (size_t(y) * Gfx::Test::kGoldenW + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

TEST_F(SceneCommand, DrawsTheVenuesPieceFromTheCamerasStartPose)
{
    const std::filesystem::path png = root / "stage.png";
    std::string out;
    ASSERT_EQ(scene("--venue Stage --camera Wide --at 500 --png " + png.string(), out), 0) << out;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(Gfx::Test::readGoldenPng(png, rgba)) << out;
    // The quad right of and above the centre, orange; the clear colour left of it and below.
    const std::vector<uint8_t> inside = pixelAt(rgba, 220, 170);
    EXPECT_NEAR(inside[0], 255, 8) << out;
    EXPECT_NEAR(inside[1], 128, 8);
    EXPECT_NEAR(inside[2], 0, 8);
    for (auto [x, y] : {std::pair{60, 170}, std::pair{220, 400}, std::pair{2, 2}})
        EXPECT_EQ(pixelAt(rgba, x, y), (std::vector<uint8_t>{0, 0, 0})) << x << ", " << y;
}

TEST_F(SceneCommand, ABadVenueOrCameraNameExitsOneNamingIt)
{
    const struct
    {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"--venue Nowhere", "no venue 'Nowhere'"},
        {"--venue Stage --camera Closeup", "no camera shot 'Closeup'"},
    };
    for (const auto& c : cases)
    {
        const std::filesystem::path png = root / "bad.png";
        std::string out;
        EXPECT_EQ(scene(std::string(c.arguments) + " --png " + png.string(), out), 1) << c.arguments;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.arguments;
    }
}

} // namespace
