#include "engine/attrs/catalogue/kqAttrsRegistration.h"

#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrPool.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/base/kqBase.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"

namespace Vyx::Attrs
{

namespace
{
using Core::kqCoreClassPlace;
// clang-format off
#define KQ_PRESENT(X) kqCoreClassPlace{#X, &X::getClassMetaSafe}
#define KQ_ABSENT(name) kqCoreClassPlace{#name, nullptr}
// clang-format on

// The order of registration. It decides the creation order of the meta objects and so the
// attribute indices (run-time values, never stored). A class not in the code base yet keeps
// its place with no accessor; each owner turns its own lines present.
const Core::kqCoreClassPlace kPlaces[] = {
    KQ_PRESENT(kqTextureAttr2List),
    KQ_PRESENT(kqTextureAttr2),
    KQ_PRESENT(kqTextureBindAttr2List),
    KQ_PRESENT(kqTextureBindAttr2),
    KQ_PRESENT(kqTextureConstantAttr),
    KQ_PRESENT(kqTextureCoordSourceAttr),
    KQ_PRESENT(kqTextureEnvironmentColorAttr),
    KQ_PRESENT(kqTextureFilterAttr),
    KQ_PRESENT(kqTextureFunctionAlphaAttr),
    KQ_PRESENT(kqTextureFunctionAttr),
    KQ_PRESENT(kqTextureMatrixAttrList),
    KQ_PRESENT(kqTextureMatrixAttr),
    KQ_PRESENT(kqTextureMatrixStateAttr),
    KQ_PRESENT(kqTextureStateAttr),
    KQ_PRESENT(kqTextureSwapAttr),
    KQ_PRESENT(kqTextureSwapTableAttr),
    KQ_PRESENT(kqTextureWrapAttr),
    KQ_PRESENT(kqCopyRenderDestinationAttr),
    KQ_PRESENT(kqSurfaceBindAttr),
    KQ_PRESENT(kqColorAttr),
    KQ_PRESENT(kqColorMaskAttr),
    KQ_PRESENT(kqFogAttr),
    KQ_PRESENT(kqFogStateAttr),
    KQ_PRESENT(kqGlobalColorStateAttr),
    KQ_PRESENT(kqLightList),
    KQ_PRESENT(kqLightAttr),
    KQ_PRESENT(kqLightStateAttrList),
    KQ_PRESENT(kqLightStateAttr),
    KQ_PRESENT(kqLightingStateAttr),
    KQ_PRESENT(kqMaterialAttr),
    KQ_PRESENT(kqMaterialModeAttr),
    KQ_PRESENT(kqMaterialSpecularStateAttr),
    KQ_PRESENT(kqMultiSampleStateAttr),
    KQ_PRESENT(kqNormalizeNormalsStateAttr),
    KQ_PRESENT(kqSceneAmbientColorAttr),
    KQ_PRESENT(kqPixelPipelineModeAttr),
    KQ_PRESENT(kqPixelShaderAttrList),
    KQ_PRESENT(kqPixelShaderAttr),
    KQ_PRESENT(kqPixelShaderBindAttr),
    KQ_PRESENT(kqPlatformPixelShaderAttr),
    KQ_PRESENT(kqPlatformShaderAttr),
    KQ_PRESENT(kqPlatformVertexShaderAttr),
    KQ_PRESENT(kqShaderAttrList),
    KQ_PRESENT(kqShaderAttr),
    KQ_PRESENT(kqShaderParametersAttr),
    KQ_PRESENT(kqShaderConstantVec4iList),
    KQ_PRESENT(kqShaderConstantFloatList),
    KQ_PRESENT(kqShaderConstantFloat),
    KQ_PRESENT(kqShaderConstantIntList),
    KQ_PRESENT(kqShaderConstantInt),
    KQ_PRESENT(kqShaderConstantMatrixList),
    KQ_PRESENT(kqShaderConstantVectorList),
    KQ_PRESENT(kqShaderConstantMatrix),
    KQ_PRESENT(kqShaderConstantBoolList),
    KQ_PRESENT(kqShaderConstantBool),
    KQ_PRESENT(kqShaderConstantInteger),
    KQ_PRESENT(kqShaderConstantVector),
    KQ_PRESENT(kqShaderConstantDataListList),
    KQ_PRESENT(kqShaderConstantDataList),
    KQ_PRESENT(kqShaderConstantData),
    KQ_PRESENT(kqShaderParametersAttr2List),
    KQ_PRESENT(kqShaderParametersAttr2),
    KQ_PRESENT(kqShaderParameterList),
    KQ_PRESENT(kqShaderParameterArrayMetaField),
    KQ_PRESENT(kqShaderParameterMetaField),
    KQ_PRESENT(kqPixelShaderVariantAttr),
    KQ_PRESENT(kqVertexShaderVariantAttr),
    KQ_PRESENT(kqVertexPipelineModeAttr),
    KQ_PRESENT(kqVertexShaderAttrList),
    KQ_PRESENT(kqVertexShaderAttr),
    KQ_PRESENT(kqVertexShaderBindAttr),
    KQ_PRESENT(kqXenonGprAttr),
    KQ_PRESENT(kqClippingStateAttr),
    KQ_PRESENT(kqCullFaceAttr),
    KQ_PRESENT(kqDitherStateAttr),
    KQ_PRESENT(kqPolygonModeAttr),
    KQ_PRESENT(kqScissorAttr),
    KQ_PRESENT(kqScissorTypeAttr),
    KQ_PRESENT(kqShadeModelAttr),
    KQ_PRESENT(kqViewportAttr),
    KQ_PRESENT(kqBlendMatricesAttr),
    KQ_PRESENT(kqModelViewMatrixAttrList),
    KQ_PRESENT(kqModelViewMatrixAttr),
    KQ_PRESENT(kqProjectionMatrixAttr),
    KQ_PRESENT(kqViewMatrixAttr),
    KQ_PRESENT(kqDecalAttr),
    KQ_PRESENT(kqEdgeGeometryAttrList),
    KQ_PRESENT(kqEdgeGeometryAttr),
    KQ_ABSENT(kqGeometryAttrPool),
    KQ_PRESENT(kqGeometryAttrList),
    KQ_PRESENT(kqGeometryAttr),
    KQ_PRESENT(kqVertexBlendStateAttr),
    KQ_PRESENT(kqDepthFunctionAttr),
    KQ_PRESENT(kqDepthStateAttr),
    KQ_PRESENT(kqDepthWriteStateAttr),
    KQ_PRESENT(kqStencilFunctionAttr),
    KQ_PRESENT(kqStencilStateAttr),
    KQ_PRESENT(kqZScaleOffsetAttr),
    KQ_PRESENT(kqAlphaFunctionAttr),
    KQ_PRESENT(kqAlphaStateAttr),
    KQ_PRESENT(kqBlendFunctionAttr),
    KQ_PRESENT(kqBlendStateAttr),
    KQ_PRESENT(kqDestinationAlphaAttr),
    KQ_PRESENT(kqRozirShaderSpecifierAttr),
    KQ_PRESENT(kqRozirTextureMatrixAttr),
    KQ_PRESENT(kqIntAttrPoolHashTable),
    KQ_PRESENT(kqNonRefCountedAttrList),
    KQ_PRESENT(kqAttrListPool),
    KQ_PRESENT(kqAttrPool),
    KQ_PRESENT(kqAttrListList),
    KQ_PRESENT(kqAttrList),
    KQ_PRESENT(kqAttr),
    KQ_PRESENT(kqAttrDefaultManager),
    KQ_PRESENT(kqAttrQueue),
    KQ_PRESENT(kqTextureList),
    KQ_PRESENT(kqCallbackAttr),
    KQ_PRESENT(kqClearAttr),
    KQ_PRESENT(kqDebugTokenAttr),
    KQ_PRESENT(kqDisplayListAttr),
    KQ_PRESENT(kqDoubleBufferAttrListPool),
    KQ_PRESENT(kqDoubleBufferAttrListList),
    KQ_PRESENT(kqDoubleBufferAttrList),
    KQ_PRESENT(kqDrawableAttrList),
    KQ_PRESENT(kqDrawableAttr),
    KQ_PRESENT(kqFlushAttr),
    KQ_PRESENT(kqGenericAttrDefaultManager),
    KQ_PRESENT(kqTextureInfo),
    KQ_PRESENT(kqTimeAttr),
    KQ_PRESENT(kqVisualAttributeList),
    KQ_PRESENT(kqVisualAttribute),
    KQ_PRESENT(kqVisualContextAttrDefaultManager),
};
static_assert(KQ_ARRAY_COUNT(kPlaces) == 131, "the attribute library registers 131 classes");

#undef KQ_PRESENT
#undef KQ_ABSENT
} // namespace

const Core::kqCoreClassPlace* kqGetAttrsClassPlaces(int32_t* count)
{
    return Core::kqCatalogueRows(kPlaces, count);
}

namespace
{
const Core::kqMetaEnumGetter kEnums[] = {&getVertexArrayTypeMetaEnum, &getStaticHandlesMetaEnum};
} // namespace

const Core::kqMetaEnumGetter* kqGetAttrsEnumOrder(int32_t* count)
{
    return Core::kqCatalogueRows(kEnums, count);
}

Core::kqMetaEnum* kqAttrsRegisterEnumsInOrder()
{
    return Core::kqRegisterEnumsInOrder(kEnums);
}

Core::kqMetaObject* kqAttrsRegisterMetaObjects()
{
    Core::kqRegisterPlaces(kPlaces);
    const Core::kqCoreClassPlace& last = kPlaces[KQ_ARRAY_COUNT(kPlaces) - 1];
    return last.getClassMetaSafe ? last.getClassMetaSafe() : nullptr;
}

Core::kqMetaObject* kqAttrsRegister()
{
    Gfx::kqGfxRegister();
    return kqAttrsRegisterMetaObjects();
}

} // namespace Vyx::Attrs
