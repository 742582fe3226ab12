// The challenge list's rows for Medal Run with no medal, bronze, silver and complete (one row
// each, the guitar list's screen under them), drawn through vxt on a 320x480 surfaceless EGL
// surface on the virtual kit clock from the built data folder's interface bundle, compared with
// golden/<case>.png within 2 per channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1
// writes the PNGs instead.
#include "interface/play/tests/support_challenge_lists.h"
#include "interface/play/tests/support_play_golden.h"

using namespace Vyx;

namespace {
using ChallengeListGolden = Play::Test::PlayGoldenTest;
} // namespace

TEST_F(ChallengeListGolden, MedalRunRowsAtEachMedal)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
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
            expectGolden(world.window, c.name);
        }
    }
}
