/*
 * Fills vertex arrays with geometry made by code, writing through one cursor per vertex element.
 * The builder checks its format, takes an attribute from the current of two pools, gives it a new
 * vertex array, locks it and sets up the caller's helper with cursors into that lock. The helper
 * then writes vertices and quads, refusing what does not fit and joining triangle strips with
 * repeated vertices. The lock waits in a table under its attribute until end closes it, so each
 * successful begin needs an end once writing is done. A device callback swaps the pools, so
 * attributes outlast the first swap after their begin.
 */
#include "engine/sg/geometry/kqProcGeometry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Sg
{

using Core::kFailure;
using Core::kSuccess;
using Gfx::kqVertexElement;
using Gfx::kqVertexIterator;
using Math::kqVec2f;
using Math::kqVec3f;
using Math::kqVec4f;

namespace
{

// The bits add up as 1 + 16 + 32: position is component 0, colour 4, the first texture coordinate
// 5. The flags are compared as a whole, so a format with a normal as well takes the general
// writer.
constexpr uint32_t kPositionColorUv = (1u << kPosition) | (1u << kColor) | (1u << kTexCoord0); // 49

void writeFloats(const kqVertexIterator& it, float x, float y, float z, float w)
{
    // The element's own conversion stores only the floats it holds.
    it.write(kqVec4f{x, y, z, w});
}

// Copied byte for byte with no conversion, so the caller packs the word in the order the element's
// type expects.
void writeWord(const kqVertexIterator& it, uint32_t word) { std::memcpy(it._pointer, &word, sizeof(word)); }

} // namespace

// ---- the writer ------------------------------------------------------------------------

void kqProcGeometryHelper::setup(const kqVertexIterator* iterators, int32_t count, uint32_t flags, int32_t maxVerts,
                                 Gfx::KQ_GFX_DRAW primitiveType, bool indexed)
{
    // With no cursors the helper still counts vertices against its limit but writes nothing,
    // because every component index below becomes -1.
    if (count < 0 || !iterators)
        count = 0;
    if (count > kMaxVertexComponents)
        count = kMaxVertexComponents;
    _iteratorCount = count;
    _componentFlags = flags;
    for (int32_t i = 0; i < count; ++i)
        _iterators[i] = iterators[i];
    // Clears what an earlier setup may have left, so no unused slot keeps a pointer into an old
    // lock.
    for (int32_t i = count; i < kMaxVertexComponents; ++i)
        std::memset(static_cast<void*>(&_iterators[i]), 0, sizeof(kqVertexIterator));
    // Cursors are packed while indices go by component, so the cursors must come in component
    // order. Flags 49 with three cursors give position 0, colour 1 and texture coordinate 2, and
    // -1 elsewhere; with only two cursors the texture coordinate gets -1 too.
    int32_t running = 0;
    for (int32_t k = 0; k < kMaxVertexComponents; ++k)
    {
        // A bit without a cursor behind it would name a cursor that was never given.
        _iteratorIndex[k] = (flags & (1u << k)) && running < count ? running++ : -1;
    }
    // The next addVertex or addQuad picks the writer. Without this reset, a reused helper would go
    // on with the writer chosen for its former layout.
    _writeFunc = nullptr;
    _writePosition = 0;
    _primNumVerts = 0;
    _stitchNextVert = false;
    _maxVerts = maxVerts;
    _primitiveType = primitiveType;
    _isIndexed = indexed;
    _lastPosition = {0, 0, 0};
    _localBuffer = nullptr;
    _localBufferSize = 0;
    _initialPosition = nullptr;
}

void kqProcGeometryHelper::setupPositionColorUv(const kqVertexIterator& position, const kqVertexIterator& color,
                                                const kqVertexIterator& uv, int32_t maxVerts,
                                                Gfx::KQ_GFX_DRAW primitiveType, bool indexed)
{
    // This order is the component order that setup relies on; exchanging two cursors would send
    // colours into texture coordinates.
    const kqVertexIterator three[3] = {position, color, uv};
    setup(three, 3, kPositionColorUv, maxVerts, primitiveType, indexed);
}

void kqProcGeometryHelper::selectWriteFunc()
{
    // The fast writer writes cursors 0 to 2 as they stand: only when all three were given.
    const bool allGiven = _iteratorIndex[kTexCoord0] == 2;
    // Index 2 for the texture coordinate proves that position and colour took cursors 0 and 1. In
    // any other case the general writer is used, which tests each index before it writes.
    _writeFunc = _componentFlags == kPositionColorUv && allGiven ? &writePositionColorUv : &writeVertex;
}

bool kqProcGeometryHelper::hasRoom(int32_t n) const
{
    // The sum is made in 64 bits so that it cannot overflow. With a limit of 6 and 4 vertices
    // written, n = 2 still fits and n = 3 does not.
    return int64_t(_writePosition) + _primNumVerts + n <= int64_t(_maxVerts);
}

void kqProcGeometryHelper::stepAll()
{
    // Every cursor moves, even one whose element was not written, so that all of them stay on the
    // same vertex and _primNumVerts matches their place.
    for (int32_t i = 0; i < _iteratorCount; ++i)
        _iterators[i].next();
    ++_primNumVerts;
}

void kqProcGeometryHelper::writePositionColorUv(kqProcGeometryHelper* h, const kqProcVertex& v)
{
    writeFloats(h->_iterators[0], v._position.x, v._position.y, v._position.z, 1.0f);
    // Tests no index, which is why selectWriteFunc must have made sure of all three cursors first.
    writeWord(h->_iterators[1], v._color);
    writeFloats(h->_iterators[2], v._texCoord0.x, v._texCoord0.y, 0.0f, 0.0f);
    h->stepAll();
}

void kqProcGeometryHelper::writeVertex(kqProcGeometryHelper* h, const kqProcVertex& v)
{
    const int32_t* at = h->_iteratorIndex;
    if (at[kPosition] >= 0)
        writeFloats(h->_iterators[at[kPosition]], v._position.x, v._position.y, v._position.z, 1.0f);
    // The loop finds the vector by k - kNormal, so normal, tangent and binormal must keep
    // consecutive component numbers in this order.
    const kqVec4f* vectors[3] = {&v._normal, &v._tangent, &v._binormal};
    for (int32_t k = kNormal; k <= kBinormal; ++k)
        if (at[k] >= 0)
        {
            const kqVec4f& e = *vectors[k - kNormal];
            writeFloats(h->_iterators[at[k]], e.x, e.y, e.z, e.w);
        }
    if (at[kColor] >= 0)
        writeWord(h->_iterators[at[kColor]], v._color);
    if (at[kTexCoord0] >= 0)
        writeFloats(h->_iterators[at[kTexCoord0]], v._texCoord0.x, v._texCoord0.y, 0.0f, 0.0f);
    if (at[kTexCoord1] >= 0)
        writeFloats(h->_iterators[at[kTexCoord1]], v._texCoord1.x, v._texCoord1.y, 0.0f, 0.0f);
    h->stepAll();
}

void kqProcGeometryHelper::writeStitch(const kqVec3f& position)
{
    // Only the position is needed: a stitch vertex repeats a neighbour's position, so its
    // triangles have no area. The other elements keep whatever the memory held.
    if (_iteratorIndex[kPosition] >= 0)
        writeFloats(_iterators[_iteratorIndex[kPosition]], position.x, position.y, position.z, 1.0f);
    stepAll();
}

Core::kqResult kqProcGeometryHelper::addVertex(const kqProcVertex& v)
{
    if (!_writeFunc)
        selectWriteFunc();
    // Second half of a join begun by beginStrip. After a strip a b c d, a new one e f g h is
    // stored as a b c d d e e f g h: the two extra vertices give only triangles without area, and
    // the new strip starts at place 6, an even one, so its triangles keep their winding.
    if (_stitchNextVert)
    {
        _stitchNextVert = false;
        if (!hasRoom(1))
            return kFailure;
        writeStitch(v._position);
    }
    if (!hasRoom(1))
        return kFailure;
    _writeFunc(this, v);
    // Kept for beginStrip, which repeats it to close the strip.
    _lastPosition = v._position;
    return kSuccess;
}

void kqProcGeometryHelper::writeCorners(const kqProcVertex& q0, const kqProcVertex& q1, const kqProcVertex& q2,
                                        const kqProcVertex& q3)
{
    // The caller has already chosen the writer and made sure of room for four vertices; neither is
    // tested here.
    _writeFunc(this, q0);
    _writeFunc(this, q1);
    _writeFunc(this, q2);
    _writeFunc(this, q3);
    _lastPosition = q3._position;
}

Core::kqResult kqProcGeometryHelper::addQuad(const kqProcVertex& q0, const kqProcVertex& q1, const kqProcVertex& q2,
                                             const kqProcVertex& q3)
{
    if (!_writeFunc)
        selectWriteFunc();
    const bool strip = _primitiveType == Gfx::kqDrawTriangleStrip;
    if (strip && _stitchNextVert)
    {
        // The flag is cleared first so that the join is made once. If the stitch does not fit, the
        // four corners cannot fit either, and the test below reports it.
        _stitchNextVert = false;
        if (hasRoom(1))
            writeStitch(q0._position);
    }
    // Four corners are enough here. A strip reads them as (q0, q1, q2) and (q1, q2, q3), and
    // indexed triangles share corners through indices, which are not written here. Strip quads
    // added without beginStrip between them are joined by visible triangles.
    if (strip || _isIndexed)
    {
        if (!hasRoom(4))
            return kFailure;
        writeCorners(q0, q1, q2, q3);
        return kSuccess;
    }
    // Points, lines and other types have no quad form: nothing is written, yet the result is
    // success.
    if (_primitiveType != Gfx::kqDrawTriangles)
        return kSuccess;
    // Tested for the whole quad, so a refused quad leaves no single triangle behind. A limit of 10
    // takes one quad and refuses the second, since 6 + 6 is more than 10.
    if (!hasRoom(6))
        return kFailure;
    // Triangles (q0, q1, q2) and (q3, q2, q1).
    const kqProcVertex* order[6] = {&q0, &q1, &q2, &q3, &q2, &q1};
    // Both triangles share the edge q1 to q2 and run the same way round. _lastPosition is left
    // alone, as only strips read it.
    for (const kqProcVertex* v : order)
        _writeFunc(this, *v);
    return kSuccess;
}

Core::kqResult kqProcGeometryHelper::addQuad(const kqVec3f positions[4], const kqVec2f uvs[4], uint32_t color)
{
    // Zeroed because only three members are set below; a format that also has normals or tangents
    // gets zeros for them.
    kqProcVertex q[4] = {};
    for (int k = 0; k < 4; ++k)
    {
        q[k]._position = positions[k];
        q[k]._texCoord0 = uvs[k];
        q[k]._color = color;
    }
    return addQuad(q[0], q[1], q[2], q[3]);
}

Core::kqResult kqProcGeometryHelper::beginStrip()
{
    // The first strip has nothing before it to join, and other primitive types need no joining.
    if (_primitiveType != Gfx::kqDrawTriangleStrip || _primNumVerts == 0)
        return kSuccess;
    if (!hasRoom(1))
        return kFailure;
    // First half of the join: the last vertex is repeated now, and the flag leaves the second half
    // to the next addVertex, addQuad or stitch, which knows where the new strip starts.
    writeStitch(_lastPosition);
    _stitchNextVert = true;
    return kSuccess;
}

Core::kqResult kqProcGeometryHelper::stitch(const kqVec3f& position)
{
    // Lets the caller finish a pending join with a position of its own before adding the strip's
    // first vertex; with no join pending it does nothing.
    if (!_stitchNextVert)
        return kSuccess;
    _stitchNextVert = false;
    if (!hasRoom(1))
        return kFailure;
    writeStitch(position);
    return kSuccess;
}

// The skipped vertex counts as written, but its memory is left as it is. Room is not tested, so
// the caller must know that the vertex fits.
void kqProcGeometryHelper::skipVertex() { stepAll(); }

Core::kqResult kqProcGeometryHelper::addUnitQuad()
{
    // Same join as beginStrip, except that lack of room is not reported here; addQuad then finds
    // no room for its corners and fails.
    if (_primitiveType == Gfx::kqDrawTriangleStrip && _primNumVerts != 0 && hasRoom(1))
    {
        writeStitch(_lastPosition);
        _stitchNextVert = true;
    }
    // Positions and colour stay zero, so the corners differ only in their texture coordinates,
    // which run from (0, 0) to (1, 1).
    kqProcVertex q[4] = {};
    const kqVec2f uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k)
        q[k]._texCoord0 = uv[k];
    return addQuad(q[0], q[1], q[2], q[3]);
}

// ---- field kinds -----------------------------------------------------------------------

namespace
{
void zeroBytes(void* at, Core::kqObject*, size_t n) { std::memset(at, 0, n); }
// The constructor callback carries no size, so each block size needs a small function of its own.
void zeroIterators(void* at, Core::kqObject* o) { zeroBytes(at, o, sizeof(kqVertexIterator) * kMaxVertexComponents); }
// Also used for the two plain data pointers below, which relies on a function address being as
// wide as they are.
void zeroFunction(void* at, Core::kqObject* o) { zeroBytes(at, o, sizeof(kqProcWriteFunction)); }

// A native-width block that is never stored (cursors, a function address).
Core::kqStructMetaField* runtimeBlock(Core::kqMemoryPool* pool, size_t size, size_t alignment, Core::kqStructFunction ctor)
{
    auto* f = Core::kqNewMetaField<Core::kqStructMetaField>(pool);
    if (f)
    {
        // The casts narrow the values, so a block must stay under 65536 bytes and its alignment
        // under 256.
        f->setStructSize(uint16_t(size));
        f->setRequiredAlignment(uint8_t(alignment));
        f->_cppConstructor = ctor;
        // Addresses mean nothing in another run, so the persistent bit is taken away and these
        // blocks stay out of files.
        f->_properties &= ~Core::kqMetaField::kPersistent;
    }
    return f;
}
} // namespace

KQ_IMPLEMENT_FIELD_KIND(kqProcGeometryHelperMetaField)
KQ_NO_FIELDS(kqProcGeometryHelperMetaField)

void kqProcGeometryHelperMetaField::initKind()
{
    Core::kqCompoundMetaField::initKind();
    // The members are added once; without this test a second call would add them all again.
    if (_fieldList.count != 0)
        return;
    Core::kqMemoryPool* pool = getMemoryPool();
    using H = kqProcGeometryHelper;
    // Each member is described by its name and its offset in the helper, so a field that is
    // renamed or changes type there must be changed here too.
    const auto at = [](size_t offset) { return int32_t(offset); };
    addMember(Core::kqNewMetaField<Core::kqIntMetaField>(pool), "_writePosition", at(offsetof(H, _writePosition)));
    auto* maxVerts = Core::kqNewMetaField<Core::kqIntMetaField>(pool);
    addMember(maxVerts, "_maxVerts", at(offsetof(H, _maxVerts)));
    if (maxVerts)
    {
        // With a limit of -1 hasRoom refuses even one vertex, since 0 + 0 + 1 is more than -1, so
        // a helper holding this default takes no vertices before setup.
        const int32_t none = -1;
        maxVerts->setDefault(&none);
    }
    addMember(Core::kqNewMetaField<Core::kqIntMetaField>(pool), "_primNumVerts", at(offsetof(H, _primNumVerts)));
    addMember(Core::kqNewMetaField<Math::kqVec3fMetaField>(pool), "_lastPosition", at(offsetof(H, _lastPosition)));
    addMember(runtimeBlock(pool, sizeof(H::_iterators), alignof(kqVertexIterator), &zeroIterators), "_iterators",
              at(offsetof(H, _iterators)));
    addMember(Core::kqNewMetaField<Core::kqIntMetaField>(pool), "_iteratorCount", at(offsetof(H, _iteratorCount)));
    auto* indices = Core::kqNewMetaField<Core::kqIntArrayMetaField>(pool);
    // Must match the length of _iteratorIndex in the helper, which has one entry per component.
    if (indices)
        indices->_num = kMaxVertexComponents;
    addMember(indices, "_iteratorIndex", at(offsetof(H, _iteratorIndex)));
    addMember(Core::kqNewMetaField<Core::kqUnsignedIntMetaField>(pool), "_componentFlags",
              at(offsetof(H, _componentFlags)));
    // Stored by the draw enumeration's names, as the classes' primitive types are.
    auto* primitive = Core::kqNewMetaField<Core::kqEnumMetaField>(pool);
    if (primitive)
    {
        primitive->_getMetaEnumFunction = &Gfx::kqGetGfxDrawEnum;
        primitive->updateTypeInfo();
    }
    addMember(primitive, "_primitiveType", at(offsetof(H, _primitiveType)));
    addMember(runtimeBlock(pool, sizeof(void*), alignof(void*), &zeroFunction), "_localBuffer",
              at(offsetof(H, _localBuffer)));
    addMember(Core::kqNewMetaField<Core::kqUnsignedIntMetaField>(pool), "_localBufferSize",
              at(offsetof(H, _localBufferSize)));
    addMember(runtimeBlock(pool, sizeof(void*), alignof(void*), &zeroFunction), "_initialPosition",
              at(offsetof(H, _initialPosition)));
    addMember(Core::kqNewMetaField<Core::kqBoolMetaField>(pool), "_isIndexed", at(offsetof(H, _isIndexed)));
    addMember(Core::kqNewMetaField<Core::kqBoolMetaField>(pool), "_stitchNextVert", at(offsetof(H, _stitchNextVert)));
    addMember(runtimeBlock(pool, sizeof(kqProcWriteFunction), alignof(kqProcWriteFunction), &zeroFunction),
              "_writeFunc", at(offsetof(H, _writeFunc)));
}

KQ_IMPLEMENT_FIELD_KIND(kqProcGeometryHelperArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqProcGeometryHelperArrayMetaField)

// ---- the lock table --------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqGeometryAttrVertexLockHashTable)
KQ_FIELDS(kqGeometryAttrVertexLockHashTable)
{
    // The inherited blocks get their element kinds here: structures for the locks, raw references
    // for the attributes that serve as keys.
    r.inheritedAs<Core::kqMemoryRefMetaField>("_values").elements<Core::kqStructMetaField>().memSize(0);
    r.inheritedAs<Core::kqMemoryRefMetaField>("_keys").elements<Core::kqRawRefMetaField>().memSize(0);
}

// ---- the builder -----------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqProcGeometryBuilder)
KQ_FIELDS(kqProcGeometryBuilder)
{
    // The format is shared and counted by setVertexFormat, while the pools and the lock table are
    // marked as owned. _callbackDevice is not listed, because userInstantiate sets it afresh.
    KQ_FIELD(_vertexFormat);
    KQ_OWNED(_geometryAttrPool0);
    KQ_OWNED(_geometryAttrPool1);
    KQ_OWNED(_vertexLockTable);
    KQ_FIELD(_primitiveType).enumType(&Gfx::kqGetGfxDrawEnum);
}

bool kqProcGeometryBuilder::isWritableFormat(const Gfx::kqVertexFormat* format, const char* where)
{
    // A null format ends up in the same report as one without elements.
    const kqVertexElement* e = format ? format->getElements() : nullptr;
    const uint32_t n = format ? format->getElementCount() : 0;
    if (!e || n == 0)
    {
        Core::kqReportHandler::reportError("%s: the vertex format has no elements", where);
        return false;
    }
    uint32_t seen = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // A second texture coordinate takes the number after the first. The other usages must have
        // index 0, or a normal with index 1 would claim the next component's number.
        const uint32_t component = uint32_t(e[i]._usage) + e[i]._usageIndex;
        const uint8_t t = e[i]._type;
        bool fits = false;
        // Types are limited to what the writers really store: float vectors through the element's
        // conversion, and colour as exactly four raw bytes, which a smaller element could not
        // hold.
        switch (e[i]._usage)
        {
        case Gfx::KQ_VERTEX_USAGE_POSITION:
            fits = e[i]._usageIndex == 0 && t == Gfx::KQ_VERTEX_TYPE_FLOAT3;
            break;
        case Gfx::KQ_VERTEX_USAGE_NORMAL:
        case Gfx::KQ_VERTEX_USAGE_TANGENT:
        case Gfx::KQ_VERTEX_USAGE_BINORMAL:
            fits = e[i]._usageIndex == 0 && (t == Gfx::KQ_VERTEX_TYPE_FLOAT3 || t == Gfx::KQ_VERTEX_TYPE_FLOAT4);
            break;
        case Gfx::KQ_VERTEX_USAGE_COLOR:
            // One 32-bit word, copied as it is.
            fits = e[i]._usageIndex == 0 &&
                   (t == Gfx::KQ_VERTEX_TYPE_UBYTE4N_COLOR || t == Gfx::KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB ||
                    t == Gfx::KQ_VERTEX_TYPE_UBYTE4N_COLOR_RGBA || t == Gfx::KQ_VERTEX_TYPE_UBYTE4N_COLOR_PS2 ||
                    t == Gfx::KQ_VERTEX_TYPE_UBYTE4_COLOR || t == Gfx::KQ_VERTEX_TYPE_UBYTE4N ||
                    t == Gfx::KQ_VERTEX_TYPE_UBYTE4);
            break;
        case Gfx::KQ_VERTEX_USAGE_TEXCOORD:
            fits = e[i]._usageIndex <= 1 && t == Gfx::KQ_VERTEX_TYPE_FLOAT2;
            break;
        default:
            break;
        }
        // The upper bound also keeps the shifts below, and the helper's index array, within range.
        if (!fits || component >= uint32_t(kMaxVertexComponents))
        {
            Core::kqReportHandler::reportError("%s: vertex element %u (usage %u, index %u, type %u) is not one the "
                                               "writer fills",
                                               where, i, e[i]._usage, e[i]._usageIndex, t);
            return false;
        }
        // Two elements of one component would share one flag but take two cursors. With two
        // colours before a texture coordinate, the flags would still be 49 and the texture
        // coordinate would be written through the second colour's cursor.
        if (seen & (1u << component))
        {
            Core::kqReportHandler::reportError("%s: vertex element %u repeats component %u", where, i, component);
            return false;
        }
        seen |= 1u << component;
    }
    // Bit 0 is the position, the one component a format cannot do without.
    if (!(seen & 1u))
    {
        Core::kqReportHandler::reportError("%s: the vertex format has no position", where);
        return false;
    }
    return true;
}

Core::kqResult kqProcGeometryBuilder::setVertexFormat(Gfx::kqVertexFormat* format, Gfx::KQ_GFX_DRAW primitiveType)
{
    if (!isWritableFormat(format, "kqProcGeometryBuilder::setVertexFormat"))
        return kFailure;
    // The new reference is taken before the old one is dropped, so setting the same format again
    // cannot free it in between.
    format->addRef();
    Core::kqReleaseObject(_vertexFormat);
    _vertexFormat = format;
    // Locks still open stay recorded: each array keeps its own format, and dropping its lock
    // would leave it mapped for good, its vertices never reaching the draw.
    if (_vertexLockTable && _vertexLockTable->getCapacity() == 0)
        _vertexLockTable->activate(kLockTableCapacity);
    // Takes effect at the next begin; a helper already set up keeps its own copy of the type.
    _primitiveType = primitiveType;
    return kSuccess;
}

bool kqProcGeometryBuilder::adoptFormat(const char* where)
{
    // Checked at every begin: a format put in the field, read from a file or given new
    // elements since (a colour word over a 2-byte element) would be written past its vertices.
    if (!_vertexFormat || !_vertexLockTable || !isWritableFormat(_vertexFormat, where))
        return false;
    // A builder whose format did not come through setVertexFormat may still have a table without
    // capacity, so it is activated here before begin inserts a lock.
    return _vertexLockTable->getCapacity() != 0 || _vertexLockTable->activate(kLockTableCapacity) == kSuccess;
}

Core::kqResult kqProcGeometryBuilder::setDefaultVertexFormat(Gfx::KQ_GFX_DRAW primitiveType)
{
    // Position, colour and one texture coordinate, the layout the fast writer handles. setElements
    // gets no count, so the UNUSED row marks the end.
    const kqVertexElement table[] = {
        {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
        {Gfx::KQ_VERTEX_TYPE_UBYTE4N_COLOR, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_COLOR, 0, 0, 0, 0, 0},
        {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
        {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::instantiateFromPool(getMemoryPool());
    if (!format)
        return kFailure;
    if (format->setElements(table) != kSuccess)
    {
        format->release();
        return kFailure;
    }
    if (Gfx::kqVertexFormatPlatform* part = Gfx::kqGetDefaultVertexFormatPlatform(int32_t(Gfx::kqGetGfxPlatform())))
        format->setPlatform(part);
    const Core::kqResult r = setVertexFormat(format, primitiveType);
    // Drops the reference held since creation. On success the builder has its own; on failure this
    // one lets the format go.
    format->release();
    return r;
}

Core::kqResult kqProcGeometryBuilder::begin(int32_t vertexCount, Attrs::kqGeometryAttr** attrOut,
                                            kqProcGeometryHelper* helper)
{
    // Cleared first, so the caller sees null after any failure and can pass it to end, which
    // ignores null.
    if (attrOut)
        *attrOut = nullptr;
    if (!attrOut || !helper || !_geometryAttrPool0 || vertexCount <= 0 ||
        !adoptFormat("kqProcGeometryBuilder::begin"))
        return kFailure;
    Attrs::kqGeometryAttr* attr = _geometryAttrPool0->allocate();
    if (!attr)
        return kFailure;
    Gfx::kqBaseVisualContext* device = Gfx::kqBaseVisualContext::getCurrent();
    Gfx::kqVertexArray* array =
        device ? device->createVertexArray(uint32_t(vertexCount), _vertexFormat, _primitiveType, 1) : nullptr;
    if (!array)
        return kFailure;
    attr->setVertexArray(array, 1);
    Gfx::kqVertexLock lock;
    if (attr->lockVertices(lock, Gfx::kqVertexLock::kWrite) != kSuccess || !lock._data)
        return kFailure;
    // end can find the lock only through this table, so a lock that cannot be recorded is undone
    // at once.
    if (!_vertexLockTable->insert(attr, lock))
    {
        attr->unlockVertices(lock);
        return kFailure;
    }
    // Cursors in component order (usage, then usage index), which the writer's indices follow.
    const kqVertexElement* elements = _vertexFormat->getElements();
    // adoptFormat has refused repeated and out-of-range components, so the limit drops no element;
    // it guards the fixed arrays below.
    const uint32_t n = std::min<uint32_t>(_vertexFormat->getElementCount(), kMaxVertexComponents);
    const kqVertexElement* sorted[kMaxVertexComponents];
    // Pointers are sorted rather than elements, because the format is shared and must keep its own
    // order.
    for (uint32_t i = 0; i < n; ++i)
        sorted[i] = &elements[i];
    // A format listing texture coordinate, position, colour gives cursors for position, colour,
    // texture coordinate, which is the order setup numbers them in.
    std::stable_sort(sorted, sorted + n, [](const kqVertexElement* a, const kqVertexElement* b)
                     { return uint32_t(a->_usage) + a->_usageIndex < uint32_t(b->_usage) + b->_usageIndex; });
    kqVertexIterator cursors[kMaxVertexComponents];
    uint32_t flags = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        cursors[i] = lock.beginElement(sorted[i]);
        const uint32_t component = uint32_t(sorted[i]->_usage) + sorted[i]->_usageIndex;
        // Shifting a 32-bit value by 32 or more is undefined, hence the test.
        if (component < 32)
            flags |= 1u << component;
    }
    // The count asked for becomes the helper's limit, so writing cannot pass the end of the array.
    // The helper is not indexed, so with plain triangles each quad uses six vertices: two quads
    // need a count of 12.
    helper->setup(cursors, int32_t(n), flags, vertexCount, _primitiveType, false);
    *attrOut = attr;
    return kSuccess;
}

void kqProcGeometryBuilder::end(Attrs::kqGeometryAttr* attr)
{
    if (!attr || !_vertexLockTable)
        return;
    Gfx::kqVertexLock lock;
    // An attribute with no open lock, because it never began or has already ended, is left alone,
    // so a second end does nothing.
    if (!_vertexLockTable->lookup(attr, lock))
        return;
    attr->unlockVertices(lock);
    // Removed only after unlocking; an entry left behind would let a later end unlock the same
    // array again.
    _vertexLockTable->remove(attr);
}

void kqProcGeometryBuilder::swapPools(void* data)
{
    auto* b = static_cast<kqProcGeometryBuilder*>(data);
    if (!b)
        return;
    // The older pool is reset just before it becomes current. An attribute begun in frame 1 moves
    // to pool 1 at the first swap and is reset at the second, so it must not be used after that.
    if (b->_geometryAttrPool1)
        b->_geometryAttrPool1->resetElements(b->_geometryAttrPool1->_elementSize);
    std::swap(b->_geometryAttrPool0, b->_geometryAttrPool1);
}

void kqProcGeometryBuilder::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    // Remembered because another device may be current by the time of release, and the callback
    // must be removed from this one.
    _callbackDevice = Gfx::kqBaseVisualContext::getCurrent();
    if (_callbackDevice)
        _callbackDevice->addSwapCallback(&kqProcGeometryBuilder::swapPools, this);
}

// The device holds a plain pointer to this builder as callback data, so the callback must go
// before the builder does, or the next swap would reach a dead object.
void kqProcGeometryBuilder::userRelease()
{
    // Only the device the callback went to, and only while it is alive (current or not: one
    // made since may have ended, leaving none current while this one still advances frames).
    if (_callbackDevice && Gfx::kqBaseVisualContext::isAlive(_callbackDevice))
        _callbackDevice->removeSwapCallback(&kqProcGeometryBuilder::swapPools, this);
    // Cleared so that a repeated call does not try to remove the callback again.
    _callbackDevice = nullptr;
    Core::kqObject::userRelease();
}

} // namespace Vyx::Sg
