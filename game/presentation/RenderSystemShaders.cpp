/*
 * Turns on/off constants held by the device into fixed-function texture, light and colour state.
 * In both shaders, configure looks up the handles of the newspaper and silhouette switches, and
 * apply reads their present values through isShaderConstantOn and sets the state to match. The
 * avatar shader also owns two device lights, made in configure and deleted in userRelease, so
 * configure has to come before a lit apply. Colours, factors and directions are plain fields read
 * in apply, so a changed value shows at the next one.
 */
#include "game/presentation/RenderSystemShaders.h"

#include <GLES/gl.h>

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/device/constants/kqGlCalls.h"
#include "engine/gfx/device/constants/kqRenderStateEnums.h"
#include "game/presentation/Lighting.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Game
{

using Math::kqVec3f;
using Math::kqVec4f;

KQ_IMPLEMENT_CLASS(AvatarShader)
KQ_FIELDS(AvatarShader)
{
    // -1 stands for no handle; isShaderConstantOn answers false for it, so before configure both
    // looks are off.
    const int32_t none = -1;
    KQ_FIELD(_newspaperEnableConstant).setDefault(none);
    KQ_FIELD(_newspaperFactor).setDefault(kqVec4f{0.3f, 0.59f, 0.11f, 1.0f});
    KQ_FIELD(_silhouetteEnableConstant).setDefault(none);
    KQ_FIELD(_silhouetteColor).setDefault(kqVec4f{0.0f, 0.0f, 0.0f, 1.0f});
    KQ_FIELD(_lightDirectionKey).setDefault(kqVec4f{0.0f, 0.0f, -1.0f, 0.0f});
    KQ_FIELD(_lightDirectionRim).setDefault(kqVec4f{0.0f, 0.0f, 1.0f, 0.0f});
    KQ_FIELD(_lightColorKey).setDefault(kqVec4f{1.0f, 1.0f, 1.0f, 1.0f});
    // apply gives the rim light only a specular colour, so this black default adds nothing until a
    // colour is set.
    KQ_FIELD(_lightColorRim).setDefault(kqVec4f{0.0f, 0.0f, 0.0f, 1.0f});
    KQ_FIELD(_lightColorAmbient).setDefault(kqVec4f{0.0f, 0.0f, 0.0f, 1.0f});
    KQ_FIELD(_configured).persistent(false);
    // The handles name lights of the running device, so they are not persistent; userRelease skips
    // an entry that is -1.
    KQ_FIELD(_lightHandles).persistent(false).get()->setDefaultAll(none);
}

KQ_IMPLEMENT_CLASS(VenueShader)
KQ_FIELDS(VenueShader)
{
    const int32_t none = -1;
    KQ_FIELD(_lightingenable);
    KQ_FIELD(_newspaperEnableConstant).setDefault(none);
    KQ_FIELD(_newspaperFactor).setDefault(kqVec4f{0.3f, 0.59f, 0.11f, 1.0f});
    KQ_FIELD(_silhouetteEnableConstant).setDefault(none);
    KQ_FIELD(_silhouetteColor).setDefault(kqVec4f{0.0f, 0.0f, 0.0f, 1.0f});
}

bool isShaderConstantOn(Gfx::kqBaseVisualContext* device, int32_t handle)
{
    Gfx::kqShaderConstantHelper* helper = device && handle != -1 ? device->getShaderConstantHelper() : nullptr;
    const Gfx::kqVCConstant* c = helper ? helper->getConstant(handle) : nullptr;
    if (!c || !c->_value)
        return false;
    uint32_t word = 0;
    // The raw bits are tested, not a number: integer 1 and float 1.0 (0x3F800000) both count as
    // on, and so would float -0.0 (0x80000000).
    std::memcpy(&word, c->_value, sizeof word);
    return word != 0;
}

namespace
{

// Gives -1 without a device or helper, which isShaderConstantOn accepts, so callers need no check
// of their own.
int32_t constantHandle(Gfx::kqBaseVisualContext* device, const char* name)
{
    Gfx::kqShaderConstantHelper* helper = device ? device->getShaderConstantHelper() : nullptr;
    return helper ? helper->getConstantHandle(Core::kqStringRef(name)) : -1;
}

// Texture unit 0's environment: the newspaper DOT3 combine with the factor as the constant
// colour, or plain modulate. The unit that was active is active again afterwards (the
// device keeps its own idea of it).
void setUnit0Environment(bool newspaper, const kqVec4f& factor)
{
    const Gfx::kqGlCalls& gl = Gfx::kqGl();
    using GetIntegerv = void (*)(GLenum, GLint*);
    // Looked up on the first call and kept, even if null; without it, unit 0 is taken as the
    // active one.
    static const auto getIntegerv = reinterpret_cast<GetIntegerv>(vxg::getProcAddress("glGetIntegerv"));
    GLint active = GL_TEXTURE0;
    if (getIntegerv)
        getIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.activeTexture(GL_TEXTURE0);
    if (newspaper)
    {
        const GLfloat colour[4] = {factor.x, factor.y, factor.z, factor.w};
        gl.texEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
        // DOT3 yields 4 * sum((texel - 0.5) * (factor - 0.5)), clamped to 0..1, in red, green and
        // blue alike. A factor component of 0.5 therefore drops its channel, while texel 1 with
        // factor 1 adds 4 * 0.5 * 0.5 = 1. Alpha follows the unit's own alpha combine, not set
        // here. The combine settings stay in the unit but have no effect once the mode is
        // modulate.
        gl.texEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_COMBINE));
        gl.texEnvf(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLfloat(GL_DOT3_RGB));
        gl.texEnvf(GL_TEXTURE_ENV, GL_SRC0_RGB, GLfloat(GL_TEXTURE));
        gl.texEnvf(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GLfloat(GL_SRC_COLOR));
        gl.texEnvf(GL_TEXTURE_ENV, GL_SRC1_RGB, GLfloat(GL_CONSTANT));
        gl.texEnvf(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GLfloat(GL_SRC_COLOR));
    }
    else
        gl.texEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_MODULATE));
    gl.activeTexture(GLenum(active));
}

// Drops w and flips the direction: the default key z of -1 reaches the device as 1.
kqVec3f negated(const kqVec4f& v) { return kqVec3f{-v.x, -v.y, -v.z}; }

} // namespace

void AvatarShader::configure(Gfx::kqVisualContext* device)
{
    if (!device)
        return;
    // Entry 0 becomes the key light and entry 1 the rim light, the order apply relies on.
    for (int32_t& light : _lightHandles)
        light = device->createLight(Gfx::KQ_GFX_LIGHT_TYPE_DIRECTIONAL);
    _newspaperEnableConstant = constantHandle(device, "vq_avatar_newspaper_enabled");
    _silhouetteEnableConstant = constantHandle(device, "vq_avatar_silhouette_enabled");
    _configured = true;
}

void AvatarShader::userRelease()
{
    // No device is passed in or stored, so the current one is asked to delete the lights.
    if (_configured)
        if (Gfx::kqBaseVisualContext* device = Gfx::kqBaseVisualContext::getCurrent())
            for (int32_t& light : _lightHandles)
                if (light != -1)
                    device->deleteLight(light), light = -1;
    _configured = false;
    Gfx::kqOglShader::userRelease();
}

void AvatarShader::apply(Gfx::kqVisualContext* device)
{
    if (!device)
        return;
    // Comes before the lighting test so that newspaper also works on unlit draws.
    setUnit0Environment(isShaderConstantOn(device, _newspaperEnableConstant), _newspaperFactor);
    if (!isShaderConstantOn(device, constantHandle(device, "kq_lighting_enabled")))
        return;
    device->setColorMaterial(Gfx::KQ_GFX_MATERIAL_COMPONENT_NONE);
    device->setMaterialSpecularState(true);
    device->setMaterial(kqVec4f{1, 1, 1, 1}, kqVec4f{1, 1, 1, 1}, kqVec4f{1, 1, 1, 1}, kqVec4f{0, 0, 0, 1}, 0.3f);
    const int32_t key = _lightHandles[0], rim = _lightHandles[1];
    if (isShaderConstantOn(device, _silhouetteEnableConstant))
    {
        device->setTextureStageState(0, false);
        // Ambient and diffuse share one colour; with the default black both terms are zero,
        // whatever direction the key light was left with.
        device->setLightAmbient(key, _silhouetteColor);
        device->setLightDiffuse(key, _silhouetteColor);
        device->setLightSpecular(key, kqVec4f{0, 0, 0, 1});
        device->setLightState(key, true);
        // An earlier normal apply leaves the rim light on, and its specular would show on the
        // silhouette.
        device->setLightState(rim, false);
        return;
    }
    // The key light carries all the ambient and diffuse light, the rim light only specular, so
    // ambient is not counted twice.
    device->setLightAmbient(key, _lightColorAmbient);
    device->setLightDiffuse(key, _lightColorKey);
    device->setLightSpecular(key, kqVec4f{0, 0, 0, 1});
    device->setLightDirection(key, negated(_lightDirectionKey));
    device->setLightState(key, true);
    device->setLightAmbient(rim, kqVec4f{0, 0, 0, 1});
    device->setLightDiffuse(rim, kqVec4f{0, 0, 0, 1});
    device->setLightSpecular(rim, _lightColorRim);
    device->setLightDirection(rim, negated(_lightDirectionRim));
    device->setLightState(rim, true);
}

void VenueShader::configure(Gfx::kqVisualContext* device)
{
    _newspaperEnableConstant = constantHandle(device, "vq_venue_newspaper_enabled");
    _silhouetteEnableConstant = constantHandle(device, "vq_venue_silhouette_enabled");
}

void VenueShader::apply(Gfx::kqVisualContext* device)
{
    if (!device)
        return;
    setUnit0Environment(isShaderConstantOn(device, _newspaperEnableConstant), _newspaperFactor);
    if (isShaderConstantOn(device, _silhouetteEnableConstant))
    {
        device->setTextureStageState(0, false);
        device->setColor(_silhouetteColor);
    }
    else
        device->setColor(isShaderConstantOn(device, constantHandle(device, "kq_texture_enabled")) ? kqVec4f{1, 1, 1, 1}
                                                                                                  : kqVec4f{0, 0, 0, 1});
    // Written on or off at every apply that has a device, so an earlier draw's lightmap setting
    // does not carry over.
    device->setTextureStageState(1, drawsVenueLightmap());
}

bool VenueShader::drawsVenueLightmap() const
{
    // The source is asked anew each time, after the null test, so a lightmap that comes or goes
    // counts from the next apply.
    return _lightingenable && _lightmapSource && _lightmapSource->hasVenueLightmap();
}

} // namespace Vyx::Game
