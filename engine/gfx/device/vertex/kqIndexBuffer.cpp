// Index buffers: runs, format and vertex format, the data block with its run headers and
// restart indices, locks, conversion to another platform's format, and stored byte order.
#include <cstring>
#include <vector>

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
// configureStreams answers this for refused counts; it is above any block limit, so passing it on
// to allocateData fails there as well.
constexpr uint64_t kTooLarge = ~uint64_t(0);

// Primitives 0 to 6 index the table; a negative or larger one answers 0x07 and never reads outside
// it.
uint8_t wiiCommand(int32_t primitive)
{
    static const uint8_t commands[] = {0xBF, 0xAF, 0xB7, 0x97, 0x9F, 0xA7, 0x87};
    return primitive >= 0 && primitive < 7 ? commands[primitive] : 0x07;
}

// A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8 and is
// refused. Zero passes too, and the allocation raises it to 4.
bool validAlignment(uint32_t a) { return a <= 4096 && (a & (a - 1)) == 0; }

// Visits every vertex's first slot, run by run, over a laid-out block: visit(position).
template <class Visit> void walkRuns(const kqIndexLock& l, Visit visit)
{
    // With 2-byte indices, one slot per vertex, no header, restarts on and runs of 3 and 2, the
    // visits fall at bytes 0, 2, 4, 8 and 10; byte 6 is the restart index.
    uint8_t* at = l._base;
    for (uint32_t r = 0; r < l._runCount; ++r)
    {
        at += l._headerSize;
        for (uint32_t v = 0; v < l._runCounts[r]; ++v, at += uint64_t(l._slotsPerVertex) * l._width)
            visit(at);
        // A restart index stands only between runs, so none is stepped over after the last one.
        if (l._restart && r + 1 < l._runCount)
            at += l._width;
    }
}

// Fills an index lock over a block for a format (no memory-handle lock taken).
kqIndexLock describe(const kqIndexBuffer* b, const kqIndexFormat* f, uint8_t* base)
{
    kqIndexLock l;
    l._width = f->getWidth();
    l._base = l._current = base;
    uint64_t end = 0, total = 0;
    f->getDataExtent(0, b->getRunCounts(), b->getRunCount(), b->_vertexFormat, end, total);
    l._end = base + end;
    // check refuses a header or slot count above 0xFFFF, because these casts would drop the high
    // bits.
    l._headerSize = uint16_t(f->_headerSize);
    l._slotsPerVertex = uint16_t(f->getIndicesPerVertex(b->_vertexFormat));
    // The lock points at the buffer's own run counts, not at a copy, so the runs must not be
    // configured again while a lock is in use.
    l._runCounts = b->getRunCounts();
    l._runCount = b->getRunCount();
    l._restart = f->_hasRestartIndices ? 1 : 0;
    return l;
}

// Writes all that is not an index: run headers and restart indices. Its steps must match those of
// walkRuns, or later index writes would land on them.
void initializeBlock(const kqIndexBuffer* b, const kqIndexFormat* f, uint8_t* block, uint32_t size)
{
    std::memset(block, 0, size);
    const kqIndexLock l = describe(b, f, block);
    uint8_t* at = block;
    for (uint32_t r = 0; r < l._runCount; ++r)
    {
        // The command takes four bytes, so a shorter header is left zero. The count goes high byte
        // first: 300 is written as 0x01, 0x2C.
        if (f->_platform == kqPlatformWii && l._headerSize >= 4)
        {
            at[0] = 0, at[1] = wiiCommand(int32_t(b->_primitiveType));
            at[2] = uint8_t(l._runCounts[r] >> 8), at[3] = uint8_t(l._runCounts[r]);
        }
        at += l._headerSize + uint64_t(l._runCounts[r]) * l._slotsPerVertex * l._width;
        if (l._restart && r + 1 < l._runCount)
        {
            l.write(at, 0xFFFFFFFFu);
            at += l._width;
        }
    }
}

// Answers null for a size over the limit. An empty buffer still gets a block of 4 bytes, and the
// size really taken comes back in allocated, which the caller needs for clearing and for the
// handle.
void* allocateBlock(uint64_t size, uint32_t alignment, uint32_t& allocated)
{
    if (size > kqGeometryMaxBlockSize)
        return nullptr;
    allocated = uint32_t(size < 4 ? 4 : size);
    return Core::kqMemoryPool::allocateAligned(Core::kqGetMemoryPool(kqGeometryDataPoolId), allocated,
                                               alignment < 4 ? 4 : alignment);
}

bool isBigEndianPlatform(int32_t platform)
{
    return platform == kqPlatformWii || platform == kqPlatformXenon || platform == kqPlatformPS3;
}
} // namespace

kqIndexBuffer* kqIndexBuffer::create(uint32_t indexCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                                     kqVertexFormat* vertexFormat)
{
    return createStreams(&indexCount, 1, format, primitive, vertexFormat);
}

// On success the caller receives the reference made here; on failure it is released and nothing is
// left behind. A null format also ends in null, since allocateData refuses it.
kqIndexBuffer* kqIndexBuffer::createStreams(const uint32_t* counts, uint32_t runCount, kqIndexFormat* format,
                                            KQ_GFX_DRAW primitive, kqVertexFormat* vertexFormat)
{
    auto* buffer = kqIndexBuffer::instantiateFromPool(Core::kqGetMemoryPool(kqGeometryObjectPoolId));
    if (!buffer)
        return nullptr;
    if (buffer->allocateData(buffer->configureStreams(counts, runCount, format, primitive, vertexFormat)) != kSuccess)
    {
        buffer->release();
        return nullptr;
    }
    return buffer;
}

uint64_t kqIndexBuffer::configureStreams(const uint32_t* counts, uint32_t runCount, kqIndexFormat* format,
                                         KQ_GFX_DRAW primitive, kqVertexFormat* vertexFormat)
{
    // The sum is kept in 64 bits so that two runs of 0x80000000 are seen as too many instead of
    // wrapping to 0.
    uint64_t total = 0;
    for (uint32_t i = 0; counts && i < runCount; ++i)
        total += counts[i];
    if (total > 0xFFFFFFFFull || uint64_t(runCount) * 4 > kqGeometryMaxBlockSize || (runCount && !counts))
    {
        Core::kqReportHandler::reportError("kqIndexBuffer::configureStreams: %u runs of %llu indices are refused",
                                           runCount, static_cast<unsigned long long>(total));
        // Nothing has been changed yet, so a refused call leaves the buffer as it was.
        return kTooLarge;
    }
    _primitiveType = primitive;
    // The old counts are freed before the new ones are copied, so the caller's array must not be
    // this buffer's own.
    _indexCountArray.freeBlock();
    _indexCountArray.setPoolIndex(Core::kqObjectPoolIndex(getMemoryPool()));
    if (runCount && _indexCountArray.allocate(runCount * 4, 4) != kSuccess)
        runCount = 0, total = 0;
    if (runCount)
        std::memcpy(_indexCountArray._block, counts, runCount * 4);
    _indexCount = uint32_t(total);
    // The new reference is taken before the old one is dropped; with the same format passed again,
    // the other order could destroy it.
    Core::kqAddRefObject(format);
    Core::kqReleaseObject(_format);
    _format = format;
    Core::kqAddRefObject(vertexFormat);
    Core::kqReleaseObject(_vertexFormat);
    _vertexFormat = vertexFormat;
    // Only the size is worked out here; the data block stays as it was until the caller hands this
    // size to allocateData.
    return format ? format->getDataSize(getRunCounts(), runCount, vertexFormat) : 0;
}

uint64_t kqIndexBuffer::configure(uint32_t indexCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                                  kqVertexFormat* vertexFormat)
{
    return configureStreams(&indexCount, 1, format, primitive, vertexFormat);
}

// The run count is not stored but derived from the array's bytes: 12 bytes are 3 runs.
uint32_t kqIndexBuffer::getRunCount() const { return _indexCountArray._block ? _indexCountArray._size / 4 : 0; }
uint32_t* kqIndexBuffer::getRunCounts() const { return static_cast<uint32_t*>(_indexCountArray._block); }

kqResult kqIndexBuffer::allocateData(uint64_t size)
{
    // The old block is let go first, so any failure below leaves the buffer without data.
    _data = Core::kqMemoryHandle();
    if (!_format || !_format->getWidth() || !validAlignment(_format->_alignment))
        return kFailure;
    uint64_t end = 0, total = 0;
    _format->getDataExtent(0, getRunCounts(), getRunCount(), _vertexFormat, end, total);
    // The size may exceed what the runs need but never fall short of it, since initializeBlock
    // writes up to their end.
    if (size > kqGeometryMaxBlockSize || size < end)
    {
        Core::kqReportHandler::reportError("kqIndexBuffer::allocateData: %llu bytes for %llu bytes of runs are refused",
                                           static_cast<unsigned long long>(size), static_cast<unsigned long long>(end));
        return kFailure;
    }
    uint32_t allocated = 0;
    auto* block = static_cast<uint8_t*>(allocateBlock(size, _format->_alignment, allocated));
    if (!block)
        return kFailure;
    initializeBlock(this, _format, block, allocated);
    _data = Core::kqMemoryHandle(Core::kqMemoryBlockRef::make(block, allocated, _format->_alignment < 4 ? 4 : _format->_alignment), true);
    return kSuccess;
}

Core::kqMemoryHandle kqIndexBuffer::releaseData()
{
    // The handle is copied out before the field is cleared. Format and runs stay, but lock fails
    // until data is allocated again.
    Core::kqMemoryHandle taken = _data;
    _data = Core::kqMemoryHandle();
    return taken;
}

kqResult kqIndexBuffer::lock(kqIndexLock& lock, int32_t lockingType)
{
    Core::kqMemoryBlockRef ref;
    if (!_format || !_format->getWidth() || _data.isEmpty() || _data.lock(&ref, true) != kSuccess)
        return kFailure;
    if (!ref.pointer)
    {
        // The handle was locked although it gave no pointer; callers do not unlock after a
        // failure, so it is undone here.
        _data.unlock();
        return kFailure;
    }
    lock = describe(this, _format, static_cast<uint8_t*>(ref.pointer));
    lock._lockingType = kqIndexLock::LockingType(lockingType);
    return kSuccess;
}

void kqIndexBuffer::unlock(kqIndexLock& lock)
{
    // A null base marks a lock that is not held, and clearing it below makes a second unlock do
    // nothing instead of unlocking the handle twice.
    if (!lock._base)
        return;
    _data.unlock();
    lock._base = lock._current = lock._end = nullptr;
}

// Builds the new block beside the old one and swaps them only at the end, so a failure on the way
// keeps the old data and format.
kqResult kqIndexBuffer::relayout(kqIndexFormat* newFormat)
{
    if (!newFormat || !newFormat->getWidth() || !validAlignment(newFormat->_alignment))
        return kFailure;
    kqIndexLock old;
    if (lock(old, kqIndexLock::kRead) != kSuccess)
        return kFailure;
    const uint64_t size = newFormat->getDataSize(getRunCounts(), getRunCount(), _vertexFormat);
    uint32_t allocated = 0;
    auto* block = static_cast<uint8_t*>(allocateBlock(size, newFormat->_alignment, allocated));
    if (!block)
    {
        unlock(old);
        return kFailure;
    }
    initializeBlock(this, newFormat, block, allocated);
    const kqIndexLock to = describe(this, newFormat, block);
    // Both layouts visit the same vertices in the same order.
    std::vector<uint8_t*> targets;
    targets.reserve(_indexCount);
    // The walk over the new layout only collects positions; the walk over the old one then fills
    // them by vertex number, so differing headers, widths and restarts need no matching.
    walkRuns(to, [&](uint8_t* at) { targets.push_back(at); });
    size_t k = 0;
    walkRuns(old, [&](uint8_t* at) {
        // Only a vertex's first slot is read, and its value is repeated in every new slot: index 7
        // with three slots becomes 7, 7, 7.
        const uint32_t v = old.read(at);
        for (uint32_t s = 0; s < to._slotsPerVertex; ++s)
            to.write(targets[k] + uint64_t(s) * to._width, v);
        ++k;
    });
    // Unlocking goes through _data, so it has to come before the new handle replaces the old one.
    unlock(old);
    _data = Core::kqMemoryHandle(
        Core::kqMemoryBlockRef::make(block, allocated, newFormat->_alignment < 4 ? 4 : newFormat->_alignment), true);
    Core::kqAddRefObject(newFormat);
    Core::kqReleaseObject(_format);
    _format = newFormat;
    return kSuccess;
}

kqResult kqIndexBuffer::convertToPlatform(int32_t platform)
{
    if (!_format)
        return kFailure;
    if (_format->_platform == platform)
        return kSuccess;
    // The format found may have another width than the present one, hence the range test below.
    kqIndexFormat* target = kqIndexFormat::findWithFallback(_format->getWidth(), platform);
    if (!target)
        return kFailure;
    if (target->getWidth() < _format->getWidth())
    {
        // A narrower width keeps only the low bits: refused when an index would lose some.
        kqIndexLock l;
        if (lock(l, kqIndexLock::kRead) != kSuccess)
            return kFailure;
        const uint32_t limit = target->getWidth() == 1 ? 0xFFu : 0xFFFFu;
        uint32_t largest = 0;
        // Restart indices are not visited, so their all-ones value does not count as the largest
        // index. For a 2-byte target, an index of 70000 is over the limit of 65535 and stops the
        // conversion.
        walkRuns(l, [&](uint8_t* at) {
            const uint32_t v = l.read(at);
            largest = v > largest ? v : largest;
        });
        unlock(l);
        if (largest > limit)
        {
            Core::kqReportHandler::reportError("kqIndexBuffer::convertToPlatform: index %u does not fit the %u-byte "
                                               "indices of platform %d; the buffer is kept",
                                               largest, target->getWidth(), platform);
            return kFailure;
        }
    }
    return relayout(target);
}

// Swapping twice gives the first order back, which the write functions rely on. Headers are not
// touched, and restart indices need no swap because all ones read the same both ways.
kqResult kqIndexBuffer::swapByteOrder()
{
    if (!_format || _format->getWidth() <= 1)
        return kSuccess;
    kqIndexLock l;
    if (lock(l, kqIndexLock::kReadWrite) != kSuccess)
        return kFailure;
    walkRuns(l, [&](uint8_t* at) {
        uint32_t v = l.read(at);
        // A 2-byte 0x1234 becomes 0x3412; the inner cast drops the bits that the left shift pushes
        // above 16.
        v = l._width == 2 ? uint32_t(uint16_t((v >> 8) | (v << 8))) : __builtin_bswap32(v);
        for (uint32_t s = 0; s < l._slotsPerVertex; ++s)
            l.write(at + uint64_t(s) * l._width, v);
    });
    unlock(l);
    return kSuccess;
}

// The tests build on each other: format first, then run counts, then block size, and only then are
// indices read, so the walk stays inside the block.
kqResult kqIndexBuffer::check(const char* where, const uint32_t* vertexCount) const
{
    if (!_format || !_format->getWidth() || !validAlignment(_format->_alignment) || _format->_headerSize > 0xFFFFu)
    {
        Core::kqReportHandler::reportError("%s: its index format is missing or has width %d, alignment %u, header %u",
                                           where, _format ? int32_t(_format->_indexType) : 0,
                                           _format ? _format->_alignment : 0, _format ? _format->_headerSize : 0);
        return kFailure;
    }
    if (_format->getIndicesPerVertex(_vertexFormat) > 0xFFFFu)
        return kFailure;
    uint64_t total = 0;
    const uint32_t* counts = getRunCounts();
    for (uint32_t i = 0; i < getRunCount(); ++i)
        total += counts[i];
    if (total != _indexCount)
    {
        Core::kqReportHandler::reportError("%s: its %u runs hold %llu indices, not its index count %u", where,
                                           getRunCount(), static_cast<unsigned long long>(total), _indexCount);
        return kFailure;
    }
    // A buffer without data is valid; there is nothing more to compare.
    if (_data.isEmpty())
        return kSuccess;
    const uint64_t need = _format->getDataSize(counts, getRunCount(), _vertexFormat);
    if (need > _data.getSize())
    {
        Core::kqReportHandler::reportError("%s: its block of %u bytes cannot hold %llu bytes of indices", where,
                                           _data.getSize(), static_cast<unsigned long long>(need));
        return kFailure;
    }
    // Without a vertex count the index values themselves go untested.
    if (!vertexCount)
        return kSuccess;
    kqIndexLock l;
    // Locking is not const, but the lock is given back below and the indices are only read.
    if (const_cast<kqIndexBuffer*>(this)->lock(l, kqIndexLock::kRead) != kSuccess)
        return kFailure;
    uint32_t bad = 0, at = 0, position = 0;
    walkRuns(l, [&](uint8_t* p) {
        // Only the first bad vertex is kept, and the report names its position in the buffer, not
        // the index value. A vertex count of 0 makes every index bad.
        for (uint32_t s = 0; s < l._slotsPerVertex; ++s)
            if (l.read(p + uint64_t(s) * l._width) >= *vertexCount && !bad)
                bad = 1, at = position;
        ++position;
    });
    const_cast<kqIndexBuffer*>(this)->unlock(l);
    if (bad)
    {
        Core::kqReportHandler::reportError("%s: index %u is not below the vertex count %u", where, at, *vertexCount);
        return kFailure;
    }
    return kSuccess;
}

namespace
{
bool storedBigEndian(const kqIndexBuffer* b) { return b->_format && isBigEndianPlatform(b->_format->_platform); }
} // namespace

// From here until finishWrite the indices in memory are in the stored order, so nothing may read
// them as numbers in between.
void kqIndexBuffer::prepareWrite()
{
    Core::kqObject::prepareWrite();
    if (storedBigEndian(this))
        swapByteOrder();
}

// Undoes the swap made in prepareWrite; the two must run as a pair, with the format unchanged
// between them.
void kqIndexBuffer::finishWrite()
{
    Core::kqObject::finishWrite();
    if (storedBigEndian(this))
        swapByteOrder();
}

namespace
{
// Answers true when the buffer failed its check and lost its data; its format and run counts stay.
bool refuseIfBad(kqIndexBuffer* b)
{
    if (b->check("an index buffer read from a file") == kSuccess)
        return false;
    b->_data = Core::kqMemoryHandle();
    return true;
}
} // namespace

void kqIndexBuffer::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    if (fromFile)
        refuseIfBad(this);
}

void kqIndexBuffer::finishRead()
{
    Core::kqObject::finishRead();
    // The check comes before the swap because the swap walks the block by the run counts from the
    // file, which could lead past its end. The check reads no index here, so their byte order does
    // not matter to it.
    if (!refuseIfBad(this) && storedBigEndian(this))
        swapByteOrder();
}

} // namespace Vyx::Gfx
