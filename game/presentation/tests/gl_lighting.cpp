// The dynamic lightmap on a real ES 2 device: layer 0's attributes, the fill and irradiance
// lists and their setters, and the avatar lightmap's file and node across loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/PostProcessing.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Attrs;

namespace
{

class GlLighting : public Gfx::Test::GlDeviceTest
{
protected:
    void SetUp() override
    {
        Gfx::Test::GlDeviceTest::SetUp();
        kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        layer0 = Sg::kqAttrSet::instantiateFromPool(nullptr);
    }
    void TearDown() override
    {
        lights.shutdown();
        layer0->release();
        Gfx::Test::GlDeviceTest::TearDown();
    }
    // Files that load as empty directories, the names loaded and unloaded kept in order.
    LightmapFiles recordingFiles()
    {
        return {[this](const std::string& name) -> Core::kqObjectDirectory*
                {
                    loaded.push_back(name);
                    return Core::kqObjectDirectory::instantiateFromPool(nullptr);
                },
                [this](const std::string& name) { unloaded.push_back(name); }};
    }

    LightGroup lights;
    Sg::kqAttrSet* layer0 = nullptr;
    std::vector<std::string> loaded, unloaded;
};

} // namespace

TEST_F(GlLighting, TheDynamicLightmapFillsLayerZeroAndTheAvatarSamplesItOnUnitOne)
{
    KQ_OPEN_GL_DEVICE();
    lights.setup(device(), layer0, true, recordingFiles());
    ASSERT_TRUE(lights.isDynamicLightmapEnabled());
    ASSERT_NE(lights.lightmapTexture(), nullptr);
    EXPECT_EQ(lights.lightmapTexture()->_unitID, 1);
    // Surface bind, light parameters, depth off, depth writes off, the unit-2 set.
    ASSERT_EQ(layer0->getAttrCount(), 5);
    auto* surface = static_cast<kqSurfaceBindAttr*>(layer0->getAttr(0));
    ASSERT_NE(surface->_colorSurfaces[0], nullptr);
    EXPECT_EQ(surface->_colorSurfaces[0]->_width, 32);
    EXPECT_EQ(surface->_colorSurfaces[0]->_format, findRenderFormat("r8g8b8a8"));
    EXPECT_EQ(surface->_depthSurface, nullptr);
    EXPECT_EQ(layer0->getAttr(1), lights.parameters());
    EXPECT_EQ(layer0->getAttr(4), lights.lightmapParameters());
    kqShaderParametersAttr* unit2 = lights.lightmapParameters();
    EXPECT_EQ(unit2->_unitID, 2);
    const char* names[] = {"vq_matrix_modelview", "vq_light_direction_fill", "vq_light_color_fill",
                           "vq_light_coeff_irradiance", "vq_light_color_irradiance"};
    ASSERT_EQ(unit2->_dataList->getCount(), 5);
    for (int32_t c = 0; c < 5; ++c)
        EXPECT_STREQ((*unit2->_dataList)[c]->getNameOrNull(), names[c]);
    EXPECT_EQ(static_cast<kqShaderConstantBool*>(lights.findConstant("vq_dynamic_lightmap_enabled"))->_data, 1);
    // Initial entries, then each setter on entry 5; entry 6 is refused.
    EXPECT_FLOAT_EQ(lights.fillDirection(3).x, 1.0f);
    EXPECT_FLOAT_EQ(lights.fillColor(3).w, 1.0f);
    lights.setFillLightDirection(5, 0, 1, 0);
    lights.setFillLightColor(5, 0.5f, 0.25f, 0, 1);
    lights.setIrradianceCoefficient(5, 0.75f);
    lights.setIrradianceColor(5, 0.1f, 0.2f, 0.3f, 1);
    lights.setIrradianceCoefficient(6, 9.0f);
    EXPECT_FLOAT_EQ(lights.fillDirection(5).y, 1.0f);
    EXPECT_EQ(lights.fillDirection(5).w, 0.0f);
    EXPECT_FLOAT_EQ(lights.fillColor(5).y, 0.25f);
    EXPECT_FLOAT_EQ(lights.irradianceCoefficient(5), 0.75f);
    EXPECT_FLOAT_EQ(lights.irradianceColor(5).z, 0.3f);
    // The view matrix each frame, and the debug nodes into the overlay when asked.
    Math::kqMatrix44f view = Math::kqMatrix44fIdentity;
    view[12] = 4;
    auto* overlay = Sg::kqAttrSet::instantiateFromPool(nullptr);
    const float focus[3] = {0, 0, 1}, eye[3] = {0, 0, 1};
    lights.updateFrame(focus, eye, &view, true, overlay);
    EXPECT_FLOAT_EQ(lights.modelViewConstant()->_data[12], 4.0f);
    ASSERT_EQ(overlay->getChildCount(), 2);
    EXPECT_EQ(overlay->getChild(0), lights.lightmapDebugNode());
    EXPECT_EQ(overlay->getChild(1), lights.venueLightmapDebugNode());
    overlay->release();
    // The avatar: the lightmap's bind and state on unit 1, then the parameters.
    auto* avatar = Sg::kqAttrSet::instantiateFromPool(nullptr);
    lights.addLightingAttrs(avatar, true);
    ASSERT_EQ(avatar->getAttrCount(), 3);
    EXPECT_EQ(avatar->getAttr(0), lights.lightmapTexture());
    EXPECT_EQ(avatar->getAttr(1), lights.lightmapState());
    EXPECT_EQ(avatar->getAttr(2), lights.parameters());
    avatar->release();
}

// A second load replaces the first: layer 0 keeps one lightmap node, and the file before is
// unloaded by the name it was loaded under, whole (a 127-character copy of a longer name
// unloaded a file that was never loaded and left the real one behind).
TEST_F(GlLighting, ASecondLightmapReplacesTheFirstAndUnloadsItByItsWholeName)
{
    KQ_OPEN_GL_DEVICE();
    lights.setup(device(), layer0, true, recordingFiles());
    const std::string longName = "Venues/" + std::string(180, 'x') + "_lightmap.kqz";
    ASSERT_TRUE(lights.loadAvatarLightmap(longName));
    ASSERT_TRUE(lights.loadAvatarLightmap("Venues/stage_lightmap.kqz"));
    ASSERT_EQ(layer0->getChildCount(), 1);
    auto* node = static_cast<Sg::kqFxMaterialNode*>(layer0->getChild(0));
    EXPECT_TRUE(node->isOfType(Sg::kqFxMaterialNode::getClassMetaSafe()));
    EXPECT_STREQ(node->_materialInstance.getText().c_str(), LightGroup::kLightmapMaterial);
    EXPECT_EQ(node->getChildCount(), 1);
    ASSERT_EQ(unloaded.size(), 1u);
    EXPECT_EQ(unloaded[0], longName);
    // An empty name unloads and stops; an unsafe one is refused without a load.
    EXPECT_FALSE(lights.loadAvatarLightmap(""));
    EXPECT_EQ(layer0->getChildCount(), 0);
    EXPECT_FALSE(lights.loadAvatarLightmap("../outside.kqz"));
    EXPECT_EQ(loaded.size(), 2u);
    ASSERT_EQ(unloaded.size(), 2u);
    EXPECT_EQ(unloaded[1], "Venues/stage_lightmap.kqz");
    EXPECT_TRUE(lights.getAvatarLightmapFile().empty());
}
