// The scene-graph library's registration: its 151 places in order, the node-class
// numbering, the second run, and the 19 enumerations with their names and values.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"

using namespace Vyx;

namespace
{

// Each test gets a freshly registered core and drops it afterwards, so a test that needs
// scene-graph classes or enumerations calls their registration itself and does not lean on an
// earlier test. SetUp hands over kqCoreHeaderVersion, the version this file was built with.
class SgRegistration : public ::testing::Test
{
protected:
    // This brings up the core alone. The scene-graph classes wait for kqSgRegisterMetaObjects,
    // which lets the tests read the counters on both sides of a step.
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// The expected names by place, 0 to 150. The position is part of the check: place i of the library
// must carry kOrder[i], so a class put in the middle of the library's order needs its row at the
// same spot here. The order is not parents first. For example kqDebugGeometryBuffer stands at
// place 0 and its parent kqGeometryBuffer at place 1, and kqNodeList comes before kqNode.
const char* const kOrder[] = {
    "kqDebugGeometryBuffer",
    "kqGeometryBuffer",
    "kqGraphIterator",
    "kqGraphPathList",
    "kqGraphPath",
    "kqProcGeometryBuilder",
    "kqGeometryAttrVertexLockHashTable",
    "kqProcGeometryHelperArrayMetaField",
    "kqProcGeometryHelperMetaField",
    "kqTS2Helper",
    "kqCommonTraversal",
    "kqMemoryRefList",
    "kqBlendMatrixTraversalInfo",
    "kqUnsignedLongRawRefHashTable",
    "kqCommonTraversalInstance",
    "kqIntersectTraversal",
    "kqProbe",
    "kqTraversal",
    "kqTraversalMetaObject",
    "kqTraversalNodePropertiesArrayMetaField",
    "kqTraversalNodePropertiesMetaField",
    "kqTraversalCalculateBoundsInstance",
    "kqTraversalCalculateBounds",
    "kqTraversalCreateBoundsInstance",
    "kqTraversalCreateBounds",
    "kqTraversalCmdFunctionList",
    "kqTraversalInstancePool",
    "kqTraversalInstance",
    "kqTraversalJobScheduler",
    "kqTraversalOptimizeBounds",
    "kqTraversalRemoveBounds",
    "kqClampTimeTransform",
    "kqRepeatTimeTransform",
    "kqTimeTransform",
    "kqVertexBlendTransform",
    "kqTextureTransform",
    "kqModelViewTransform",
    "kqNonRefCountedTransformList",
    "kqTransformListList",
    "kqTransformList",
    "kqTransformStack",
    "kqTransform",
    "kqBlendModelViewTransformRecorder",
    "kqBlendTransformRecorder",
    "kqTextureTransformRecorder",
    "kqModelViewTransformRecorder",
    "kqStoreTransform",
    "kqTransformRecorder",
    "kqTransformSequence",
    "kqTransformSequence1_5",
    "kqTransformSequence2",
    "kqTransformSource",
    "kqTransformSource2",
    "kqTransformSource2Keyframed",
    "kqTransformSource3",
    "kqTransformSourceParameters",
    "kqProjectiveShadowShader",
    "kqNonRefCountedAttrStackManagerList",
    "kqAttrStackManager",
    "kqSorter",
    "kqCachedAttrHandleList",
    "kqBoolValue",
    "kqEnumValue",
    "kqFloatValue",
    "kqIntKey",
    "kqIntValue",
    "kqPropertyList",
    "kqProperty",
    "kqPropertyKey",
    "kqPropertyValue",
    "kqStringKey",
    "kqStringValue",
    "kqVec3fValue",
    "kqNonRefCountedAttrSetList",
    "kqAttrSet",
    "kqBillboard",
    "kqBlendMatrixSelect",
    "kqCamera",
    "kqGeometryList",
    "kqGeometry",
    "kqGroup",
    "kqLightSet",
    "kqLightStateSet",
    "kqLod",
    "kqModelViewMatrixBoneSelectList",
    "kqModelViewMatrixBoneSelect",
    "kqIntersectPathList",
    "kqNodeListListPool",
    "kqNodeListPool",
    "kqNodeListList",
    "kqNodeList",
    "kqNonRefCountedNodeList",
    "kqNode",
    "kqOverrideAttrSet",
    "kqSpatialNode",
    "kqSpatialTree",
    "kqSpatialTreeNodeArrayMetaField",
    "kqSpatialTreeNodeMetaField",
    "kqSwitch",
    "kqTimeSwitch",
    "kqHashedUserInfo",
    "kqSceneInfo",
    "kqSimpleUserInfo",
    "kqUserInfo",
    "kqCustomMaterialList",
    "kqCustomMaterial",
    "kqDiffuseMaterial",
    "kqEffectList",
    "kqEffect",
    "kqVertexComponentDefinitionList",
    "kqVertexComponentDefinition",
    "kqEffectSamplerList",
    "kqEffectSampler",
    "kqEffectParameterList",
    "kqEffectParameter",
    "kqParameterDefineList",
    "kqParameterDefine",
    "kqEffectLoader",
    "kqFxMaterialNode",
    "kqFxMaterial",
    "kqRenderStateFactoryInfo_ZWrite",
    "kqRenderStateFactoryInfo_DepthBias",
    "kqRenderStateFactoryInfo_WrapMode",
    "kqRenderStateFactoryInfo_CullFace",
    "kqRenderStateFactoryInfo_Blending",
    "kqRenderStateFactoryInfo_AlphaFunction",
    "kqObjectFactoryParameterWrapMode",
    "kqObjectFactoryParameterCullFaceMode",
    "kqObjectFactoryParameterBlendModeFunction",
    "kqObjectFactoryParameterAlphaFunction",
    "kqRenderStateFactoryInfo",
    "kqTechniqueList",
    "kqTechnique",
    "kqTechniquePassList",
    "kqTechniquePass",
    "kqTechniquePassSamplerList",
    "kqTechniquePassSampler",
    "kqTechniqueInstanceList",
    "kqTechniqueInstance",
    "kqOcclusionData",
    "kqOccluderList",
    "kqOccluder",
    "kqShaderParametersAttrPool",
    "kqBlendMatricesAttrPool",
    "kqTextureMatrixAttrPool",
    "kqMatrixObjectPool",
    "kqProjectionMatrixAttrPool",
    "kqTimeAttrPool",
    "kqModelViewMatrixAttrPool",
    "kqLightStateAttrPool",
    "kqTransformSource2List",
};

// Parents of the classes written so far; every present place must have a row here.
const std::map<std::string, std::string> kParents = {
    {"kqNode", "kqNamedObject"},
    {"kqBlendMatrixTraversalInfo", "kqObject"},
    {"kqUnsignedLongRawRefHashTable", "kqHashTable"},
    {"kqTraversal", "kqObject"},
    {"kqCommonTraversal", "kqTraversal"},
    {"kqMemoryRefList", "kqDataList"},
    {"kqNonRefCountedAttrStackManagerList", "kqNonRefCountedObjectList"},
    {"kqAttrStackManager", "kqObject"},
    {"kqSorter", "kqNamedObject"},
    {"kqCachedAttrHandleList", "kqDataList"},
    {"kqCommonTraversalInstance", "kqTraversalInstance"},
    {"kqTraversalMetaObject", "kqMetaObject"},
    {"kqTraversalNodePropertiesArrayMetaField", "kqTraversalNodePropertiesMetaField"},
    {"kqTraversalNodePropertiesMetaField", "kqCompoundMetaField"},
    {"kqTraversalCmdFunctionList", "kqDataList"},
    {"kqTraversalInstancePool", "kqPool"},
    {"kqTraversalInstance", "kqObject"},
    {"kqTraversalJobScheduler", "kqObject"},
    {"kqGroup", "kqNode"},
    {"kqAttrSet", "kqGroup"},
    {"kqGeometry", "kqAttrSet"},
    {"kqOverrideAttrSet", "kqAttrSet"},
    {"kqNodeList", "kqObjectList"},
    {"kqNonRefCountedNodeList", "kqNonRefCountedObjectList"},
    {"kqSwitch", "kqGroup"},
    {"kqTimeSwitch", "kqGroup"},
    {"kqLod", "kqGroup"},
    {"kqProjectiveShadowShader", "kqGroup"},
    {"kqBillboard", "kqGroup"},
    {"kqCamera", "kqNode"},
    {"kqGraphIterator", "kqObject"},
    {"kqGraphPath", "kqObject"},
    {"kqGeometryBuffer", "kqObject"},
    {"kqDebugGeometryBuffer", "kqGeometryBuffer"},
    {"kqProcGeometryBuilder", "kqObject"},
    {"kqGeometryAttrVertexLockHashTable", "kqHashTable"},
    {"kqProcGeometryHelperMetaField", "kqCompoundMetaField"},
    {"kqProcGeometryHelperArrayMetaField", "kqProcGeometryHelperMetaField"},
    {"kqNodeListList", "kqObjectList"},
    {"kqIntersectPathList", "kqObjectList"},
    {"kqGeometryList", "kqObjectList"},
    {"kqNonRefCountedAttrSetList", "kqNonRefCountedObjectList"},
    {"kqGraphPathList", "kqObjectList"},
    {"kqNodeListPool", "kqPool"},
    {"kqNodeListListPool", "kqPool"},
    {"kqTransform", "kqGroup"},
    {"kqTransformStack", "kqNonRefCountedObjectStack"},
    {"kqSceneInfo", "kqInfo"},
    {"kqShaderParametersAttrPool", "kqPool"},
    {"kqSpatialTreeNodeMetaField", "kqCompoundMetaField"},
    {"kqSpatialTreeNodeArrayMetaField", "kqSpatialTreeNodeMetaField"},
    {"kqSpatialTree", "kqDataList"},
    {"kqSpatialNode", "kqGroup"},
    {"kqTraversalCreateBounds", "kqTraversal"},
    {"kqTraversalCreateBoundsInstance", "kqTraversalInstance"},
    {"kqTraversalCalculateBounds", "kqTraversal"},
    {"kqTraversalCalculateBoundsInstance", "kqTraversalInstance"},
    {"kqTraversalOptimizeBounds", "kqTraversal"},
    {"kqTraversalRemoveBounds", "kqTraversal"},
    {"kqIntersectTraversal", "kqTraversal"},
    {"kqProbe", "kqObject"},
    {"kqPropertyKey", "kqObject"},
    {"kqIntKey", "kqPropertyKey"},
    {"kqStringKey", "kqPropertyKey"},
    {"kqPropertyValue", "kqObject"},
    {"kqBoolValue", "kqPropertyValue"},
    {"kqIntValue", "kqPropertyValue"},
    {"kqFloatValue", "kqPropertyValue"},
    {"kqStringValue", "kqPropertyValue"},
    {"kqVec3fValue", "kqPropertyValue"},
    {"kqEnumValue", "kqPropertyValue"},
    {"kqProperty", "kqObject"},
    {"kqPropertyList", "kqObjectList"},
    {"kqUserInfo", "kqGroup"},
    {"kqSimpleUserInfo", "kqUserInfo"},
    {"kqHashedUserInfo", "kqUserInfo"},
    {"kqOccluder", "kqObject"},
    {"kqOcclusionData", "kqObject"},
    {"kqOccluderList", "kqObjectList"},
    {"kqRenderStateFactoryInfo", "kqObjectFactoryInfo"},
    {"kqRenderStateFactoryInfo_AlphaFunction", "kqRenderStateFactoryInfo"},
    {"kqRenderStateFactoryInfo_Blending", "kqRenderStateFactoryInfo"},
    {"kqRenderStateFactoryInfo_CullFace", "kqRenderStateFactoryInfo"},
    {"kqRenderStateFactoryInfo_WrapMode", "kqRenderStateFactoryInfo"},
    {"kqRenderStateFactoryInfo_DepthBias", "kqRenderStateFactoryInfo"},
    {"kqRenderStateFactoryInfo_ZWrite", "kqRenderStateFactoryInfo"},
    {"kqObjectFactoryParameterAlphaFunction", "kqObjectFactoryParameterEnum"},
    {"kqObjectFactoryParameterBlendModeFunction", "kqObjectFactoryParameterEnum"},
    {"kqObjectFactoryParameterCullFaceMode", "kqObjectFactoryParameterEnum"},
    {"kqObjectFactoryParameterWrapMode", "kqObjectFactoryParameterEnum"},
    {"kqCustomMaterialList", "kqObjectList"},
    {"kqCustomMaterial", "kqNamedObject"},
    {"kqDiffuseMaterial", "kqFxMaterial"},
    {"kqEffectList", "kqObjectList"},
    {"kqEffect", "kqNamedObject"},
    {"kqVertexComponentDefinitionList", "kqObjectList"},
    {"kqVertexComponentDefinition", "kqObject"},
    {"kqEffectSamplerList", "kqObjectList"},
    {"kqEffectSampler", "kqObject"},
    {"kqEffectParameterList", "kqObjectList"},
    {"kqEffectParameter", "kqObject"},
    {"kqParameterDefineList", "kqObjectList"},
    {"kqParameterDefine", "kqObject"},
    {"kqEffectLoader", "kqObjectLoader"},
    {"kqFxMaterialNode", "kqGroup"},
    {"kqFxMaterial", "kqCustomMaterial"},
    {"kqTechniqueList", "kqObjectList"},
    {"kqTechnique", "kqNamedObject"},
    {"kqTechniquePassList", "kqObjectList"},
    {"kqTechniquePass", "kqObject"},
    {"kqTechniquePassSamplerList", "kqObjectList"},
    {"kqTechniquePassSampler", "kqNamedObject"},
    {"kqTechniqueInstanceList", "kqObjectList"},
    {"kqTechniqueInstance", "kqGroup"},
    {"kqLightSet", "kqNode"},
    {"kqLightStateSet", "kqGroup"},
    {"kqLightStateAttrPool", "kqPool"},
    {"kqModelViewMatrixAttrPool", "kqPool"},
    {"kqTimeAttrPool", "kqPool"},
    {"kqProjectionMatrixAttrPool", "kqPool"},
    {"kqMatrixObjectPool", "kqPool"},
    {"kqTextureMatrixAttrPool", "kqPool"},
    {"kqBlendMatricesAttrPool", "kqPool"},
    {"kqModelViewTransform", "kqTransform"},
    {"kqTextureTransform", "kqTransform"},
    {"kqVertexBlendTransform", "kqTransform"},
    {"kqTransformSource", "kqObject"},
    {"kqTransformSource3", "kqObject"},
    {"kqTransformList", "kqObjectList"},
    {"kqTransformListList", "kqObjectList"},
    {"kqNonRefCountedTransformList", "kqNonRefCountedObjectList"},
    {"kqTimeTransform", "kqGroup"},
    {"kqClampTimeTransform", "kqTimeTransform"},
    {"kqRepeatTimeTransform", "kqClampTimeTransform"},
    {"kqTransformRecorder", "kqGroup"},
    {"kqStoreTransform", "kqGroup"},
    {"kqModelViewTransformRecorder", "kqStoreTransform"},
    {"kqTextureTransformRecorder", "kqStoreTransform"},
    {"kqBlendTransformRecorder", "kqStoreTransform"},
    {"kqBlendModelViewTransformRecorder", "kqModelViewTransformRecorder"},
    {"kqTransformSequence", "kqTransformSource"},
    {"kqTransformSequence1_5", "kqTransformSequence"},
    {"kqTransformSourceParameters", "kqObject"},
    {"kqTransformSource2", "kqNamedObject"},
    {"kqTransformSource2Keyframed", "kqTransformSource2"},
    {"kqTransformSequence2", "kqTransformSource2Keyframed"},
    {"kqTS2Helper", "kqObject"},
    {"kqTransformSource2List", "kqObjectList"},
    {"kqBlendMatrixSelect", "kqAttrSet"},
    {"kqModelViewMatrixBoneSelect", "kqGroup"},
    {"kqModelViewMatrixBoneSelectList", "kqObjectList"},
};

// Walks the library's places and collects those without a getter, which is how an absent class is
// marked. Returns their names, each with a space in front so the text can follow a colon directly,
// and writes their number to *absent, which must not be null. With every class present the result
// is an empty string and 0.
std::string absentClasses(int32_t* absent)
{
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Sg::kqGetSgClassPlaces(&count);
    std::string names;
    *absent = 0;
    // Only the getter pointer is tested and never called, so this scan asks for no meta object.
    // The name is readable for an absent place too.
    for (int32_t i = 0; i < count; ++i)
        if (!places[i].getClassMetaSafe)
            names += std::string(" ") + places[i].name, ++*absent;
    return names;
}

// Checks three things in one run: that the places match kOrder, that a second registration changes
// nothing, and that each present class hangs under the parent listed in kParents. Absent classes
// still have their name and place checked, but nothing more.
TEST_F(SgRegistration, ClassesInOrderWithTheirParents)
{
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Sg::kqGetSgClassPlaces(&count);
    // This has to stop the test on a mismatch, because the loop below uses count to index kOrder
    // and a longer library order would read past the array's end.
    ASSERT_EQ(count, int32_t(std::size(kOrder)));
    Core::kqMetaObject* last = Sg::kqSgRegisterMetaObjects();
    // Both counters are taken after the first run and before the second. Any growth between here
    // and the checks below therefore comes from the second run alone.
    const int32_t registered = Core::kqMetaObject::getMetaObjectCount();
    const int32_t nodes = Sg::kqNode::_registeredNodeCount;
    // The same pointer must come back, not merely an equal class: a second meta object for the
    // last class would fail here even if the counters were right.
    EXPECT_EQ(Sg::kqSgRegisterMetaObjects(), last);
    EXPECT_EQ(Core::kqMetaObject::getMetaObjectCount(), registered) << "nothing new the second time";
    EXPECT_EQ(Sg::kqNode::_registeredNodeCount, nodes) << "no node class numbered twice";
    for (int32_t i = 0; i < count; ++i)
    {
        // This comes before the test for an absent class, so a place keeps its name and position
        // under check even while its class has no getter.
        EXPECT_STREQ(places[i].name, kOrder[i]) << "place " << i;
        if (!places[i].getClassMetaSafe)
            continue;
        // Every present class was registered by the calls above, so the getter is expected to
        // answer the existing meta object.
        Core::kqMetaObject* meta = places[i].getClassMetaSafe();
        ASSERT_NE(meta, nullptr) << kOrder[i];
        EXPECT_STREQ(meta->getName(), kOrder[i]);
        auto parent = kParents.find(kOrder[i]);
        // A class that gains a getter without a row in kParents ends the test here. Going on would
        // dereference the map's end iterator two lines below.
        ASSERT_NE(parent, kParents.end()) << kOrder[i] << " has no parent row";
        // Each class of the library is expected to have a parent, since none of them is a root.
        // The check also guards the dereference that follows.
        ASSERT_NE(meta->_parent, nullptr) << kOrder[i];
        // The right side is a std::string, so this compares the text of the names and not their
        // addresses.
        EXPECT_EQ(meta->_parent->getName(), parent->second) << kOrder[i];
        // Being reachable through the getter is not enough; the meta object must also carry the
        // kRegistered mark.
        EXPECT_TRUE(meta->hasProperty(Core::kqMetaObject::kRegistered)) << kOrder[i];
    }
}

// Skipped, naming them, while classes of the order are not in the code base.
TEST_F(SgRegistration, EveryClassOfTheOrderIsPresent)
{
    // absentClasses sets this to 0 before counting, and the names it returns are used only in the
    // skip message.
    int32_t absent = 0;
    const std::string names = absentClasses(&absent);
    // GTEST_SKIP returns from the test, so the success below is reached only with nothing absent.
    // With two absent classes A and B the message would read "2 of 151 classes not written yet: A
    // B".
    if (absent)
        GTEST_SKIP() << absent << " of 151 classes not written yet:" << names;
    SUCCEED();
}

// Node classes, meaning kqNode and whatever derives from it, are numbered from 0 without repeats
// or gaps. The test gathers their indices from the global list of meta objects, compares them with
// kqNode's own counter, and then checks that an instance carries the index of its class.
TEST_F(SgRegistration, NodeClassesCarryDenseIndices)
{
    Sg::kqSgRegisterMetaObjects();
    // An ordered set does two jobs here: a repeated index collapses into one element, and the
    // smallest and largest are at its two ends.
    std::set<int32_t> ids;
    int32_t nodeClasses = 0;
    Core::kqMetaObject* node = Sg::kqNode::getClassMetaSafe();
    // The list holds every registered meta object, those of the core included, so the type test
    // below is what narrows it to node classes.
    for (int32_t i = 0, n = Core::kqMetaObject::getMetaObjectCount(); i < n; ++i)
    {
        Core::kqMetaObject* meta = Core::kqMetaObject::getMetaObjectByIndex(i);
        // An empty slot in the list is passed over, and the null test must come first because
        // isOfType is called on the same pointer.
        if (!meta || !meta->isOfType(node))
            continue;
        ++nodeClasses;
        ids.insert(meta->_id);
    }
    // The counter and the list are separate records of the same classes. They part if a class is
    // numbered without being listed, or listed without being numbered.
    EXPECT_EQ(nodeClasses, Sg::kqNode::_registeredNodeCount);
    // Together with the two checks below this proves the range dense: n different integers with
    // smallest 0 and largest n - 1 must be exactly 0 to n - 1. With indices 0, 1 and 3 for three
    // classes, the size matches but the largest is 3 where 2 is expected.
    ASSERT_EQ(int32_t(ids.size()), nodeClasses) << "no index repeats";
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), nodeClasses - 1) << "no gaps";
    // A node read or reset carries its class's index.
    Sg::kqGeometry* geometry = Sg::kqGeometry::instantiateFromPool(nullptr);
    // The reset comes before _handle is read, because the check is about the value a reset leaves
    // in the node.
    geometry->reset();
    EXPECT_EQ(geometry->_handle, Sg::kqGeometry::getClassMetaSafe()->_id);
    // The instance has to go before TearDown unregisters the core.
    geometry->release();
}

} // namespace

// A game's own node class, registered after the library.
class kqTestGameGroup : public Sg::kqGroup
{
    // Deriving from kqGroup makes this a node class, since kqGroup's parent is kqNode, and so it
    // takes part in the numbering. It is in no library place and kqSgRegisterMetaObjects does not
    // reach it.
    KQ_DECLARE_CLASS(kqTestGameGroup, Sg::kqGroup)
};
// The two macros complete the class: this one implements what the declaration promised, and the
// next states that it adds no fields of its own.
KQ_IMPLEMENT_CLASS(kqTestGameGroup)
KQ_NO_FIELDS(kqTestGameGroup)

namespace
{

// The numbering goes on after the library has finished, with no range set aside. If the library
// leaves the counter at 40, the test class gets index 40 and the counter becomes 41.
TEST_F(SgRegistration, ALaterNodeClassTakesTheNextIndex)
{
    // The library must be registered first. Otherwise the test class would be numbered among or
    // before the library's classes, and the case meant here would not be exercised.
    Sg::kqSgRegisterMetaObjects();
    const int32_t next = Sg::kqNode::_registeredNodeCount;
    // Asking for the meta object is what registers the class, so the counter had to be read before
    // this line.
    EXPECT_EQ(kqTestGameGroup::getClassMetaSafe()->_id, next);
    EXPECT_EQ(Sg::kqNode::_registeredNodeCount, next + 1);
}

// Fields whose kind or target the catalogue fixes: the field's kind, and the class an object
// reference or handle names (none for plain kinds).
struct FieldRow
{
    // Looked up by name through kqFindMetaObject, which is why the class must already be
    // registered.
    const char* owner;
    const char* field;
    // The class name of the meta field itself, compared as text with getClassName; a derived kind
    // under another name does not match.
    const char* kind;
    // Null stands for "no class named", and the test treats it as an expected value, not as a row
    // to leave out.
    const char* target;
};

// A selection of fields, not a full list. Some rows hold a distinction that is easy to lose: of
// kqSorter's two mode-like fields, _transparencyDrawMode is a plain int while _compoundPackageType
// is an enum, and _materialInstance is a handle where most class-naming rows are object
// references.
const FieldRow kFieldRows[] = {
    {"kqFxMaterialNode", "_materialInstance", "kqHandleMetaField", "kqFxMaterial"},
    {"kqCommonTraversal", "_occlusionData", "kqObjectRefMetaField", "kqOcclusionData"},
    {"kqCommonTraversalInstance", "_occlusionData", "kqObjectRefMetaField", "kqOcclusionData"},
    {"kqSorter", "_transparencyDrawMode", "kqIntMetaField", nullptr},
    {"kqSorter", "_compoundPackageType", "kqEnumMetaField", nullptr},
    {"kqSorter", "_depthWriteDisable", "kqObjectRefMetaField", "kqDepthWriteStateAttr"},
    {"kqLod", "_lastRange", "kqObjectRefMetaField", "kqNode"},
    {"kqParameterDefine", "_defines", "kqObjectRefMetaField", "kqGfxShaderDefineList"},
    {"kqTechniqueInstance", "_effect", "kqObjectRefMetaField", "kqEffect"},
    {"kqHashedUserInfo", "_searchProperty", "kqObjectRefMetaField", "kqProperty"},
    {"kqTraversalCalculateBounds", "_boundingVolumeType", "kqObjectRefMetaField", "kqMetaObject"},
    {"kqTraversal", "_cmdFunctions", "kqObjectRefMetaField", "kqTraversalCmdFunctionList"},
    {"kqTraversal", "_arkRegOrder", "kqObjectRefMetaField", "kqNode"},
    {"kqTraversal", "_heap", "kqRawRefMetaField", nullptr},
    {"kqCommonTraversal", "_dynamicBoneBlendMatricesArrays", "kqObjectRefMetaField", "kqMemoryRefList"},
    {"kqCommonTraversal", "_dynamicBoneBlendMatricesBuffer", "kqMemoryRefMetaField", nullptr},
};

// Finds each row's field by name in its owner, steps through a static field to its storage, and
// compares the kind and the named class. A missing owner ends the test, while a missing field is
// reported and the remaining rows still run.
TEST_F(SgRegistration, FieldKindsAndTargetsFollowTheCatalogue)
{
    Sg::kqSgRegisterMetaObjects();
    for (const FieldRow& row : kFieldRows)
    {
        Core::kqMetaObject* meta = Core::kqFindMetaObject(row.owner);
        ASSERT_NE(meta, nullptr) << row.owner;
        Core::kqMetaField* field = nullptr;
        // A linear search that stops at the first match, because the loop condition also tests
        // field. A field without a name is skipped before the std::string is built, as building
        // one from null is undefined.
        for (int32_t i = 0; i < meta->getMetaFieldCount() && !field; ++i)
            if (meta->getIndexedMetaField(i)->name() &&
                std::string(meta->getIndexedMetaField(i)->name()) == row.field)
                field = meta->getIndexedMetaField(i);
        // Non-fatal on purpose of the flow: the continue below moves to the next row, so one run
        // can report several missing fields.
        EXPECT_NE(field, nullptr) << row.owner << "::" << row.field;
        if (!field)
            continue;
        // A static field's kind and target are those of its storage field.
        if (auto* st = dynamic_cast<Core::kqStaticMetaField*>(field))
            field = st->_storageMetaField;
        // The pointer is checked again because the step above may have replaced it with the
        // storage field, which could be null.
        ASSERT_NE(field, nullptr) << row.owner << "::" << row.field;
        EXPECT_STREQ(field->getClassName(), row.kind) << row.owner << "::" << row.field;
        // Stays null for every kind other than the two below, which is what rows such as _heap
        // with its raw reference expect.
        Core::kqMetaObject* target = nullptr;
        // References and handles are separate kinds, each with its own _metaObject, so both have
        // to be tried.
        if (auto* ref = dynamic_cast<Core::kqObjectRefMetaField*>(field))
            target = ref->_metaObject;
        else if (auto* handle = dynamic_cast<Core::kqHandleMetaField*>(field))
            target = handle->_metaObject;
        // EXPECT_STREQ takes two nulls as equal and a null against any text as different. A plain
        // field thus passes only with a null target, and a reference that names no class fails
        // against a row that expects one.
        EXPECT_STREQ(target ? target->getName() : nullptr, row.target) << row.owner << "::" << row.field;
    }
}

// One enumeration's expected shape. Only its two ends and its size are listed, so a change to a
// name in the middle goes unnoticed by these rows.
struct EnumRow
{
    const char* name;
    int32_t count;
    const char* firstName;
    const char* lastName;
    // The value of the last entry by position, which need not be count - 1. PARAMETER_TYPE has 13
    // entries and ends on 65536.
    int32_t lastValue;
};

// The rows follow the order of the library's enumeration getters and are matched by index. TARGET
// shows why count and last value are separate columns: it has 26 names but ends on 24, because
// TEXTURE_MATRIX and TEXTURE_MATRIX_0 share the value 9, and TEXTURE_MATRIX_15 is then 9 + 15 =
// 24.
const EnumRow kEnums[] = {
    {"DefaultTraverseChildTestState", 3, "kFrustumCullTest", "kDefaultTraverseChildTestCount", 2},
    {"KQ_TRAVERSAL_RETURN", 3, "KQ_TRAVERSAL_CONTINUE", "KQ_TRAVERSAL_STOP", 2},
    {"ProcVertexComponentType", 8, "kPosition", "kMaxVertexComponents", 7},
    {"ISECT_TRAVERSAL_MODE", 6, "START_BIT", "END_BIT", 16},
    {"CMD", 6, "CMD_LIGHTSET", "CMD_USERSTART", 5},
    {"InputCmd", 2, "kSetStateCmd", "kApplyNodeCmd", 1},
    {"RepeatMode", 3, "kRepeatNone", "kRepeatLoop", 2},
    {"TARGET", 26, "MODEL_VIEW_MATRIX", "TEXTURE_MATRIX_15", 24},
    {"Channel", 4, "kChannelTranslation", "kChannelMax", 3},
    {"RENDER_TYPE", 4, "RENDER_TYPE_OPAQUE", "RENDER_TYPE_END", 3},
    {"TRANSPARENCY_DRAW_MODE", 2, "TRANSPARENCY_DRAW_DEFAULT", "TRANSPARENCY_DRAW_NO_DEPTH_WRITE", 1},
    {"SORTER_MODE", 21, "START_BIT", "END_BIT", 512},
    {"Mode", 4, "ABOUT_UP", "ABOUT_POINT_EYE_UP", 3},
    {"CameraProjectionType", 2, "CameraPerspective", "CameraOrthographic", 1},
    {"CameraType", 2, "CameraPoint", "CameraTarget", 1},
    {"NODE_FLAGS", 6, "HAS_LIGHT", "USER_FLAGS_START", 65536},
    {"VERTEX_COMPONENT_TYPE", 6, "VERTEX_COMPONENT_POSITION", "VERTEX_COMPONENT_TANGENT", 5},
    {"SAMPLER_TYPE", 4, "SAMPLER_TYPE_1D", "SAMPLER_TYPE_CUBE", 3},
    {"PARAMETER_TYPE", 13, "PARAMETER_TYPE_MATRIX", "PARAMETER_TYPE_UNKNOWN", 65536},
};

// Compares each getter's enumeration with the row at the same index, then checks that registering
// again gives back the same last enumeration.
TEST_F(SgRegistration, NineteenEnumerationsInOrder)
{
    int32_t count = 0;
    const Core::kqMetaEnumGetter* getters = Sg::kqGetSgEnumGetters(&count);
    // Fatal for the same reason as the class count: the loop indexes kEnums by the library's
    // count.
    ASSERT_EQ(count, int32_t(std::size(kEnums)));
    Core::kqMetaEnum* last = Sg::kqSgRegisterEnums();
    for (int32_t i = 0; i < count; ++i)
    {
        Core::kqMetaEnum* e = getters[i]();
        ASSERT_NE(e, nullptr) << kEnums[i].name;
        EXPECT_STREQ(e->_name.c_str(), kEnums[i].name);
        // A wrong size must stop here, since the lines below address the last entry by getCount()
        // - 1 and would compare a different one with the row.
        ASSERT_EQ(e->getCount(), kEnums[i].count) << kEnums[i].name;
        EXPECT_STREQ(e->getValueName(0).c_str(), kEnums[i].firstName) << kEnums[i].name;
        EXPECT_STREQ(e->getValueName(e->getCount() - 1).c_str(), kEnums[i].lastName) << kEnums[i].name;
        EXPECT_EQ(e->getValue(e->getCount() - 1), kEnums[i].lastValue) << kEnums[i].name;
    }
    // The registration answers the enumeration of the final getter, so its result and the getter's
    // must be one object.
    EXPECT_EQ(last, getters[count - 1]());
    EXPECT_EQ(Sg::kqSgRegisterEnums(), last) << "not created a second time";
}

// Looks up by name the values that a count-up or one bit per name would not produce: combined
// values in the sorter's modes and a shared value among the targets.
TEST_F(SgRegistration, ValuesOffThePatternStandAsListed)
{
    Core::kqMetaEnum* sorter = Sg::kqGetSorterModeEnum();
    int32_t value = 0;
    // The lookup reports success separately from the value, and a failed one must end the test
    // before an old content of value is compared.
    ASSERT_EQ(sorter->getValueFromText("REQUIRE_TRANSPARENT_RENDER_PACKAGE", &value), Core::kSuccess);
    EXPECT_EQ(value, 24);
    ASSERT_EQ(sorter->getValueFromText("REQUIRE_ALPHATEST_RENDER_PACKAGE", &value), Core::kSuccess);
    // 772 is 512 + 256 + 4, and 24 above is 16 + 8, so neither is a single bit.
    EXPECT_EQ(value, 772);
    Core::kqMetaEnum* target = Sg::kqGetTargetEnum();
    ASSERT_EQ(target->getValueFromText("TEXTURE_MATRIX", &value), Core::kSuccess);
    EXPECT_EQ(value, 9);
    ASSERT_EQ(target->getValueFromText("TEXTURE_MATRIX_0", &value), Core::kSuccess);
    // Two names with one value: the lookup by text must find each of them, although going from the
    // value 9 back to a name could not tell them apart.
    EXPECT_EQ(value, 9);
}

} // namespace
