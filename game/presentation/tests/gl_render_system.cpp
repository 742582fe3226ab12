// The render system on the real device: start-up, the layers, the context bracket, frames
// handed to the render thread, shut-down.
#include <GLES2/gl2.h>

#include <array>
#include <cstring>
#include <thread>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/gfx/device/shaders/kqReflectedShaders.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/PostProcessing.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/RenderSystemShaders.h"
#include "game/presentation/tests/support_render_system.h"

using namespace Vyx;
using namespace Vyx::Game;
using Vyx::Game::Test::RenderSystemTest;

namespace
{

class RenderSystemGl : public RenderSystemTest
{
};

TEST_F(RenderSystemGl, StartUpMakesThirteenLayersWithTheirAttributes)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    EXPECT_TRUE(r.isGraphicsUp());
    EXPECT_EQ(gameServices().render, &r);
    ASSERT_NE(r.getSceneRoot(), nullptr);
    EXPECT_EQ(r.getSceneRoot()->getChildCount(), kLayerCount);
    for (int32_t k = 0; k < kLayerCount; ++k)
    {
        Sg::kqAttrSet* layer = r.getLayerAttrSet(k);
        ASSERT_NE(layer, nullptr) << k;
        EXPECT_NE(r.getLayerViewport(k), nullptr) << k;
        EXPECT_NE(r.getLayerProjection(k), nullptr) << k;
        EXPECT_NE(r.getLayerModelView(k), nullptr) << k;
        ASSERT_GE(layer->getAttrCount(), 4) << k;
        EXPECT_TRUE(layer->getAttr(3)->isOfType(Attrs::kqCullFaceAttr::getClassMetaSafe())) << k;
    }
    EXPECT_EQ(r.getLayerAttrSet(kLayerCount), nullptr);
    EXPECT_EQ(r.getLayerAttrSet(-1), nullptr);
    EXPECT_EQ(r.getLayerAttrSet(kLayerOverlay)->getAttrCount(), 9) << "blend, its function, depth off, writes off, texture";
    // Layers 1-3 full screen; the window layers the back buffer's size.
    Attrs::kqViewportAttr* v = r.getLayerViewport(kLayerVenue);
    EXPECT_EQ(v->_x, 0);
    EXPECT_EQ(v->_y, 0);
    EXPECT_EQ(v->_w, 320);
    EXPECT_EQ(v->_h, 480);
    EXPECT_EQ(r.getLayerViewport(kLayerLightmap)->_w, 32);
    EXPECT_EQ(r.getLayerViewport(kLayerBlurH)->_h, 120);
    EXPECT_EQ(r.getLayerViewport(kLayerOverlay)->_w, 320);
    EXPECT_FLOAT_EQ(r.getLayerProjection(kLayerOverlay)->_m.at(0, 0), 2.0f / 320);
    EXPECT_FLOAT_EQ(r.getLayerProjection(kLayerOverlay)->_m.at(1, 1), -2.0f / 480);
    // The slide size of a programmable device, the light parameters, no lightmap.
    EXPECT_EQ(r.getSlideWidth(), systemData()._slideWidth3GS);
    ASSERT_NE(r.getLightGroup(), nullptr);
    EXPECT_FALSE(r.getLightGroup()->isDynamicLightmapEnabled());
    EXPECT_EQ(r.getLayerAttrSet(kLayerLightmap)->getChildCount(), 0);
    // The main thread gave the context up; the render thread runs on its 1 MB stack.
    EXPECT_EQ(vxg::currentContext(), nullptr);
    EXPECT_TRUE(r.isRenderThreadRunning());
    EXPECT_FALSE(r.isSlideShowMode());
    EXPECT_EQ(r.getFadeRemaining(), 15);
    r.shutdownGraphics();
    EXPECT_FALSE(r.isGraphicsUp());
    EXPECT_EQ(r.getSceneRoot(), nullptr);
    EXPECT_FALSE(r.addToLayer(nullptr, kLayerOverlay));
}

// Layers that hold only their own state (the empty post-processing layers, an empty overlay)
// are not traversed; a node or a clear brings the traversal back.
TEST_F(RenderSystemGl, LayersWithNothingToDrawAreNotTraversed)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    // Without a plug-in only layer 1, with the scene clear, draws anything.
    for (int32_t k = 0; k < kLayerCount; ++k)
        EXPECT_EQ(r.isLayerWithoutDrawing(r.getLayerAttrSet(k)), k != kLayerVenue) << k;
    r.setSceneHidden(true);
    EXPECT_FALSE(r.isLayerWithoutDrawing(r.getLayerAttrSet(kLayerOverlay))) << "the scene clear draws";
    r.setSceneHidden(false);
    Sg::kqAttrSet* node = Sg::kqAttrSet::instantiateFromPool(nullptr);
    ASSERT_TRUE(r.addToLayer(node, kLayerOverlay));
    EXPECT_FALSE(r.isLayerWithoutDrawing(r.getLayerAttrSet(kLayerOverlay)));
    r.drawFrame();
    EXPECT_TRUE(r.isLayerWithoutDrawing(r.getLayerAttrSet(kLayerOverlay))) << "emptied after the frame";
    node->release();
    r.shutdownGraphics();
}

// The layer traversals' managers hold the device counted: shut-down leaves its count as it
// found it (they used to let go of references they never took).
TEST_F(RenderSystemGl, TraversalsGiveBackOnlyTheDeviceReferencesTheyTook)
{
    VQ_START_RENDER_SYSTEM();
    Gfx::kqVisualContext* device = render().getVisualContext();
    ASSERT_NE(device, nullptr);
    const uint32_t before = device->getRefCount();
    Sg::kqCommonTraversal* t = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
    t->setVisualContext(device);
    EXPECT_GT(device->getRefCount(), before);
    t->release();
    EXPECT_EQ(device->getRefCount(), before);
    render().shutdownGraphics();
}

TEST_F(RenderSystemGl, FramesReachTheRenderThreadAndPerFrameLayersEmpty)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    Sg::kqAttrSet* node = Sg::kqAttrSet::instantiateFromPool(nullptr);
    for (int32_t f = 0; f < 30; ++f)
    {
        ASSERT_TRUE(r.addToLayer(node, kLayerOverlay));
        ASSERT_TRUE(r.addToLayer(node, kLayerVenue));
        r.drawFrame();
        EXPECT_EQ(r.getLayerAttrSet(kLayerOverlay)->getChildCount(), 0);
        EXPECT_EQ(r.getLayerAttrSet(kLayerVenue)->getChildCount(), 0);
    }
    EXPECT_EQ(r.getSubmittedFrames(), 30);
    EXPECT_FLOAT_EQ(r.getCompletedSceneDraws(), 30) << "progressive drawing off: one whole scene a frame";
    r.shutdownGraphics();
    EXPECT_EQ(r.getSubmittedFrames(), 30);
    node->release();
    EXPECT_FALSE(reported("dropped")) << (reports().empty() ? "" : reports().front());
}

TEST_F(RenderSystemGl, TheContextBracketHoldsTheContextAndASecondHolderIsRefused)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    r.drawFrame();
    ASSERT_TRUE(r.acquireContext());
    EXPECT_NE(vxg::currentContext(), nullptr);
    bool other = true;
    std::thread([&] { other = r.acquireContext(); }).join();
    EXPECT_FALSE(other) << "a second holder";
    EXPECT_TRUE(reported("held"));
    EXPECT_TRUE(r.releaseContext());
    EXPECT_EQ(vxg::currentContext(), nullptr);
    r.drawFrame(); // the render thread takes it again
    r.shutdownGraphics();
}

TEST_F(RenderSystemGl, HidingAddsTheSceneClearOnceAndShowingRemovesIt)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    Sg::kqAttrSet* overlay = r.getLayerAttrSet(kLayerOverlay);
    const int32_t n = overlay->getAttrCount();
    r.setSceneHidden(true);
    r.setSceneHidden(true);
    EXPECT_EQ(overlay->getAttrCount(), n + 1);
    EXPECT_EQ(overlay->getAttr(n), r.getSceneClear());
    // While hidden the lighting step does not run.
    const float target[3] = {0, 1, 0}, eye[3] = {0, 0, 0};
    r.setLightTargetPoint(target);
    r.setCameraEyePoint(eye);
    r.drawFrame();
    EXPECT_FLOAT_EQ(r.getLightGroup()->rimDirection().y, -0.7071f);
    EXPECT_EQ(r.getTargetFrameRate(), 50);
    r.setSceneHidden(false);
    EXPECT_EQ(overlay->getAttrCount(), n);
    EXPECT_EQ(r.getTargetFrameRate(), 40);
    r.drawFrame();
    EXPECT_FLOAT_EQ(r.getLightGroup()->rimDirection().y, 1.0f);
}

// A hidden-scene frame submits layer 12 alone, with the scene clear and no geometry: the clear
// still reaches the window.
struct HiddenPixel
{
    std::array<uint8_t, 4> rgba{};
    static void read(Gfx::kqVisualContext* device, void* user)
    {
        auto* p = static_cast<HiddenPixel*>(user);
        auto* context = static_cast<vxg::Context*>(device->getNativeDeviceHandle());
        glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
        glReadPixels(160, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p->rgba.data());
    }
};

TEST_F(RenderSystemGl, AHiddenSceneFrameClearsTheWindowToTheClearColour)
{
    systemData()._clearColor = Math::kqVec4f{0, 0.5f, 1, 1};
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    HiddenPixel pixel;
    pixel.rgba = {1, 2, 3, 4};
    auto* readBack = Attrs::kqCallbackAttr::instantiateFromPool(nullptr);
    readBack->_callbackFunction = reinterpret_cast<void*>(&HiddenPixel::read);
    readBack->_userData = &pixel;
    const int32_t hook = r.addBeforeSubmitHook([&](GameRenderSystem& s) { s.appendToRenderQueue(readBack); });
    r.setSceneHidden(true);
    for (int frame = 0; frame < 3; ++frame)
        r.drawFrame();
    r.shutdownGraphics(); // the render thread has drawn every frame
    r.removeFrameHook(hook);
    readBack->release();
    EXPECT_NEAR(pixel.rgba[0], 0, 2);
    EXPECT_NEAR(pixel.rgba[1], 128, 2);
    EXPECT_NEAR(pixel.rgba[2], 255, 2);
}

} // namespace

namespace
{

// Start-up runs on the main thread while the game thread waits; the rest on the game thread.
TEST_F(RenderSystemGl, StartedOnAnotherThreadItShutsDownOnThisOne)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    bool up = false;
    std::thread([&] { up = render().initialiseGraphics(); }).join();
    ASSERT_TRUE(up);
    EXPECT_EQ(vxg::currentContext(), nullptr);

    for (int i = 0; i < 3; ++i)
        render().drawFrame();
    render().shutdownGraphics();
}

} // namespace

namespace
{

class RenderSystemGlEs11 : public RenderSystemTest
{
};

// The fixed-function path on an ES 1.1 pbuffer: the 2G slide size, layer 6 following the game
// view, 30 frames a second, the scene pass ending at layer 3 without progressive drawing.
TEST_F(RenderSystemGlEs11, AFixedFunctionDeviceTakesItsOwnSlideSizeLayersAndRate)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    Core::kqCoreGetRegistry()->setBool("Gfx/@forceOpenGLES11", true);
    systemData()._gameplayWindowOffsetTop = 40;
    GameRenderSystem& r = render();
    const bool up = r.initialiseGraphics();
    Core::kqCoreGetRegistry()->setBool("Gfx/@forceOpenGLES11", false);
    ASSERT_TRUE(up);
    ASSERT_TRUE(r.hasFixedFunction());
    EXPECT_EQ(r.getSlideWidth(), systemData()._slideWidth2G);
    EXPECT_EQ(r.getSlideHeight(), systemData()._slideHeight2G);
    EXPECT_EQ(r.getTargetFrameRate(), 30);
    EXPECT_EQ(r.getLastScenePassLayer(), kLayerProps);
    EXPECT_TRUE(r.isLayerSkippedInScenePass(kLayerLightmap));
    EXPECT_TRUE(r.isLayerSkippedInScenePass(kLayerBlurV));
    r.setFullScreen(false);
    EXPECT_EQ(r.getLayerViewport(kLayerSlideComposite)->_h, 440) << "layer 6 follows the game view";
    r.setProgressiveDraw(true);
    EXPECT_EQ(r.getLastScenePassLayer(), kLayerCompose);
    for (int i = 0; i < 4; ++i)
        r.drawFrame();
    // A second start-up shuts the first down before it makes its window.
    ASSERT_TRUE(r.initialiseGraphics());
    EXPECT_EQ(r.getSceneRoot()->getChildCount(), kLayerCount);
    r.drawFrame();
    r.shutdownGraphics();
    EXPECT_FALSE(reported("dropped"));
}


// The reflected look registered under name on the device (null when none).
template <class T> T* registeredLook(Gfx::kqVisualContext* device, const char* name)
{
    Gfx::Shaders::kqShaderDevice* shaders = device ? device->getShaderDevice() : nullptr;
    if (!shaders)
        return nullptr;
    auto found = shaders->_fixedFunctionShaders.find(name);
    if (found == shaders->_fixedFunctionShaders.end())
        return nullptr;
    auto* reflected = dynamic_cast<Gfx::Shaders::kqReflectedOglShader*>(found->second.get());
    Gfx::kqOglShader* look = reflected ? reflected->reflected() : nullptr;
    return look && look->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(look) : nullptr;
}

// On ES 1.1 the avatar's and venue's looks are on the device under "avatarPS" and "venuePS",
// configured on the material constants, and skinning is not left to the CPU; on ES 2 neither
// look exists. The looks switch on their constants: the venue's silhouette colours the draw
// and turns texture unit 0 off, the avatar's key light takes the silhouette colour.
TEST_F(RenderSystemGlEs11, TheFixedFunctionLooksAreRegisteredAndSwitchOnTheirConstants)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    registry->setBool("Gfx/@softwareBlending", true);
    for (bool es11 : {false, true})
    {
        registry->setBool("Gfx/@forceOpenGLES11", es11);
        GameRenderSystem& r = render();
        ASSERT_TRUE(r.initialiseGraphics()) << es11;
        ASSERT_EQ(r.hasFixedFunction(), es11);
        Gfx::kqVisualContext* device = r.getVisualContext();
        EXPECT_FALSE(device->_softwareBlending) << es11;
        ASSERT_TRUE(r.acquireContext());
        AvatarShader* avatar = registeredLook<AvatarShader>(device, GameRenderSystem::kAvatarShaderName);
        VenueShader* venue = registeredLook<VenueShader>(device, GameRenderSystem::kVenueShaderName);
        if (!es11)
        {
            EXPECT_EQ(avatar, nullptr);
            EXPECT_EQ(venue, nullptr);
        }
        else
        {
            ASSERT_NE(avatar, nullptr);
            ASSERT_NE(venue, nullptr);
            EXPECT_TRUE(avatar->_configured);
            EXPECT_NE(avatar->_lightHandles[0], -1);
            EXPECT_NE(avatar->_lightHandles[1], -1);
            Gfx::kqShaderConstantHelper* helper = device->getShaderConstantHelper();
            EXPECT_EQ(venue->_silhouetteEnableConstant,
                      helper->findConstantHandle(Core::kqStringRef("vq_venue_silhouette_enabled")));
            EXPECT_NE(venue->_silhouetteEnableConstant, -1);
            EXPECT_NE(avatar->_newspaperEnableConstant, -1);

            const int32_t colour = helper->findConstantHandle(Core::kqStringRef("kq_color_value"));
            ASSERT_NE(colour, -1);
            auto colourNow = [&] {
                Math::kqVec4f c{};
                std::memcpy(&c, helper->getConstant(colour)->_value, sizeof c);
                return c;
            };
            venue->_silhouetteColor = Math::kqVec4f{0.25f, 0.5f, 0.75f, 1.0f};
            helper->setConstant(venue->_silhouetteEnableConstant, int32_t(0));
            device->setTextureStageState(0, true);
            venue->apply(device);
            EXPECT_FLOAT_EQ(colourNow().x, 1.0f) << "textured, no silhouette: white";
            helper->setConstant(venue->_silhouetteEnableConstant, int32_t(1));
            venue->apply(device);
            EXPECT_FLOAT_EQ(colourNow().x, 0.25f);
            EXPECT_FLOAT_EQ(colourNow().z, 0.75f);
            EXPECT_FALSE(isShaderConstantOn(device, helper->findConstantHandle(Core::kqStringRef("kq_texture_enabled"))))
                << "the silhouette draws untextured";
            // The newspaper combine leaves no GL error behind.
            helper->setConstant(avatar->_newspaperEnableConstant, int32_t(1));
            avatar->apply(device);
            venue->apply(device);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        EXPECT_TRUE(r.releaseContext());
        r.drawFrame();
        r.shutdownGraphics();
        dropRender();
    }
    registry->setBool("Gfx/@forceOpenGLES11", false);
    registry->setBool("Gfx/@softwareBlending", false);
    EXPECT_FALSE(reported("not registered"));
}

} // namespace

namespace
{

// An image registered: the "vqimage" handle of its name finds it and it has its device
// texture; unregistered, both are gone.
TEST_F(RenderSystemGl, ARegisteredImageHasItsHandleAndTexture)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    r.drawFrame();
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(nullptr);
    image->setName("testSheet");
    const uint32_t bytes = image->configure(4, 4, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    ASSERT_NE(bytes, 0u);
    ASSERT_EQ(image->allocatePixelData(bytes), Core::kSuccess);
    Gfx::kqImage2* registered = r.registerImageHandle(image, false, nullptr);
    ASSERT_EQ(registered, image);
    EXPECT_NE(image->_texHandle, -1);
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    ASSERT_NE(handles, nullptr);
    const Core::kqHandle h = handles->lookupHandle(Core::kqHandleName(Core::kqName("vqimage"), Core::kqName("testSheet")));
    EXPECT_EQ(h.getObject(), image);
    EXPECT_EQ(vxg::currentContext(), nullptr) << "the bracket gave the context back";
    // Re-sourced from an image of its shape; one of another shape is refused.
    Gfx::kqImage2* same = Gfx::kqImage2::instantiateFromPool(nullptr);
    same->configure(4, 4, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    ASSERT_EQ(same->allocatePixelData(bytes), Core::kSuccess);
    Gfx::kqImage2* other = Gfx::kqImage2::instantiateFromPool(nullptr);
    const uint32_t otherBytes = other->configure(8, 8, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    ASSERT_EQ(other->allocatePixelData(otherBytes), Core::kSuccess);
    EXPECT_TRUE(r.updateTextureImage(image, same));
    EXPECT_FALSE(r.updateTextureImage(image, other));
    EXPECT_TRUE(reported("the image is 8x8"));
    EXPECT_EQ(r.getFadeRemaining(), 15) << "a load's fade";
    EXPECT_EQ(vxg::currentContext(), nullptr);
    r.unregisterImageHandle(image);
    EXPECT_FALSE(r.updateTextureImage(image, same)) << "no texture: nothing done";
    same->release();
    other->release();
    EXPECT_EQ(image->_texHandle, -1);
    EXPECT_EQ(r.registerImageHandle(nullptr, false, nullptr), nullptr);
    EXPECT_TRUE(reported("no image"));
    registered->release();
    image->release();
    r.drawFrame();
    r.shutdownGraphics();
}

// Re-sourcing uploads the source's pixels and leaves the texture recording its own image: the
// source (compositing's file image) is freed first, and the texture's deletion at unregister
// writes to the image it records (under ASan a use after free when that was the source).
TEST_F(RenderSystemGl, AReSourcedTextureKeepsItsOwnImageWhenTheSourceGoesFirst)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    r.drawFrame();
    Gfx::kqMetaImage* rgba = Gfx::kqMetaImage::findByName("r8g8b8a8_zorva");
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(nullptr);
    image->setName("avatarPart");
    const uint32_t bytes = image->configure(4, 4, 1, 1, 1, rgba);
    ASSERT_EQ(image->allocatePixelData(bytes), Core::kSuccess);
    Gfx::kqImage2* registered = r.registerImageHandle(image, false, nullptr);
    ASSERT_NE(image->_texHandle, -1);
    const int32_t handle = image->_texHandle;
    Gfx::kqImage2* source = Gfx::kqImage2::instantiateFromPool(nullptr);
    source->configure(4, 4, 1, 1, 1, rgba);
    ASSERT_EQ(source->allocatePixelData(bytes), Core::kSuccess);
    Gfx::kqImage2* otherFormat = Gfx::kqImage2::instantiateFromPool(nullptr);
    const uint32_t otherBytes = otherFormat->configure(4, 4, 1, 1, 1, Gfx::kqMetaImage::findByName("l8_zorva"));
    ASSERT_NE(otherBytes, 0u);
    ASSERT_EQ(otherFormat->allocatePixelData(otherBytes), Core::kSuccess);
    EXPECT_TRUE(r.updateTextureImage(image, source));
    EXPECT_FALSE(r.updateTextureImage(image, otherFormat)) << "another format is refused";
    EXPECT_TRUE(reported("images of l8_zorva"));
    Gfx::Textures::kqTextureDevice* textures = r.getVisualContext()->getTextureDevice();
    ASSERT_NE(textures, nullptr);
    ASSERT_NE(textures->texture(handle), nullptr);
    EXPECT_EQ(textures->texture(handle)->_image, image) << "the texture records its own image, not the source";
    source->release();
    otherFormat->release();
    r.unregisterImageHandle(image);
    EXPECT_EQ(image->_texHandle, -1);
    registered->release();
    image->release();
    r.drawFrame();
    r.shutdownGraphics();
}

// A window that does not open (here one naming no X11 display or window): start-up answers
// false with one report, holds no context and leaves nothing made, so the next start-up on the
// surfaceless display comes up as usual.
TEST_F(RenderSystemGl, AWindowThatDoesNotOpenAnswersFalseAndLeavesNothing)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    vxg::NativeWindow nowhere; // no display, no window
    GameRenderSystem& r = render();
    r.setNativeWindowHandle(&nowhere);
    bool up = true;
    std::thread([&] { up = r.initialiseGraphics(); }).join();
    EXPECT_FALSE(up);
    EXPECT_TRUE(reported("RenderSystem: the 320x480 window \"Tunelark Zorva\" did not open"));
    EXPECT_FALSE(r.isGraphicsUp());
    EXPECT_EQ(r.getWindow(), nullptr);
    EXPECT_EQ(r.getVisualContext(), nullptr);
    EXPECT_EQ(r.getSceneRoot(), nullptr);
    EXPECT_FALSE(r.isRenderThreadRunning());
    EXPECT_FALSE(r.acquireContext());
    r.drawFrame(); // nothing to draw into: ignored
    EXPECT_EQ(r.getSubmittedFrames(), 0);
    r.shutdownGraphics();

    r.setNativeWindowHandle(nullptr);
    ASSERT_TRUE(r.initialiseGraphics());
    EXPECT_TRUE(r.isGraphicsUp());
    r.drawFrame();
    EXPECT_EQ(r.getSubmittedFrames(), 1);
    r.shutdownGraphics();
}

// A second start-up shuts the first down (its render thread too); shut-down twice is one.
TEST_F(RenderSystemGl, StartingTwiceRestartsAndShuttingDownTwiceIsOnce)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    r.drawFrame();
    ASSERT_TRUE(r.initialiseGraphics());
    EXPECT_TRUE(r.isRenderThreadRunning());
    EXPECT_EQ(r.getSceneRoot()->getChildCount(), kLayerCount);
    EXPECT_EQ(vxg::currentContext(), nullptr);
    r.drawFrame();
    EXPECT_EQ(r.getSubmittedFrames(), 2);
    r.shutdownGraphics();
    r.shutdownGraphics();
    EXPECT_FALSE(r.isGraphicsUp());
    EXPECT_FALSE(r.isRenderThreadRunning());
    EXPECT_EQ(r.getWindow(), nullptr);
    r.drawFrame();
    EXPECT_EQ(r.getSubmittedFrames(), 2);
}

// Three frames of a red full-screen quad on a layer, then three with nothing drawn: the
// window's centre pixel after each run.
struct RedThenNothing
{
    std::array<uint8_t, 4> red{}, after{};
};

RedThenNothing drawRedThenNothing(GameRenderSystem& r, int32_t layer)
{
    HiddenPixel pixel;
    auto* readBack = Attrs::kqCallbackAttr::instantiateFromPool(nullptr);
    readBack->_callbackFunction = reinterpret_cast<void*>(&HiddenPixel::read);
    readBack->_userData = &pixel;
    const int32_t hook = r.addBeforeSubmitHook([&](GameRenderSystem& s) { s.appendToRenderQueue(readBack); });
    Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(nullptr);
    set->_trigger = true;
    auto* untextured = Attrs::kqTextureStateAttr::instantiateFromPool(nullptr);
    untextured->_enabled = false, untextured->_unitID = 0;
    auto* red = Attrs::kqColorAttr::instantiateFromPool(nullptr);
    red->_color = Math::kqVec4f{1, 0, 0, 1};
    set->appendAttr(untextured);
    set->appendAttr(red);
    Sg::kqGeometry* quad = createScreenQuad(nullptr, 0, 0, 320, 480, 1, 1);
    set->appendChild(quad);
    r.startFadeIn(0, 0);
    RedThenNothing seen;
    for (int frame = 0; frame < 3; ++frame)
    {
        r.addToLayer(set, layer);
        r.drawFrame();
    }
    r.discardLayerContents(); // the red frame was drawn
    seen.red = pixel.rgba;
    for (int frame = 0; frame < 3; ++frame)
        r.drawFrame();
    r.discardLayerContents();
    seen.after = pixel.rgba;
    r.removeFrameHook(hook);
    quad->release();
    set->release();
    untextured->release();
    red->release();
    readBack->release();
    return seen;
}

// With the render targets, layer 1 draws into the scene target: once its red quad is gone, the
// empty layer still clears the target, so the window shows the clear colour, not the old frame.
TEST_F(RenderSystemGl, AnEmptyVenueLayerStillClearsTheSceneTarget)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    systemData()._clearColor = Math::kqVec4f{0, 0.5f, 1, 1};
    RenderTargets targets;
    GameRenderSystem& r = render();
    r.setPlugin(&targets);
    ASSERT_TRUE(r.initialiseGraphics());
    const RedThenNothing seen = drawRedThenNothing(r, kLayerVenue);
    EXPECT_NEAR(seen.red[0], 255, 2) << "the quad reached the window";
    EXPECT_NEAR(seen.after[0], 0, 2);
    EXPECT_NEAR(seen.after[1], 128, 2);
    EXPECT_NEAR(seen.after[2], 255, 2);
    r.shutdownGraphics();
    dropRender(); // before its plug-in goes
}

// A layer drawing straight to the window with its own clear and nothing drawn still clears the
// window: layer 1 without a plug-in (scene pass, the scene clear) and an overlay carrying a
// clear of its own while the scene is shown (final pass). Before, the red frame stayed.
TEST_F(RenderSystemGl, AnEmptyLayerWithAClearClearsTheWindowStraight)
{
    struct Case
    {
        int32_t layer;
        Math::kqVec4f clear;
    };
    for (const Case& c : {Case{kLayerVenue, {0, 0.5f, 1, 1}}, Case{kLayerOverlay, {1, 1, 0, 1}}})
    {
        SCOPED_TRACE(c.layer);
        systemData()._clearColor = Math::kqVec4f{0, 0.5f, 1, 1};
        VQ_START_RENDER_SYSTEM();
        GameRenderSystem& r = render();
        auto* own = Attrs::kqClearAttr::instantiateFromPool(nullptr);
        own->_clearMode = 3, own->_color = c.clear, own->_depth = 1;
        if (c.layer == kLayerOverlay)
            r.getLayerAttrSet(kLayerOverlay)->appendAttr(own);
        const RedThenNothing seen = drawRedThenNothing(r, c.layer);
        EXPECT_NEAR(seen.red[0], 255, 2) << "the quad reached the window";
        EXPECT_EQ(seen.red[1], 0);
        EXPECT_NEAR(seen.after[0], int(c.clear.x * 255), 2);
        EXPECT_NEAR(seen.after[1], int(c.clear.y * 255 + 0.5f), 2);
        EXPECT_NEAR(seen.after[2], int(c.clear.z * 255), 2);
        r.shutdownGraphics();
        own->release();
        dropRender();
    }
}

// The context taken inside the frame draw (the 2D layer makes a bucket's geometry as it
// flushes) keeps what the frame has queued: the scene pass's red quad still reaches the
// window. Before, the take flushed the queue and the frame lost its scene pass.
TEST_F(RenderSystemGl, TheContextTakenInsideTheFrameDrawKeepsTheFramesLists)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    int taken = 0;
    const int32_t hook = r.addFrameHook([&](GameRenderSystem& s) {
        if (s.acquireContext())
            ++taken, s.releaseContext();
    });
    const RedThenNothing seen = drawRedThenNothing(r, kLayerVenue);
    r.removeFrameHook(hook);
    EXPECT_EQ(taken, 6);
    EXPECT_NEAR(seen.red[0], 255, 2) << "the frame's scene pass was thrown away";
    EXPECT_NEAR(seen.red[1], 0, 2);
    r.shutdownGraphics();
}

// Rehomed, the pixels move to a new image of the same name and shape in the pool given: it
// carries the handle and the texture (uploaded from those pixels, then its CPU copy goes); the
// first image keeps neither. A locked image is registered where it is, reported.
TEST_F(RenderSystemGl, ARehomedImageMovesItsPixelsAndTextureToANewImage)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    r.drawFrame();
    Gfx::kqMetaImage* rgba = Gfx::kqMetaImage::findByName("r8g8b8a8_zorva");
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(nullptr);
    image->setName("movedSheet");
    const uint32_t bytes = image->configure(4, 2, 1, 1, 1, rgba);
    ASSERT_EQ(image->allocatePixelData(bytes), Core::kSuccess);
    Gfx::kqImageLevel begin{}, end{};
    ASSERT_EQ(image->lock(&begin, &end, true), Core::kSuccess);
    for (uint32_t i = 0; i < 8; ++i)
    {
        const uint8_t pixel[4] = {uint8_t(10 * i), 200, uint8_t(255 - i), 255};
        std::memcpy(begin._data + i * 4, pixel, 4);
    }
    image->unlock();

    Gfx::kqImage2* moved = r.registerImageHandle(image, true, nullptr);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved, image);
    EXPECT_STREQ(moved->getNameOrNull(), "movedSheet");
    EXPECT_EQ(moved->_width, 4);
    EXPECT_EQ(moved->_height, 2);
    EXPECT_EQ(moved->_format, rgba);
    EXPECT_NE(moved->_texHandle, -1);
    EXPECT_FALSE(moved->hasPixelData()) << "the CPU copy went after the upload";
    EXPECT_EQ(image->_texHandle, -1);
    EXPECT_FALSE(image->hasPixelData()) << "the pixels moved";
    const Core::kqHandle h = Core::kqObjectHandleManager::getCurrent()->lookupHandle(
        Core::kqHandleName(Core::kqName("vqimage"), Core::kqName("movedSheet")));
    EXPECT_EQ(h.getObject(), moved);

    // The texture holds the pixels written into the first image.
    ASSERT_TRUE(r.acquireContext());
    Gfx::kqTexture* record = r.getVisualContext()->getTextureRecord(moved->_texHandle);
    ASSERT_NE(record, nullptr);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->_glName, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    uint8_t read[8 * 4] = {};
    glReadPixels(0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, read);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    EXPECT_TRUE(r.releaseContext());
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(read[i * 4 + 0], 10 * i) << i;
        EXPECT_EQ(read[i * 4 + 1], 200) << i;
        EXPECT_EQ(read[i * 4 + 2], 255 - i) << i;
    }

    // Locked: nothing can move; it is registered as it is.
    Gfx::kqImage2* held = Gfx::kqImage2::instantiateFromPool(nullptr);
    held->setName("heldSheet");
    ASSERT_EQ(held->allocatePixelData(held->configure(4, 4, 1, 1, 1, rgba)), Core::kSuccess);
    ASSERT_EQ(held->lock(&begin, &end, true), Core::kSuccess);
    clearReports();
    Gfx::kqImage2* same = r.registerImageHandle(held, true, nullptr);
    EXPECT_EQ(same, held);
    EXPECT_TRUE(reported("\"heldSheet\" (4x4) is locked")) << (reports().empty() ? "" : reports().front());
    held->unlock();

    r.unregisterImageHandle(moved);
    r.unregisterImageHandle(held);
    moved->release();
    same->release();
    held->release();
    image->release();
    r.drawFrame();
    r.shutdownGraphics();
}

} // namespace

namespace
{

// A plug-in's steps in their order, its material parameters on layers 1-3, its fade node on
// layer 12 while the fade runs, and the frame hooks around the final pass.
class CountingPlugin : public RenderPlugin
{
public:
    CountingPlugin()
        : parameters(Attrs::kqBlendStateAttr::instantiateFromPool(nullptr)),
          fade(Sg::kqAttrSet::instantiateFromPool(nullptr))
    {
    }
    ~CountingPlugin() override
    {
        parameters->release();
        fade->release();
    }
    void setUp(GameRenderSystem&) override { steps += "setUp "; }
    void fillLayers(GameRenderSystem&) override { steps += "fillLayers "; }
    void shutDown(GameRenderSystem&) override { steps += "shutDown "; }
    Attrs::kqAttr* layerMaterialParameters() override { return parameters; }
    Sg::kqNode* fadeNode() override { return fade; }
    void setFadeColour(float, float, float, float a) override { lastAlpha = a; }
    std::string steps;
    Attrs::kqAttr* parameters;
    Sg::kqAttrSet* fade;
    float lastAlpha = -1;
};

TEST_F(RenderSystemGl, APlugInsStepsLayerAttributesFadeAndFrameHooks)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    CountingPlugin plugin;
    GameRenderSystem& r = render();
    r.setPlugin(&plugin);
    ASSERT_TRUE(r.initialiseGraphics());
    EXPECT_EQ(plugin.steps, "setUp fillLayers ");
    for (int32_t k = kLayerVenue; k <= kLayerProps; ++k)
        EXPECT_EQ(r.getLayerAttrSet(k)->getAttr(3), plugin.parameters) << k;
    EXPECT_TRUE(r.getLayerAttrSet(kLayerLightmap)->getAttr(3)->isOfType(Attrs::kqCullFaceAttr::getClassMetaSafe()));
    int32_t fadeSeen = -1;
    std::string order;
    r.addFrameHook([&](GameRenderSystem& s) {
        order += "frame ";
        fadeSeen = s.getLayerAttrSet(kLayerOverlay)->getChildCount();
    });
    r.addBeforeSubmitHook([&](GameRenderSystem&) { order += "beforeSubmit "; });
    r.addSubmitHook([&](int64_t) { order += "submitted "; });
    r.drawFrame();
    EXPECT_EQ(order, "frame beforeSubmit submitted ");
    EXPECT_EQ(fadeSeen, 1) << "the fade node on layer 12 during the frame";
    EXPECT_FLOAT_EQ(plugin.lastAlpha, 1.0f);
    EXPECT_EQ(r.getLayerAttrSet(kLayerOverlay)->getChildCount(), 0) << "and gone after it";
    // Around mode loads the sprite buckets are cleared after the frame, and only then.
    const int32_t clear = r.addSpriteClearHook([&](GameRenderSystem&) { order += "clear "; });
    order.clear();
    r.drawFrame();
    EXPECT_EQ(order, "frame beforeSubmit submitted ");
    order.clear();
    r.drawFrameAndClearSprites();
    EXPECT_EQ(order, "frame beforeSubmit submitted clear ");
    r.removeFrameHook(clear);
    order.clear();
    r.drawFrameAndClearSprites();
    EXPECT_EQ(order, "frame beforeSubmit submitted ");
    r.shutdownGraphics();
    EXPECT_EQ(plugin.steps, "setUp fillLayers shutDown ");
    r.shutdownGraphics();
    EXPECT_EQ(plugin.steps, "setUp fillLayers shutDown ") << "shut down once";
}

} // namespace
