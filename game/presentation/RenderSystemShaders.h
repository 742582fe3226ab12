#pragma once
// The avatar's and the venue's fixed-function looks (OpenGL ES 1.1): two shader objects that
// the render system registers with the device under "avatarPS" and "venuePS", used in place
// of the programs that name those entry points. "Newspaper" is a tinted monochrome (a DOT3
// combine of the texture with the factor), "silhouette" a flat colour; both switch on the
// material parameter set's constants. Their parameters bind by name to the fields below.
#include <cstdint>

#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Game
{

class LightGroup;

class AvatarShader : public Gfx::kqOglShader
{
    KQ_DECLARE_CLASS(AvatarShader, Gfx::kqOglShader)
public:
    int32_t _newspaperEnableConstant;
    Math::kqVec4f _newspaperFactor;
    int32_t _silhouetteEnableConstant;
    Math::kqVec4f _silhouetteColor;
    Math::kqVec4f _lightDirectionKey;
    Math::kqVec4f _lightDirectionRim;
    Math::kqVec4f _lightColorKey;
    Math::kqVec4f _lightColorRim;
    Math::kqVec4f _lightColorAmbient;
    bool _configured;
    int32_t _lightHandles[2]; // key light, rim light

    void userRelease() override;
    void configure(Gfx::kqVisualContext* device) override;
    void apply(Gfx::kqVisualContext* device) override;

    // The lighting manager's values (decision 1081): directions as given, w 0.
    void setNewspaperFactor(const Math::kqVec4f& factor) { _newspaperFactor = factor; }
    void setSilhouetteColor(float r, float g, float b, float a) { _silhouetteColor = {r, g, b, a}; }
    void setKeyLightDirection(float x, float y, float z) { _lightDirectionKey = {x, y, z, 0}; }
    void setRimLightDirection(float x, float y, float z) { _lightDirectionRim = {x, y, z, 0}; }
    void setKeyLightColor(float r, float g, float b, float a) { _lightColorKey = {r, g, b, a}; }
    void setRimLightColor(float r, float g, float b, float a) { _lightColorRim = {r, g, b, a}; }
    void setAmbientLightColor(float r, float g, float b, float a) { _lightColorAmbient = {r, g, b, a}; }
};

class VenueShader : public Gfx::kqOglShader
{
    KQ_DECLARE_CLASS(VenueShader, Gfx::kqOglShader)
public:
    bool _lightingenable;
    int32_t _newspaperEnableConstant;
    Math::kqVec4f _newspaperFactor;
    int32_t _silhouetteEnableConstant;
    Math::kqVec4f _silhouetteColor;

    void configure(Gfx::kqVisualContext* device) override;
    void apply(Gfx::kqVisualContext* device) override;

    void setNewspaperFactor(const Math::kqVec4f& factor) { _newspaperFactor = factor; }
    void setSilhouetteColor(float r, float g, float b, float a) { _silhouetteColor = {r, g, b, a}; }
    void setLightingEnabled(bool on) { _lightingenable = on; }
    // Where the look asks whether a venue lightmap exists (the render system's light group);
    // none: there is no lightmap. Not owned.
    void setVenueLightmapSource(const LightGroup* lights) { _lightmapSource = lights; }
    // Texture unit 1 (the venue lightmap) is drawn: lighting on and a venue lightmap set.
    bool drawsVenueLightmap() const;

private:
    const LightGroup* _lightmapSource = nullptr;
};

// Whether a device constant (by handle) holds a non-zero first word; false for -1 or no value.
bool isShaderConstantOn(Gfx::kqBaseVisualContext* device, int32_t handle);

} // namespace Vyx::Game
