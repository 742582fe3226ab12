// The score comparison list over the sample songs (three letters, the guitar icon, the challenge
// tab selected), drawn through vxt on a 320x480 surfaceless EGL surface on the virtual kit clock
// and compared with golden/online_comparison_score_list_es2.png within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNG.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/mail/ComparisonScoreListViewController.h"
#include "interface/play/tests/support_play_golden.h"
#include "interface/play/tests/support_song_world.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

class ComparisonGolden : public Vyx::Play::Test::PlayGoldenTest
{
protected:
    void SetUp() override
    {
        Vyx::Play::Test::PlayGoldenTest::SetUp();
        TextRenderer::install(&_text);
    }
    void TearDown() override
    {
        TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
        Vyx::Play::Test::PlayGoldenTest::TearDown();
    }
    VxtTextRenderer _text;
};

} // namespace

TEST_F(ComparisonGolden, TheSampleSongsUnderTheirLetters)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Play::Test::SongWorld world;
    Online::registerOnlineClasses();
    auto screen = world.show(std::make_shared<Online::ComparisonScoreListViewController>(), "ComparisonScoreList");
    world.passSeconds(1);
    ASSERT_EQ(screen->numberOfSections(), 3);
    expectGolden(world.window, "online_comparison_score_list_es2");
}
