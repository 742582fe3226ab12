// The challenge viewer main screen after its bars have filled and the Duro Ruredo after its
// entry (its sentence from the suggestion service's own Random started from 4), drawn through
// vxt on a 320x480 surfaceless EGL surface on the virtual kit clock from the built data
// folder's interface bundle, compared with golden/<case>.png within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "game/progress/ChallengeSuggestions.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/play/challenges/ChallengeSuggestionViewController.h"
#include "interface/play/challenges/ChallengeViewerMainViewController.h"
#include "interface/play/tests/support_challenge_world.h"

using namespace Vyx;

namespace {

using Suggestions = Game::Progress::ChallengeSuggestionManager;

// One world for both cases: the game's data brought up a second time beside the GL device's
// Core does not come back clean.
class ChallengeViewerGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void expectGolden(Play::Test::SongWorld& world, const char* name)
    {
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / (std::string(name) + ".png"), name,
                                     Kit::Test::drawGoldenViewTree(*device(), world.window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(ChallengeViewerGolden, TheViewerAndTheDuroRuredoAfterItsEntry)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    Kit::TextRenderer::install(&text);
    Play::challengeSoundHook() = [](const std::string&) {};
    Suggestions::setRandomSeed(4);
    Suggestions::destroyInstance();
    {
        Play::Test::ChallengeWorld world;
        auto viewer = world.show(std::make_shared<Play::ChallengeViewerMainViewController>(), "ChallengeViewerMain");
        world.passSeconds(1.5);
        expectGolden(world, "challenge_viewer_main_es2");

        viewer->duroRuredoPressed();
        world.passSeconds(2);
        ASSERT_NE(std::dynamic_pointer_cast<Play::ChallengeSuggestionViewController>(world.top()), nullptr);
        expectGolden(world, "challenge_duro_ruredo_es2");
        // Made in the game's pools: dropped before they go.
        Suggestions::destroyInstance();
    }
    Suggestions::setRandomSeed(std::nullopt);
    Play::challengeSoundHook() = nullptr;
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
