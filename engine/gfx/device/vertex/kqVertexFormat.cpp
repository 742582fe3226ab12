// Vertex formats: the layout of an element table into streams, offsets and pack words, the
// byte sizes and addresses derived from it, the platform part's attach and detach, and the
// checks of a format read from a file.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/system/kqHash.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

namespace
{
// Shared by all formats and consulted only in layout and setPlatform. A chooser installed later
// therefore reaches an existing format at its next layout or change of platform.
kqVertexBlenderChooser gChooser = nullptr;
// The most elements a table may hold: pack offsets are 8 bits, 4 bytes each.
constexpr uint32_t kMaxElements = 64;
// The widest stride a stored format may have: past the last 16-bit offset and its element.
constexpr uint32_t kMaxStride = 0x10000u + 16u;

// Works for alignments that are not powers of two: 10 to a multiple of 4 is 13 / 4 * 4 = 12. An
// alignment of 0 or 1 returns the value as it is, which also avoids dividing by zero.
uint64_t roundUp(uint64_t v, uint64_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// Three components of 4 bytes give 12. A type without an encoding counts as 0 bytes.
uint32_t elementBytes(const kqVertexElement& e)
{
    const kqVertexTypeInfo* info = kqGetVertexTypeInfo(e._type);
    return info ? uint32_t(info->componentCount) * uint32_t(info->componentSize) : 0;
}

// Number of elements before the end marker within a block of size bytes; false when the
// block holds no end marker.
bool countElements(const void* block, uint32_t size, uint32_t& count)
{
    const auto* e = static_cast<const kqVertexElement*>(block);
    // A null block holds no elements, and a partial element at the end of the block is dropped by
    // the division, so the scan stays inside the block even when its size came from a file.
    const uint32_t n = block ? size / uint32_t(sizeof(kqVertexElement)) : 0;
    for (uint32_t i = 0; i < n; ++i)
        if (e[i]._type == KQ_VERTEX_TYPE_UNUSED)
        {
            count = i;
            return true;
        }
    // count is left unwritten here, so a caller that uses it after a false answer must have set it
    // first.
    return false;
}

// Gives a memory reference a new block of size bytes, filled from bytes, or left for the caller to
// fill when bytes is null. The old block is freed first, so bytes must not point into it, and a
// failed allocation leaves the reference without its former content. Size 0 just empties the
// reference and succeeds.
kqResult replaceBlock(kqMemoryRefValue& m, const void* bytes, size_t size, Core::kqMemoryPool* pool)
{
    m.freeBlock();
    m.setPoolIndex(Core::kqObjectPoolIndex(pool));
    if (size == 0)
        return kSuccess;
    if (m.allocate(uint32_t(size), 4) != kSuccess)
        return kFailure;
    if (bytes)
        std::memcpy(m._block, bytes, size);
    return kSuccess;
}

// Tells by platform number whether _platformData holds kqVertexElementZorva records; other parts
// store records of other types there, so the block must not be cast before this test.
bool isGlPart(const kqVertexFormatPlatform* part)
{
    return part && (part->getPlatform() == kqPlatformZorva || part->getPlatform() == kqPlatformOsx);
}
} // namespace

void kqSetVertexBlenderChooser(kqVertexBlenderChooser chooser) { gChooser = chooser; }

const kqVertexTypeInfo* kqGetVertexTypeInfo(uint32_t type)
{
    // The range test must come before the table is indexed, since the type may be any number from
    // a file.
    if (type >= KQ_VERTEX_TYPE_MAX || type == KQ_VERTEX_TYPE_UNUSED)
        return nullptr;
    const kqVertexTypeInfo* info = &kqGetVertexTypeTable()[type];
    // A table row counts as an encoding only when it has both functions; callers treat the null
    // answer as an unsupported type.
    return info->pack && info->unpack ? info : nullptr;
}

// ---- layout ----------------------------------------------------------------------------

kqVertexFormat* kqVertexFormat::create(const kqVertexElement* table)
{
    // The reference returned belongs to the caller: createSoftwareBlendedFormat stores it without
    // adding another. When the table is refused, the half-built object is released here.
    auto* format = kqVertexFormat::instantiateFromPool(Core::kqGetMemoryPool(kqGeometryObjectPoolId));
    if (!format)
        return nullptr;
    if (format->setElements(table) != kSuccess)
    {
        format->release();
        return nullptr;
    }
    return format;
}

kqResult kqVertexFormat::setElements(const kqVertexElement* table) { return layout(table, true); }

// Checks the table, copies it with its end marker, then gives offsets one stream at a time, so
// elements of different streams may be mixed in the table. With align set, an element starts at a
// multiple of its component size. The table is checked before the old blocks go, so a refused type
// or length leaves the format as it was; failures after that do not.
kqResult kqVertexFormat::layout(const kqVertexElement* table, bool align)
{
    kqInstallDefaultVertexPackData();
    if (!table)
        return kFailure;
    uint32_t n = 0;
    // The bound lets the entry after the 64th element be read: a table of 64 elements stops there
    // at its marker with n = 64, while a 65th element makes n = 65 and is refused below.
    while (n <= kMaxElements && table[n]._type != KQ_VERTEX_TYPE_UNUSED)
    {
        if (!kqGetVertexTypeInfo(table[n]._type))
        {
            Core::kqReportHandler::reportError("vertex format: element %u has type %u, which has no encoding", n,
                                               table[n]._type);
            return kFailure;
        }
        ++n;
    }
    if (n > kMaxElements)
    {
        Core::kqReportHandler::reportError("vertex format: an element table of more than %u elements", kMaxElements);
        return kFailure;
    }
    // S is the highest stream number used. When it is 0 no stream table is made and _vertexSize
    // serves as the stride; otherwise streams 0 to S all get an entry, and one without elements
    // has stride 0.
    uint32_t S = 0;
    for (uint32_t i = 0; i < n; ++i)
        S = table[i]._stream > S ? table[i]._stream : S;
    // The n + 1 takes the end marker along, which getElements and getElementCount need to accept
    // the block. The table passed in must not be this format's own element block, because that
    // block is freed here.
    if (replaceBlock(_elements, table, (n + 1) * sizeof(kqVertexElement), getMemoryPool()) != kSuccess ||
        replaceBlock(_streams, nullptr, S > 0 ? (S + 1) * sizeof(kqVertexStream) : 0, getMemoryPool()) != kSuccess)
        return kFailure;
    auto* e = static_cast<kqVertexElement*>(_elements._block);
    auto* streams = static_cast<kqVertexStream*>(_streams._block);
    uint64_t vertexSize = 0;
    uint32_t P = 0;
    for (uint32_t s = 0; s <= S; ++s)
    {
        // d is the next free byte of the stream's vertex, c the widest component met in it so far.
        uint32_t d = 0, c = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            if (e[i]._stream != s)
                continue;
            if (e[i]._packType == KQ_VERTEX_PACKTYPE_FIXEDPOINT)
            {
                // Pack words are numbered stream by stream, and in table order within a stream. At
                // most 64 elements of 4 bytes put the last word at 252, which still fits the 8-bit
                // offset.
                e[i]._packDataOffset = uint8_t(P);
                P += 4;
            }
            const kqVertexTypeInfo* info = kqGetVertexTypeInfo(e[i]._type);
            const uint32_t z = uint32_t(info->componentSize), count = uint32_t(info->componentCount);
            // An element of three 2-byte components followed by a 4-byte one: the first ends at 6,
            // the second moves up to 8 and ends at 12. Without align it would stay at 6.
            if (align)
                d = uint32_t(roundUp(d, z));
            // _offset has 16 bits, so a larger start would be cut off silently by the cast below.
            if (d > 0xFFFFu)
            {
                Core::kqReportHandler::reportError("vertex format: element %u lies past 65535 bytes", i);
                return kFailure;
            }
            e[i]._offset = uint16_t(d);
            c = z > c ? z : c;
            d += count * z;
        }
        // Rounding to the widest component keeps the next vertex aligned too: an end at 14 with c
        // = 4 gives a stride of 16. A stream without elements has c = 0 and keeps stride 0.
        const uint32_t stride = align && c ? uint32_t(roundUp(d, c)) : d;
        if (S > 0)
            streams[s]._stride = stride;
        vertexSize += stride;
    }
    _vertexSize = uint32_t(vertexSize);
    if (_platformFormat)
        _platformFormat->createSoftwareBlendedFormat(this);
    kqVertexBlender* blender = gChooser ? gChooser(this) : nullptr;
    // The new blender is referenced before the old one is released, because the chooser may return
    // the same object and releasing first could destroy it.
    Core::kqAddRefObject(blender);
    Core::kqReleaseObject(_blender);
    _blender = blender;
    // Must follow the loop above, since the offsets and pack offsets written there are among the
    // hashed bytes.
    computeHashCode();
    return kSuccess;
}

void kqVertexFormat::computeHashCode()
{
    // Hashes the whole element block, end marker included. Stream strides and platform data are
    // not part of it, so code that edits elements in place has to call this again, as the platform
    // parts do.
    _hashCode = Core::kqFnv1aHash32(_elements._block, _elements._block ? int(_elements._size) : 0,
                                    Core::kFnv1aBasis32);
}

// Moves the format from one platform part to another: the old part undoes its changes to the
// elements, its data is dropped, then the new part makes its own. A null part returns the format
// to the default platform. The format keeps a reference to its part, and the old one is released
// only after the new one is accepted, because a refusal needs it again.
kqResult kqVertexFormat::setPlatform(kqVertexFormatPlatform* part)
{
    if (part == _platformFormat)
        return kSuccess;
    kqVertexFormatPlatform* old = _platformFormat;
    // Detaching may rebuild the software-blended companion through layout, which is why the
    // companion is released after this step and not before it.
    if (old && old->detachFromFormat(this) != kSuccess)
        return kFailure;
    _platformData.freeBlock();
    Core::kqReleaseObject(_softwareBlendedFormat);
    _softwareBlendedFormat = nullptr;
    if (part && part->attachToFormat(this) != kSuccess)
    {
        // The old part's state is built again, so a refused part changes nothing.
        _platformData.freeBlock();
        if (old)
        {
            old->attachToFormat(this);
            old->createSoftwareBlendedFormat(this);
        }
        return kFailure;
    }
    Core::kqAddRefObject(part);
    _platformFormat = part;
    _platform = KQ_GFX_PLATFORM(part ? part->getPlatform() : kqPlatformDefault);
    Core::kqReleaseObject(old);
    // Comes after _platformFormat is set, because createSoftwareBlendedFormat reads that field to
    // give the companion the same part.
    if (part)
        part->createSoftwareBlendedFormat(this);
    kqVertexBlender* blender = gChooser ? gChooser(this) : nullptr;
    Core::kqAddRefObject(blender);
    Core::kqReleaseObject(_blender);
    _blender = blender;
    return kSuccess;
}

void kqVertexFormat::adoptPlatformPart()
{
    // Covers a format that knows its platform number but has no part yet. The part is only
    // referenced and attachToFormat is not run, so elements and platform data stay as they were
    // stored.
    if (!_platformFormat && _platform != kqPlatformDefault)
    {
        _platformFormat = kqGetDefaultVertexFormatPlatform(_platform);
        Core::kqAddRefObject(_platformFormat);
    }
}

void kqVertexFormat::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    // Has to run before check, which tests the size of the GL records only when the format has a
    // GL part.
    adoptPlatformPart();
    // After a refusal the lookups find no end marker, so getElements answers null and
    // getElementCount 0, and loops over the format do nothing.
    if (fromFile && check("a vertex format read from a file") != kSuccess)
    {
        // Refused: nothing of the layout is left to walk.
        _elements.freeBlock();
        _streams.freeBlock();
        _platformData.freeBlock();
        _vertexSize = 0;
        _hashCode = 0;
    }
    // A hash of 0 stands for one not yet computed, both for a stored zero and for the refusal
    // above.
    if (fromFile && _hashCode == 0)
        computeHashCode();
}

// ---- lookups ---------------------------------------------------------------------------

const kqVertexElement* kqVertexFormat::getElements() const
{
    uint32_t n;
    // Null means that no end marker lies within the block, so a caller holding a pointer may walk
    // to the marker without passing the block's end.
    return countElements(_elements._block, _elements._size, n) ? static_cast<const kqVertexElement*>(_elements._block)
                                                                 : nullptr;
}
kqVertexElement* kqVertexFormat::getElements()
{
    return const_cast<kqVertexElement*>(static_cast<const kqVertexFormat*>(this)->getElements());
}

uint32_t kqVertexFormat::getElementCount() const
{
    uint32_t n = 0;
    return countElements(_elements._block, _elements._size, n) ? n : 0;
}

const kqVertexElement* kqVertexFormat::findElement(uint32_t usage, uint32_t usageIndex) const
{
    const kqVertexElement* e = getElements();
    // With duplicate usage pairs the first in table order wins. A null table goes with a count of
    // 0, so the loop never reads it.
    for (uint32_t i = 0, n = getElementCount(); i < n; ++i)
        if (e[i]._usage == usage && e[i]._usageIndex == usageIndex)
            return &e[i];
    return nullptr;
}

uint32_t kqVertexFormat::getStreamCount() const
{
    // 0 does not mean a format without data: it marks the single-stream form, whose one stride is
    // _vertexSize.
    return _streams._block ? _streams._size / uint32_t(sizeof(kqVertexStream)) : 0;
}

uint32_t kqVertexFormat::getStreamStride(uint32_t stream) const
{
    if (getStreamCount() == 0)
        return stream == 0 ? _vertexSize : 0;
    return stream < getStreamCount() ? static_cast<const kqVertexStream*>(_streams._block)[stream]._stride : 0;
}

uint32_t kqVertexFormat::getStreamAlignment() const
{
    // The format's own part decides, then the default platform's part, and 4 bytes when neither
    // exists.
    if (_platformFormat)
        return _platformFormat->getStreamAlignment();
    if (const kqVertexFormatPlatform* part = kqGetDefaultVertexFormatPlatform(kqPlatformDefault))
        return part->getStreamAlignment();
    return 4;
}

// Streams lie one after the other, each earlier one rounded up to the stream alignment. With
// strides 12 and 8, 5 vertices and an alignment of 16, stream 0 takes 60 bytes and stream 1 starts
// at 64. The vertex count must be that of the whole block, not of one run.
uint64_t kqVertexFormat::getStreamBase(uint32_t stream, uint32_t vertexCount) const
{
    uint64_t base = 0;
    const uint32_t alignment = getStreamAlignment();
    for (uint32_t s = 0; s < stream && s < getStreamCount(); ++s)
        base += roundUp(uint64_t(vertexCount) * getStreamStride(s), alignment);
    return base;
}

// ---- sizes and addresses ---------------------------------------------------------------

uint64_t kqVertexFormatPlatform::getPlatformDataSize(const kqVertexFormat* format, const uint32_t* counts,
                                                    uint32_t runCount, KQ_GFX_DRAW) const
{
    // The total is kept in 64 bits so that adding 32-bit run counts does not wrap. Null counts
    // give a size of 0.
    uint64_t T = 0;
    for (uint32_t i = 0; counts && i < runCount; ++i)
        T += counts[i];
    const uint32_t streams = format->getStreamCount();
    if (streams == 0)
        return T * format->_vertexSize;
    uint64_t size = 0;
    // Here the last stream is rounded as well: strides 12 and 8 with 5 vertices and an alignment
    // of 16 make 64 + 48 = 112 bytes. A single stream returns above without rounding.
    for (uint32_t s = 0; s < streams; ++s)
        size += roundUp(T * format->getStreamStride(s), format->getStreamAlignment());
    return size;
}

uint64_t kqVertexFormat::getDataSize(const uint32_t* counts, uint32_t runCount, KQ_GFX_DRAW primitive) const
{
    // A part may count more than the vertices, as the Wii part does with gaps between runs, so
    // sizes must be asked for here and not worked out by callers.
    if (_platformFormat)
        return _platformFormat->getPlatformDataSize(this, counts, runCount, primitive);
    // Without a part the base rule, whose alignment falls back to the default part's.
    uint64_t T = 0;
    for (uint32_t i = 0; counts && i < runCount; ++i)
        T += counts[i];
    if (getStreamCount() == 0)
        return T * _vertexSize;
    uint64_t size = 0;
    for (uint32_t s = 0; s < getStreamCount(); ++s)
        size += roundUp(T * getStreamStride(s), getStreamAlignment());
    return size;
}

uint8_t* kqVertexFormatPlatform::getElementAddress(const kqVertexFormat* format, const kqVertexElement* e,
                                                   uint32_t vertex, void* data, uint32_t total) const
{
    if (!e || !data)
        return nullptr;
    // total fixes where the later streams begin, so it must match the block. If stream 1 starts at
    // 64 with stride 8, vertex 2 of an element at offset 4 lies at 64 + 16 + 4 = 84. The vertex
    // index is not compared with total.
    return static_cast<uint8_t*>(data) + format->getStreamBase(e->_stream, total) +
           uint64_t(vertex) * format->getStreamStride(e->_stream) + e->_offset;
}

uint8_t* kqVertexFormat::getElementAddress(const kqVertexElement* e, uint32_t vertex, void* data,
                                           uint32_t total) const
{
    if (_platformFormat)
        return _platformFormat->getElementAddress(this, e, vertex, data, total);
    if (!e || !data)
        return nullptr;
    return static_cast<uint8_t*>(data) + getStreamBase(e->_stream, total) + uint64_t(vertex) * getStreamStride(e->_stream) +
           e->_offset;
}

uint32_t kqVertexFormat::getPackDataSize() const
{
    uint32_t size = 0;
    const kqVertexElement* e = getElements();
    for (uint32_t i = 0, n = getElementCount(); i < n; ++i)
        size += e[i]._packType == KQ_VERTEX_PACKTYPE_FIXEDPOINT ? 4 : 0;
    return size;
}

uint8_t* kqVertexFormat::getPackWordAddress(const kqVertexElement* e, void* data, const uint32_t* counts,
                                             uint32_t runCount, KQ_GFX_DRAW primitive) const
{
    // Only fixed-point elements have a word (the block holds no others).
    if (!e || !data || e->_packType != KQ_VERTEX_PACKTYPE_FIXEDPOINT)
        return nullptr;
    // The pack words follow directly after the vertex data, so the counts and primitive must be
    // those the block was filled with; others would point into the vertices or past the word.
    return static_cast<uint8_t*>(data) + getDataSize(counts, runCount, primitive) + e->_packDataOffset;
}

// Turns the shift in the pack word into the factor that unpacks stored values: a shift of 12 gives
// 1/4096. An element without a word succeeds with scale 1, and a refused shift leaves the scale at
// 1 and returns false.
bool kqVertexFormat::getElementScale(const kqVertexElement* e, const void* data, const uint32_t* counts,
                                     uint32_t runCount, KQ_GFX_DRAW primitive, float& scale) const
{
    scale = 1.0f;
    const uint8_t* word = getPackWordAddress(e, const_cast<void*>(data), counts, runCount, primitive);
    if (!word)
        return true;
    uint32_t w;
    // Copied by bytes because the data of a single stream may end at an address that is not a
    // multiple of 4.
    std::memcpy(&w, word, 4);
    const uint32_t s = w & 0xFFu;
    if (s >= 32)
    {
        Core::kqReportHandler::reportError("vertex format: pack shift %u of element usage %u/%u is refused (at most 31)",
                                           s, e->_usage, e->_usageIndex);
        return false;
    }
    scale = std::ldexp(1.0f, -int(s));
    return true;
}

const Math::kqMatrix44f* kqVertexFormat::getPackMatrix(uint32_t elementIndex) const
{
    // The record must lie wholly inside the block before it is read. Its matrix is the identity
    // after attaching, until kqSetupGlElementRecords writes a packed element's scale.
    if (!isGlPart(_platformFormat) || elementIndex >= getElementCount() || !_platformData._block ||
        uint64_t(elementIndex + 1) * sizeof(kqVertexElementZorva) > _platformData._size)
        return nullptr;
    return &static_cast<const kqVertexElementZorva*>(_platformData._block)[elementIndex]._scaleOffset;
}

int32_t kqVertexFormat::findVertexType(bool isSigned, bool normalized, bool integer, bool whole, int32_t count,
                                       int32_t size)
{
    // Types with the same six traits cannot be told apart here; the lowest number is returned.
    for (uint32_t t = 0; t < KQ_VERTEX_TYPE_MAX; ++t)
    {
        const kqVertexTypeInfo* info = kqGetVertexTypeInfo(t);
        if (info && info->isSigned == isSigned && info->isNormalized == normalized && info->isInteger == integer &&
            info->isNativeType == whole && info->componentCount == count && info->componentSize == size)
            return int32_t(t);
    }
    return KQ_VERTEX_TYPE_MAX;
}

uint32_t kqVertexFormat::getVertexCountForPrimitives(uint32_t n, KQ_GFX_DRAW primitive)
{
    // Lists need whole sets of vertices, while strips and fans share them: 10 triangles take 30
    // vertices as a list and 12 as a strip or fan. Values without a case give 0.
    switch (int32_t(primitive))
    {
    case 0: return n;
    case 1: return 2 * n;
    case 2: return n + 1;
    case 3: return 3 * n;
    case 4:
    case 5: return n + 2;
    default: return 0;
    }
}

// ---- element statistics and the default pack rule -----------------------------------------

void kqVertexFormat::getElementRange(uint32_t usage, uint32_t usageIndex, const void* data,
                                     const kqVertexFormat* format, const uint32_t* counts, uint32_t runCount,
                                     KQ_GFX_DRAW primitive, Math::kqVec4f& minimum, Math::kqVec4f& maximum)
{
    // The limits start inverted so that the first value read replaces both. When nothing is read
    // they are returned inverted, which calculateDefaultPackData recognises by the FLT_MAX.
    float lo[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, hi[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    const kqVertexElement* e = format ? format->findElement(usage, usageIndex) : nullptr;
    float scale = 1.0f;
    if (e && data && format->getElementScale(e, data, counts, runCount, primitive, scale))
    {
        // A temporary lock over the caller's data lets the ordinary iterators do the walking, so a
        // platform's own run layout is followed here too. The casts drop const only to fill its
        // fields; the loop just reads.
        kqVertexLock lock;
        lock._format = const_cast<kqVertexFormat*>(format);
        lock._runCounts = const_cast<uint32_t*>(counts);
        lock._runCount = runCount;
        lock._data = static_cast<uint8_t*>(const_cast<void*>(data));
        lock._primitiveType = primitive;
        uint64_t T = 0;
        for (uint32_t i = 0; counts && i < runCount; ++i)
            T += counts[i];
        lock._vertexCount = uint32_t(T);
        for (kqVertexIterator it = lock.beginElement(e), stop = lock.endElement(e); it != stop; it.next())
        {
            Math::kqVec4f v;
            it.read(v);
            // Scaling turns stored values into real ones, so the range can be compared between
            // formats with different packing.
            const float c[4] = {v.x * scale, v.y * scale, v.z * scale, v.w * scale};
            for (int k = 0; k < 4; ++k)
            {
                lo[k] = c[k] < lo[k] ? c[k] : lo[k];
                hi[k] = c[k] > hi[k] ? c[k] : hi[k];
            }
        }
    }
    minimum = Math::kqVec4f{lo[0], lo[1], lo[2], lo[3]};
    maximum = Math::kqVec4f{hi[0], hi[1], hi[2], hi[3]};
}

// Chooses the largest shift that leaves room for the whole-number bits of the element's greatest
// magnitude, and writes it to the pack word. The range is read from src through srcFormat, the
// word goes to dst in this format. For a signed 2-byte position reaching 20, the halving 20, 10,
// 5, 2, 1 gives bits = 5 and a shift of 16 - 5 - 1 = 10; 20 is then stored as 20480.
uint32_t kqVertexFormat::calculateDefaultPackData(const kqVertexElement* e, const void* src, void* dst,
                                                  const kqVertexFormat* srcFormat, const uint32_t* counts,
                                                  uint32_t runCount, KQ_GFX_DRAW primitive) const
{
    // For an element that is not fixed-point the result is its pack type, not a shift, and nothing
    // is written.
    if (!e || e->_packType != KQ_VERTEX_PACKTYPE_FIXEDPOINT)
        return e ? e->_packType : 0;
    const kqVertexTypeInfo* info = kqGetVertexTypeInfo(e->_type);
    if (!info)
        return 0;
    int32_t bits = 1;
    // Normals skip the scan and keep one whole-number bit, so a signed 2-byte normal gets shift
    // 14.
    if (e->_usage != KQ_VERTEX_USAGE_NORMAL)
    {
        Math::kqVec4f mn, mx;
        getElementRange(e->_usage, e->_usageIndex, src, srcFormat, counts, runCount, primitive, mn, mx);
        const float lo[4] = {mn.x, mn.y, mn.z, mn.w}, hi[4] = {mx.x, mx.y, mx.z, mx.w};
        float smallest = FLT_MAX, largest = -FLT_MAX;
        for (int32_t k = 0; k < info->componentCount && k < 4; ++k)
        {
            smallest = lo[k] < smallest ? lo[k] : smallest;
            largest = hi[k] > largest ? hi[k] : largest;
        }
        double m = std::fabs(double(smallest)) > std::fabs(double(largest)) ? std::fabs(double(smallest))
                                                                             : std::fabs(double(largest));
        // Positions below 16 are treated as reaching 16, so a small mesh reaching 3 gets the same
        // 5 bits as one reaching 20.
        if (e->_usage == KQ_VERTEX_USAGE_POSITION && m < 16)
            m = 16;
        // A magnitude of FLT_MAX means that no value was read, and bits stays 1. Without this test
        // an empty source would count up to 128 bits.
        if (!(std::fabs(m - double(FLT_MAX)) <= 5e-7) && m > 1)
        {
            double k = std::floor(m);
            while (k > 1)
            {
                k = std::floor(k / 2);
                ++bits;
            }
        }
    }
    const int32_t shift = info->componentSize * 8 - bits - (info->isSigned ? 1 : 0);
    // A null dst gives no word, and the shift is still returned, so the function can be used just
    // to compute it.
    if (uint8_t* word = getPackWordAddress(e, dst, counts, runCount, primitive))
    {
        const uint32_t w = uint32_t(shift);
        std::memcpy(word, &w, 4);
    }
    return uint32_t(shift);
}

namespace
{
kqResult defaultPackData(const kqVertexFormat* format, const kqVertexElement* e, void* src, void* dst,
                         const kqVertexFormat* srcFormat, unsigned int* counts, unsigned int runCount,
                         KQ_GFX_DRAW primitive)
{
    if (!format)
        return kFailure;
    format->calculateDefaultPackData(e, src, dst, srcFormat, counts, runCount, primitive);
    return kSuccess;
}
} // namespace

void kqInstallDefaultVertexPackData()
{
    static bool installed = false;
    if (!installed)
    {
        installed = true;
        kqSetVertexPackDataFunction(&defaultPackData);
    }
}

// ---- software-blended formats ----------------------------------------------------------

kqResult kqVertexFormatPlatform::createSoftwareBlendedFormat(kqVertexFormat* format) const
{
    // Builds the format's companion for vertices blended in software: the same elements without
    // blend indices and weights. A format that has neither succeeds at once without a companion.
    const kqVertexElement* e = format->getElements();
    const uint32_t n = format->getElementCount();
    bool blended = false;
    for (uint32_t i = 0; i < n; ++i)
        blended |= e[i]._usage == KQ_VERTEX_USAGE_BLENDINDICES || e[i]._usage == KQ_VERTEX_USAGE_BLENDWEIGHTS;
    if (!blended)
        return kSuccess;
    kqVertexElement table[kMaxElements + 1];
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (e[i]._usage != KQ_VERTEX_USAGE_BLENDINDICES && e[i]._usage != KQ_VERTEX_USAGE_BLENDWEIGHTS)
            table[k++] = e[i];
    // The marker's other fields are set as well, because the hash covers the marker and must not
    // depend on leftover stack bytes.
    table[k] = kqVertexElement{};
    table[k]._type = KQ_VERTEX_TYPE_UNUSED;
    // create works out new offsets, so the gaps left by the removed elements close up.
    kqVertexFormat* made = kqVertexFormat::create(table);
    if (!made)
        return kFailure;
    // This calls createSoftwareBlendedFormat for the companion in turn; the recursion stops there
    // because the companion has no blend elements.
    made->setPlatform(format->_platformFormat);
    Core::kqReleaseObject(format->_softwareBlendedFormat);
    // The reference from create passes to the format here, so none is added.
    format->_softwareBlendedFormat = made;
    return kSuccess;
}

// ---- checks of formats read from files ---------------------------------------------------

kqResult kqVertexFormat::check(const char* where) const
{
    // Tests a stored layout before other code relies on it. The order matters: the end marker
    // limits the element loop, the stream count limits the stride lookups, and an element's stream
    // number is proved before its stride is used.
    uint32_t n = 0;
    if (!countElements(_elements._block, _elements._size, n))
    {
        Core::kqReportHandler::reportError("%s: its element table (%u bytes) holds no end marker (type 44)", where,
                                           _elements._block ? _elements._size : 0);
        return kFailure;
    }
    const auto* e = static_cast<const kqVertexElement*>(_elements._block);
    const uint32_t streams = getStreamCount();
    // Streams are numbered in 8 bits and elements sit at 16-bit offsets: larger strides or
    // more streams only make sizes that pass 64 bits.
    if (streams > 256 || (streams == 0 && _vertexSize > kMaxStride))
    {
        Core::kqReportHandler::reportError("%s: %u streams, vertex size %u (at most 256 streams of %u bytes)", where,
                                           streams, _vertexSize, kMaxStride);
        return kFailure;
    }
    for (uint32_t s = 0; s < streams; ++s)
        if (getStreamStride(s) > kMaxStride)
        {
            Core::kqReportHandler::reportError("%s: stream %u has stride %u (at most %u)", where, s, getStreamStride(s),
                                               kMaxStride);
            return kFailure;
        }
    // Added up in 64 bits so that the sum cannot wrap round to a matching value. A single-stream
    // format has nothing to compare, as _vertexSize is its stride.
    uint64_t sum = 0;
    for (uint32_t s = 0; s < streams; ++s)
        sum += getStreamStride(s);
    if (streams > 0 && sum != _vertexSize)
    {
        Core::kqReportHandler::reportError("%s: vertex size %u is not the sum %llu of its %u stream strides", where,
                                           _vertexSize, static_cast<unsigned long long>(sum), streams);
        return kFailure;
    }
    const uint32_t packBytes = getPackDataSize();
    for (uint32_t i = 0; i < n; ++i)
    {
        if (e[i]._type >= KQ_VERTEX_TYPE_MAX || !kqGetVertexTypeInfo(e[i]._type))
        {
            Core::kqReportHandler::reportError("%s: element %u has type %u (types are below 52, 44 ends the table)",
                                               where, i, e[i]._type);
            return kFailure;
        }
        // No stream table means one stream, so stream 0 is valid and stream 1 is not.
        if (e[i]._stream >= (streams ? streams : 1))
        {
            Core::kqReportHandler::reportError("%s: element %u is in stream %u of %u", where, i, e[i]._stream,
                                               streams ? streams : 1);
            return kFailure;
        }
        const uint32_t stride = getStreamStride(e[i]._stream);
        // An element at offset 12 with 4 bytes just fits a stride of 16; with 8 bytes it ends at
        // 20 and is refused.
        if (uint32_t(e[i]._offset) + elementBytes(e[i]) > stride)
        {
            Core::kqReportHandler::reportError("%s: element %u at offset %u with %u bytes passes its stride %u", where,
                                               i, e[i]._offset, elementBytes(e[i]), stride);
            return kFailure;
        }
        // Two fixed-point elements make 8 pack bytes, so a word may start no later than 4.
        if (e[i]._packType == KQ_VERTEX_PACKTYPE_FIXEDPOINT && uint32_t(e[i]._packDataOffset) + 4 > packBytes)
        {
            Core::kqReportHandler::reportError("%s: element %u has its pack word at %u of %u pack bytes", where, i,
                                               e[i]._packDataOffset, packBytes);
            return kFailure;
        }
    }
    // getPackMatrix and the GL set-up index the records by element number, so there must be one
    // for each element.
    if (isGlPart(_platformFormat) && uint64_t(n) * sizeof(kqVertexElementZorva) > (_platformData._block ? _platformData._size : 0))
    {
        Core::kqReportHandler::reportError("%s: %u element records need %llu bytes of platform data, it has %u", where,
                                           n, static_cast<unsigned long long>(uint64_t(n) * sizeof(kqVertexElementZorva)),
                                           _platformData._block ? _platformData._size : 0);
        return kFailure;
    }
    return kSuccess;
}

} // namespace Vyx::Gfx
