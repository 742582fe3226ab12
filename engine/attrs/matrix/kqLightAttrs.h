#pragma once
// Lights and light switches. A light creates its device light on its first apply and sends
// its colours and attenuation only when they changed (or on every apply when not cacheable);
// position and direction go every time. Every light also holds a process-wide number taken
// from one shared index pool under the light-number lock.
#include "engine/attrs/core/kqAttr.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/gfx/device/constants/kqRenderStateEnums.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Attrs
{

using Gfx::kqVisualContext;

// _globalId of a light that holds no number.
inline constexpr uint32_t kqNoLightNumber = 0xFFFFFFFFu;

class kqLightAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqLightAttr, kqVisualAttribute)
public:
    Gfx::KQ_GFX_LIGHT_TYPE _lightType;
    int32_t _lightId; // the device light; -1 while none is held
    Math::kqVec3f _position;
    Math::kqVec4f _ambient;
    Math::kqVec4f _diffuse;
    Math::kqVec4f _specular;
    Math::kqVec3f _direction;
    float _falloff;
    float _cutoff;
    Math::kqVec3f _attenuation; // constant, linear, quadratic
    float _shininess;
    Math::kqVec3f _cachedPosition;  // written by the scene-graph light code
    Math::kqVec3f _cachedDirection; // written by the scene-graph light code
    bool _changed;   // the device copy of the colours and attenuation is out of date
    bool _cacheable; // false: colours and attenuation go on every apply
    uint32_t _globalId;
    static Core::kqIndexPool* _lightStateIDs;

    void apply(kqVisualContext* context) override;
    void synchronizeDefault(kqVisualContext* context) override;
    void reset() override;
    bool getStaticHandleParameters(int32_t*, int32_t*) const override { return false; }
    // Each stores its value and marks the light changed.
    virtual void setDiffuse(const Math::kqVec4f& color);
    virtual void setAmbient(const Math::kqVec4f& color);
    virtual void setSpecular(const Math::kqVec4f& color);
    virtual void setPosition(const Math::kqVec3f& position);
    virtual void setDirection(const Math::kqVec3f& direction);
    virtual void setCutoff(float cutoff);
    virtual void setFalloff(float falloff);
    virtual void setAttenuation(const Math::kqVec3f& attenuation);

    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    // Numbers handed out now (tests).
    static uint32_t getLightNumbersInUse();
};

class kqLightStateAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqLightStateAttr, kqVisualAttribute)
public:
    kqLightAttr* _light;
    bool _enabled;

    void apply(kqVisualContext* context) override;
    void synchronizeDefault(kqVisualContext*) override { _enabled = false; }
    // The light is made on the device before any state refers to it.
    void setup(kqVisualContext* context) override;
    bool getStaticHandleParameters(int32_t*, int32_t*) const override { return false; }
};

KQ_DECLARE_OBJECT_LIST(kqLightList, kqLightAttr)
KQ_DECLARE_OBJECT_LIST(kqLightStateAttrList, kqLightStateAttr)

} // namespace Vyx::Attrs
