#pragma once
// The attributes that carry the device's matrices: model-view, projection, view, texture
// (one per unit) and the vertex-blend palette. synchronizeDefault copies the device's
// current matrix, so a default made from a device leaves it unchanged.
#include "engine/attrs/core/kqAttr.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Attrs
{

using Gfx::kqVisualContext;

// The device's matrix stacks these attributes set.
inline constexpr int32_t kqMatrixStackProjection = 0;
inline constexpr int32_t kqMatrixStackModelView = 1;
inline constexpr int32_t kqMatrixStackTexture0 = 2; // units 0 to 15
inline constexpr int32_t kqMatrixStackView = 19;
inline constexpr int32_t kqMaxTextureMatrixUnit = 15;
// The texture-matrix class owns 32 stack slots, one a unit.
inline constexpr int32_t kqTextureMatrixUnits = kTextureMatrixHandleLast + 1 - kTextureMatrixHandle;

#define KQ_ATTRS_MATRIX_CLASS(X, Parent, ...)                                                                \
    class X : public Parent                                                                                  \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Parent)                                                                          \
    public:                                                                                                  \
        __VA_ARGS__                                                                                          \
        void apply(kqVisualContext* context) override;                                                       \
        void synchronizeDefault(kqVisualContext* context) override;                                          \
        bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;                        \
    };

KQ_ATTRS_MATRIX_CLASS(kqModelViewMatrixAttr, kqVisualAttribute, Math::kqMatrix44f _m;)
KQ_ATTRS_MATRIX_CLASS(kqProjectionMatrixAttr, kqVisualAttribute, Math::kqMatrix44f _m;)
KQ_ATTRS_MATRIX_CLASS(kqViewMatrixAttr, kqVisualAttribute, Math::kqMatrix44f _m;)
// The unit is _cachedUnitID (set by the stacks, or from _unitID when read): only units 0 to
// 15 reach the device; any other, -1 included, is ignored.
KQ_ATTRS_MATRIX_CLASS(kqTextureMatrixAttr, kqVisualAttribute, Math::kqMatrix44f _m; int32_t _unitID;
                      int16_t _outputElementCount; bool _isProjective; static Core::kqStringRef _textureMatrixName;
                      int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
                      void finishRead() override;)
// Position, pivot, repeat and rotation are data for the owner that fills _m.
class kqRozirTextureMatrixAttr : public kqTextureMatrixAttr
{
    KQ_DECLARE_CLASS(kqRozirTextureMatrixAttr, kqTextureMatrixAttr)
public:
    float _positionU, _positionV, _pivotU, _pivotV, _repeatU, _repeatV, _rotationUV;
    bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;
};
// The palette: _currentMatrixCount matrices of _matrixCache; a count the block cannot hold
// is refused (reported once) instead of reading past it.
KQ_ATTRS_MATRIX_CLASS(kqBlendMatricesAttr, kqVisualAttribute, Core::kqMemoryRefValue _matrixCache;
                      uint32_t _currentMatrixCount; uint64_t _tag;
                      // The matrices the block holds.
                      uint32_t getCapacity() const;)

#undef KQ_ATTRS_MATRIX_CLASS

KQ_DECLARE_OBJECT_LIST(kqModelViewMatrixAttrList, kqModelViewMatrixAttr)
KQ_DECLARE_OBJECT_LIST(kqTextureMatrixAttrList, kqTextureMatrixAttr)

} // namespace Vyx::Attrs
