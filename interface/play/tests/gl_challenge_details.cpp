// The challenge details of Medal Run with its bronze and of Open and Shut, both pages of each,
// drawn through vxt on a 320x480 surfaceless EGL surface on the virtual kit clock from the
// built data folder's interface bundle, compared with golden/<case>.png within 2 per channel
// on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/tests/support_challenge_world.h"
#include "interface/play/tests/support_play_golden.h"

using namespace Vyx;

namespace {
using ChallengeDetailsGolden = Play::Test::PlayGoldenTest;
} // namespace

TEST_F(ChallengeDetailsGolden, BothPagesOfMedalRunAtBronzeAndOfOpenAndShut)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
    {
        Play::Test::ChallengeWorld world;
        Play::Test::ChallengeWorld::completeTiers(world.challenge("Medal Run"), 0);
        const struct
        {
            const char* title;
            const char* golden[2];
        } cases[] = {{"Medal Run", {"challenge_details_medal_run_criteria_es2", "challenge_details_medal_run_rewards_es2"}},
                     {"Open and Shut", {"challenge_details_open_and_shut_criteria_es2",
                                        "challenge_details_open_and_shut_rewards_es2"}}};
        for (const auto& c : cases)
        {
            auto details = std::make_shared<Play::ChallengeDetailsViewController>();
            details->setChallenge(Play::Challenge(&world.challenge(c.title)));
            world.show(details, Play::ChallengeDetailsViewController::kNibName);
            world.passSeconds(1);
            expectGolden(world.window, c.golden[0]);
            // The reward page by its dot.
            details->pageControl()->setCurrentPage(1);
            details->changePage();
            world.passSeconds(1);
            expectGolden(world.window, c.golden[1]);
            world.navigation->popToRootViewController(false);
            world.passes(2);
        }
    }
}
