// The credits (a person with and without a role line, a single line, a paragraph, the
// category headers and the section without one) and a tutorial's first page with its captions
// and the page indicator on its stretched background, drawn through vxt on a 320x480
// surfaceless EGL surface on the virtual kit clock, each compared with its golden/<name>.png
// within 2 per channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/profile/CreditsViewController.h"
#include "interface/profile/ProfileScreens.h"
#include "interface/profile/TutorialViewControllers.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

class HelpGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void expect(Window& window, const std::string& name)
    {
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / (name + ".png"), name, Kit::Test::drawGoldenViewTree(*device(), window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
    void SetUp() override
    {
        Gfx::Test::GlDeviceTest::SetUp();
        TextRenderer::install(&_text);
    }
    void TearDown() override
    {
        TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
        Gfx::Test::GlDeviceTest::TearDown();
    }
    VxtTextRenderer _text;
};

} // namespace

TEST_F(HelpGolden, TheThreeCreditStyles)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Play::Test::SongWorld world;
    Profile::registerProfileClasses();
    world.show(std::make_shared<Profile::CreditsViewController>(), "Credits");
    world.passSeconds(1);
    expect(world.window, "profile_credits_es2");
}

TEST_F(HelpGolden, ATutorialPageWithItsIndicator)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Play::Test::SongWorld world;
    Profile::registerProfileClasses();
    auto slides = std::make_shared<Profile::TutorialSlideshowViewController>();
    ASSERT_TRUE(slides->setTutorialFromList(0, false));
    world.show(slides, "TutorialSlideshow");
    world.passSeconds(1);
    ASSERT_EQ(slides->pageCount(), 2);
    expect(world.window, "profile_tutorial_page_es2");
}
