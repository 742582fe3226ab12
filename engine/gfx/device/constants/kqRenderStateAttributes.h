#pragma once
// The scene graph's render-state attributes as they apply themselves to the device, over
// small records of the members they use (the scene graph's classes take them over when built).
// Every value goes through the device's setters, which check what files may carry (a texture
// unit past the stages is refused there).
#include <cstdint>

#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx::Attributes
{

struct kqMaterialAttr
{
    Math::kqVec4f _ambient{}, _diffuse{}, _specular{}, _emission{};
    float _shininess = 0.0f;
    void apply(kqBaseVisualContext& d) const { d.setMaterial(_ambient, _diffuse, _specular, _emission, _shininess); }
};

struct kqColorAttr
{
    Math::kqVec4f _color{};
    void apply(kqBaseVisualContext& d) const { d.setColor(_color); }
};

struct kqLightingStateAttr
{
    bool _enabled = false;
    void apply(kqBaseVisualContext& d) const { d.setLightingState(_enabled); }
};

struct kqTextureMatrixStateAttr
{
    int16_t _cachedUnitID = 0;
    bool _enabled = false;
    void apply(kqBaseVisualContext& d) const { d.setTextureMatrixState(_cachedUnitID, _enabled); }
};

struct kqDecalAttr
{
    float _decalSlope = 0.0f, _decalOffset = 0.0f;
    void apply(kqBaseVisualContext& d) const { d.setDepthOffset(_decalSlope, _decalOffset); }
};

struct kqCullFaceAttr
{
    bool _enabled = false;
    KQ_GFX_CULL_FACE_MODE _mode = KQ_GFX_CULL_FACE_MODE_BACK;
    void apply(kqBaseVisualContext& d) const
    {
        d.setCullFaceState(_enabled);
        d.setCullFaceMode(_mode);
    }
};

struct kqVertexBlendStateAttr
{
    bool _enabled = false;
    void apply(kqBaseVisualContext& d) const { d.setVertexBlendingState(_enabled); }
};

struct kqClearAttr
{
    float _depth = 1.0f;
    Math::kqVec4f _color{};
    uint32_t _stencil = 0;
    uint32_t _clearMode = 0;
    void apply(kqBaseVisualContext& d) const
    {
        d.setClearDepth(_depth);
        d.setClearColor(_color);
        d.setClearStencil(_stencil);
        if (_clearMode != 0)
            d.clearRenderDestination(_clearMode);
    }
};

struct kqDepthStateAttr
{
    bool _enabled = false;
    void apply(kqBaseVisualContext& d) const { d.setDepthTestState(_enabled); }
};

// _alphaToCoverageEnabled is carried but not applied.
struct kqBlendStateAttr
{
    bool _enabled = false;
    bool _alphaToCoverageEnabled = false;
    void apply(kqBaseVisualContext& d) const { d.setBlendingState(_enabled); }
};

struct kqBlendFunctionAttr
{
    KQ_GFX_BLENDING_FUNCTION _src = KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA;
    KQ_GFX_BLENDING_FUNCTION _dst = KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA;
    KQ_GFX_BLENDING_EQUATION _eq = KQ_GFX_BLENDING_EQUATION_ADD;
    void apply(kqBaseVisualContext& d) const
    {
        d.setBlendingMode(_src, _dst);
        d.setBlendingEquation(_eq);
    }
};

struct kqDepthWriteStateAttr
{
    bool _enabled = false;
    void apply(kqBaseVisualContext& d) const { d.setDepthWriteState(_enabled); }
};

} // namespace Vyx::Gfx::Attributes
