// The render system without a device: the view rectangle and its refusals, the state-slot
// index, the palettes kept across drawing passes, the rim light and the fade.
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/containers/kqFieldMemory.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/stacks/kqAttrStackManager.h"
#include "engine/utils/time/kqFrameTime.h"
#include "game/data/TextData.h"
#include "game/presentation/FrameSteps.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/tests/support_render_system.h"

using namespace Vyx;
using namespace Vyx::Game;
using Vyx::Game::Test::RenderSystemTest;

namespace
{

class RenderSystemUnit : public RenderSystemTest
{
};

struct ViewCase
{
    int32_t top, left, bottom, right; // the SystemData offsets
    // Edges in pixels, not sizes. Offsets of 10, 20, 30 and 40 on a 320 by 480 screen give top 10,
    // left 20, bottom 480 - 30 = 450 and right 320 - 40 = 280.
    ViewRect view;
    // When set, the offsets must be reported and the view must fall back to the whole screen.
    bool refused;
};

TEST_F(RenderSystemUnit, GameplayOffsetsGiveTheViewAndOnesWithoutAreaAreRefused)
{
    // Top and bottom offsets of 240 put both edges at 240, so the height is 0; left 200 and right
    // 120 do the same to the width. With a top of INT32_MIN the edge itself still fits, but the
    // height, 480 + 2147483648, doesn't. With a bottom of INT32_MIN the edge is already too large.
    const ViewCase cases[] = {
        {0, 0, 0, 0, {0, 0, 480, 320}, false},
        {40, 0, 0, 0, {40, 0, 480, 320}, false},
        {10, 20, 30, 40, {10, 20, 450, 280}, false},
        // No height or no width: 2/w and the aspect would divide by zero.
        {240, 0, 240, 0, {0, 0, 480, 320}, true},
        {0, 200, 0, 120, {0, 0, 480, 320}, true},
        {500, 0, 0, 0, {0, 0, 480, 320}, true},
        {0, 0, 0, 2147483647, {0, 0, 480, 320}, true},
        // Edges or sizes past 32 bits (they wrapped before) are refused too.
        {INT32_MIN, 0, 0, 0, {0, 0, 480, 320}, true},
        {0, 0, INT32_MIN, 0, {0, 0, 480, 320}, true},
        {0, INT32_MIN + 1, 0, 0, {0, 0, 480, 320}, true},
        {0, 0, 0, INT32_MIN, {0, 0, 480, 320}, true},
    };
    for (const ViewCase& c : cases)
    {
        // Reports from the case before would otherwise count for this one.
        clearReports();
        Data::SystemData& s = systemData();
        s._gameplayWindowOffsetTop = c.top, s._gameplayWindowOffsetLeft = c.left;
        s._gameplayWindowOffsetBottom = c.bottom, s._gameplayWindowOffsetRight = c.right;
        GameRenderSystem& r = render();
        r.setFullScreen(true);
        // This call computes the view from the offsets. The system starts in full screen, so the
        // call before it makes no change.
        r.setFullScreen(false);
        const ViewRect v = r.getViewRect();
        EXPECT_EQ(v.top, c.view.top) << c.top;
        EXPECT_EQ(v.left, c.view.left) << c.left;
        EXPECT_EQ(v.bottom, c.view.bottom) << c.bottom;
        EXPECT_EQ(v.right, c.view.right) << c.right;
        // Checked before the value, because a view without area would give an infinite or
        // undefined ratio.
        EXPECT_TRUE(std::isfinite(r.getViewAspectRatio())) << c.top << " " << c.bottom;
        EXPECT_FLOAT_EQ(r.getViewAspectRatio(), float(c.view.right - c.view.left) / float(c.view.bottom - c.view.top));
        EXPECT_EQ(reported("gameplay window offsets"), c.refused) << c.top << " " << c.left;
        // The venue layer must have area even when the offsets were refused, since the fallback
        // view is used instead.
        const LayerViewport game = r.layerViewport(kLayerVenue);
        EXPECT_GT(game.w, 0);
        EXPECT_GT(game.h, 0);
        // The next case gets a new render system and so can't pass on the view left by this one.
        dropRender();
    }
}

TEST_F(RenderSystemUnit, FullScreenToItsOwnValueChangesNothing)
{
    systemData()._gameplayWindowOffsetTop = 40;
    GameRenderSystem& r = render();
    EXPECT_TRUE(r.isFullScreen());
    // The offset of 40 is already set, but the system is in full screen from the start, so the
    // call returns with the top still at 0.
    r.setFullScreen(true);
    EXPECT_EQ(r.getViewRect().top, 0);
    r.setFullScreen(false);
    EXPECT_EQ(r.getViewRect().top, 40);
    // The top moves to 40 and leaves 480 - 40 = 440 rows, which also gives the ratio below.
    EXPECT_EQ(r.layerViewport(kLayerAvatar).h, 440);
    EXPECT_FLOAT_EQ(r.getViewAspectRatio(), 320.0f / 440.0f);
    EXPECT_EQ(r.getSlideWidth(), 512) << "before start-up";
}

TEST_F(RenderSystemUnit, TheProjectionMapsPixelsToClipSpace)
{
    const Math::kqMatrix44f m = GameRenderSystem::pixelProjection(320, 480);
    // Row vectors, translation in the fourth row: (px, py, 0, 1) * m.
    auto clip = [&](float px, float py, int c) { return px * m.at(0, c) + py * m.at(1, c) + m.at(3, c); };
    // Pixel (0, 0) is the top left corner, clip (-1, 1), and (320, 480) is the bottom right, (1,
    // -1). One pixel is 2/320 across and 2/480 down, with y negated because pixel rows count
    // downwards.
    EXPECT_FLOAT_EQ(clip(0, 0, 0), -1);
    EXPECT_FLOAT_EQ(clip(0, 0, 1), 1);
    EXPECT_FLOAT_EQ(clip(320, 480, 0), 1);
    EXPECT_FLOAT_EQ(clip(320, 480, 1), -1);
    EXPECT_FLOAT_EQ(m.at(2, 2), -0.001f);
    EXPECT_FLOAT_EQ(m.at(3, 3), 1);
}

TEST_F(RenderSystemUnit, AStateAttributesSlotOutsideItsUnitsOrTheTableIsRefused)
{
    Sg::kqCommonTraversal* t = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
    ASSERT_NE(t, nullptr);
    t->setVisualContext(nullptr);
    Sg::kqAttrStackManager* manager = t->_attrStackManager;
    ASSERT_NE(manager, nullptr);
    const size_t slots = size_t(manager->getNumAttrStacks());
    Attrs::kqTextureStateAttr* texture = Attrs::kqTextureStateAttr::instantiateFromPool(nullptr);
    const int32_t id = texture->getMeta()->_id;
    const int32_t base = manager->getClassBase(id), units = manager->getClassUnitCount(id);
    // The cases below compute with base and units; a negative base or no units would turn their
    // expected slots into nonsense.
    ASSERT_GE(base, 0);
    ASSERT_GE(units, 1);
    struct
    {
        int32_t unit;
        // Passed apart from the manager, so that a case can claim a smaller table than the real
        // one.
        size_t slots;
        int64_t slot;
    } cases[] = {
        {0, slots, base},
        {units - 1, slots, base + units - 1},
        {units, slots, -1},          // the next class's slot
        {30000, slots, -1},          // far past the table
        {-1, slots, -1},             // a unit the stacks refused
        {0, size_t(base), -1},       // a table too small for the class
    };
    for (const auto& c : cases)
    {
        // Set by hand, as no stack has given this attribute a unit here. The field has 16 bits,
        // and 30000 still fits.
        texture->_cachedUnitID = int16_t(c.unit);
        EXPECT_EQ(GameRenderSystem::stateSlotOf(manager, texture, c.slots), c.slot) << c.unit;
    }
    EXPECT_EQ(GameRenderSystem::stateSlotOf(manager, nullptr, slots), -1);
    EXPECT_EQ(GameRenderSystem::stateSlotOf(nullptr, texture, slots), -1);
    texture->release();
    // The manager belongs to the traversal, so the traversal is released after the last call that
    // uses the manager.
    t->release();
}

// A pass's palettes stay whole while the next pass is written; the pass after that reuses them.
TEST_F(RenderSystemUnit, EachPassesPalettesLastUntilTheNextPassIsDrawn)
{
    using Sg::kqCommonTraversal;
    // The palette buffer and list are static members shared by all traversals. The test works on
    // its own pair and puts the saved ones back at the end.
    Core::kqMemoryRefValue saved = kqCommonTraversal::_dynamicBoneBlendMatricesBuffer;
    Sg::kqMemoryRefList* savedList = kqCommonTraversal::_dynamicBoneBlendMatricesArrays;
    // Emptied first, so that the allocation starts from an empty value and leaves the block that
    // saved still names alone.
    kqCommonTraversal::_dynamicBoneBlendMatricesBuffer = Core::kqMemoryRefValue{};
    ASSERT_EQ(kqCommonTraversal::_dynamicBoneBlendMatricesBuffer.allocate(4096, 16), Core::kSuccess);
    kqCommonTraversal::_dynamicBoneBlendMatricesArrays = Sg::kqMemoryRefList::instantiateFromPool(nullptr);
    ASSERT_NE(kqCommonTraversal::_dynamicBoneBlendMatricesArrays, nullptr);
    {
        // The inner block destroys this object, with the spare buffer and list it holds, before
        // the live pair is freed below.
        PaletteMemory palettes;
        // A pass writes a palette: a block in the list, matrices in the buffer.
        auto writePass = [](uint8_t mark)
        {
            Core::kqTFieldMemory<void> block{};
            EXPECT_TRUE(block.allocateZeroed(64));
            // The mark goes into both the block and the buffer, so later checks can tell which
            // pass wrote the memory they find.
            static_cast<uint8_t*>(block.get())[0] = mark;
            kqCommonTraversal::_dynamicBoneBlendMatricesArrays->append(block);
            auto* buffer = static_cast<uint8_t*>(kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._block);
            buffer[0] = mark;
            // Stands for 64 bytes used. A value other than 0 is needed to show that startPass()
            // resets it.
            kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset = 64;
        };
        palettes.startPass();
        writePass(1);
        // Read after startPass(), because that call decides which buffer the pass writes to.
        void* firstBuffer = kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._block;
        palettes.startPass(); // the render thread may still draw pass 1
        EXPECT_EQ(kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset, 0u);
        EXPECT_NE(kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._block, firstBuffer);
        // The live list is empty while the spare one still has pass 1's block: the two were
        // exchanged, not cleared in place.
        EXPECT_EQ(kqCommonTraversal::_dynamicBoneBlendMatricesArrays->getCount(), 0);
        ASSERT_NE(palettes.spareList(), nullptr);
        ASSERT_EQ(palettes.spareList()->getCount(), 1) << "pass 1's palette block is kept";
        EXPECT_EQ(static_cast<uint8_t*>(palettes.spareList()->data()[0]._block)[0], 1);
        EXPECT_EQ(palettes.spareBuffer()._block, firstBuffer);
        EXPECT_EQ(static_cast<uint8_t*>(firstBuffer)[0], 1);
        writePass(2);
        palettes.startPass(); // pass 1 was drawn: its memory is written again
        // Two buffers take turns: pass 1 writes the first, pass 2 the second, and pass 3 the first
        // again. A pass's palettes therefore survive exactly one further startPass().
        EXPECT_EQ(kqCommonTraversal::_dynamicBoneBlendMatricesBuffer._block, firstBuffer);
        EXPECT_EQ(kqCommonTraversal::_dynamicBoneBlendMatricesArrays->getCount(), 0);
        ASSERT_EQ(palettes.spareList()->getCount(), 1);
        // Pass 2 is now the one kept, and its mark is intact.
        EXPECT_EQ(static_cast<uint8_t*>(palettes.spareList()->data()[0]._block)[0], 2);
    }
    // The test's own list and buffer go before the saved ones return; after the restore nothing
    // would point to them any more, and freeing would hit the saved pair.
    kqCommonTraversal::_dynamicBoneBlendMatricesArrays->release();
    kqCommonTraversal::_dynamicBoneBlendMatricesBuffer.freeBlock();
    kqCommonTraversal::_dynamicBoneBlendMatricesBuffer = saved;
    kqCommonTraversal::_dynamicBoneBlendMatricesArrays = savedList;
}

TEST_F(RenderSystemUnit, WithoutPaletteMemoryAPassStillResetsTheOffset)
{
    using Sg::kqCommonTraversal;
    // Starts at 128 so that the 0 below can only come from startPass(). This test allocates no
    // buffer or list of its own.
    kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset = 128;
    PaletteMemory palettes;
    palettes.startPass();
    EXPECT_EQ(kqCommonTraversal::_dynamicBoneBlendMatricesBufferOffset, 0u);
}

TEST_F(RenderSystemUnit, TheRimLightPointsFromTheEyeToTheTarget)
{
    LightGroup lights;
    // The defaults before any update; 0.7071 is the length of each part of a unit vector at 45
    // degrees.
    EXPECT_FLOAT_EQ(lights.rimDirection().y, -0.7071f);
    EXPECT_FLOAT_EQ(lights.keyDirection().z, 0.7071f);
    EXPECT_FALSE(lights.isDynamicLightmapEnabled());
    EXPECT_NE(lights.findConstant("vq_light_color_ambient"), nullptr);
    // The fills and the irradiance set are the dynamic lightmap's (layer 0's unit 2).
    EXPECT_EQ(lights.findConstant("vq_light_color_irradiance"), nullptr);
    struct Case
    {
        float target[3], eye[3];
        Math::kqVec4f rim;
    };
    // The direction is target minus eye, divided by its length. In the first case that is (3, 4,
    // 0) over 5, so (0.6, 0.8, 0). In the second the length is 0 and the division must be skipped,
    // or the result would not be a number.
    const Case cases[] = {
        {{3, 4, 1}, {0, 0, 1}, {0.6f, 0.8f, 0, 0}},
        {{2, 5, 7}, {2, 5, 7}, {0, 0, 0, 0}},    // camera and focus together: left as it is, zero
        {{12, 3, 4}, {2, 3, 4}, {1, 0, 0, 0}},   // ten units straight ahead along x
    };
    for (const Case& c : cases)
    {
        // The same group serves all cases, so the zero in the second case also shows that the
        // direction of the first isn't kept.
        lights.updateRim(c.target, c.eye);
        const Math::kqVec4f rim = lights.rimDirection();
        EXPECT_FLOAT_EQ(rim.x, c.rim.x);
        EXPECT_FLOAT_EQ(rim.y, c.rim.y);
        EXPECT_FLOAT_EQ(rim.z, c.rim.z);
        // A direction has w = 0, so that a matrix's translation doesn't move it.
        EXPECT_EQ(rim.w, 0.0f);
    }
}

TEST_F(RenderSystemUnit, WithoutTheDynamicLightmapTheIndexedSettersChangeNothingAndTheAvatarGetsTheParameters)
{
    LightGroup lights;
    auto* layer0 = Sg::kqAttrSet::instantiateFromPool(nullptr);
    auto* avatar = Sg::kqAttrSet::instantiateFromPool(nullptr);
    auto* venue = Sg::kqAttrSet::instantiateFromPool(nullptr);
    // The false turns the dynamic lightmap off. Layer 0 then receives no attributes, and the
    // setters for fills and irradiance have nothing to write to.
    lights.setup(nullptr, layer0, false);
    EXPECT_FALSE(lights.isDynamicLightmapEnabled());
    EXPECT_EQ(layer0->getAttrCount(), 0);
    lights.setFillLightColor(0, 1, 1, 1, 1);
    lights.setIrradianceCoefficient(2, 0.5f);
    // The coefficient of 0.5 wasn't stored: reading it back gives 0 instead of an index into a set
    // that doesn't exist.
    EXPECT_EQ(lights.irradianceCoefficient(2), 0.0f);
    EXPECT_FALSE(lights.loadAvatarLightmap("Venues/stage_lightmap.kqz"));
    // A refused avatar lightmap must leave no node behind in layer 0 either.
    EXPECT_EQ(layer0->getChildCount(), 0);
    // The flag selects the receiver: true adds the shared light parameters for the avatar, false
    // adds the venue's lightmap binding and its state.
    lights.addLightingAttrs(avatar, true);
    ASSERT_EQ(avatar->getAttrCount(), 1);
    EXPECT_EQ(avatar->getAttr(0), lights.parameters());
    // The venue's lightmap binds: unit 1 off until a texture is given, then on, then off again.
    lights.addLightingAttrs(venue, false);
    ASSERT_EQ(venue->getAttrCount(), 2);
    EXPECT_EQ(venue->getAttr(0), lights.venueLightmapBind());
    EXPECT_EQ(lights.venueLightmapBind()->_unitID, 1);
    // The unit is bound from the start but disabled, and it follows the texture:
    // setVenueLightmap() enables it with one and disables it with null.
    EXPECT_FALSE(lights.venueLightmapState()->_enabled);
    EXPECT_FALSE(lights.hasVenueLightmap());
    auto* texture = Attrs::kqTextureAttr2::instantiateFromPool(nullptr);
    lights.setVenueLightmap(texture);
    EXPECT_TRUE(lights.hasVenueLightmap());
    EXPECT_TRUE(lights.venueLightmapState()->_enabled);
    lights.setVenueLightmap(nullptr);
    EXPECT_FALSE(lights.hasVenueLightmap());
    EXPECT_FALSE(lights.venueLightmapState()->_enabled);
    // The key, rim and ambient setters hold with or without the lightmap.
    lights.setKeyLightDirection(0.25f, 0.5f, -1);
    lights.setAmbientLightColor(0.1f, 0.2f, 0.3f, 1);
    EXPECT_FLOAT_EQ(lights.keyDirection().x, 0.25f);
    // The setter takes x, y and z, and w stays 0 as for the rim light.
    EXPECT_EQ(lights.keyDirection().w, 0.0f);
    // findConstant() gives the base type, and the cast relies on this constant being a vector.
    EXPECT_FLOAT_EQ(static_cast<Attrs::kqShaderConstantVector*>(lights.findConstant("vq_light_color_ambient"))->_data.z,
                    0.3f);
    // The lightmap was already set back to null, so this gives up the test's own reference. The
    // sets come after shutdown(), once the light group has let go of what it added.
    texture->release();
    lights.shutdown();
    layer0->release(), avatar->release(), venue->release();
}

// The fade's alpha over the frames, seen through a plug-in.
class FadeProbe : public RenderPlugin
{
public:
    // Stores one alpha for each call and ignores the colour, so the length of the list is also the
    // number of frames on which the fade was drawn.
    void setFadeColour(float, float, float, float a) override { alphas.push_back(a); }
    std::vector<float> alphas;
};

TEST_F(RenderSystemUnit, TheFadeHoldsBlackThenThinsAndWaitsWhileTimeStands)
{
    Data::GameTime* time = Data::GameTime::getInstance();
    ASSERT_NE(time, nullptr);
    ASSERT_NE(time->_gameTime, nullptr);
    FadeProbe probe;
    GameRenderSystem& r = render();
    r.setPlugin(&probe);
    // A frame time of 0 stands for a paused game. Drawing the fade must then leave the remaining
    // count alone.
    time->_gameTime->_secondsDelta = 0;
    r.startFadeIn(5, 10);
    EXPECT_EQ(r.getFadeRemaining(), 15);
    r.drawFade();
    r.drawFade();
    EXPECT_EQ(r.getFadeRemaining(), 15) << "paused: the fade stays";
    time->_gameTime->_secondsDelta = 1.0f / 60;
    // The paused draws may have added alphas of their own, and the count below must start from
    // none.
    probe.alphas.clear();
    // Five draws more than the 15 frames of the fade, to show that a finished fade draws nothing.
    for (int i = 0; i < 20; ++i)
        r.drawFade();
    ASSERT_EQ(probe.alphas.size(), 15u);
    // The alpha is the remaining count over the fade length, held at 1. Remaining 15 to 10 give
    // six black frames, one more than the hold of 5, because 10 / 10 is still 1. Then 9 / 10
    // follows, down to 1 / 10 on the last frame.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(probe.alphas[size_t(i)], 1.0f) << i;
    for (int i = 6; i < 15; ++i)
        EXPECT_NEAR(probe.alphas[size_t(i)], float(15 - i) / 10, 1e-6) << i;
    // No thinning phase (a length of 0, or below 0 from a caller): black while it lasts.
    for (auto [hold, length, frames] : {std::tuple{3, 0, 3}, std::tuple{12, -10, 2}})
    {
        probe.alphas.clear();
        // The count is hold plus length even when the length is negative: 12 - 10 leaves 2 frames,
        // and 3 + 0 leaves 3. The alpha must not be divided by such a length.
        r.startFadeIn(hold, length);
        for (int i = 0; i < 20; ++i)
            r.drawFade();
        ASSERT_EQ(probe.alphas.size(), size_t(frames)) << hold << " " << length;
        for (float a : probe.alphas)
            EXPECT_FLOAT_EQ(a, 1.0f) << hold << " " << length;
    }
    r.setLoadFadeEnabled(false);
    // The earlier fades have run out, so a count above 0 could only come from this call.
    r.startFadeIn(5, 10);
    EXPECT_EQ(r.getFadeRemaining(), 0) << "load fades off: nothing armed";
    time->release();
}

TEST_F(RenderSystemUnit, SwitchingProgressiveDrawingRestartsItTwoFramesLater)
{
    GameRenderSystem& r = render();
    // Removes any set delay, so the index checked below depends on the switch itself.
    r.setProgressiveDelay(0);
    r.setProgressiveDraw(true);
    EXPECT_TRUE(r.isProgressiveDraw());
    // An index of -1 lies before the first step, which leaves room for the frames that pass before
    // the drawing restarts.
    EXPECT_EQ(r.getProgressIndex(), -1);
    EXPECT_EQ(r.getTargetFrameRate(), 40);
    // The frame is drawn in two parts: the scene pass ends with the compose layer and the final
    // pass begins at kLayerFinal.
    EXPECT_EQ(r.getLastScenePassLayer(), kLayerCompose);
    EXPECT_EQ(r.getFirstFinalPassLayer(), kLayerFinal);
    // Being below the last layer of the scene pass isn't enough to be drawn in it: the slide
    // composite is left out, while the downsample layer stays in.
    EXPECT_TRUE(r.isLayerSkippedInScenePass(kLayerSlideComposite));
    EXPECT_FALSE(r.isLayerSkippedInScenePass(kLayerDownsample));
}

} // namespace
