// The render system on the real device: start-up, the layers, the context bracket, frames
// handed to the render thread, shut-down.
#include <thread>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/presentation/Lighting.h"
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

} // namespace
