// The intersection traversal: volume, ray-bound and ray-triangle hits with their paths and
// matrices, prunes that end the siblings, endFrame recycling the runs, and strips and
// indices that name no triangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/intersect/kqIntersectTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/utils/values/kqMatrixStack.h"
#include "engine/sg/tests/support/support_position_drawable.h"
#include "engine/sg/tests/support/support_sg_classes.h"

namespace Vyx::Sg::IntersectTests
{

using Math::kqMatrix44f;
using Math::kqVec3f;

namespace
{

// Holds copies of a hit's values, so a test can check them after the traversal has returned and
// moved on.
struct Seen
{
    int32_t kind;
    std::string node;
    int32_t depth;
    float distance;
    kqVec3f probePoint;
};
// The hit function is a plain function pointer without a context argument, so record reaches the
// running test's vector through this pointer. SetUp must set it before a traversal runs.
std::vector<Seen>* gSeen = nullptr;

KQ_TRAVERSAL_RETURN record(kqTraversalInstance*, kqNode* node, const kqIntersectHit* hit)
{
    // Missing data gets a recognisable value: an unnamed node gives an empty name and a null path
    // gives depth -1.
    gSeen->push_back({hit->_kind, node->_name ? node->_name.c_str() : "", hit->_path ? hit->_path->getCount() : -1,
                      hit->_distance, hit->_probePoint});
    // Continuing lets the node's remaining tests run. A non-zero answer would end them after the
    // first hit, and the test that expects two hits on one square would see only one.
    return KQ_TRAVERSAL_CONTINUE;
}

class Intersect : public Sg::Test::PositionSceneTest
{
protected:
    void SetUp() override
    {
        PositionSceneTest::SetUp();
        gSeen = &_seen;
        _t = kqIntersectTraversal::instantiateFromPool(nullptr);
        _t->_hitProc = &record;
    }
    void TearDown() override
    {
        _t->release();
        gSeen = nullptr;
        PositionSceneTest::TearDown();
    }
    // A named geometry node holding a unit square at depth z (two triangles of a list).
    kqGeometry* square(const char* name, float x, float y, float z)
    {
        // The caller gets the node with one reference to give up. Inside the tests group() does
        // that, releasing each child once it is appended.
        kqGeometry* g = kqGeometry::instantiateFromPool(nullptr);
        g->setName(name);
        // The diagonal from (x, y) to (x + 1, y + 1) splits the square: the first triangle covers
        // the half where the x offset is the larger, the second the half where y is. A ray off the
        // diagonal therefore hits just one of them.
        Attrs::kqGeometryAttr* d = drawable({{x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y, z}, {x + 1, y + 1, z},
                                             {x, y + 1, z}},
                                            {6}, Gfx::kqDrawTriangles);
        g->appendAttr(d);
        d->release();
        return g;
    }
    kqGroup* group(const char* name, std::initializer_list<kqNode*> children, kqGroup* g = nullptr)
    {
        // Passing a node in lets a transform take the group's place, as the moved node does below.
        // Without one a plain group is made.
        if (!g)
            g = kqGroup::instantiateFromPool(nullptr);
        g->setName(name);
        for (kqNode* c : children)
        {
            g->appendChild(c);
            c->release();
        }
        return g;
    }
    static int32_t triangles(Attrs::kqGeometryAttr* attr, int32_t faceType = 0)
    {
        int32_t n = 0;
        // The lambda captures nothing, which is what lets it convert to the function pointer. The
        // counter travels through the context argument instead.
        kqIntersectTraversal::forEachTriangle(
            attr, faceType, [](void* c, const kqVec3f&, const kqVec3f&, const kqVec3f&) { ++*static_cast<int32_t*>(c); },
            &n);
        return n;
    }
    std::vector<Seen> _seen;
    kqIntersectTraversal* _t = nullptr;
};

} // namespace

TEST_F(Intersect, CreatedByClass)
{
    // 5 is VOLUME_VOLUME (1) plus RAYS_POLYGON (4), so a new traversal reports volume hits and
    // triangle hits but no ray-bound hits.
    EXPECT_EQ(_t->_mode, 5);
    ASSERT_NE(_t->_probe, nullptr);
    ASSERT_NE(_t->_matStack, nullptr);
    EXPECT_EQ(_t->_matStack->getCount(), 1);
    EXPECT_NE(_t->_nodeStack, nullptr);
    EXPECT_NE(_t->_ray, nullptr);
    EXPECT_NE(_t->_volumes, nullptr);
}

TEST_F(Intersect, TwoRaysThroughOneTriangleGiveTwoHitsInRayOrder)
{
    kqTransform* moved = kqTransform::instantiateFromPool(nullptr);
    moved->_m = Math::kqMatrix44fIdentity;
    // Translates by 10 along x, so the far square, built at x 0 to 1, lies at 10 to 11 in probe
    // space. Only the third ray, at x 10.3, can reach it.
    moved->_m.at(3, 0) = 10;
    kqGroup* root = own(group("root", {square("near", 0, 0, -5), group("moved", {square("far", 0, 0, -8)}, moved)}));
    _t->_mode = RAYS_POLYGON;
    // This ray meets the second triangle of the list (0.7 is above 0.2) and the next ray the first
    // one. Their hits still arrive as 0.2, then 0.8, so the order within a node follows the rays
    // and not the triangles.
    ASSERT_TRUE(_t->_probe->addRay({0.2f, 0.7f, 0}, {0, 0, -1}, 100, 2));
    ASSERT_TRUE(_t->_probe->addRay({0.8f, 0.3f, 0}, {0, 0, -1}, 100, 2));
    ASSERT_TRUE(_t->_probe->addRay({10.3f, 0.6f, 0}, {0, 0, -1}, 100, 2));
    _t->apply(root);
    ASSERT_EQ(_seen.size(), 3u);
    EXPECT_EQ(_seen[0].node, "near");
    EXPECT_EQ(_seen[0].kind, 4);
    EXPECT_FLOAT_EQ(_seen[0].probePoint.x, 0.2f);
    EXPECT_FLOAT_EQ(_seen[0].distance, 5);
    EXPECT_EQ(_seen[1].node, "near");
    EXPECT_FLOAT_EQ(_seen[1].probePoint.x, 0.8f);
    EXPECT_EQ(_seen[0].depth, 2) << "root, then the node";
    EXPECT_EQ(_seen[2].node, "far");
    EXPECT_FLOAT_EQ(_seen[2].probePoint.x, 10.3f) << "mapped back to probe space";
    // The ray starts at z 0 and the square lies at z -8. The translation leaves z alone, so the
    // distance is 8.
    EXPECT_FLOAT_EQ(_seen[2].distance, 8);
    EXPECT_EQ(_seen[2].depth, 3);
}

TEST_F(Intersect, AMissedBoundPrunesTheLaterSiblings)
{
    kqGroup* root = own(group("root", {square("a", 0, 0, -5), square("missed", 50, 50, -5), square("after", 0, 0, -6)}));
    Math::kqAABox* probe = Math::kqAABox::instantiateFromPool(nullptr);
    // The box spans -1 to 2 in x and y and -10 to 0 in z. It holds both "a" and "after", so
    // "after" can be absent from the result only because the miss at 50 ended the loop.
    probe->_min = {-1, -1, -10};
    probe->_max = {2, 2, 0};
    _t->_probe->_volume = probe;
    _t->_mode = VOLUME_VOLUME;
    _t->apply(root);
    std::vector<std::string> names;
    for (const Seen& s : _seen)
        names.push_back(s.node);
    EXPECT_EQ(names, (std::vector<std::string>{"a"})) << "the root has no bound: walked untested; the prune ends its loop";
}

TEST_F(Intersect, EndFrameRecyclesTheRuns)
{
    kqGroup* root = own(group("root", {square("a", 0, 0, -5)}));
    // The mode stays at its default of 5. The ray crosses one triangle of the square, which makes
    // one hit a frame and 20 over the loop.
    _t->_probe->addRay({0.3f, 0.6f, 0}, {0, 0, -1}, 100, 2);
    for (int frame = 0; frame < 20; ++frame)
    {
        _t->apply(root);
        _t->endFrame();
        EXPECT_EQ(_t->_matStack->getCount(), 1);
        EXPECT_EQ(_t->_nodeStack->getCount(), 0);
    }
    // The limit counts instances in use and those kept for reuse together. One new instance a run
    // would bring the sum to 20.
    EXPECT_LE(_t->getInstanceCount() + _t->getBufferedInstanceCount(), 2) << "instances do not pile up";
    EXPECT_EQ(_seen.size(), 20u);
}

TEST_F(Intersect, ShortStripsAndIndicesPastTheVerticesGiveNoTriangles)
{
    // Strips of 2, 3 and 4 vertices: 0 + 1 + 2 triangles.
    std::vector<kqVec3f> points(9, kqVec3f{0, 0, 0});
    // The integer divisions lay the points out in two columns, climbing a row every two: (0,0),
    // (1,0), (0,1), (1,1) and so on. The nine points are the 2 + 3 + 4 that the strips use up.
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {float(i % 2), float(i / 2), 0};
    Attrs::kqGeometryAttr* strips = own(drawable(points, {2, 3, 4}, Gfx::kqDrawTriangleStrip));
    EXPECT_EQ(triangles(strips), 3);
    Attrs::kqGeometryAttr* one = own(drawable({{0, 0, 0}, {1, 0, 0}}, {2}, Gfx::kqDrawTriangleStrip));
    EXPECT_EQ(triangles(one), 0);
    // Indexed triangles, the second naming vertex 7 of 4.
    Attrs::kqGeometryAttr* indexed = own(drawable({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4},
                                                  Gfx::kqDrawTriangles));
    Gfx::kqIndexBuffer* ib =
        Gfx::kqIndexBuffer::create(6, Gfx::kqIndexFormat::find("i16"), Gfx::kqDrawTriangles, _format);
    ASSERT_NE(ib, nullptr);
    Gfx::kqIndexLock lock;
    ASSERT_EQ(ib->lock(lock, Gfx::kqIndexLock::kWrite), Core::kSuccess);
    const uint32_t values[6] = {0, 1, 2, 0, 2, 7};
    // Index data starts after the lock's header. Each step then moves by the slots per index times
    // the width of one slot, in bytes.
    uint8_t* at = lock._base + lock._headerSize;
    for (uint32_t v : values)
    {
        lock.write(at, v);
        at += uint64_t(lock._slotsPerVertex) * lock._width;
    }
    ib->unlock(lock);
    indexed->setIndexBuffer(ib);
    // The attribute keeps the buffer from here on, so the reference from create is given up before
    // the triangles are counted.
    ib->release();
    EXPECT_EQ(triangles(indexed), 1);
}

} // namespace Vyx::Sg::IntersectTests
