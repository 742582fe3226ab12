// Goldens of the sample slide show (the build's data folder: its looks, slide materials and
// shader libraries) over a small scene of screen quads on the avatar layer (the venue layer's
// projection is the stage camera's; its slide holds the scene clear): on ES 2 the chart's
// flash look (a turning light leak, scrolling film over all) at 0.1 s and 0.3 s into its flash
// and after it; on the ES 1.1 pbuffer a song's slide show (its intro, then a star-power
// snapshot) and the one-layer slide.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/display/catalogue/kqDisplayRegistration.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/GameTimer.h"
#include "game/core/ShaderManager.h"
#include "game/data/SlideShowData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SlideShow.h"
#include "game/presentation/SlideShowManager.h"
#include "platform/gfx/vxg.h"
#include "support_layer_draw.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Attrs;

namespace
{

// The first song's slide-show name: its level without the first two characters; its chart's
// flash cue names a look.
constexpr const char* kSong = "enstrings";
constexpr const char* kFlashLook = "flash";

// The window's whole frame, read on the render thread just before the swap, rows from the top.
struct WindowFrame
{
    std::vector<uint8_t> rgba;
    static void read(Gfx::kqVisualContext* device, void* user)
    {
        auto* f = static_cast<WindowFrame*>(user);
        auto* context = static_cast<vxg::Context*>(device->getNativeDeviceHandle());
        glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
        std::vector<uint8_t> up(size_t(320) * 480 * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 320, 480, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
        f->rgba.resize(up.size());
        for (size_t y = 0; y < 480; ++y)
            std::copy_n(&up[(479 - y) * 320 * 4], 320 * 4, &f->rgba[y * 320 * 4]);
    }
};

class GlSlideGoldens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = std::filesystem::path(VQ_SAMPLE_DATA).string();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(data.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Display::kqDisplayRegister();
        registerGameClasses();
        ShaderManager::registerLibraryClasses();
        FileSystem::getInstance().init();
        gameServices().shaders = &shaders;
        Data::SystemDataManager::get()->getData()->_clearColor = Math::kqVec4f{0.2f, 0.22f, 0.3f, 1};
    }
    void TearDown() override
    {
        SlideShowManager::release();
        if (render && hook >= 0)
            render->removeFrameHook(hook);
        shaders.unloadLibraries();
        render.reset();
        targets.reset();
        for (Core::kqObject* o : held)
            o->release();
        held.clear();
        FileSystem::getInstance().shutdown();
        resetGameServices();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
    }
    bool haveData() const
    {
        return std::filesystem::exists(data + "/Data/" + SlideShowManager::songDataName(kSong, true));
    }
    // The render system with its targets and the build's shader libraries, the song's looks
    // loaded, a frame read-back on every frame and the game clock stepping dt a frame.
    bool start(bool es11, float dt)
    {
        if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
            registry->setBool("Gfx/@forceOpenGLES11", es11);
        targets = std::make_unique<RenderTargets>();
        render = std::make_unique<GameRenderSystem>();
        render->setPlugin(targets.get());
        if (!render->initialiseGraphics())
            return false;
        shaders.setFixedFunction(es11);
        shaders.loadLibraries();
        Data::GameTime* time = Data::GameTime::getInstance();
        if (!time || !time->_gameTime)
            return false;
        time->_gameTime->_secondsDelta = dt;
        auto* read = keep(kqCallbackAttr::instantiateFromPool(nullptr));
        read->_callbackFunction = reinterpret_cast<void*>(&WindowFrame::read), read->_userData = &frame;
        hook = render->addBeforeSubmitHook([read](GameRenderSystem& r) { r.appendToRenderQueue(read); });
        SlideShowManager::getInstance()->loadSongLooks(kSong);
        render->startFadeIn(0, 0);
        return SlideShowManager::getInstance()->getLookCount() > 0;
    }
    template <class T> T* keep(T* o)
    {
        held.push_back(o);
        return o;
    }
    // A flat quad of a colour under a set of its own.
    Sg::kqAttrSet* quad(float x, float y, float w, float h, float r, float g, float b)
    {
        auto* set = keep(Sg::kqAttrSet::instantiateFromPool(nullptr));
        auto* untextured = keep(kqTextureStateAttr::instantiateFromPool(nullptr));
        auto* colour = keep(kqColorAttr::instantiateFromPool(nullptr));
        set->_trigger = true;
        untextured->_enabled = false, untextured->_unitID = 0;
        colour->_color = Math::kqVec4f{r, g, b, 1};
        set->appendAttr(untextured);
        set->appendAttr(colour);
        set->appendChild(keep(createScreenQuad(nullptr, x, y, w, h, 1, 1)));
        return set;
    }
    // One frame of the scene: a purple block and an orange figure over the venue slide's
    // clear (a dark stage blue), where the venue overlay shows.
    void drawFrame()
    {
        if (!venue)
        {
            venue = quad(150, 130, 150, 90, 0.45f, 0.2f, 0.6f);
            venue->appendChild(quad(230, 240, 60, 200, 0.95f, 0.55f, 0.15f));
        }
        render->addToLayer(venue, kLayerAvatar);
        render->drawFrame();
        render->discardLayerContents();
    }
    // The slide of the scene drawn and copied.
    void drawSlide()
    {
        render->setSlideShowMode(true);
        render->requestSceneDraw(true);
        for (int i = 0; i < 20 && render->isSceneDrawRequested(); ++i)
            drawFrame();
        render->requestSlideCopy();
        drawFrame();
    }
    Data::SlideShowLook* look(const char* key) const { return SlideShowManager::getInstance()->findLook(key); }

    std::string data;
    ShaderManager shaders;
    std::unique_ptr<RenderTargets> targets;
    std::unique_ptr<GameRenderSystem> render;
    std::vector<Core::kqObject*> held;
    Sg::kqAttrSet* venue = nullptr;
    WindowFrame frame;
    int32_t hook = -1;
};

#define VQ_START(es11, dt)                                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        if (!vxg::displayAvailable())                                                                        \
            GTEST_SKIP() << "no surfaceless EGL display here";                                              \
        if (!haveData())                                                                                     \
            GTEST_SKIP() << "no sample slide show in " << data;                                              \
        ASSERT_TRUE(start(es11, dt));                                                                        \
    } while (0)

} // namespace

// The chart's flash look on ES 2: white over the slide at 0.1 s, half gone at 0.3 s, then the
// slide with the light leak turning over it and the film scrolling over all.
TEST_F(GlSlideGoldens, TheFlashLookAtATenthAtThreeTenthsAndAfter)
{
    VQ_START(false, 0.05f);
    drawSlide();
    SlideShow* slides = render->getSlideShow();
    ASSERT_NE(look(kFlashLook), nullptr);
    slides->applySlideShowLook(look(kFlashLook));
    ASSERT_TRUE(slides->isFlashAttached());
    const struct
    {
        int frames; // of 0.05 s, since the last shot
        const char* golden;
    } shots[] = {{2, "slide_flash_0100.png"}, {4, "slide_flash_0300.png"}, {6, "slide_flash_0600.png"}};
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& shot : shots)
    {
        SCOPED_TRACE(shot.golden);
        for (int i = 0; i < shot.frames; ++i)
            drawFrame();
        ASSERT_FALSE(frame.rgba.empty());
        Game::Test::expectGoldenFrame(frame.rgba, shot.golden);
        frames.push_back(frame.rgba);
    }
    EXPECT_FALSE(slides->isFlashAttached()) << "over at 0.4 s";
    EXPECT_NE(frames[1], frames[2]);
}

// A song's slide show on the ES 1.1 pbuffer (a slide device): the intro look scheduled for
// song time 0 shows its fade and then the pushed-in slide; a star-power snapshot scheduled
// later replaces it with its flash over.
TEST_F(GlSlideGoldens, OnEs11ASongsSlideShowFromItsIntroToAStarPowerSnapshot)
{
    Data::SystemData* system = Data::SystemDataManager::get()->getData();
    system->_totalIntroTimeMs = 0;
    VQ_START(true, 0.1f);
    GameTimer song(0);
    song.start();
    SlideShow* slides = render->getSlideShow();
    render->setSlideShowMode(true);
    slides->resetSlideState();
    SlideShowManager* manager = SlideShowManager::getInstance();
    ASSERT_NE(manager->getIntroLook(), nullptr);
    ASSERT_NE(manager->getStarPowerSlideshowLook(0), nullptr);
    slides->scheduleSlideLook(manager->getIntroLook(), 0, true);
    for (int i = 0; i < 12; ++i)
        drawFrame();
    EXPECT_EQ(slides->getShownLook(), manager->getIntroLook());
    Game::Test::expectGoldenFrame(frame.rgba, "es11_slide_intro.png");
    slides->scheduleSlideLook(manager->getStarPowerSlideshowLook(0), 0, false);
    for (int i = 0; i < 20 && slides->getShownLook() != manager->getStarPowerSlideshowLook(0); ++i)
        drawFrame();
    ASSERT_EQ(slides->getShownLook(), manager->getStarPowerSlideshowLook(0));
    for (int i = 0; i < 6; ++i)
        drawFrame();
    Game::Test::expectGoldenFrame(frame.rgba, "es11_slide_star_power.png");
}

// The one-layer slide (ES 1.1, SystemData _oneLayerSlideShow): the scene drawn into the venue
// slide alone, under a star-power snapshot's overlays.
TEST_F(GlSlideGoldens, OnEs11TheOneLayerSlide)
{
    Data::SystemData* system = Data::SystemDataManager::get()->getData();
    system->_oneLayerSlideShow = true;
    VQ_START(true, 0.1f);
    ASSERT_TRUE(render->isOneLayerSlideShow());
    drawSlide();
    SlideShow* slides = render->getSlideShow();
    slides->applySlideShowLook(SlideShowManager::getInstance()->getStarPowerSlideshowLook(1));
    for (int i = 0; i < 8; ++i)
        drawFrame();
    EXPECT_FALSE(slides->isFlashAttached());
    Game::Test::expectGoldenFrame(frame.rgba, "es11_slide_one_layer.png");
    system->_oneLayerSlideShow = false;
}
