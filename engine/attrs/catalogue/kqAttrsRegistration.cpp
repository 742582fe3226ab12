#include "engine/attrs/catalogue/kqAttrsRegistration.h"

#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrPool.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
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
    KQ_ABSENT(kqTextureMatrixAttrList),
    KQ_ABSENT(kqTextureMatrixAttr),
    KQ_PRESENT(kqTextureMatrixStateAttr),
    KQ_PRESENT(kqTextureStateAttr),
    KQ_PRESENT(kqTextureSwapAttr),
    KQ_PRESENT(kqTextureSwapTableAttr),
    KQ_PRESENT(kqTextureWrapAttr),
    KQ_ABSENT(kqCopyRenderDestinationAttr),
    KQ_ABSENT(kqSurfaceBindAttr),
    KQ_ABSENT(kqColorAttr),
    KQ_ABSENT(kqColorMaskAttr),
    KQ_ABSENT(kqFogAttr),
    KQ_ABSENT(kqFogStateAttr),
    KQ_ABSENT(kqGlobalColorStateAttr),
    KQ_ABSENT(kqLightList),
    KQ_ABSENT(kqLightAttr),
    KQ_ABSENT(kqLightStateAttrList),
    KQ_ABSENT(kqLightStateAttr),
    KQ_ABSENT(kqLightingStateAttr),
    KQ_ABSENT(kqMaterialAttr),
    KQ_ABSENT(kqMaterialModeAttr),
    KQ_ABSENT(kqMaterialSpecularStateAttr),
    KQ_ABSENT(kqMultiSampleStateAttr),
    KQ_ABSENT(kqNormalizeNormalsStateAttr),
    KQ_ABSENT(kqSceneAmbientColorAttr),
    KQ_ABSENT(kqPixelPipelineModeAttr),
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
    KQ_ABSENT(kqVertexPipelineModeAttr),
    KQ_PRESENT(kqVertexShaderAttrList),
    KQ_PRESENT(kqVertexShaderAttr),
    KQ_PRESENT(kqVertexShaderBindAttr),
    KQ_ABSENT(kqXenonGprAttr),
    KQ_ABSENT(kqClippingStateAttr),
    KQ_ABSENT(kqCullFaceAttr),
    KQ_ABSENT(kqDitherStateAttr),
    KQ_ABSENT(kqPolygonModeAttr),
    KQ_ABSENT(kqScissorAttr),
    KQ_ABSENT(kqScissorTypeAttr),
    KQ_ABSENT(kqShadeModelAttr),
    KQ_ABSENT(kqViewportAttr),
    KQ_ABSENT(kqBlendMatricesAttr),
    KQ_ABSENT(kqModelViewMatrixAttrList),
    KQ_ABSENT(kqModelViewMatrixAttr),
    KQ_ABSENT(kqProjectionMatrixAttr),
    KQ_ABSENT(kqViewMatrixAttr),
    KQ_ABSENT(kqDecalAttr),
    KQ_ABSENT(kqEdgeGeometryAttrList),
    KQ_ABSENT(kqEdgeGeometryAttr),
    KQ_ABSENT(kqGeometryAttrPool),
    KQ_ABSENT(kqGeometryAttrList),
    KQ_ABSENT(kqGeometryAttr),
    KQ_ABSENT(kqVertexBlendStateAttr),
    KQ_ABSENT(kqDepthFunctionAttr),
    KQ_ABSENT(kqDepthStateAttr),
    KQ_ABSENT(kqDepthWriteStateAttr),
    KQ_ABSENT(kqStencilFunctionAttr),
    KQ_ABSENT(kqStencilStateAttr),
    KQ_ABSENT(kqZScaleOffsetAttr),
    KQ_ABSENT(kqAlphaFunctionAttr),
    KQ_ABSENT(kqAlphaStateAttr),
    KQ_ABSENT(kqBlendFunctionAttr),
    KQ_ABSENT(kqBlendStateAttr),
    KQ_ABSENT(kqDestinationAlphaAttr),
    KQ_PRESENT(kqRozirShaderSpecifierAttr),
    KQ_ABSENT(kqRozirTextureMatrixAttr),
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
    KQ_ABSENT(kqCallbackAttr),
    KQ_ABSENT(kqClearAttr),
    KQ_ABSENT(kqDebugTokenAttr),
    KQ_PRESENT(kqDisplayListAttr),
    KQ_PRESENT(kqDoubleBufferAttrListPool),
    KQ_PRESENT(kqDoubleBufferAttrListList),
    KQ_PRESENT(kqDoubleBufferAttrList),
    KQ_PRESENT(kqDrawableAttrList),
    KQ_PRESENT(kqDrawableAttr),
    KQ_ABSENT(kqFlushAttr),
    KQ_PRESENT(kqGenericAttrDefaultManager),
    KQ_PRESENT(kqTextureInfo),
    KQ_ABSENT(kqTimeAttr),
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
