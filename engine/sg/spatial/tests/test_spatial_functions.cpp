// The spatial node in the common traversal: its tree draws what a plain group draws, skips
// the children's own frustum test under runs known inside, and falls back to the plain walk
// when the test is off or the tree no longer spans the children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqClipTest.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/spatial/kqSpatialTree.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/tests/support/support_traversal_test.h"

namespace Vyx::Sg::SpatialFunctionTests
{

using Attrs::kqAttr;
using Math::kqMatrix44f;
namespace TestFiles = Vyx::Attrs::TestFiles;

namespace
{

using Test::box;
using Test::perspective;

class SpatialFunction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Attrs::kqAttrsRegister();
        kqSgRegisterMetaObjects();
        _t = kqCommonTraversal::instantiateFromPool(nullptr);
        _t->setVisualContext(nullptr);
        _t->setProjectionMatrix(perspective());
        _t->_frustCullState = true;
    }
    void TearDown() override
    {
        for (Core::kqObject* o : _owned)
            o->release();
        _owned.clear();
        _t->release();
        EXPECT_EQ(kqNode::getClassMetaSafe()->getInstanceCount(true), 0) << "every node released";
        Vyx::Sg::Test::expectNoBlockLeft([] { Core::kqCoreUnregister(); });
    }
    template <class T> T* own(T* object)
    {
        _owned.push_back(object);
        return object;
    }
    // A geometry of one drawable with a box of half-size h around (x, y, z).
    kqGeometry* geometry(float x, float y, float z, float h = 1.0f, Attrs::kqGeometryAttr** drawable = nullptr)
    {
        return Sg::Test::boxedGeometry(x, y, z, h, drawable);
    }
    // The drawables of a frame, as a set.
    std::set<kqAttr*> frame(kqNode* root)
    {
        _t->endFrame();
        _t->apply(root);
        Attrs::kqDisplayListAttr* list = _t->finishFrame();
        std::set<kqAttr*> out;
        if (list && list->_contents)
            for (int32_t i = 0; i < list->_contents->getCount(); ++i)
                if ((*list->_contents)[i]->getMeta() == Attrs::kqGeometryAttr::getClassMetaSafe())
                    out.insert((*list->_contents)[i]);
        return out;
    }
    // A spatial node and a plain group over the same geometries (an n x n grid in x and z
    // around z = -30, spacing d), the spatial node's tree built.
    void twins(int n, float d, kqSpatialNode*& spatial, kqGroup*& plain)
    {
        spatial = own(kqSpatialNode::instantiateFromPool(nullptr));
        plain = own(kqGroup::instantiateFromPool(nullptr));
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
            {
                kqGeometry* g = geometry(float(i - n / 2) * d, 0.0f, -30.0f + float(k - n / 2) * d);
                spatial->appendChild(g);
                plain->appendChild(g);
                g->release();
            }
        TestFiles::ReportLog quiet;
        ASSERT_TRUE(spatial->rebuildTree());
    }
    std::vector<Core::kqObject*> _owned;
    kqCommonTraversal* _t = nullptr;
};

} // namespace

TEST_F(SpatialFunction, DrawsWhatAPlainGroupDrawsFromEveryView)
{
    kqSpatialNode* spatial = nullptr;
    kqGroup* plain = nullptr;
    twins(16, 5.0f, spatial, plain);
    ASSERT_NE(spatial->_spatialTree, nullptr);
    ASSERT_GT(spatial->_spatialTree->size(), 1) << "a tree of several records";
    // Views turned about y so that the frustum cuts the grid in different places.
    for (int step = 0; step < 8; ++step)
    {
        const float a = float(step) * 0.785398f;
        kqMatrix44f view = Math::kqMatrix44fIdentity;
        view[0] = std::cos(a);
        view[2] = -std::sin(a);
        view[8] = std::sin(a);
        view[10] = std::cos(a);
        _t->setViewMatrix(view);
        const std::set<kqAttr*> expected = frame(plain);
        const std::set<kqAttr*> got = frame(spatial);
        EXPECT_EQ(got, expected) << "view " << step;
        EXPECT_FALSE(got.empty()) << "view " << step;
        EXPECT_LT(got.size(), size_t(256)) << "view " << step << " culls some";
    }
}

TEST_F(SpatialFunction, ChildrenOfAnInsideRunSkipTheirOwnTest)
{
    // The child group's box pokes past the right plane but stays inside the guard band: the
    // tree takes its run as inside and does not test below it, so the geometry under it is
    // drawn although its own box (wrongly) lies behind the eye. The plain group's child test
    // clears the test only for boxes wholly inside, so there it is culled.
    kqSetGuardBand(1.5f);
    kqSpatialNode* spatial = own(kqSpatialNode::instantiateFromPool(nullptr));
    kqGroup* child = kqGroup::instantiateFromPool(nullptr);
    child->_bound = box(9, 0, -10, 1);
    Attrs::kqGeometryAttr* hidden = nullptr;
    kqGeometry* g = geometry(0, 0, 50, 1, &hidden);
    child->appendChild(g);
    g->release();
    spatial->appendChild(child);
    kqGroup* plain = own(kqGroup::instantiateFromPool(nullptr));
    plain->appendChild(child);
    child->release();
    {
        TestFiles::ReportLog quiet;
        ASSERT_TRUE(spatial->rebuildTree());
    }
    EXPECT_EQ(frame(spatial).count(hidden), 1u) << "inside the tree's run: no test below";
    EXPECT_EQ(frame(plain).count(hidden), 0u) << "the child box only in the guard band: tested below";
    kqSetGuardBand(1.0f);
}

TEST_F(SpatialFunction, TestOffOrAStaleTreeWalksEveryChild)
{
    kqSpatialNode* spatial = nullptr;
    kqGroup* plain = nullptr;
    twins(6, 20.0f, spatial, plain);
    _t->_frustCullState = false;
    EXPECT_EQ(frame(spatial).size(), size_t(36)) << "without the frustum test every child draws";
    _t->_frustCullState = true;
    const std::set<kqAttr*> culled = frame(spatial);
    EXPECT_LT(culled.size(), size_t(36));
    // A child added to the list behind the node's back: the tree no longer spans the list
    // and is not followed; the plain walk still culls.
    Attrs::kqGeometryAttr* extra = nullptr;
    kqGeometry* g = geometry(0, 0, -10, 1, &extra);
    spatial->_childList->append(g);
    g->release();
    const std::set<kqAttr*> after = frame(spatial);
    EXPECT_EQ(after.count(extra), 1u);
    EXPECT_EQ(after.size(), culled.size() + 1);
}

TEST_F(SpatialFunction, NoTreeIsAPlainGroup)
{
    kqSpatialNode* spatial = own(kqSpatialNode::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr *in = nullptr, *out = nullptr;
    kqGeometry* a = geometry(0, 0, -10, 1, &in);
    kqGeometry* b = geometry(0, 0, 10, 1, &out);
    spatial->appendChild(a);
    spatial->appendChild(b);
    a->release();
    b->release();
    ASSERT_EQ(spatial->_spatialTree, nullptr);
    const std::set<kqAttr*> got = frame(spatial);
    EXPECT_EQ(got.count(in), 1u);
    EXPECT_EQ(got.count(out), 0u);
}

} // namespace Vyx::Sg::SpatialFunctionTests
