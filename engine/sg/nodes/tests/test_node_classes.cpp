// The node classes beside the four bases: inherent flags, defaults, the LOD query, copies
// of groups, and the node-list pools.
#include <gtest/gtest.h>

#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Pins down what a new node, path, scene info or pool holds right after creation, and how the LOD
// query and group copies behave. No traversal runs here, so the state one would leave behind, such
// as the last chosen LOD child, is written into the fields by hand. The flags test creates its
// nodes through their meta objects, so one table covers unrelated classes; the other tests use
// instantiateFromPool. Each test gives back the references it took, while objects handed out by a
// pool are left to that pool.
class NodeClasses : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::RegisteredSgTest>
{
};

TEST_F(NodeClasses, InherentFlagsAfterInstantiation)
{
    struct Row
    {
        Core::kqMetaObject* (*meta)();
        int32_t flags;
    } rows[] = {
        {&kqNode::getClassMetaSafe, 0},
        {&kqGroup::getClassMetaSafe, 0},
        {&kqAttrSet::getClassMetaSafe, 0},
        {&kqGeometry::getClassMetaSafe, IS_DRAWABLE},
        {&kqSwitch::getClassMetaSafe, IS_PROTECTED},
        {&kqTimeSwitch::getClassMetaSafe, IS_PROTECTED},
        {&kqLod::getClassMetaSafe, IS_PROTECTED},
        {&kqBillboard::getClassMetaSafe, 0},
        {&kqCamera::getClassMetaSafe, 0},
        {&kqLightSet::getClassMetaSafe, HAS_LIGHT},
        {&kqLightStateSet::getClassMetaSafe, 0},
    };
    for (const Row& row : rows)
    {
        // Declared inside the loop, so the node is let go before the next row creates its own.
        kqSmartPointer<kqNode> node;
        Core::kqMetaObject::createInstanceRef(node, row.meta(), nullptr);
        ASSERT_NE(node.get(), nullptr) << row.meta()->getName();
        // The whole flag word is compared, so a class with an extra bit fails as well as one
        // lacking its own. Creation must already have put into _flags what getInherentFlags
        // reports.
        EXPECT_EQ(node->_flags, row.flags) << row.meta()->getName();
        EXPECT_EQ(node->getInherentFlags(), row.flags) << row.meta()->getName();
    }
}

TEST_F(NodeClasses, Defaults)
{
    kqCamera* camera = kqCamera::instantiateFromPool(nullptr);
    EXPECT_EQ(camera->_cameraType, kqCamera::CameraPoint);
    EXPECT_EQ(camera->_projectionType, kqCamera::CameraPerspective);
    EXPECT_EQ(camera->_horizontalFieldOfView, 45.0f);
    // A near plane of 0 is refused by kqMakePerspectiveMatrix, so a camera left at its defaults
    // has no planes that builder could use.
    EXPECT_EQ(camera->_nearPlane, 0.0f);
    EXPECT_EQ(camera->_farPlane, 0.0f);
    camera->release();
    kqBillboard* billboard = kqBillboard::instantiateFromPool(nullptr);
    EXPECT_EQ(billboard->_axis.z, 1.0f);
    EXPECT_FALSE(billboard->isTransformable());
    billboard->release();
    kqTimeSwitch* timeSwitch = kqTimeSwitch::instantiateFromPool(nullptr);
    // -1 marks a start time that has not been latched yet, which differs from a start at time 0.
    EXPECT_EQ(timeSwitch->_startTime, -1.0f);
    EXPECT_NE(timeSwitch->_timeList, nullptr);
    timeSwitch->release();
    kqGraphPath* path = kqGraphPath::instantiateFromPool(nullptr);
    EXPECT_NE(path->_path, nullptr);
    EXPECT_EQ(path->_length, 1.0f);
    path->release();
    kqSwitch* sw = kqSwitch::instantiateFromPool(nullptr);
    EXPECT_NE(sw->_childMask, nullptr);
    sw->release();
}

TEST_F(NodeClasses, LastSelectedLod)
{
    kqLod* lod = kqLod::instantiateFromPool(nullptr);
    EXPECT_EQ(lod->getLastSelectedLod(), -1) << "before the first traversal";
    kqNode* child = kqNode::instantiateFromPool(nullptr);
    lod->appendChild(child);
    child->addRef(); // the field holds a reference
    // Stands in for a traversal that chose the first child: the cached child and its index are set
    // together.
    lod->_lastRange = child;
    lod->_lastIndex = 0;
    EXPECT_EQ(lod->getLastSelectedLod(), 0);
    // The reset also gives up the reference held by _lastRange, which pairs with the addRef above.
    // The child list's reference is a separate one and stays.
    lod->reset();
    EXPECT_EQ(lod->getLastSelectedLod(), -1) << "after a reset";
    EXPECT_EQ(lod->getChildCount(), 1) << "a reset keeps the children";
    lod->release();
    child->release();
}

TEST_F(NodeClasses, CopiesOfAGroupGetTheirOwnChildList)
{
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    kqNode* child = kqNode::instantiateFromPool(nullptr);
    g->appendChild(child);
    // Mode 0 shares the children with the source, and mode 1 copies them too.
    kqGroup* shallow = static_cast<kqGroup*>(g->createCopy(0));
    kqGroup* deep = static_cast<kqGroup*>(g->createCopy(1));
    ASSERT_NE(shallow, nullptr);
    ASSERT_NE(deep, nullptr);
    // Even a shallow copy needs a list object of its own. With a shared one, an edit of the copy's
    // children would change the source as well.
    EXPECT_NE(shallow->_childList, g->_childList);
    EXPECT_EQ(shallow->getChild(0), child);
    EXPECT_NE(deep->_childList, g->_childList);
    ASSERT_EQ(deep->getChildCount(), 1);
    EXPECT_NE(deep->getChild(0), child);
    deep->release();
    shallow->release();
    g->release();
    child->release();
}

TEST_F(NodeClasses, NodeListPoolsHandOutLists)
{
    kqNodeListPool* pool = kqNodeListPool::instantiateFromPool(nullptr);
    // The test releases the pool but not the list, because what allocate returns stays with the
    // pool.
    kqNodeList* list = pool->allocate();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getMeta(), kqNodeList::getClassMetaSafe());
    EXPECT_EQ(list->getCount(), 0);
    pool->release();
}

TEST_F(NodeClasses, SceneInfoDefaults)
{
    kqSceneInfo* info = kqSceneInfo::instantiateFromPool(nullptr);
    // The lists are created along with the object, but the scene graph itself stays null until
    // someone sets it.
    EXPECT_EQ(info->_sceneGraph, nullptr);
    EXPECT_NE(info->_cameras, nullptr);
    EXPECT_NE(info->_textures, nullptr);
    EXPECT_NE(info->_sceneGraphList, nullptr);
    EXPECT_NE(info->_texturesDeprecated, nullptr);
    EXPECT_EQ(info->_upVector.y, 1.0f);
    info->release();
}

TEST_F(NodeClasses, AttributePoolsHandOutTheirClass)
{
    kqModelViewMatrixAttrPool* pool = kqModelViewMatrixAttrPool::instantiateFromPool(nullptr);
    Attrs::kqModelViewMatrixAttr* a = pool->allocate();
    ASSERT_NE(a, nullptr);
    // Comparing the meta objects proves the exact class, where a check for null would accept an
    // object of a base class too.
    EXPECT_EQ(a->getMeta(), Attrs::kqModelViewMatrixAttr::getClassMetaSafe());
    pool->release();
    kqMatrixObjectPool* matrices = kqMatrixObjectPool::instantiateFromPool(nullptr);
    ASSERT_NE(matrices->allocate(), nullptr);
    matrices->release();
}

} // namespace
