#pragma once
// The scene graph's render attributes that reach the device as plain forwards, as small
// records over the members they use (the scene graph's classes take them over when built).
#include <cstdint>

#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx::Attributes
{

struct kqProjectionMatrixAttr
{
    Math::kqMatrix44f _matrix;
    void apply(kqBaseVisualContext& device) const { device.setMatrix(0, _matrix); } // PROJECTION
};

struct kqModelViewMatrixAttr
{
    Math::kqMatrix44f _matrix;
    void apply(kqBaseVisualContext& device) const { device.setMatrix(1, _matrix); } // MODELVIEW
};

struct kqViewportAttr
{
    int32_t _x = 0, _y = 0, _width = 0, _height = 0;
    float _near = 0.0f, _far = 1.0f;
    void apply(kqBaseVisualContext& device) const { device.setViewport(_x, _y, _width, _height, _near, _far); }
};

struct kqBlendMatricesAttr
{
    int32_t _count = 0;
    const Math::kqMatrix44f* _matrices = nullptr;
    uint64_t _tag = 0; // the palette's identity, the blended-array cache key
    void apply(kqBaseVisualContext& device) const
    {
        device.setBlendMatrices(_count, _matrices);
        device._blendMatricesTag = _tag;
    }
};

struct kqPixelPipelineModeAttr
{
    KQ_GFX_PIXEL_PIPELINE_MODE _mode = KQ_GFX_PIXEL_PIPELINE_MODE(0);
    void apply(kqBaseVisualContext& device) const { device.setPixelPipelineMode(_mode); }
};

struct kqVertexPipelineModeAttr
{
    KQ_GFX_VERTEX_PIPELINE_MODE _mode = KQ_GFX_VERTEX_PIPELINE_MODE(0);
    void apply(kqBaseVisualContext& device) const { device.setVertexPipelineMode(_mode); }
};

struct kqTextureStateAttr
{
    int32_t _unit = 0;
    bool _on = false;
    void apply(kqBaseVisualContext& device) const { device.setTextureStageState(_unit, _on); }
};

} // namespace Vyx::Gfx::Attributes
