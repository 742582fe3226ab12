// Post-processing on a real ES 2 device: the material constants as made, the scene target
// drawn into and shown on the window by layer 11's scene quad, and the fade node over it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/sg/material/kqMaterial.h"
#include "game/presentation/PostProcessing.h"
#include "support_layer_draw.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Attrs;

namespace
{

// Draws small scenes through PostProcessing on a live GL device and compares sampled pixels,
// attribute lists and golden pictures with fixed expectations. Each test opens the device, calls
// post.setup and only then asks post for its targets, bindings and nodes. The scene is drawn into
// the scene target, optionally passes through the chain layers, and is shown by a window layer
// that fillWindowLayer completes. Layers and attributes made by a test go through the base
// fixture's helpers, while those fetched from post stay with post, which TearDown shuts down after
// the held objects are released.
class GlPostProcessing : public Game::Test::LayerDrawTest
{
protected:
    // The order matters: the held layers refer to attributes and nodes of post, so they go first,
    // and the base fixture is torn down last. Two tests have already called post.shutdown() by
    // this point, so shutdown must tolerate a second call.
    void TearDown() override
    {
        releaseHeld();
        post.shutdown();
        Game::Test::LayerDrawTest::TearDown();
    }

    // The scene target cleared blue with a green quad over its top half.
    Sg::kqAttrSet* blueSceneWithGreenTop()
    {
        // Needs a successful post.setup beforehand, because the binding appended next comes from
        // post.
        Sg::kqAttrSet* scene = layer(320, 480);
        // The target binding goes ahead of the clear so that the blue lands in the scene target
        // and not in whatever was bound before.
        scene->appendAttr(post.getSceneTargetBinding());
        scene->appendAttr(clear(0.0f, 0.0f, 1.0f));
        scene->appendAttr(untextured());
        auto* green = keep(kqColorAttr::instantiateFromPool(nullptr));
        green->_color = Math::kqVec4f{0, 1, 0, 1};
        scene->appendAttr(green);
        // The quad spans rows 0 to 240 of 480, so a sample at y = 100 must be green and one at y =
        // 380 must be blue. The tests below rely on these two rows to tell an upright picture from
        // a flipped one.
        scene->appendChild(keep(createScreenQuad(device(), 0, 0, 320, 240, 1, 1)));
        return scene;
    }

    void expectGolden(std::vector<uint8_t> frame, const char* name) { Game::Test::expectGoldenFrame(std::move(frame), name); }

    PostProcessing post;
};

} // namespace

TEST_F(GlPostProcessing, TheMaterialParameterSetHoldsItsNineConstantsInOrderOnUnit3)
{
    KQ_OPEN_GL_DEVICE();
    PostProcessingSettings settings;
    // These values differ from the ones passed to updateConstants further down, so the second
    // round of checks cannot pass on leftovers from setup.
    settings.bloomEnable = true;
    settings.bloomThreshold = 0.45f;
    settings.newspaperFactor = {0.5f, 0.6f, 0.7f, 1.0f};
    ASSERT_TRUE(post.setup(device(), settings));
    kqShaderParametersAttr* set = post.getMaterialParameters();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->_unitID, 3);
    ASSERT_EQ(set->_dataList->getCount(), PostProcessing::kConstantCount);
    // One entry per constant, in slot order. The loop below indexes this table up to
    // kConstantCount, so a constant added to the set needs an entry here too.
    const Core::kqMetaObject* kinds[] = {
        kqShaderConstantBool::getClassMetaSafe(),   kqShaderConstantBool::getClassMetaSafe(),
        kqShaderConstantBool::getClassMetaSafe(),   kqShaderConstantVector::getClassMetaSafe(),
        kqShaderConstantBool::getClassMetaSafe(),   kqShaderConstantVector::getClassMetaSafe(),
        kqShaderConstantBool::getClassMetaSafe(),   kqShaderConstantVector::getClassMetaSafe(),
        kqShaderConstantFloat::getClassMetaSafe()};
    for (int32_t c = 0; c < PostProcessing::kConstantCount; ++c)
    {
        kqShaderConstantData* data = (*set->_dataList)[c];
        EXPECT_STREQ(data->getNameOrNull(), PostProcessing::constantName(c));
        // The static_casts below depend on these kinds: a slot holding another type would be read
        // through the wrong class.
        EXPECT_EQ(data->getMeta(), kinds[c]) << PostProcessing::constantName(c);
    }
    EXPECT_EQ(static_cast<kqShaderConstantBool*>(post.getConstant(PostProcessing::kBloomEnabled))->_data, 1);
    EXPECT_FLOAT_EQ(static_cast<kqShaderConstantFloat*>(post.getConstant(PostProcessing::kBloomThreshold))->_data, 0.45f);
    // The four components are all different, so reading 0.6 from y also shows that the vector was
    // not shifted or reordered.
    EXPECT_FLOAT_EQ(static_cast<kqShaderConstantVector*>(post.getConstant(PostProcessing::kNewspaperFactor))->_data.y,
                    0.6f);
    post.setVenueSilhouetteColor(0.1f, 0.2f, 0.3f, 0.4f);
    post.setAvatarNewspaperEnabled(true);
    // Replaces the bloom switch and threshold given to setup: true becomes false and 0.45 becomes
    // 0.25. The silhouette and newspaper values are read only after this call, so the test does
    // not depend on which call writes them into the constants.
    post.updateConstants(false, 0.25f);
    EXPECT_FLOAT_EQ(static_cast<kqShaderConstantVector*>(post.getConstant(PostProcessing::kVenueSilhouetteColor))->_data.z,
                    0.3f);
    EXPECT_EQ(static_cast<kqShaderConstantBool*>(post.getConstant(PostProcessing::kAvatarNewspaperEnabled))->_data, 1);
    EXPECT_EQ(static_cast<kqShaderConstantBool*>(post.getConstant(PostProcessing::kBloomEnabled))->_data, 0);
    EXPECT_FLOAT_EQ(static_cast<kqShaderConstantFloat*>(post.getConstant(PostProcessing::kBloomThreshold))->_data, 0.25f);
}

TEST_F(GlPostProcessing, TheSceneTargetIsSixteenBitColourWithDepthAndRendersIntoItsTexture)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(post.setup(device(), PostProcessingSettings{}));
    kqSurfaceBindAttr* bind = post.getSceneTargetBinding();
    // The binding and both surfaces are asserted rather than expected, since the lines below
    // dereference them.
    ASSERT_NE(bind, nullptr);
    ASSERT_NE(bind->_colorSurfaces[0], nullptr);
    ASSERT_NE(bind->_depthSurface, nullptr);
    EXPECT_EQ(bind->_colorSurfaces[0]->_format, findRenderFormat("r5g6b5"));
    EXPECT_EQ(bind->_depthSurface->_format, findRenderFormat("d16"));
    EXPECT_EQ(bind->_colorSurfaces[0]->_width, 320);
    EXPECT_EQ(bind->_colorSurfaces[0]->_height, 480);
    // The colour surface and the texture attribute must share one GL texture. Otherwise the scene
    // would be drawn into one image while the window quad sampled another.
    EXPECT_EQ(bind->_colorSurfaces[0]->_texHandle, post.getSceneTargetTexture()->_texture->peekTextureHandle());
    EXPECT_EQ(post.getSceneTargetTexture()->_unitID, 0);
}

// The scene target is cleared blue with a green quad over its top half; layer 11 shows it on
// the window the right way up, and the fade node at half alpha over it halves it.
TEST_F(GlPostProcessing, LayerElevenShowsTheSceneTargetUprightAndTheFadeDarkensIt)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(post.setup(device(), PostProcessingSettings{}));
    Sg::kqAttrSet* scene = blueSceneWithGreenTop();
    // The window is cleared magenta first: it shows wherever the scene quad would miss.
    Sg::kqAttrSet* windowLayer = layer(320, 480);
    // The window is bound before the clear, as otherwise the magenta would go into the scene
    // target that the previous layer left bound.
    windowLayer->appendAttr(window());
    windowLayer->appendAttr(clear(1.0f, 0.0f, 1.0f));
    post.fillWindowLayer(windowLayer, device());
    ASSERT_EQ(windowLayer->getChildCount(), 1);
    // This sample and the next form a pair: a vertically flipped quad would swap green and blue
    // and fail both.
    expectNear(draw({scene, windowLayer}, 160, 100), {0, 255, 0});
    expectNear(draw({scene, windowLayer}, 160, 380), {0, 0, 255});
    // One pixel in from the left edge and one up from the bottom row, 479. A quad that fell short
    // of the corner would show magenta here.
    expectNear(draw({scene, windowLayer}, 1, 478), {0, 0, 255});

    // No target and no clear are appended to this layer, so it blends over the picture the window
    // layer has just drawn.
    Sg::kqAttrSet* overlay = layer(320, 480);
    auto* blend = keep(kqBlendFunctionAttr::instantiateFromPool(nullptr));
    blend->_src = Gfx::KQ_GFX_BLENDING_FUNCTION(4), blend->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION(5);
    overlay->appendAttr(blend);
    post.setFadeColour({0, 0, 0, 0.5f});
    // The node belongs to post, so it is not passed to keep().
    overlay->appendChild(post.getFadeNode());
    // The fade is black and adds nothing itself; half of the colour below remains: 255 * 0.5 =
    // 127.5, expected as 128.
    expectNear(draw({scene, windowLayer, overlay}, 160, 100), {0, 128, 0});
    expectNear(draw({scene, windowLayer, overlay}, 318, 470), {0, 0, 128});
}

// The same frame as a golden picture: the green top half and blue bottom half of the scene
// target on the window under a fade of alpha 0.5 (tests/golden/fade_half.png, within 2 per
// channel; VYX_GOLDEN_UPDATE=1 writes it).
TEST_F(GlPostProcessing, TheHalfFadeOverTheSceneMatchesItsGolden)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_TRUE(post.setup(device(), PostProcessingSettings{}));
    Sg::kqAttrSet* scene = blueSceneWithGreenTop();
    Sg::kqAttrSet* windowLayer = layer(320, 480);
    // No magenta clear is needed here, since the scene quad covers the whole window and the golden
    // compares the full frame.
    windowLayer->appendAttr(window());
    post.fillWindowLayer(windowLayer, device());
    Sg::kqAttrSet* overlay = layer(320, 480);
    auto* blend = keep(kqBlendFunctionAttr::instantiateFromPool(nullptr));
    blend->_src = Gfx::KQ_GFX_BLENDING_FUNCTION(4), blend->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION(5);
    overlay->appendAttr(blend);
    overlay->appendAttr(post.getDepthOff()); // as layer 12: the window's depth holds anything
    post.setFadeColour({0, 0, 0, 0.5f});
    overlay->appendChild(post.getFadeNode());
    expectGolden(drawFrame({scene, windowLayer, overlay}), "fade_half.png");
}

// The chain with its three materials bound (plain ones here: no technique, so each draws its
// quad as it is): layers 7-10 carry the table's attributes, the blur offsets step by the blur
// width, and layer 11 shows the compose target, which holds the scene the right way up.
TEST_F(GlPostProcessing, WithItsMaterialsTheChainComposesTheSceneThatLayerElevenShows)
{
    KQ_OPEN_GL_DEVICE();
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    ASSERT_NE(handles, nullptr);
    std::vector<Sg::kqFxMaterial*> materials;
    for (const char* name : {"downsample", "blur", "compose"})
    {
        materials.push_back(keep(Sg::kqFxMaterial::instantiateFromPool(nullptr)));
        // The materials are registered by name before post.setup runs; in the test that registers
        // none, materialsBound() is false after setup.
        handles->add(materials.back(), Core::kqHandleName(Core::kqName("postprocess"), Core::kqName(name)), false);
    }
    PostProcessingSettings settings;
    // With this switch off there are no blur targets or offset sets, as the last test shows.
    settings.postEffectsEnable = true;
    ASSERT_TRUE(post.setup(device(), settings));
    ASSERT_NE(post.getComposeTarget(), nullptr);
    EXPECT_EQ(post.getComposeTargetBinding()->_depthSurface, nullptr);
    // Blur target A is read in two places: on unit 1 by the compose layer, beside the scene on
    // unit 0, and on unit 0 by the first blur pass, as its input. Two attributes therefore wrap
    // the same texture, which the checks below confirm.
    EXPECT_EQ(post.getBlurTargetA()->_unitID, 1);
    EXPECT_EQ(post.getBlurTargetAUnit0()->_unitID, 0);
    EXPECT_EQ(post.getBlurTargetAUnit0()->_texture, post.getBlurTargetA()->_texture);
    EXPECT_EQ(post.getBlurTargetB()->_unitID, 0);
    // The blur targets are a quarter of the scene in each direction: 320 / 4 = 80 and 480 / 4 =
    // 120.
    EXPECT_EQ(post.getBlurTargetABinding()->_colorSurfaces[0]->_width, 80);
    EXPECT_EQ(post.getBlurTargetBBinding()->_colorSurfaces[0]->_height, 120);
    EXPECT_NE(post.getBlurTargetBBinding()->_depthSurface, nullptr);
    struct Offsets
    {
        int32_t unit;
        Math::kqVec4f value;
    };
    // The xy pair holds one step and the zw pair two: 1/80 = 0.0125 and 2/80 = 0.025. Entry 0
    // steps horizontally and entry 1 vertically. The vertical step is also 1/80, which is 1.5 rows
    // of the 120-row target.
    const Offsets offsets[2] = {{4, {1.0f / 80, 0, 2.0f / 80, 0}}, {5, {0, 1.0f / 80, 0, 2.0f / 80}}};
    for (int32_t v = 0; v < 2; ++v)
    {
        kqShaderParametersAttr* set = post.getBlurOffsets(v);
        ASSERT_NE(set, nullptr);
        // The sets use units 4 and 5, apart from the material parameters on unit 3, because a blur
        // layer carries both kinds at once.
        EXPECT_EQ(set->_unitID, offsets[v].unit);
        ASSERT_EQ(set->_dataList->getCount(), 1);
        auto* c = static_cast<kqShaderConstantVector*>((*set->_dataList)[0]);
        EXPECT_STREQ(c->getNameOrNull(), "vq_blur_texel_offset");
        EXPECT_FLOAT_EQ(c->_data.x, offsets[v].value.x);
        EXPECT_FLOAT_EQ(c->_data.y, offsets[v].value.y);
        EXPECT_FLOAT_EQ(c->_data.z, offsets[v].value.z);
        EXPECT_FLOAT_EQ(c->_data.w, offsets[v].value.w);
    }

    Sg::kqAttrSet* scene = blueSceneWithGreenTop();
    // Layers 7 to 10 in order, each the size of the target it draws into: three at blur size, then
    // compose at full size.
    Sg::kqAttrSet* const chain[4] = {layer(80, 120), layer(80, 120), layer(80, 120), layer(320, 480)};
    // The passes alternate targets so that none samples the texture it is writing: scene to A, A
    // to B, B back to A, then scene and A to the compose target.
    post.fillChainLayers(chain, device());
    ASSERT_TRUE(post.isChainLive());
    // Each layer: its three layer attributes, then the table's.
    const std::vector<kqAttr*> want[4] = {
        {post.getBlurTargetABinding(), post.getDepthOff(), post.getDepthWriteOff(), post.getSceneTargetTexture(),
         post.getTextureUnit0On(), post.getMaterialParameters()},
        {post.getBlurTargetBBinding(), post.getBlurTargetAUnit0(), post.getTextureUnit0On(), post.getDepthOff(),
         post.getDepthWriteOff(), post.getMaterialParameters(), post.getBlurOffsets(0)},
        {post.getBlurTargetABinding(), post.getBlurTargetB(), post.getTextureUnit0On(), post.getDepthOff(),
         post.getDepthWriteOff(), post.getMaterialParameters(), post.getBlurOffsets(1)},
        {post.getComposeTargetBinding(), post.getSceneTargetTexture(), post.getTextureUnit0On(), post.getDepthOff(),
         post.getDepthWriteOff(), post.getMaterialParameters(), post.getBlurTargetA(), post.getTextureUnit1On()}};
    // Both blur layers share one material node; what makes one horizontal and the other vertical
    // is the offset set in their attribute lists.
    const int32_t children[4] = {PostProcessing::kDownsample, PostProcessing::kBlur, PostProcessing::kBlur,
                                 PostProcessing::kCompose};
    for (int32_t k = 0; k < 4; ++k)
    {
        // The count is exact, so an extra attribute fails as well as a missing one: layer 7 has 3
        // + 6 = 9 and layer 10 has 3 + 8 = 11. It is asserted because the loop below reads by
        // index.
        ASSERT_EQ(chain[k]->getAttrCount(), int32_t(3 + want[k].size())) << "layer " << 7 + k;
        for (size_t a = 0; a < want[k].size(); ++a)
            EXPECT_EQ(chain[k]->getAttr(int32_t(3 + a)), want[k][a]) << "layer " << 7 + k << " attribute " << a;
        ASSERT_EQ(chain[k]->getChildCount(), 1);
        EXPECT_EQ(chain[k]->getChild(0), post.getMaterialNode(children[k]));
    }
    Sg::kqAttrSet* windowLayer = layer(320, 480);
    windowLayer->appendAttr(window());
    windowLayer->appendAttr(clear(1.0f, 0.0f, 1.0f));
    post.fillWindowLayer(windowLayer, device());
    // Slots 0 to 2 are the layer's own attributes, 3 is the window binding and 4 the clear, so 5
    // is the first one fillWindowLayer appended.
    EXPECT_EQ(windowLayer->getAttr(5), post.getComposeTarget());
    // The layers must be drawn in chain order, since each pass reads what an earlier one has
    // written.
    expectNear(draw({scene, chain[0], chain[1], chain[2], chain[3], windowLayer}, 160, 100), {0, 255, 0});
    expectNear(draw({scene, chain[0], chain[1], chain[2], chain[3], windowLayer}, 160, 380), {0, 0, 255});
    // Layers 7-11 one after another as a picture: the scene through the downsample, both blur
    // passes and the compose (tests/golden/post_chain.png).
    expectGolden(drawFrame({scene, chain[0], chain[1], chain[2], chain[3], windowLayer}), "post_chain.png");
    // post lets go of the materials before their names are taken out of the handle manager. The
    // unbinding matters beyond this test: the next one expects to find no such materials.
    post.shutdown();
    for (Sg::kqFxMaterial* m : materials)
        handles->unbindObject(m);
}

// Without the materials (no "Materials/postprocess.kqz" here) the chain stays out: layers 7-10
// keep their own attributes and layer 11 shows the scene target, as in the first form.
TEST_F(GlPostProcessing, WithoutItsMaterialsTheChainStaysOutAndLayerElevenShowsTheSceneTarget)
{
    KQ_OPEN_GL_DEVICE();
    PostProcessingSettings settings;
    settings.postEffectsEnable = true;
    // Missing materials do not make setup fail; they only keep the chain from going live.
    ASSERT_TRUE(post.setup(device(), settings));
    EXPECT_FALSE(post.materialsBound());
    Sg::kqAttrSet* const chain[4] = {layer(80, 120), layer(80, 120), layer(80, 120), layer(320, 480)};
    post.fillChainLayers(chain, device());
    EXPECT_FALSE(post.isChainLive());
    for (Sg::kqAttrSet* l : chain)
    {
        // The three attributes are those a layer starts with, so fillChainLayers has appended
        // nothing.
        EXPECT_EQ(l->getAttrCount(), 3);
        EXPECT_EQ(l->getChildCount(), 0);
    }
    Sg::kqAttrSet* windowLayer = layer(320, 480);
    windowLayer->appendAttr(window());
    post.fillWindowLayer(windowLayer, device());
    // This layer has no clear, so the first attribute from fillWindowLayer sits at 4 rather than
    // 5.
    EXPECT_EQ(windowLayer->getAttr(4), post.getSceneTargetTexture());
    Sg::kqAttrSet* scene = blueSceneWithGreenTop();
    expectNear(draw({scene, windowLayer}, 160, 100), {0, 255, 0});
}

// Post effects off: no blur targets or offsets, and layer 10 composes the scene alone.
TEST_F(GlPostProcessing, WithPostEffectsOffOnlyTheComposeLayerIsFilled)
{
    KQ_OPEN_GL_DEVICE();
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    std::vector<Sg::kqFxMaterial*> materials;
    for (const char* name : {"downsample", "blur", "compose"})
    {
        materials.push_back(keep(Sg::kqFxMaterial::instantiateFromPool(nullptr)));
        handles->add(materials.back(), Core::kqHandleName(Core::kqName("postprocess"), Core::kqName(name)), false);
    }
    // Default settings leave post effects off, so the blur and downsample materials are registered
    // but their layers stay empty.
    ASSERT_TRUE(post.setup(device(), PostProcessingSettings{}));
    EXPECT_EQ(post.getBlurTargetA(), nullptr);
    EXPECT_EQ(post.getBlurTargetB(), nullptr);
    EXPECT_EQ(post.getBlurOffsets(0), nullptr);
    Sg::kqAttrSet* const chain[4] = {layer(80, 120), layer(80, 120), layer(80, 120), layer(320, 480)};
    post.fillChainLayers(chain, device());
    // Live here means that the compose layer is filled; the blur passes are not required for it.
    EXPECT_TRUE(post.isChainLive());
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(chain[k]->getChildCount(), 0);
    // Six attributes against eight in the full chain, whose list also has blur target A and the
    // switch for texture unit 1. Here no blur target exists to be read.
    EXPECT_EQ(chain[3]->getAttrCount(), 3 + 6);
    Sg::kqAttrSet* windowLayer = layer(320, 480);
    windowLayer->appendAttr(window());
    post.fillWindowLayer(windowLayer, device());
    Sg::kqAttrSet* scene = blueSceneWithGreenTop();
    // Layers 7 to 9 are left out of the draw, so the compose layer has to produce the picture from
    // the scene target alone.
    expectNear(draw({scene, chain[3], windowLayer}, 160, 100), {0, 255, 0});
    expectNear(draw({scene, chain[3], windowLayer}, 160, 380), {0, 0, 255});
    // Same order as in the full chain test: shut post down first, then unregister the materials.
    post.shutdown();
    for (Sg::kqFxMaterial* m : materials)
        handles->unbindObject(m);
}
