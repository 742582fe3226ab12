/*
 * Exercises the volume classes on small shapes whose answers can be worked out by hand. The calls
 * on pairs of volumes (intersects, contains, extendByVolume) are answered from tables of routines,
 * found through the index each concrete class holds in its meta object. Many tests therefore call
 * kqMathRegisterMetaObjects first and only then make shapes, which they release at the end. The
 * tables are shared by the whole process, so the tests that touch them leave the entries as they
 * were or set them up again.
 */
#include <gtest/gtest.h>

#include "engine/math/base/tests/kqMathCoreTest.h"

#include <cmath>
#include <initializer_list>
#include <string>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"

using namespace Vyx::Core;
using namespace Vyx::Math;

namespace
{

using Volumes = Vyx::Math::Test::kqMathCoreTest;

// The caller owns the result and gives it back with release().
template <class T> T* make() { return T::instantiateFromPool(nullptr); }

// Stores both corners as given, without sorting them, so lo must not exceed hi on any axis.
kqAABox* box(kqVec3f lo, kqVec3f hi)
{
    kqAABox* b = make<kqAABox>();
    b->_min = lo;
    b->_max = hi;
    return b;
}

kqSphere* sphere(kqVec3f c, float r)
{
    kqSphere* s = make<kqSphere>();
    s->_center = c;
    s->_radius = r;
    return s;
}

TEST(VolumePairs, PairIndexRule)
{
    struct Case { int i, j, index; };
    // A new class k gets one block of entries: first (k, 0) to (k, k) at k * k + j, then (k - 1,
    // k) down to (0, k). For k = 2 that is 4, 5, 6 for (2,0), (2,1), (2,2), then 7 and 8 for (1,2)
    // and (0,2).
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 3}, {2, 0, 4},
                          {2, 1, 5}, {2, 2, 6}, {1, 2, 7}, {0, 2, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(kqVolume::pairIndex(c.i, c.j), c.index) << c.i << "," << c.j;
    // Each k adds 2k + 1 entries after the earlier ones, so nothing moves.
    for (int k = 0; k < 20; ++k)
        for (int i = 0; i <= k; ++i)
        {
            // For k = 3 the block runs from 9 to 15: the first check holds the lower end and the
            // second the upper end, each for one order of the pair.
            EXPECT_GE(kqVolume::pairIndex(i, k), k * k);
            EXPECT_LT(kqVolume::pairIndex(k, i), (k + 1) * (k + 1));
        }
}

TEST_F(Volumes, DefaultsAndEmptiness)
{
    kqAABox* a = make<kqAABox>();
    kqSphere* s = make<kqSphere>();
    kqPlane* p = make<kqPlane>();
    kqBox* b = make<kqBox>();
    ASSERT_TRUE(a && s && p && b);
    EXPECT_TRUE(a->isEmpty());
    EXPECT_TRUE(s->isEmpty());
    // A plane bounds a half-space, so even a new one does not count as empty.
    EXPECT_FALSE(p->isEmpty());
    ASSERT_TRUE(b->hasPlanes());
    // empty() keeps the six plane objects and their directions: face 3 still points along -y
    // below.
    b->empty();
    EXPECT_TRUE(b->isEmpty());
    EXPECT_EQ(b->_planes[3]->_norm.y, -1.0f);
    kqRay* r = make<kqRay>();
    EXPECT_EQ(r->_dir.y, 1.0f);
    r->release();
    a->release(); s->release(); p->release(); b->release();
}

TEST_F(Volumes, TablesGiveEachClassAnIndexAndItsRoutines)
{
    kqMathRegisterMetaObjects();
    // Only the five concrete classes listed below are counted; the abstract base keeps the index
    // -1.
    EXPECT_EQ(kqVolume::getTypeCount(), 5);
    for (kqMetaObject* m : {kqAABox::getClassMetaSafe(), kqPlane::getClassMetaSafe(), kqSphere::getClassMetaSafe(),
                            kqBox::getClassMetaSafe(), kqHull::getClassMetaSafe()})
    {
        EXPECT_GE(m->_id, 0);
        EXPECT_LT(m->_id, 5);
    }
    EXPECT_EQ(kqVolume::getClassMetaSafe()->_id, -1);
    kqAABox* a = box({0, 0, 0}, {1, 1, 1});
    // Shares only the face x = 1 with a. The bounds are inclusive, so this is an intersection, and
    // contains answers PARTIAL rather than NONE.
    kqAABox* touching = box({1, 0, 0}, {2, 1, 1});
    // Shares the corner (1, 1, 1) with a and still counts as fully contained.
    kqAABox* inner = box({0.5f, 0.5f, 0.5f}, {1, 1, 1});
    EXPECT_TRUE(a->intersects(*touching));
    EXPECT_EQ(a->contains(*inner), KQ_MATH_CONTAINMENT_RESULTS_ALL);
    EXPECT_EQ(a->contains(*touching), KQ_MATH_CONTAINMENT_RESULTS_PARTIAL);
    // The nearest point of the box is (1, 0.5, 0.5), 2 away from the centre, so a radius of 2.5
    // reaches it.
    kqSphere* s = sphere({3, 0.5f, 0.5f}, 2.5f);
    kqSphere* apart = sphere({3, 0.5f, 0.5f}, 1.5f); // 2 from the box
    EXPECT_FALSE(a->intersects(*apart));
    apart->release();
    EXPECT_TRUE(a->intersects(*s));
    EXPECT_TRUE(s->intersects(*a));
    kqAABox* empty = make<kqAABox>();
    // An empty volume adds nothing: a must not grow towards whatever bounds the empty box holds.
    a->extendByVolume(*empty);
    EXPECT_EQ(a->_max.x, 1.0f);
    // The first point replaces the empty bounds, so the minimum and the maximum both become that
    // point.
    empty->extendByVec(kqVec3f{2, 3, 4});
    EXPECT_EQ(empty->_min.y, 3.0f);
    EXPECT_EQ(empty->_max.y, 3.0f);
    a->release(); touching->release(); inner->release(); s->release(); empty->release();
}

TEST_F(Volumes, SpheresPlanesAndRays)
{
    kqMathRegisterMetaObjects();
    kqSphere* s = sphere({0, 0, 0}, 1);
    // The point already lies inside, so the sphere keeps its radius.
    s->extendByVec(kqVec3f{0.5f, 0, 0});
    EXPECT_EQ(s->_radius, 1.0f);
    kqSphere* e = make<kqSphere>();
    // An empty sphere takes the first point as its centre, with radius 0.
    e->extendByVec(kqVec3f{1, 2, 3});
    EXPECT_EQ(e->_radius, 0.0f);
    EXPECT_EQ(e->_center.z, 3.0f);

    kqPlane* p = make<kqPlane>();
    // The normal is scaled to length 1 but the offset is kept as given, so this is the half-space
    // y <= 1, and a point on the plane counts as ALL.
    p->setNormalOffset(kqVec3f{0, 2, 0}, 1);
    EXPECT_EQ(p->_norm.y, 1.0f);
    EXPECT_EQ(p->containsVec(kqVec3f{5, 1, 5}), KQ_MATH_CONTAINMENT_RESULTS_ALL);
    kqRay* r = make<kqRay>();
    r->setFromPoints(kqVec3f{0, 5, 0}, kqVec3f{1, 5, 0}); // parallel
    kqVec3f hit;
    EXPECT_FALSE(p->intersectRay(*r, hit));
    r->setFromPoints(kqVec3f{0, 5, 0}, kqVec3f{0, 4, 0});
    // The two points are 1 apart, so the ray would end at y = 4, above the plane. A negative
    // length lifts that limit and the hit comes at y = 1.
    r->_len = -1; // unbounded
    EXPECT_TRUE(p->intersectRay(*r, hit));
    EXPECT_EQ(hit.y, 1.0f);

    kqAABox* b = box({-1, -1, -1}, {1, 1, 1});
    r->setFromPoints(kqVec3f{0, 0, 0}, kqVec3f{0, 0, 0});
    EXPECT_TRUE(b->intersectsRay(*r)); // inside, length 0
    r->setFromPoints(kqVec3f{-5, 0, 0}, kqVec3f{-3, 0, 0});
    EXPECT_FALSE(b->intersectsRay(*r)); // ends short of the box
    // Both ends are outside the box, but the length of 10 carries the ray through it from x = -1
    // to x = 1.
    r->setFromPoints(kqVec3f{-5, 0, 0}, kqVec3f{5, 0, 0});
    EXPECT_TRUE(b->intersectsRay(*r));

    kqVec3f n;
    // The ray runs down z through (0.2, 0.2). A positive result is a hit; the negative ones tell
    // the failures apart: -1 for corners on one line, -2 for a back side and -4 for a miss.
    // Swapping two corners turns the triangle's normal from +z to -z, away from the ray's start,
    // which gives the -2.
    r->setFromPoints(kqVec3f{0.2f, 0.2f, 1}, kqVec3f{0.2f, 0.2f, -1});
    EXPECT_EQ(r->intersectTriangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, hit, n, 2), -1.0f);
    EXPECT_GT(r->intersectTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, hit, n, 0), 0.0f);
    EXPECT_EQ(r->intersectTriangle({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, hit, n, 0), -2.0f); // back side
    EXPECT_EQ(r->intersectTriangle({5, 5, 0}, {6, 5, 0}, {5, 6, 0}, hit, n, 2), -4.0f);
    kqRay* same = make<kqRay>();
    // Equal points have no direction to normalise; the length and the direction must come out as
    // 0, not as the NaN of a division by zero.
    same->setFromPoints(kqVec3f{1, 1, 1}, kqVec3f{1, 1, 1});
    EXPECT_EQ(same->_len, 0.0f);
    EXPECT_EQ(same->_dir.x, 0.0f);
    s->release(); e->release(); p->release(); r->release(); b->release(); same->release();
}

TEST_F(Volumes, BoxOfPlanes)
{
    kqMathRegisterMetaObjects();
    kqBox* b = make<kqBox>();
    ASSERT_NE(b, nullptr);
    // The face order of _planes: +x, -x, +y, -y, +z, -z. The normals point outwards, so an offset
    // of 1 on each gives x <= 1, -x <= 1 and so on.
    const kqVec3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        b->_planes[i]->setNormalOffset(normals[i], 1.0f); // the cube -1..1
    EXPECT_FALSE(b->isEmpty());
    kqVec3f c0;
    // Corner 0 is where the three positive faces meet.
    b->getCorner(0, c0);
    EXPECT_EQ(c0.x, 1.0f); EXPECT_EQ(c0.y, 1.0f); EXPECT_EQ(c0.z, 1.0f);
    kqAABox* inner = box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    kqAABox* far = box({5, 5, 5}, {6, 6, 6});
    EXPECT_EQ(b->contains(*inner), KQ_MATH_CONTAINMENT_RESULTS_ALL);
    EXPECT_EQ(b->contains(*far), KQ_MATH_CONTAINMENT_RESULTS_NONE);
    EXPECT_TRUE(inner->intersects(*b));
    kqSphere* s = sphere({0, 0, 0}, 0.5f);
    EXPECT_EQ(b->contains(*s), KQ_MATH_CONTAINMENT_RESULTS_ALL);
    // The sphere-box entry asks each face plane about the sphere: all six answer ALL.
    EXPECT_EQ(s->contains(*b), KQ_MATH_CONTAINMENT_RESULTS_ALL);
    inner->release(); far->release(); s->release(); b->release();
}

// A box read from a file without its planes used to be dereferenced; it is now the empty
// box, and every routine answers as for an empty box.
TEST_F(Volumes, BoxWithoutPlanesIsEmpty)
{
    kqMathRegisterMetaObjects();
    kqBox* b = make<kqBox>();
    ASSERT_NE(b, nullptr);
    // The planes are only set aside, not released, and go back into the box before its own
    // release.
    kqPlane* saved[6];
    for (int i = 0; i < 6; ++i)
        saved[i] = b->_planes[i], b->_planes[i] = nullptr;
    EXPECT_TRUE(b->isEmpty());
    EXPECT_FALSE(b->hasNonzeroVolume());
    kqAABox* a = box({0, 0, 0}, {1, 1, 1});
    kqPlane* p = make<kqPlane>();
    EXPECT_FALSE(b->intersects(*a));
    EXPECT_FALSE(b->intersects(*p));
    EXPECT_EQ(b->contains(*p), KQ_MATH_CONTAINMENT_RESULTS_NONE);
    a->extendByVolume(*b);
    EXPECT_EQ(a->_max.x, 1.0f);
    // With no planes to move, these three calls must leave the box alone and not follow the null
    // pointers.
    b->extendByVec(kqVec3f{1, 2, 3});
    b->transform(kqMatrix44fIdentity);
    b->empty();
    // The 9s are a marker: getCorner has no corner to give and must leave out untouched.
    kqVec3f out{9, 9, 9};
    b->getCorner(0, out);
    EXPECT_EQ(out.x, 9.0f);
    for (int i = 0; i < 6; ++i)
        b->_planes[i] = saved[i];
    a->release(); p->release(); b->release();
}

// The cached octant follows the stored normal: recomputed whenever a plane is read.
TEST_F(Volumes, PlaneOctantRecomputedOnRead)
{
    kqMathRegisterMetaObjects();
    kqPlane* p = make<kqPlane>();
    ASSERT_NE(p, nullptr);
    // Written straight into the fields, since setNormalOffset would not leave the octant stale.
    p->_norm = {-1, 0, 0}; // as a file holds it, with a stale octant
    p->_octant = KQ_MATH_SPATIAL_REGION_XP_YP_ZP;
    // Only x is negative, and a zero component counts as positive, hence XN_YP_ZP.
    p->userInstantiate(true);
    EXPECT_EQ(p->_octant, KQ_MATH_SPATIAL_REGION_XN_YP_ZP);
    kqAABox* b = box({0, 0, 0}, {1, 1, 1});
    // The plane keeps -x <= -0.5. The box has corners at x = 0 and x = 1, one on each side, so the
    // answer is PARTIAL.
    p->_offset = -0.5f; // the half-space x >= 0.5
    EXPECT_EQ(p->contains(*b), KQ_MATH_CONTAINMENT_RESULTS_PARTIAL);
    p->release(); b->release();
}

// The table setters used to write at the class's index without looking: a class without
// an index (not a volume) now is refused with a report.
TEST_F(Volumes, SettersCheckTheIndex)
{
    kqMathRegisterMetaObjects();
    // Capture starts before the first refused call, so that the check on texts() further down can
    // see the reports.
    kqReportCapture::start();
    EXPECT_EQ(kqVolume::setContainsVecFunction(kqRay::getClassMetaSafe(), &kqVolume::kqVolumeContainsVec), kFailure);
    EXPECT_EQ(kqVolume::setExtendByVecFunction(nullptr, &kqVolume::kqVolumeExtendByVec), kFailure);
    // The abstract base has no index of its own, and a refused store leaves every row alone.
    const kqContainsVecFunction before = kqVolume::getContainsVecFunction(kqAABox::getClassMetaSafe());
    EXPECT_EQ(kqVolume::setContainsVecFunction(kqVolume::getClassMetaSafe(), &kqVolume::kqVolumeContainsVec),
              kFailure);
    EXPECT_EQ(kqVolume::setRayIntersectionFunction(kqVolume::getClassMetaSafe(), &kqVolume::kqVolumeIntersectRay),
              kFailure);
    EXPECT_EQ(kqVolume::getContainsVecFunction(kqAABox::getClassMetaSafe()), before);
    // Checks the row by its behaviour as well as by its pointer: a point inside the unit box must
    // still give ALL.
    kqAABox* unit = box({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(unit->containsVec(kqVec3f{0.5f, 0.5f, 0.5f}), KQ_MATH_CONTAINMENT_RESULTS_ALL);
    unit->release();
    EXPECT_FALSE(kqReportCapture::texts().empty());
    // The accepted store puts back the function that is already there, so the shared table is the
    // same for the tests that follow.
    EXPECT_EQ(kqVolume::setContainsVecFunction(kqAABox::getClassMetaSafe(),
                                               kqVolume::getContainsVecFunction(kqAABox::getClassMetaSafe())),
              kSuccess);
}

// Tables and indexes come back after a Core restart.
TEST_F(Volumes, SetUpAgainAfterARestart)
{
    kqSphere::getClassMetaSafe();
    // Kept to compare with the count after the restart; the fixed 5 is only a lower bound.
    const int32_t types = kqVolume::getTypeCount();
    EXPECT_GE(types, 5);
    // Unregistering Core drops the type count to 0. This test makes its volumes only after the
    // restart, so none of them lives across it.
    kqCoreUnregister();
    EXPECT_EQ(kqVolume::getTypeCount(), 0);
    kqCoreRegister(kqCoreHeaderVersion);
    // The centres are 1.5 apart with radii adding up to 2, so the true answer needs the
    // sphere-sphere routine back in its table.
    kqSphere* s = sphere({0, 0, 0}, 1);
    kqSphere* t = sphere({1.5f, 0, 0}, 1);
    EXPECT_TRUE(s->intersects(*t));
    EXPECT_EQ(kqVolume::getTypeCount(), types);
    s->release(); t->release();
}

} // namespace

namespace
{
TEST_F(Volumes, OneOfEachDirectSubclass)
{
    kqMathRegisterMetaObjects();
    kqVolumeList* list = nullptr;
    // Fills in the null list pointer with one object for each direct subclass, in the order of the
    // base's children; the caller releases the list.
    kqVolume::createOneOfEach(nullptr, list);
    ASSERT_NE(list, nullptr);
    kqMetaObject* base = kqVolume::getClassMetaSafe();
    ASSERT_EQ(list->getCount(), base->getChildCount());
    for (int32_t i = 0; i < list->getCount(); ++i)
        EXPECT_EQ((*list)[i]->getMeta(), base->getChild(i));
    list->release();
    kqNonRefCountedSphereList* plain = kqNonRefCountedSphereList::instantiateFromPool(nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getElementType(), kqSphere::getClassMetaSafe());
    plain->release();
}
} // namespace

namespace
{
// The unit cube 0..1 as six hull elements (normals pointing inwards).
kqHull* cubeHull()
{
    // The caller owns the hull, and gets null if it cannot be made. Each element is a normal and a
    // point on it: {-1, 0, 0} through {1, 0, 0} keeps x <= 1.
    kqHull* h = kqHull::instantiateFromPool(nullptr);
    if (!h)
        return nullptr;
    h->addPlane({1, 0, 0}, {0, 0, 0});
    h->addPlane({-1, 0, 0}, {1, 0, 0});
    h->addPlane({0, 1, 0}, {0, 0, 0});
    h->addPlane({0, -1, 0}, {0, 1, 0});
    h->addPlane({0, 0, 2}, {0, 0, 0}); // normalised on the way in
    h->addPlane({0, 0, -1}, {0, 0, 1});
    return h;
}

TEST_F(Volumes, HullTestsAndItsTwoPairs)
{
    kqMathRegisterMetaObjects();
    kqHull* h = cubeHull();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->getPlaneCount(), 6);
    EXPECT_EQ(h->getPlanes()[4].z, 1.0f);
    EXPECT_TRUE(h->containsPoint({0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(h->containsPoint({1, 0.5f, 0.5f})); // on an element
    EXPECT_FALSE(h->containsPoint({1.5f, 0.5f, 0.5f}));
    // Both ends of each segment lie outside the cube, so testing end points is not enough: the
    // first crosses it at y = 0.5, the second passes by at y = 2.
    const kqVec3f through[2] = {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}}, beside[2] = {{-1, 2, 0.5f}, {2, 2, 0.5f}};
    EXPECT_TRUE(h->intersectsSegment(through));
    EXPECT_FALSE(h->intersectsSegment(beside));
    // The corners of big are all outside, yet it covers the cube's whole section at z = 0.5, so
    // the hit cannot be found from its corners.
    const kqVec3f big[3] = {{-5, -5, 0.5f}, {5, -5, 0.5f}, {0, 5, 0.5f}}, away[3] = {{3, 3, 3}, {4, 3, 3}, {3, 4, 3}};
    // No single element rejects this one: it has a corner with x = 0.5 and another with y = 0.5.
    // But it lies where x + y <= -0.5, so the part with x >= 0 has y <= -0.5, and the element y >=
    // 0 then removes it.
    const kqVec3f corner[3] = {{-1, 0.5f, 0.5f}, {0.5f, -1, 0.5f}, {-1, -1, 0.5f}}; // clipped away near a corner
    EXPECT_TRUE(h->intersectsTriangle(big));
    EXPECT_FALSE(h->intersectsTriangle(away));
    EXPECT_FALSE(h->intersectsTriangle(corner));

    kqAABox* inside = box({0.2f, 0.2f, 0.2f}, {0.4f, 0.4f, 0.4f});
    kqAABox* outside = box({3, 3, 3}, {4, 4, 4});
    EXPECT_TRUE(h->intersects(*inside));
    EXPECT_FALSE(h->intersects(*outside));
    EXPECT_TRUE(inside->intersects(*h));
    // The centre is 0.5 beyond the face x = 1, less than the radius of 0.6.
    kqSphere* s = sphere({1.5f, 0.5f, 0.5f}, 0.6f);
    EXPECT_TRUE(h->intersects(*s));
    kqPlane* p = make<kqPlane>();
    EXPECT_FALSE(h->intersects(*p)); // a default entry
    // The small box lies wholly inside the cube, but contains has only the default entry for a
    // hull, which answers NONE.
    EXPECT_EQ(h->contains(*inside), KQ_MATH_CONTAINMENT_RESULTS_NONE);

    kqMatrix44f t;
    // The elements must move with the hull: the cube now spans x from 10 to 11, so the old inside
    // point is outside.
    t.makeTranslation(kqVec3f{10, 0, 0});
    h->transform(t);
    EXPECT_TRUE(h->containsPoint({10.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(h->containsPoint({0.5f, 0.5f, 0.5f}));
    h->empty();
    EXPECT_TRUE(h->isEmpty());
    h->release(); inside->release(); outside->release(); s->release(); p->release();
}
} // namespace

namespace
{
// One configuration, every registered pair: the box [0,1]^3, the half-space x <= 0.5, a
// sphere of radius 0.25 at the box's centre and the box of planes [-1,1]^3.
TEST_F(Volumes, PairRoutinesTable)
{
    kqMathRegisterMetaObjects();
    kqAABox* a = box({0, 0, 0}, {1, 1, 1});
    kqPlane* p = make<kqPlane>();
    p->setNormalOffset({1, 0, 0}, 0.5f);
    kqSphere* s = sphere({0.5f, 0.5f, 0.5f}, 0.25f);
    kqBox* b = make<kqBox>();
    const kqVec3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        b->_planes[i]->setNormalOffset(normals[i], 1.0f);
    // Rows are the volume the method is called on, columns its argument. Each order has its own
    // entry and the tables are not symmetric: intersects gives false for (P, B) and true for (B,
    // P).
    const kqVolume* v[4] = {a, p, s, b};
    const char* names = "APSB";
    constexpr auto N = KQ_MATH_CONTAINMENT_RESULTS_NONE;
    constexpr auto Pa = KQ_MATH_CONTAINMENT_RESULTS_PARTIAL;
    constexpr auto Al = KQ_MATH_CONTAINMENT_RESULTS_ALL;
    // [first][second], in the order A, P, S, B.
    const bool intersects[4][4] = {{true, true, true, true},
                                   {true, true, true, false},
                                   {true, true, true, false},
                                   {true, true, true, true}};
    // The plane at x = 0.5 cuts both the box 0..1 and the sphere, which spans 0.25..0.75, so (P,
    // A) and (P, S) are PARTIAL.
    const KQ_MATH_CONTAINMENT_RESULTS contains[4][4] = {{Al, Pa, Al, Al},
                                                        {Pa, N, Pa, N},
                                                        {N, Pa, Al, Al},
                                                        {Al, Pa, Al, Al}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ(v[i]->intersects(*v[j]), intersects[i][j]) << names[i] << "," << names[j];
            EXPECT_EQ(v[i]->contains(*v[j]), contains[i][j]) << names[i] << "," << names[j];
        }

    // Extend entries.
    kqAABox* grown = make<kqAABox>();
    // The empty box takes the sphere's extent, 0.5 - 0.25 to 0.5 + 0.25 on each axis.
    grown->extendByVolume(*s);
    EXPECT_EQ(grown->_min.x, 0.25f);
    EXPECT_EQ(grown->_max.z, 0.75f);
    grown->extendByVolume(*b);
    EXPECT_NEAR(grown->_min.x, -1.0f, 1e-6f);
    kqPlane* q = make<kqPlane>();
    q->setNormalOffset({1, 0, 0}, 0.0f);
    // Extending a plane keeps its normal and pushes the offset out to the furthest reach along it:
    // 0.5 + 0.25 = 0.75 for the sphere, then 1 for the box.
    q->extendByVolume(*s);
    EXPECT_EQ(q->_offset, 0.75f);
    q->extendByVolume(*a);
    EXPECT_EQ(q->_offset, 1.0f);
    kqSphere* t = sphere({3, 0.5f, 0.5f}, 0.25f);
    // Along x the two spheres span 0.25 to 3.25, so the sphere around both has its centre at 1.75
    // and a radius of 1.5.
    t->extendByVolume(*s);
    EXPECT_NEAR(t->_center.x, 1.75f, 1e-6f);
    EXPECT_NEAR(t->_radius, 1.5f, 1e-6f);
    kqSphere* fromBox = make<kqSphere>();
    // An empty sphere takes the box's centre and half its diagonal, the root of 3 * 0.5 * 0.5.
    fromBox->extendByVolume(*a);
    EXPECT_EQ(fromBox->_center.x, 0.5f);
    EXPECT_NEAR(fromBox->_radius, std::sqrt(0.75f), 1e-6f);
    // Uses t as already grown above: its reach of 1.75 + 1.5 = 3.25 moves the +x face out from 1.
    b->extendByVolume(*t);
    EXPECT_NEAR(b->_planes[0]->_offset, 3.25f, 1e-5f);
    for (kqObject* o : std::initializer_list<kqObject*>{a, p, s, b, grown, q, t, fromBox})
        o->release();
}
} // namespace
