/*
 * Keeps the scene-graph library's classes in one ordered table and offers it in two ways: as rows
 * to read, and as a registration run that walks them. A row pairs a class name with the function
 * that yields its meta object, or with null where the class has no such function yet. Position
 * carries meaning, because node classes receive their node index in the order they are registered.
 * Rows are therefore filled in where they stand, not moved, sorted or dropped.
 */
#include "engine/sg/catalogue/kqSgRegistration.h"

#include "engine/core/base/kqBase.h"
#include "engine/sg/bounds/kqBoundsTraversals.h"
#include "engine/sg/common/kqBlendMatrixTraversalInfo.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/iterate/kqGraphIterator.h"
#include "engine/sg/intersect/kqIntersectTraversal.h"
#include "engine/sg/material/kqRenderStateFactory.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/sorter/kqSorter.h"
#include "engine/sg/spatial/kqOcclusion.h"
#include "engine/sg/stacks/kqAttrStackManager.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/transform/kqTransformSource2.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

namespace
{
using Core::kqCoreClassPlace;
// clang-format off
#define KQ_PRESENT(X) kqCoreClassPlace{#X, &X::getClassMetaSafe}
// Only the name is turned into text, so the class need not be declared anywhere. KQ_PRESENT in
// contrast takes the address of a member, so it needs the class's header among the includes above.
// When such a class is added, its row changes from this macro to the other in the same position,
// and the indices of the classes after it do not depend on an edit to the table's order.
#define KQ_ABSENT(name) kqCoreClassPlace{#name, nullptr}
// clang-format on

// The order of registration, in nine runs; it decides which node class gets which node
// index. A class not in the code base yet keeps its place with no accessor; the
// catalogue's test lists which.
const Core::kqCoreClassPlace kPlaces[] = {
    // 1. Geometry buffers, graph paths and procedural geometry (10)
    KQ_ABSENT(kqDebugGeometryBuffer),
    KQ_ABSENT(kqGeometryBuffer),
    KQ_PRESENT(kqGraphIterator),
    KQ_PRESENT(kqGraphPathList),
    KQ_PRESENT(kqGraphPath),
    KQ_ABSENT(kqProcGeometryBuilder),
    KQ_ABSENT(kqGeometryAttrVertexLockHashTable),
    KQ_ABSENT(kqProcGeometryHelperArrayMetaField),
    KQ_ABSENT(kqProcGeometryHelperMetaField),
    KQ_PRESENT(kqTS2Helper),
    // 2. Traversals (21)
    KQ_PRESENT(kqCommonTraversal),
    KQ_PRESENT(kqMemoryRefList),
    KQ_PRESENT(kqBlendMatrixTraversalInfo),
    KQ_PRESENT(kqUnsignedLongRawRefHashTable),
    KQ_PRESENT(kqCommonTraversalInstance),
    KQ_PRESENT(kqIntersectTraversal),
    KQ_PRESENT(kqProbe),
    KQ_PRESENT(kqTraversal),
    KQ_PRESENT(kqTraversalMetaObject),
    KQ_PRESENT(kqTraversalNodePropertiesArrayMetaField),
    KQ_PRESENT(kqTraversalNodePropertiesMetaField),
    KQ_PRESENT(kqTraversalCalculateBoundsInstance),
    KQ_PRESENT(kqTraversalCalculateBounds),
    KQ_PRESENT(kqTraversalCreateBoundsInstance),
    KQ_PRESENT(kqTraversalCreateBounds),
    KQ_PRESENT(kqTraversalCmdFunctionList),
    KQ_PRESENT(kqTraversalInstancePool),
    KQ_PRESENT(kqTraversalInstance),
    KQ_PRESENT(kqTraversalJobScheduler),
    KQ_PRESENT(kqTraversalOptimizeBounds),
    KQ_PRESENT(kqTraversalRemoveBounds),
    // 3. Transforms, recorders and transform sources (25)
    KQ_PRESENT(kqClampTimeTransform),
    KQ_PRESENT(kqRepeatTimeTransform),
    KQ_PRESENT(kqTimeTransform),
    KQ_PRESENT(kqVertexBlendTransform),
    KQ_PRESENT(kqTextureTransform),
    KQ_PRESENT(kqModelViewTransform),
    KQ_PRESENT(kqNonRefCountedTransformList),
    KQ_PRESENT(kqTransformListList),
    KQ_PRESENT(kqTransformList),
    KQ_PRESENT(kqTransformStack),
    KQ_PRESENT(kqTransform),
    KQ_PRESENT(kqBlendModelViewTransformRecorder),
    KQ_PRESENT(kqBlendTransformRecorder),
    KQ_PRESENT(kqTextureTransformRecorder),
    KQ_PRESENT(kqModelViewTransformRecorder),
    KQ_PRESENT(kqStoreTransform),
    KQ_PRESENT(kqTransformRecorder),
    KQ_PRESENT(kqTransformSequence),
    KQ_PRESENT(kqTransformSequence1_5),
    KQ_PRESENT(kqTransformSequence2),
    KQ_PRESENT(kqTransformSource),
    KQ_PRESENT(kqTransformSource2),
    KQ_PRESENT(kqTransformSource2Keyframed),
    KQ_PRESENT(kqTransformSource3),
    KQ_PRESENT(kqTransformSourceParameters),
    // 4. Shadows, attribute stacks and the sorter (5)
    KQ_ABSENT(kqProjectiveShadowShader),
    KQ_PRESENT(kqNonRefCountedAttrStackManagerList),
    KQ_PRESENT(kqAttrStackManager),
    KQ_PRESENT(kqSorter),
    KQ_PRESENT(kqCachedAttrHandleList),
    // 5. Properties (12)
    KQ_PRESENT(kqBoolValue),
    KQ_PRESENT(kqEnumValue),
    KQ_PRESENT(kqFloatValue),
    KQ_PRESENT(kqIntKey),
    KQ_PRESENT(kqIntValue),
    KQ_PRESENT(kqPropertyList),
    KQ_PRESENT(kqProperty),
    KQ_PRESENT(kqPropertyKey),
    KQ_PRESENT(kqPropertyValue),
    KQ_PRESENT(kqStringKey),
    KQ_PRESENT(kqStringValue),
    KQ_PRESENT(kqVec3fValue),
    // 6. Nodes, node lists and user information (31)
    KQ_PRESENT(kqNonRefCountedAttrSetList),
    KQ_PRESENT(kqAttrSet),
    KQ_PRESENT(kqBillboard),
    KQ_PRESENT(kqBlendMatrixSelect),
    KQ_PRESENT(kqCamera),
    KQ_PRESENT(kqGeometryList),
    KQ_PRESENT(kqGeometry),
    KQ_PRESENT(kqGroup),
    KQ_PRESENT(kqLightSet),
    KQ_PRESENT(kqLightStateSet),
    KQ_PRESENT(kqLod),
    KQ_PRESENT(kqModelViewMatrixBoneSelectList),
    KQ_PRESENT(kqModelViewMatrixBoneSelect),
    KQ_PRESENT(kqIntersectPathList),
    KQ_PRESENT(kqNodeListListPool),
    KQ_PRESENT(kqNodeListPool),
    KQ_PRESENT(kqNodeListList),
    KQ_PRESENT(kqNodeList),
    KQ_PRESENT(kqNonRefCountedNodeList),
    KQ_PRESENT(kqNode),
    KQ_PRESENT(kqOverrideAttrSet),
    KQ_PRESENT(kqSpatialNode),
    KQ_PRESENT(kqSpatialTree),
    KQ_PRESENT(kqSpatialTreeNodeArrayMetaField),
    KQ_PRESENT(kqSpatialTreeNodeMetaField),
    KQ_PRESENT(kqSwitch),
    KQ_PRESENT(kqTimeSwitch),
    KQ_PRESENT(kqHashedUserInfo),
    KQ_PRESENT(kqSceneInfo),
    KQ_PRESENT(kqSimpleUserInfo),
    KQ_PRESENT(kqUserInfo),
    // 7. Materials, effects, techniques and the render-state factory (35)
    KQ_PRESENT(kqCustomMaterialList),
    KQ_PRESENT(kqCustomMaterial),
    KQ_PRESENT(kqDiffuseMaterial),
    KQ_PRESENT(kqEffectList),
    KQ_PRESENT(kqEffect),
    KQ_PRESENT(kqVertexComponentDefinitionList),
    KQ_PRESENT(kqVertexComponentDefinition),
    KQ_PRESENT(kqEffectSamplerList),
    KQ_PRESENT(kqEffectSampler),
    KQ_PRESENT(kqEffectParameterList),
    KQ_PRESENT(kqEffectParameter),
    KQ_PRESENT(kqParameterDefineList),
    KQ_PRESENT(kqParameterDefine),
    KQ_PRESENT(kqEffectLoader),
    KQ_PRESENT(kqFxMaterialNode),
    KQ_PRESENT(kqFxMaterial),
    KQ_PRESENT(kqRenderStateFactoryInfo_ZWrite),
    KQ_PRESENT(kqRenderStateFactoryInfo_DepthBias),
    KQ_PRESENT(kqRenderStateFactoryInfo_WrapMode),
    KQ_PRESENT(kqRenderStateFactoryInfo_CullFace),
    KQ_PRESENT(kqRenderStateFactoryInfo_Blending),
    KQ_PRESENT(kqRenderStateFactoryInfo_AlphaFunction),
    KQ_PRESENT(kqObjectFactoryParameterWrapMode),
    KQ_PRESENT(kqObjectFactoryParameterCullFaceMode),
    KQ_PRESENT(kqObjectFactoryParameterBlendModeFunction),
    KQ_PRESENT(kqObjectFactoryParameterAlphaFunction),
    KQ_PRESENT(kqRenderStateFactoryInfo),
    KQ_PRESENT(kqTechniqueList),
    KQ_PRESENT(kqTechnique),
    KQ_PRESENT(kqTechniquePassList),
    KQ_PRESENT(kqTechniquePass),
    KQ_PRESENT(kqTechniquePassSamplerList),
    KQ_PRESENT(kqTechniquePassSampler),
    KQ_PRESENT(kqTechniqueInstanceList),
    KQ_PRESENT(kqTechniqueInstance),
    // 8. Occlusion (3)
    KQ_PRESENT(kqOcclusionData),
    KQ_PRESENT(kqOccluderList),
    KQ_PRESENT(kqOccluder),
    // 9. Pools of per-traversal attributes (9)
    KQ_PRESENT(kqShaderParametersAttrPool),
    KQ_PRESENT(kqBlendMatricesAttrPool),
    KQ_PRESENT(kqTextureMatrixAttrPool),
    KQ_PRESENT(kqMatrixObjectPool),
    KQ_PRESENT(kqProjectionMatrixAttrPool),
    KQ_PRESENT(kqTimeAttrPool),
    KQ_PRESENT(kqModelViewMatrixAttrPool),
    KQ_PRESENT(kqLightStateAttrPool),
    KQ_PRESENT(kqTransformSource2List),
};
// The runs add up as 10 + 21 + 25 + 5 + 12 + 31 + 35 + 3 + 9 = 151. Rows without an accessor are
// part of that sum: there are seven, six in the first run and one in the fourth, which leaves 144
// classes with one. The assertion guards the length only; two swapped rows would still build and
// could give node classes different indices.
static_assert(KQ_ARRAY_COUNT(kPlaces) == 151, "the scene-graph library registers 151 classes");

#undef KQ_PRESENT
#undef KQ_ABSENT
} // namespace

// A reader of these rows has to test the accessor before calling it, since the rows kept for their
// place hold null. The table is static and stays owned by the library.
const Core::kqCoreClassPlace* kqGetSgClassPlaces(int32_t* count)
{
    return Core::kqCatalogueRows(kPlaces, count);
}

// Answers the meta object of the last row, in the manner of the enumeration registration, which
// also answers its last entry.
Core::kqMetaObject* kqSgRegisterMetaObjects()
{
    // This has to run before the last row's accessor is called below. Asking for that class first
    // could register it ahead of the 150 rows before it and so disturb the order that the table
    // fixes.
    Core::kqRegisterPlaces(kPlaces);
    // The last row is found from the array's length, so a class appended to the table changes the
    // answer of this function without an edit here.
    const Core::kqCoreClassPlace& last = kPlaces[KQ_ARRAY_COUNT(kPlaces) - 1];
    // At present the last row is kqTransformSource2List, which has an accessor, so its meta object
    // is returned. Were a row without an accessor to come last, the answer would be null although
    // the rows before it had been registered; a null result therefore speaks about that one row,
    // not about the run as a whole.
    return last.getClassMetaSafe ? last.getClassMetaSafe() : nullptr;
}

} // namespace Vyx::Sg
