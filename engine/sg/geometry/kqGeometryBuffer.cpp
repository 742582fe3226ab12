/*
 * Turns simple shapes (lines, rays, boxes, cylinders, spheres) into one vertex buffer of either
 * line or triangle vertices and hangs it in a scene node as drawable geometry. A vertex format and
 * primitive type must be set first; each add method then reserves its exact vertex count, and the
 * first reservation opens and locks a buffer. Vertices go out through cursors that all move
 * forward together, and finish() unlocks the buffer, wraps it in a geometry and returns the root
 * node. A shape that does not fit is dropped whole, but its size is still counted, so that the
 * next batch opens large enough.
 */
#include "engine/sg/geometry/kqGeometryBuffer.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/image/kqGfxPlatform.h"

namespace Vyx::Sg
{

using Core::kFailure;
using Core::kSuccess;
using Gfx::kqVertexElement;
using Gfx::kqVertexIterator;
using Math::kqMatrix44f;
using Math::kqVec3f;
using Math::kqVec4f;

// Counts the whole primitives in n vertices; a remainder is dropped, so 7 vertices of type 3 make
// 2. For types 2, 4 and 5 the vertices form s connected runs, which lose one or two vertices each:
// 10 vertices in 3 runs give 7 for type 2 and 4 for type 4.
uint32_t kqGetPrimitiveCount(uint32_t n, uint32_t s, Gfx::KQ_GFX_DRAW type)
{
    if (n == 0)
        return 0;
    switch (int32_t(type))
    {
    case 0:
        return n;
    case 1:
        return n / 2;
    case 2:
        return n > s ? n - s : 0;
    case 3:
        return n / 3;
    case 4:
    case 5:
        // Worked in 64 bits because 2 * s can wrap: an s of 2147483648 would double to 0 in 32
        // bits and let all n through.
        return uint64_t(n) > 2 * uint64_t(s) ? uint32_t(n - 2 * uint64_t(s)) : 0;
    default:
        return 0;
    }
}

namespace
{

// Corner numbers of the box's 12 triangles and 12 edges, and of a sphere quad's two triangles.
const uint8_t kBoxTriangles[36] = {1, 5, 3, 7, 3, 5, 0, 2, 4, 6, 4, 2, 0, 1, 2, 3, 2, 1,
                                   4, 6, 5, 7, 5, 6, 2, 3, 6, 7, 6, 3, 0, 4, 1, 5, 1, 4};
// Corner numbers are three bits, 4 for x, 2 for y and 1 for z, as addMinMaxBox() builds them. The
// two ends of an edge differ in one bit: 1 and 5 differ in 4, an edge along x.
const uint8_t kBoxLines[24] = {1, 5, 5, 7, 7, 3, 3, 1, 0, 4, 4, 6, 6, 2, 2, 0, 1, 0, 5, 4, 7, 6, 3, 2};
// Indexes the four points that addSphere() makes for a quad; the two triangles share the diagonal
// from 1 to 2.
const uint8_t kSphereQuad[6] = {0, 2, 1, 1, 2, 3};
constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;
// Compared with a squared length, so it stands for a length of about 0.0007.
constexpr float kNormalisable = 5e-7f;
// Must stay a multiple of both 2 and 3. With 20, writeTriangles() would drop the last two points
// of a full batch and the triangles after them would be put together wrongly.
constexpr int32_t kTransformBatch = 18; // whole lines and whole triangles

// The n points moved by m, a batch on the stack at a time, each batch handed to write.
template <class Write> void inTransformedBatches(const kqVec3f* points, int32_t n, const kqMatrix44f& m, Write write)
{
    kqVec3f batch[kTransformBatch];
    // The last batch takes what is left: 30 points go as 18 and 12.
    for (int32_t at = 0; at < n; at += kTransformBatch)
    {
        const int32_t k = n - at < kTransformBatch ? n - at : kTransformBatch;
        m.transformPoints(points + at, batch, uint32_t(k));
        write(batch, k);
    }
}

// A zeroed cursor has a null _pointer, which writeVertex() takes to mean that the format has no
// such element. The unused object parameter gives the function the shape structFunctions() takes,
// and its default lets openBatch() call it directly.
void zeroIterator(void* at, Core::kqObject* = nullptr) { std::memset(at, 0, sizeof(kqVertexIterator)); }
void defaultLock(void* at, Core::kqObject* = nullptr)
{
    auto* lock = static_cast<Gfx::kqVertexLock*>(at);
    std::memset(static_cast<void*>(lock), 0, sizeof(*lock));
    // Set after the memset, which would wipe it.
    lock->_primitiveType = Gfx::kqDrawTriangles;
}

kqVec3f sub(const kqVec3f& a, const kqVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
kqVec3f cross(const kqVec3f& a, const kqVec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Divided by its length when that is not too small to trust.
kqVec3f normalised(kqVec3f v)
{
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // A shorter vector is returned as it came, so a triangle without area gets a normal of about
    // zero instead of a division by zero.
    if (l2 > kNormalisable)
    {
        const float l = std::sqrt(l2);
        v = {v.x / l, v.y / l, v.z / l};
    }
    return v;
}

// The add methods accept only these two list types; with any other primitive type set they draw
// nothing and reserve nothing.
bool isLines(Gfx::KQ_GFX_DRAW t) { return t == Gfx::kqDrawLines; }
bool isTriangles(Gfx::KQ_GFX_DRAW t) { return t == Gfx::kqDrawTriangles; }

// The first element of a usage, or null.
const kqVertexElement* firstOfUsage(const Gfx::kqVertexFormat* format, uint8_t usage)
{
    // A null format gives a count of 0, so the loop never touches the null element pointer.
    const kqVertexElement* e = format ? format->getElements() : nullptr;
    for (uint32_t i = 0, n = format ? format->getElementCount() : 0; i < n; ++i)
        if (e[i]._usage == usage)
            return &e[i];
    return nullptr;
}

// The vertex count of n bands or s segments, or -1 when it passes an int (or n < 1).
int32_t sphereVertices(int32_t bands, int32_t perQuadPair)
{
    // Tested before multiplying, so the product stays within what the limit allows. A sphere has
    // bands * 2 * bands quads of 4 line or 6 triangle vertices, hence 8 or 12 per squared band: 4
    // bands make 32 quads, or 128 and 192 vertices.
    if (bands < 1 || bands > kqGeometryBuffer::kMaxSphereBands)
        return -1;
    return int32_t(int64_t(perQuadPair) * bands * bands);
}

} // namespace

KQ_IMPLEMENT_CLASS(kqGeometryBuffer)
KQ_FIELDS(kqGeometryBuffer)
{
    KQ_FIELD(_vertexFormat);
    KQ_FIELD(_primitiveType).enumType(&Gfx::kqGetGfxDrawEnum);
    KQ_OWNED(_rootNode);
    // From here on the fields describe a batch in progress and are marked not persistent; only the
    // format, the primitive type and the root node lack that mark.
    KQ_FIELD(_vertexBuffer).persistent(false);
    KQ_FIELD(_vertexCapacity).persistent(false);
    KQ_FIELD(_vertexCount).persistent(false);
    KQ_FIELD_AS(_vertexLock, Core::kqStructMetaField)
        .structFunctions(&defaultLock, nullptr)
        .alignment(uint8_t(alignof(Gfx::kqVertexLock)))
        .persistent(false);
    // The eight cursor fields take the same setup: zeroed at the start, aligned for the iterator
    // type and not persistent.
    const auto cursor = [](auto setup)
    { setup.structFunctions(&zeroIterator, nullptr).alignment(uint8_t(alignof(kqVertexIterator))).persistent(false); };
    cursor(KQ_FIELD_AS(_positionIterator, Core::kqStructMetaField));
    cursor(KQ_FIELD_AS(_colorIterator, Core::kqStructMetaField));
    cursor(KQ_FIELD_AS(_uvIterator, Core::kqStructMetaField));
    cursor(KQ_FIELD_AS(_normalIterator, Core::kqStructMetaField));
    cursor(KQ_FIELD_AS(_positionIteratorBegin, Core::kqStructMetaField));
    cursor(KQ_FIELD_AS(_colorIteratorBegin, Core::kqStructMetaField));
    cursor(KQ_FIELD_AS(_uvIteratorBegin, Core::kqStructMetaField));
    cursor(KQ_FIELD_AS(_normalIteratorBegin, Core::kqStructMetaField));
    KQ_FIELD(_lastBeginResult).persistent(false);
}

KQ_IMPLEMENT_CLASS(kqDebugGeometryBuffer)
KQ_NO_FIELDS(kqDebugGeometryBuffer)

void kqGeometryBuffer::userRelease()
{
    // Covers an object that goes away in the middle of a batch, with finish() not called: the
    // buffer is still locked then and is unlocked before its reference is dropped.
    if (_vertexBuffer)
    {
        _vertexBuffer->unlock(_vertexLock);
        Core::kqReleaseObject(_vertexBuffer);
        _vertexBuffer = nullptr;
    }
    Core::kqObject::userRelease();
}

void kqGeometryBuffer::setDefaultVertexFormat(Gfx::KQ_GFX_DRAW primitiveType)
{
    // There is no texture coordinate element, so with this format the uv cursor stays empty. The
    // UNUSED row closes the table.
    const kqVertexElement table[] = {{Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
                                     {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_NORMAL, 0, 0, 0, 0, 0},
                                     {Gfx::KQ_VERTEX_TYPE_UBYTE4N_COLOR, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_COLOR, 0, 0, 0, 0, 0},
                                     {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::instantiateFromPool(getMemoryPool());
    if (!format)
        return;
    if (format->setElements(table) != kSuccess)
    {
        // On failure the format and primitive type set earlier stay in force.
        format->release();
        return;
    }
    if (Gfx::kqVertexFormatPlatform* part = Gfx::kqGetDefaultVertexFormatPlatform(int32_t(Gfx::kqGetGfxPlatform())))
        format->setPlatform(part);
    setVertexFormat(format, primitiveType);
    // setVertexFormat() took a reference of its own, so the one from creation is given back.
    format->release();
}

void kqGeometryBuffer::setVertexFormat(Gfx::kqVertexFormat* format, Gfx::KQ_GFX_DRAW primitiveType)
{
    if (!format)
        return;
    // Taken before the old format is released, because both may be the same object and the release
    // could otherwise destroy it.
    format->addRef();
    Core::kqReleaseObject(_vertexFormat);
    _vertexFormat = format;
    // Change this between batches only: openBatch() configures the buffer with it, and finish()
    // counts primitives by it.
    _primitiveType = primitiveType;
}

// Opens a buffer for at least n vertices, replaces the root and sets the cursors. Members take the
// new buffer and root only once each step that can fail has passed, so a refusal leaves
// _vertexBuffer null and the old root in place.
Core::kqResult kqGeometryBuffer::openBatch(int32_t n)
{
    zeroIterator(&_positionIterator), zeroIterator(&_colorIterator), zeroIterator(&_uvIterator);
    zeroIterator(&_normalIterator);
    Core::kqMemoryPool* pool = getMemoryPool();
    // The capacity still holds the demand of the batch before, so a small first shape can open a
    // buffer sized for all the shapes expected after it.
    if (n > _vertexCapacity)
        _vertexCapacity = n;
    _vertexCount = 0;
    _vertexGranted = 0;
    // A refused batch makes nothing: the fresh root comes only with a batch that opens.
    if (!_vertexFormat)
        return kFailure;
    Gfx::kqVertexBuffer* buffer = Gfx::kqVertexBuffer::instantiateFromPool(pool);
    if (!buffer)
        return kFailure;
    // May run twice on the same buffer. With 90000 remembered and 36 asked for, a failure at 90000
    // is followed by a try at 36; when the two are equal there is no second try.
    const auto allocate = [&](int32_t capacity)
    {
        const uint64_t size = buffer->configure(uint32_t(capacity), _vertexFormat, _primitiveType);
        return size != 0 && buffer->allocateData(size) == kSuccess && buffer->lock(_vertexLock, 1) == kSuccess;
    };
    // A remembered demand larger than a block can hold would refuse every later batch: the
    // batch falls back to its own request, and a request that cannot be had is not remembered.
    if (!allocate(_vertexCapacity) && (_vertexCapacity == n || (_vertexCapacity = n, !allocate(n))))
    {
        buffer->release();
        // With zero here, the next batch starts from its own request.
        _vertexCapacity = 0;
        return kFailure;
    }
    kqAttrSet* root = kqAttrSet::instantiateFromPool(pool);
    if (!root)
    {
        // The buffer was locked by allocate() and is not yet a member, so this path has to undo
        // both itself.
        buffer->unlock(_vertexLock);
        buffer->release();
        return kFailure;
    }
    // The new root takes over the attributes and the trigger flag but not the children. Geometry
    // of the previous batch stays with the old root, which lives on for whoever kept the result of
    // finish().
    if (_rootNode)
    {
        for (int32_t i = 0, count = _rootNode->getAttrCount(); i < count; ++i)
            if (Attrs::kqAttr* a = _rootNode->getAttr(i))
                root->appendAttr(a);
        root->_trigger = _rootNode->_trigger;
        _rootNode->release();
    }
    _rootNode = root;
    _vertexBuffer = buffer;
    const uint8_t usages[4] = {Gfx::KQ_VERTEX_USAGE_POSITION, Gfx::KQ_VERTEX_USAGE_TEXCOORD,
                               Gfx::KQ_VERTEX_USAGE_COLOR, Gfx::KQ_VERTEX_USAGE_NORMAL};
    // Rows follow the order of usages above, as both are indexed by k. The second cursor of a row
    // keeps the start of the data while the first moves on.
    kqVertexIterator* cursors[4][2] = {{&_positionIterator, &_positionIteratorBegin},
                                       {&_uvIterator, &_uvIteratorBegin},
                                       {&_colorIterator, &_colorIteratorBegin},
                                       {&_normalIterator, &_normalIteratorBegin}};
    for (int k = 0; k < 4; ++k)
    {
        if (const kqVertexElement* e = firstOfUsage(_vertexFormat, usages[k]))
            *cursors[k][0] = _vertexLock.begin(e->_usage, e->_usageIndex);
        else
            zeroIterator(cursors[k][0]);
        *cursors[k][1] = *cursors[k][0];
    }
    return kSuccess;
}

// Must grant n vertices before anything is written. Demand grows even on refusal: with a capacity
// of 100 and 90 taken, a request for 24 fails, the count becomes 114 and the granted total stays
// 90. From then on smaller requests fail too, so the written vertices are one unbroken stretch
// from the start.
Core::kqResult kqGeometryBuffer::reserve(int32_t n)
{
    if (n <= 0)
        return kFailure;
    if (!_vertexBuffer && openBatch(n) != kSuccess)
    {
        // A batch that could not open refuses; the demand still counts for the next one.
        _vertexCount = n > INT_MAX - _vertexCount ? INT_MAX : _vertexCount + n;
        _lastBeginResult = false;
        return kFailure;
    }
    // Subtracting cannot overflow, as neither number is negative, whereas adding n to the count
    // could.
    const bool fits = _vertexCapacity - _vertexCount >= n;
    // Demand stops at INT_MAX instead of wrapping to a negative count.
    _vertexCount = n > INT_MAX - _vertexCount ? INT_MAX : _vertexCount + n;
    if (fits)
        _vertexGranted += n;
    _lastBeginResult = fits;
    return fits ? kSuccess : kFailure;
}

// Has no bounds check and relies on the caller's reserve(). Each cursor that exists moves one
// vertex, so the elements stay in step; the uv cursor is not written.
void kqGeometryBuffer::writeVertex(const kqVec3f& p, const kqVec3f& n, const kqVec4f* color)
{
    if (_positionIterator._pointer)
    {
        _positionIterator.write(kqVec4f{p.x, p.y, p.z, 1.0f});
        _positionIterator.next();
    }
    if (_colorIterator._pointer)
    {
        // No colour means opaque white.
        _colorIterator.write(color ? *color : kqVec4f{1, 1, 1, 1});
        _colorIterator.next();
    }
    if (_normalIterator._pointer)
    {
        // A w of 0 marks a direction, where the position above has 1.
        _normalIterator.write(kqVec4f{n.x, n.y, n.z, 0.0f});
        _normalIterator.next();
    }
}

void kqGeometryBuffer::writeLines(const kqVec3f* points, int32_t count, const kqVec4f* color)
{
    const kqVec3f none{0, 0, 0};
    for (int32_t i = 0; i < count; ++i)
        writeVertex(points[i], none, color);
}

// Gives each triangle a flat normal, the cross product of its edges from the first point: (0,0,0),
// (1,0,0), (0,1,0) yields (0,0,1). The order of the points therefore decides which way it faces.
void kqGeometryBuffer::writeTriangles(const kqVec3f* points, int32_t count, const kqVec4f* color)
{
    for (int32_t i = 0; i + 3 <= count; i += 3)
    {
        const kqVec3f n = normalised(cross(sub(points[i + 1], points[i]), sub(points[i + 2], points[i])));
        for (int32_t k = 0; k < 3; ++k)
            writeVertex(points[i + k], n, color);
    }
}

void kqGeometryBuffer::addLines(const kqVec3f* points, int32_t count, const kqVec4f* color)
{
    if (!isLines(_primitiveType) || !points || count < 2)
        return;
    // An odd last point has no partner and is dropped: 5 points make 2 lines. The checks above
    // come before reserve(), so a call that draws nothing adds no demand.
    const int32_t n = count / 2 * 2;
    if (reserve(n) != kSuccess)
        return;
    writeLines(points, n, color);
}

void kqGeometryBuffer::addLines(const Math::kqVec3fList* points, const kqVec4f* color)
{
    if (points)
        addLines(points->data(), points->getCount(), color);
}

void kqGeometryBuffer::addRays(const Math::kqRayList* rays, const kqVec4f* color)
{
    if (!isLines(_primitiveType) || !rays)
        return;
    // Null entries are left out of the count so that the reservation matches what is written;
    // finish() would otherwise draw granted vertices that were never filled.
    int32_t count = 0;
    for (int32_t i = 0; i < rays->getCount(); ++i)
        count += (*rays)[i] ? 1 : 0;
    // The limit keeps 2 * count within an int.
    if (count == 0 || count > INT_MAX / 2 || reserve(2 * count) != kSuccess)
        return;
    for (int32_t i = 0; i < rays->getCount(); ++i)
        if (const Math::kqRay* ray = (*rays)[i])
        {
            const kqVec3f line[2] = {ray->_pos, ray->endPoint()};
            writeLines(line, 2, color);
        }
}

void kqGeometryBuffer::addTransformedLines(const kqVec3f* points, int32_t count, const kqMatrix44f& m,
                                           const kqVec4f* color)
{
    if (!isLines(_primitiveType) || !points || count < 2)
        return;
    const int32_t n = count / 2 * 2;
    if (reserve(n) != kSuccess)
        return;
    // The points are moved into a buffer on the stack, so the caller's array is unchanged.
    inTransformedBatches(points, n, m, [&](const kqVec3f* batch, int32_t k) { writeLines(batch, k, color); });
}

void kqGeometryBuffer::addTransformedTriangles(const kqVec3f* points, int32_t count, const kqMatrix44f& m,
                                               const kqVec4f* color)
{
    if (!isTriangles(_primitiveType) || !points || count < 3)
        return;
    const int32_t n = count / 3 * 3;
    if (reserve(n) != kSuccess)
        return;
    // Normals are computed from the moved points, so a matrix with uneven scale needs no separate
    // treatment for them.
    inTransformedBatches(points, n, m, [&](const kqVec3f* batch, int32_t k) { writeTriangles(batch, k, color); });
}

// Draws 12 edges of 2 vertices or 12 triangles of 3. The corners are transformed in place, but
// only after the reservation succeeds.
void kqGeometryBuffer::addCorners(kqVec3f corners[8], const kqMatrix44f& m, const kqVec4f* color)
{
    const bool lines = isLines(_primitiveType);
    if ((!lines && !isTriangles(_primitiveType)) || reserve(lines ? 24 : 36) != kSuccess)
        return;
    m.transformPoints(corners, corners, 8);
    kqVec3f points[36];
    if (lines)
    {
        for (int i = 0; i < 24; ++i)
            points[i] = corners[kBoxLines[i]];
        writeLines(points, 24, color);
        return;
    }
    for (int i = 0; i < 36; ++i)
        points[i] = corners[kBoxTriangles[i]];
    writeTriangles(points, 36, color);
}

// The caller's array holds the transformed corners afterwards, so passing it again would apply the
// matrix twice.
void kqGeometryBuffer::addBoxCorners(kqVec3f corners[8], const kqMatrix44f& m, const kqVec4f* color)
{
    if (corners)
        addCorners(corners, m, color);
}

void kqGeometryBuffer::addMinMaxBox(const kqVec3f& minimum, const kqVec3f& maximum, const kqMatrix44f& m,
                                    const kqVec4f* color)
{
    kqVec3f corners[8];
    // Corner 5, for example, has bits 4 and 1 set: maximum x, minimum y, maximum z. The index
    // tables depend on this numbering.
    for (int k = 0; k < 8; ++k)
        corners[k] = {(k & 4) ? maximum.x : minimum.x, (k & 2) ? maximum.y : minimum.y,
                      (k & 1) ? maximum.z : minimum.z};
    addCorners(corners, m, color);
}

void kqGeometryBuffer::addCube(const kqVec3f& center, float halfSize, const kqMatrix44f& m, const kqVec4f* color)
{
    addMinMaxBox({center.x - halfSize, center.y - halfSize, center.z - halfSize},
                 {center.x + halfSize, center.y + halfSize, center.z + halfSize}, m, color);
}

void kqGeometryBuffer::addAABox(const Math::kqAABox& box, const kqMatrix44f& m, const kqVec4f* color)
{
    addMinMaxBox(box._min, box._max, m, color);
}

void kqGeometryBuffer::addBox(const Math::kqBox& box, const kqMatrix44f& m, const kqVec4f* color)
{
    // A box without its planes has no corners to draw.
    if (!box.hasPlanes())
        return;
    kqVec3f corners[8];
    // These corners go through the same tables, so getCorner() has to number them as
    // addMinMaxBox() does.
    for (int k = 0; k < 8; ++k)
        box.getCorner(k, corners[k]);
    addCorners(corners, m, color);
}

void kqGeometryBuffer::addVolume(const Math::kqVolume* volume, const kqMatrix44f& m, const kqVec4f* color)
{
    if (!volume)
        return;
    const Core::kqMetaObject* meta = volume->getMeta();
    if (meta->isOfType(Math::kqSphere::getClassMetaSafe()))
    {
        const auto* s = static_cast<const Math::kqSphere*>(volume);
        // A sphere is shown as the cube around it, with the radius as half the side. A volume of
        // none of the three types draws nothing.
        addCube(s->_center, s->_radius, m, color);
    }
    else if (meta->isOfType(Math::kqBox::getClassMetaSafe()))
        addBox(*static_cast<const Math::kqBox*>(volume), m, color);
    else if (meta->isOfType(Math::kqAABox::getClassMetaSafe()))
        addAABox(*static_cast<const Math::kqAABox*>(volume), m, color);
}

// Builds the side wall only, without end caps, with radius r0 at p0 and r1 at p1. The segment
// limits are tested before 6 * segments is worked out.
void kqGeometryBuffer::addCylinder(const kqVec3f& p0, const kqVec3f& p1, float r0, float r1, int32_t segments,
                                   const kqMatrix44f& m, const kqVec4f* color)
{
    if (!isTriangles(_primitiveType) || segments < 1 || segments > kMaxCylinderSegments ||
        reserve(6 * segments) != kSuccess)
        return;
    const kqVec3f d = sub(p1, p0);
    // Picks the axis along which d is shortest, so that the cross product below is not close to
    // zero. For d = (0,0,5) x is kept and u becomes (0,-1,0).
    kqVec3f reference{1, 0, 0};
    float smallest = std::fabs(d.x);
    if (std::fabs(d.y) < smallest)
        reference = {0, 1, 0}, smallest = std::fabs(d.y);
    if (std::fabs(d.z) < smallest)
        reference = {0, 0, 1};
    const kqVec3f u = normalised(cross(reference, d));
    const kqVec3f axis = normalised(d);
    // Half the angle of a segment: 22.5 degrees for 8 segments.
    const float h = kPi / float(segments);
    // Turns u about the axis by a, multiplying it as a row vector.
    const auto around = [&](float a)
    {
        kqMatrix44f r;
        r.makeAxisRotation(a, axis);
        return kqVec3f{u.x * r.at(0, 0) + u.y * r.at(1, 0) + u.z * r.at(2, 0),
                       u.x * r.at(0, 1) + u.y * r.at(1, 1) + u.z * r.at(2, 1),
                       u.x * r.at(0, 2) + u.y * r.at(1, 2) + u.z * r.at(2, 2)};
    };
    const auto bottom = [&](float a)
    {
        const kqVec3f v = around(a);
        return kqVec3f{p0.x + r0 * v.x, p0.y + r0 * v.y, p0.z + r0 * v.z};
    };
    const auto top = [&](float a)
    {
        const kqVec3f v = around(a);
        return kqVec3f{p1.x + r1 * v.x, p1.y + r1 * v.y, p1.z + r1 * v.z};
    };
    for (int32_t i = 0; i < segments; ++i)
    {
        // Bottom points lie at even multiples of h and top points at odd ones. With 4 segments the
        // first uses bottom 0 and 90 and top 45 and 135 degrees, and the next starts at bottom 90,
        // so the two share an edge. Working from i keeps rounding errors from adding up.
        const float a0 = float(i + i) * kPi / float(segments);
        const float a1 = a0 + h, a2 = a1 + h, a3 = a2 + h;
        kqVec3f points[6] = {bottom(a2), top(a1), bottom(a0), top(a3), top(a1), bottom(a2)};
        m.transformPoints(points, points, 6);
        writeTriangles(points, 6, color);
    }
}

void kqGeometryBuffer::addSphere(const kqVec3f& center, float radius, int32_t bands, const kqMatrix44f& m,
                                 const kqVec4f* color)
{
    const bool lines = isLines(_primitiveType);
    if (!lines && !isTriangles(_primitiveType))
        return;
    const int32_t n = sphereVertices(bands, lines ? 8 : 12);
    if (n < 0 || reserve(n) != kSuccess)
        return;
    // Both steps come to the same angle: 4 bands give 45 degrees from pole to pole and 45 degrees
    // around.
    const float latitude = (180.0f / float(bands)) * kDegree;
    const float longitude = (360.0f / float(2 * bands)) * kDegree;
    // t is the angle from the +z pole and f the turn about z, so t = 0 gives the pole for any f.
    const auto at = [&](float t, float f)
    {
        return kqVec3f{center.x + radius * (std::sin(t) * std::cos(f)), center.y + radius * (std::sin(t) * std::sin(f)),
                       center.z + radius * std::cos(t)};
    };
    for (int32_t i = 0; i < bands; ++i)
    {
        const float t0 = latitude * float(i), t1 = latitude * float(i + 1);
        for (int32_t j = 0; j < 2 * bands; ++j)
        {
            const float f0 = longitude * float(j), f1 = longitude * float(j + 1);
            // In the first band the two points at t0 fall together on the pole, so one of the
            // quad's triangles has no area and carries a zero normal.
            kqVec3f q[4] = {at(t0, f0), at(t0, f1), at(t1, f0), at(t1, f1)};
            m.transformPoints(q, q, 4);
            if (lines)
            {
                // The quad's edge along its band and its edge along its meridian.
                const kqVec3f edges[4] = {q[0], q[1], q[0], q[2]};
                // The quad's other two sides are drawn by its neighbours, which keeps an edge from
                // being written twice; in the last band the far side shrinks to the pole.
                writeLines(edges, 4, color);
                continue;
            }
            kqVec3f points[6];
            for (int k = 0; k < 6; ++k)
                points[k] = q[kSphereQuad[k]];
            writeTriangles(points, 6, color);
        }
    }
}

// Closes the batch and returns the root. Without an open batch it returns the current root again,
// which is null if none was ever made.
kqSmartPointer<kqAttrSet> kqGeometryBuffer::finish()
{
    if (_vertexBuffer)
    {
        // Writing is over, so the lock ends before the buffer is handed to the attribute.
        _vertexBuffer->unlock(_vertexLock);
        // What was written, not the whole demand: the buffer holds only the capacity.
        const int32_t written = _vertexGranted < _vertexCount ? _vertexGranted : _vertexCount;
        const uint32_t primitives = kqGetPrimitiveCount(uint32_t(written), 1, _primitiveType);
        // A batch without one whole primitive adds no geometry; its buffer is simply released
        // below.
        if (primitives >= 1 && _rootNode)
        {
            Core::kqMemoryPool* pool = getMemoryPool();
            kqGeometry* geometry = kqGeometry::instantiateFromPool(pool);
            Attrs::kqGeometryAttr* attr = Attrs::kqGeometryAttr::instantiateFromPool(pool);
            if (geometry && attr)
            {
                attr->_primitiveCount = primitives;
                attr->setVertexBuffer(_vertexBuffer);
                geometry->appendAttr(attr);
                _rootNode->appendChild(geometry);
            }
            // The creation references are dropped here; the geometry keeps the attribute and the
            // root keeps the geometry.
            Core::kqReleaseObject(attr);
            Core::kqReleaseObject(geometry);
        }
        _vertexBuffer->release();
        _vertexBuffer = nullptr;
        // Remembers the whole demand, refused shapes included. In the example at reserve(), 114 is
        // kept, so the same shapes fit in the next batch; a smaller batch brings the figure down
        // again.
        _vertexCapacity = _vertexCount;
        _vertexCount = 0;
        _vertexGranted = 0;
        _lastBeginResult = false;
    }
    // The root also stays in _rootNode until the next batch replaces it, so later shapes are not
    // added to the node returned here.
    return kqSmartPointer<kqAttrSet>(_rootNode);
}

} // namespace Vyx::Sg
