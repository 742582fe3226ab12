#pragma once
// The attributes that carry one piece of fixed render state each (alpha test, blending,
// depth, stencil, culling, colour, material, fog, shading and the like). Each applies its
// fields to the device with the device's setters, and synchronizeDefault copies the device's
// current state back, so that a default made from a device describes exactly that device.
#include "engine/attrs/core/kqAttr.h"
#include "engine/gfx/device/constants/kqRenderStateEnums.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Attrs
{

using Gfx::kqVisualContext;

// One flag applied through one device setter, kept right after kqAttr's fields.
#define KQ_ATTRS_SWITCH_CLASS(X, Flag, ...)                                                                  \
    class X : public kqVisualAttribute                                                                       \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqVisualAttribute)                                                               \
    public:                                                                                                  \
        bool Flag;                                                                                           \
        __VA_ARGS__                                                                                          \
        void apply(kqVisualContext* context) override;                                                       \
        void synchronizeDefault(kqVisualContext* context) override;                                          \
        bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;                        \
    };

KQ_ATTRS_SWITCH_CLASS(kqAlphaStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqBlendStateAttr, _enabled, bool _alphaToCoverageEnabled;) // the second flag is carried only
KQ_ATTRS_SWITCH_CLASS(kqClippingStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqDepthStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqDepthWriteStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqFogStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqGlobalColorStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqLightingStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqMaterialSpecularStateAttr, _state)
KQ_ATTRS_SWITCH_CLASS(kqMultiSampleStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqNormalizeNormalsStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqStencilStateAttr, _enabled)
KQ_ATTRS_SWITCH_CLASS(kqVertexBlendStateAttr, _enabled)
// Stored, copied and persisted; this device has nothing they would set.
KQ_ATTRS_SWITCH_CLASS(kqDestinationAlphaAttr, _enabled, uint8_t _alpha;)
KQ_ATTRS_SWITCH_CLASS(kqCullFaceAttr, _enabled, Gfx::KQ_GFX_CULL_FACE_MODE _mode;)
KQ_ATTRS_SWITCH_CLASS(kqDitherStateAttr, _enabled, uint64_t _matrix;) // the matrix is carried only
KQ_ATTRS_SWITCH_CLASS(kqColorMaskAttr, _red, bool _green; bool _blue; bool _alpha; uint32_t _unused;
                      void setMask(bool r, bool g, bool b, bool a) {
                          _red = r, _green = g, _blue = b, _alpha = a;
                      } void getMask(bool& r, bool& g, bool& b, bool& a) const {
                          r = _red, g = _green, b = _blue, a = _alpha;
                      })

// Several fields applied by one setter or a few in a fixed order.
#define KQ_ATTRS_STATE_CLASS(X, ...)                                                                         \
    class X : public kqVisualAttribute                                                                       \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqVisualAttribute)                                                               \
    public:                                                                                                  \
        __VA_ARGS__                                                                                          \
        void apply(kqVisualContext* context) override;                                                       \
        void synchronizeDefault(kqVisualContext* context) override;                                          \
        bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;                        \
    };

KQ_ATTRS_STATE_CLASS(kqAlphaFunctionAttr, Gfx::KQ_GFX_ALPHA_FUNCTION _func; float _refValue;)
KQ_ATTRS_STATE_CLASS(kqDepthFunctionAttr, Gfx::KQ_GFX_DEPTH_TEST_FUNCTION _func;)
KQ_ATTRS_STATE_CLASS(kqShadeModelAttr, Gfx::KQ_GFX_SHADING_MODE _mode;)
KQ_ATTRS_STATE_CLASS(kqPolygonModeAttr, Gfx::KQ_GFX_RENDER_MODE _mode;)
KQ_ATTRS_STATE_CLASS(kqMaterialModeAttr, Gfx::KQ_GFX_MATERIAL_COMPONENT _mode;)
KQ_ATTRS_STATE_CLASS(kqDecalAttr, float _decalOffset; float _decalSlope;)
KQ_ATTRS_STATE_CLASS(kqZScaleOffsetAttr, float _scale; float _offset;)
KQ_ATTRS_STATE_CLASS(kqBlendFunctionAttr, Gfx::KQ_GFX_BLENDING_FUNCTION _src; Gfx::KQ_GFX_BLENDING_FUNCTION _dst;
                     Gfx::KQ_GFX_BLENDING_EQUATION _eq; uint32_t _unused; uint8_t _blendConstant;
                     int16_t _blendStage; uint32_t _blendA; uint32_t _blendB; uint32_t _blendC; uint32_t _blendD;)
KQ_ATTRS_STATE_CLASS(kqStencilFunctionAttr, uint32_t _refVal; Gfx::KQ_GFX_STENCIL_FUNCTION _func; uint32_t _writeMask;
                     uint32_t _readMask; Gfx::KQ_GFX_STENCIL_OPERATION _stenFailOp;
                     Gfx::KQ_GFX_STENCIL_OPERATION _stenPassZPassOp; Gfx::KQ_GFX_STENCIL_OPERATION _stenPassZFailOp;)
KQ_ATTRS_STATE_CLASS(kqColorAttr, Math::kqVec4f _color;)
KQ_ATTRS_STATE_CLASS(kqSceneAmbientColorAttr, Math::kqVec4f _color;)
KQ_ATTRS_STATE_CLASS(kqFogAttr, Gfx::KQ_GFX_FOG_MODE _mode; float _nearVal; float _farVal; float _density;
                     Math::kqVec4f _color;)
KQ_ATTRS_STATE_CLASS(kqMaterialAttr, float _shininess; Math::kqVec4f _diffuse; Math::kqVec4f _ambient;
                     Math::kqVec4f _emission; Math::kqVec4f _specular; uint32_t _flags;)
KQ_ATTRS_STATE_CLASS(kqPixelPipelineModeAttr, Gfx::KQ_GFX_PIXEL_PIPELINE_MODE _pipelineMode;)
KQ_ATTRS_STATE_CLASS(kqVertexPipelineModeAttr, Gfx::KQ_GFX_VERTEX_PIPELINE_MODE _mode;)
KQ_ATTRS_STATE_CLASS(kqXenonGprAttr, int32_t _vertexShaderCount; int32_t _pixelShaderCount;)

#undef KQ_ATTRS_SWITCH_CLASS
#undef KQ_ATTRS_STATE_CLASS

// The direct write into a device state constant that has no setter: the bytes are compared,
// and only a change is copied in and queued on the device's changed-constant list (once).
// False when the device has no such constant or nothing changed.
bool kqWriteDeviceConstant(Gfx::kqBaseVisualContext* device, void* constantField, const void* value, uint32_t bytes);
// The device constant's first bytes (zeros when it has no value of that size).
bool kqReadDeviceConstant(const void* constantField, void* value, uint32_t bytes);

} // namespace Vyx::Attrs
