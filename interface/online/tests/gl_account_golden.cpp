// The account hub of a named account with a linked Twitter account (the VELT, Facebook and
// Twitter rows, the Twitter publishing row, the header and the Done footer), drawn through
// vxt on a 320x480 surfaceless EGL surface on the virtual kit clock from the built data
// folder's interface bundle, compared with golden/<case>.png within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/online/community/AccountNamePromptViewController.h"
#include "interface/online/tests/support_account_world.h"

using namespace Vyx;

namespace {

class AccountGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void expectGolden(Online::Test::AccountWorld& world, const std::string& name)
    {
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / (name + ".png"), name.c_str(),
                                     Kit::Test::drawGoldenViewTree(*device(), world.window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(AccountGolden, TheHubOfANamedAccount)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    Kit::TextRenderer::install(&text);
    {
        Online::Test::AccountWorld world;
        world.account.setAccountName("PlayerOne");
        world.account.mValidAccount = true;
        world.account.setTwitterAccountName("bird@example.com");
        world.account.mValidTwitterAccount = true;
        world.show(std::make_shared<Online::AccountNamePromptViewController>(), Online::AccountNamePromptViewController::kNib);
        world.passSeconds(1);
        expectGolden(world, "account_hub_es2");
    }
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
