// Element iterators of vertex locks, and the index lock's reads and writes.
#include "engine/gfx/device/vertex/kqVertexLock.h"

#include <cstring>

#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx
{

namespace
{
// The element's functions, or false (the zero iterator) for a type without them.
bool startIterator(const kqVertexLock& lock, const kqVertexElement* e, kqVertexIterator& it)
{
    // Cleared before any check, so each early return hands back null pointers and null functions.
    // Both ends of a failed walk then compare equal and the loop body is not entered.
    it = kqVertexIterator{};
    if (!e || !lock._format || !lock._data)
        return false;
    const kqVertexTypeInfo* info = kqGetVertexTypeInfo(e->_type);
    if (!info)
        return false;
    it._pack = info->pack;
    it._unpack = info->unpack;
    return true;
}
} // namespace

kqVertexIterator kqVertexLock::beginElement(const kqVertexElement* e) const
{
    kqVertexIterator it;
    if (!startIterator(*this, e, it))
        return it;
    // The platform format is asked first and, when it answers true, the iterator it filled goes
    // out as it stands. The plain stride and pointer below are for formats without one or for
    // elements it declines.
    if (_format->_platformFormat && _format->_platformFormat->getPlatformIteratorBegin(_format, e, this, &it))
        return it;
    it._stride = _format->getStreamStride(e->_stream);
    // For a stream base of 0, a stride of 32 and an offset of 12, the walk starts at _data + 12
    // and the third vertex is at _data + 76.
    it._pointer = _data + _format->getStreamBase(e->_stream, _vertexCount) + e->_offset;
    return it;
}

kqVertexIterator kqVertexLock::endElement(const kqVertexElement* e) const
{
    kqVertexIterator it;
    if (!startIterator(*this, e, it))
        return it;
    if (_format->_platformFormat && _format->_platformFormat->getPlatformIteratorEnd(_format, e, this, &it))
        return it;
    const uint32_t stride = _format->getStreamStride(e->_stream);
    // Cleared again so that nothing from startIterator or a declined platform call stays in a
    // plain end. Iterators compare by _pointer alone, so the end needs no pack or unpack function.
    it = kqVertexIterator{};
    it._stride = stride;
    // The element offset is part of the end as well: loops test with !=, so the end must be
    // exactly begin plus count strides. With stride 32, offset 12 and 10 vertices that is 12 and
    // 332. The product is taken in 64 bits because stride times count can pass 32.
    it._pointer =
        _data + _format->getStreamBase(e->_stream, _vertexCount) + uint64_t(stride) * _vertexCount + e->_offset;
    return it;
}

kqVertexIterator kqVertexLock::begin(uint32_t usage, uint32_t usageIndex) const
{
    return beginElement(_format ? _format->findElement(usage, usageIndex) : nullptr);
}

kqVertexIterator kqVertexLock::end(uint32_t usage, uint32_t usageIndex) const
{
    return endElement(_format ? _format->findElement(usage, usageIndex) : nullptr);
}

namespace
{
// Vertices left before end on a plain iterator; 0 when the layout is segmented or end is
// not on its stride.
uint32_t plainDistance(const kqVertexIterator& it, const kqVertexIterator& end)
{
    if (it._advance || it._remaining || it._stride == 0 || end._pointer < it._pointer)
        return 0;
    const size_t bytes = size_t(end._pointer - it._pointer);
    // 96 bytes at stride 32 give 3, while 100 bytes give 0. An empty range gives 0 too, which only
    // sends the caller to its vertex-by-vertex loop.
    return bytes % it._stride == 0 && bytes / it._stride <= 0xFFFFFFFFu ? uint32_t(bytes / it._stride) : 0;
}

void scale(Math::kqVec4f& v, const float* mul)
{
    v = Math::kqVec4f{v.x * mul[0], v.y * mul[1], v.z * mul[2], v.w * mul[3]};
}
} // namespace

uint32_t kqConvertElement(kqVertexIterator src, const kqVertexIterator& srcEnd, kqVertexIterator dst,
                          const kqVertexIterator& dstEnd, const float* mul, kqVertexVisit after, void* context)
{
    // The zero iterator of a missing element has no functions, so this returns before a null one
    // could be called.
    if (!src._unpack || !dst._pack)
        return 0;
    uint32_t written = 0;
    const uint32_t a = plainDistance(src, srcEnd), b = plainDistance(dst, dstEnd);
    const kqVertexUnpackRunFunction unpackRun = kqFindVertexUnpackRun(src._unpack);
    const kqVertexPackRunFunction packRun = kqFindVertexPackRun(dst._pack);
    // Runs need both distances known and a run function on both sides; one missing piece drops the
    // whole walk to the loop at the bottom.
    if (a && b && unpackRun && packRun)
    {
        Math::kqVec4f values[64];
        // The shorter side sets the total, taken in blocks that fit the local array: 150 vertices
        // go as 64, 64 and 22.
        for (uint32_t left = a < b ? a : b; left > 0;)
        {
            const uint32_t n = left < 64 ? left : 64;
            unpackRun(values, src._pointer, src._stride, n);
            if (mul)
                for (uint32_t i = 0; i < n; ++i)
                    scale(values[i], mul);
            packRun(values, dst._pointer, dst._stride, n);
            // The visits come after the whole block is packed, so each sees finished bytes, and
            // before the pointers move on, since the addresses count from the block's start.
            if (after)
                for (uint32_t i = 0; i < n; ++i)
                    after(dst._pointer + size_t(i) * dst._stride, context);
            src._pointer += size_t(n) * src._stride;
            dst._pointer += size_t(n) * dst._stride;
            left -= n, written += n;
        }
        return written;
    }
    // next() lets a segmented layout jump to its next segment, which the fixed steps of the run
    // path can't do.
    for (; src != srcEnd && dst != dstEnd; src.next(), dst.next(), ++written)
    {
        Math::kqVec4f v;
        src.read(v);
        if (mul)
            scale(v, mul);
        dst.write(v);
        if (after)
            after(dst._pointer, context);
    }
    return written;
}

uint32_t kqIndexLock::read(const uint8_t* at) const
{
    // A width other than 1 or 2 is handled as four bytes, both here and in write. The copies go
    // through memcpy because an index need not lie on an aligned address.
    switch (_width)
    {
    case 1: return *at;
    case 2:
    {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    default:
    {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

void kqIndexLock::write(uint8_t* at, uint32_t value) const
{
    switch (_width)
    {
    case 1: *at = uint8_t(value); break;
    case 2:
    {
        // High bits are dropped silently: 0x12345 is stored as 0x2345 at width 2 and as 0x45 at
        // width 1.
        const uint16_t v = uint16_t(value);
        std::memcpy(at, &v, 2);
        break;
    }
    default: std::memcpy(at, &value, 4); break;
    }
}

} // namespace Vyx::Gfx
