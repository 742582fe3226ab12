/*
 * Keeps a tree of planes through the eye that divides the view into the shadows of quad occluders,
 * and answers whether a quad or a box is hidden by them. build stores the view and feeds each
 * occluder to insert, which carries the quad down the tree and replaces the leaves it reaches;
 * finishNodes must then run, because the queries read the depth ranges it computes. A reference of
 * 0 or more is a node index, and a negative one, -k, is a leaf naming plane k. Where room runs
 * out, insert drops a piece and a query answers visible, so the result is less culling.
 */
#include "engine/sg/spatial/kqOcclusion.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/spatial/kqSpatialTree.h"

namespace Vyx::Sg
{

using Math::kqMatrix44f;
using Math::kqVec3f;
using Math::kqVec4f;

namespace
{

constexpr float kFarAway = 1000000.0f;
// Compared with a squared length, so a vector shorter than about 0.0007 is returned as it came,
// not normalised.
constexpr float kNormalEpsilon = 5e-7f;
constexpr int32_t kStoreVertices = 256 - 2;
constexpr int32_t kStackFragments = 1024 / 4; // four words a fragment

// A polygon vertex with the bit of the outline edge that starts at it (0: a made edge).
struct Vertex
{
    float x, y, z;
    uint32_t bits;
};
static_assert(sizeof(Vertex) == 16, "16-byte vertices");

float value(const kqVec4f& p, const Vertex& v)
{
    return p.x * v.x + p.y * v.y + p.z * v.z + p.w;
}

// Multiplies by the point's own w, so a point needs w = 1 for the plane's offset to count in full.
float value(const kqVec4f& p, const kqVec4f& v)
{
    return p.x * v.x + p.y * v.y + p.z * v.z + p.w * v.w;
}

kqVec3f sub(const kqVec3f& a, const kqVec3f& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

kqVec3f cross(const kqVec3f& a, const kqVec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const kqVec3f& a, const kqVec3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

kqVec3f normalised(kqVec3f n)
{
    const float l2 = dot(n, n);
    if (l2 > kNormalEpsilon)
    {
        const float s = 1.0f / std::sqrt(l2);
        n = {n.x * s, n.y * s, n.z * s};
    }
    return n;
}

kqVec4f planeThrough(const kqVec3f& normal, const kqVec3f& point)
{
    return {normal.x, normal.y, normal.z, -dot(normal, point)};
}

kqVec3f xyz(const kqVec4f& v)
{
    return {v.x, v.y, v.z};
}

kqVec3f xyz(const Vertex& v)
{
    return {v.x, v.y, v.z};
}

float plusZero(float f)
{
    return f == 0.0f ? 0.0f : f; // -0 stored as +0
}

// The point where the edge a-b meets the plane, from the end whose value is smaller.
Vertex crossing(const Vertex& a, float va, const Vertex& b, float vb)
{
    Vertex out{};
    // The two values must differ, or the division has a zero divisor; callers pass ends on
    // opposite sides. With va = 1 and vb = -3 the point is a quarter of the way from a, with 3 and
    // -1 a quarter of the way from b, so t stays at or below one half.
    if (std::fabs(va) <= std::fabs(vb))
    {
        const float t = va / (va - vb);
        out = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 0};
    }
    else
    {
        const float t = vb / (vb - va);
        out = {b.x + (a.x - b.x) * t, b.y + (a.y - b.y) * t, b.z + (a.z - b.z) * t, 0};
    }
    return out;
}

// The bounding sphere of four corners.
void sphere(const kqVec4f c[4], kqVec4f& centre, float& radius2)
{
    // w is averaged too, so four corners with w = 1 give a centre that can go straight into
    // value().
    centre = {(c[0].x + c[1].x + c[2].x + c[3].x) * 0.25f, (c[0].y + c[1].y + c[2].y + c[3].y) * 0.25f,
              (c[0].z + c[1].z + c[2].z + c[3].z) * 0.25f, (c[0].w + c[1].w + c[2].w + c[3].w) * 0.25f};
    radius2 = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float dx = c[i].x - centre.x, dy = c[i].y - centre.y, dz = c[i].z - centre.z;
        radius2 = std::fmax(radius2, dx * dx + dy * dy + dz * dz);
    }
}

// The vertex store and fragment stack of one call.
struct Scratch
{
    Vertex store[kStoreVertices];
    // Grows with each take, and split pieces are not handed back, so a walk with many splits can
    // use up the store. A refused take returns null and changes nothing.
    int32_t used = 0;
    struct Fragment
    {
        int32_t link; // -1: the root; else node x 2 + (0 front, 1 back)
        int32_t ref;  // where the fragment is in the tree
        int32_t first, count;
    } stack[kStackFragments];
    int32_t depth = 0;

    Vertex* take(int32_t n)
    {
        if (n < 0 || used + n > kStoreVertices)
            return nullptr;
        Vertex* v = store + used;
        used += n;
        return v;
    }
    bool push(const Fragment& f)
    {
        if (depth >= kStackFragments)
            return false;
        stack[depth++] = f;
        return true;
    }
};

// The view's polygon of four corners: clipped to the side planes, or false when nothing of
// it lies inside. centre and radius2 are the corners' sphere.
bool clipToView(const kqOcclusionViewInfo& view, const kqVec4f c[4], const kqVec4f& centre, float radius2,
                Scratch& s, int32_t& first, int32_t& count)
{
    // The smallest signed distance from the centre to a side plane, given unit normals. With
    // radius2 = 4, m = -3 puts the quad wholly outside some plane (4 <= 9), m = 3 wholly inside
    // them all, and m = -1 means it has to be clipped.
    float m = kFarAway * kFarAway;
    for (const kqVec4f& p : view._sidePlanes)
        m = std::fmin(m, value(p, centre));
    if (m < 0.0f && radius2 <= m * m)
        return false;
    Vertex* poly = s.take(4);
    if (!poly)
        return false;
    // Bit i marks the edge from corner i to the next corner. The bits travel with their edges
    // through clipping and splitting, so insert can tell which of the quad's edges still bound a
    // fragment.
    for (int i = 0; i < 4; ++i)
        poly[i] = {c[i].x, c[i].y, c[i].z, 1u << i};
    first = int32_t(poly - s.store);
    count = 4;
    if (radius2 <= m * m)
        return true;
    // Sutherland-Hodgman against each side plane; a polygon has at most one more vertex
    // after each plane.
    for (const kqVec4f& p : view._sidePlanes)
    {
        // Each pass writes its polygon behind the one it reads, so input and output do not
        // overlap. Afterwards the store is cut back to the end of the new polygon, which releases
        // the places it left unused.
        Vertex* in = s.store + first;
        Vertex* out = s.take(count + 1);
        if (!out)
            return false;
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const Vertex& a = in[i];
            const Vertex& b = in[(i + 1) % count];
            const float va = value(p, a), vb = value(p, b);
            if (va >= 0.0f)
                out[n++] = a;
            if ((va >= 0.0f) != (vb >= 0.0f))
            {
                Vertex x = crossing(a, va, b, vb);
                // A point where the outline leaves the view starts an edge along the side plane,
                // which belongs to no corner, hence 0.
                x.bits = va >= 0.0f ? 0u : a.bits; // entering: the rest of a's edge
                out[n++] = x;
            }
        }
        first = int32_t(out - s.store);
        count = n;
        s.used = first + n;
        if (count < 3)
            return false;
    }
    return true;
}

// Splits a fragment by a plane into its front (>= 0) and back pieces. Answers the number of
// side changes (made vertices), or -1 when every vertex lies on the plane, -2 when the
// store is full. The pieces are written only when there are side changes.
int32_t split(const kqVec4f& p, Scratch& s, int32_t first, int32_t count, int32_t& frontFirst, int32_t& frontCount,
              int32_t& backFirst, int32_t& backCount, bool& anyFront)
{
    float values[kStoreVertices];
    const Vertex* in = s.store + first;
    int32_t start = -1;
    anyFront = false;
    for (int32_t i = 0; i < count; ++i)
    {
        values[i] = value(p, in[i]);
        // Ends as the last vertex off the plane, which gives the walks below a definite side to
        // begin with. Vertices exactly on the plane have no side of their own.
        if (values[i] != 0.0f)
            start = i;
        if (values[i] > 0.0f)
            anyFront = true;
    }
    if (start < 0)
        return -1;
    // Side changes along the outline, from the last vertex off the plane.
    int32_t changes = 0;
    bool side = values[start] > 0.0f;
    // The walk finishes at start itself (k = count), so an outline that crosses over is also seen
    // crossing back. A convex polygon therefore gives 0 or 2 changes.
    for (int32_t k = 1; k <= count; ++k)
    {
        const float v = values[(start + k) % count];
        if (v != 0.0f && (v > 0.0f) != side)
        {
            ++changes;
            side = v > 0.0f;
        }
    }
    if (changes == 0)
        return 0;
    Vertex* front = s.take(count + 2);
    Vertex* back = front ? s.take(count + 2) : nullptr;
    if (!back)
        return -2;
    int32_t nf = 0, nb = 0;
    side = values[start] > 0.0f;
    // A square with values 1, 1, -1, -1 has two crossings, x after v1 and y after v3. The front
    // piece becomes v0, v1, x, y and the back piece x, v2, v3, y, four vertices each, both in the
    // outline's direction.
    for (int32_t k = 1; k <= count; ++k)
    {
        const int32_t ia = (start + k) % count;
        const int32_t ib = (ia + 1) % count;
        const Vertex& a = in[ia];
        const float va = values[ia], vb = values[ib];
        if (va == 0.0f)
        {
            // On the plane: in the piece it leaves along its own edge, and it ends the
            // other piece's made edge when the sides change here.
            float next = vb;
            // Looks past neighbours that also lie on the plane. It finds a side before coming
            // round, since start has a nonzero value.
            for (int32_t j = 2; next == 0.0f && j <= count; ++j)
                next = values[(ia + j) % count];
            const bool nextSide = next > 0.0f;
            if (nextSide != side)
            {
                Vertex ended = a;
                ended.bits = 0;
                (side ? front[nf++] : back[nb++]) = ended;
                side = nextSide;
            }
            (side ? front[nf++] : back[nb++]) = a;
            continue;
        }
        (va > 0.0f ? front[nf++] : back[nb++]) = a;
        if (vb != 0.0f && (va > 0.0f) != (vb > 0.0f))
        {
            Vertex x = crossing(a, va, in[ib], vb);
            // One point goes into both pieces. In the piece being left it starts the made edge, so
            // it has no bit; in the piece being entered it carries on a's edge and keeps a's bit.
            Vertex leaving = x, entering = x;
            leaving.bits = 0;
            entering.bits = a.bits;
            (va > 0.0f ? front[nf++] : back[nb++]) = leaving;
            (vb > 0.0f ? front[nf++] : back[nb++]) = entering;
            side = vb > 0.0f;
        }
        else
            side = va > 0.0f;
    }
    frontFirst = int32_t(front - s.store);
    frontCount = nf;
    backFirst = int32_t(back - s.store);
    backCount = nb;
    return changes;
}

bool invert(const kqMatrix44f& m, kqMatrix44f& out)
{
    return out.invert(m) == Core::kSuccess;
}

kqVec4f transformPoint(const kqMatrix44f& m, float x, float y, float z)
{
    // Points are row vectors, with the translation in elements 12 to 14. w is set to 1, not
    // computed, which fits matrices without projection and what value() expects.
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14], 1.0f};
}

} // namespace

namespace
{
// The common child test's occlusion step is this class's.
void occlusionHook()
{
    kqCommonTraversalInstance::_occlusionTest = &kqOcclusionTestNode;
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqOcclusionData, &occlusionHook)
KQ_FIELDS(kqOcclusionData)
{
    KQ_FIELD(_planes);
    KQ_FIELD(_planeMinZ);
    KQ_FIELD(_planeMaxZ);
    KQ_FIELD(_numPlanes);
    KQ_FIELD(_nodes).alignment(2);
    KQ_FIELD(_nodeMinZ);
    KQ_FIELD(_nodeMaxZ);
    KQ_FIELD(_numNodes);
    KQ_FIELD(_rootNode);
    KQ_FIELD(_viewInfo).alignment(4);
    KQ_FIELD(_boxEpsilon).setDefault(0.075f);
}

void kqOcclusionData::userInstantiate(bool fromFile)
{
    // A new one holds all counts 0: no tree yet, which every query answers as visible.
    Core::kqObject::userInstantiate(fromFile);
}

void kqOcclusionData::clearTree()
{
    _numNodes = 0;
    _rootNode = -1;
    // Plane 1 has the value 1 at any point with w = 1, and its depth is kFarAway, so the root leaf
    // -1 stands for a region where nothing is hidden. Plane 0 cannot be named by a leaf, because
    // -0 would read as node 0.
    _planes[1] = {0, 0, 0, 1};
    _planeMinZ[1] = _planeMaxZ[1] = kFarAway;
    _numPlanes = 2;
}

bool kqOcclusionData::isWellFormed(char* why, int32_t whySize) const
{
    if (_numPlanes == 0 && _numNodes == 0)
        return true; // never built
    if (_numPlanes < 2 || _numPlanes > kMaxPlanes)
        return kqSpatialFault(why, whySize, "%d planes (2 to %d)", _numPlanes, kMaxPlanes);
    if (_numNodes < 0 || _numNodes > kMaxEntries)
        return kqSpatialFault(why, whySize, "%d nodes (0 to %d)", _numNodes, kMaxEntries);
    // A leaf names an occluder plane with a depth range; a node one after the referrer.
    auto refOk = [&](int32_t ref, int32_t after) {
        // A node reference must be larger than the index of the node holding it. That rules out
        // cycles, so any walk down the tree comes to an end.
        if (ref >= 0)
            return ref > after && ref < _numNodes;
        return -ref >= 1 && -ref < _numPlanes && -ref < kMaxEntries;
    };
    if (!refOk(_rootNode, -1))
        return kqSpatialFault(why, whySize, "the root reference %d is outside the %d nodes and %d planes", _rootNode, _numNodes,
                     _numPlanes);
    for (int32_t i = 0; i < _numNodes; ++i)
    {
        const kqOcclusionNode& n = _nodes[i];
        if (n._plane < 1 || n._plane >= _numPlanes)
            return kqSpatialFault(why, whySize, "node %d: plane %d is outside the %d planes", i, n._plane, _numPlanes);
        if (!refOk(n._front, i) || !refOk(n._back, i))
            return kqSpatialFault(why, whySize, "node %d: reference %d or %d is outside the nodes after it (%d) or the planes (%d)",
                         i, n._front, n._back, _numNodes, _numPlanes);
    }
    return true;
}

void kqOcclusionData::finishRead()
{
    Core::kqObject::finishRead();
    char why[200];
    if (isWellFormed(why, int32_t(sizeof why)))
        return;
    Core::kqReportHandler::reportError("occlusion data: the stored tree does not hold together (%s); it is emptied",
                                       why);
    // An emptied tree can still be queried and hides nothing within the view, whereas following a
    // bad reference would read outside the arrays.
    clearTree();
}

void kqOcclusionData::build(const kqMatrix44f& camera, const kqVec4f& sortPlane, const kqVec4f sidePlanes[4],
                            const kqOccluderList* occluders)
{
    clearTree();
    // The view is stored before the early return below, so a tree without occluders still clips
    // queries to the side planes.
    _viewInfo._sortPlane = sortPlane;
    for (int i = 0; i < 4; ++i)
        _viewInfo._sidePlanes[i] = sidePlanes[i];
    const kqVec3f eye{camera[12], camera[13], camera[14]};
    const kqVec3f axis{camera[8], camera[9], camera[10]};
    _viewInfo._eye = {eye.x, eye.y, eye.z, 1.0f};
    // A point's value against this plane is its depth: its offset from the eye measured along the
    // camera's axis.
    _viewInfo._depthPlane = {axis.x, axis.y, axis.z, -dot(axis, eye)};
    const int32_t n = occluders ? std::min(occluders->getCount(), int32_t(65535)) : 0;
    if (n == 0)
        return;
    float keys[1024] = {};
    // Twice the number of keys, because kqSortDepthKeys uses the second half as the target of its
    // passes.
    uint16_t order[2048];
    // Beyond the sort's buffers, occluders are taken in list order (less culling, never more).
    const int32_t sorted = std::min(n, int32_t(1024));
    for (int32_t i = 0; i < sorted; ++i)
    {
        const kqOccluder* o = (*occluders)[i];
        // An occluder's key is its smallest corner value against the sort plane. An empty slot
        // keeps this huge start value and is passed over in the insertion loop.
        float k = kFarAway * kFarAway;
        for (int c = 0; o && c < 4; ++c)
            k = std::fmin(k, value(sortPlane, o->_corners[c]));
        keys[i] = k;
    }
    const uint16_t* permutation = kqSortDepthKeys(keys, sorted, order);
    for (int32_t i = 0; i < n; ++i)
    {
        const kqOccluder* o = (*occluders)[i < sorted ? permutation[i] : i];
        if (o)
            insert(o->_corners);
    }
    finishNodes();
}

void kqOcclusionData::finishNodes()
{
    int16_t replacement[kMaxEntries];
    // Runs from the last node to the first. Children have higher indices than their parent, so
    // their replacements and depth ranges are final by the time the parent reads them.
    for (int32_t i = _numNodes - 1; i >= 0; --i)
    {
        kqOcclusionNode& n = _nodes[i];
        replacement[i] = int16_t(i);
        if (n._front >= 0)
            n._front = replacement[n._front];
        if (n._back >= 0)
            n._back = replacement[n._back];
        // Both sides lead to the same place, so the plane decides nothing and parents link past
        // this node. It keeps its slot, and no other index shifts.
        if (n._front == n._back)
            replacement[i] = n._front;
        float lo = kFarAway, hi = -kFarAway;
        for (int16_t ref : {n._front, n._back})
        {
            const float a = ref >= 0 ? _nodeMinZ[ref] : _planeMinZ[-ref];
            const float b = ref >= 0 ? _nodeMaxZ[ref] : _planeMaxZ[-ref];
            lo = std::fmin(lo, a);
            hi = std::fmax(hi, b);
        }
        // The range spans both sides: 2 to 5 and 4 to 9 give 2 to 9. An empty region below brings
        // the maximum up to kFarAway.
        _nodeMinZ[i] = lo;
        _nodeMaxZ[i] = hi;
    }
}

int32_t kqOcclusionData::addOccluder(const kqVec4f corners[4])
{
    const int32_t changed = insert(corners);
    // insert leaves the new nodes' depth ranges unset, so they are computed here before a query
    // can read them.
    if (changed)
        finishNodes();
    return changed;
}

int32_t kqOcclusionData::insert(const kqVec4f c[4])
{
    if (_numPlanes < 2)
        clearTree(); // never built: the empty tree
    // The quad needs plane indices n to n + 4. They are written beyond _numPlanes and count only
    // once it is raised at the end, so an early return leaves the stored tree as it was.
    if (_numPlanes + 4 > kMaxEntries - 1)
        return 0;
    kqVec4f centre;
    float radius2;
    sphere(c, centre, radius2);
    Scratch s;
    int32_t first = 0, count = 0;
    if (!clipToView(_viewInfo, c, centre, radius2, s, first, count))
        return 0;
    const int32_t n = _numPlanes;
    const kqVec3f eye = xyz(_viewInfo._eye);
    const kqVec3f mid = xyz(centre);
    for (int e = 0; e < 4; ++e)
    {
        const kqVec3f a = xyz(c[e]), b = xyz(c[(e + 1) % 4]);
        kqVec3f normal = normalised(cross(sub(a, eye), sub(b, eye)));
        kqVec4f p = planeThrough(normal, eye);
        // Turned so that the quad's middle is on the back side. A point behind all four edge
        // planes is then inside the pyramid that runs from the eye through the quad.
        if (value(p, kqVec4f{mid.x, mid.y, mid.z, 1}) > 0.0f)
            p = {-p.x, -p.y, -p.z, -p.w};
        p.w += 1e-9f;
        _planes[n + e] = {plusZero(p.x), plusZero(p.y), plusZero(p.z), p.w};
    }
    {
        const kqVec3f c0 = xyz(c[0]);
        const kqVec3f normal = normalised(cross(sub(xyz(c[1]), c0), sub(xyz(c[2]), c0)));
        kqVec4f own = planeThrough(normal, c0);
        // Turned so that the eye is in front, which makes a negative value mean "behind this
        // occluder". If the eye is within 0.01 of the plane, the quad is seen edge on and is not
        // inserted.
        if (value(own, _viewInfo._eye) < 0.0f)
            own = {-own.x, -own.y, -own.z, -own.w};
        const float d = value(own, _viewInfo._eye);
        if (d * d < 1e-4f)
            return 0;
        _planes[n + 4] = own;
    }
    float zmin = kFarAway, zmax = -kFarAway;
    // Taken from the clipped polygon, so parts of the quad outside the view do not widen its depth
    // range.
    for (int32_t i = 0; i < count; ++i)
    {
        const float z = value(_viewInfo._depthPlane, s.store[first + i]);
        zmin = std::fmin(zmin, z);
        zmax = std::fmax(zmax, z);
    }
    _planeMinZ[n + 4] = zmin;
    _planeMaxZ[n + 4] = zmax;

    int32_t nextPlane = n + 5;
    bool changed = false;
    // Rewrites the reference that led to a leaf. Link 7, for instance, is the back side of node 3
    // (3 x 2 + 1), and -1 is the root.
    auto setLink = [&](int32_t link, int32_t ref) {
        if (link < 0)
            _rootNode = int16_t(ref);
        else if (link & 1)
            _nodes[link >> 1]._back = int16_t(ref);
        else
            _nodes[link >> 1]._front = int16_t(ref);
    };
    const kqVec4f& own = _planes[n + 4];
    s.push({-1, _rootNode, first, count});
    while (s.depth > 0)
    {
        Scratch::Fragment f = s.stack[--s.depth];
        for (;;)
        {
            if (f.ref >= 0)
            {
                const kqOcclusionNode& node = _nodes[f.ref];
                const kqVec4f& p = _planes[node._plane];
                const float pc = value(p, centre);
                // The sphere encloses the whole quad, so when it clears the plane the side is
                // settled for any fragment, without reading the vertices.
                if (radius2 <= pc * pc)
                {
                    f.link = f.ref * 2 + (pc >= 0.0f ? 0 : 1);
                    f.ref = pc >= 0.0f ? node._front : node._back;
                    continue;
                }
                int32_t ff = 0, fc = 0, bf = 0, bc = 0;
                bool anyFront = false;
                const int32_t made = split(p, s, f.first, f.count, ff, fc, bf, bc, anyFront);
                if (made == 2)
                {
                    // The back piece waits on the stack with its own link while the front piece
                    // goes on at once. Each may end in a different leaf and replace it separately.
                    if (!s.push({f.ref * 2 + 1, node._back, bf, bc}))
                        break; // the back piece does not fit: dropped
                    f = {f.ref * 2, node._front, ff, fc};
                    continue;
                }
                if (made == 0)
                {
                    f.link = f.ref * 2 + (anyFront ? 0 : 1);
                    f.ref = anyFront ? node._front : node._back;
                    continue;
                }
                break; // on the plane, an odd split or a full store: dropped
            }
            // A leaf: the occluder k's shadow beyond its depth range.
            if (nextPlane >= kMaxEntries || _numNodes + 5 >= kMaxEntries)
                break;
            const int32_t oldLeaf = f.ref;
            const kqVec4f& leafPlane = _planes[-oldLeaf];
            const float pc = value(leafPlane, centre);
            bool replace = false;
            int32_t splitPlane = -1;
            // In an empty region the leaf plane is plane 1, with the value 1 throughout, so
            // neither test for "behind" applies and the quad takes over the leaf.
            if (radius2 < pc * pc)
            {
                if (pc < 0.0f)
                    break; // behind that occluder
                replace = true;
            }
            else
            {
                float most = -kFarAway, least = kFarAway;
                int32_t iMost = -1, iLeast = -1;
                for (int32_t i = 0; i < f.count; ++i)
                {
                    const float v = value(leafPlane, s.store[f.first + i]);
                    if (v > most)
                        most = v, iMost = i;
                    if (v < least)
                        least = v, iLeast = i;
                }
                if (most < 1e-7f)
                    break; // behind the occluder
                if (least >= 0.0f)
                    replace = true;
                else
                {
                    const Vertex& a = s.store[f.first + iMost];
                    const Vertex& b = s.store[f.first + iLeast];
                    const kqVec3f point = xyz(crossing(a, most, b, least));
                    // The fragment passes through the older occluder's plane. The line where the
                    // two planes meet, joined with the eye, gives a plane that separates the part
                    // in front of the older occluder from the part behind it.
                    const kqVec3f direction = cross(xyz(leafPlane), xyz(own));
                    kqVec3f normal = normalised(cross(direction, sub(point, eye)));
                    if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f)
                        break;
                    kqVec4f sp = planeThrough(normal, eye);
                    // Turned so that a, the vertex farthest in front of the older occluder, is on
                    // the back side. The split node's back then leads to the new chain, and its
                    // front keeps the old leaf.
                    if (value(sp, a) > 0.0f)
                        sp = {-sp.x, -sp.y, -sp.z, -sp.w};
                    splitPlane = nextPlane++;
                    _planes[splitPlane] = sp;
                    replace = true;
                }
            }
            if (!replace)
                break;
            // The chain of the fragment's outline edges, in the order 1, 4, 2, 8.
            uint32_t bits = 0;
            for (int32_t i = 0; i < f.count; ++i)
                bits |= s.store[f.first + i].bits;
            static const int kEdgeOrder[4] = {0, 2, 1, 3};
            // The split node takes its index before the chain below it: nodes refer only to
            // leaves and to nodes after them, which the finishing pass and the checks rely on.
            const int32_t splitNode = splitPlane >= 0 ? _numNodes++ : -1;
            // Each chain node sends its front to the old leaf and its back to the next edge;
            // behind the last one is the new occluder. For a first occluder in an empty tree n =
            // 2, so nodes 0 to 3 use planes 2, 4, 3 and 5, their fronts are leaf -1, and the last
            // back is leaf -6.
            int32_t head = -(n + 4);
            int32_t chainNodes[4];
            int32_t chained = 0;
            // Edges that do not bound this fragment get no node. If all its edges were made by
            // cuts, the chain is empty and the new occluder's leaf takes the old leaf's place
            // directly.
            for (int e : kEdgeOrder)
                if (bits & (1u << e))
                {
                    const int32_t index = _numNodes++;
                    _nodes[index] = {int16_t(n + e), int16_t(oldLeaf), 0};
                    chainNodes[chained++] = index;
                }
            for (int32_t i = chained - 1; i >= 0; --i)
            {
                _nodes[chainNodes[i]]._back = int16_t(head);
                head = chainNodes[i];
            }
            if (splitNode >= 0)
            {
                _nodes[splitNode] = {int16_t(splitPlane), int16_t(oldLeaf), int16_t(head)};
                head = splitNode;
            }
            setLink(f.link, head);
            changed = true;
            break;
        }
    }
    if (!changed)
        return 0;
    // Makes the new planes part of the tree, including any split planes added from n + 5 on.
    _numPlanes = nextPlane;
    return 1;
}

int32_t kqOcclusionData::isQuadVisible(const kqVec4f c[4]) const
{
    if (_numPlanes < 2)
        return 1; // no tree built
    kqVec4f centre;
    float radius2;
    sphere(c, centre, radius2);
    Scratch s;
    int32_t first = 0, count = 0;
    // A quad wholly outside the side planes counts as not visible, even when the tree is empty.
    if (!clipToView(_viewInfo, c, centre, radius2, s, first, count))
        return 0;
    float zmin = kFarAway, zmax = -kFarAway;
    for (int32_t i = 0; i < count; ++i)
    {
        const float z = value(_viewInfo._depthPlane, s.store[first + i]);
        zmin = std::fmin(zmin, z);
        zmax = std::fmax(zmax, z);
    }
    s.push({-1, _rootNode, first, count});
    while (s.depth > 0)
    {
        Scratch::Fragment f = s.stack[--s.depth];
        for (;;)
        {
            if (f.ref >= 0)
            {
                // zmin and zmax cover the whole quad, so they hold for any fragment of it. Nearer
                // than everything below means visible at once; farther than everything below means
                // this fragment is hidden and the next one is taken from the stack.
                if (zmax < _nodeMinZ[f.ref])
                    return 1;
                if (zmin > _nodeMaxZ[f.ref])
                    break;
                const kqOcclusionNode& node = _nodes[f.ref];
                const kqVec4f& p = _planes[node._plane];
                const float pc = value(p, centre);
                if (radius2 <= pc * pc)
                {
                    f.ref = pc >= 0.0f ? node._front : node._back;
                    continue;
                }
                int32_t ff = 0, fc = 0, bf = 0, bc = 0;
                bool anyFront = false;
                const int32_t made = split(p, s, f.first, f.count, ff, fc, bf, bc, anyFront);
                if (made == -2)
                    return 1; // no room to look further: visible
                // Node planes pass through the eye, so a fragment lying on one is seen edge on and
                // covers no area.
                if (made < 0)
                    break;
                if (made == 0)
                {
                    f.ref = anyFront ? node._front : node._back;
                    continue;
                }
                // A query rewrites no references, so the link is just filled with 0.
                if (!s.push({0, node._back, bf, bc}))
                    return 1;
                f = {0, node._front, ff, fc};
                continue;
            }
            const int32_t k = -f.ref;
            if (zmax < _planeMinZ[k])
                return 1;
            if (zmin > _planeMaxZ[k])
                break;
            const kqVec4f& p = _planes[k];
            const float pc = value(p, centre);
            if (radius2 <= pc * pc)
            {
                if (pc >= 0.0f)
                    return 1;
                break;
            }
            // A vertex counts as hidden only at 0.3 or more behind the occluder's plane: one at
            // -0.2 makes the quad visible, while a fragment whose vertices are all at -0.5 is
            // hidden. This keeps surfaces lying on or close behind an occluder from being culled.
            for (int32_t i = 0; i < f.count; ++i)
                if (value(p, s.store[f.first + i]) > -0.3f)
                    return 1;
            break;
        }
    }
    return 0;
}

int32_t kqOcclusionData::isBoxOccluded(const kqVec3f& min, const kqVec3f& max, const kqMatrix44f& world) const
{
    // The eye in the box's space through the full inverse: a scaled world matrix must not
    // move the eye out of a box around it.
    kqMatrix44f inverse;
    if (_numPlanes < 2 || !invert(world, inverse))
        return 0;
    const kqVec4f e = transformPoint(inverse, _viewInfo._eye.x, _viewInfo._eye.y, _viewInfo._eye.z);
    const float eye[3] = {e.x, e.y, e.z};
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    bool inside = true;
    for (int a = 0; a < 3; ++a)
    {
        const float size = hi[a] - lo[a];
        // The eye's position as a fraction of the box's size. With the default margin of 0.075 and
        // a box from 0 to 10, an eye at 10.7 (1.07) still counts as inside and one at 10.8 (1.08)
        // does not. A flat axis has no size to divide by, so the eye is inside there only when it
        // lies exactly in the box's plane.
        const float f = size > 0.0f ? (eye[a] - lo[a]) / size : (eye[a] == lo[a] ? 0.5f : (eye[a] < lo[a] ? -1e30f : 1e30f));
        if (!(f >= -_boxEpsilon && f <= 1.0f + _boxEpsilon))
            inside = false;
    }
    if (inside)
        return 0;
    kqVec4f q[4];
    // Takes the face on the eye's side of the box's middle, and likewise for y and z below. From
    // outside, the faces turned to the eye are among these three, so the box is hidden when none
    // of them is visible.
    const float x = eye[0] < (lo[0] + hi[0]) * 0.5f ? lo[0] : hi[0];
    q[0] = transformPoint(world, x, lo[1], lo[2]);
    q[1] = transformPoint(world, x, lo[1], hi[2]);
    q[2] = transformPoint(world, x, hi[1], hi[2]);
    q[3] = transformPoint(world, x, hi[1], lo[2]);
    if (isQuadVisible(q))
        return 0;
    const float y = eye[1] < (lo[1] + hi[1]) * 0.5f ? lo[1] : hi[1];
    q[0] = transformPoint(world, lo[0], y, lo[2]);
    q[1] = transformPoint(world, lo[0], y, hi[2]);
    q[2] = transformPoint(world, hi[0], y, hi[2]);
    q[3] = transformPoint(world, hi[0], y, lo[2]);
    if (isQuadVisible(q))
        return 0;
    const float z = eye[2] < (lo[2] + hi[2]) * 0.5f ? lo[2] : hi[2];
    q[0] = transformPoint(world, lo[0], lo[1], z);
    q[1] = transformPoint(world, lo[0], hi[1], z);
    q[2] = transformPoint(world, hi[0], hi[1], z);
    q[3] = transformPoint(world, hi[0], lo[1], z);
    return isQuadVisible(q) ? 0 : 1;
}

uint16_t* kqSortDepthKeys(const float* keys, int32_t count, uint16_t* order)
{
    // order[0] is written even for a count of 0, so the buffer needs room for at least one entry.
    if (count <= 1)
    {
        order[0] = 0;
        return order;
    }
    // Maps a float's bits to an unsigned number with the same ordering: 1.0 (0x3F800000) becomes
    // 0xBF800000 and -1.0 (0xBF800000) becomes 0x407FFFFF, which is smaller. Negative values are
    // inverted in full because their bits grow as the value falls.
    auto keyOf = [&](int32_t i) {
        uint32_t u;
        std::memcpy(&u, &keys[i], sizeof u);
        return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    };
    // order must hold 2 x count entries, one half to read and one to write. Indices and bucket
    // totals are 16 bits wide, so count may not exceed 65535.
    uint16_t* src = order;
    uint16_t* dst = order + count;
    for (int32_t i = 0; i < count; ++i)
        src[i] = uint16_t(i);
    // Starts at the second byte, so keys that differ only in their lowest eight bits count as
    // equal.
    for (int shift = 8; shift <= 24; shift += 8)
    {
        bool needed = false;
        for (int32_t i = 1; i < count && !needed; ++i)
            needed = ((keyOf(i) >> shift) & 0xFF) < ((keyOf(i - 1) >> shift) & 0xFF);
        if (!needed)
            continue;
        uint16_t histogram[256] = {};
        for (int32_t i = 0; i < count; ++i)
            ++histogram[(keyOf(src[i]) >> shift) & 0xFF];
        uint16_t start[256];
        uint16_t sum = 0;
        for (int b = 0; b < 256; ++b)
        {
            start[b] = sum;
            sum = uint16_t(sum + histogram[b]);
        }
        // Entries are placed in the order they are read, so those with the same byte keep their
        // relative order from the pass before.
        for (int32_t i = 0; i < count; ++i)
            dst[start[(keyOf(src[i]) >> shift) & 0xFF]++] = src[i];
        std::swap(src, dst);
    }
    // Points to either half of order, depending on how many passes ran, so callers must use this
    // pointer and not order itself.
    return src;
}

int32_t kqOcclusionTestNode(kqCommonTraversalInstance* instance, kqNode* node)
{
    if (!instance || !node || !node->_bound || !instance->_occlusionData ||
        !(instance->_testState & (1u << kOcclusionCullTest)))
        return 0;
    // The classes must match exactly, which is what makes the two static casts below valid. Any
    // other data or bound is answered as not occluded.
    if (instance->_occlusionData->getMeta() != kqOcclusionData::getClassMetaSafe() ||
        node->_bound->getMeta() != Math::kqAABox::getClassMetaSafe())
        return 0;
    const auto* data = static_cast<const kqOcclusionData*>(instance->_occlusionData);
    const auto* box = static_cast<const Math::kqAABox*>(node->_bound);
    kqMatrix44f world;
    // Undoing the view part of the model-view matrix leaves the box's own world matrix, which puts
    // the box in the same space as the stored eye and planes.
    Math::multiply(world, instance->currentModelView(), instance->_inverseViewMatrix);
    return data->isBoxOccluded(box->_min, box->_max, world);
}

} // namespace Vyx::Sg
