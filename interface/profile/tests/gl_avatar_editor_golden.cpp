// The avatar editor drawn through vxt on a 320x480 surfaceless EGL surface from the built data
// folder: the colour board with palette 0's nine swatches (the sixth checked), the female
// head-shape board, and the piece rows with each badge (new, locked, a locked guitar's rank
// tab, the worn row checked), compared with golden/<case>.png within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/profile/avatar/AvatarPieceViewController.h"
#include "interface/profile/avatar/AvatarSlideBoard.h"
#include "interface/profile/tests/support_avatar_world.h"

using namespace Vyx;

namespace {

// Fixture for the avatar editor's pictures: board puts a slide board into the world's window
// without a nib file, and expectGolden draws the whole window and compares it with a stored PNG. A
// test must open the device first, because expectGolden dereferences it.
class AvatarEditorGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void expectGolden(Kit::Window& window, const std::string& name)
    {
        // Built from this source file's own path, so the images are found whatever the working
        // directory is.
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        // The last argument is the number of pixels allowed to differ: 320 x 480 / 1000, which
        // integer division makes 153.
        Gfx::Test::expectGoldenImage(golden / (name + ".png"), name.c_str(), Kit::Test::drawGoldenViewTree(*device(), window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
    template <class Board> std::shared_ptr<Board> board(Profile::Test::AvatarWorld& world)
    {
        auto b = std::make_shared<Board>();
        b->setFrame(Kit::Rect(0, 100, 320, 250));
        // No nib loads this board, so the call a nib would make is made by hand, once the frame is
        // set.
        b->awakeFromNib();
        world.window.addSubview(b);
        return b;
    }
};

} // namespace

TEST_F(AvatarEditorGolden, TheNineSwatchAndHeadShapeBoards)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    // The renderer is installed by pointer to a local, so it has to be uninstalled before this
    // function ends. The inner block destroys the world, with its views, while the renderer is
    // still installed.
    Kit::TextRenderer::install(&text);
    {
        Profile::Test::AvatarWorld world;
        world.setGender(1);
        // Index 5 counts from zero, hence the sixth swatch. It is stored before setupPalette runs
        // on the new board.
        Game::Data::storeSelectedPaletteIndex(world.type("TFTops"), 0, 5);
        auto colours = board<Profile::AvatarColorPaletteSlideBoardView>(world);
        colours->setPieceTypeName("TFTops");
        colours->setupPalette(0);
        world.passes(2);
        expectGolden(world.window, "avatar_board_nine_swatches_es2");
        // Both boards get the same frame in the same window, so the first must leave or it would
        // be in the second picture too.
        colours->removeFromSuperview();
        world.wear(world.pieceOf("Genetic_HeadShape", 1, 1));
        auto heads = board<Profile::AvatarHeadShapePaletteSlideBoardView>(world);
        heads->setupPalette(0);
        world.passes(2);
        expectGolden(world.window, "avatar_board_head_shapes_es2");
    }
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}

TEST_F(AvatarEditorGolden, EachPieceBadge)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    Kit::TextRenderer::install(&text);
    {
        Profile::Test::AvatarWorld world;
        world.loadRewards();
        world.setGender(0);
        // Each case gives a piece type, its body part, the row to select and the image name; both
        // run in one world.
        const struct
        {
            const char* type;
            int32_t part;
            const char* wear; // the row worn first ("" none)
            const char* name;
        } cases[] = {{"TFTops", Profile::kPartTorso, "Plain Vest", "avatar_pieces_tops_es2"},
                     {"ISGuitar", Profile::kPartInstrument, "", "avatar_pieces_guitars_es2"}};
        for (const auto& c : cases)
        {
            auto screen = std::make_shared<Profile::AvatarPieceViewController>();
            // Type and part are set before show, so the screen already has them when it is
            // displayed.
            screen->setPieceTypeName(c.type);
            screen->setPieceTypeDisplayName(c.type);
            screen->setPartType(c.part);
            world.show(screen, Profile::AvatarPieceViewController::kNibName);
            const auto& pieces = screen->getPieces();
            // Rows are matched by display text, not by position, so the case does not depend on
            // the list's order. The loop does not stop at a match: if several rows had the same
            // text, each would be selected in turn.
            for (size_t i = 0; i < pieces.size(); ++i)
                if (std::string(Profile::pieceDisplayText(pieces[i])) == c.wear)
                    screen->didSelectRow(int32_t(i));
            world.passSeconds(2);
            expectGolden(world.window, c.name);
            // Popped without animation so that the next case does not pile its screen on top of
            // this one.
            world.navigation->popViewController(false);
            world.passes(2);
        }
    }
    // Uninstalled only after the world is gone, and before the local renderer is destroyed.
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
