// Deleting device arrays and releasing what they hold.
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"
#include "engine/gfx/device/draw/kqDrawGl.h"

namespace Vyx::Gfx
{

// Frees what the array holds and leaves its fields in the released state. 0xFFFFFFFF marks an
// array without a GL buffer, so a second call skips the delete.
void kqVertexArray::releaseResources(kqBaseVisualContext* device)
{
    if (_bufferObject != 0xFFFFFFFFu)
    {
        const kqDrawGl& gl = kqGetDrawGl();
        if (gl.deleteBuffers)
            gl.deleteBuffers(1, &_bufferObject);
        _bufferObject = 0xFFFFFFFFu;
    }
    if (kqVertexArray* blended = _softwareBlendedVertexArray)
    {
        // The link is cleared before the copy is deleted, so nothing reached from that delete can
        // follow it again.
        _softwareBlendedVertexArray = nullptr;
        if (device)
            device->deleteVertexArray(blended);
    }
    if (_buffer)
        _buffer->release(), _buffer = nullptr;
    if (_format)
        _format->release(), _format = nullptr;
    _platformBuffer = nullptr;
    _softwareBlendedArray = nullptr;
    _size = 0xFEFEFEFEu;
}

void kqIndexArray2::releaseResources()
{
    if (_bufferObject != 0xFFFFFFFFu)
    {
        const kqDrawGl& gl = kqGetDrawGl();
        if (gl.deleteBuffers)
            gl.deleteBuffers(1, &_bufferObject);
        _bufferObject = 0xFFFFFFFFu;
    }
    if (_buffer)
        _buffer->release(), _buffer = nullptr;
    if (_format)
        _format->release(), _format = nullptr;
    _platformBuffer = nullptr;
}

void kqBaseVisualContext::deleteVertexArray(kqVertexArray* array)
{
    if (!array)
        return;
    // A deleted array must not stay current: the next draw would read a destroyed pool element
    // instead of reporting that no vertex array is set.
    if (_vertexArray == array)
        _vertexArray = nullptr;
    // A blended copy made in this blend sequence goes first; the link is dropped either way.
    if (kqVertexArray* blended = array->_softwareBlendedArray)
    {
        array->_softwareBlendedArray = nullptr;
        // A copy that is also _softwareBlendedVertexArray is left to releaseResources; deleting it
        // here too would return its pool element twice.
        if (array->_softwareBlendedSequenceId == _drawSequenceId && blended != array->_softwareBlendedVertexArray)
            deleteVertexArray(blended);
    }
    array->releaseResources(this);
    kqReturnVertexArrayElement(*this, array);
}

void kqBaseVisualContext::deleteIndexArray(kqIndexArray2* array)
{
    if (!array)
        return;
    // Without a current index array, later draws follow the vertex array's runs.
    if (_indexArray2 == array)
        _indexArray2 = nullptr;
    // Releasing reads the array's fields, so it comes before the element is destroyed.
    array->releaseResources();
    kqReturnIndexArrayElement(*this, array);
}

uint32_t kqBaseVisualContext::getCacheFlushSequenceId() const { return _drawSequenceId; }

} // namespace Vyx::Gfx
