// The render targets in a started render system (surfaceless ES 2, and ES 1.1 on a pbuffer):
// the slide copy layers and the composite as built, the rebuilds on size and layer count.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/display/catalogue/kqDisplayRegistration.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/core/GameTimer.h"
#include "game/data/SlideShowData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SlideShow.h"
#include "platform/gfx/vxg.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Attrs;

namespace
{

class GlRenderTargets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Display::kqDisplayRegister();
        Data::SystemData::getClassMetaSafe();
    }
    void TearDown() override
    {
        render.reset();
        targets.reset();
        Core::kqCoreUnregister();
    }
    // Starts the render system with the targets as its plug-in.
    bool start(bool es11)
    {
        if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
            registry->setBool("Gfx/@forceOpenGLES11", es11);
        targets = std::make_unique<RenderTargets>();
        render = std::make_unique<GameRenderSystem>();
        render->setPlugin(targets.get());
        return render->initialiseGraphics();
    }
    // The attributes a layer holds after its four layer attributes.
    std::vector<kqAttr*> content(int32_t layer) const
    {
        std::vector<kqAttr*> out;
        Sg::kqAttrSet* set = render->getLayerAttrSet(layer);
        for (int32_t i = 4; set && i < set->getAttrCount(); ++i)
            out.push_back(set->getAttr(i));
        return out;
    }
    std::unique_ptr<RenderTargets> targets;
    std::unique_ptr<GameRenderSystem> render;
};

#define VQ_START(es11)                                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (!vxg::displayAvailable())                                                                        \
            GTEST_SKIP() << "no surfaceless EGL display here";                                              \
        ASSERT_TRUE(start(es11));                                                                            \
    } while (0)

} // namespace

TEST_F(GlRenderTargets, TheSlideLayersCopyTheSlidesAndTheCompositeDrawsIntoTheSceneTarget)
{
    VQ_START(false);
    const int32_t w = targets->getSlideWidth(), h = targets->getSlideHeight();
    EXPECT_EQ(w, render->getSlideWidth());
    EXPECT_EQ(h, render->getSlideHeight());
    ASSERT_NE(targets->getVenueSlideTarget(), nullptr);
    ASSERT_NE(targets->getAvatarSlideTarget(), nullptr);
    Gfx::kqSurface* venue = targets->getVenueSlideTarget()->_colorSurfaces[0];
    Gfx::kqSurface* avatar = targets->getAvatarSlideTarget()->_colorSurfaces[0];
    EXPECT_EQ(venue->_format, findRenderFormat("r5g6b5"));
    EXPECT_EQ(avatar->_format, findRenderFormat("r5g5b5a1"));
    EXPECT_EQ(venue->_width, w);
    EXPECT_EQ(venue->_height, h);
    EXPECT_NE(targets->getVenueSlideTarget()->_depthSurface, nullptr);
    EXPECT_EQ(targets->venueDisplay().surface->_depthSurface, nullptr) << "only drawn-into slides have depth";

    // Layer 4 copies the avatar slide, layer 5 the venue slide, each over the full-slide quad.
    const std::vector<kqAttr*> layer4 = content(4), layer5 = content(5);
    ASSERT_EQ(layer4.size(), 5u);
    ASSERT_EQ(layer5.size(), 5u);
    EXPECT_EQ(layer4[0], targets->avatarDisplay().surface);
    EXPECT_EQ(layer5[0], targets->venueDisplay().surface);
    EXPECT_EQ(static_cast<kqTextureBindAttr2*>(layer5[1])->_texture->peekTextureHandle(),
              venue->_texHandle);
    EXPECT_EQ(render->getLayerAttrSet(4)->getChildCount(), 1);
    EXPECT_EQ(render->getLayerAttrSet(5)->getChildCount(), 1);

    // Layer 6: into the scene target first; its composite has both branches and three overlays.
    const std::vector<kqAttr*> layer6 = content(6);
    ASSERT_FALSE(layer6.empty());
    EXPECT_EQ(layer6[0], targets->postProcessing().getSceneTargetBinding());
    Sg::kqAttrSet* composite = targets->getCompositeSet();
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(render->getLayerAttrSet(6)->getChild(0), composite);
    EXPECT_EQ(composite->getChildCount(), 5);
    EXPECT_TRUE(composite->getChild(0)->isOfType(Sg::kqTransform::getClassMetaSafe()));
    EXPECT_TRUE(composite->getChild(2)->isOfType(Sg::kqTransform::getClassMetaSafe()));
    EXPECT_EQ(composite->getAttrCount(), 2) << "texture matrices and blending on; no projection on ES 2";

    // Layer 11 shows the scene target on the window.
    const std::vector<kqAttr*> layer11 = content(11);
    ASSERT_FALSE(layer11.empty());
    EXPECT_EQ(layer11[0], targets->postProcessing().getSceneTargetTexture());
    EXPECT_EQ(render->getLayerAttrSet(11)->getChildCount(), 1);
}

TEST_F(GlRenderTargets, TheSameSizeRebuildsNothingAndANewOneRebuildsTheTargets)
{
    VQ_START(false);
    const int32_t w = targets->getSlideWidth(), h = targets->getSlideHeight();
    targets->setSlideSize(*render, w, h);
    EXPECT_EQ(targets->getRebuildCount(), 0);
    targets->setSlideSize(*render, 256, 128);
    EXPECT_EQ(targets->getRebuildCount(), 1);
    EXPECT_EQ(targets->getVenueSlideTarget()->_colorSurfaces[0]->_width, 256);
    EXPECT_EQ(targets->getVenueSlideTarget()->_colorSurfaces[0]->_height, 128);
    // The layers were stripped to their viewport, projection and model-view before the new content.
    Sg::kqAttrSet* layer5 = render->getLayerAttrSet(5);
    EXPECT_TRUE(layer5->getAttr(0)->isOfType(kqViewportAttr::getClassMetaSafe()));
    EXPECT_EQ(layer5->getAttrCount(), 3 + 5);
    EXPECT_EQ(layer5->getChildCount(), 1);
    targets->setSlideSize(*render, 0, 128);
    EXPECT_EQ(targets->getRebuildCount(), 1) << "a slide of no area is refused";
}

TEST_F(GlRenderTargets, WithOneSlideLayerLayerFourStaysEmptyAndTheCompositeHasNoAvatarBranch)
{
    VQ_START(false);
    targets->setOneLayerSlideShow(*render, true);
    EXPECT_EQ(targets->getRebuildCount(), 1);
    EXPECT_EQ(targets->getAvatarSlideTarget(), nullptr);
    EXPECT_EQ(render->getLayerAttrSet(4)->getChildCount(), 0);
    EXPECT_EQ(render->getLayerAttrSet(4)->getAttrCount(), 3);
    ASSERT_NE(targets->getCompositeSet(), nullptr);
    EXPECT_EQ(targets->getCompositeSet()->getChildCount(), 3);
    targets->setOneLayerSlideShow(*render, true);
    EXPECT_EQ(targets->getRebuildCount(), 1);
    // ES 2 wants two layers whatever the tuning file says.
    targets->updateOneLayerSlideShow(*render);
    EXPECT_FALSE(targets->isOneLayerSlideShow());
    EXPECT_EQ(targets->getCompositeSet()->getChildCount(), 5);
}

TEST_F(GlRenderTargets, OnEs11TheCompositeViewportMovesUpByTheTuningOffset)
{
    Data::SystemData* system = Data::SystemDataManager::get()->getData();
    system->_slideShowVerticalOffset2G = 37;
    VQ_START(true);
    ASSERT_TRUE(render->hasFixedFunction());
    ASSERT_EQ(targets->getSlideHeight(), system->_slideHeight2G);
    Sg::kqAttrSet* composite = targets->getCompositeSet();
    ASSERT_NE(composite, nullptr);
    kqViewportAttr* viewport = nullptr;
    kqProjectionMatrixAttr* projection = nullptr;
    for (int32_t i = 0; i < composite->getAttrCount(); ++i)
    {
        if (composite->getAttr(i)->isOfType(kqViewportAttr::getClassMetaSafe()))
            viewport = static_cast<kqViewportAttr*>(composite->getAttr(i));
        if (composite->getAttr(i)->isOfType(kqProjectionMatrixAttr::getClassMetaSafe()))
            projection = static_cast<kqProjectionMatrixAttr*>(composite->getAttr(i));
    }
    ASSERT_NE(viewport, nullptr);
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(viewport->_y, 37);
    EXPECT_EQ(viewport->_w, 320);
    EXPECT_EQ(viewport->_h, targets->getSlideHeight());
    EXPECT_FLOAT_EQ(projection->_m[5], -2.0f / float(targets->getSlideHeight()));
    // On ES 1.1 the composite draws to the window after its own clear; layer 11 stays empty.
    const std::vector<kqAttr*> layer6 = content(6);
    ASSERT_FALSE(layer6.empty());
    EXPECT_TRUE(layer6.back()->isOfType(kqClearAttr::getClassMetaSafe()));
    EXPECT_EQ(render->getLayerAttrSet(11)->getChildCount(), 0);
    EXPECT_EQ(targets->postProcessing().getSceneTargetWidth(), 512);
}

TEST_F(GlRenderTargets, ANewSlideSizeAndLayerCountReachTheRenderSystem)
{
    VQ_START(false);
    targets->setSlideSize(*render, 256, 128);
    EXPECT_EQ(render->getSlideWidth(), 256);
    EXPECT_EQ(render->getSlideHeight(), 128);
    targets->setOneLayerSlideShow(*render, true);
    EXPECT_TRUE(render->isOneLayerSlideShow());
    // Slide-show mode routes layers 1-3 to the new venue slide (layer 2 too, with one layer).
    render->setSlideShowMode(true);
    for (int32_t k = 1; k <= 3; ++k)
    {
        Sg::kqAttrSet* layer = render->getLayerAttrSet(k);
        bool routed = false;
        for (int32_t i = 0; i < layer->getAttrCount(); ++i)
            routed = routed || layer->getAttr(i) == targets->getVenueSlideTarget();
        EXPECT_TRUE(routed) << "layer " << k;
    }
    render->setSlideShowMode(false);
}

namespace
{

// Reads the window's pixel on the render thread, just before the swap.
struct WindowPixel
{
    int32_t x = 0, y = 0; // from the top
    std::array<uint8_t, 4> rgba{};
    static void read(Gfx::kqVisualContext* device, void* user)
    {
        auto* p = static_cast<WindowPixel*>(user);
        auto* context = static_cast<vxg::Context*>(device->getNativeDeviceHandle());
        glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
        glReadPixels(p->x, 480 - 1 - p->y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p->rgba.data());
    }
};

// A red untextured screen quad under an attribute set, and the window's pixels at (160, 100)
// and (160, 400) read just before each swap.
struct RedQuadProbe
{
    RedQuadProbe(GameRenderSystem& render, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        top.x = 160, top.y = 100, bottom.x = 160, bottom.y = 400;
        readTop->_callbackFunction = reinterpret_cast<void*>(&WindowPixel::read), readTop->_userData = &top;
        readBottom->_callbackFunction = reinterpret_cast<void*>(&WindowPixel::read),
        readBottom->_userData = &bottom;
        hook = render.addBeforeSubmitHook(
            [this](GameRenderSystem& r)
            {
                r.appendToRenderQueue(readTop);
                r.appendToRenderQueue(readBottom);
            });
        set->_trigger = true;
        untextured->_enabled = false, untextured->_unitID = 0;
        red->_color = Math::kqVec4f{1, 0, 0, 1};
        set->appendAttr(untextured);
        set->appendAttr(red);
        quad = createScreenQuad(nullptr, x, y, w, h, 1, 1);
        set->appendChild(quad);
    }
    // Once the render system has gone: it may hold them until then.
    void release()
    {
        for (Core::kqObject* o :
             std::initializer_list<Core::kqObject*>{quad, set, untextured, red, readTop, readBottom})
            o->release();
    }
    WindowPixel top, bottom;
    kqCallbackAttr* readTop = kqCallbackAttr::instantiateFromPool(nullptr);
    kqCallbackAttr* readBottom = kqCallbackAttr::instantiateFromPool(nullptr);
    Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(nullptr);
    kqTextureStateAttr* untextured = kqTextureStateAttr::instantiateFromPool(nullptr);
    kqColorAttr* red = kqColorAttr::instantiateFromPool(nullptr);
    Sg::kqGeometry* quad = nullptr;
    int32_t hook = -1;
};

// One frame with the probe's quad on the avatar layer.
void drawAvatarFrame(GameRenderSystem& render, const RedQuadProbe& probe)
{
    render.addToLayer(probe.set, kLayerAvatar);
    render.drawFrame();
    render.discardLayerContents(); // the render thread is done with the frame
}

// Slide-show mode with the probe's red quad over the whole avatar slide, drawn and copied: from
// then on the composite shows the red slide.
void showRedSlide(GameRenderSystem& render, const RedQuadProbe& probe)
{
    render.startFadeIn(0, 0);
    render.setSlideShowMode(true);
    render.requestSceneDraw(true);
    for (int i = 0; i < 10 && render.isSceneDrawRequested(); ++i)
        drawAvatarFrame(render, probe);
    render.requestSlideCopy();
    drawAvatarFrame(render, probe);
}

} // namespace

// Outside slide-show mode the scene layers draw into the scene target and layer 11 brings it
// to the window: a red quad on layer 1 over the top half shows there, the clear below it.
TEST_F(GlRenderTargets, TheSceneReachesTheWindowThroughLayerEleven)
{
    Data::SystemData* system = Data::SystemDataManager::get()->getData();
    system->_clearColor = Math::kqVec4f{0, 0, 1, 1};
    VQ_START(false);
    RedQuadProbe probe(*render, 0, 0, 320, 240);
    WindowPixel &top = probe.top, &bottom = probe.bottom;
    Sg::kqAttrSet* set = probe.set;
    render->startFadeIn(0, 0); // no load fade over the frames
    for (int frame = 0; frame < 3; ++frame)
    {
        render->addToLayer(set, 1);
        render->drawFrame();
    }
    render->discardLayerContents(); // the render thread is done with the frame
    render->removeFrameHook(probe.hook);
    EXPECT_NEAR(top.rgba[0], 255, 2);
    EXPECT_NEAR(top.rgba[2], 0, 2);
    EXPECT_NEAR(bottom.rgba[0], 0, 2);
    EXPECT_NEAR(bottom.rgba[2], 255, 2);
    EXPECT_EQ(render->getRefusedStateSlots(), 0) << "the surface binds' slots are in the table";
    render.reset(); // before the attributes it may still hold go
    probe.release();
}

// In slide-show mode the composite shows a slide display only once a copy has drawn into it
// since its target was made; before that it leaves the scene target out (nothing shows it: layer 11
// clears the window) instead of shading an undrawn display full screen or clearing it each frame. The avatar slide (over the venue's): a red quad over all of it.
TEST_F(GlRenderTargets, TheCompositeLeavesTheSceneTargetOutUntilASlideCopyHasDrawnIntoTheDisplays)
{
    Data::SystemData* system = Data::SystemDataManager::get()->getData();
    system->_clearColor = Math::kqVec4f{0, 0, 1, 1};
    VQ_START(false);
    RedQuadProbe probe(*render, -1024, -1024, 4096, 4096);
    const WindowPixel &top = probe.top, &bottom = probe.bottom;
    Sg::kqAttrSet* set = probe.set;
    render->startFadeIn(0, 0);
    render->setSlideShowMode(true);
    auto frame = [&]()
    {
        render->addToLayer(set, kLayerAvatar);
        render->drawFrame();
        render->discardLayerContents(); // the render thread is done with the frame
    };
    auto compositeClears = [&]()
    {
        const std::vector<kqAttr*> layer6 = content(6);
        return std::any_of(layer6.begin(), layer6.end(),
                           [](kqAttr* a) { return a->isOfType(kqClearAttr::getClassMetaSafe()); });
    };

    // The slides drawn, nothing copied: the window shows the clear colour, the displays stay out.
    render->requestSceneDraw(true);
    for (int i = 0; i < 10 && render->isSceneDrawRequested(); ++i)
        frame();
    ASSERT_FALSE(render->isSceneDrawRequested());
    frame();
    EXPECT_FALSE(targets->isVenueDisplayShown());
    EXPECT_FALSE(targets->isAvatarDisplayShown());
    EXPECT_EQ(targets->getBackgroundSet()->getChildCount(), 0);
    EXPECT_FALSE(compositeClears()) << "no clear of a target nothing shows";
    EXPECT_FALSE(targets->postProcessing().isSceneTargetShown()) << "layer 11 clears the window instead";
    EXPECT_EQ(render->getLayerAttrSet(11)->getChildCount(), 0);
    for (const WindowPixel* p : {&top, &bottom})
    {
        EXPECT_NEAR(p->rgba[0], 0, 2) << "y " << p->y;
        EXPECT_NEAR(p->rgba[2], 255, 2) << "y " << p->y;
    }

    // The copy draws the venue slide into its display; the composite shows it from that frame on.
    render->requestSlideCopy();
    frame();
    EXPECT_TRUE(targets->isVenueDisplayShown());
    EXPECT_TRUE(targets->isAvatarDisplayShown());
    EXPECT_EQ(targets->getBackgroundSet()->getChildCount(), 1);
    EXPECT_FALSE(compositeClears());
    EXPECT_TRUE(targets->postProcessing().isSceneTargetShown());
    EXPECT_EQ(render->getLayerAttrSet(11)->getChildCount(), 1);
    for (const WindowPixel* p : {&top, &bottom})
    {
        EXPECT_NEAR(p->rgba[0], 255, 2) << "y " << p->y;
        EXPECT_NEAR(p->rgba[2], 0, 2) << "y " << p->y;
    }
    frame();
    EXPECT_NEAR(bottom.rgba[0], 255, 2) << "the copied display stays shown";

    // A rebuild makes the targets anew: cleared again until the next copy.
    targets->setSlideSize(*render, 256, 256);
    frame();
    EXPECT_FALSE(targets->isVenueDisplayShown());
    EXPECT_FALSE(compositeClears());
    EXPECT_FALSE(targets->postProcessing().isSceneTargetShown());
    EXPECT_NEAR(top.rgba[0], 0, 2) << "the window's clear, not the red frame before";
    EXPECT_NEAR(top.rgba[2], 255, 2);

    // Out of slide-show mode the scene layers draw into the scene target: layer 11 shows it.
    // Leaving the slide show flashes white over the whole picture until 0.4 s have gone.
    render->setSlideShowMode(false);
    EXPECT_TRUE(render->getSlideShow()->isFlashAttached());
    Data::GameTime* time = Data::GameTime::getInstance();
    ASSERT_TRUE(time && time->_gameTime);
    const float delta = time->_gameTime->_secondsDelta;
    time->_gameTime->_secondsDelta = 0.5f;
    frame();
    time->_gameTime->_secondsDelta = delta;
    EXPECT_FALSE(render->getSlideShow()->isFlashAttached());
    EXPECT_TRUE(compositeClears()) << "the clear is back while the target is shown";
    EXPECT_TRUE(targets->postProcessing().isSceneTargetShown());
    EXPECT_EQ(render->getLayerAttrSet(11)->getChildCount(), 1);
    EXPECT_NEAR(top.rgba[0], 255, 2) << "the red quad on layer 2, through the scene target";
    // A frame whose scene layers hold nothing: the window is cleared to the scene clear's colour
    // in place of the quad (decision 1245); the next drawn frame shows the target again.
    render->drawFrame();
    render->discardLayerContents();
    EXPECT_FALSE(targets->postProcessing().isSceneTargetShown());
    EXPECT_EQ(render->getLayerAttrSet(11)->getChildCount(), 0);
    EXPECT_NEAR(top.rgba[0], 0, 2) << "the clear colour, not the red frame before";
    EXPECT_NEAR(top.rgba[2], 255, 2);
    frame();
    EXPECT_TRUE(targets->postProcessing().isSceneTargetShown());
    EXPECT_NEAR(top.rgba[0], 255, 2);

    render->removeFrameHook(probe.hook);
    render.reset();
    probe.release();
}

// A size the targets cannot take is refused before or after the rebuild: the slide show keeps
// drawing into the old targets.
TEST_F(GlRenderTargets, ASlideSizeWhoseTargetsCannotBeMadeKeepsTheOldOne)
{
    VQ_START(false);
    targets->setSlideSize(*render, 256, 128);
    const int32_t rebuilds = targets->getRebuildCount();
    for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{
             {70000, 480}, {480, 70000}, {2147483647, 2147483647}, {16384, 16384}, {-3, 5}})
    {
        targets->setSlideSize(*render, w, h);
        EXPECT_EQ(targets->getSlideWidth(), 256) << w << "x" << h;
        EXPECT_EQ(targets->getSlideHeight(), 128) << w << "x" << h;
        EXPECT_EQ(render->getSlideWidth(), 256) << w << "x" << h;
        EXPECT_TRUE(targets->slideTargetsMade()) << w << "x" << h;
        ASSERT_NE(targets->getVenueSlideTarget(), nullptr);
        EXPECT_EQ(targets->getVenueSlideTarget()->_colorSurfaces[0]->_width, 256);
        render->setSlideShowMode(true);
        render->drawFrame();
        render->resetAfterLoad();
        render->setSlideShowMode(false);
    }
    EXPECT_GE(targets->getRebuildCount(), rebuilds) << "refused up front or rebuilt back";
    targets->setSlideSize(*render, 320, 480);
    EXPECT_EQ(targets->getVenueSlideTarget()->_colorSurfaces[0]->_height, 480);
}

// A look's camera flash covers the composite: white and opaque for 0.2 s, half gone at 0.3 s,
// over at 0.4 s, with the copied slide under it.
TEST_F(GlRenderTargets, ALooksCameraFlashIsWhiteAtATenthHalfGoneAtThreeTenthsAndThenOver)
{
    Data::SystemData* system = Data::SystemDataManager::get()->getData();
    system->_clearColor = Math::kqVec4f{0, 0, 1, 1};
    VQ_START(false);
    Data::GameTime* time = Data::GameTime::getInstance();
    ASSERT_TRUE(time && time->_gameTime);
    const float delta = time->_gameTime->_secondsDelta;
    time->_gameTime->_secondsDelta = 0;
    RedQuadProbe probe(*render, -1024, -1024, 4096, 4096);
    const WindowPixel& top = probe.top;
    auto frame = [&]() { drawAvatarFrame(*render, probe); };
    showRedSlide(*render, probe);
    ASSERT_NEAR(top.rgba[0], 255, 2);
    ASSERT_NEAR(top.rgba[1], 0, 2);

    Data::SlideShowLook* look = Data::SlideShowLook::instantiateFromPool(nullptr);
    look->_transition = Data::TRANSITION_CameraFlash;
    SlideShow* slides = render->getSlideShow();
    slides->applySlideShowLook(look);
    EXPECT_TRUE(slides->isFlashAttached());
    const struct
    {
        float dt;
        int green; // over the red slide
    } steps[] = {{0.1f, 255}, {0.2f, 128}, {0.2f, 0}};
    for (const auto& s : steps)
    {
        time->_gameTime->_secondsDelta = s.dt;
        frame();
        EXPECT_NEAR(top.rgba[0], 255, 2) << slides->getTransitionElapsed();
        EXPECT_NEAR(top.rgba[1], s.green, 6) << slides->getTransitionElapsed();
    }
    EXPECT_FALSE(slides->isFlashAttached());
    EXPECT_EQ(slides->getTransitionState(), SlideShow::kNoTransition);
    time->_gameTime->_secondsDelta = delta;
    render->removeFrameHook(probe.hook);
    render.reset();
    look->release();
    probe.release();
}

namespace
{

// A slide material made in code: its technique instance's first pass list holds attrs, its
// effect has one technique of one empty pass.
struct CodeSlideMaterial
{
    // The lists and the technique instance are the owned parts their holders were made with.
    explicit CodeSlideMaterial(std::initializer_list<kqAttr*> attrs)
    {
        for (kqAttr* a : attrs)
            instanceList->append(a);
        Sg::kqTechniqueInstance* instance = material->_techniqueInstance;
        instance->_materialPass->append(instanceList);
        technique->_passList->append(pass);
        effect->_techniqueList->append(technique);
        instance->_effect = effect;
        effect->addRef();
        handle.setObject(material);
    }
    ~CodeSlideMaterial()
    {
        for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{instanceList, pass, technique, effect, material})
            o->release();
    }
    kqAttrList* instanceList = kqAttrList::instantiateFromPool(nullptr);
    Sg::kqTechniquePass* pass = Sg::kqTechniquePass::instantiateFromPool(nullptr);
    Sg::kqTechnique* technique = Sg::kqTechnique::instantiateFromPool(nullptr);
    Sg::kqEffect* effect = Sg::kqEffect::instantiateFromPool(nullptr);
    Data::SlideMaterial* material = Data::SlideMaterial::instantiateFromPool(nullptr);
    Core::kqHandle handle;
};

} // namespace

// A look's composite overlay draws its material over the slide; a blank one (no technique
// instance) is skipped and the slide shows through.
TEST_F(GlRenderTargets, ALooksOverlayDrawsItsMaterialOverTheSlideAndABlankOneIsSkipped)
{
    VQ_START(false);
    RedQuadProbe probe(*render, -1024, -1024, 4096, 4096);
    const WindowPixel& top = probe.top;
    auto frame = [&]() { drawAvatarFrame(*render, probe); };
    showRedSlide(*render, probe);
    ASSERT_NEAR(top.rgba[0], 255, 2);

    kqTextureStateAttr* untextured = kqTextureStateAttr::instantiateFromPool(nullptr);
    untextured->_enabled = false, untextured->_unitID = 0;
    kqColorAttr* green = kqColorAttr::instantiateFromPool(nullptr);
    green->_color = Math::kqVec4f{0, 1, 0, 1};
    CodeSlideMaterial overlayMaterial({untextured, green});
    Data::SlideMaterial* bare = Data::SlideMaterial::instantiateFromPool(nullptr);
    Core::kqHandle blank;
    blank.setObject(bare);
    SlideShow* slides = render->getSlideShow();
    const struct
    {
        const Core::kqHandle* material;
        int red, green;
    } cases[] = {{&overlayMaterial.handle, 0, 255}, {&blank, 255, 0}};
    for (const auto& c : cases)
    {
        Data::SlideShowLook* look = Data::SlideShowLook::instantiateFromPool(nullptr);
        look->_compositeOverlay = Data::SlideOverlay::instantiateFromPool(nullptr);
        look->_compositeOverlay->_material = *c.material;
        look->_compositeOverlay->_texcoordVelocity = {0.25f, 0, 0};
        slides->applySlideShowLook(look);
        frame();
        frame();
        EXPECT_NEAR(top.rgba[0], c.red, 2);
        EXPECT_NEAR(top.rgba[1], c.green, 2);
        look->release();
    }
    render->removeFrameHook(probe.hook);
    render.reset();
    untextured->release();
    green->release();
    bare->release();
    probe.release();
}

// The whole-song slide show of a slide device (ES 1.1 pbuffer), with two slide layers and with
// one: a look scheduled for song time 0 starts the slide pass, shows once it is copied, and the
// next look's flash covers it.
TEST_F(GlRenderTargets, OnEs11AScheduledLookShowsTheCopiedSlideWithOneLayerOrTwo)
{
    for (bool oneLayer : {false, true})
    {
        SCOPED_TRACE(oneLayer ? "one slide layer" : "two slide layers");
        Data::SystemData* system = Data::SystemDataManager::get()->getData();
        system->_oneLayerSlideShow = oneLayer;
        system->_totalIntroTimeMs = 0;
        system->_clearColor = Math::kqVec4f{0, 0, 1, 1};
        VQ_START(true);
        ASSERT_EQ(render->isOneLayerSlideShow(), oneLayer);
        Data::GameTime* time = Data::GameTime::getInstance();
        ASSERT_TRUE(time && time->_gameTime);
        const float delta = time->_gameTime->_secondsDelta;
        time->_gameTime->_secondsDelta = 0;
        GameTimer song(0);
        song.start();
        RedQuadProbe probe(*render, -1024, -1024, 4096, 4096);
        const WindowPixel& bottom = probe.bottom; // inside the composite's viewport
        render->startFadeIn(0, 0);
        render->setSlideShowMode(true);
        SlideShow* slides = render->getSlideShow();
        slides->resetSlideState();
        Data::SlideShowLook* first = Data::SlideShowLook::instantiateFromPool(nullptr);
        Data::SlideShowLook* second = Data::SlideShowLook::instantiateFromPool(nullptr);
        second->_transition = Data::TRANSITION_CameraFlash;
        slides->scheduleSlideLook(first, 0, true);
        auto frame = [&]()
        {
            render->addToLayer(probe.set, kLayerAvatar);
            render->drawFrame();
            render->discardLayerContents();
        };
        for (int i = 0; i < 20; ++i)
            frame();
        EXPECT_EQ(slides->getShownLook(), first);
        EXPECT_FALSE(render->isSceneDrawRequested()) << "the pass is done";
        EXPECT_TRUE(targets->isVenueDisplayShown());
        EXPECT_NEAR(bottom.rgba[0], 255, 2);
        EXPECT_NEAR(bottom.rgba[1], 0, 2);

        slides->scheduleSlideLook(second, 0, false);
        time->_gameTime->_secondsDelta = 0.1f;
        for (int i = 0; i < 20 && slides->getShownLook() != second; ++i)
            frame();
        ASSERT_EQ(slides->getShownLook(), second);
        frame(); // 0.1 s into the flash
        EXPECT_NEAR(bottom.rgba[0], 255, 2);
        EXPECT_NEAR(bottom.rgba[1], 255, 2);
        for (int i = 0; i < 4; ++i)
            frame();
        EXPECT_NEAR(bottom.rgba[1], 0, 2) << "the flash is over";
        time->_gameTime->_secondsDelta = delta;
        render->removeFrameHook(probe.hook);
        render.reset();
        targets.reset();
        first->release();
        second->release();
        probe.release();
    }
}

// While the fade holds the screen black in slide-show mode every held frame asks for a fresh
// slide (a whole pass and its copy); once the fade thins, passes run only on demand again.
TEST_F(GlRenderTargets, EachFrameTheFadeHoldsBlackInSlideShowModeAsksForAFreshSlide)
{
    VQ_START(false);
    Data::GameTime* time = Data::GameTime::getInstance();
    ASSERT_TRUE(time && time->_gameTime);
    const float delta = time->_gameTime->_secondsDelta;
    time->_gameTime->_secondsDelta = 1.0f / 30;
    render->setProgressiveDraw(true);
    render->setSlideShowMode(true);
    render->startFadeIn(2, 2);
    for (int held = 0; held < 2; ++held)
    {
        render->requestSceneDraw(false);
        render->clearSlideCopyRequest();
        render->drawFade();
        EXPECT_TRUE(render->isSceneDrawRequested()) << held;
        EXPECT_TRUE(render->isSlideCopyRequested()) << held;
        EXPECT_TRUE(render->isProgressiveDraw()) << "progressive drawing is on again";
    }
    render->requestSceneDraw(false);
    render->clearSlideCopyRequest();
    render->drawFade(); // thinning: no longer held
    EXPECT_FALSE(render->isSceneDrawRequested());
    EXPECT_FALSE(render->isSlideCopyRequested());
    time->_gameTime->_secondsDelta = delta;
}
