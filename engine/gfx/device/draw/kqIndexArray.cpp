// Device index arrays: a GL element buffer in the running platform's index layout.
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

// Replaces the whole store of the buffer object with size bytes from data and leaves that object
// bound as the element array buffer. The name 0xFFFFFFFF stands for no buffer object and is
// refused.
kqResult uploadIndices(uint32_t name, uint32_t size, const void* data, bool dynamic)
{
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.bindBuffer || !gl.bufferData || name == 0xFFFFFFFFu)
        return kFailure;
    // Errors left by earlier GL calls are cleared first, so the one taken after the upload belongs
    // to the upload.
    kqDrainGlErrors();
    gl.bindBuffer(kqGlElementArrayBuffer, name);
    gl.bufferData(kqGlElementArrayBuffer, kqGlSizeiptr(size), data, dynamic ? kqGlDynamicDraw : kqGlStaticDraw);
    kqGlEnum e = kqTakeGlError();
    if (e != kqGlNoError)
    {
        kqReportHandler::reportError("index upload of %u bytes: GL error 0x%04X", size, e);
        return kFailure;
    }
    return kSuccess;
}

// The lock of the array's own runs over data at base.
void describe(const kqIndexArray2& a, kqIndexLock& lock, uint8_t* base)
{
    const kqIndexFormat* f = a._format;
    lock._width = f->getWidth();
    lock._base = lock._current = base;
    lock._headerSize = uint16_t(f->_headerSize);
    lock._slotsPerVertex = uint16_t(a._vertexFormat);
    lock._runCounts = static_cast<uint32_t*>(a._indexCountArray);
    lock._runCount = a._indexCounts;
    lock._restart = f->_hasRestartIndices ? 1 : 0;
    uint64_t end = 0, total = 0;
    // Called for the index total; the end it returns is replaced just below.
    f->getDataExtent(0, lock._runCounts, lock._runCount, nullptr, end, total);
    // getDataExtent counts one slot per index without a vertex format; scale by the slots.
    end = uint64_t(lock._runCount) * f->_headerSize +
          uint64_t(lock._slotsPerVertex ? lock._slotsPerVertex : 1) * lock._width * total;
    // Two runs totalling 100 indices, with a 4-byte header, 3 slots and width 2, end at 2 * 4 + 3
    // * 2 * 100 = 608 bytes. The end is cut to the array's size, so a walk up to it stays inside
    // the mapped range.
    lock._end = base ? base + (end < a._size ? end : a._size) : nullptr;
}

} // namespace

kqIndexArray2* kqBaseVisualContext::createIndexArray(uint32_t indexCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                                                     kqVertexFormat* vertexFormat)
{
    // The address of a parameter is passed on here, which works because configureStreams does not
    // keep the caller's pointer for a single run.
    return createIndexArrayFromData(&indexCount, 1, format, primitive, vertexFormat);
}

kqIndexArray2* kqBaseVisualContext::createIndexArrayFromData(const uint32_t* counts, uint32_t runCount,
                                                             kqIndexFormat* format, KQ_GFX_DRAW primitive,
                                                             kqVertexFormat* vertexFormat)
{
    kqIndexArray2* a = kqTakeIndexArrayElement(*this);
    if (!a)
        return nullptr;
    if (a->configureStreams(counts, runCount, format, primitive, vertexFormat) != kSuccess)
    {
        // configureStreams can fail after it has taken a format reference and generated a buffer
        // object, so the resources are released before the element goes back to the pool.
        a->releaseResources();
        kqReturnIndexArrayElement(*this, a);
        return nullptr;
    }
    return a;
}

// Sets up the layout and reserves the GL store without filling it; the indices arrive later
// through setBuffer, setPlatformBuffer or a write lock. The fields are set before the GL calls, so
// on failure the array is partly configured and the caller has to release it.
kqResult kqIndexArray2::configureStreams(const uint32_t* counts, uint32_t runCount, kqIndexFormat* format,
                                         KQ_GFX_DRAW primitive, kqVertexFormat* vertexFormat)
{
    if (!format || (runCount && !counts))
        return kFailure;
    kqIndexFormat* own = format;
    // A format for the default platform is swapped for the running platform's format of the same
    // width; one for another platform is refused.
    if (format->_platform == kqPlatformDefault)
        own = kqIndexFormat::findWithFallback(format->getWidth(), kqPlatformZorva);
    if (!own || own->_platform != kqPlatformZorva)
    {
        kqReportHandler::reportError("index array: an index format for platform %d, not the running one",
                                     format->_platform);
        return kFailure;
    }
    // Summed in 64 bits, since two runs of 0x80000000 indices would wrap to 0 in 32 and pass the
    // check.
    uint64_t total = 0;
    for (uint32_t i = 0; i < runCount; ++i)
        total += counts[i];
    const uint64_t size = own->getDataSize(counts, runCount, vertexFormat);
    if (total > 0xFFFFFFFFu || size > 0x7FFFFFFFu)
    {
        kqReportHandler::reportError("index array: %llu indices do not fit", static_cast<unsigned long long>(total));
        return kFailure;
    }
    // The new reference is taken before the old one is dropped, because both may be the same
    // format and this array may hold its last reference.
    own->addRef();
    if (_format)
        _format->release();
    _format = own;
    _primitiveType = primitive;
    _indexCount = uint32_t(total);
    // One run points at the array's own _indexCount, so the caller's count may be a temporary.
    // Otherwise the caller's counts are kept by pointer and must outlive their use here.
    _indexCountArray = runCount == 1 ? static_cast<void*>(&_indexCount) : const_cast<uint32_t*>(counts);
    _indexCounts = runCount;
    _vertexFormat = own->getIndicesPerVertex(vertexFormat);
    _size = uint32_t(size);
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.genBuffers || !gl.bindBuffer || !gl.bufferData)
        return kFailure;
    kqDrainGlErrors();
    uint32_t name = 0;
    gl.genBuffers(1, &name);
    // Stored before the error check, so the name is already on record for the release if the
    // allocation fails.
    _bufferObject = name;
    gl.bindBuffer(kqGlElementArrayBuffer, name);
    gl.bufferData(kqGlElementArrayBuffer, kqGlSizeiptr(_size), nullptr, own->_dynamic ? kqGlDynamicDraw : kqGlStaticDraw);
    kqGlEnum e = kqTakeGlError();
    if (e != kqGlNoError || name == 0)
    {
        kqReportHandler::reportError("index array of %u bytes: GL error 0x%04X", _size, e);
        return kFailure;
    }
    return kSuccess;
}

// Takes the indices from a CPU buffer: converts it to the running platform if it is still in the
// default one, uploads it and keeps it for later read locks.
kqResult kqIndexArray2::setBuffer(kqIndexBuffer* buffer)
{
    if (!buffer || !buffer->_format)
        return kFailure;
    if (buffer->_format->_platform == kqPlatformDefault && buffer->convertToPlatform(kqPlatformZorva) != kSuccess)
        return kFailure;
    if (buffer->_format->_platform != kqPlatformZorva)
    {
        kqReportHandler::reportError("index array: a buffer for platform %d, not the running one",
                                     buffer->_format->_platform);
        return kFailure;
    }
    kqIndexLock lock;
    if (buffer->lock(lock, kqIndexLock::kRead) != kSuccess || !lock._base)
        return kFailure;
    // The upload reads _size bytes from the locked base, so a shorter buffer would be read past
    // its end.
    if (buffer->_data.getSize() < _size)
    {
        kqReportHandler::reportError("index array: the buffer holds %u bytes, the array %u", buffer->_data.getSize(),
                                     _size);
        buffer->unlock(lock);
        return kFailure;
    }
    kqHoldArrayBuffer(_buffer, buffer);
    _platformBuffer = lock._base;
    kqResult result = uploadIndices(_bufferObject, _size, _platformBuffer, _format->_dynamic);
    buffer->unlock(lock);
    // The CPU copy is dropped only after a successful upload, when GL holds the indices, and after
    // the unlock, when the lock no longer points into it.
    if (result == kSuccess && _discardGeometry)
        kqDropArrayBufferCopy(buffer, _platformBuffer);
    return result;
}

// Uploads from raw memory, which must hold at least _size bytes. The pointer is kept, and any CPU
// buffer is let go, so later locks of every type map the GL buffer.
kqResult kqIndexArray2::setPlatformBuffer(void* data)
{
    if (!data || !_format)
        return kFailure;
    if (_buffer)
        _buffer->release(), _buffer = nullptr;
    _platformBuffer = data;
    return uploadIndices(_bufferObject, _size, data, _format->_dynamic);
}

// Read and read-write locks use the CPU buffer when there is one, which avoids mapping. Write
// locks, and all locks without a CPU buffer, map the GL buffer object; a write lock therefore
// leaves the CPU buffer's contents as they were.
kqResult kqIndexArray2::platformLock(kqIndexLock& lock, int32_t lockingType)
{
    if (!_format)
        return kFailure;
    if (_buffer && lockingType != kqIndexLock::kWrite)
    {
        if (_buffer->lock(lock, kqIndexLock::kRead) != kSuccess)
            return kFailure;
        // The buffer was locked for reading, but the requested type is recorded, because
        // platformUnlock uses it to decide whether to upload.
        lock._lockingType = kqIndexLock::LockingType(lockingType);
        return kSuccess;
    }
    const kqDrawGl& gl = kqGetDrawGl();
    if (!gl.bindBuffer || _bufferObject == 0xFFFFFFFFu)
        return kFailure;
    kqDrainGlErrors();
    gl.bindBuffer(kqGlElementArrayBuffer, _bufferObject);
    void* p = nullptr;
    if (kqDrawGlIsEs2())
    {
        kqGlBitfield access = lockingType == kqIndexLock::kWrite       ? kqGlMapWriteBit
                              : lockingType == kqIndexLock::kReadWrite ? (kqGlMapWriteBit | 0x0001u)
                                                                        : 0x0001u;
        // An empty array is not mapped, as GL rejects a zero-length range; p stays null and the
        // lock fails below.
        if (gl.mapBufferRange && _size)
            p = gl.mapBufferRange(kqGlElementArrayBuffer, 0, kqGlSizeiptr(_size), access);
    }
    else if (lockingType == kqIndexLock::kWrite && gl.mapBufferOES)
        p = gl.mapBufferOES(kqGlElementArrayBuffer, kqGlWriteOnly);
    // A null p also covers a missing entry point, or a lock type the chosen path cannot map, where
    // GL raises no error.
    if (kqTakeGlError() != kqGlNoError || !p)
    {
        kqReportHandler::reportError("index array: buffer object %u cannot be mapped", _bufferObject);
        return kFailure;
    }
    lock._lockingType = kqIndexLock::LockingType(lockingType);
    describe(*this, lock, static_cast<uint8_t*>(p));
    return kSuccess;
}

// Repeats the choice platformLock made, from _buffer and the recorded type, so neither may change
// while the lock is held.
void kqIndexArray2::platformUnlock(kqIndexLock& lock)
{
    if (_buffer && lock._lockingType != kqIndexLock::kWrite)
    {
        // Edits made under a read-write lock reach GL here, as a full upload of _size bytes; it
        // must come before the unlock, while the base is still valid.
        if (lock._base && lock._lockingType == kqIndexLock::kReadWrite)
            uploadIndices(_bufferObject, _size, lock._base, _format && _format->_dynamic);
        _buffer->unlock(lock);
        return;
    }
    const kqDrawGl& gl = kqGetDrawGl();
    if (lock._base && gl.bindBuffer && gl.unmapBuffer)
    {
        // Another element buffer may have been bound since the lock, and unmapping acts on the
        // bound one.
        gl.bindBuffer(kqGlElementArrayBuffer, _bufferObject);
        gl.unmapBuffer(kqGlElementArrayBuffer);
    }
    // With the base cleared, a second unlock of the same write lock does not unmap again.
    lock._base = lock._current = lock._end = nullptr;
}

} // namespace Vyx::Gfx
