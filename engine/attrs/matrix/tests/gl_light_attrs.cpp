// Lights on the fixed-function device (OpenGL ES 1.1): made on the first apply, switched by
// light states (which make their light first), given back by reset.
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/gfx/device/tests/support_gl_device.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;

namespace
{
class GlLightAttrs : public Gfx::Test::GlDeviceTest
{
};
} // namespace

TEST_F(GlLightAttrs, ALightIsMadeOnceSentAndGivenBack)
{
    KQ_OPEN_GL_DEVICE_ES11();
    kqAttrsRegister();
    auto* light = kqLightAttr::instantiateFromPool(nullptr);
    light->_lightType = KQ_GFX_LIGHT_TYPE_SPOT;
    light->apply(device());
    ASSERT_NE(light->_lightId, -1);
    EXPECT_FALSE(light->_changed);
    const int32_t id = light->_lightId;
    light->setPosition(Math::kqVec3f{1, 2, 3});
    light->apply(device());
    EXPECT_EQ(light->_lightId, id);
    EXPECT_FALSE(light->_changed);
    light->reset();
    EXPECT_EQ(light->_lightId, -1);
    EXPECT_TRUE(light->_changed);

    auto* state = kqLightStateAttr::instantiateFromPool(nullptr);
    state->_light = light; // the state's reference
    state->_enabled = true;
    state->apply(device()); // makes the light first
    EXPECT_NE(light->_lightId, -1);
    state->release();
}
