/*
 * Turns a geometry's CPU buffers into device arrays and routes vertex locks to whichever of the
 * two exists. Once setup has made a vertex array, locks go to that array; before that they go to
 * the vertex buffer. Unlocking makes the same choice again, so setup must not run between a lock
 * and its unlock.
 */
#include "engine/gfx/device/draw/kqGeometryAttrRecord.h"

#include "engine/gfx/device/vertex/kqVertexConstants.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

void kqGeometryAttrRecord::setup(kqBaseVisualContext* device)
{
    if (_vertexArray || _indexArray || !device || !_vertexBuffer || _vertexBuffer->_vertexCount == 0 ||
        !_vertexBuffer->_format)
        return;
    kqVertexFormatPlatform* part = _vertexBuffer->_format->_platformFormat;
    if (!part || part->getPlatform() != kqPlatformZorva)
    {
        // The vertex buffer is converted before the index buffer, and a failure of either leaves
        // both arrays null, so a later call can try again.
        if (_vertexBuffer->convertToPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformZorva)) != kSuccess)
            return;
        if (_indexBuffer && _indexBuffer->convertToPlatform(kqPlatformZorva) != kSuccess)
            return;
    }
    // Here indices first meet the vertices they name: one past the vertices would draw
    // from outside the vertex array.
    const uint32_t vertexCount = _vertexBuffer->_vertexCount;
    if (_indexBuffer && _indexBuffer->check("a geometry's index buffer", &vertexCount) != kSuccess)
        return;
    // With indices, the index buffer's primitive type decides how the vertices are assembled, so
    // it overrides the vertex buffer's own.
    const KQ_GFX_DRAW primitive = _indexBuffer ? _indexBuffer->_primitiveType : _vertexBuffer->_primitiveType;
    _vertexArray = device->createVertexArrayFromData(_vertexBuffer->getRunCounts(), _vertexBuffer->getRunCount(),
                                                     _vertexBuffer->_format, primitive, 0);
    if (_vertexArray)
        _vertexArray->setBuffer(_vertexBuffer);
    if (_indexBuffer)
    {
        _indexArray = device->createIndexArrayFromData(_indexBuffer->getRunCounts(), _indexBuffer->getRunCount(),
                                                       _indexBuffer->_format, _indexBuffer->_primitiveType,
                                                       _vertexBuffer->_format);
        if (_indexArray)
            _indexArray->setBuffer(_indexBuffer);
    }
}

kqResult kqGeometryAttrRecord::lockVertices(kqVertexLock& lock, int32_t lockingType)
{
    if (_vertexArray)
        return _vertexArray->platformLock(lock, lockingType);
    if (_vertexBuffer)
        return _vertexBuffer->lock(lock, lockingType);
    return kFailure;
}

void kqGeometryAttrRecord::unlockVertices(kqVertexLock& lock)
{
    if (_vertexArray)
        _vertexArray->platformUnlock(lock);
    else if (_vertexBuffer)
        _vertexBuffer->unlock(lock);
}

bool kqGeometryAttrRecord::lockVertices(void*& data, uint32_t& vertexCount)
{
    // The record has room for one lock of this kind, so each must be unlocked before the next,
    // which would overwrite it.
    _lock = kqVertexLock{};
    if (lockVertices(_lock, kqVertexLock::kWrite) != kSuccess || !_lock._data)
        return false;
    data = _lock._data, vertexCount = _lock._vertexCount;
    return true;
}

void kqGeometryAttrRecord::unlockVertices() { unlockVertices(_lock); }

} // namespace Vyx::Gfx
