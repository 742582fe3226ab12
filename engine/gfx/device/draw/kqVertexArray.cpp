// Device vertex arrays: a GL buffer object holding the vertices (and their pack words) in the
// running platform's layout, filled from a CPU buffer or raw data, locked by mapping or
// through the CPU copy.
#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"
#include "engine/gfx/device/draw/kqDrawGl.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqReportHandler;
using Core::kSuccess;

namespace
{

// The device whose sequence numbers arrays take (set while it holds the context).
thread_local kqBaseVisualContext* gDevice = nullptr;

// Arrays take this number as a stamp when their buffer object gets new content. With no device set
// on this thread the stamp is 0.
uint32_t flushSequence() { return gDevice ? gDevice->getCacheFlushSequenceId() : 0; }

bool hasBlendWeights(const kqVertexFormat* f) { return f && f->findElement(6, 0); }

// Buffer-object upload of size bytes; failure when GL reports an error.
kqResult upload(kqGlEnum target, uint32_t name, uint32_t size, const void* data, bool dynamic)
{
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.bindBuffer || !gl.bufferData)
        return kFailure;
    // GL holds an error until it is read, so older ones are cleared first and the check below sees
    // those of this upload.
    kqDrainGlErrors();
    gl.bindBuffer(target, name);
    // bufferData replaces the whole store, so size has to cover the full array and not just a
    // changed part.
    gl.bufferData(target, kqGlSizeiptr(size), data, dynamic ? kqGlDynamicDraw : kqGlStaticDraw);
    kqGlEnum e = kqTakeGlError();
    if (e != kqGlNoError)
    {
        kqReportHandler::reportError("buffer upload of %u bytes: GL error 0x%04X", size, e);
        return kFailure;
    }
    return kSuccess;
}

// A new buffer object of size bytes of undefined content; 0xFFFFFFFF on failure.
uint32_t makeBufferObject(kqGlEnum target, uint32_t size, bool dynamic)
{
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.genBuffers || !gl.bindBuffer || !gl.bufferData)
        return 0xFFFFFFFFu;
    // A stale error of an earlier call must not fail this one.
    kqDrainGlErrors();
    uint32_t name = 0;
    gl.genBuffers(1, &name);
    gl.bindBuffer(target, name);
    gl.bufferData(target, kqGlSizeiptr(size), nullptr, dynamic ? kqGlDynamicDraw : kqGlStaticDraw);
    kqGlEnum e = kqTakeGlError();
    if (e != kqGlNoError || name == 0)
    {
        kqReportHandler::reportError("buffer object of %u bytes: GL error 0x%04X", size, e);
        // A name can exist although its storage could not be allocated, so it is deleted here
        // instead of being lost with the failure value.
        if (name && gl.deleteBuffers)
            gl.deleteBuffers(1, &name);
        return 0xFFFFFFFFu;
    }
    return name;
}

// Maps a buffer object for the locking type; null when the running path cannot.
uint8_t* mapBuffer(kqGlEnum target, uint32_t name, uint32_t size, int32_t lockingType)
{
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.bindBuffer || name == 0xFFFFFFFFu)
        return nullptr;
    kqDrainGlErrors();
    gl.bindBuffer(target, name);
    void* p = nullptr;
    // This path can map for reading and writing. The other one maps for writing alone, so there a
    // read without a CPU copy ends in a null pointer.
    if (kqDrawGlIsEs2())
    {
        kqGlBitfield access = lockingType == kqVertexLock::kWrite       ? kqGlMapWriteBit
                              : lockingType == kqVertexLock::kReadWrite ? (kqGlMapWriteBit | 0x0001u)
                                                                         : 0x0001u; // GL_MAP_READ_BIT
        // GL rejects a mapping of zero length, so an empty array skips the call and gets null,
        // which platformLock reports as a failure.
        if (gl.mapBufferRange && size)
            p = gl.mapBufferRange(target, 0, kqGlSizeiptr(size), access);
    }
    else if (lockingType == kqVertexLock::kWrite && gl.mapBufferOES)
        p = gl.mapBufferOES(target, kqGlWriteOnly);
    if (kqTakeGlError() != kqGlNoError)
        p = nullptr;
    return static_cast<uint8_t*>(p);
}

void unmapBuffer(kqGlEnum target, uint32_t name)
{
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.bindBuffer || !gl.unmapBuffer || name == 0xFFFFFFFFu)
        return;
    // The bind is needed because another array may have been bound since the mapping, as when a
    // blend has its source and destination mapped at the same time.
    gl.bindBuffer(target, name);
    gl.unmapBuffer(target);
}

} // namespace

// The device is stored per thread, so this call has no effect on the stamps taken by other
// threads.
void kqSetGeometryDevice(kqBaseVisualContext* device) { gDevice = device; }

// ---- the device's operations -----------------------------------------------------------

kqVertexArray* kqBaseVisualContext::createVertexArray(uint32_t vertexCount, kqVertexFormat* format,
                                                      KQ_GFX_DRAW primitive, uint32_t flags)
{
    // The address of a parameter is enough here, since configureStreams does not keep the pointer
    // for a single run.
    return createVertexArrayFromData(&vertexCount, 1, format, primitive, flags);
}

kqVertexArray* kqBaseVisualContext::createVertexArrayFromData(const uint32_t* counts, uint32_t runCount,
                                                              kqVertexFormat* format, KQ_GFX_DRAW primitive,
                                                              uint32_t flags)
{
    kqVertexArray* a = kqTakeVertexArrayElement(*this);
    if (!a)
        return nullptr;
    kqSetGeometryDevice(this);
    // One run passes its count by value: the array keeps a pointer to its own total then.
    if (a->configureStreams(counts, runCount, format, primitive) != kSuccess)
    {
        // configureStreams can fail after it has taken a format reference, so the resources are
        // released before the element goes back to the pool.
        a->releaseResources(this);
        kqReturnVertexArrayElement(*this, a);
        return nullptr;
    }
    // Bit 0 of flags hands the new array to the release queue; the caller still gets the pointer.
    if (flags & 1u)
        queueVertexArrayRelease(a, true);
    return a;
}

// ---- the array -------------------------------------------------------------------------

kqResult kqVertexArray::configureStreams(const uint32_t* counts, uint32_t runCount, kqVertexFormat* format,
                                         KQ_GFX_DRAW primitive)
{
    // Zero runs are accepted, even with null counts, and give a vertex total of 0.
    if (!format || (runCount && !counts))
        return kFailure;
    kqVertexFormatPlatform* zorva = kqGetDefaultVertexFormatPlatform(kqPlatformZorva);
    if (format->_platformFormat && format->_platformFormat->getPlatform() != kqPlatformZorva)
    {
        kqReportHandler::reportError("vertex array: a format for platform %d, not the running one",
                                     format->_platformFormat->getPlatform());
        return kFailure;
    }
    // Either way the array ends up with one reference of its own. A format without a platform part
    // is copied first, so that setting the platform does not alter the caller's object; one that
    // already has the part is shared through addRef.
    kqVertexFormat* own = format;
    if (!format->_platformFormat)
    {
        own = static_cast<kqVertexFormat*>(format->createCopyInPool(format->getMemoryPool(), Core::kCopyByValue));
        if (!own || !zorva || own->setPlatform(zorva) != kSuccess)
        {
            Core::kqReleaseObject(own);
            return kFailure;
        }
    }
    else
        own->addRef();
    // Summed in 64 bits so that an overflow can be seen: two runs of 3,000,000,000 vertices give
    // 6,000,000,000 and are refused below, where a 32-bit sum would wrap to 1,705,032,704 and
    // pass.
    uint64_t total = 0;
    for (uint32_t i = 0; i < runCount; ++i)
        total += counts[i];
    // The block carries the pack words after the vertices, as the CPU buffer's does.
    const uint64_t size = own->getDataSize(counts, runCount, primitive) + own->getPackDataSize();
    if (total > 0xFFFFFFFFu || size > 0x7FFFFFFFu)
    {
        kqReportHandler::reportError("vertex array: %llu vertices of %llu bytes do not fit",
                                     static_cast<unsigned long long>(total), static_cast<unsigned long long>(size));
        own->release();
        return kFailure;
    }
    // The new reference was taken above, so setting the same format again cannot drop its count to
    // zero in between. Up to this point a failure leaves the array's fields as they were.
    if (_format)
        _format->release();
    _format = own;
    _vertexCount = uint32_t(total);
    // For one run the pointer refers to the array's own _vertexCount, so a bytewise copy of the
    // array would point into the old one. For several runs it refers to the caller's counts, which
    // must stay alive as long as the array uses them.
    _vertexCountArray = runCount == 1 ? static_cast<void*>(&_vertexCount) : const_cast<uint32_t*>(counts);
    _vertexCounts = runCount;
    _primitiveType = primitive;
    _size = uint32_t(size);
    const kqVertexElement* indices = own->findElement(8, 0);
    _blendIndexCount = indices ? indices->_count : 0;
    // A failure leaves 0xFFFFFFFF in the field, the value that mapBuffer and unmapBuffer turn
    // away.
    _bufferObject = makeBufferObject(kqGlArrayBuffer, _size, own->_dynamic);
    return _bufferObject != 0xFFFFFFFFu ? kSuccess : kFailure;
}

kqResult kqVertexArray::setBuffer(kqVertexBuffer* buffer)
{
    // configureStreams must have succeeded first, since _format, _size and the buffer object are
    // all used below. The buffer's bytes go through the platform's setup and then to GL, and the
    // array holds on to the buffer for later reads.
    if (!buffer || !buffer->_format)
        return kFailure;
    kqVertexFormatPlatform* zorva = kqGetDefaultVertexFormatPlatform(kqPlatformZorva);
    kqVertexFormatPlatform* part = buffer->_format->_platformFormat;
    if (part && part->getPlatform() != kqPlatformZorva)
    {
        kqReportHandler::reportError("vertex array: a buffer for platform %d, not the running one",
                                     part->getPlatform());
        return kFailure;
    }
    // The conversion is called on the caller's own buffer, not on a copy, so the caller sees the
    // new layout too.
    if (!part && (!zorva || buffer->convertToPlatform(zorva) != kSuccess))
        return kFailure;
    kqVertexLock lock;
    if (buffer->lock(lock, kqVertexLock::kRead) != kSuccess || !lock._data)
        return kFailure;
    // A larger buffer is accepted and its first _size bytes are uploaded. With a smaller one the
    // upload would read past the end.
    if (buffer->_data.getSize() < _size)
    {
        kqReportHandler::reportError("vertex array: the buffer holds %u bytes, the array %u",
                                     buffer->_data.getSize(), _size);
        buffer->unlock(lock);
        return kFailure;
    }
    // From here on the array refers to the new buffer, even when the setup or the upload then
    // fails.
    kqHoldArrayBuffer(_buffer, buffer);
    _platformBuffer = lock._data;
    kqResult result = kFailure;
    // Setup is given the data before the upload, so that any change it makes there reaches the
    // buffer object as well.
    if (_format->_platformFormat &&
        _format->_platformFormat->setupBuffer(_format, _platformBuffer, static_cast<unsigned*>(_vertexCountArray),
                                              _vertexCounts, _primitiveType) == kSuccess)
    {
        result = upload(kqGlArrayBuffer, _bufferObject, _size, _platformBuffer, _format->_dynamic);
        if (result == kSuccess)
            _cacheFlushSequenceId = flushSequence();
    }
    buffer->unlock(lock);
    // Arrays that are read (skinned sources blended on the CPU) keep their copy.
    if (result == kSuccess && _discardGeometry && !hasBlendWeights(_format))
        kqDropArrayBufferCopy(buffer, _platformBuffer);
    return result;
}

kqResult kqVertexArray::setPlatformBuffer(void* data)
{
    // The data pointer is stored, not copied, so the memory remains the caller's and must hold at
    // least _size bytes for the upload.
    if (!data || !_format)
        return kFailure;
    // Letting go of the CPU buffer also changes later locks: with _buffer null, platformLock maps
    // the buffer object for reads too.
    if (_buffer)
        _buffer->release(), _buffer = nullptr;
    _platformBuffer = data;
    if (_format->_platformFormat &&
        _format->_platformFormat->setupBuffer(_format, data, static_cast<unsigned*>(_vertexCountArray), _vertexCounts,
                                              _primitiveType) != kSuccess)
        return kFailure;
    if (upload(kqGlArrayBuffer, _bufferObject, _size, data, _format->_dynamic) != kSuccess)
        return kFailure;
    _cacheFlushSequenceId = flushSequence();
    return kSuccess;
}

kqResult kqVertexArray::platformLock(kqVertexLock& lock, int32_t lockingType)
{
    lock._lockingType = kqVertexLock::LockingType(lockingType);
    lock._data = nullptr;
    // Reads, and read-writes, go through the CPU copy when there is one.
    if (_buffer && lockingType != kqVertexLock::kWrite)
    {
        // The buffer is locked for reading even when a read-write lock was asked for. The
        // requested type is put back afterwards, because platformUnlock decides by it whether to
        // upload the changes.
        if (_buffer->lock(lock, kqVertexLock::kRead) != kSuccess || !lock._data)
        {
            lock._data = nullptr;
            return kFailure;
        }
        lock._lockingType = kqVertexLock::LockingType(lockingType);
        return kSuccess;
    }
    uint8_t* p = mapBuffer(kqGlArrayBuffer, _bufferObject, _size, lockingType);
    // No kqVertexBuffer fills the lock on this path, so the array describes itself. The run counts
    // are the array's own pointer and are valid no longer than the array's are.
    lock._format = _format;
    lock._runCounts = static_cast<uint32_t*>(_vertexCountArray);
    lock._runCount = _vertexCounts;
    lock._vertexCount = _vertexCount;
    lock._primitiveType = _primitiveType;
    lock._data = p;
    if (!p)
    {
        kqReportHandler::reportError("vertex array: buffer object %u cannot be mapped for %s", _bufferObject,
                                     lockingType == kqVertexLock::kWrite ? "writing" : "reading");
        return kFailure;
    }
    return kSuccess;
}

void kqVertexArray::platformUnlock(kqVertexLock& lock)
{
    // Unlocking picks its path from _buffer and the lock type just as platformLock did, so neither
    // may change between the two calls.
    if (lock._lockingType == kqVertexLock::kWrite && lock._data)
        _cacheFlushSequenceId = flushSequence();
    if (_buffer && lock._lockingType != kqVertexLock::kWrite)
    {
        // Null data means the buffer's lock failed, so there is nothing to upload or unlock.
        if (!lock._data)
            return;
        // A read-write lock of the CPU copy reaches the buffer object here.
        if (lock._lockingType == kqVertexLock::kReadWrite &&
            upload(kqGlArrayBuffer, _bufferObject, _size, lock._data, _format && _format->_dynamic) == kSuccess)
            _cacheFlushSequenceId = flushSequence();
        _buffer->unlock(lock);
        return;
    }
    if (lock._data)
        unmapBuffer(kqGlArrayBuffer, _bufferObject);
    // Cleared so that a second unlock of the same mapping does not unmap again.
    lock._data = nullptr;
}

} // namespace Vyx::Gfx
