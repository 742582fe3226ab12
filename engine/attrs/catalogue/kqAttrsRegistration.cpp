#include "engine/attrs/catalogue/kqAttrsRegistration.h"

#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrPool.h"
#include "engine/attrs/core/kqAttrQueue.h"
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
    KQ_ABSENT(kqTextureAttr2List),
    KQ_ABSENT(kqTextureAttr2),
    KQ_ABSENT(kqTextureBindAttr2List),
    KQ_ABSENT(kqTextureBindAttr2),
    KQ_ABSENT(kqTextureConstantAttr),
    KQ_ABSENT(kqTextureCoordSourceAttr),
    KQ_ABSENT(kqTextureEnvironmentColorAttr),
    KQ_ABSENT(kqTextureFilterAttr),
    KQ_ABSENT(kqTextureFunctionAlphaAttr),
    KQ_ABSENT(kqTextureFunctionAttr),
    KQ_ABSENT(kqTextureMatrixAttrList),
    KQ_ABSENT(kqTextureMatrixAttr),
    KQ_ABSENT(kqTextureMatrixStateAttr),
    KQ_ABSENT(kqTextureStateAttr),
    KQ_ABSENT(kqTextureSwapAttr),
    KQ_ABSENT(kqTextureSwapTableAttr),
    KQ_ABSENT(kqTextureWrapAttr),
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
    KQ_ABSENT(kqPixelShaderAttrList),
    KQ_ABSENT(kqPixelShaderAttr),
    KQ_ABSENT(kqPixelShaderBindAttr),
    KQ_ABSENT(kqPlatformPixelShaderAttr),
    KQ_ABSENT(kqPlatformShaderAttr),
    KQ_ABSENT(kqPlatformVertexShaderAttr),
    KQ_ABSENT(kqShaderAttrList),
    KQ_ABSENT(kqShaderAttr),
    KQ_ABSENT(kqShaderParametersAttr),
    KQ_ABSENT(kqShaderConstantVec4iList),
    KQ_ABSENT(kqShaderConstantFloatList),
    KQ_ABSENT(kqShaderConstantFloat),
    KQ_ABSENT(kqShaderConstantIntList),
    KQ_ABSENT(kqShaderConstantInt),
    KQ_ABSENT(kqShaderConstantMatrixList),
    KQ_ABSENT(kqShaderConstantVectorList),
    KQ_ABSENT(kqShaderConstantMatrix),
    KQ_ABSENT(kqShaderConstantBoolList),
    KQ_ABSENT(kqShaderConstantBool),
    KQ_ABSENT(kqShaderConstantInteger),
    KQ_ABSENT(kqShaderConstantVector),
    KQ_ABSENT(kqShaderConstantDataListList),
    KQ_ABSENT(kqShaderConstantDataList),
    KQ_ABSENT(kqShaderConstantData),
    KQ_ABSENT(kqShaderParametersAttr2List),
    KQ_ABSENT(kqShaderParametersAttr2),
    KQ_ABSENT(kqShaderParameterList),
    KQ_ABSENT(kqShaderParameterArrayMetaField),
    KQ_ABSENT(kqShaderParameterMetaField),
    KQ_ABSENT(kqPixelShaderVariantAttr),
    KQ_ABSENT(kqVertexShaderVariantAttr),
    KQ_ABSENT(kqVertexPipelineModeAttr),
    KQ_ABSENT(kqVertexShaderAttrList),
    KQ_ABSENT(kqVertexShaderAttr),
    KQ_ABSENT(kqVertexShaderBindAttr),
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
    KQ_ABSENT(kqRozirShaderSpecifierAttr),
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
    KQ_ABSENT(kqTextureList),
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
    KQ_ABSENT(kqTextureInfo),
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
