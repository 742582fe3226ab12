// Geometry: polygons that occlude the line from the listener to a source, and the
// block geometrySave writes (read back by systemLoadGeometry with every count checked).
//
// Block layout, little-endian: "VXGM", u32 version 1, i32 maxPolygons, i32 maxVertices,
// i32 polygon count, 12 floats (position, forward, up, scale), u32 active; then per
// polygon: f32 direct, f32 reverb, u32 double-sided, u32 vertex count, 3 floats a vertex.
#include "platform/audio/vxaInternal.h"

#include <cmath>

namespace vxa
{
namespace detail
{

// Keeps sets of occluding polygons for each system and answers how much of the sound between two
// points they block. Public calls take the kit lock, resolve a handle to its record and work on
// that record, which stands in the system's list from creation until it is destroyed. An occlusion
// query walks that list, places each polygon in the world and tests the listener-source segment
// against its triangles. Saving and loading share one field order, so a change to either must be
// matched in the other. Loading builds a listed geometry step by step and destroys it again on a
// bad field.
struct PolygonImpl
{
    // Fractions from 0 (passes everything) to 1 (blocks everything); adding, editing and loading
    // refuse values outside that range.
    float direct = 0, reverb = 0;
    bool doubleSided = false;
    // In the geometry's local space and at least three long, which the occlusion query relies on
    // when it reads vertex 0 unchecked.
    KitVector<Vector> vertices;
};

// One geometry, owned by its system's list and reached from outside through its handle.
struct GeometryImpl
{
    std::uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    // The maxima are fixed at creation. usedVertices is the running vertex total over the
    // polygons, so the budget check needs no walk; it must grow with every polygon added.
    int maxPolygons = 0, maxVertices = 0, usedVertices = 0;
    KitVector<PolygonImpl> polygons;
    bool active = true;
    // These defaults make toWorld an identity: up x forward gives right = (1, 0, 0), with no
    // offset and unit scale.
    Vector position{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0}, scale{1, 1, 1};
};

namespace
{

// Retires the handle and the list entry before freeing, so neither a lookup nor an occlusion walk
// can reach freed memory. The polygon storage goes with the destructor.
void destroy(GeometryImpl* g)
{
    SystemImpl* sys = g->system;
    handleDestroy(g->handle);
    unlist(sys->geometries, g);
    kitDelete(g);
}

// Shared by plain creation and loading. On success the geometry is already listed and has a live
// handle, so a caller that fails later must call destroy, not kitDelete.
Result create(SystemImpl* sys, int maxPolygons, int maxVertices, GeometryImpl** out)
{
    if (maxPolygons <= 0 || maxVertices <= 0 || maxPolygons > 65536 || maxVertices > 1 << 20)
        return kErrInvalidParam;
    auto* g = kitNew<GeometryImpl>(kMemoryNormal);
    if (!g)
        return kErrMemory;
    g->system = sys;
    g->maxPolygons = maxPolygons;
    g->maxVertices = maxVertices;
    // A failure here leaves neither handle nor list entry behind, so freeing the record is the
    // whole cleanup.
    if (!listWithHandle(g, Kind::kGeometry, sys->geometries))
    {
        kitDelete(g);
        return kErrMemory;
    }
    *out = g;
    return kOk;
}

Vector sub(Vector a, Vector b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector add(Vector a, Vector b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector mul(Vector a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
Vector cross(Vector a, Vector b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(Vector a, Vector b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Scales in local axes first, then rotates, then translates. The right axis is derived from up and
// forward, and none of the axes is normalized here.
Vector toWorld(const GeometryImpl* g, Vector v)
{
    Vector right = cross(g->up, g->forward);
    Vector s{v.x * g->scale.x, v.y * g->scale.y, v.z * g->scale.z};
    return add(g->position, add(add(mul(right, s.x), mul(g->up, s.y)), mul(g->forward, s.z)));
}

// Möller-Trumbore on the segment a->b.
bool segmentHitsTriangle(Vector a, Vector b, Vector p0, Vector p1, Vector p2)
{
    // Worked case: a = (0,0,-1), b = (0,0,1), triangle (-1,-1,0), (3,-1,0), (-1,3,0). Then det =
    // -32, u = 0.25, v = 0.25 and t = 0.5, a hit halfway along.
    Vector dir = sub(b, a);
    Vector e1 = sub(p1, p0), e2 = sub(p2, p0);
    Vector h = cross(dir, e2);
    float det = dot(e1, h);
    // A segment parallel to the triangle's plane, or a triangle without area, gives a det near
    // zero; dividing by it would make u, v and t meaningless.
    if (std::fabs(det) < 1e-12f)
        return false;
    float inv = 1.0f / det;
    Vector s = sub(a, p0);
    float u = dot(s, h) * inv;
    if (u < 0 || u > 1)
        return false;
    Vector q = cross(s, e1);
    float v = dot(dir, q) * inv;
    if (v < 0 || u + v > 1)
        return false;
    float t = dot(e2, q) * inv;
    // dir is not normalized, so t runs from 0 at a to 1 at b. The strict bounds leave out a plane
    // touched exactly by either end point.
    return t > 0 && t < 1;
}

// Bounded cursor over a loaded block. A short read yields 0, clears ok and does not advance; ok is
// never set again, so several fields can be read before one check.
struct Reader
{
    const std::uint8_t* p;
    std::size_t left;
    bool ok = true;
    std::uint32_t u32()
    {
        if (left < 4)
        {
            ok = false;
            return 0;
        }
        // Assembled byte by byte, so neither the host's byte order nor the alignment of the block
        // matters.
        std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        p += 4;
        left -= 4;
        return v;
    }
    float f32()
    {
        std::uint32_t u = u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    Vector vec()
    {
        // Declarators in one declaration are initialized left to right, which fixes the read order
        // as x, y, z; as function arguments the order would not be guaranteed.
        float x = f32(), y = f32(), z = f32();
        return {x, y, z};
    }
};

// Runs the same calls for measuring and for writing: size advances either way, so the counted
// length matches the written one.
struct Writer
{
    std::uint8_t* p; // null: only counting
    std::size_t size = 0;
    void u32(std::uint32_t v)
    {
        if (p)
        {
            p[size] = static_cast<std::uint8_t>(v);
            p[size + 1] = static_cast<std::uint8_t>(v >> 8);
            p[size + 2] = static_cast<std::uint8_t>(v >> 16);
            p[size + 3] = static_cast<std::uint8_t>(v >> 24);
        }
        size += 4;
    }
    void f32(float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void vec(Vector v)
    {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
};

// Applied to stored vectors so that NaN or infinity does not reach the intersection arithmetic;
// loading applies it too, so the setters must keep it for saved blocks to load again.
bool finiteVec(Vector v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void geometryDestroyAll(SystemImpl* sys)
{
    // Each destroy removes its own entry from the list, which is what ends the loop.
    while (!sys->geometries.empty())
        destroy(static_cast<GeometryImpl*>(sys->geometries.back()));
    // Assigning a fresh vector gives back the list's storage as well, which clear() would keep.
    sys->geometries = KitVector<void*>();
}

} // namespace detail

using namespace detail;

// Declares the lock and g in the calling function's scope, so the kit lock is held until that
// function returns.
#define VXA_GEOMETRY(h) VXA_LOOKUP(GeometryImpl, g, kGeometry, h)

Result systemCreateGeometry(System* system, int maxPolygons, int maxVertices, Geometry** geometry)
{
    VXA_SYSTEM(system);
    if (!geometry)
        return kErrInvalidParam;
    *geometry = nullptr;
    GeometryImpl* g = nullptr;
    // The out-pointer was cleared beforehand, so a refused size or a failed allocation leaves the
    // caller with null.
    Result r = create(sys, maxPolygons, maxVertices, &g);
    if (r == kOk)
        *geometry = toHandle<Geometry>(g->handle);
    return r;
}

Result systemSetGeometrySettings(System* system, float maxWorldSize)
{
    VXA_SYSTEM(system);
    // Written as a negated comparison because NaN fails every comparison and so is refused here;
    // infinity needs the second test.
    if (!(maxWorldSize > 0) || !std::isfinite(maxWorldSize))
        return kErrInvalidParam;
    sys->maxWorldSize = maxWorldSize;
    return kOk;
}

Result systemGetGeometrySettings(System* system, float* maxWorldSize)
{
    VXA_SYSTEM(system);
    if (!maxWorldSize)
        return kErrInvalidParam;
    *maxWorldSize = sys->maxWorldSize;
    return kOk;
}

Result systemLoadGeometry(System* system, const void* data, int dataSize, Geometry** geometry)
{
    VXA_SYSTEM(system);
    if (!geometry || !data || dataSize < 0)
        return kErrInvalidParam;
    *geometry = nullptr;
    Reader rd{static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(dataSize)};
    // The length test comes first so that memcmp does not read past a block shorter than the tag.
    if (rd.left < 4 || std::memcmp(rd.p, "VXGM", 4) != 0)
        return kErrFormat;
    rd.p += 4;
    rd.left -= 4;
    std::uint32_t version = rd.u32();
    // A stored value of 2^31 or more turns negative in the cast and is refused by the <= 0 test
    // below.
    int maxPolygons = static_cast<int>(rd.u32());
    int maxVertices = static_cast<int>(rd.u32());
    std::uint32_t count = rd.u32();
    Vector pos = rd.vec(), fwd = rd.vec(), up = rd.vec(), scale = rd.vec();
    std::uint32_t active = rd.u32();
    // One check covers the whole header: a block that ended early has cleared ok, whatever zeros
    // the reads returned.
    if (!rd.ok || version != 1 || maxPolygons <= 0 || maxVertices <= 0 || maxPolygons > 65536 ||
        maxVertices > (1 << 20) || count > static_cast<std::uint32_t>(maxPolygons) || active > 1 ||
        !finiteVec(pos) || !finiteVec(fwd) || !finiteVec(up) || !finiteVec(scale))
        return kErrFormat;
    // Each polygon takes at least 16 bytes: a count beyond what the block holds is corrupt.
    if (count > rd.left / 16)
        return kErrFormat;
    // Nothing is created until the header has passed, so the returns above have nothing to undo.
    GeometryImpl* g = nullptr;
    Result r = create(sys, maxPolygons, maxVertices, &g);
    if (r != kOk)
        return r;
    g->position = pos;
    g->forward = fwd;
    g->up = up;
    g->scale = scale;
    g->active = active != 0;
    try
    {
        // count is already bounded by maxPolygons and by the bytes left, so a small corrupt block
        // cannot ask for a huge reservation.
        g->polygons.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            PolygonImpl poly;
            poly.direct = rd.f32();
            poly.reverb = rd.f32();
            std::uint32_t two = rd.u32();
            std::uint32_t nv = rd.u32();
            // The order matters: nv is held to the bytes left (40 bytes allow 40 / 12 = 3
            // vertices) before it is cast and added, so the sum stays within int. The negated
            // ranges also refuse NaN.
            if (!rd.ok || two > 1 || nv < 3 || nv > rd.left / 12 ||
                g->usedVertices + static_cast<int>(nv) > g->maxVertices ||
                !(poly.direct >= 0 && poly.direct <= 1) || !(poly.reverb >= 0 && poly.reverb <= 1))
            {
                destroy(g);
                return kErrFormat;
            }
            poly.doubleSided = two != 0;
            poly.vertices.resize(nv);
            for (std::uint32_t v = 0; v < nv; ++v)
            {
                // Cannot run short, since nv was checked against the remaining bytes at 12 per
                // vertex.
                poly.vertices[v] = rd.vec();
                if (!finiteVec(poly.vertices[v]))
                {
                    destroy(g);
                    return kErrFormat;
                }
            }
            g->usedVertices += static_cast<int>(nv);
            g->polygons.push_back(std::move(poly));
        }
    }
    catch (const std::bad_alloc&)
    {
        // The half-filled geometry is already listed and has a handle, so it must be taken down
        // fully.
        destroy(g);
        return kErrMemory;
    }
    // The block has to be used up exactly; trailing bytes are refused. A header is 72 bytes and a
    // triangle 16 + 36 = 52, so a one-triangle block is 124.
    if (!rd.ok || rd.left != 0)
    {
        destroy(g);
        return kErrFormat;
    }
    *geometry = toHandle<Geometry>(g->handle);
    return kOk;
}

// Combines the polygons crossed in all active geometries of the system. Listener and source are
// world positions, and either result pointer may be null.
Result systemGetGeometryOcclusion(System* system, const Vector* listener, const Vector* source, float* direct,
                                  float* reverb)
{
    VXA_SYSTEM(system);
    if (!listener || !source)
        return kErrInvalidParam;
    // Tracks the share that gets through, not the share blocked: two polygons of 0.5 leave 0.5 *
    // 0.5 = 0.25, so the result is 0.75 and cannot exceed 1. With nothing hit it is 0.
    float passDirect = 1, passReverb = 1;
    for (void* item : sys->geometries)
    {
        auto* g = static_cast<GeometryImpl*>(item);
        if (!g->active)
            continue;
        for (const PolygonImpl& poly : g->polygons)
        {
            bool hit = false;
            Vector p0 = toWorld(g, poly.vertices[0]);
            // Fans triangles out from vertex 0: four vertices give (0,1,2) and (0,2,3), which
            // matches the outline of a convex polygon. Stopping at the first hit makes a polygon
            // count once even when the segment crosses a shared edge.
            for (std::size_t i = 1; i + 1 < poly.vertices.size() && !hit; ++i)
                hit = segmentHitsTriangle(*listener, *source, p0, toWorld(g, poly.vertices[i]),
                                          toWorld(g, poly.vertices[i + 1]));
            if (hit)
            {
                passDirect *= 1 - poly.direct;
                passReverb *= 1 - poly.reverb;
            }
        }
    }
    putIf(direct, 1 - passDirect);
    putIf(reverb, 1 - passReverb);
    return kOk;
}

Result geometryRelease(Geometry* geometry)
{
    VXA_GEOMETRY(geometry);
    destroy(g);
    return kOk;
}

// Every check comes before the first change, so a refused or failed call leaves the geometry as it
// was. An exhausted polygon or vertex budget is reported as kErrMemory.
Result geometryAddPolygon(Geometry* geometry, float directOcclusion, float reverbOcclusion, bool doubleSided,
                          int numVertices, const Vector* vertices, int* polygonIndex)
{
    VXA_GEOMETRY(geometry);
    if (!vertices || numVertices < 3 || !(directOcclusion >= 0 && directOcclusion <= 1) ||
        !(reverbOcclusion >= 0 && reverbOcclusion <= 1))
        return kErrInvalidParam;
    if (static_cast<int>(g->polygons.size()) >= g->maxPolygons ||
        g->usedVertices + numVertices > g->maxVertices)
        return kErrMemory;
    for (int i = 0; i < numVertices; ++i)
        if (!finiteVec(vertices[i]))
            return kErrInvalidParam;
    try
    {
        PolygonImpl poly;
        poly.direct = directOcclusion;
        poly.reverb = reverbOcclusion;
        poly.doubleSided = doubleSided;
        // Copies the vertices, so the caller's array need not outlive the call.
        poly.vertices.assign(vertices, vertices + numVertices);
        g->polygons.push_back(std::move(poly));
    }
    catch (const std::bad_alloc&)
    {
        return kErrMemory;
    }
    // Counted only after push_back has succeeded; otherwise a failed allocation would use up
    // budget for a polygon that does not exist.
    g->usedVertices += numVertices;
    // New polygons go at the end and none are removed singly, so an index stays valid for the
    // geometry's lifetime.
    putIf(polygonIndex, static_cast<int>(g->polygons.size()) - 1);
    return kOk;
}

VXA_GETTER(geometryGetNumPolygons, Geometry*, VXA_GEOMETRY, int, static_cast<int>(g->polygons.size()))

VXA_GETTER_PAIR(geometryGetMaxPolygons, Geometry*, VXA_GEOMETRY, int, g->maxPolygons, g->maxVertices)

#define VXA_POLYGON(index)                                                                                   \
    if ((index) < 0 || static_cast<std::size_t>(index) >= g->polygons.size())                                \
        return kErrInvalidParam;                                                                             \
    PolygonImpl& poly = g->polygons[static_cast<std::size_t>(index)]

Result geometryGetPolygonNumVertices(Geometry* geometry, int polygon, int* count)
{
    VXA_GEOMETRY(geometry);
    // Returns kErrInvalidParam for a bad index, else binds poly as a reference into g->polygons,
    // so writes through it change the stored polygon.
    VXA_POLYGON(polygon);
    if (!count)
        return kErrInvalidParam;
    *count = static_cast<int>(poly.vertices.size());
    return kOk;
}

Result geometrySetPolygonVertex(Geometry* geometry, int polygon, int vertex, const Vector* value)
{
    VXA_GEOMETRY(geometry);
    VXA_POLYGON(polygon);
    if (!value || !finiteVec(*value) || vertex < 0 ||
        static_cast<std::size_t>(vertex) >= poly.vertices.size())
        return kErrInvalidParam;
    // Replaces a vertex without changing the count, so usedVertices still holds. World positions
    // are computed per query, so the next one sees the move.
    poly.vertices[static_cast<std::size_t>(vertex)] = *value;
    return kOk;
}

Result geometryGetPolygonVertex(Geometry* geometry, int polygon, int vertex, Vector* value)
{
    VXA_GEOMETRY(geometry);
    VXA_POLYGON(polygon);
    if (!value || vertex < 0 || static_cast<std::size_t>(vertex) >= poly.vertices.size())
        return kErrInvalidParam;
    *value = poly.vertices[static_cast<std::size_t>(vertex)];
    return kOk;
}

Result geometrySetPolygonAttributes(Geometry* geometry, int polygon, float directOcclusion,
                                    float reverbOcclusion, bool doubleSided)
{
    VXA_GEOMETRY(geometry);
    VXA_POLYGON(polygon);
    // Same ranges as when adding; both values are checked before either is stored, so a refusal
    // changes nothing.
    if (!(directOcclusion >= 0 && directOcclusion <= 1) || !(reverbOcclusion >= 0 && reverbOcclusion <= 1))
        return kErrInvalidParam;
    poly.direct = directOcclusion;
    poly.reverb = reverbOcclusion;
    poly.doubleSided = doubleSided;
    return kOk;
}

Result geometryGetPolygonAttributes(Geometry* geometry, int polygon, float* directOcclusion,
                                    float* reverbOcclusion, bool* doubleSided)
{
    VXA_GEOMETRY(geometry);
    VXA_POLYGON(polygon);
    // Null pointers are skipped, so a caller can ask for just one of the values.
    putIf(directOcclusion, poly.direct);
    putIf(reverbOcclusion, poly.reverb);
    putIf(doubleSided, poly.doubleSided);
    return kOk;
}

VXA_SETTER(geometrySetActive, Geometry*, VXA_GEOMETRY, bool, g->active)

VXA_GETTER(geometryGetActive, Geometry*, VXA_GEOMETRY, bool, g->active)

Result geometrySetRotation(Geometry* geometry, const Vector* forward, const Vector* up)
{
    VXA_GEOMETRY(geometry);
    if (!forward || !up || !finiteVec(*forward) || !finiteVec(*up))
        return kErrInvalidParam;
    // Stored as given, neither normalized nor made perpendicular. A forward of (0, 0, 2) also
    // doubles the derived right axis, stretching the geometry along x and z; a pure rotation needs
    // perpendicular unit vectors.
    g->forward = *forward;
    g->up = *up;
    return kOk;
}

VXA_GETTER_PAIR(geometryGetRotation, Geometry*, VXA_GEOMETRY, Vector, g->forward, g->up)

Result geometrySetPosition(Geometry* geometry, const Vector* position)
{
    VXA_GEOMETRY(geometry);
    if (!position || !finiteVec(*position))
        return kErrInvalidParam;
    g->position = *position;
    return kOk;
}

VXA_GETTER(geometryGetPosition, Geometry*, VXA_GEOMETRY, Vector, g->position)

Result geometrySetScale(Geometry* geometry, const Vector* scale)
{
    VXA_GEOMETRY(geometry);
    if (!scale || !finiteVec(*scale))
        return kErrInvalidParam;
    // Zero and negative factors are accepted: a negative one mirrors its axis, zero flattens it.
    g->scale = *scale;
    return kOk;
}

VXA_GETTER(geometryGetScale, Geometry*, VXA_GEOMETRY, Vector, g->scale)

Result geometrySave(Geometry* geometry, void* data, int* dataSize)
{
    VXA_GEOMETRY(geometry);
    if (!dataSize)
        return kErrInvalidParam;
    // With null data this pass only measures. Callers take the size from such a call and then pass
    // a buffer that large; *dataSize is written, not read.
    Writer w{static_cast<std::uint8_t*>(data)};
    if (w.p)
        std::memcpy(w.p, "VXGM", 4);
    // Set by hand because the tag is copied directly and not through u32; the fields that follow
    // start at offset 4.
    w.size = 4;
    w.u32(1);
    w.u32(static_cast<std::uint32_t>(g->maxPolygons));
    w.u32(static_cast<std::uint32_t>(g->maxVertices));
    w.u32(static_cast<std::uint32_t>(g->polygons.size()));
    w.vec(g->position);
    w.vec(g->forward);
    w.vec(g->up);
    w.vec(g->scale);
    w.u32(g->active ? 1 : 0);
    // Polygons are written in index order, so their indices are the same after loading. At the
    // creation limits the block is 72 + 65536 * 16 + 1048576 * 12 = 13631560 bytes, which fits in
    // int.
    for (const PolygonImpl& poly : g->polygons)
    {
        w.f32(poly.direct);
        w.f32(poly.reverb);
        w.u32(poly.doubleSided ? 1 : 0);
        w.u32(static_cast<std::uint32_t>(poly.vertices.size()));
        for (const Vector& v : poly.vertices)
            w.vec(v);
    }
    *dataSize = static_cast<int>(w.size);
    return kOk;
}

} // namespace vxa
