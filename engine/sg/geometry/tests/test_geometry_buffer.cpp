// The debug geometry buffer: reservations and batches, what each shape writes and in which
// order, the primitive-count rule, and the refusals of oversized shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/sg/geometry/kqGeometryBuffer.h"
#include "engine/sg/geometry/tests/support_geometry_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using Math::kqMatrix44fIdentity;
using Math::kqVec3f;
using Math::kqVec4f;

namespace
{

// Shared state for the buffer tests. The helpers look only at _root, so a test must store what
// finish returns there before it reads positions, normals or the drawable; after a second batch
// they show that batch's last geometry.
class GeometryBuffer : public Sg::Test::GeometryTest
{
protected:
    void SetUp() override
    {
        // The classes are registered before the buffer is instantiated, because
        // instantiateFromPool works on a registered class.
        Sg::Test::GeometryTest::SetUp();
        _buffer = kqDebugGeometryBuffer::instantiateFromPool(nullptr);
    }
    void TearDown() override
    {
        // The root and the buffer go before the base fixture unregisters the Core, so that neither
        // is released after its class registration is gone.
        _root = nullptr;
        _buffer->release();
        Sg::Test::GeometryTest::TearDown();
    }
    // The drawable of the root's last geometry child, or null.
    Attrs::kqGeometryAttr* lastDrawable() const
    {
        // A test that has not stored a root yet counts as having no children, so the readers below
        // get null instead of following a null pointer.
        const int32_t n = _root ? _root->getChildCount() : 0;
        if (n == 0)
            return nullptr;
        // The unchecked casts hold because the children of these roots are the geometries that
        // finish appends, each with its drawable as attribute 0.
        auto* g = static_cast<kqGeometry*>(_root->getChild(n - 1));
        return g->getAttrCount() ? static_cast<Attrs::kqGeometryAttr*>(g->getAttr(0)) : nullptr;
    }
    std::vector<kqVec4f> positions(uint32_t count) const
    {
        Attrs::kqGeometryAttr* a = lastDrawable();
        // Without a drawable the null buffer yields an empty vector, and an element with fewer
        // vertices yields a shorter one. Tests therefore assert the size before they index the
        // result.
        return Sg::Test::readElement(a ? a->_vertexBuffer : nullptr, Gfx::KQ_VERTEX_USAGE_POSITION, 0, count);
    }
    std::vector<kqVec4f> normals(uint32_t count) const
    {
        Attrs::kqGeometryAttr* a = lastDrawable();
        return Sg::Test::readElement(a ? a->_vertexBuffer : nullptr, Gfx::KQ_VERTEX_USAGE_NORMAL, 0, count);
    }

    kqGeometryBuffer* _buffer = nullptr;
    // Holds a reference to the finished root, which keeps its geometry readable after the buffer
    // has moved on to the root of a later batch.
    kqSmartPointer<kqAttrSet> _root;
    const kqVec4f _red{1, 0, 0, 1};
};

// Corner k: bit 2 selects max x, bit 1 max y, bit 0 max z.
kqVec3f corner(int k) { return {(k & 4) ? 1.0f : -1.0f, (k & 2) ? 2.0f : -2.0f, (k & 1) ? 3.0f : -3.0f}; }
// Compares x, y and z one by one, each within e; w is ignored, so a position's or normal's fourth
// component is never tested through this. A NaN component fails, since its comparison is false.
bool near(const kqVec4f& a, const kqVec3f& b, float e = 1e-5f)
{
    return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e;
}

TEST(GeometryPrimitiveCount, SevenVerticesByType)
{
    // n is the vertex count and s the second argument of kqGetPrimitiveCount. The type stays a
    // plain integer so that a value such as 9 can be passed as well.
    struct Row
    {
        int32_t type;
        uint32_t n, s, want;
    };
    // With 7 vertices and s of 1, types 0 to 5 give n, n/2 rounded down, n-1, n/3 rounded down,
    // n-2 and n-2. The rows after type 6 cover too few vertices for the type: the counts are
    // unsigned, so 3 vertices with s of 2 under type 4 must come out as 0, not as a huge wrapped
    // number.
    const Row rows[] = {{0, 7, 1, 7}, {1, 7, 1, 3}, {2, 7, 1, 6}, {3, 7, 1, 2}, {4, 7, 1, 5}, {5, 7, 1, 5},
                        {6, 7, 1, 0}, {3, 0, 1, 0}, {4, 3, 2, 0}, {2, 1, 1, 0}, {4, 0, 0, 0}, {9, 7, 1, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(kqGetPrimitiveCount(r.n, r.s, Gfx::KQ_GFX_DRAW(r.type)), r.want)
            << "type " << r.type << " n " << r.n << " s " << r.s;
}

TEST_F(GeometryBuffer, ReservationsGrowTheDemandAndRefuseWhatDoesNotFit)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    EXPECT_EQ(_buffer->reserve(0), Core::kFailure);
    EXPECT_EQ(_buffer->_vertexBuffer, nullptr) << "a count of zero opens nothing";
    // The first reservation that succeeds opens the batch, and its size becomes the capacity: 6
    // here. The next single vertex would make 7 and is refused.
    EXPECT_EQ(_buffer->reserve(6), Core::kSuccess);
    EXPECT_EQ(_buffer->_vertexCapacity, 6);
    EXPECT_EQ(_buffer->reserve(1), Core::kFailure);
    EXPECT_EQ(_buffer->_vertexCount, 7) << "a refused reservation still counts";
    EXPECT_FALSE(_buffer->_lastBeginResult);
    // A negative count must leave the demand alone; added blindly, -3 would lower it from 7 to 4
    // and the next batch would be sized too small.
    EXPECT_EQ(_buffer->reserve(-3), Core::kFailure);
    EXPECT_EQ(_buffer->_vertexCount, 7);
    _root = _buffer->finish();
    EXPECT_EQ(_buffer->_vertexCapacity, 7) << "the next batch holds the whole demand";
    EXPECT_EQ(_buffer->_vertexCount, 0);
    EXPECT_EQ(_buffer->_vertexBuffer, nullptr);
}

// A batch that ran short draws what was written, never the whole demand (its buffer holds
// only the capacity); the next batch is sized to that demand.
TEST_F(GeometryBuffer, ABatchOverCapacityDrawsWhatWasWritten)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    const kqVec3f points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    _buffer->addLines(points, 4, &_red);
    _root = _buffer->finish();
    // The first batch demanded exactly 4 vertices, so the second one opens with room for 4 and its
    // first addLines fills it completely.
    EXPECT_EQ(_buffer->_vertexCapacity, 4);
    _buffer->addLines(points, 4, &_red);
    _buffer->addLines(points, 4, &_red); // refused: 8 demanded, 4 fit
    _buffer->addLines(points, 2, &_red); // refused too: the demand already passed the capacity
    _root = _buffer->finish();
    Attrs::kqGeometryAttr* drawn = lastDrawable();
    ASSERT_NE(drawn, nullptr);
    // The demand of the second batch is 4 + 4 + 2 = 10 vertices, or five lines, but only the first
    // 4 vertices were written, which makes two.
    EXPECT_EQ(drawn->_primitiveCount, 2u) << "two lines written, not the five demanded";
    EXPECT_TRUE(drawn->drawFits(drawn->_primitiveCount));
    // Refused shapes count towards the next capacity, so repeating the same three calls would now
    // fit.
    EXPECT_EQ(_buffer->_vertexCapacity, 10);
}

TEST_F(GeometryBuffer, BoxCornersFollowTheTablesPerPrimitiveType)
{
    // Twelve pairs of corner numbers, one per edge. The two corners of a pair differ in a single
    // bit: 1 and 5 differ in bit 2, an edge along x. The first four pairs go round the max z face,
    // the next four round min z, and the last four join the two.
    const uint8_t lineOrder[24] = {1, 5, 5, 7, 7, 3, 3, 1, 0, 4, 4, 6, 6, 2, 2, 0, 1, 0, 5, 4, 7, 6, 3, 2};
    // Two triangles for each of the six faces, wound so that the edge cross product points
    // outwards. Corners 1, 5, 3 are (-1,-2,3), (1,-2,3), (-1,2,3): the edges (2,0,0) and (0,4,0)
    // cross to +z, away from the box.
    const uint8_t triangleOrder[36] = {1, 5, 3, 7, 3, 5, 0, 2, 4, 6, 4, 2, 0, 1, 2, 3, 2, 1,
                                       4, 6, 5, 7, 5, 6, 2, 3, 6, 7, 6, 3, 0, 4, 1, 5, 1, 4};
    kqVec3f corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = corner(k);

    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    _buffer->addBoxCorners(corners, kqMatrix44fIdentity, &_red);
    _root = _buffer->finish();
    std::vector<kqVec4f> p = positions(24);
    ASSERT_EQ(p.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(near(p[i], corner(lineOrder[i]))) << "line vertex " << i;
    for (const kqVec4f& n : normals(24))
        EXPECT_TRUE(near(n, {0, 0, 0})) << "lines carry no normal";
    EXPECT_EQ(lastDrawable()->_primitiveCount, 12u);

    _buffer->setDefaultVertexFormat(Gfx::kqDrawTriangles);
    _buffer->addBoxCorners(corners, kqMatrix44fIdentity, &_red);
    _root = _buffer->finish();
    p = positions(36);
    std::vector<kqVec4f> n = normals(36);
    ASSERT_EQ(p.size(), 36u);
    ASSERT_EQ(n.size(), 36u);
    for (int i = 0; i < 36; ++i)
        EXPECT_TRUE(near(p[i], corner(triangleOrder[i]))) << "triangle vertex " << i;
    // The squared length of the first normal must be 1, and the other two vertices must repeat
    // that normal, which gives flat shading per face.
    for (int t = 0; t < 12; ++t)
    {
        EXPECT_NEAR(n[3 * t].x * n[3 * t].x + n[3 * t].y * n[3 * t].y + n[3 * t].z * n[3 * t].z, 1.0f, 1e-5f);
        EXPECT_TRUE(near(n[3 * t + 1], {n[3 * t].x, n[3 * t].y, n[3 * t].z})) << "one normal per triangle";
        EXPECT_TRUE(near(n[3 * t + 2], {n[3 * t].x, n[3 * t].y, n[3 * t].z}));
    }
    // Face 0 (x = max side, corners 1 5 3): its normal points out along +z... by the table's turn.
    EXPECT_EQ(lastDrawable()->_primitiveCount, 12u);

    _buffer->setDefaultVertexFormat(Gfx::kqDrawPoints);
    _buffer->addBoxCorners(corners, kqMatrix44fIdentity, &_red);
    EXPECT_EQ(_buffer->_vertexCount, 0) << "points: nothing reserved";
}

TEST_F(GeometryBuffer, LinesTakeWholePairsOnly)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    const kqVec3f five[5] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    Math::kqMatrix44f move = kqMatrix44fIdentity;
    // Row 3 holds the translation, so the point (i,0,0) has to arrive at (i,2,0).
    move.at(3, 1) = 2;
    // The fifth point has no partner and is dropped before the reservation, so the demand is 4 and
    // not 5.
    _buffer->addTransformedLines(five, 5, move, &_red);
    EXPECT_EQ(_buffer->_vertexCount, 4);
    _root = _buffer->finish();
    const std::vector<kqVec4f> p = positions(4);
    ASSERT_EQ(p.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(p[i], {float(i), 2, 0}));

    const int32_t before = _root->getChildCount();
    _buffer->addLines(five, 1, &_red);
    EXPECT_EQ(_buffer->_vertexBuffer, nullptr) << "one point reserves nothing";
    _root = _buffer->finish();
    // As no batch was opened, finish hands back the root it already had, with its earlier geometry
    // still on it.
    EXPECT_EQ(_root->getChildCount(), before);
    // A single vertex reserved under lines is no primitive: no geometry joins the root.
    EXPECT_EQ(_buffer->reserve(1), Core::kSuccess);
    // One vertex does open a batch, and with it a new root, but 1/2 rounds down to zero lines, so
    // finish has nothing to draw.
    _root = _buffer->finish();
    EXPECT_EQ(_root->getChildCount(), 0) << "a fresh root, and nothing appended";
}

TEST_F(GeometryBuffer, ShapesUnderTheWrongPrimitiveAddNothing)
{
    const kqVec3f points[6] = {};
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    _buffer->addTransformedTriangles(points, 6, kqMatrix44fIdentity, &_red);
    _buffer->addCylinder({0, 0, 0}, {0, 0, 1}, 1, 1, 4, kqMatrix44fIdentity, &_red);
    // A refused reservation would still raise _vertexCount, so 0 shows that both shapes turned
    // back before they reserved anything.
    EXPECT_EQ(_buffer->_vertexCount, 0);
    _buffer->setDefaultVertexFormat(Gfx::kqDrawTriangles);
    _buffer->addTransformedLines(points, 6, kqMatrix44fIdentity, &_red);
    Math::kqRayList* rays = Math::kqRayList::instantiateFromPool(nullptr);
    _buffer->addRays(rays, &_red);
    EXPECT_EQ(_buffer->_vertexCount, 0);
    rays->release();
}

TEST_F(GeometryBuffer, RaysRunFromTheirPositionAlongTheirLength)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    Math::kqRayList* rays = Math::kqRayList::instantiateFromPool(nullptr);
    Math::kqRay* ray = Math::kqRay::instantiateFromPool(nullptr);
    ray->_pos = {1, 2, 3};
    ray->_dir = {0, 1, 0};
    ray->_len = 4;
    rays->append(ray);
    _buffer->addRays(rays, &_red);
    _root = _buffer->finish();
    const std::vector<kqVec4f> p = positions(2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(near(p[0], {1, 2, 3}));
    // The end point is position plus direction times length: y = 2 + 1 * 4 = 6.
    EXPECT_TRUE(near(p[1], {1, 6, 3}));
    ray->release();
    rays->release();
}

// One segment: B(2 pi), T(pi), B(0), T(3 pi), T(pi), B(2 pi) of a tube along z.
TEST_F(GeometryBuffer, OneCylinderSegmentWritesSixPoints)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawTriangles);
    _buffer->addCylinder({0, 0, 0}, {0, 0, 2}, 1, 0.5f, 1, kqMatrix44fIdentity, &_red);
    _root = _buffer->finish();
    const std::vector<kqVec4f> p = positions(6);
    ASSERT_EQ(p.size(), 6u);
    // The reference axis is x (all components tie at 0 but z); u = x cross d points along -y.
    const kqVec3f b0{0, -1, 0}, tPi{0, 0.5f, 2};
    // A single segment makes the angular step a full turn, with the top ring half a step ahead.
    // The bottom angles 0 and 2 pi therefore coincide, as do the top angles pi and 3 pi, and six
    // vertices fall on two places: radius 1 along u at the bottom, and radius 0.5 against u at z =
    // 2.
    const kqVec3f want[6] = {b0, tPi, b0, tPi, tPi, b0};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(near(p[i], want[i], 1e-5f)) << "point " << i << ": " << p[i].x << " " << p[i].y << " " << p[i].z;
}

TEST_F(GeometryBuffer, SphereOfOneBandWritesTwoQuads)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawTriangles);
    _buffer->addSphere({0, 0, 0}, 1, 1, kqMatrix44fIdentity, &_red);
    // n bands take 12 n^2 vertices as triangles, so one band gives 12: two quads of two triangles
    // each.
    EXPECT_EQ(_buffer->_vertexCount, 12);
    _root = _buffer->finish();
    const std::vector<kqVec4f> p = positions(12);
    ASSERT_EQ(p.size(), 12u);
    EXPECT_TRUE(near(p[0], {0, 0, 1})) << "bands start at the +z pole";
    // The only band reaches from pole to pole, so the second vertex is already at -z. The
    // tolerance absorbs the rounding of the sine and cosine at pi.
    EXPECT_TRUE(near(p[1], {0, 0, -1}, 1e-5f));
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    _buffer->addSphere({0, 0, 0}, 1, 3, kqMatrix44fIdentity, &_red);
    // Lines take 4 vertices where triangles take 6 per quad: 8 * 3 * 3 = 72.
    EXPECT_EQ(_buffer->_vertexCount, 72) << "8 n^2 under lines";
}

// Band and segment counts whose vertex counts (12 n^2, 6 s) pass an int add nothing instead
// of wrapping into a small reservation.
TEST_F(GeometryBuffer, OversizedSpheresAndTubesAddNothing)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawTriangles);
    struct Row
    {
        int32_t count;
        bool sphere;
    };
    // 13378 is the first band count that overflows: 12 * 13378^2 is 2147650608, above the int
    // limit of 2147483647, while 13377 still fits. Likewise 6 * 357913942 is 2147483652. In
    // wrapped 32-bit arithmetic 40000 bands would come out positive and INT32_MAX bands as just
    // 12, so looking at the sign of the product cannot detect them. Zero and negative counts share
    // the rule.
    const Row rows[] = {{13378, true}, {40000, true}, {INT32_MAX, true}, {357913942, false}, {INT32_MAX, false},
                        {0, true}, {-4, true}, {0, false}, {-1, false}};
    for (const Row& r : rows)
    {
        if (r.sphere)
            _buffer->addSphere({0, 0, 0}, 1, r.count, kqMatrix44fIdentity, &_red);
        else
            _buffer->addCylinder({0, 0, 0}, {0, 0, 1}, 1, 1, r.count, kqMatrix44fIdentity, &_red);
        EXPECT_EQ(_buffer->_vertexCount, 0) << (r.sphere ? "bands " : "segments ") << r.count;
        EXPECT_EQ(_buffer->_vertexBuffer, nullptr);
    }
}

TEST_F(GeometryBuffer, VolumesDrawAsTheirBoxes)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    Math::kqSphere* sphere = Math::kqSphere::instantiateFromPool(nullptr);
    sphere->_center = {1, 1, 1};
    sphere->_radius = 2;
    Math::kqAABox* box = Math::kqAABox::instantiateFromPool(nullptr);
    box->_min = {-1, -2, -3};
    box->_max = {1, 2, 3};
    Math::kqPlane* plane = Math::kqPlane::instantiateFromPool(nullptr);
    // The first batch is as large as its first shape: the box is refused there, and the
    // second batch, sized to the whole demand, holds both.
    for (int batch = 0; batch < 2; ++batch)
    {
        _buffer->addVolume(sphere, kqMatrix44fIdentity, &_red);
        _buffer->addVolume(box, kqMatrix44fIdentity, &_red);
        _buffer->addVolume(plane, kqMatrix44fIdentity, &_red);
        _buffer->addVolume(nullptr, kqMatrix44fIdentity, &_red);
        // Each box takes 24 line vertices. The count is the demand, so it is 48 in both batches,
        // although the first one has room for only 24.
        EXPECT_EQ(_buffer->_vertexCount, 48) << "two boxes; the plane and no volume add nothing";
        _root = _buffer->finish();
        EXPECT_EQ(lastDrawable()->_primitiveCount, batch == 0 ? 12u : 24u);
    }
    const std::vector<kqVec4f> p = positions(48);
    ASSERT_EQ(p.size(), 48u);
    // Centre 1 and radius 2 give a cube from -1 to 3 on each axis; corner 1, the first in the line
    // order, has min x, min y and max z.
    EXPECT_TRUE(near(p[0], {-1, -1, 3})) << "the sphere's cube, corner 1";
    // The sphere's cube fills vertices 0 to 23, so the second shape starts at 24.
    EXPECT_TRUE(near(p[24], corner(1))) << "the box, corner 1";
    sphere->release();
    box->release();
    plane->release();
}

// Each batch gets a fresh root carrying the old root's attributes; the old root stays with
// whoever holds it.
TEST_F(GeometryBuffer, EachBatchStartsOnAFreshRootWithTheSameAttributes)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    Attrs::kqDepthStateAttr* depth = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    _buffer->_rootNode->appendAttr(depth);
    kqSmartPointer<kqAttrSet> unchanged = _buffer->finish();
    EXPECT_EQ(unchanged.get(), _buffer->_rootNode) << "nothing reserved: the root as it was";
    const kqVec3f points[2] = {{0, 0, 0}, {1, 0, 0}};
    _buffer->addLines(points, 2, &_red);
    _root = _buffer->finish();
    // Both roots are held by smart pointers here, so the different addresses really mean two
    // objects and not one reused block.
    EXPECT_NE(_root.get(), unchanged.get());
    ASSERT_EQ(_root->getAttrCount(), 1);
    // The new root carries the very same attribute object, not a copy, so a change made to that
    // state shows under both roots.
    EXPECT_EQ(_root->getAttr(0), depth);
    EXPECT_EQ(_root->getChildCount(), 1);
    EXPECT_EQ(unchanged->getChildCount(), 0);
    depth->release();
}

// A demand past what one block holds refused every later batch (each opened at that size):
// the batch falls back to its own request, and what cannot be had is not remembered.
TEST_F(GeometryBuffer, AShapeTooLargeForABlockLeavesTheBufferWorking)
{
    _buffer->setDefaultVertexFormat(Gfx::kqDrawTriangles);
    const kqVec4f green{0, 1, 0, 1};
    _buffer->addCube({0, 0, 0}, 1, Math::kqMatrix44fIdentity, &green);
    // 12 * 2000^2 = 48000000 still fits an int, so this sphere passes the overflow check on its
    // band count and is refused only when it reserves.
    _buffer->addSphere({0, 0, 0}, 1, 2000, Math::kqMatrix44fIdentity, &_red); // 48 million vertices
    _root = _buffer->finish();
    ASSERT_NE(lastDrawable(), nullptr);
    EXPECT_EQ(lastDrawable()->_primitiveCount, 12u) << "the cube was written";
    // The trouble would show only from the batch after the oversized demand, and the second round
    // proves that the fallback itself leaves the buffer usable.
    for (int frame = 0; frame < 2; ++frame)
    {
        _buffer->addCube({0, 0, 0}, 1, Math::kqMatrix44fIdentity, &green);
        EXPECT_TRUE(_buffer->_lastBeginResult) << "frame " << frame;
        _buffer->addSphere({0, 0, 0}, 1, 2000, Math::kqMatrix44fIdentity, &_red);
        EXPECT_FALSE(_buffer->_lastBeginResult);
        // The demand has already passed the capacity, so this cube may be refused too; the check
        // below therefore only asks for the first cube's 12 triangles.
        _buffer->addCube({0, 0, 0}, 0.5f, Math::kqMatrix44fIdentity, &green);
        _root = _buffer->finish();
        ASSERT_NE(lastDrawable(), nullptr) << "frame " << frame;
        EXPECT_GE(lastDrawable()->_primitiveCount, 12u) << "frame " << frame;
    }
    _buffer->addSphere({0, 0, 0}, 1, 2000, Math::kqMatrix44fIdentity, &_red); // alone: refused
    // With no smaller shape ahead of it the sphere has to open the batch itself, and a failed
    // opening must leave no vertex buffer behind.
    EXPECT_EQ(_buffer->_vertexBuffer, nullptr);
    _root = _buffer->finish();
    _buffer->addCube({0, 0, 0}, 1, Math::kqMatrix44fIdentity, &green);
    EXPECT_TRUE(_buffer->_lastBeginResult) << "a refused opening is not remembered";
    _root = _buffer->finish();
}

// A reservation refused because no batch can open (no vertex format, or a first demand no
// block holds) allocates nothing: the root the caller holds stays the buffer's.
TEST_F(GeometryBuffer, RefusedOpeningsMakeNoNewRoot)
{
    struct Case
    {
        const char* what;
        bool format;
        int32_t demand;
    };
    const Case cases[] = {{"no vertex format", false, 6}, {"a demand no block holds", true, 48000000}};
    for (const Case& c : cases)
    {
        // A new buffer for each case, so that neither a format nor a demand carries over from the
        // one before.
        kqGeometryBuffer* buffer = kqDebugGeometryBuffer::instantiateFromPool(nullptr);
        if (c.format)
            buffer->setDefaultVertexFormat(Gfx::kqDrawTriangles);
        const kqSmartPointer<kqAttrSet> held = buffer->finish(); // kept, so no new root takes its address
        ASSERT_NE(held.get(), nullptr) << c.what;
        // Repeated refusals must each leave the root alone; a root made on every failed attempt
        // would part the buffer from the one the caller holds.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(buffer->reserve(c.demand), Core::kFailure) << c.what;
            EXPECT_EQ(buffer->_rootNode, held.get()) << c.what << ", reservation " << i;
        }
        EXPECT_EQ(buffer->_vertexBuffer, nullptr) << c.what;
        EXPECT_EQ(buffer->finish().get(), held.get()) << c.what;
        buffer->release();
    }
}

} // namespace
