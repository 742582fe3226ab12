// The printer on the render system: HUD-font text laid out, filled into a glyph half, handed
// to layer 12 and drawn by the render thread, compared with a golden frame.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "game/presentation/tests/support_render_system.h"
#include "game/ui2d/FontHud.h"
#include "game/ui2d/FontLibrary.h"
#include "game/ui2d/FontScene.h"
#include "game/ui2d/Printer.h"
#include "game/ui2d/TextureFont.h"
#include "game/ui2d/tests/support_frame_capture.h"

using namespace Vyx;
using namespace Vyx::Game;
using Vyx::Game::Test::RenderSystemTest;

namespace {

class PrinterGl : public RenderSystemTest
{
};

const std::filesystem::path kHere =
    std::filesystem::path(Vyx::Core::Test::kqTestSourcePath(__FILE__)).parent_path();

TEST_F(PrinterGl, WrapMarksAlignmentVerticalAndCodes)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    ASSERT_TRUE(installGameFontHooks());
    const std::vector<uint8_t> data = buildHudFontData(), palette = buildHudFontPalette();
    {
        TextureFont font(data.data(), data.size(), palette.data());
        ASSERT_TRUE(font.isValid());
        const int32_t hook = r.addFrameHook([](GameRenderSystem&) { FontLibrary::flush(); });
        auto print = [&font](ScreenRect rect, const char* text) {
            Printer p;
            p.setRect(rect);
            p.setFont(&font);
            p.print(text);
        };
        print({8, 8, 150, 100}, "THE QUICK BROWN FOX JUMPS OVER");     // wraps at spaces
        print({8, 80, 130, 60}, "WHAT A STREAK !");                     // the mark stays with STREAK
        print({8, 130, 300, 20}, "\x05" "RIGHT");                       // right-aligned
        print({8, 150, 300, 20}, "\x04" "CENTRE 100%");                 // centred
        print({300, 180, 40, 200}, "\x09" "DOWN");                      // vertical, left
        print({8, 260, 300, 100}, "LINE\nNEXT\x06" "INDENT\x01\x07" "X"); // codes; font 7 is none
        const std::vector<uint8_t> frame = Game::Test::drawAndCapture(r);
        r.removeFrameHook(hook);
        Game::Test::expectGoldenFrame(kHere, "printer_layouts", frame);
        font.releasePrintedUse();
    }
    removeGameFontHooks();
    r.shutdownGraphics();
}

// A font printed before its render system is shut down and started again (twice), or replaced
// by another, draws on the device it is then on: its atlas texture and glyph geometry were
// made on the first device and kept, so after a restart the text drew from the gone device's
// arrays and textures. Each frame equals the first.
TEST_F(PrinterGl, AFontDrawsTheSameAfterRestartsAndAReplacement)
{
    VQ_START_RENDER_SYSTEM();
    ASSERT_TRUE(installGameFontHooks());
    const std::vector<uint8_t> data = buildHudFontData(), palette = buildHudFontPalette();
    {
        TextureFont font(data.data(), data.size(), palette.data());
        ASSERT_TRUE(font.isValid());
        auto frame = [&font](GameRenderSystem& r) {
            const int32_t hook = r.addFrameHook([](GameRenderSystem&) { FontLibrary::flush(); });
            Printer p;
            p.setRect({8, 8, 300, 100});
            p.setFont(&font);
            p.print("RESTART 42");
            std::vector<uint8_t> f = Game::Test::drawAndCapture(r);
            r.removeFrameHook(hook);
            return f;
        };
        const std::vector<uint8_t> first = frame(render());
        ASSERT_FALSE(first.empty());
        ASSERT_NE(first, std::vector<uint8_t>(first.size(), first[0])) << "the text drew nothing";
        for (const char* step : {"restarted", "restarted again", "replaced"})
        {
            SCOPED_TRACE(step);
            render().shutdownGraphics();
            if (std::string(step) == "replaced")
                dropRender();
            VQ_START_RENDER_SYSTEM();
            EXPECT_TRUE(frame(render()) == first) << "the text differs on the " << step << " device";
        }
        font.releasePrintedUse();
        EXPECT_EQ(font.useCount(), 0);
    }
    removeGameFontHooks();
    render().shutdownGraphics();
}

} // namespace
