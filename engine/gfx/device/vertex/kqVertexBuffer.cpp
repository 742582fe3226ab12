// Vertex buffers: runs and format, the data block (vertex data, then the pack words),
// locks, conversion to another platform part, and the byte order of stored buffers.
#include <cmath>
#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

namespace
{
// The size configureStreams returns for a refused layout. createStreams passes it on to
// allocateData, where the block limit turns it into a failure, so no separate error path is
// needed.
constexpr uint64_t kTooLarge = ~uint64_t(0);

bool isBigEndianPlatform(int32_t platform)
{
    return platform == kqPlatformWii || platform == kqPlatformXenon || platform == kqPlatformPS3;
}

// A zeroed block of the geometry data pool holding at least 4 bytes; null when the size is
// past what a block can hold or the pool is out of memory.
void* allocateGeometryBlock(uint64_t size, uint32_t alignment, uint32_t& allocated)
{
    // The limit is tested on the 64-bit size, before the cast below narrows it to 32 bits; a huge
    // size would otherwise wrap to a small block.
    if (size > kqGeometryMaxBlockSize)
        return nullptr;
    // An empty buffer still gets 4 bytes, so a null block can only mean failure and not a size of
    // zero.
    allocated = uint32_t(size < 4 ? 4 : size);
    void* block =
        Core::kqMemoryPool::allocateAligned(Core::kqGetMemoryPool(kqGeometryDataPoolId), allocated, alignment);
    if (block)
        std::memset(block, 0, allocated);
    return block;
}

// A copy of a format for another part: the same table, streams, sizes and platform data.
kqVertexFormat* cloneFormat(const kqVertexFormat* from)
{
    // The tables are copied in depth while the platform part, the software format and the blender
    // are shared by reference. convertToPlatform can therefore change the clone's platform without
    // touching the format that the buffer still uses.
    auto* to = kqVertexFormat::instantiateFromPool(from->getMemoryPool());
    if (!to)
        return nullptr;
    auto copy = [&](kqMemoryRefValue& dst, const kqMemoryRefValue& src, uint32_t alignment) {
        dst.setPoolIndex(Core::kqObjectPoolIndex(from->getMemoryPool()));
        // An empty source is a success and leaves the copy without a block.
        if (!src._block || src._size == 0)
            return true;
        if (dst.allocate(src._size, alignment) != kSuccess)
            return false;
        std::memcpy(dst._block, src._block, src._size);
        return true;
    };
    if (!copy(to->_elements, from->_elements, 4) || !copy(to->_streams, from->_streams, 4) ||
        !copy(to->_platformData, from->_platformData, 16))
    {
        to->release();
        return nullptr;
    }
    to->_vertexSize = from->_vertexSize;
    to->_platform = from->_platform;
    to->_dynamic = from->_dynamic;
    to->_hashCode = from->_hashCode;
    to->_platformFormat = from->_platformFormat;
    // The clone needs its own reference to each shared object, because it holds the same pointers
    // as the source format.
    Core::kqAddRefObject(to->_platformFormat);
    to->_softwareBlendedFormat = from->_softwareBlendedFormat;
    Core::kqAddRefObject(to->_softwareBlendedFormat);
    to->_blender = from->_blender;
    Core::kqAddRefObject(to->_blender);
    return to;
}

// Gives 255 for 1 byte and 65535 for 2. Four bytes are handled apart because shifting a 32-bit
// value by 32 is undefined.
uint32_t fullScale(uint32_t bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1; }
} // namespace

// ---- configuration and data --------------------------------------------------------------

kqVertexBuffer* kqVertexBuffer::create(uint32_t vertexCount, kqVertexFormat* format, KQ_GFX_DRAW primitive)
{
    return createStreams(&vertexCount, 1, format, primitive);
}

kqVertexBuffer* kqVertexBuffer::createStreams(const uint32_t* counts, uint32_t runCount, kqVertexFormat* format,
                                              KQ_GFX_DRAW primitive)
{
    // Without a format no size is known: the buffer would name its vertices over a 4-byte block.
    if (!format)
    {
        Core::kqReportHandler::reportError("kqVertexBuffer::createStreams: no vertex format; no buffer is made");
        return nullptr;
    }
    auto* buffer = kqVertexBuffer::instantiateFromPool(Core::kqGetMemoryPool(kqGeometryObjectPoolId));
    if (!buffer)
        return nullptr;
    // The order matters: configuring sets the format, run counts and primitive type that
    // allocateData reads for the alignment and for the platform part's set-up.
    const uint64_t size = buffer->configureStreams(counts, runCount, format, primitive);
    if (buffer->allocateData(size) != kSuccess)
    {
        buffer->release();
        return nullptr;
    }
    return buffer;
}

// Sets the runs, the format and the primitive type, and returns the bytes that the vertices and
// pack words need. It leaves the data block alone, so the caller has to follow with allocateData.
// A refused layout returns before any member has changed.
uint64_t kqVertexBuffer::configureStreams(const uint32_t* counts, uint32_t runCount, kqVertexFormat* format,
                                          KQ_GFX_DRAW primitive)
{
    uint64_t total = 0;
    for (uint32_t i = 0; counts && i < runCount; ++i)
        total += counts[i];
    // The sum is kept in 64 bits, so run counts that add up past 32 bits are caught here instead
    // of wrapping into a small vertex count.
    if (total > 0xFFFFFFFFull || uint64_t(runCount) * 4 > kqGeometryMaxBlockSize || (runCount && !counts))
    {
        Core::kqReportHandler::reportError("kqVertexBuffer::configureStreams: %u runs of %llu vertices are refused",
                                           runCount, static_cast<unsigned long long>(total));
        return kTooLarge;
    }
    _primitiveType = primitive;
    // The old array goes before the new counts are copied, so counts must not point into this
    // buffer's own run count array.
    _vertexCountArray.freeBlock();
    _vertexCountArray.setPoolIndex(Core::kqObjectPoolIndex(getMemoryPool()));
    if (runCount && _vertexCountArray.allocate(runCount * 4, 4) != kSuccess)
        runCount = 0, total = 0;
    if (runCount)
        std::memcpy(_vertexCountArray._block, counts, runCount * 4);
    _vertexCount = uint32_t(total);
    // The new reference is taken before the old one is dropped, so that passing the format already
    // in use cannot destroy it in between.
    Core::kqAddRefObject(format);
    Core::kqReleaseObject(_format);
    _format = format;
    if (!format)
        return 0;
    return format->getDataSize(getRunCounts(), runCount, primitive) + format->getPackDataSize();
}

uint64_t kqVertexBuffer::configure(uint32_t vertexCount, kqVertexFormat* format, KQ_GFX_DRAW primitive)
{
    return configureStreams(&vertexCount, 1, format, primitive);
}

// The number of runs is not stored; it follows from the array's byte size, 12 bytes being 3 runs.
// Without a block it is 0, whatever the size field says.
uint32_t kqVertexBuffer::getRunCount() const { return _vertexCountArray._block ? _vertexCountArray._size / 4 : 0; }
uint32_t* kqVertexBuffer::getRunCounts() const { return static_cast<uint32_t*>(_vertexCountArray._block); }

// Replaces the data with a new zeroed block, which the platform part, if there is one, sets up
// before the buffer takes it over. On failure the buffer ends up with no data at all, not with its
// earlier block.
kqResult kqVertexBuffer::allocateData(uint64_t size)
{
    const uint32_t alignment = _format ? _format->getStreamAlignment() : 4;
    uint32_t allocated = 0;
    void* block = allocateGeometryBlock(size, alignment, allocated);
    if (!block)
    {
        if (size > kqGeometryMaxBlockSize)
            Core::kqReportHandler::reportError("kqVertexBuffer::allocateData: %llu bytes are more than a block holds",
                                               static_cast<unsigned long long>(size));
        _data = Core::kqMemoryHandle();
        return kFailure;
    }
    if (_format && _format->_platformFormat &&
        _format->_platformFormat->setupBuffer(_format, block, getRunCounts(), getRunCount(), _primitiveType) !=
            kSuccess)
    {
        Core::kqFreeMemory(block);
        _data = Core::kqMemoryHandle();
        return kFailure;
    }
    _data = Core::kqMemoryHandle(Core::kqMemoryBlockRef::make(block, allocated, alignment), true);
    return kSuccess;
}

// Moves the data out: the caller gets the handle and the buffer is left empty, so lock fails until
// data is allocated again. The format and run counts stay.
Core::kqMemoryHandle kqVertexBuffer::releaseData()
{
    Core::kqMemoryHandle taken = _data;
    _data = Core::kqMemoryHandle();
    return taken;
}

// ---- locks -----------------------------------------------------------------------------

kqResult kqVertexBuffer::lock(kqVertexLock& lock, int32_t lockingType)
{
    // The description is filled in before the data is reached, so even a failed lock carries the
    // format and counts. Its null data pointer is what marks it as failed.
    lock._lockingType = kqVertexLock::LockingType(lockingType);
    lock._format = _format;
    lock._runCounts = getRunCounts();
    lock._runCount = getRunCount();
    lock._vertexCount = _vertexCount;
    lock._primitiveType = _primitiveType;
    lock._data = nullptr;
    Core::kqMemoryBlockRef ref;
    if (_data.isEmpty() || _data.lock(&ref, true) != kSuccess)
        return kFailure;
    if (!ref.pointer)
    {
        // The handle was locked even though it gave no pointer, so that lock has to be undone
        // before leaving.
        _data.unlock();
        return kFailure;
    }
    lock._data = static_cast<uint8_t*>(ref.pointer);
    return kSuccess;
}

void kqVertexBuffer::unlock(kqVertexLock& lock)
{
    // A failed lock has null data, and a successful unlock clears it, so unlocking either one
    // again does not unbalance the handle's locks.
    if (!lock._data)
        return;
    _data.unlock();
    lock._format = nullptr;
    lock._runCounts = nullptr;
    lock._runCount = 0;
    lock._data = nullptr;
    lock._vertexCount = 0;
}

// ---- conversion to another platform part -----------------------------------------------

namespace
{
// The working state of one conversion: both layouts, both blocks, and the runs they share. It owns
// nothing; convertToPlatform frees or hands over the new block and holds the lock on the old one.
struct Repack
{
    kqVertexFormat* oldFormat;
    kqVertexFormat* newFormat;
    const uint8_t* oldData;
    uint8_t* newData;
    uint32_t* counts;
    uint32_t runCount;
    uint32_t vertexCount;
    KQ_GFX_DRAW primitive;

    kqVertexLock lockOf(kqVertexFormat* f, const uint8_t* data) const
    {
        // This lock only describes a block so that elements can be iterated. It takes no lock on a
        // handle and must not be passed to unlock.
        kqVertexLock l;
        l._format = f;
        l._runCounts = counts;
        l._runCount = runCount;
        l._data = const_cast<uint8_t*>(data);
        l._vertexCount = vertexCount;
        l._primitiveType = primitive;
        return l;
    }

    // The pack words of the new layout: a fixed-point element keeps the shift of the old one.
    kqResult writePackWords()
    {
        const kqVertexElement* e = newFormat->getElements();
        for (uint32_t i = 0, n = newFormat->getElementCount(); i < n; ++i)
        {
            if (e[i]._packType == KQ_VERTEX_PACKTYPE_DEFAULT)
                continue;
            float scale = 1.0f;
            const kqVertexElement* o = oldFormat->findElement(e[i]._usage, e[i]._usageIndex);
            if (o && !oldFormat->getElementScale(o, oldData, counts, runCount, primitive, scale))
                return kFailure;
            if (uint8_t* word = newFormat->getPackWordAddress(&e[i], newData, counts, runCount, primitive))
            {
                // The word stores a shift, counted as the halvings that bring 1 / scale down to 1.
                // A scale of 1/256 gives 256, 128 and so on to 1, which is 8 halvings; a scale of
                // 1 gives 0.
                uint32_t halvings = 0;
                for (uint64_t k = uint64_t(1.0f / scale); k > 1; k /= 2)
                    ++halvings;
                std::memcpy(word, &halvings, 4);
            }
        }
        return kSuccess;
    }

    // Converts each element of the new layout from the old element with the same usage and usage
    // index. Packed elements get their pack data computed first, since the factor applied to the
    // values depends on the scale it sets.
    kqResult copyElements()
    {
        const kqVertexElement* e = newFormat->getElements();
        const kqVertexLock from = lockOf(oldFormat, oldData), to = lockOf(newFormat, newData);
        for (uint32_t i = 0, n = newFormat->getElementCount(); i < n; ++i)
        {
            const kqVertexElement* o = oldFormat->findElement(e[i]._usage, e[i]._usageIndex);
            // An element that the old layout lacks is not filled here; its bytes start as the
            // zeros of the fresh block.
            if (!o)
                continue;
            float oldScale = 1.0f, newScale = 1.0f;
            if (!oldFormat->getElementScale(o, oldData, counts, runCount, primitive, oldScale))
                return kFailure;
            // The old scale turns stored values into real ones, which is all that an unpacked
            // target needs.
            float mul[4] = {oldScale, oldScale, oldScale, oldScale};
            if (e[i]._packType != KQ_VERTEX_PACKTYPE_DEFAULT)
            {
                const kqVertexFormatPlatform* part = newFormat->_platformFormat;
                // The platform part gets the first try at computing the pack data. The default
                // calculation runs when there is no part or when the part does not succeed.
                if (!part || part->calculatePackData(newFormat, &e[i], const_cast<uint8_t*>(oldData), newData,
                                                     oldFormat, counts, runCount, primitive) != kSuccess)
                    newFormat->calculateDefaultPackData(&e[i], oldData, newData, oldFormat, counts, runCount,
                                                        primitive);
                if (!newFormat->getElementScale(&e[i], newData, counts, runCount, primitive, newScale))
                    return kFailure;
                // Unpacks and repacks in one factor: with an old scale of 1/16 and a new one of
                // 1/256, a stored 3 becomes 3 * 16 = 48, and both stand for 0.1875.
                for (float& m : mul)
                    m = oldScale / newScale;
            }
            const bool weights = e[i]._usage == KQ_VERTEX_USAGE_BLENDWEIGHTS;
            // Components past the element's weight count are multiplied by zero, so leftover
            // values there cannot carry over as weights.
            if (weights)
                for (uint32_t c = e[i]._count; c < 4; ++c)
                    mul[c] = 0.0f;
            const kqVertexTypeInfo* info = kqGetVertexTypeInfo(e[i]._type);
            // Only normalized, non-colour weights are balanced, because rounding each one
            // separately can leave their sum just off full scale.
            const bool fixSum = weights && info && info->isNormalized && !info->isColor;
            const uint32_t weightCount =
                info ? (e[i]._count < uint32_t(info->componentCount) ? e[i]._count : uint32_t(info->componentCount))
                     : 0;
            struct Weights
            {
                uint32_t width, count;
            } weightsOf{info ? uint32_t(info->componentSize) : 0, weightCount < 4 ? weightCount : 4};
            // The lambda captures nothing, so that it can convert to a plain function pointer. The
            // width and count therefore reach it through the context pointer, which only has to
            // last for this call.
            kqConvertElement(from.beginElement(o), from.endElement(o), to.beginElement(&e[i]), to.endElement(&e[i]),
                             mul, fixSum && weightCount > 0 ? +[](uint8_t* at, void* c) {
                                 const auto* w = static_cast<const Weights*>(c);
                                 balanceWeights(at, w->width, w->count);
                             } : nullptr,
                             &weightsOf);
        }
        return kSuccess;
    }

    // The packed weights of one vertex add up to the full scale of their width: the largest
    // (the first of equals) takes the difference, modulo 2 to the width.
    static void balanceWeights(uint8_t* at, uint32_t width, uint32_t count)
    {
        // Byte weights 100, 100 and 54 add up to 254, so the first becomes 101. With 128 and 128
        // the sum 256 masks to 0, the difference is 255, and 128 + 255 = 383 masks to 127, which
        // again makes 255 in total.
        uint32_t w[4] = {};
        for (uint32_t k = 0; k < count; ++k)
            std::memcpy(&w[k], at + k * width, width);
        uint32_t sum = 0, largest = 0;
        for (uint32_t k = 0; k < count; ++k)
        {
            sum += w[k];
            largest = w[k] > w[largest] ? k : largest;
        }
        const uint32_t full = fullScale(width);
        w[largest] = (w[largest] + (full - (sum & full))) & full;
        std::memcpy(at + largest * width, &w[largest], width);
    }
};
} // namespace

// Builds a cloned format and a second block beside the current ones, and swaps them in only once
// every step has succeeded. The pack words come first, then the part's set-up, the element copy
// and the part's own conversion. A null part is allowed and skips the two part steps.
kqResult kqVertexBuffer::convertToPlatform(kqVertexFormatPlatform* part)
{
    if (!_format)
        return kFailure;
    if (_format->_platformFormat == part)
        return kSuccess;
    kqVertexFormat* copy = cloneFormat(_format);
    if (!copy || copy->setPlatform(part) != kSuccess)
    {
        Core::kqReleaseObject(copy);
        return kFailure;
    }
    kqVertexLock old;
    if (lock(old, kqVertexLock::kRead) != kSuccess)
    {
        copy->release();
        return kFailure;
    }
    Repack r{_format, copy, old._data, nullptr, getRunCounts(), getRunCount(), _vertexCount, _primitiveType};
    const uint64_t size = copy->getDataSize(r.counts, r.runCount, _primitiveType) + copy->getPackDataSize();
    const uint32_t alignment = copy->getStreamAlignment();
    uint32_t allocated = 0;
    r.newData = static_cast<uint8_t*>(allocateGeometryBlock(size, alignment, allocated));
    kqResult result = r.newData ? r.writePackWords() : kFailure;
    if (result == kSuccess && part &&
        part->setupBuffer(copy, r.newData, r.counts, r.runCount, _primitiveType) != kSuccess)
        result = kFailure;
    if (result == kSuccess)
        result = r.copyElements();
    if (result == kSuccess && part &&
        part->platformConvert(copy, r.newData, old._data, _format, r.counts, r.runCount, _primitiveType) != kSuccess)
        result = kFailure;
    // This has to come before _data is replaced below, because unlock works on whichever handle
    // the buffer holds at that moment.
    unlock(old);
    if (result != kSuccess)
    {
        // The buffer keeps its old data and format; a part-filled block is never handed over.
        Core::kqReportHandler::reportError("kqVertexBuffer::convertToPlatform: the repack for platform %d failed; the "
                                           "buffer keeps its data",
                                           part ? part->getPlatform() : 0);
        Core::kqFreeMemory(r.newData);
        copy->release();
        return kFailure;
    }
    _data = Core::kqMemoryHandle(Core::kqMemoryBlockRef::make(r.newData, allocated, alignment), true);
    Core::kqReleaseObject(_format);
    // The clone's creation reference passes to the buffer, so no further reference is added.
    _format = copy;
    return kSuccess;
}

// ---- byte order and checks of stored buffers ---------------------------------------------

kqResult kqVertexBuffer::swapByteOrder()
{
    kqVertexLock l;
    if (!_format || lock(l, kqVertexLock::kReadWrite) != kSuccess)
        return kFailure;
    const kqVertexElement* e = _format->getElements();
    for (uint32_t i = 0, n = _format->getElementCount(); i < n; ++i)
    {
        if (uint8_t* b = _format->getPackWordAddress(&e[i], l._data, l._runCounts, l._runCount, l._primitiveType))
            std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        const kqVertexTypeInfo* info = kqGetVertexTypeInfo(e[i]._type);
        if (!info)
            continue;
        const uint8_t t = e[i]._type;
        // These types are four bytes handled as one 32-bit word, so bytes 0 1 2 3 become 3 2 1 0.
        // Going by component size they would be skipped as single bytes.
        const bool word = t == KQ_VERTEX_TYPE_UBYTE4 || t == KQ_VERTEX_TYPE_BYTE4 || t == KQ_VERTEX_TYPE_UBYTE4N ||
                          t == KQ_VERTEX_TYPE_BYTE4N || t == KQ_VERTEX_TYPE_UBYTE4_ENDIAN ||
                          t == KQ_VERTEX_TYPE_UBYTE4_COLOR;
        const uint32_t size = word ? 4 : uint32_t(info->componentSize);
        const uint32_t count = word ? 1 : uint32_t(info->componentCount);
        // Single bytes have no byte order, and only 2-byte and 4-byte units are swapped.
        if (size != 2 && size != 4)
            continue;
        for (kqVertexIterator it = l.beginElement(&e[i]), stop = l.endElement(&e[i]); it != stop; it.next())
            for (uint32_t c = 0; c < count; ++c)
            {
                uint8_t* b = it._pointer + c * size;
                if (size == 2)
                    std::swap(b[0], b[1]);
                else
                    std::swap(b[0], b[3]), std::swap(b[1], b[2]);
            }
    }
    unlock(l);
    return kSuccess;
}

// Tests from the format outwards: the format itself, then the run counts, then the block size.
// Each later test relies on the earlier ones, as the needed size is computed from the format and
// the runs.
kqResult kqVertexBuffer::check(const char* where) const
{
    if (!_format)
    {
        Core::kqReportHandler::reportError("%s: it has no vertex format", where);
        return kFailure;
    }
    if (_format->check(where) != kSuccess)
        return kFailure;
    // A 64-bit sum keeps run counts that overflow 32 bits from matching the stored vertex count by
    // accident.
    uint64_t total = 0;
    const uint32_t* counts = getRunCounts();
    for (uint32_t i = 0; i < getRunCount(); ++i)
        total += counts[i];
    if (total != _vertexCount)
    {
        Core::kqReportHandler::reportError("%s: its %u runs hold %llu vertices, not its vertex count %u", where,
                                           getRunCount(), static_cast<unsigned long long>(total), _vertexCount);
        return kFailure;
    }
    const uint64_t need = _format->getDataSize(counts, getRunCount(), _primitiveType) + _format->getPackDataSize();
    const uint64_t have = _data.isEmpty() ? 0 : _data.getSize();
    // A buffer without data passes, since there is no block that could be too small.
    if (!_data.isEmpty() && need > have)
    {
        Core::kqReportHandler::reportError("%s: its block of %llu bytes cannot hold %llu bytes of vertices and pack words",
                                           where, static_cast<unsigned long long>(have),
                                           static_cast<unsigned long long>(need));
        return kFailure;
    }
    return kSuccess;
}

namespace
{
bool storedBigEndian(const kqVertexBuffer* b)
{
    // Without a format or a platform part the data counts as little-endian and is not swapped.
    return b->_format && b->_format->_platformFormat && isBigEndianPlatform(b->_format->_platformFormat->getPlatform());
}
} // namespace

// Puts the block into the platform's stored byte order for the time of the write. finishWrite
// swaps it back, so the two calls must come as a pair, with the data and format unchanged between
// them.
void kqVertexBuffer::prepareWrite()
{
    Core::kqObject::prepareWrite();
    if (storedBigEndian(this))
        swapByteOrder();
}

void kqVertexBuffer::finishWrite()
{
    Core::kqObject::finishWrite();
    if (storedBigEndian(this))
        swapByteOrder();
}

namespace
{
// Refused: without its block every lock fails, so nothing walks the bad layout.
bool refuseIfBad(kqVertexBuffer* b)
{
    if (b->_format)
        b->_format->adoptPlatformPart(); // the format may be made after the buffer
    if (b->check("a vertex buffer read from a file") == kSuccess)
        return false;
    b->_data = Core::kqMemoryHandle();
    return true;
}
} // namespace

// Only a buffer that came from a file is checked here; one made in memory gets its sizes from
// configureStreams.
void kqVertexBuffer::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    if (fromFile)
        refuseIfBad(this);
}

void kqVertexBuffer::finishRead()
{
    Core::kqObject::finishRead();
    // The check comes first because the swap walks the block by the format and run counts read
    // from the file. It needs only those and the block's size, not the vertex bytes, so it can run
    // before they are in native order.
    if (!refuseIfBad(this) && storedBigEndian(this))
        swapByteOrder();
}

} // namespace Vyx::Gfx
