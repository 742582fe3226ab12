// The render system as the lighting managers' target on a real ES 2 device: an applied set's
// values reach the light group and the material parameter set, lit models get the lighting
// attributes, and the binding ends with the graphics.
#include <gtest/gtest.h>

#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/data/VenueData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/PostProcessing.h"
#include "game/presentation/RenderSystemShaders.h"
#include "game/presentation/RenderTargets.h"
#include "support_render_system.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace {

// Each test gets a render system with the lightmap enabled and a RenderTargets plug-in, but starts
// the graphics itself, so it can look at the state before start-up or choose the device first.
class GlRenderLighting : public Test::RenderSystemTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first; the lightmap switch and the plug-in must then be in place
        // before a test starts the graphics.
        RenderSystemTest::SetUp();
        systemData()._lightmapEnable = true;
        render().setPlugin(&targets);
    }
    void TearDown() override
    {
        // The render system was given a pointer to the targets member, so it is dropped here,
        // while that member still exists; members are destroyed only after TearDown.
        dropRender();
        RenderSystemTest::TearDown();
    }
    static void expectVec(const Math::kqVec4f& a, const Math::kqVec4f& b)
    {
        EXPECT_FLOAT_EQ(a.x, b.x);
        EXPECT_FLOAT_EQ(a.y, b.y);
        EXPECT_FLOAT_EQ(a.z, b.z);
        EXPECT_FLOAT_EQ(a.w, b.w);
    }
    // Searches by pointer identity, so an equal but separate attribute does not count. A null set
    // or null attribute answers false, so a true answer also proves that both exist.
    static bool holds(const Sg::kqAttrSet* set, const Core::kqObject* attr)
    {
        for (int32_t i = 0; set && attr && i < set->getAttrCount(); ++i)
            if (set->getAttr(i) == attr)
                return true;
        return false;
    }
    RenderTargets targets;
};

TEST_F(GlRenderLighting, AnAppliedSetReachesTheLightGroupAndTheMaterialLooks)
{
    // There is no lighting target until start-up has bound one; the same call must answer non-null
    // after it.
    EXPECT_EQ(getLightingTarget(), nullptr);
    VQ_START_RENDER_SYSTEM();
    ASSERT_NE(getLightingTarget(), nullptr);
    LightGroup* lights = render().getLightGroup();
    ASSERT_NE(lights, nullptr);
    ASSERT_TRUE(lights->isDynamicLightmapEnabled());
    PostProcessing* post = render().getPostProcessing();
    ASSERT_NE(post, nullptr);

    Data::LightDatum* datum = Data::LightDatum::instantiateFromPool(nullptr);
    // On this device the Prog colour and direction are the ones expected to arrive; the ES 1.1
    // test below fills the Fixed ones.
    datum->_avatarKeyColorProg = {0.5f, 0.25f, 0.125f, 1.0f};
    datum->_avatarKeyDirectionProg = {0.0f, 1.0f, 0.0f};
    datum->_avatarSilhouetteState = true;
    datum->_avatarSilhouetteColor = {1.0f, 0.0f, 0.0f, 1.0f};
    datum->_venueNewspaperState = true;
    datum->_avatarFillColor[2] = {0.1f, 0.2f, 0.3f, 1.0f};
    datum->_avatarIrradianceCoeff[3] = 0.75f;
    {
        // The block ends the manager's life before the checks, and the datum reference is released
        // too, so the values are read back from the light group and the post-processing constants
        // alone.
        LightingManager manager;
        manager.applyLighting(datum);
    }
    datum->release();

    auto* key = static_cast<Attrs::kqShaderConstantVector*>(lights->findConstant("vq_light_color_key"));
    ASSERT_NE(key, nullptr);
    expectVec(key->_data, Math::kqVec4f{0.5f, 0.25f, 0.125f, 1.0f});
    // The datum's direction has three components; it comes back as a four-component vector with w
    // 0.
    expectVec(lights->keyDirection(), Math::kqVec4f{0.0f, 1.0f, 0.0f, 0.0f});
    expectVec(lights->fillColor(2), Math::kqVec4f{0.1f, 0.2f, 0.3f, 1.0f});
    EXPECT_FLOAT_EQ(lights->irradianceCoefficient(3), 0.75f);
    auto flag = [&](int32_t c) {
        return static_cast<Attrs::kqShaderConstantBool*>(post->getConstant(c))->_data != 0;
    };
    EXPECT_TRUE(flag(PostProcessing::kAvatarSilhouetteEnabled));
    EXPECT_TRUE(flag(PostProcessing::kVenueNewspaperEnabled));
    // The set turned on the newspaper state for the venue only, so the avatar's flag staying off
    // shows that the two are not mixed up.
    EXPECT_FALSE(flag(PostProcessing::kAvatarNewspaperEnabled));
    expectVec(static_cast<Attrs::kqShaderConstantVector*>(post->getConstant(PostProcessing::kAvatarSilhouetteColor))->_data,
              Math::kqVec4f{1.0f, 0.0f, 0.0f, 1.0f});
}

TEST_F(GlRenderLighting, LitModelsTakeTheLightingAttributesWhileGraphicsAreUp)
{
    VQ_START_RENDER_SYSTEM();
    LightGroup* lights = render().getLightGroup();
    {
        // Both models live in this block, so they are gone before the graphics they took
        // attributes from are shut down.
        AnimatedModel avatar(nullptr);
        avatar.addAttrSet(true);
        // The avatar's: the lightmap texture and state (unit 1), then the light parameters.
        EXPECT_TRUE(holds(avatar.getAttrSet(), lights->lightmapTexture()));
        EXPECT_TRUE(holds(avatar.getAttrSet(), lights->parameters()));
        AnimatedModel venue(nullptr);
        venue.addAttrSet(false);
        // The venue model takes a single bind attribute for the lightmap and, unlike the avatar,
        // not the light parameters.
        EXPECT_TRUE(holds(venue.getAttrSet(), lights->venueLightmapBind()));
        EXPECT_FALSE(holds(venue.getAttrSet(), lights->parameters()));
    }
    render().shutdownGraphics();
    EXPECT_EQ(getLightingTarget(), nullptr);
    AnimatedModel after(nullptr);
    // With no lighting target bound, the model still gets its attribute set, but an empty one.
    after.addAttrSet(false);
    ASSERT_NE(after.getAttrSet(), nullptr);
    EXPECT_EQ(after.getAttrSet()->getAttrCount(), 0);
}

// ES 1.1: the fixed-function looks take the fixed colours and the silhouette colours.
TEST_F(GlRenderLighting, TheFixedFunctionLooksTakeTheAppliedSet)
{
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    // The device kind is chosen during start-up, so the flag is set just before it. It is cleared
    // before the assertion, because a failed ASSERT returns at once and would leave the flag on
    // for later tests.
    Core::kqCoreGetRegistry()->setBool("Gfx/@forceOpenGLES11", true);
    const bool up = render().initialiseGraphics();
    Core::kqCoreGetRegistry()->setBool("Gfx/@forceOpenGLES11", false);
    ASSERT_TRUE(up);
    ASSERT_TRUE(render().hasFixedFunction());
    AvatarShader* avatar = render().getAvatarShader();
    VenueShader* venue = render().getVenueShader();
    ASSERT_NE(avatar, nullptr);
    ASSERT_NE(venue, nullptr);
    // Checked before a set is applied: the newspaper factor comes from the system data, not from a
    // light datum.
    expectVec(avatar->_newspaperFactor, systemData()._newspaperFactor);

    Data::LightDatum* datum = Data::LightDatum::instantiateFromPool(nullptr);
    datum->_avatarKeyColorFixed = {0.5f, 0.5f, 0.25f, 1.0f};
    // The programmable key colour is black and the fixed one is {0.5, 0.5, 0.25}, so the check on
    // _lightColorKey fails if the wrong field is used.
    datum->_avatarKeyColorProg = {0.0f, 0.0f, 0.0f, 1.0f};
    datum->_avatarAmbientColorFixed = {0.125f, 0.125f, 0.125f, 1.0f};
    datum->_avatarKeyDirectionFixed = {1.0f, 0.0f, 0.0f};
    datum->_venueSilhouetteColor = {0.0f, 1.0f, 0.0f, 1.0f};
    {
        LightingManager manager;
        manager.applyLighting(datum);
    }
    datum->release();
    expectVec(avatar->_lightColorKey, Math::kqVec4f{0.5f, 0.5f, 0.25f, 1.0f});
    expectVec(avatar->_lightColorAmbient, Math::kqVec4f{0.125f, 0.125f, 0.125f, 1.0f});
    expectVec(avatar->_lightDirectionKey, Math::kqVec4f{1.0f, 0.0f, 0.0f, 0.0f});
    expectVec(venue->_silhouetteColor, Math::kqVec4f{0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_FALSE(venue->_lightingenable); // no venue lightmap in the set
    EXPECT_FALSE(venue->drawsVenueLightmap());
    // A set with a venue lightmap turns the venue look's unit 1 on; one without turns it off.
    Attrs::kqTextureAttr2* lightmap = Attrs::kqTextureAttr2::instantiateFromPool(nullptr);
    ASSERT_NE(lightmap, nullptr);
    // Set directly on the render system, without a manager. The texture attribute is never given
    // an image here: its presence alone switches the venue look.
    render().setVenueLightmap(lightmap);
    EXPECT_TRUE(render().hasVenueLightmap());
    EXPECT_TRUE(venue->drawsVenueLightmap());
    render().setVenueLightmap(nullptr);
    EXPECT_FALSE(venue->drawsVenueLightmap());
    lightmap->release();
    render().shutdownGraphics();
    // The look belongs to the running graphics, so the pointers fetched earlier must not be used
    // after shut-down.
    EXPECT_EQ(render().getAvatarShader(), nullptr);
}

} // namespace
