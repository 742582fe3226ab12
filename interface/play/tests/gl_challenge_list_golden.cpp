// The challenge list's rows for Medal Run with no medal, bronze, silver and complete (one row
// each, the guitar list's screen under them), drawn through vxt on a 320x480 surfaceless EGL
// surface on the virtual kit clock from the built data folder's interface bundle, compared with
// golden/<case>.png within 2 per channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1
// writes the PNGs instead.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/play/tests/support_challenge_lists.h"

using namespace Vyx;

namespace {

class ChallengeListGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void expectGolden(Play::Test::ListWorld& world, const std::string& name)
    {
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / (name + ".png"), name.c_str(),
                                     Kit::Test::drawGoldenViewTree(*device(), world.window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(ChallengeListGolden, MedalRunRowsAtEachMedal)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    Kit::TextRenderer::install(&text);
    {
        Play::Test::ListWorld world;
        Game::Data::ChallengeDesc* medal = world.named("Medal Run");
        ASSERT_NE(medal, nullptr);
        auto screen = std::make_shared<Play::ChallengeListViewController>();
        screen->setType(Play::ChallengeListViewController::kInstrument);
        screen->setInstrument(0);
        const struct
        {
            int32_t tiers; // completed up to, -1 none
            const char* name;
        } cases[] = {{-1, "challenge_row_none_es2"},
                     {0, "challenge_row_bronze_es2"},
                     {1, "challenge_row_silver_es2"},
                     {2, "challenge_row_complete_es2"}};
        bool shown = false;
        for (const auto& c : cases)
        {
            if (c.tiers >= 0)
                Play::Test::ChallengeWorld::completeTiers(*medal, c.tiers);
            if (!shown)
                world.show(screen, "ChallengeList"), shown = true;
            else
            {
                // Back from a details screen: the bar, the label and the rows anew.
                screen->viewWillAppear(false);
                screen->viewDidAppear(false);
            }
            world.passSeconds(2);
            expectGolden(world, c.name);
        }
    }
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
