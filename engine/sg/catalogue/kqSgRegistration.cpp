#include "engine/sg/catalogue/kqSgRegistration.h"

#include "engine/core/base/kqBase.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/sorter/kqSorter.h"
#include "engine/sg/stacks/kqAttrStackManager.h"

namespace Vyx::Sg
{

namespace
{
using Core::kqCoreClassPlace;
// clang-format off
#define KQ_PRESENT(X) kqCoreClassPlace{#X, &X::getClassMetaSafe}
#define KQ_ABSENT(name) kqCoreClassPlace{#name, nullptr}
// clang-format on

// The order of registration, in nine runs; it decides which node class gets which node
// index. A class not in the code base yet keeps its place with no accessor; the
// catalogue's test lists which.
const Core::kqCoreClassPlace kPlaces[] = {
    // 1. Geometry buffers, graph paths and procedural geometry (10)
    KQ_ABSENT(kqDebugGeometryBuffer),
    KQ_ABSENT(kqGeometryBuffer),
    KQ_ABSENT(kqGraphIterator),
    KQ_ABSENT(kqGraphPathList),
    KQ_ABSENT(kqGraphPath),
    KQ_ABSENT(kqProcGeometryBuilder),
    KQ_ABSENT(kqGeometryAttrVertexLockHashTable),
    KQ_ABSENT(kqProcGeometryHelperArrayMetaField),
    KQ_ABSENT(kqProcGeometryHelperMetaField),
    KQ_ABSENT(kqTS2Helper),
    // 2. Traversals (21)
    KQ_ABSENT(kqCommonTraversal),
    KQ_PRESENT(kqMemoryRefList),
    KQ_ABSENT(kqBlendMatrixTraversalInfo),
    KQ_ABSENT(kqUnsignedLongRawRefHashTable),
    KQ_ABSENT(kqCommonTraversalInstance),
    KQ_ABSENT(kqIntersectTraversal),
    KQ_ABSENT(kqProbe),
    KQ_ABSENT(kqTraversal),
    KQ_ABSENT(kqTraversalMetaObject),
    KQ_ABSENT(kqTraversalNodePropertiesArrayMetaField),
    KQ_ABSENT(kqTraversalNodePropertiesMetaField),
    KQ_ABSENT(kqTraversalCalculateBoundsInstance),
    KQ_ABSENT(kqTraversalCalculateBounds),
    KQ_ABSENT(kqTraversalCreateBoundsInstance),
    KQ_ABSENT(kqTraversalCreateBounds),
    KQ_ABSENT(kqTraversalCmdFunctionList),
    KQ_ABSENT(kqTraversalInstancePool),
    KQ_ABSENT(kqTraversalInstance),
    KQ_ABSENT(kqTraversalJobScheduler),
    KQ_ABSENT(kqTraversalOptimizeBounds),
    KQ_ABSENT(kqTraversalRemoveBounds),
    // 3. Transforms, recorders and transform sources (25)
    KQ_ABSENT(kqClampTimeTransform),
    KQ_ABSENT(kqRepeatTimeTransform),
    KQ_ABSENT(kqTimeTransform),
    KQ_ABSENT(kqVertexBlendTransform),
    KQ_ABSENT(kqTextureTransform),
    KQ_ABSENT(kqModelViewTransform),
    KQ_ABSENT(kqNonRefCountedTransformList),
    KQ_ABSENT(kqTransformListList),
    KQ_ABSENT(kqTransformList),
    KQ_ABSENT(kqTransformStack),
    KQ_ABSENT(kqTransform),
    KQ_ABSENT(kqBlendModelViewTransformRecorder),
    KQ_ABSENT(kqBlendTransformRecorder),
    KQ_ABSENT(kqTextureTransformRecorder),
    KQ_ABSENT(kqModelViewTransformRecorder),
    KQ_ABSENT(kqStoreTransform),
    KQ_ABSENT(kqTransformRecorder),
    KQ_ABSENT(kqTransformSequence),
    KQ_ABSENT(kqTransformSequence1_5),
    KQ_ABSENT(kqTransformSequence2),
    KQ_ABSENT(kqTransformSource),
    KQ_ABSENT(kqTransformSource2),
    KQ_ABSENT(kqTransformSource2Keyframed),
    KQ_ABSENT(kqTransformSource3),
    KQ_ABSENT(kqTransformSourceParameters),
    // 4. Shadows, attribute stacks and the sorter (5)
    KQ_ABSENT(kqProjectiveShadowShader),
    KQ_PRESENT(kqNonRefCountedAttrStackManagerList),
    KQ_PRESENT(kqAttrStackManager),
    KQ_PRESENT(kqSorter),
    KQ_PRESENT(kqCachedAttrHandleList),
    // 5. Properties (12)
    KQ_ABSENT(kqBoolValue),
    KQ_ABSENT(kqEnumValue),
    KQ_ABSENT(kqFloatValue),
    KQ_ABSENT(kqIntKey),
    KQ_ABSENT(kqIntValue),
    KQ_ABSENT(kqPropertyList),
    KQ_ABSENT(kqProperty),
    KQ_ABSENT(kqPropertyKey),
    KQ_ABSENT(kqPropertyValue),
    KQ_ABSENT(kqStringKey),
    KQ_ABSENT(kqStringValue),
    KQ_ABSENT(kqVec3fValue),
    // 6. Nodes, node lists and user information (31)
    KQ_ABSENT(kqNonRefCountedAttrSetList),
    KQ_PRESENT(kqAttrSet),
    KQ_ABSENT(kqBillboard),
    KQ_ABSENT(kqBlendMatrixSelect),
    KQ_ABSENT(kqCamera),
    KQ_ABSENT(kqGeometryList),
    KQ_PRESENT(kqGeometry),
    KQ_PRESENT(kqGroup),
    KQ_ABSENT(kqLightSet),
    KQ_ABSENT(kqLightStateSet),
    KQ_ABSENT(kqLod),
    KQ_ABSENT(kqModelViewMatrixBoneSelectList),
    KQ_ABSENT(kqModelViewMatrixBoneSelect),
    KQ_ABSENT(kqIntersectPathList),
    KQ_ABSENT(kqNodeListListPool),
    KQ_ABSENT(kqNodeListPool),
    KQ_ABSENT(kqNodeListList),
    KQ_PRESENT(kqNodeList),
    KQ_PRESENT(kqNonRefCountedNodeList),
    KQ_PRESENT(kqNode),
    KQ_PRESENT(kqOverrideAttrSet),
    KQ_ABSENT(kqSpatialNode),
    KQ_ABSENT(kqSpatialTree),
    KQ_ABSENT(kqSpatialTreeNodeArrayMetaField),
    KQ_ABSENT(kqSpatialTreeNodeMetaField),
    KQ_ABSENT(kqSwitch),
    KQ_ABSENT(kqTimeSwitch),
    KQ_ABSENT(kqHashedUserInfo),
    KQ_ABSENT(kqSceneInfo),
    KQ_ABSENT(kqSimpleUserInfo),
    KQ_ABSENT(kqUserInfo),
    // 7. Materials, effects, techniques and the render-state factory (35)
    KQ_ABSENT(kqCustomMaterialList),
    KQ_ABSENT(kqCustomMaterial),
    KQ_ABSENT(kqDiffuseMaterial),
    KQ_ABSENT(kqEffectList),
    KQ_ABSENT(kqEffect),
    KQ_ABSENT(kqVertexComponentDefinitionList),
    KQ_ABSENT(kqVertexComponentDefinition),
    KQ_ABSENT(kqEffectSamplerList),
    KQ_ABSENT(kqEffectSampler),
    KQ_ABSENT(kqEffectParameterList),
    KQ_ABSENT(kqEffectParameter),
    KQ_ABSENT(kqParameterDefineList),
    KQ_ABSENT(kqParameterDefine),
    KQ_ABSENT(kqEffectLoader),
    KQ_ABSENT(kqFxMaterialNode),
    KQ_ABSENT(kqFxMaterial),
    KQ_ABSENT(kqRenderStateFactoryInfo_ZWrite),
    KQ_ABSENT(kqRenderStateFactoryInfo_DepthBias),
    KQ_ABSENT(kqRenderStateFactoryInfo_WrapMode),
    KQ_ABSENT(kqRenderStateFactoryInfo_CullFace),
    KQ_ABSENT(kqRenderStateFactoryInfo_Blending),
    KQ_ABSENT(kqRenderStateFactoryInfo_AlphaFunction),
    KQ_ABSENT(kqObjectFactoryParameterWrapMode),
    KQ_ABSENT(kqObjectFactoryParameterCullFaceMode),
    KQ_ABSENT(kqObjectFactoryParameterBlendModeFunction),
    KQ_ABSENT(kqObjectFactoryParameterAlphaFunction),
    KQ_ABSENT(kqRenderStateFactoryInfo),
    KQ_ABSENT(kqTechniqueList),
    KQ_ABSENT(kqTechnique),
    KQ_ABSENT(kqTechniquePassList),
    KQ_ABSENT(kqTechniquePass),
    KQ_ABSENT(kqTechniquePassSamplerList),
    KQ_ABSENT(kqTechniquePassSampler),
    KQ_ABSENT(kqTechniqueInstanceList),
    KQ_ABSENT(kqTechniqueInstance),
    // 8. Occlusion (3)
    KQ_ABSENT(kqOcclusionData),
    KQ_ABSENT(kqOccluderList),
    KQ_ABSENT(kqOccluder),
    // 9. Pools of per-traversal attributes (9)
    KQ_ABSENT(kqShaderParametersAttrPool),
    KQ_ABSENT(kqBlendMatricesAttrPool),
    KQ_ABSENT(kqTextureMatrixAttrPool),
    KQ_ABSENT(kqMatrixObjectPool),
    KQ_ABSENT(kqProjectionMatrixAttrPool),
    KQ_ABSENT(kqTimeAttrPool),
    KQ_ABSENT(kqModelViewMatrixAttrPool),
    KQ_ABSENT(kqLightStateAttrPool),
    KQ_ABSENT(kqTransformSource2List),
};
static_assert(KQ_ARRAY_COUNT(kPlaces) == 151, "the scene-graph library registers 151 classes");

#undef KQ_PRESENT
#undef KQ_ABSENT
} // namespace

const Core::kqCoreClassPlace* kqGetSgClassPlaces(int32_t* count)
{
    return Core::kqCatalogueRows(kPlaces, count);
}

Core::kqMetaObject* kqSgRegisterMetaObjects()
{
    Core::kqRegisterPlaces(kPlaces);
    const Core::kqCoreClassPlace& last = kPlaces[KQ_ARRAY_COUNT(kPlaces) - 1];
    return last.getClassMetaSafe ? last.getClassMetaSafe() : nullptr;
}

} // namespace Vyx::Sg
