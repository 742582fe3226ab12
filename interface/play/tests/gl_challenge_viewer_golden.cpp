// The challenge viewer main screen after its bars have filled and the Duro Ruredo after its
// entry (its sentence from the suggestion service's own Random started from 4), drawn through
// vxt on a 320x480 surfaceless EGL surface on the virtual kit clock from the built data
// folder's interface bundle, compared with golden/<case>.png within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include "game/progress/ChallengeSuggestions.h"
#include "interface/play/challenges/ChallengeSuggestionViewController.h"
#include "interface/play/challenges/ChallengeViewerMainViewController.h"
#include "interface/play/tests/support_challenge_world.h"
#include "interface/play/tests/support_play_golden.h"

using namespace Vyx;

namespace {

using Suggestions = Game::Progress::ChallengeSuggestionManager;

// One world for both cases: the game's data brought up a second time beside the GL device's
// Core does not come back clean.
using ChallengeViewerGolden = Play::Test::PlayGoldenTest;

} // namespace

TEST_F(ChallengeViewerGolden, TheViewerAndTheDuroRuredoAfterItsEntry)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
    Play::challengeSoundHook() = [](const std::string&) {};
    Suggestions::setRandomSeed(4);
    Suggestions::destroyInstance();
    {
        Play::Test::ChallengeWorld world;
        auto viewer = world.show(std::make_shared<Play::ChallengeViewerMainViewController>(), "ChallengeViewerMain");
        world.passSeconds(1.5);
        expectGolden(world.window, "challenge_viewer_main_es2");

        viewer->duroRuredoPressed();
        world.passSeconds(2);
        ASSERT_NE(std::dynamic_pointer_cast<Play::ChallengeSuggestionViewController>(world.top()), nullptr);
        expectGolden(world.window, "challenge_duro_ruredo_es2");
        // Made in the game's pools: dropped before they go.
        Suggestions::destroyInstance();
    }
    Suggestions::setRandomSeed(std::nullopt);
    Play::challengeSoundHook() = nullptr;
}
