// The platform parts of vertex formats: the GL parts (this device's and the desktop one)
// build one element record per element with its GL type, count and unpack matrix; the
// console and desktop-DirectX parts change element types and streams for data converted
// for them and describe each element in a small record of their own.
#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

namespace
{
constexpr uint32_t kGlByte = 0x1400, kGlUnsignedByte = 0x1401, kGlShort = 0x1402, kGlFloat = 0x1406;
// 64 elements and the end marker, in step with kMaxElements of the layout code, which refuses
// longer tables.
constexpr uint32_t kMaxTable = 65;

// The GL type and count of an element type; false for types GL cannot take.
bool glTypeOf(uint32_t type, uint32_t& glType, uint32_t& count)
{
    // On false neither output is written, which is why attachToFormat sets the record's type and
    // size to 0 before calling. Whether values are normalized is not passed on: UBYTE4 and UBYTE4N
    // give the same type and count.
    const kqVertexTypeInfo* info = kqGetVertexTypeInfo(type);
    switch (type)
    {
    case KQ_VERTEX_TYPE_FLOAT1:
    case KQ_VERTEX_TYPE_FLOAT2:
    case KQ_VERTEX_TYPE_FLOAT3:
    case KQ_VERTEX_TYPE_FLOAT4: glType = kGlFloat, count = info ? uint32_t(info->componentCount) : 0; return true;
    case KQ_VERTEX_TYPE_UBYTE4N_COLOR:
    case KQ_VERTEX_TYPE_UBYTE4:
    case KQ_VERTEX_TYPE_UBYTE4N: glType = kGlUnsignedByte, count = 4; return true;
    case KQ_VERTEX_TYPE_BYTE4:
    case KQ_VERTEX_TYPE_BYTE4N: glType = kGlByte, count = 4; return true;
    case KQ_VERTEX_TYPE_SHORT2:
    case KQ_VERTEX_TYPE_SHORT4:
    case KQ_VERTEX_TYPE_SHORT2N:
    case KQ_VERTEX_TYPE_SHORT3N:
    case KQ_VERTEX_TYPE_SHORT4N:
    case KQ_VERTEX_TYPE_SHORT3: glType = kGlShort, count = info ? uint32_t(info->componentCount) : 0; return true;
    default: return false;
    }
}

kqResult allocatePlatformData(kqVertexFormat* format, size_t bytes, uint32_t alignment)
{
    // The former records are dropped even if the allocation then fails. A request for 0 bytes
    // succeeds without a block, so callers must not touch the block of a format without elements.
    format->_platformData.freeBlock();
    format->_platformData.setPoolIndex(Core::kqObjectPoolIndex(format->getMemoryPool()));
    return bytes == 0 ? kSuccess : format->_platformData.allocate(uint32_t(bytes), alignment);
}

struct Retype
{
    uint8_t from, to;
};

// Copies the table, changes types, moves elements into stream 0 (all, or all but tangents
// and binormals) and lays the table out again when asked.
kqResult retype(kqVertexFormat* format, const Retype* changes, size_t changeCount, bool toStream0, bool keepTangents,
                bool tangentsLast, bool relayout, bool align)
{
    // The new table is put together in a local copy, because layout frees the format's element
    // block before it copies from the table it is given.
    const kqVertexElement* e = format->getElements();
    const uint32_t n = format->getElementCount();
    // No element table means nothing to change and counts as success. A table too long for the
    // local copy fails before the format is touched.
    if (!e || n + 1 > kMaxTable)
        return e ? kFailure : kSuccess;
    kqVertexElement table[kMaxTable];
    uint32_t k = 0;
    auto isTangent = [](const kqVertexElement& x) {
        return x._usage == KQ_VERTEX_USAGE_TANGENT || x._usage == KQ_VERTEX_USAGE_BINORMAL;
    };
    // With tangentsLast the first pass takes the other elements and the second the tangents and
    // binormals, each in their former order: position, tangent, normal becomes position, normal,
    // tangent. Otherwise one pass copies the table in order.
    for (int pass = 0; pass < (tangentsLast ? 2 : 1); ++pass)
        for (uint32_t i = 0; i < n; ++i)
        {
            if (tangentsLast && isTangent(e[i]) != (pass == 1))
                continue;
            kqVertexElement x = e[i];
            // The first matching entry is applied and the search ends, so a new type is not looked
            // up again and changes cannot chain.
            for (size_t c = 0; c < changeCount; ++c)
                if (x._type == changes[c].from)
                {
                    x._type = changes[c].to;
                    break;
                }
            // keepTangents leaves tangents and binormals in the stream they came from, while the
            // rest goes to stream 0.
            if (toStream0 && !(keepTangents && isTangent(x)))
                x._stream = 0;
            table[k++] = x;
        }
    table[k] = kqVertexElement{};
    table[k]._type = KQ_VERTEX_TYPE_UNUSED;
    // Needed when streams merge or the order changes, as offsets, strides and pack offsets then
    // have to be worked out anew.
    if (relayout)
        return format->layout(table, align);
    // The copy fits the old block, since the passes copy each element once and k equals n. Offsets
    // and strides stay as they were, so this path suits only changes between types of equal size.
    std::memcpy(format->getElements(), table, (k + 1) * sizeof(kqVertexElement));
    format->computeHashCode();
    return kSuccess;
}

// One small record per element (stream, offset, type, usage) for the DirectX-like parts.
kqResult buildDeclaration(kqVertexFormat* format)
{
    // Must run after retype, so that the records carry the changed types and the new offsets.
    const kqVertexElement* e = format->getElements();
    const uint32_t n = format->getElementCount();
    if (allocatePlatformData(format, n * sizeof(kqVertexElementWin32), 4) != kSuccess)
        return kFailure;
    auto* d = static_cast<kqVertexElementWin32*>(format->_platformData._block);
    for (uint32_t i = 0; i < n; ++i)
        d[i] = kqVertexElementWin32{e[i]._stream, e[i]._offset, e[i]._type, 0, e[i]._usage, e[i]._usageIndex};
    return kSuccess;
}
} // namespace

// ---- the GL parts ----------------------------------------------------------------------

#define KQ_GL_PART(X)                                                                                        \
    kqResult X::attachToFormat(kqVertexFormat* format) const                                                 \
    {                                                                                                        \
        const kqVertexElement* e = format->getElements();                                                    \
        const uint32_t n = format->getElementCount();                                                        \
        if (allocatePlatformData(format, n * sizeof(kqVertexElementZorva), 16) != kSuccess)                  \
            return kFailure;                                                                                 \
        auto* r = static_cast<kqVertexElementZorva*>(format->_platformData._block);                         \
        kqResult result = kSuccess;                                                                          \
        for (uint32_t i = 0; i < n; ++i)                                                                     \
        {                                                                                                    \
            r[i]._type = 0, r[i]._size = 0;                                                                  \
            r[i]._scaleOffset = Math::kqMatrix44fIdentity;                                                   \
            if (!glTypeOf(e[i]._type, r[i]._type, r[i]._size))                                               \
            {                                                                                                \
                Core::kqReportHandler::reportError("vertex format: element %u's type %u has no GL form", i,  \
                                                   e[i]._type);                                              \
                result = kFailure;                                                                           \
            }                                                                                                \
            if (e[i]._packType != KQ_VERTEX_PACKTYPE_DEFAULT && e[i]._usage != KQ_VERTEX_USAGE_POSITION &&   \
                e[i]._usage != KQ_VERTEX_USAGE_TEXCOORD)                                                     \
            {                                                                                                \
                Core::kqReportHandler::reportError("vertex format: element %u of usage %u is packed; only "  \
                                                   "positions and texture coordinates may be",               \
                                                   i, e[i]._usage);                                          \
                result = kFailure;                                                                           \
            }                                                                                                \
        }                                                                                                    \
        return result;                                                                                       \
    }                                                                                                        \
    kqResult X::detachFromFormat(kqVertexFormat*) const { return kSuccess; }                                 \
    kqResult X::setupBuffer(const kqVertexFormat* format, void* data, unsigned int* counts,                  \
                            unsigned int runCount, KQ_GFX_DRAW primitive) const                              \
    {                                                                                                        \
        return kqSetupGlElementRecords(format, data, counts, runCount, primitive);                           \
    }                                                                                                        \
    kqResult X::platformConvert(const kqVertexFormat* format, void* dst, void*, const kqVertexFormat*,       \
                                unsigned int* counts, unsigned int runCount, KQ_GFX_DRAW primitive) const    \
    {                                                                                                        \
        return setupBuffer(format, dst, counts, runCount, primitive);                                        \
    }

// The unpack matrix of every packed element: its scale on the diagonal. A shift of 32 or
// more is refused (its scale would be 1/0) and leaves that record as it was.
kqResult kqSetupGlElementRecords(const kqVertexFormat* format, void* data, unsigned int* counts,
                                 unsigned int runCount, KQ_GFX_DRAW primitive)
{
    const kqVertexElement* e = format ? format->getElements() : nullptr;
    const uint32_t n = format ? format->getElementCount() : 0;
    // Nothing to set up is a success, including a null format. Elements without a complete set of
    // records, which attachToFormat allocates, are a failure.
    if (!e || !format->_platformData._block || format->_platformData._size < n * sizeof(kqVertexElementZorva))
        return n == 0 ? kSuccess : kFailure;
    auto* r = static_cast<kqVertexElementZorva*>(format->_platformData._block);
    kqResult result = kSuccess;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Unpacked elements keep the identity matrix they were given on attaching.
        if (e[i]._packType == KQ_VERTEX_PACKTYPE_DEFAULT)
            continue;
        float scale = 1.0f;
        // Only fixed-point elements read a word from the data; another pack type keeps scale 1 and
        // ends up with the identity.
        if (e[i]._packType == KQ_VERTEX_PACKTYPE_FIXEDPOINT &&
            !format->getElementScale(&e[i], data, counts, runCount, primitive, scale))
        {
            // The failure is remembered and the loop goes on, so the remaining elements still get
            // their matrices.
            result = kFailure;
            continue;
        }
        Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
        // Only x, y and z are scaled; the last diagonal entry stays 1, so w passes through
        // unchanged. A shift of 10 puts 1/1024 in the three places.
        m.m[0] = m.m[5] = m.m[10] = scale;
        // The record belongs to the format, not to the data, so it holds the scale of the data
        // last set up with this format.
        r[i]._scaleOffset = m;
    }
    return result;
}

KQ_GL_PART(kqVertexFormatZorva)
KQ_GL_PART(kqVertexFormatOsx)
#undef KQ_GL_PART

// ---- the other platforms' parts --------------------------------------------------------

kqResult kqVertexFormatPS3::attachToFormat(kqVertexFormat* format) const
{
    // The entries match the type as it was on entry, so the order of the three does not matter.
    static const Retype changes[] = {{KQ_VERTEX_TYPE_DEC3N, KQ_VERTEX_TYPE_DEC3N_S11_11_10},
                                     {KQ_VERTEX_TYPE_UBYTE4, KQ_VERTEX_TYPE_UBYTE4_ENDIAN},
                                     {KQ_VERTEX_TYPE_UBYTE4N_COLOR, KQ_VERTEX_TYPE_UBYTE4N_COLOR_RGBA}};
    // Only a format with a stream table is laid out again, to merge its streams into stream 0. One
    // without a table has a single stream already, and its types are changed in place.
    if (retype(format, changes, 3, true, false, false, format->getStreamCount() > 0, true) != kSuccess)
        return kFailure;
    // Fetched after retype, because a new layout replaces the element block and an earlier pointer
    // would dangle.
    const kqVertexElement* e = format->getElements();
    const uint32_t n = format->getElementCount();
    if (allocatePlatformData(format, n * sizeof(kqVertexElementPS3), 4) != kSuccess)
        return kFailure;
    auto* d = static_cast<kqVertexElementPS3*>(format->_platformData._block);
    for (uint32_t i = 0; i < n; ++i)
        d[i] = kqVertexElementPS3{e[i]._type, e[i]._freq, uint8_t(i), uint8_t(e[i]._offset)};
    return kSuccess;
}
kqResult kqVertexFormatPS3::detachFromFormat(kqVertexFormat* format) const
{
    static const Retype changes[] = {{KQ_VERTEX_TYPE_UBYTE4N_COLOR_RGBA, KQ_VERTEX_TYPE_UBYTE4N_COLOR},
                                     {KQ_VERTEX_TYPE_UBYTE4_ENDIAN, KQ_VERTEX_TYPE_UBYTE4}};
    // Changes types in place and leaves the merged stream as it is. DEC3N_S11_11_10 has no entry
    // here and stays in the format; the Win32 part turns it into DEC3N when it attaches. The
    // platform data is not freed here, since setPlatform does that after detaching.
    return retype(format, changes, 2, false, false, false, false, true);
}

kqResult kqVertexFormatWii::attachToFormat(kqVertexFormat* format) const
{
    // The console's attribute descriptors: the element records as they are.
    const uint32_t n = format->getElementCount();
    // Elements and layout stay unchanged. The n leaves out the end marker, so readers of this
    // block need the element count from the format.
    if (allocatePlatformData(format, n * sizeof(kqVertexElement), 4) != kSuccess)
        return kFailure;
    if (n)
        std::memcpy(format->_platformData._block, format->getElements(), n * sizeof(kqVertexElement));
    return kSuccess;
}
kqResult kqVertexFormatWii::detachFromFormat(kqVertexFormat* format) const
{
    static const Retype changes[] = {{KQ_VERTEX_TYPE_UBYTE4N_COLOR_RGBA, KQ_VERTEX_TYPE_UBYTE4N_COLOR}};
    // Moves all elements to stream 0 and lays them out without padding: three 2-byte components
    // followed by a 4-byte one give offsets 0 and 6 and a vertex size of 10.
    return retype(format, changes, 1, true, false, false, true, false);
}
uint64_t kqVertexFormatWii::getPlatformDataSize(const kqVertexFormat* format, const uint32_t* counts,
                                                uint32_t runCount, KQ_GFX_DRAW) const
{
    if (runCount == 0 || !counts)
        return 32;
    uint64_t size = 0;
    // Runs of 3 and 2 vertices of 12 bytes take 36 + 4 + 24 = 64 bytes, the gap standing only
    // between runs.
    for (uint32_t i = 0; i < runCount; ++i)
        size += uint64_t(counts[i]) * format->_vertexSize + (i + 1 < runCount ? 4 : 0);
    // Rounds to a multiple of 32 and leaves at least 36 bytes behind the vertices: 64 becomes 131
    // / 32 * 32 = 128.
    return (size + 67) / 32 * 32;
}

// Wii vertex data lies run after run, with a 4-byte gap after every run but the last; a
// vertex holds its streams side by side (_vertexSize bytes), as the data size counts it.
// The iterator walks one run as a segment, and its advance function steps over the gap
// (and over empty runs) into the next.
namespace
{
// getPlatformDataSize writes the same gap as a literal 4, so both must change together.
constexpr uint32_t kWiiRunGap = 4;

// Called with the pointer just past the current run. With counts 2, 0, 3 and 12-byte vertices it
// starts at 24, moves to 28 for the empty run and to 32 for the third, where it stops with 3
// vertices remaining. When no run is left, _remaining is not changed.
void advanceWiiRun(kqVertexIterator* it)
{
    while (it->_runsLeft > 0)
    {
        // The gap is added before the count is read, so an empty run moves the pointer by 4 bytes
        // too, as the size and end calculations assume.
        it->_pointer += kWiiRunGap;
        const uint32_t count = *it->_runs++;
        --it->_runsLeft;
        if (count != 0)
        {
            it->_remaining = count;
            return;
        }
    }
}

// The element's place within a vertex, its streams side by side.
uint64_t wiiElementOffset(const kqVertexFormat* format, const kqVertexElement* e)
{
    // With strides 12 and 8, an element at offset 4 of stream 1 lies at byte 16 of the vertex.
    uint64_t offset = e->_offset;
    for (uint32_t s = 0; s < e->_stream && s < format->getStreamCount(); ++s)
        offset += format->getStreamStride(s);
    return offset;
}
} // namespace

bool kqVertexFormatWii::getPlatformIteratorBegin(const kqVertexFormat* format, const kqVertexElement* e,
                                                 const kqVertexLock* lock, kqVertexIterator* it) const
{
    if (!format || !e || !lock || !lock->_data || !it)
        return false;
    it->_pointer = lock->_data + wiiElementOffset(format, e);
    // The step is the whole vertex and not the element's own stream stride, because the streams
    // lie side by side here.
    it->_stride = format->_vertexSize;
    it->_remaining = 0;
    it->_advance = advanceWiiRun;
    it->_runs = lock->_runCounts;
    it->_runsLeft = lock->_runCounts ? lock->_runCount : 0;
    uint32_t first = lock->_vertexCount; // a lock without runs holds one
    // The first run is taken out here without a gap, since none stands before it; advanceWiiRun
    // then sees only the runs that follow.
    if (it->_runsLeft > 0)
        first = *it->_runs++, --it->_runsLeft;
    // An empty first run is skipped at once, so the iterator starts on a real vertex. If all runs
    // are empty, _remaining stays 0.
    if (first != 0)
        it->_remaining = first;
    else
        advanceWiiRun(it);
    return true;
}

bool kqVertexFormatWii::getPlatformIteratorEnd(const kqVertexFormat* format, const kqVertexElement* e,
                                               const kqVertexLock* lock, kqVertexIterator* it) const
{
    if (!format || !e || !lock || !lock->_data || !it)
        return false;
    uint64_t bytes = 0;
    const uint32_t runs = lock->_runCounts ? lock->_runCount : 0;
    // Adds up runs and gaps just as the walk does, so the result is the address the begin iterator
    // reaches after its last vertex. For counts 2, 0, 3 and 12-byte vertices that is 24 + 4 + 0 +
    // 4 + 36 = 68. A differing gap rule would let a loop run past the end.
    for (uint32_t r = 0; r < runs; ++r)
        bytes += uint64_t(lock->_runCounts[r]) * format->_vertexSize + (r + 1 < runs ? kWiiRunGap : 0);
    if (runs == 0)
        bytes = uint64_t(lock->_vertexCount) * format->_vertexSize;
    *it = kqVertexIterator{};
    it->_pointer = lock->_data + bytes + wiiElementOffset(format, e);
    it->_stride = format->_vertexSize;
    return true;
}

kqResult kqVertexFormatWiiIndexed::createSoftwareBlendedFormat(kqVertexFormat*) const
{
    // Indexed attributes are blended by the console kernels: no separate format.
    return kSuccess;
}

kqResult kqVertexFormatWin32::attachToFormat(kqVertexFormat* format) const
{
    static const Retype changes[] = {{KQ_VERTEX_TYPE_UBYTE4N_COLOR, KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB},
                                     {KQ_VERTEX_TYPE_DEC3N_S11_11_10, KQ_VERTEX_TYPE_DEC3N}};
    // Tangents and binormals keep their streams and move to the end of the table, the rest goes to
    // stream 0. The new order shifts offsets even in a single stream, so the layout is always
    // redone.
    if (retype(format, changes, 2, true, true, true, true, true) != kSuccess)
        return kFailure;
    return buildDeclaration(format);
}
kqResult kqVertexFormatWin32::detachFromFormat(kqVertexFormat* format) const
{
    static const Retype changes[] = {{KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB, KQ_VERTEX_TYPE_UBYTE4N_COLOR}};
    // Restores only the colour type, in place; the element order, the merged streams and a
    // converted DEC3N stay as attaching left them.
    return retype(format, changes, 1, false, false, false, false, true);
}

kqResult kqVertexFormatXenon::attachToFormat(kqVertexFormat* format) const
{
    static const Retype changes[] = {{KQ_VERTEX_TYPE_UBYTE4N_COLOR, KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB}};
    // As on PS3, a new layout is made only when there are streams to merge; here tangents go to
    // stream 0 with the rest.
    if (retype(format, changes, 1, true, false, false, format->getStreamCount() > 0, true) != kSuccess)
        return kFailure;
    return buildDeclaration(format);
}
kqResult kqVertexFormatXenon::detachFromFormat(kqVertexFormat* format) const
{
    static const Retype changes[] = {{KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB, KQ_VERTEX_TYPE_UBYTE4N_COLOR}};
    // Undoes the one type change of attaching; elements moved to stream 0 stay there.
    return retype(format, changes, 1, false, false, false, false, true);
}

} // namespace Vyx::Gfx
