/*
 * Holds vertex and index buffers in memory, turns them into device arrays on first use and issues
 * one draw call per apply. Attaching or reading buffers converts them to the running layout, then
 * relinks the indices to the vertex format. Setup later checks that layout and the index range
 * before it makes any array. The counting functions at the top turn run lengths into primitives
 * and back, and apply uses them to refuse a draw that leaves the data. Edits that replace a buffer
 * end in reset, which drops the device arrays so that the next setup builds them again.
 */
#include "engine/attrs/geometry/kqGeometryAttr.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Attrs
{

using Core::kFailure;
using Core::kSuccess;
using Core::kqReportHandler;
using Gfx::KQ_GFX_DRAW;
using Math::kqMatrix44f;
using Math::kqVec3f;
using Math::kqVec4f;

namespace
{
// One report per kind of refusal for the process: a bad geometry is drawn every frame.
void reportOnce(std::atomic<bool>& done, const char* text, uint32_t a, uint32_t b)
{
    // exchange returns the old value, so when several threads arrive together just one of them
    // sees false and reports. Relaxed order is enough because the flag guards no other data.
    if (!done.exchange(true, std::memory_order_relaxed))
        kqReportHandler::reportError(text, a, b);
}
// Separate flags, so that a refused layout does not silence a later refused draw range, or the
// other way round.
std::atomic<bool> gReportedOffset{false};
std::atomic<bool> gReportedFormat{false};

// Runs of n elements: the given ones, or one run of all of them.
struct Runs
{
    const uint32_t* counts;
    uint32_t count;
    uint32_t single;
    // Without runs, counts points at this object's own single, so a copy would still point into
    // the original. Use it as a local, as kqCountPrimitives does.
    Runs(const uint32_t* runs, uint32_t runCount, uint32_t n) : counts(runs), count(runCount), single(n)
    {
        if (!counts || count == 0)
            counts = &single, count = 1;
    }
};

// What one run of len elements yields, and what p of its primitives take.
uint32_t primitivesOfRun(KQ_GFX_DRAW primitive, uint32_t len)
{
    // The guards come before the unsigned subtraction: a strip of length 1 gives 0 here, where 1 -
    // 2 would wrap to 4294967295. Division drops an incomplete tail, so 7 elements of case 3 make
    // 2 primitives. An unknown type yields 0.
    switch (int32_t(primitive))
    {
    case 0: return len;
    case 1: return len / 2;
    case 2: return len >= 1 ? len - 1 : 0;
    case 3: return len / 3;
    case 4:
    case 5: return len >= 2 ? len - 2 : 0;
    default: return 0;
    }
}
uint64_t elementsOfPrimitives(KQ_GFX_DRAW primitive, uint64_t p)
{
    // The reverse of primitivesOfRun for a single run, returning the fewest elements that give p
    // primitives: 2 of case 3 take 6, 2 of case 4 take 4. The result is 64-bit because 3 * p can
    // pass the 32-bit range.
    switch (int32_t(primitive))
    {
    case 0: return p;
    case 1: return 2 * p;
    case 2: return p + 1;
    case 3: return 3 * p;
    case 4:
    case 5: return p + 2;
    default: return 0;
    }
}
bool isRunPrimitive(KQ_GFX_DRAW primitive) { return int32_t(primitive) == 2 || int32_t(primitive) == 4 || int32_t(primitive) == 5; }
} // namespace

uint32_t kqCountPrimitives(KQ_GFX_DRAW primitive, uint32_t n, const uint32_t* runs, uint32_t runCount)
{
    if (n == 0)
        return 0;
    // Types outside strips and fans ignore run borders: runs of 4 and 5 elements of case 3 count
    // as 9 / 3 = 3 primitives, not 1 + 1.
    if (!isRunPrimitive(primitive))
        return primitivesOfRun(primitive, n);
    const Runs r(runs, runCount, n);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < r.count; ++i)
        sum += primitivesOfRun(primitive, r.counts[i]);
    // Saturates instead of truncating, so a sum just over 32 bits cannot come back as a small
    // count.
    return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(sum);
}

uint64_t kqElementsForPrimitives(KQ_GFX_DRAW primitive, uint32_t primitives, const uint32_t* runs, uint32_t runCount)
{
    if (primitives == 0)
        return 0;
    if (!isRunPrimitive(primitive))
        return elementsOfPrimitives(primitive, primitives);
    // Whole runs until the count is reached; a count past the runs asks for more than exist.
    uint64_t total = 0;
    // Example with triangle strips in runs {5, 4}: 4 primitives use up the first run (3
    // primitives, 5 elements), and the 1 left takes 3 more, so the answer is 8.
    for (uint32_t i = 0; i < runCount && runs; ++i)
    {
        const uint32_t has = primitivesOfRun(primitive, runs[i]);
        // Equality must stop here too. For 3 primitives from runs {5, 4} the answer is 5; going on
        // with 0 primitives left would add the 2 extra elements of a strip that is never begun.
        if (has >= primitives)
            return total + elementsOfPrimitives(primitive, primitives);
        primitives -= has;
        total += runs[i];
    }
    // Reached when there are no runs or they are used up. What is left is priced as one further
    // run, so with real runs the total exceeds their sum and drawFits can refuse it.
    return total + elementsOfPrimitives(primitive, primitives);
}

// ---- registration ----------------------------------------------------------------------

bool kqGeometryAttr::_preloadGeometry = false;

namespace
{
// "Sg/@preloadGeometry", false when absent (nothing written back).
void readPreloadGeometry()
{
    // Starts at false for the case without a registry, and is set back to false when getBool
    // fails, whatever that call left in it.
    bool preload = false;
    if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
        if (registry->getBool("Sg/@preloadGeometry", preload) != kSuccess)
            preload = false;
    kqGeometryAttr::_preloadGeometry = preload;
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqGeometryAttr, &readPreloadGeometry)
KQ_FIELDS(kqGeometryAttr)
{
    KQ_FIELD(_vertexBuffer);
    KQ_FIELD(_indexBuffer);
    KQ_FIELD(_offset);
    KQ_FIELD(_primitiveCount);
    // Both device arrays are declared uncounted and not persistent, in line with reset(), which
    // deletes or forgets them and never releases a reference.
    KQ_FIELD(_vertexArray).refCounted(false).persistent(false).reset(Core::kResetByReference).copy(Core::kCopyByReset);
    KQ_FIELD(_indexArray).refCounted(false).persistent(false).reset(Core::kResetByReference).copy(Core::kCopyByReset);
    KQ_FIELD(_isDynamic).persistent(false);
    KQ_STATIC_FIELD("_preloadGeometry", Core::kqBoolMetaField, &kqGeometryAttr::_preloadGeometry);
}

KQ_IMPLEMENT_CLASS(kqEdgeGeometryAttr)
KQ_FIELDS(kqEdgeGeometryAttr)
{
    KQ_FIELD(_geometry).construct(true).reconstruct(true).destruct(true);
}

KQ_OBJECT_LIST_ROWS(kqGeometryAttrList, kqGeometryAttr)
KQ_OBJECT_LIST_ROWS(kqEdgeGeometryAttrList, kqEdgeGeometryAttr)

// ---- accessors -------------------------------------------------------------------------

kqVertexFormat* kqGeometryAttr::getVertexFormat() const
{
    // An attached vertex buffer decides the answer even when its format is null; the device array
    // is asked only when there is no buffer.
    if (_vertexBuffer)
        return _vertexBuffer->_format;
    return _vertexArray ? _vertexArray->_format : nullptr;
}

Gfx::kqIndexFormat* kqGeometryAttr::getIndexFormat() const { return _indexBuffer ? _indexBuffer->_format : nullptr; }

// Type, run lengths, run count and element count must all come from the same source, because
// countAllPrimitives and drawFits combine them. Keep the same order of preference in each of these
// accessors.
KQ_GFX_DRAW kqGeometryAttr::getPrimitiveType() const
{
    if (_indexBuffer)
        return _indexBuffer->_primitiveType;
    if (_vertexBuffer)
        return _vertexBuffer->_primitiveType;
    return _vertexArray ? _vertexArray->_primitiveType : Gfx::kqDrawTriangles;
}

const uint32_t* kqGeometryAttr::getStripCounts() const
{
    if (_indexBuffer)
        return _indexBuffer->getRunCounts();
    if (_vertexBuffer)
        return _vertexBuffer->getRunCounts();
    return _vertexArray ? static_cast<const uint32_t*>(_vertexArray->_vertexCountArray) : nullptr;
}

uint32_t kqGeometryAttr::getStripCount() const
{
    if (_indexBuffer)
        return _indexBuffer->getRunCount();
    if (_vertexBuffer)
        return _vertexBuffer->getRunCount();
    // Without a count array the count is 0 to match the null from getStripCounts, and the counting
    // functions then treat the data as one run.
    return _vertexArray && _vertexArray->_vertexCountArray ? _vertexArray->_vertexCounts : 0;
}

uint32_t kqGeometryAttr::getStripLength(uint32_t strip) const
{
    const uint32_t* counts = getStripCounts();
    return counts && strip < getStripCount() ? counts[strip] : 0;
}

// Counts indices when there is an index buffer and vertices otherwise, so _offset is measured in
// the same unit.
uint32_t kqGeometryAttr::getElementCount() const
{
    if (_indexBuffer)
        return _indexBuffer->_indexCount;
    if (_vertexBuffer)
        return _vertexBuffer->_vertexCount;
    return _vertexArray ? _vertexArray->_vertexCount : 0;
}

uint32_t kqGeometryAttr::getIndexCount() const { return _indexBuffer ? _indexBuffer->_indexCount : 0; }
uint32_t kqGeometryAttr::getIndexStripCount() const { return _indexBuffer ? _indexBuffer->getRunCount() : 0; }

uint32_t kqGeometryAttr::countAllPrimitives() const
{
    return kqCountPrimitives(getPrimitiveType(), getElementCount(), getStripCounts(), getStripCount());
}

bool kqGeometryAttr::drawFits(uint32_t count) const
{
    // _offset plus what count primitives take, in 64 bits so that neither can wrap.
    const uint64_t need =
        uint64_t(_offset) + kqElementsForPrimitives(getPrimitiveType(), count, getStripCounts(), getStripCount());
    // The two upper limits exist because apply passes count and _offset to draw as int32_t.
    // Example: a strip of 4 elements with _offset 3 and count 2 needs 3 + 4 = 7, which is more
    // than 4, so it does not fit.
    return need <= getElementCount() && count <= 0x7FFFFFFFu && _offset <= 0x7FFFFFFFu;
}

// The count for 0 ignores _offset. A strip of 4 elements with _offset 1 still counts 2 primitives,
// which need 1 + 4 = 5 elements and are refused, so set _primitiveCount along with an offset.
uint32_t kqGeometryAttr::getPrimitiveCount() const { return _primitiveCount ? _primitiveCount : countAllPrimitives(); }

// ---- buffers ---------------------------------------------------------------------------

namespace
{
// A buffer in another platform's layout is converted where it is attached or read (on the
// thread that owns the data), so setup on the render thread never rewrites a shared buffer.
void convertToRunning(kqGeometryAttr* g)
{
    if (!g->_vertexBuffer || !g->_vertexBuffer->_format)
        return;
    Gfx::kqVertexFormatPlatform* part = g->_vertexBuffer->_format->_platformFormat;
    // A buffer already in the running layout is left untouched, which makes repeated calls cheap.
    // A format without a platform part goes on to conversion.
    if (part && part->getPlatform() == int32_t(Gfx::kqGetGfxPlatform()))
        return;
    // The result is not needed here: setupOn compares the layout again and does not draw a buffer
    // that is still in another one.
    g->convertToPlatform(int32_t(Gfx::kqGetGfxPlatform()));
}
} // namespace

void kqGeometryAttr::setBuffers(kqVertexBuffer* vertexBuffer, kqIndexBuffer* indexBuffer)
{
    // The new references are taken before the old ones are dropped because the same buffer may be
    // passed back in: setVertexBuffer hands over the current _indexBuffer, which could otherwise
    // be destroyed by its own release.
    Core::kqAddRefObject(vertexBuffer);
    Core::kqAddRefObject(indexBuffer);
    Core::kqReleaseObject(_vertexBuffer);
    Core::kqReleaseObject(_indexBuffer);
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    // Conversion comes before relinking because relinkIndexBuffer compares the index buffer with
    // the vertex buffer's _format and must see the one that conversion leaves.
    convertToRunning(this);
    relinkIndexBuffer();
}

void kqGeometryAttr::setVertexBuffer(kqVertexBuffer* vertexBuffer) { setBuffers(vertexBuffer, _indexBuffer); }
void kqGeometryAttr::setIndexBuffer(kqIndexBuffer* indexBuffer) { setBuffers(_vertexBuffer, indexBuffer); }

void kqGeometryAttr::setVertexArray(kqVertexArray* array, int32_t dynamic)
{
    // No reference is taken, so the array must outlive its use here. While it is set, setupOn
    // returns at once and makes no array of its own. Only the value 1 makes reset() forget the
    // array instead of deleting it.
    _vertexArray = array;
    _isDynamic = dynamic == 1;
}

kqResult kqGeometryAttr::lockIndices(kqIndexLock& lock, int32_t mode)
{
    // Once a device array exists the lock goes to it, and to the memory buffer before that. With
    // neither, the call fails and there is nothing to unlock.
    if (_indexArray)
        return _indexArray->platformLock(lock, mode);
    if (_indexBuffer)
        return _indexBuffer->lock(lock, mode);
    return kFailure;
}

void kqGeometryAttr::unlockIndices(kqIndexLock& lock)
{
    // Picks its target again from the current members, so the arrays must not be made or reset
    // between lock and unlock; otherwise the unlock would reach a different object than the lock
    // did.
    if (_indexArray)
        _indexArray->platformUnlock(lock);
    else if (_indexBuffer)
        _indexBuffer->unlock(lock);
}

kqResult kqGeometryAttr::lockVertices(kqVertexLock& lock, int32_t mode)
{
    // Same choice as for indices, with the same rule: no setup or reset() while the lock is held.
    if (_vertexArray)
        return _vertexArray->platformLock(lock, mode);
    if (_vertexBuffer)
        return _vertexBuffer->lock(lock, mode);
    return kFailure;
}

void kqGeometryAttr::unlockVertices(kqVertexLock& lock)
{
    if (_vertexArray)
        _vertexArray->platformUnlock(lock);
    else if (_vertexBuffer)
        _vertexBuffer->unlock(lock);
}

kqResult kqGeometryAttr::convertToPlatform(int32_t platform)
{
    if (!_vertexBuffer)
        return kFailure;
    Gfx::kqVertexFormatPlatform* part = Gfx::kqGetDefaultVertexFormatPlatform(platform);
    if (!part || _vertexBuffer->convertToPlatform(part) != kSuccess)
        return kFailure;
    // The vertex buffer has been converted by now, so a failure here leaves it in the new layout
    // while the index buffer did not follow.
    if (_indexBuffer && _indexBuffer->convertToPlatform(platform) != kSuccess)
        return kFailure;
    return kSuccess;
}

kqResult kqGeometryAttr::convertToFormat(kqVertexFormat* format)
{
    if (!format)
        return kFailure;
    // Only the platform is taken from format; its elements are not compared with or applied to the
    // vertex buffer.
    return convertToPlatform(format->_platformFormat ? format->_platformFormat->getPlatform() : int32_t(format->_platform));
}

// ---- in-place edits --------------------------------------------------------------------

void kqGeometryAttr::transform(const kqMatrix44f& matrix)
{
    if (!_vertexBuffer || !_vertexBuffer->_format ||
        _vertexBuffer->_format->findElement(Gfx::KQ_VERTEX_USAGE_BLENDINDICES, 0))
        return;
    kqVertexLock lock;
    if (_vertexBuffer->lock(lock, kqVertexLock::kReadWrite) != kSuccess || !lock._data)
        return;
    Gfx::kqVertexIterator it = lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0);
    const Gfx::kqVertexIterator end = lock.end(Gfx::KQ_VERTEX_USAGE_POSITION, 0);
    // A null pointer means there is no such element, and the loop is then skipped. The fourth
    // component is read and written back unchanged, since only x, y and z go through the matrix.
    for (; it._pointer && it != end; it.next())
    {
        kqVec4f v;
        it.read(v);
        kqVec3f p{v.x, v.y, v.z};
        matrix.transformPoints(&p, &p, 1);
        v.x = p.x, v.y = p.y, v.z = p.z;
        it.write(v);
    }
    kqMatrix44f inverse = Math::kqMatrix44fIdentity;
    // Directions need the inverse transpose to stay perpendicular under uneven scaling. With x
    // scaled by 2, the surface direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0)
    // becomes (0.5, 1, 0); their dot product is 1 - 1 = 0.
    inverse.invert(matrix);
    kqMatrix44f normal;
    normal.transpose(inverse);
    for (uint32_t usage : {uint32_t(Gfx::KQ_VERTEX_USAGE_NORMAL), uint32_t(Gfx::KQ_VERTEX_USAGE_BINORMAL),
                           uint32_t(Gfx::KQ_VERTEX_USAGE_TANGENT)})
    {
        Gfx::kqVertexIterator n = lock.begin(usage, 0);
        const Gfx::kqVertexIterator nEnd = lock.end(usage, 0);
        for (; n._pointer && n != nEnd; n.next())
        {
            kqVec4f v;
            n.read(v);
            kqVec3f d{v.x, v.y, v.z};
            normal.transformVectors(&d, &d, 1);
            const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
            // Brings the vector back to unit length after scaling. Below a length of about 0.0007
            // it is stored as it is, which avoids dividing by zero.
            if (squared > 5e-7f)
            {
                const float s = 1.0f / std::sqrt(squared);
                d.x *= s, d.y *= s, d.z *= s;
            }
            n.write(kqVec4f{d.x, d.y, d.z, 1.0f});
        }
    }
    _vertexBuffer->unlock(lock);
}

namespace
{
// Every vertex of an index lock, run by run: visit(address of its first slot).
template <class Visit> void walkIndices(const kqIndexLock& l, Visit visit)
{
    uint8_t* at = l._base;
    for (uint32_t r = 0; r < l._runCount && at; ++r)
    {
        at += l._headerSize;
        for (uint32_t v = 0; v < l._runCounts[r]; ++v, at += uint64_t(l._slotsPerVertex) * l._width)
            visit(at);
        if (l._restart && r + 1 < l._runCount)
            at += l._width;
    }
}
} // namespace

void kqGeometryAttr::relinkIndexBuffer()
{
    // Formats are compared by pointer, so an equal format in another object still causes a
    // rebuild.
    if (!_indexBuffer || !_vertexBuffer || _indexBuffer->_vertexFormat == _vertexBuffer->_format)
    {
        // The indices can stay, but existing device arrays may stem from buffers attached earlier,
        // so they are dropped here as well.
        reset();
        return;
    }
    kqIndexBuffer* fresh = kqIndexBuffer::instantiateFromPool(_indexBuffer->getMemoryPool());
    if (!fresh)
        return;
    // The new buffer keeps the old runs, index format and primitive type and differs in the vertex
    // format it is laid out for. Equal runs are what lets both walks below pair entries by
    // position.
    if (fresh->allocateData(fresh->configureStreams(_indexBuffer->getRunCounts(), _indexBuffer->getRunCount(),
                                                    _indexBuffer->_format, _indexBuffer->_primitiveType,
                                                    _vertexBuffer->_format)) != kSuccess)
    {
        fresh->release();
        return;
    }
    kqIndexLock from, to;
    if (_indexBuffer->lock(from, kqIndexLock::kRead) != kSuccess)
    {
        fresh->release();
        return;
    }
    if (fresh->lock(to, kqIndexLock::kWrite) != kSuccess)
    {
        // The source is already locked at this point, so it has to be unlocked before leaving. On
        // each failure path the old index buffer stays attached.
        _indexBuffer->unlock(from);
        fresh->release();
        return;
    }
    // walkIndices follows one lock at a time, so the target addresses are collected first and then
    // matched with the source entries through k.
    std::vector<uint8_t*> targets;
    targets.reserve(fresh->_indexCount);
    walkIndices(to, [&](uint8_t* at) { targets.push_back(at); });
    size_t k = 0;
    walkIndices(from, [&](uint8_t* at) {
        if (k >= targets.size())
            return;
        const uint32_t v = from.read(at);
        // The two layouts may differ in slots per vertex. The value is read from the first source
        // slot and repeated in each target slot: index 7 with two target slots is written as 7, 7.
        for (uint32_t s = 0; s < to._slotsPerVertex; ++s)
            to.write(targets[k] + uint64_t(s) * to._width, v);
        ++k;
    });
    _indexBuffer->unlock(from);
    fresh->unlock(to);
    Core::kqReleaseObject(_indexBuffer);
    // No further reference is added here, as the one from creation passes to the member.
    _indexBuffer = fresh; // the creation reference
    reset();
}

kqResult kqGeometryAttr::deindex()
{
    if (!_indexBuffer)
        return kSuccess;
    if (_indexBuffer->_indexCount == 0 || !_vertexBuffer || !_vertexBuffer->_format)
    {
        // There is nothing to expand, so the index buffer is just dropped and the accessors go
        // over to the vertex buffer.
        Core::kqReleaseObject(_indexBuffer);
        _indexBuffer = nullptr;
        reset();
        return kSuccess;
    }
    kqVertexFormat* format = _vertexBuffer->_format;
    const uint32_t vertexCount = _vertexBuffer->_vertexCount;
    kqIndexLock indices;
    if (_indexBuffer->lock(indices, kqIndexLock::kRead) != kSuccess)
        return kFailure;
    // order[k] is the old vertex that becomes new vertex k. Indices 0, 1, 2, 2, 1, 3 give six
    // vertices, with old vertices 1 and 2 stored twice.
    std::vector<uint32_t> order;
    order.reserve(_indexBuffer->_indexCount);
    walkIndices(indices, [&](uint8_t* at) { order.push_back(indices.read(at)); });
    _indexBuffer->unlock(indices);
    // An index past the vertices would copy from outside the vertex data: nothing changes.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] >= vertexCount)
        {
            kqReportHandler::reportError("kqGeometryAttr::deindex: index %u (entry %zu) is past the %u vertices; "
                                         "the geometry is kept indexed",
                                         order[i], i, vertexCount);
            return kFailure;
        }
    kqVertexBuffer* fresh = kqVertexBuffer::instantiateFromPool(_vertexBuffer->getMemoryPool());
    if (!fresh)
        return kFailure;
    // Runs and primitive type come from the index buffer, because it defined what was drawn; the
    // vertex format stays the same.
    if (fresh->allocateData(fresh->configureStreams(_indexBuffer->getRunCounts(), _indexBuffer->getRunCount(), format,
                                                    _indexBuffer->_primitiveType)) != kSuccess)
    {
        fresh->release();
        return kFailure;
    }
    kqVertexLock src, dst;
    if (_vertexBuffer->lock(src, kqVertexLock::kRead) != kSuccess || !src._data)
    {
        fresh->release();
        return kFailure;
    }
    if (fresh->lock(dst, kqVertexLock::kWrite) != kSuccess || !dst._data)
    {
        _vertexBuffer->unlock(src);
        fresh->release();
        return kFailure;
    }
    // Vertex by vertex, every stream's bytes: each element keeps its stored size and form.
    const uint32_t streams = format->getStreamCount() ? format->getStreamCount() : 1;
    const uint32_t newCount = uint32_t(order.size());
    for (uint32_t s = 0; s < streams; ++s)
    {
        const uint32_t stride = format->getStreamStride(s);
        // A stream's start depends on the number of vertices, so the source uses the old count and
        // the target the new one. With a stride of 12 and order[3] = 2, bytes 24 to 35 of the
        // source stream go to bytes 36 to 47 of the target.
        const uint8_t* from = src._data + format->getStreamBase(s, vertexCount);
        uint8_t* to = dst._data + format->getStreamBase(s, newCount);
        for (uint32_t k = 0; k < newCount; ++k)
            std::memcpy(to + uint64_t(k) * stride, from + uint64_t(order[k]) * stride, stride);
    }
    if (const uint32_t pack = format->getPackDataSize())
    {
        // The pack data lies behind the vertex data, whose size changes with the vertex count, so
        // its place is worked out for each buffer from that buffer's own runs.
        const uint64_t oldAt = format->getDataSize(_vertexBuffer->getRunCounts(), _vertexBuffer->getRunCount(),
                                                   _vertexBuffer->_primitiveType);
        const uint64_t newAt =
            format->getDataSize(fresh->getRunCounts(), fresh->getRunCount(), fresh->_primitiveType);
        std::memcpy(dst._data + newAt, src._data + oldAt, pack);
    }
    // Both locks end before the old buffer is released, because src points into it. The members
    // change only now, after the last step that can fail.
    fresh->unlock(dst);
    _vertexBuffer->unlock(src);
    Core::kqReleaseObject(_vertexBuffer);
    _vertexBuffer = fresh;
    Core::kqReleaseObject(_indexBuffer);
    _indexBuffer = nullptr;
    reset();
    return kSuccess;
}

// ---- device ----------------------------------------------------------------------------

bool kqGeometryAttr::callingThreadHoldsDevice(Gfx::kqBaseVisualContext* device)
{
    auto* platform = dynamic_cast<Gfx::kqPlatformVisualContext*>(device);
    // A missing context has to be refused before the comparison, or null could match a thread that
    // has no current context.
    if (!platform || !platform->_eaglContext)
        return false;
    return vxg::currentContext() == static_cast<vxg::Context*>(platform->_eaglContext);
}

void kqGeometryAttr::setup(Gfx::kqVisualContext* context) { setupOn(context); }

void kqGeometryAttr::setupOn(Gfx::kqBaseVisualContext* context)
{
    // An existing array makes this a no-op, which is why apply can call setup for each draw. It
    // also keeps a handed-in array from being replaced.
    if (_vertexArray || !context || !_vertexBuffer || _vertexBuffer->_vertexCount == 0 || !_vertexBuffer->_format)
        return;
    // Conversion happened at attach or read; a buffer still in another layout is not drawn.
    Gfx::kqVertexFormatPlatform* part = _vertexBuffer->_format->_platformFormat;
    if (!part || part->getPlatform() != int32_t(Gfx::kqGetGfxPlatform()))
    {
        reportOnce(gReportedFormat, "kqGeometryAttr::setup: a vertex buffer in the layout of platform %u is not "
                                    "drawn here (platform %u)",
                   part ? uint32_t(part->getPlatform()) : 0u, uint32_t(Gfx::kqGetGfxPlatform()));
        return;
    }
    // Here indices first meet the vertices they name.
    const uint32_t vertexCount = _vertexBuffer->_vertexCount;
    // Runs before any device object is made, so a geometry with an index outside its vertices is
    // left without arrays and apply stops at its null check.
    if (_indexBuffer && _indexBuffer->check("a geometry's index buffer", &vertexCount) != kSuccess)
        return;
    _vertexArray = context->createVertexArrayFromData(_vertexBuffer->getRunCounts(), _vertexBuffer->getRunCount(),
                                                      _vertexBuffer->_format, _vertexBuffer->_primitiveType, 0);
    if (!_vertexArray)
        return;
    // This array was made here, so reset() has to delete it, even if an earlier one was handed in.
    _isDynamic = false;
    _vertexArray->setBuffer(_vertexBuffer);
    if (_indexBuffer)
    {
        _indexArray = context->createIndexArrayFromData(_indexBuffer->getRunCounts(), _indexBuffer->getRunCount(),
                                                        _indexBuffer->_format, _indexBuffer->_primitiveType,
                                                        _vertexBuffer->_format);
        if (_indexArray)
            _indexArray->setBuffer(_indexBuffer);
    }
}

void kqGeometryAttr::apply(Gfx::kqVisualContext* context)
{
    setup(context);
    if (!_vertexArray || !context)
        return;
    const KQ_GFX_DRAW primitive = getPrimitiveType();
    const uint32_t count = getPrimitiveCount();
    // Data too short for one primitive, such as a strip of one vertex, ends here quietly and is
    // not reported as a refused draw.
    if (count == 0)
        return;
    if (!drawFits(count))
    {
        reportOnce(gReportedOffset, "kqGeometryAttr::apply: a draw from element %u past the %u elements is refused",
                   _offset, getElementCount());
        return;
    }
    context->setVertexArray(_vertexArray);
    context->setIndexArray(_indexArray);
    // The casts keep their values because drawFits has limited both numbers to 0x7FFFFFFF.
    context->draw(primitive, int32_t(count), int32_t(_offset));
    // Unbinding leaves the context without pointers to these uncounted arrays, which a later
    // reset() may delete.
    context->setIndexArray(nullptr);
    context->setVertexArray(nullptr);
}

void kqGeometryAttr::reset()
{
    Gfx::kqBaseVisualContext* device = Gfx::kqBaseVisualContext::getCurrent();
    if (device)
    {
        // A handed-in vertex array is only forgotten, as its owner deletes it. There is no such
        // test for the index array, because setVertexArray hands in vertex arrays only.
        if (_vertexArray && !_isDynamic)
            device->deleteVertexArray(_vertexArray);
        if (_indexArray)
            device->deleteIndexArray(_indexArray);
    }
    // Cleared with or without a device. The null vertex array is what allows setupOn to build
    // again.
    _vertexArray = nullptr;
    _indexArray = nullptr;
}

void kqGeometryAttr::userRelease()
{
    reset();
    kqDrawableAttr::userRelease();
}

void kqGeometryAttr::finishRead()
{
    kqDrawableAttr::finishRead();
    // The reading thread owns the buffers it just read: convert them here, not on the render thread.
    convertToRunning(this);
    // Must come before the preload below, since relinking ends in reset() and would throw away
    // arrays that were just made.
    relinkIndexBuffer();
    // Device objects are made only by the thread that holds the device; otherwise the
    // first apply makes them.
    Gfx::kqBaseVisualContext* device = Gfx::kqBaseVisualContext::getCurrent();
    // All three conditions are needed: a current device alone does not mean that this thread holds
    // its context.
    if (_preloadGeometry && device && callingThreadHoldsDevice(device))
        setupOn(device);
}

} // namespace Vyx::Attrs
