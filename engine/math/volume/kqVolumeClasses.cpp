// The volume classes, their pair and per-type routines and the hooks that enter them in
// the function tables.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/math/volume/kqVolume.h"

namespace Vyx::Math
{

// Tests, contains and extends bounding volumes pair by pair, with one routine for each ordered
// pair of shapes plus per-shape routines for points and rays. The registration hooks near the end
// put those routines into kqVolume's function tables, keyed by class, and a few routines go back
// through the tables to reach another one. Planes are solid half-spaces (a point is behind when n
// . p is at most the offset), while hull elements use the opposite sign and keep the side where n
// . p + w is not negative. The plane octant is derived from the normal and steers the box corner
// tests, so whatever writes a normal must refresh it. The class operations that follow keep these
// shapes valid through emptying, transforming and corner extraction, and empty shapes are mostly
// filtered out before any arithmetic.
void kqVolumeSetUpTables();
void kqVolumeReleaseTables();

using Core::kqMetaObject;
using R = KQ_MATH_CONTAINMENT_RESULTS;
constexpr R kNone = KQ_MATH_CONTAINMENT_RESULTS_NONE;
constexpr R kPartial = KQ_MATH_CONTAINMENT_RESULTS_PARTIAL;
constexpr R kAll = KQ_MATH_CONTAINMENT_RESULTS_ALL;

namespace
{
// One tolerance serves for lengths, squared lengths and dot products alike, so the real distance
// it stands for differs from test to test.
constexpr float kTol = kqTolerancef;

kqVec3f sub(const kqVec3f& a, const kqVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
kqVec3f add(const kqVec3f& a, const kqVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
kqVec3f mul(const kqVec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// Reads x, y and z as an array, which needs the three floats to lie next to each other in that
// order; i must be 0 to 2.
float comp(const kqVec3f& v, int i) { return (&v.x)[i]; }

KQ_MATH_SPATIAL_REGION octantOf(const kqVec3f& n) { return n.getSpatialRegion(); }

// Normalised when long enough, else left as it is.
kqVec3f normalisedIfLong(kqVec3f n)
{
    // The comparison is on the squared length, and a vector at or under the tolerance comes back
    // unscaled. Callers therefore can't assume a unit result from degenerate input, but no
    // division by zero can happen.
    if (n.lengthSquared() > kTol)
    {
        const float len = n.length();
        n.set(n.x / len, n.y / len, n.z / len);
    }
    return n;
}

// These casts check nothing. A routine is only valid for arguments in the order its name gives, so
// intersectAP must receive the kqAABox first and the kqPlane second; the rows entered by the hooks
// have to match that.
const kqAABox* A(const kqVolume* v) { return static_cast<const kqAABox*>(v); }
const kqPlane* P(const kqVolume* v) { return static_cast<const kqPlane*>(v); }
const kqSphere* S(const kqVolume* v) { return static_cast<const kqSphere*>(v); }
const kqBox* B(const kqVolume* v) { return static_cast<const kqBox*>(v); }
kqAABox* A(kqVolume* v) { return static_cast<kqAABox*>(v); }
kqPlane* P(kqVolume* v) { return static_cast<kqPlane*>(v); }
kqSphere* S(kqVolume* v) { return static_cast<kqSphere*>(v); }
kqBox* B(kqVolume* v) { return static_cast<kqBox*>(v); }

// The corner with the smallest n . p (n-vertex) or the largest (p-vertex).
kqVec3f nVertex(const kqAABox& b, int32_t octant)
{
    // A set bit means the normal is negative on that axis: 4 for x, 2 for y, 1 for z. For a box
    // from (0,0,0) to (2,2,2) and normal (-1,1,1) the octant is 4, so this gives (2,0,0) with n .
    // p = -2, while pVertex gives (0,2,2) with 4.
    return {(octant & 4) ? b._max.x : b._min.x, (octant & 2) ? b._max.y : b._min.y, (octant & 1) ? b._max.z : b._min.z};
}
kqVec3f pVertex(const kqAABox& b, int32_t octant)
{
    return {(octant & 4) ? b._min.x : b._max.x, (octant & 2) ? b._min.y : b._max.y, (octant & 1) ? b._min.z : b._max.z};
}

float boxDistanceSquared(const kqAABox& b, const kqVec3f& c)
{
    float d = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // An axis adds to the sum only when the point lies outside the box's range on it, so a
        // point inside or on the box yields 0. For a range of 0 to 2 and a coordinate of 5, that
        // axis adds 9.
        const float v = comp(c, i), lo = comp(b._min, i), hi = comp(b._max, i);
        if (v < lo)
            d += (lo - v) * (lo - v);
        else if (v > hi)
            d += (v - hi) * (v - hi);
    }
    return d;
}

// Corner containment of eight points in a box of planes.
R cornerContainment(const kqBox& box, const kqVec3f (&pts)[8])
{
    // Two facts are gathered in one pass: whether every point is behind every plane, and whether
    // each plane has at least one point behind it. A plane with no point behind it separates the
    // points from the box, which gives kNone. kPartial therefore means that no single face
    // separates them.
    bool all = true, everyPlaneHasOne = true;
    for (int p = 0; p < 6; ++p)
    {
        bool any = false;
        for (const kqVec3f& q : pts)
        {
            const bool behind = box._planes[p]->isBehind(q);
            any = any || behind;
            all = all && behind;
        }
        everyPlaneHasOne = everyPlaneHasOne && any;
    }
    return all ? kAll : (everyPlaneHasOne ? kPartial : kNone);
}

// ---- intersection ------------------------------------------------------------------------
bool intersectAA(const kqVolume* a, const kqVolume* b)
{
    for (int i = 0; i < 3; ++i)
        if (!(comp(A(a)->_max, i) >= comp(A(b)->_min, i) && comp(A(b)->_max, i) >= comp(A(a)->_min, i)))
            return false;
    return true;
}
// The n-vertex is the corner deepest along the reversed normal, so if it isn't behind the plane,
// no other corner is. The result depends on _octant matching the plane's current normal.
bool boxPlane(const kqAABox& b, const kqPlane& p) { return !b.isEmpty() && p.isBehind(nVertex(b, p._octant)); }
bool intersectAP(const kqVolume* a, const kqVolume* b) { return boxPlane(*A(a), *P(b)); }
bool intersectPA(const kqVolume* a, const kqVolume* b) { return boxPlane(*A(b), *P(a)); }
bool boxSphere(const kqAABox& b, const kqSphere& s)
{
    // Both emptiness tests have to come first, because squaring the radius would turn a negative
    // one into a usable size.
    return !b.isEmpty() && !s.isEmpty() && boxDistanceSquared(b, s._center) <= s._radius * s._radius;
}
bool intersectAS(const kqVolume* a, const kqVolume* b) { return boxSphere(*A(a), *S(b)); }
bool intersectSA(const kqVolume* a, const kqVolume* b) { return boxSphere(*A(b), *S(a)); }
R containsBA(const kqVolume* a, const kqVolume* b);
R containsBS(const kqVolume* a, const kqVolume* b);
// Swaps the arguments to reuse the box-of-planes test, which also covers empty input by answering
// kNone.
bool intersectAB(const kqVolume* a, const kqVolume* b) { return containsBA(b, a) != kNone; }
bool intersectPP(const kqVolume* a, const kqVolume* b)
{
    const kqVec3f s = add(P(a)->_norm, P(b)->_norm);
    // Two half-spaces miss each other only when their normals are opposite and a gap lies between
    // them. With normals (1,0,0) and (-1,0,0) and offsets 1 and -3, the regions are x <= 1 and x
    // >= 3; the offsets add up to -2, so the answer is false.
    return !(s.lengthSquared() < kTol && P(a)->_offset + P(b)->_offset < 0.0f);
}
bool intersectPS(const kqVolume* a, const kqVolume* b)
{
    const kqSphere& s = *S(b);
    return !s.isEmpty() && s._radius >= P(a)->_norm.dot(s._center) - P(a)->_offset;
}
bool intersectSP(const kqVolume* a, const kqVolume* b)
{
    const kqSphere& s = *S(a);
    return !s.isEmpty() && P(b)->_offset + s._radius - P(b)->_norm.dot(s._center) >= 0.0f;
}
bool intersectSS(const kqVolume* a, const kqVolume* b)
{
    if (S(a)->isEmpty() || S(b)->isEmpty())
        return false;
    const float r = S(a)->_radius + S(b)->_radius;
    return sub(S(a)->_center, S(b)->_center).lengthSquared() <= r * r;
}
bool intersectBB(const kqVolume* a, const kqVolume* b)
{
    // Emptiness is ruled out before the corners are taken, since getCorner writes nothing when a
    // plane is missing.
    if (a->isEmpty() || b->isEmpty())
        return false;
    kqVec3f c[8];
    B(b)->getCorners(c);
    return cornerContainment(*B(a), c) != kNone;
}
bool intersectBA(const kqVolume* a, const kqVolume* b) { return containsBA(a, b) != kNone; }
bool intersectBP(const kqVolume* a, const kqVolume* b)
{
    // Checks for missing planes rather than emptiness, because the corner computation can't run
    // without all six.
    if (!B(a)->hasPlanes())
        return false;
    kqVec3f c[8];
    B(a)->getCorners(c);
    return std::any_of(std::begin(c), std::end(c), [&](const kqVec3f& q) { return P(b)->isBehind(q); });
}
bool intersectBS(const kqVolume* a, const kqVolume* b) { return containsBS(a, b) != kNone; }

// ---- containment -------------------------------------------------------------------------
R containsAA(const kqVolume* a, const kqVolume* b)
{
    // The overlap test must come before the loop: the loop only tells full containment from the
    // rest, and would report a disjoint box as kPartial.
    if (a->isEmpty() || b->isEmpty() || !intersectAA(a, b))
        return kNone;
    for (int i = 0; i < 3; ++i)
        if (!(comp(A(b)->_min, i) >= comp(A(a)->_min, i) && comp(A(b)->_max, i) <= comp(A(a)->_max, i)))
            return kPartial;
    return kAll;
}
R containsAP(const kqVolume* a, const kqVolume* b)
{
    // A half-space is unbounded, so no box can hold it and the best answer here is kPartial.
    return !a->isEmpty() && P(b)->isBehind(nVertex(*A(a), P(b)->_octant)) ? kPartial : kNone;
}
R containsAS(const kqVolume* a, const kqVolume* b)
{
    // With disjoint shapes gone, the loop only has to compare the radius with the distance from
    // the centre to both faces on each axis.
    if (!boxSphere(*A(a), *S(b)))
        return kNone;
    const kqVec3f& c = S(b)->_center;
    const float r2 = S(b)->_radius * S(b)->_radius;
    for (int i = 0; i < 3; ++i)
    {
        const float hi = comp(c, i) - comp(A(a)->_max, i), lo = comp(c, i) - comp(A(a)->_min, i);
        // The strict comparison lets a sphere that touches a face from the inside count as
        // contained. For a box from 0 to 4 and a sphere at 1 with radius 1, lo is 1 and 1 > 1 is
        // false, so that axis passes.
        if (r2 > hi * hi || r2 > lo * lo)
            return kPartial;
    }
    return kAll;
}
R containsAB(const kqVolume* a, const kqVolume* b) { return containsBA(b, a); }
R containsPA(const kqVolume* a, const kqVolume* b)
{
    const kqPlane& p = *P(a);
    // The octant is used as a bit mask for picking corners, so values outside 0 to 7 are turned
    // away before either vertex is chosen.
    if (b->isEmpty() || int32_t(p._octant) > 7 || int32_t(p._octant) < 0)
        return kNone;
    // The p-vertex has the largest n . p of all corners, so once it is behind the plane the whole
    // box is. Only if that fails does the n-vertex decide between a partial overlap and none.
    if (p.isBehind(pVertex(*A(b), p._octant)))
        return kAll;
    return p.isBehind(nVertex(*A(b), p._octant)) ? kPartial : kNone;
}
R containsPP(const kqVolume* a, const kqVolume* b)
{
    const kqPlane &p = *P(a), &q = *P(b);
    const float e = p._norm.dot(q._norm);
    if (std::fabs(e - 1.0f) < kTol)
        return q._offset > p._offset ? kAll : kNone;
    if (std::fabs(e + 1.0f) < kTol)
        return p._norm.dot(mul(q._norm, q._offset)) - p._offset <= 0.0f ? kAll : kNone;
    // Half-spaces whose normals are neither equal nor opposite overlap in part, and neither can
    // hold the other, whatever the offsets are.
    return kPartial;
}
R planeSphere(const kqPlane& p, const kqSphere& s)
{
    if (s.isEmpty())
        return kNone;
    // Signed distance of the centre from the plane, which needs a unit normal to be comparable
    // with the radius. For the plane y <= 0 and radius 2, a centre at y = -2 gives kAll, y = 2
    // gives kPartial and y = 3 gives kNone.
    const float e = p._norm.dot(s._center) - p._offset;
    return e <= -s._radius ? kAll : (e <= s._radius ? kPartial : kNone);
}
R containsPS(const kqVolume* a, const kqVolume* b) { return planeSphere(*P(a), *S(b)); }
R containsSP(const kqVolume* a, const kqVolume* b) { return a->isEmpty() ? kNone : planeSphere(*P(b), *S(a)); }
R containsSA(const kqVolume* a, const kqVolume* b)
{
    if (a->isEmpty())
        return kNone;
    const kqVec3f& c = S(a)->_center;
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float u = comp(c, i) - comp(A(b)->_min, i), v = comp(c, i) - comp(A(b)->_max, i);
        // Each axis adds its nearer and its farther face separately, so lo and hi end up as the
        // squared distances to the nearest and the farthest corner. If the farthest corner is
        // within the radius, so is the box: for a cube from -1 to 1 around the centre hi is 3,
        // which fits a radius of 2 because 3 <= 4.
        lo += std::min(u * u, v * v);
        hi += std::max(u * u, v * v);
    }
    const float r2 = S(a)->_radius * S(a)->_radius;
    return hi <= r2 ? kAll : (lo <= r2 ? kPartial : kNone);
}
R containsSS(const kqVolume* a, const kqVolume* b)
{
    if (a->isEmpty())
        return kNone;
    const float r1 = S(a)->_radius, r2 = S(b)->_radius;
    const float d = sub(S(a)->_center, S(b)->_center).lengthSquared();
    // The radius comparison is needed because squaring the difference loses its sign: with r1 = 3,
    // r2 = 5 and equal centres, 0 <= 4 would otherwise pass. With r1 = 3 and r2 = 1, centres 2
    // apart still give kAll, since touching from the inside counts.
    if (r2 <= r1 && d <= (r1 - r2) * (r1 - r2))
        return kAll;
    return d <= (r1 + r2) * (r1 + r2) ? kPartial : kNone;
}
R containsSB(const kqVolume* a, const kqVolume* b)
{
    if (a->isEmpty() || b->isEmpty())
        return kNone;
    // Looks the routine up by the sphere's own class instead of calling planeSphere, so the plane
    // entry in the contains table has to be in place before this runs.
    const kqContainsFunction f = kqVolume::getContainsFunction(kqPlane::getClassMetaSafe(), a->getMeta());
    const R first = f(B(b)->_planes[0], a);
    for (int p = 1; p < 6; ++p)
        if (f(B(b)->_planes[p], a) != first)
            return kPartial;
    return first;
}
R containsBB(const kqVolume* a, const kqVolume* b)
{
    if (a->isEmpty() || b->isEmpty())
        return kNone;
    kqVec3f c[8];
    B(b)->getCorners(c);
    return cornerContainment(*B(a), c);
}
R containsBA(const kqVolume* a, const kqVolume* b)
{
    if (a->isEmpty() || b->isEmpty())
        return kNone;
    kqVec3f c[8];
    A(b)->getCorners(c);
    return cornerContainment(*B(a), c);
}
R containsBP(const kqVolume* a, const kqVolume* b)
{
    if (!B(a)->hasPlanes())
        return kNone;
    kqVec3f c[8];
    B(a)->getCorners(c);
    int behind = 0;
    for (const kqVec3f& q : c)
        behind += P(b)->isBehind(q) ? 1 : 0;
    // All eight corners behind the plane put the convex box behind it entirely, and a mix means
    // the plane cuts through it.
    return behind == 8 ? kAll : (behind > 0 ? kPartial : kNone);
}
R containsBS(const kqVolume* a, const kqVolume* b)
{
    if (a->isEmpty() || b->isEmpty())
        return kNone;
    const R first = planeSphere(*B(a)->_planes[0], *S(b));
    for (int p = 1; p < 6; ++p)
        if (planeSphere(*B(a)->_planes[p], *S(b)) != first)
            return kPartial;
    return first;
}

// ---- extend ------------------------------------------------------------------------------
void extendPointA(kqVolume* v, const kqVec3f& p)
{
    kqAABox& b = *A(v);
    // Growing from the empty state needs no special case. The minimum starts at the largest float
    // and the maximum at its negative, so the first point replaces both and leaves a box of zero
    // size at that point.
    b._min.set(std::min(b._min.x, p.x), std::min(b._min.y, p.y), std::min(b._min.z, p.z));
    b._max.set(std::max(b._max.x, p.x), std::max(b._max.y, p.y), std::max(b._max.z, p.z));
}
void extendAA(kqVolume* a, const kqVolume* b)
{
    // Mins with mins, maxes with maxes: an empty other changes nothing.
    kqAABox& t = *A(a);
    const kqAABox& o = *A(b);
    t._min.set(std::min(t._min.x, o._min.x), std::min(t._min.y, o._min.y), std::min(t._min.z, o._min.z));
    t._max.set(std::max(t._max.x, o._max.x), std::max(t._max.y, o._max.y), std::max(t._max.z, o._max.z));
}
void extendAS(kqVolume* a, const kqVolume* b)
{
    // An empty sphere has to be skipped here: a radius of -1 would still produce two finite points
    // and enlarge the box.
    if (b->isEmpty())
        return;
    const kqSphere& s = *S(b);
    const kqVec3f r{s._radius, s._radius, s._radius};
    // The two opposite corners of the cube around the sphere are enough, because extendPointA
    // takes each axis on its own.
    extendPointA(a, sub(s._center, r));
    extendPointA(a, add(s._center, r));
}
void extendAB(kqVolume* a, const kqVolume* b)
{
    // Without all six planes getCorners writes nothing, and the loop would then feed unset corners
    // into the box.
    if (!B(b)->hasPlanes())
        return;
    kqVec3f c[8];
    B(b)->getCorners(c);
    for (const kqVec3f& q : c)
        extendPointA(a, q);
}
// Only the offset moves, and only outward; the normal stays, so _octant remains valid and needs no
// refresh.
void extendPointP(kqVolume* v, const kqVec3f& p) { P(v)->_offset = std::max(P(v)->_offset, P(v)->_norm.dot(p)); }
void extendPA(kqVolume* a, const kqVolume* b)
{
    if (b->isEmpty())
        return;
    kqVec3f c[8];
    A(b)->getCorners(c);
    for (const kqVec3f& q : c)
        extendPointP(a, q);
}
void planeBySphere(kqPlane& p, const kqSphere& s)
{
    // The sphere's farthest point along the normal is the centre plus radius times normal. For the
    // normal (1,0,0), centre (2,0,0) and radius 3 the offset becomes at least 5.
    if (!s.isEmpty())
        p._offset = std::max(p._offset, p._norm.dot(add(s._center, mul(p._norm, s._radius))));
}
void extendPS(kqVolume* a, const kqVolume* b) { planeBySphere(*P(a), *S(b)); }
void extendPointS(kqVolume* v, const kqVec3f& p)
{
    kqSphere& s = *S(v);
    if (s.isEmpty())
    {
        s._center = p;
        s._radius = 0.0f;
        return;
    }
    const float d = sub(s._center, p).lengthSquared();
    // Besides saving work, this return keeps root above zero for the division below, even when the
    // sphere has radius 0 and p is its centre.
    if (d <= s._radius * s._radius)
        return;
    const float root = std::sqrt(d), g = s._radius / root;
    // far is the point of the sphere opposite p, and the new sphere has the segment from far to p
    // as its diameter. With centre 0, radius 1 and p at x = 3, far is at -1, the new centre at 1
    // and the new radius (1 + 3) / 2 = 2, which spans -1 to 3.
    const kqVec3f far = add(s._center, mul(sub(s._center, p), g));
    s._center = add(mul(p, 0.5f), mul(far, 0.5f));
    s._radius = (s._radius + root) / 2.0f;
}
void extendSA(kqVolume* a, const kqVolume* b)
{
    if (b->isEmpty())
        return;
    kqSphere& s = *S(a);
    if (s.isEmpty())
    {
        // An empty sphere has no extent worth keeping, so it becomes the sphere around the box
        // that passes through the corners.
        b->getCenter(s._center);
        s._radius = sub(A(b)->_max, s._center).length();
        return;
    }
    // A non-empty sphere takes the corners one at a time through the table entry of its own class.
    // Every step may shift the centre, so the result depends on the corner order and may be larger
    // than the tightest sphere.
    const kqExtendByVecFunction f = kqVolume::getExtendByVecFunction(a->getMeta());
    kqVec3f c[8];
    A(b)->getCorners(c);
    for (const kqVec3f& q : c)
        f(a, q);
}
void extendSS(kqVolume* a, const kqVolume* b)
{
    if (b->isEmpty())
        return;
    kqSphere& s = *S(a);
    const kqSphere& o = *S(b);
    if (s.isEmpty())
    {
        s._center = o._center;
        s._radius = o._radius;
        return;
    }
    const float r1 = s._radius, r2 = o._radius;
    const float d = sub(s._center, o._center).lengthSquared();
    // Nearly equal centres have no usable direction between them, and the division by root further
    // down would break, so the larger radius simply wins.
    if (d <= kTol)
    {
        s._radius = std::max(r1, r2);
        return;
    }
    // One sphere lies strictly inside the other. The larger one is the answer, and the averaging
    // below would produce one that is too small.
    if (d < (r1 - r2) * (r1 - r2))
    {
        if (r2 > r1)
        {
            s._center = o._center;
            s._radius = r2;
        }
        return;
    }
    const float root = std::sqrt(d);
    const kqVec3f u = mul(sub(s._center, o._center), 1.0f / root);
    // Averages the two outermost points on the line through the centres. For radii of 1 at x = 0
    // and x = 4, u points to -x, the outer points are 5 and -1, the centre becomes 2 and the
    // radius (1 + 4 + 1) / 2 = 3.
    s._center = add(mul(sub(o._center, mul(u, r2)), 0.5f), mul(add(s._center, mul(u, r1)), 0.5f));
    s._radius = (r1 + root + r2) / 2.0f;
}
void extendBB(kqVolume* a, const kqVolume* b)
{
    if (!B(a)->hasPlanes() || !B(b)->hasPlanes())
        return;
    kqVec3f c[8];
    B(b)->getCorners(c);
    for (kqPlane* p : B(a)->_planes)
        for (const kqVec3f& q : c)
            p->_offset = std::max(p->_offset, p->_norm.dot(q));
}
void extendBA(kqVolume* a, const kqVolume* b)
{
    if (!B(a)->hasPlanes())
        return;
    for (kqPlane* p : B(a)->_planes)
        extendPA(p, b);
}
void extendBS(kqVolume* a, const kqVolume* b)
{
    if (!B(a)->hasPlanes())
        return;
    for (kqPlane* p : B(a)->_planes)
        planeBySphere(*p, *S(b));
}

// ---- per type ----------------------------------------------------------------------------
R containsPointA(const kqVolume* v, const kqVec3f& p)
{
    for (int i = 0; i < 3; ++i)
        if (!(comp(A(v)->_min, i) <= comp(p, i) && comp(p, i) <= comp(A(v)->_max, i)))
            return kNone;
    return kAll;
}
bool rayA(const kqVolume* v, const kqRay* r)
{
    if (containsPointA(v, r->_pos) == kAll)
        return true;
    // Intersects the ray with the three pairs of parallel faces and keeps the overlap of the
    // parameter ranges in tmin and tmax. A start inside the box has already returned true.
    float tmin = -kqFloatMax, tmax = kqFloatMax;
    for (int i = 0; i < 3; ++i)
    {
        const float d = comp(r->_dir, i), o = comp(r->_pos, i), lo = comp(A(v)->_min, i), hi = comp(A(v)->_max, i);
        // A ray running parallel to this pair of faces can't cross them. Either it starts between
        // them and the axis sets no limit, or it misses the box; dividing by d would give unusable
        // values.
        if (std::fabs(d) < kTol)
        {
            if (o < lo || o > hi)
                return false;
            continue;
        }
        const float t1 = (lo - o) / d, t2 = (hi - o) / d;
        // A negative direction meets the far face first, hence the min and max of t1 and t2. For
        // faces at 1 and 2 and a start at 0 going +x, the range is 1 to 2, so a ray of length 1 or
        // more hits.
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
        if (tmin > tmax || tmax < 0.0f)
            return false;
    }
    return std::fabs(tmin) <= r->_len;
}
R containsRayA(const kqVolume* v, const kqRay* r)
{
    if (v->isEmpty())
        return kNone;
    // The box is convex, so two inside ends prove that the whole segment is inside. With neither
    // end inside the segment may still pass through, which is what the rayA call settles.
    const int in = (containsPointA(v, r->_pos) == kAll) + (containsPointA(v, r->endPoint()) == kAll);
    if (in == 2)
        return kAll;
    if (in == 1)
        return kPartial;
    return rayA(v, r) ? kPartial : kNone;
}
void extendRayA(kqVolume* v, const kqRay* r)
{
    extendPointA(v, r->_pos);
    extendPointA(v, r->endPoint());
}

bool rayP(const kqVolume* v, const kqRay* r)
{
    const kqPlane& p = *P(v);
    const float e0 = p._norm.dot(r->_pos) - p._offset;
    // Distance to the plane changes linearly along the ray, so the half-space is reached exactly
    // when the start or the end is behind it. The second term computes the end's distance from the
    // start's.
    return e0 <= 0.0f || e0 + r->_len * p._norm.dot(r->_dir) <= 0.0f;
}
R containsRayP(const kqVolume* v, const kqRay* r)
{
    const int in = P(v)->isBehind(r->_pos) + P(v)->isBehind(r->endPoint());
    return in == 2 ? kAll : (in == 1 ? kPartial : kNone);
}
void extendRayP(kqVolume* v, const kqRay* r)
{
    extendPointP(v, r->_pos);
    extendPointP(v, r->endPoint());
}
R containsPointP(const kqVolume* v, const kqVec3f& p) { return P(v)->isBehind(p) ? kAll : kNone; }

R containsPointS(const kqVolume* v, const kqVec3f& p)
{
    // The squared radius below would make an empty sphere of radius -1 act like one of radius 1,
    // so emptiness is tested first.
    if (v->isEmpty())
        return kNone;
    return sub(S(v)->_center, p).lengthSquared() <= S(v)->_radius * S(v)->_radius ? kAll : kNone;
}
bool rayS(const kqVolume* v, const kqRay* r)
{
    if (v->isEmpty())
        return false;
    const kqVec3f to = sub(S(v)->_center, r->_pos);
    const float l = r->_dir.dot(to);
    // q is the squared half chord that the ray's line cuts from the sphere, and it assumes a unit
    // direction. For a start at the origin going +x and a sphere at x = 5 with radius 2, l is 5
    // and q is 4 + 25 - 25 = 4, so the crossings lie at 3 and 7.
    const float q = S(v)->_radius * S(v)->_radius + l * l - to.lengthSquared();
    if (q < 0.0f)
        return false;
    const float s = std::sqrt(q);
    // The entry point is tried first, then the exit, which matters when the start is inside the
    // sphere and the entry lies behind it. What counts is a crossing of the surface within the
    // ray's length.
    if (0.0f <= l - s && l - s <= r->_len)
        return true;
    return 0.0f <= l + s && l + s <= r->_len;
}
R containsRayS(const kqVolume* v, const kqRay* r)
{
    if (v->isEmpty())
        return kNone;
    // Both lookups use the volume's own class, so the point and ray entries must be set before
    // this one is called.
    const kqContainsVecFunction f = kqVolume::getContainsVecFunction(v->getMeta());
    const int in = (f(v, r->_pos) == kAll) + (f(v, r->endPoint()) == kAll);
    if (in == 2)
        return kAll;
    if (in == 1)
        return kPartial;
    return kqVolume::getRayIntersectionFunction(v->getMeta())(v, r) ? kPartial : kNone;
}
void extendRayS(kqVolume* v, const kqRay* r)
{
    const kqExtendByVecFunction f = kqVolume::getExtendByVecFunction(v->getMeta());
    f(v, r->_pos);
    f(v, r->endPoint());
}

R containsPointB(const kqVolume* v, const kqVec3f& p)
{
    if (v->isEmpty())
        return kNone;
    for (const kqPlane* pl : B(v)->_planes)
        if (!pl->isBehind(p))
            return kNone;
    return kAll;
}
R containsRayB(const kqVolume* v, const kqRay* r)
{
    if (v->isEmpty())
        return kNone;
    const int in = (containsPointB(v, r->_pos) == kAll) + (containsPointB(v, r->endPoint()) == kAll);
    if (in == 2)
        return kAll;
    if (in == 1)
        return kPartial;
    // Neither end inside: clip the segment against each face; what is left passes through.
    float t0 = 0.0f, t1 = r->_len;
    for (const kqPlane* pl : B(v)->_planes)
    {
        // e is the start's signed distance from the face and rate is its change per unit of
        // travel. A positive rate leaves the box through the face and lowers t1; a negative one
        // enters and raises t0.
        const float e = pl->_norm.dot(r->_pos) - pl->_offset, rate = pl->_norm.dot(r->_dir);
        if (std::fabs(rate) < kTol)
        {
            if (e > 0.0f)
                return kNone;
            continue;
        }
        // Take faces x <= 1 and x >= -1, a start at x = -3 going +x, and length 10. The first face
        // has e = -4 and rate 1, so t1 becomes 4; the second has e = 2 and rate -1, so t0 becomes
        // 2. The piece from 2 to 4 remains, hence kPartial.
        const float t = -e / rate;
        if (rate > 0.0f)
            t1 = std::min(t1, t);
        else
            t0 = std::max(t0, t);
        if (t0 > t1)
            return kNone;
    }
    return kPartial;
}
bool rayB(const kqVolume* v, const kqRay* r) { return containsRayB(v, r) != kNone; }
void extendPointB(kqVolume* v, const kqVec3f& p)
{
    if (!B(v)->hasPlanes())
        return;
    for (kqPlane* pl : B(v)->_planes)
        extendPointP(pl, p);
}
void extendRayB(kqVolume* v, const kqRay* r)
{
    extendPointB(v, r->_pos);
    extendPointB(v, r->endPoint());
}

const kqHull* H(const kqVolume* v) { return static_cast<const kqHull*>(v); }

bool intersectHA(const kqVolume* a, const kqVolume* b)
{
    if (b->isEmpty())
        return false;
    const kqAABox& box = *A(b);
    const kqVec3f c{(box._min.x + box._max.x) / 2, (box._min.y + box._max.y) / 2, (box._min.z + box._max.z) / 2};
    const kqVec3f h{(box._max.x - box._min.x) / 2, (box._max.y - box._min.y) / 2, (box._max.z - box._min.z) / 2};
    const kqVec4f* e = H(a)->getPlanes();
    // The largest value a plane can take over the box is its value at the centre plus the half
    // extents weighted by the absolute normal. Below zero, even the best corner is outside and the
    // box is ruled out. A hull with no planes rules out nothing, so any non-empty box intersects
    // it.
    for (int32_t i = 0; i < H(a)->getPlaneCount(); ++i)
        if (e[i].x * c.x + e[i].y * c.y + e[i].z * c.z + e[i].w +
                (std::fabs(e[i].x) * h.x + std::fabs(e[i].y) * h.y + std::fabs(e[i].z) * h.z) <
            0.0f)
            return false;
    return true;
}
bool intersectAH(const kqVolume* a, const kqVolume* b) { return intersectHA(b, a); }
bool intersectHS(const kqVolume* a, const kqVolume* b)
{
    if (b->isEmpty())
        return false;
    const kqSphere& s = *S(b);
    const kqVec4f* e = H(a)->getPlanes();
    for (int32_t i = 0; i < H(a)->getPlaneCount(); ++i)
        if (e[i].x * s._center.x + e[i].y * s._center.y + e[i].z * s._center.z + e[i].w < -s._radius)
            return false;
    return true;
}

// The clip of P (outside the element) toward Q.
kqVec3f clipToward(const kqVec4f& e, const kqVec3f& p, const kqVec3f& q)
{
    const kqVec3f n{e.x, e.y, e.z};
    // P must be outside and Q not, which makes the divisor positive. For n = (1,0,0), w = 0, P at
    // x = -1 and Q at x = 3, t is 1/4 and the result lies at x = 0. The factor on e.w is 1 for a
    // unit normal.
    float t = (-n.dot(p) - e.w * n.lengthSquared()) / n.dot(sub(q, p));
    // Rounding could push t slightly past either end; the clamp keeps the result on the segment
    // from P to Q.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return add(p, mul(sub(q, p), t));
}

// The row of one class in every table, once its partners have their indexes.
struct PairRow
{
    kqMetaObject* other;
    kqIntersectionFunction intersect;
    kqContainsFunction contains;
    kqExtendByFunction extend;
};

void enterRow(kqMetaObject* self, std::initializer_list<PairRow> rows, kqRayIntersectionFunction ray,
              kqContainsRayFunction containsRay, kqExtendByRayFunction extendRay, kqContainsVecFunction containsVec,
              kqExtendByVecFunction extendVec)
{
    // A class must be announced before a table entry can refer to it, so self comes first and each
    // partner follows just before its own entries are set.
    kqVolume::announceClass(self);
    for (const PairRow& row : rows)
    {
        kqVolume::announceClass(row.other);
        // Entries are set for (self, other) only. The reversed order is a separate entry, which
        // comes from the partner's own hook.
        if (row.intersect)
            kqVolume::setIntersectionFunction(self, row.other, row.intersect);
        if (row.contains)
            kqVolume::setContainsFunction(self, row.other, row.contains);
        if (row.extend)
            kqVolume::setExtendByFunction(self, row.other, row.extend);
    }
    kqVolume::setRayIntersectionFunction(self, ray);
    kqVolume::setContainsRayFunction(self, containsRay);
    kqVolume::setExtendByRayFunction(self, extendRay);
    kqVolume::setContainsVecFunction(self, containsVec);
    kqVolume::setExtendByVecFunction(self, extendVec);
}

void volumeHook() { kqVolumeSetUpTables(); }

// Enters rows for boxes with aligned axes, planes and spheres. There is no kqBox row, and the
// plane pair has no extend routine because a plane's normal never changes when it is extended.
void planeHook()
{
    kqMetaObject* a = kqAABox::getClassMetaSafe();
    kqMetaObject* s = kqSphere::getClassMetaSafe();
    kqMetaObject* p = kqPlane::getClassMetaSafe();
    enterRow(p, {{a, &intersectPA, &containsPA, &extendPA}, {p, &intersectPP, &containsPP, nullptr},
                 {s, &intersectPS, &containsPS, &extendPS}},
             &rayP, &containsRayP, &extendRayP, &containsPointP, &extendPointP);
}

void sphereHook()
{
    kqMetaObject* a = kqAABox::getClassMetaSafe();
    kqMetaObject* p = kqPlane::getClassMetaSafe();
    kqMetaObject* b = kqBox::getClassMetaSafe();
    kqMetaObject* s = kqSphere::getClassMetaSafe();
    // The kqBox row supplies only the containment routine; its null pointers leave the
    // intersection and extend entries for this order untouched.
    enterRow(s, {{a, &intersectSA, &containsSA, &extendSA}, {p, &intersectSP, &containsSP, nullptr},
                 {s, &intersectSS, &containsSS, &extendSS}, {b, nullptr, &containsSB, nullptr}},
             &rayS, &containsRayS, &extendRayS, &containsPointS, &extendPointS);
}

void boxHook()
{
    kqMetaObject* p = kqPlane::getClassMetaSafe(); // its planes are planes
    kqMetaObject* a = kqAABox::getClassMetaSafe();
    kqMetaObject* s = kqSphere::getClassMetaSafe();
    kqMetaObject* b = kqBox::getClassMetaSafe();
    enterRow(b, {{b, &intersectBB, &containsBB, &extendBB}, {a, &intersectBA, &containsBA, &extendBA},
                 {p, &intersectBP, &containsBP, nullptr}, {s, &intersectBS, &containsBS, &extendBS}},
             &rayB, &containsRayB, &extendRayB, &containsPointB, &extendPointB);
}

void hullHook()
{
    kqMetaObject* a = kqAABox::getClassMetaSafe();
    kqMetaObject* s = kqSphere::getClassMetaSafe();
    kqMetaObject* h = kqHull::getClassMetaSafe();
    // Only two intersection entries: every other hull entry keeps its default.
    kqVolume::announceClass(h);
    for (kqMetaObject* other : {a, s})
        kqVolume::announceClass(other);
    kqVolume::setIntersectionFunction(h, a, &intersectHA);
    kqVolume::setIntersectionFunction(h, s, &intersectHS);
}

void aaboxHook()
{
    kqMetaObject* p = kqPlane::getClassMetaSafe();
    kqMetaObject* s = kqSphere::getClassMetaSafe();
    kqMetaObject* b = kqBox::getClassMetaSafe();
    kqMetaObject* h = kqHull::getClassMetaSafe();
    kqMetaObject* a = kqAABox::getClassMetaSafe();
    enterRow(a, {{a, &intersectAA, &containsAA, &extendAA}, {p, &intersectAP, &containsAP, nullptr},
                 {s, &intersectAS, &containsAS, &extendAS}, {b, &intersectAB, &containsAB, &extendAB},
                 {h, &intersectAH, nullptr, nullptr}},
             &rayA, &containsRayA, &extendRayA, &containsPointA, &extendPointA);
}
} // namespace

// ---- class operations --------------------------------------------------------------------

void kqAABox::transform(const kqMatrix44f& m)
{
    // An empty box is held as extreme float values, which would overflow or turn into ordinary
    // numbers when transformed, so it is left as it is.
    if (!isEmpty())
        m.transformBounds(_min, _max);
}
void kqAABox::empty()
{
    _min.set(kqFloatMax, kqFloatMax, kqFloatMax);
    _max.set(-kqFloatMax, -kqFloatMax, -kqFloatMax);
}
// One reversed axis is enough to make the box empty. A box with minimum equal to maximum is a
// single point: not empty, yet without volume according to hasNonzeroVolume.
bool kqAABox::isEmpty() const { return _min.x > _max.x || _min.y > _max.y || _min.z > _max.z; }
bool kqAABox::hasNonzeroVolume() const { return _min.x < _max.x && _min.y < _max.y && _min.z < _max.z; }
void kqAABox::getCenter(kqVec3f& out) const
{
    // Halving before adding keeps the sum in range when both bounds are close to the largest
    // float.
    out.set(0.5f * _max.x + 0.5f * _min.x, 0.5f * _max.y + 0.5f * _min.y, 0.5f * _max.z + 0.5f * _min.z);
}
void kqAABox::getCorners(kqVec3f out[8]) const
{
    for (int k = 0; k < 8; ++k)
        out[k].set((k & 4) ? _max.x : _min.x, (k & 2) ? _max.y : _min.y, (k & 1) ? _max.z : _min.z);
}
void kqAABox::getCorner(int32_t region, kqVec3f& out) const
{
    if (region < 0 || region > 7)
    {
        out.set(0, 0, 0);
        return;
    }
    out.set((region & 4) ? _min.x : _max.x, (region & 2) ? _min.y : _max.y, (region & 1) ? _min.z : _max.z);
}

// For a unit normal this is the point of the plane nearest the origin.
void kqPlane::getCenter(kqVec3f& out) const { out = mul(_norm, _offset); }
void kqPlane::userInstantiate(bool fromFile)
{
    kqVolume::userInstantiate(fromFile);
    // The octant is recomputed once the instance has its field values, so a stored octant can't
    // disagree with the stored normal.
    _octant = octantOf(_norm);
}
void kqPlane::setNormal(float x, float y, float z)
{
    _norm = normalisedIfLong(kqVec3f{x, y, z});
    // nVertex and pVertex trust the octant without looking at the normal, so the two have to be
    // updated together.
    _octant = octantOf(_norm);
}
void kqPlane::setNormalOffset(const kqVec3f& n, float offset)
{
    setNormal(n);
    _offset = offset;
}
void kqPlane::setPointNormal(const kqVec3f& point, const kqVec3f& n)
{
    setNormal(n);
    // Has to follow setNormal, because the offset must be measured along the stored normal, not
    // along the possibly unnormalised argument.
    _offset = _norm.dot(point);
}
void kqPlane::setFromPoints(const kqVec3f& p0, const kqVec3f& p1, const kqVec3f& p2)
{
    kqVec3f n;
    // Swapping p0 and p2 reverses the normal and with it the side that counts as behind. Collinear
    // points give a zero normal, which is then left unnormalised.
    n.cross(sub(p2, p1), sub(p0, p1));
    _norm = normalisedIfLong(n);
    _offset = _norm.dot(p0);
    _octant = octantOf(_norm);
}
void kqPlane::projectPoint(const kqVec3f& p, kqVec3f& out) const
{
    // Moves the point along the normal by its signed distance, which is exact only for a unit
    // normal.
    out = sub(p, mul(_norm, _norm.dot(p) - _offset));
}
bool kqPlane::intersectRay(const kqRay& ray, kqVec3f& out) const
{
    const float e = _norm.dot(ray._dir);
    // A parallel ray returns before out is written. The later failures return after writing it, so
    // out is meaningful to the caller only when the result is true.
    if (std::fabs(e) < kTol)
        return false;
    const float t = -(_norm.dot(ray._pos) - _offset) / e;
    out = add(ray._pos, mul(ray._dir, t));
    if (t < 0.0f)
        return false;
    // A negative ray length means no upper limit; otherwise a hit beyond the end is refused.
    return !(ray._len >= 0.0f && t > ray._len);
}
bool kqPlane::intersectThreePlanes(const kqPlane& a, const kqPlane& b, const kqPlane& c, kqVec3f& out)
{
    kqVec3f bc, ca, ab;
    bc.cross(b._norm, c._norm);
    ca.cross(c._norm, a._norm);
    ab.cross(a._norm, b._norm);
    const float det = a._norm.dot(bc);
    if (std::fabs(det) < kqSmallestNormalf)
        return false;
    // Solves the three plane equations with cross products. For axis normals and offsets 1, 2 and
    // 3, the determinant is 1 and the point is (1,2,3). When the normals share a plane the
    // determinant vanishes and out stays untouched.
    const kqVec3f sum = add(add(mul(bc, a._offset), mul(ca, b._offset)), mul(ab, c._offset));
    out = mul(sum, 1.0f / det);
    return true;
}
void kqPlane::transform(const kqMatrix44f& m)
{
    // The normal goes through the cofactors of the 3x3 block (a mirror reverses it).
    const float* a = m.m;
    const float c[3][3] = {{a[5] * a[10] - a[6] * a[9], a[6] * a[8] - a[4] * a[10], a[4] * a[9] - a[5] * a[8]},
                           {a[2] * a[9] - a[1] * a[10], a[0] * a[10] - a[2] * a[8], a[1] * a[8] - a[0] * a[9]},
                           {a[1] * a[6] - a[2] * a[5], a[2] * a[4] - a[0] * a[6], a[0] * a[5] - a[1] * a[4]}};
    kqVec3f n;
    n.set(_norm.x * c[0][0] + _norm.y * c[1][0] + _norm.z * c[2][0], _norm.x * c[0][1] + _norm.y * c[1][1] + _norm.z * c[2][1],
          _norm.x * c[0][2] + _norm.y * c[1][2] + _norm.z * c[2][2]);
    kqVec3f point;
    // The point is taken from the old normal and offset, so this must run before _norm is
    // overwritten. With a uniform scale of 2 and the plane x = 3, the cofactors give (4,0,0),
    // normalised to (1,0,0), and the moved point gives an offset of 6.
    m.transformPoint(mul(_norm, _offset), point);
    _norm = normalisedIfLong(n);
    _offset = _norm.dot(point);
    _octant = octantOf(_norm);
}

void kqSphere::transform(const kqMatrix44f& m)
{
    if (isEmpty())
        return;
    float longest = 0.0f;
    for (int r = 0; r < 3; ++r)
        longest = std::max(longest, kqVec3f{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}.lengthSquared());
    _radius *= std::sqrt(longest);
    m.transformPoint(_center, _center);
}

bool kqBox::hasPlanes() const
{
    for (const kqPlane* p : _planes)
        if (!p)
            return false;
    return true;
}
void kqBox::transform(const kqMatrix44f& m)
{
    if (isEmpty())
        return;
    for (kqPlane* p : _planes)
        p->transform(m);
}
void kqBox::empty()
{
    if (!hasPlanes())
        return;
    // Fixes the order that the other methods rely on: 0 and 1 face each other on x, 2 and 3 on y,
    // 4 and 5 on z. Any earlier orientation is lost, and the offsets are low enough for isEmpty to
    // hold until something extends the box.
    const kqVec3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        _planes[i]->setNormalOffset(normals[i], -kqFloatMax);
}
bool kqBox::isEmpty() const
{
    if (!hasPlanes())
        return true;
    // For opposite normals the two offsets add up to the thickness. Offsets of 5 along +x and -3
    // along -x describe 3 <= x <= 5, a thickness of 2; a negative sum means the faces have passed
    // each other. A missing plane also counts as empty.
    return _planes[0]->_offset + _planes[1]->_offset < 0.0f || _planes[3]->_offset + _planes[2]->_offset < 0.0f ||
           _planes[5]->_offset + _planes[4]->_offset < 0.0f;
}
bool kqBox::hasNonzeroVolume() const
{
    if (!hasPlanes())
        return false;
    // Zero thickness on any axis fails here but isn't empty, so a flat box answers false to both
    // questions.
    return _planes[0]->_offset + _planes[1]->_offset > 0.0f && _planes[3]->_offset + _planes[2]->_offset > 0.0f &&
           _planes[5]->_offset + _planes[4]->_offset > 0.0f;
}
void kqBox::getCorner(int k, kqVec3f& out) const
{
    if (k < 0 || k > 7 || !hasPlanes())
        return;
    // A set bit picks the second plane of a pair, so in an axis-aligned box corner 0 has all
    // maxima, as in kqAABox::getCorner. Unlike there, a bad index or a missing plane leaves out
    // unwritten instead of zeroing it.
    kqPlane::intersectThreePlanes(*_planes[(k & 4) ? 1 : 0], *_planes[(k & 2) ? 3 : 2], *_planes[(k & 1) ? 5 : 4], out);
}
void kqBox::getCorners(kqVec3f out[8]) const
{
    for (int k = 0; k < 8; ++k)
        getCorner(k, out[k]);
}

// Drops the count but leaves the storage in place. A hull without planes has nothing to reject
// with, so containsPoint is then true for every point.
void kqHull::empty() { _planes._count = 0; }

int32_t kqHull::addPlane(const kqVec3f& n, const kqVec3f& point)
{
    const kqVec3f u = normalisedIfLong(n);
    // The normal points into the hull. For the normal (0,1,0) and a point at y = 2 the element is
    // (0,1,0,-2), which is zero on the plane and positive above it.
    const kqVec4f e{u.x, u.y, u.z, -u.dot(point)};
    // The field is found by name, so this string has to match the member registered for the class.
    // A failed lookup or append returns -1; success returns the new plane count, not the index of
    // the added plane.
    auto* field = static_cast<Core::kqVectorMetaField*>(getMeta()->getField("_planes"));
    if (!field || field->append(this, &e) != Core::kSuccess)
        return -1;
    return getPlaneCount();
}

bool kqHull::containsPoint(const kqVec3f& p) const
{
    const kqVec4f* e = getPlanes();
    for (int32_t i = 0; i < getPlaneCount(); ++i)
        if (e[i].x * p.x + e[i].y * p.y + e[i].z * p.z + e[i].w < 0.0f)
            return false;
    return true;
}

bool kqHull::intersectsSegment(const kqVec3f seg[2]) const
{
    kqVec3f p0 = seg[0], p1 = seg[1];
    const kqVec4f* e = getPlanes();
    for (int32_t i = 0; i < getPlaneCount(); ++i)
    {
        const kqVec3f n{e[i].x, e[i].y, e[i].z};
        const float r0 = n.dot(p0) + e[i].w, r1 = n.dot(p1) + e[i].w;
        // Each plane judges what the earlier ones left of the segment, held in the local p0 and
        // p1. Once both ends are outside one plane nothing remains and the segment misses the
        // hull.
        if (r0 < 0.0f && r1 < 0.0f)
            return false;
        if (r0 < 0.0f)
            p0 = clipToward(e[i], p0, p1);
        else if (r1 < 0.0f)
            p1 = clipToward(e[i], p1, p0);
    }
    return true;
}

bool kqHull::intersectsTriangle(const kqVec3f tri[3]) const
{
    // The working polygon grows by at most one vertex per element.
    std::vector<kqVec3f> poly(tri, tri + 3), next;
    const kqVec4f* e = getPlanes();
    for (int32_t i = 0; i < getPlaneCount(); ++i)
    {
        const kqVec3f n{e[i].x, e[i].y, e[i].z};
        const size_t count = poly.size();
        std::vector<bool> out(count);
        size_t outside = 0;
        for (size_t k = 0; k < count; ++k)
            outside += (out[k] = n.dot(poly[k]) + e[i].w < 0.0f) ? 1 : 0;
        if (outside == count)
            return false;
        if (outside == 0)
            continue;
        // The run of outside vertices: m its first (after an inside one), o its last.
        size_t m = 0;
        // This ends because at least one vertex is outside and at least one isn't. A convex
        // polygon has a single run of outside vertices, so one start and one end describe it
        // fully.
        while (!(out[m] && !out[(m + count - 1) % count]))
            ++m;
        size_t o = m;
        while (out[(o + 1) % count])
            o = (o + 1) % count;
        const kqVec3f& before = poly[(m + count - 1) % count];
        const kqVec3f& after = poly[(o + 1) % count];
        next.clear();
        for (size_t k = (o + 1) % count; k != m; k = (k + 1) % count)
            next.push_back(poly[k]);
        // The inside vertices were copied in order and end at before, so the new point next to
        // before must come first and the one next to after second; reversed, the outline would
        // cross itself. A triangle with one vertex outside becomes 2 + 2 = 4 vertices, with two
        // outside 1 + 2 = 3.
        next.push_back(clipToward(e[i], poly[m], before));
        next.push_back(clipToward(e[i], poly[o], after));
        poly.swap(next);
    }
    return true;
}

void kqHull::transform(const kqMatrix44f& m)
{
    kqMatrix44f inv = kqMatrix44fIdentity;
    inv.invert(m); // a singular m leaves the identity
    auto* e = static_cast<kqVec4f*>(_planes._storage._block);
    for (int32_t i = 0; i < getPlaneCount(); ++i)
    {
        const kqVec3f n{e[i].x, e[i].y, e[i].z};
        kqVec3f np{n.x * inv.m[0] + n.y * inv.m[4] + n.z * inv.m[8], n.x * inv.m[1] + n.y * inv.m[5] + n.z * inv.m[9],
                   n.x * inv.m[2] + n.y * inv.m[6] + n.z * inv.m[10]};
        kqVec3f point;
        // For a unit normal, -w times the normal is a point on the plane. It is moved with m, and
        // the new w is then measured from it along the new normal.
        m.transformPoint(mul(n, -e[i].w), point);
        np = normalisedIfLong(np);
        e[i].set(np.x, np.y, np.z, -np.dot(point));
    }
}

void kqRay::setFromPoints(const kqVec3f& from, const kqVec3f& to)
{
    _pos = from;
    _dir = sub(to, from);
    _len = _dir.length();
    // A ray too short to normalise keeps the raw difference as its direction, so _dir isn't a unit
    // vector for nearly equal points.
    if (_len > kTol)
        _dir = mul(_dir, 1.0f / _len);
}
void kqRay::transform(const kqMatrix44f& m)
{
    kqVec3f p, e;
    m.transformPoint(_pos, p);
    // Both ends are moved and the ray is rebuilt from them, so scaling changes the length
    // correctly. A ray from x = 1 going +x with length 3 under a scale of 2 runs from 2 to 8 and
    // gets length 6. The old _pos and _len must stay in place until endPoint has been read.
    m.transformPoint(endPoint(), e);
    _pos = p;
    _dir = sub(e, p);
    if (_dir.lengthSquared() > kTol)
    {
        _len = _dir.length();
        _dir = mul(_dir, 1.0f / _len);
    }
    else
        _len = 0.0f;
}
float kqRay::intersectTriangle(const kqVec3f& p0, const kqVec3f& p1, const kqVec3f& p2, kqVec3f& hitPoint,
                               kqVec3f& normalOut, int cullMode) const
{
    kqVec3f nt;
    nt.cross(sub(p1, p0), sub(p2, p0));
    // Written before any test, so the caller receives the normal even when the ray misses. It is
    // unnormalised when the triangle is very small.
    normalOut = nt;
    const bool tiny = std::fabs(nt.x) <= kTol && std::fabs(nt.y) <= kTol && std::fabs(nt.z) <= kTol;
    // Results below zero tell why there was no hit: -1 for a degenerate triangle, -2 for a
    // parallel or culled one, -3 for a hit outside the ray's length and -4 for a point outside the
    // edges.
    if (tiny || nt.lengthSquared() < 1e-7f)
        return -1.0f;
    if (nt.lengthSquared() > kTol)
    {
        nt = mul(nt, 1.0f / nt.length());
        normalOut = nt;
    }
    const float v = nt.dot(_dir);
    if (std::fabs(v) <= kTol)
        return -2.0f;
    // Mode 0 accepts rays going against the normal, 1 those going along it and 2 both. The
    // comparison of v with itself rejects NaN, and any other mode accepts nothing.
    const bool accepted = cullMode == 0 ? v < 0.0f : (cullMode == 1 ? v > 0.0f : cullMode == 2 && v == v);
    if (!accepted)
        return -2.0f;
    // The length of nt cancels out of this quotient, so t is right even if the normal was too
    // short to be normalised. For a triangle in z = 0 and a ray from z = 1 going -z, t is 1.
    const float t = -nt.dot(sub(_pos, p0)) / v;
    if (t < 0.0f || t > _len)
        return -3.0f;
    const kqVec3f q = add(_pos, mul(_dir, t));
    // Set before the edge test, so with a result of -4 it holds the point on the triangle's plane
    // rather than a hit.
    hitPoint = q;
    kqVec3f c0, c1, c2;
    c0.cross(sub(p0, q), sub(p1, q));
    c1.cross(sub(p1, q), sub(p2, q));
    c2.cross(sub(p2, q), sub(p0, q));
    const int signs = std::signbit(nt.dot(c0)) + std::signbit(nt.dot(c1)) + std::signbit(nt.dot(c2));
    // The point is inside when it lies on the same side of all three edges. Either all-equal case
    // is accepted, so the winding of the triangle makes no difference.
    return signs == 0 || signs == 3 ? t : -4.0f;
}

// ---- registration ------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqIntersect)
KQ_NO_FIELDS(kqIntersect)

KQ_IMPLEMENT_CLASS(kqRay)
KQ_FIELDS(kqRay)
{
    KQ_FIELD(_pos);
    // The default is a unit vector, as the ray tests expect of a direction.
    KQ_FIELD(_dir).setDefault(kqVec3f{0, 1, 0});
    KQ_FIELD(_len);
}

KQ_IMPLEMENT_CLASS_FULL(kqVolume, "kqVolume", nullptr, &volumeHook, nullptr, (void)0)
KQ_FIELDS(kqVolume)
{
    // Registering the class also arranges for the function tables to be released at shutdown.
    Core::kqCoreAddShutdownCallback(&kqVolumeReleaseTables);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqAABox, &aaboxHook)
KQ_FIELDS(kqAABox)
{
    // The same values that empty() sets, so a new box starts empty and can be extended at once.
    // The two places must stay in step.
    KQ_FIELD(_min).setDefault(kqVec3f{kqFloatMax, kqFloatMax, kqFloatMax});
    KQ_FIELD(_max).setDefault(kqVec3f{-kqFloatMax, -kqFloatMax, -kqFloatMax});
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqPlane, &planeHook)
KQ_FIELDS(kqPlane)
{
    KQ_FIELD(_norm);
    KQ_FIELD(_offset);
    KQ_FIELD(_octant).enumType(&kqMathGetSpatialRegionEnum);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqSphere, &sphereHook)
KQ_FIELDS(kqSphere)
{
    KQ_FIELD(_center);
    // A new sphere starts with a negative radius instead of 0, which would be a valid sphere
    // consisting of one point.
    KQ_FIELD(_radius).setDefault(-1.0f);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqBox, &boxHook)
KQ_FIELDS(kqBox)
{
    KQ_OWNED(_planes);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqHull, &hullHook)
KQ_FIELDS(kqHull)
{
    KQ_FIELD(_planes).elements<kqVec4fMetaField>().alignment(4);
}

KQ_OBJECT_LIST_ROWS(kqRayList, kqRay)
KQ_OBJECT_LIST_ROWS(kqVolumeList, kqVolume)
KQ_OBJECT_LIST_ROWS(kqSphereList, kqSphere)
KQ_OBJECT_LIST_ROWS(kqBoxList, kqBox)
KQ_OBJECT_LIST_ROWS(kqAABoxList, kqAABox)

#define KQ_MATH_NON_REF_LIST_ROWS(X, T)                                                                      \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.ensure(&T::getClassMetaSafe);                                                                      \
    }
KQ_MATH_NON_REF_LIST_ROWS(kqNonRefCountedSphereList, kqSphere)
KQ_MATH_NON_REF_LIST_ROWS(kqNonRefCountedBoxList, kqBox)
KQ_MATH_NON_REF_LIST_ROWS(kqNonRefCountedAABoxList, kqAABox)
#undef KQ_MATH_NON_REF_LIST_ROWS

// Function addresses: 8-byte raw references that mean nothing in a file; a list read back is
// empty (KQ_DECLARE_MATH_ADDRESS_LIST), not a count without its elements.
#define KQ_MATH_FUNCTION_LIST_ROWS(X)                                                                        \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<Core::kqMemoryRefMetaField>("_data").elements<Core::kqRawRefMetaField>().persistent(false); \
    }
KQ_MATH_FUNCTION_LIST_ROWS(kqRayIntersectionFunctionList)
KQ_MATH_FUNCTION_LIST_ROWS(kqExtendByRayFunctionList)
KQ_MATH_FUNCTION_LIST_ROWS(kqContainsRayFunctionList)
KQ_MATH_FUNCTION_LIST_ROWS(kqExtendByVecFunctionList)
KQ_MATH_FUNCTION_LIST_ROWS(kqContainsVecFunctionList)
KQ_MATH_FUNCTION_LIST_ROWS(kqIntersectionFunctionList)
KQ_MATH_FUNCTION_LIST_ROWS(kqExtendByFunctionList)
KQ_MATH_FUNCTION_LIST_ROWS(kqContainsFunctionList)
#undef KQ_MATH_FUNCTION_LIST_ROWS

void kqVolume::createOneOfEach(Core::kqMemoryPool* pool, kqVolumeList*& out)
{
    kqMetaObject* base = kqVolume::getClassMetaSafe();
    kqVolumeList* list = kqVolumeList::instantiateFromPool(pool);
    // The list is handed over before any check, so the caller gets an empty list if the base class
    // is missing, and null if the list itself couldn't be created.
    out = list;
    if (!base || !list)
        return;
    const int32_t n = base->getChildCount();
    for (int32_t i = 0; i < n; ++i)
    {
        kqMetaObject* child = base->getChild(i);
        Core::kqObject* o = child ? kqMetaObject::createInstance(child, pool) : nullptr;
        if (!o)
            continue; // an abstract subclass has no instance to give
        list->append(static_cast<kqVolume*>(o));
        o->release(); // the list holds its own reference
    }
}

} // namespace Vyx::Math
