// The main menu after its panel's slide (y 285), offline on a second run (no prompt), drawn
// through vxt on a 320x480 surfaceless EGL surface on the virtual kit clock, compared with
// golden/frontend_main_menu_es2.png within 2 per channel on all but 0.1 % of the pixels.
// VYX_GOLDEN_UPDATE=1 writes the PNG instead.
#include <filesystem>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/frontend/tests/support_frontend.h"
#include "interface/shell/widgets/CommonViews.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

class MainMenuGolden : public Gfx::Test::GlDeviceTest
{
protected:
    std::vector<uint8_t> draw(Window& window) { return Kit::Test::drawGoldenViewTree(*device(), window); }
};

} // namespace

TEST_F(MainMenuGolden, TheMainMenuAfterItsSlide)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    VxtTextRenderer text;
    TextRenderer::install(&text);
    {
        Shell::Test::FrontEndStage stage;
        Shell::registerCommonViewClasses();
        Shell::MainMenuServices& s = Shell::mainMenu();
        s.online = s.connected = [] { return false; };
        s.inboxPopulated = [] { return false; };
        s.startRun = [] { return 2; };
        s.counter = [](const std::string&) { return 2; };
        s.memoryLow = [] { return false; };
        s.random = [] { return 0u; };
        auto menu = std::make_shared<Shell::MainMenuViewController>();
        menu->setNibName("MainMenu");
        stage.navigation->setViewControllers({menu}, false);
        stage.passSeconds(1.5);
        ASSERT_NE(menu->mainMenuView(), nullptr);
        ASSERT_FLOAT_EQ(menu->mainMenuView()->frame().origin.y, 285);
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / "frontend_main_menu_es2.png", "frontend_main_menu_es2",
                                     draw(stage.window), size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
        Shell::resetMainMenu();
    }
    TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
