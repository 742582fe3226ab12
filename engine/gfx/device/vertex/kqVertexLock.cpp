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
    if (_format->_platformFormat && _format->_platformFormat->getPlatformIteratorBegin(_format, e, this, &it))
        return it;
    it._stride = _format->getStreamStride(e->_stream);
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
    it = kqVertexIterator{};
    it._stride = stride;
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

uint32_t kqIndexLock::read(const uint8_t* at) const
{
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
        const uint16_t v = uint16_t(value);
        std::memcpy(at, &v, 2);
        break;
    }
    default: std::memcpy(at, &value, 4); break;
    }
}

} // namespace Vyx::Gfx
