#pragma once
// The root of every render attribute. An attribute knows how to set its state on the render
// device (apply); scene traversals collect attributes into display lists, and the hand-off
// queue carries those lists to the render thread.
//
// kqAttr adds six operations after kqObject's: apply, synchronizeDefault, reset, setup,
// getUnitCount, getStaticHandleParameters. Note that the attribute's reset() (drop device
// objects) hides kqObject::reset() (fields back to their defaults); call the latter
// qualified when that is meant.
#include <cstdint>

#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Gfx
{
class kqVisualContext;
class kqCapabilityManager;
} // namespace Vyx::Gfx

namespace Vyx::Core
{
class kqMetaEnum;
}

namespace Vyx::Attrs
{

using Core::kqResult;

// The fixed attribute-stack slots; classes without fixed slots get units after
// kUserHandleFirst at run time.
enum StaticHandles : int32_t
{
    kTimeHandle = 0,
    kModelViewMatrixHandle = 1,
    kProjectionMatrixHandle = 2,
    kBlendMatricesHandle = 3,
    kBlendMatrixPaletteHandle = 4,
    kBlendStateHandle = 5,
    kAlphaStateHandle = 8,
    kAlphaFunctionHandle = 9,
    kClippingStateHandle = 10,
    kCullFaceHandle = 11,
    kDepthFunctionHandle = 12,
    kDepthStateHandle = 13,
    kDepthWriteStateHandle = 14,
    kLightingStateHandle = 15,
    kColorHandle = 16,
    kMaterialHandle = 17,
    kPixelShaderHandle = 18,
    kPixelShaderBindHandle = 19,
    kVertexShaderHandle = 20,
    kVertexShaderBindHandle = 21,
    kTexGenMatrixHandle = 22,
    kTextureBindHandle = 24,
    kTextureBindHandleLast = 55,
    kTextureFunctionHandle = 56,
    kTextureFunctionHandleLast = 87,
    kBlendFunctionHandle = 88,
    kBlendFunctionHandleLast = 103,
    kTextureMatrixHandle = 104,
    kTextureMatrixHandleLast = 135,
    kDebugTokenHandle = 136,
    kGlobalColorStateHandle = 137,
    kUserHandleFirst = 144,
};

enum VertexArrayType : int32_t
{
    kStatic = 0,
    kDynamic = 1,
};

// The two enumerations of the library, made on first use.
Core::kqMetaEnum* getStaticHandlesMetaEnum();
Core::kqMetaEnum* getVertexArrayTypeMetaEnum();
void kqAttrsRegisterEnums();

// _cachedUnitID of an attribute whose stored unit was refused: stacks skip it.
inline constexpr int16_t kqInvalidUnit = -1;

class kqAttr : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAttr, Core::kqObject)
public:
    int16_t _cachedUnitID;
    int16_t _cachedAttrIndex;
    bool _readOnlyCopy;

    // Class-wide counter of attribute indices (the meta object's _id of each concrete class).
    static int32_t _nextAttrIndex;

    virtual void apply(Gfx::kqVisualContext* context);
    virtual void synchronizeDefault(Gfx::kqVisualContext* context);
    virtual void reset();
    virtual void setup(Gfx::kqVisualContext* context);
    virtual int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities);
    virtual bool getStaticHandleParameters(int32_t* first, int32_t* end) const;

    // The attribute index of this object's class (-1 for a class without one).
    int32_t getClassAttrIndex() const;

    // Stores a unit read from a file or given by a caller: units outside [0, unitCount) are
    // refused (kqInvalidUnit stored, one report per class) instead of being narrowed into
    // the 16-bit cache. True when the unit was kept.
    bool cacheUnitID(int32_t unitID, int32_t unitCount);

    void userReset(bool full) override;
    void finishRead() override;

    // The attribute-index callback the class's registration hook installs.
    static void numberAttrClass(Core::kqMetaObject* meta);
    static void installAttrIndexCallback();
};

class kqVisualAttribute : public kqAttr
{
    KQ_DECLARE_CLASS(kqVisualAttribute, kqAttr)
};

class kqDrawableAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqDrawableAttr, kqVisualAttribute)
};

} // namespace Vyx::Attrs
