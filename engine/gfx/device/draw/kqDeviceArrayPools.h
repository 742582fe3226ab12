#pragma once
// The device's pools of vertex and index arrays: each array lives in a pool element, made
// there by its class's meta object. Taking and returning elements of the vertex-array pool
// holds the device's pool lock; the index-array pool takes none.
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx
{

// A new, unconfigured array registered in the pool; null (reported) when the pool is full.
kqVertexArray* kqTakeVertexArrayElement(kqBaseVisualContext& device);
kqIndexArray2* kqTakeIndexArrayElement(kqBaseVisualContext& device);
// Unregisters and destroys an array (its resources already released).
void kqReturnVertexArrayElement(kqBaseVisualContext& device, kqVertexArray* array);
void kqReturnIndexArrayElement(kqBaseVisualContext& device, kqIndexArray2* array);
// The device whose sequence numbers the arrays of this thread take (the device sets itself
// when it makes arrays and while it holds the context).
void kqSetGeometryDevice(kqBaseVisualContext* device);
// Live arrays of a pool.
uint32_t kqLiveArrayCount(const Core::kqPool* pool);

// An array takes buffer as its source in place of held (the reference is taken first, so
// setting the same buffer again keeps it alive).
template <class Buffer>
void kqHoldArrayBuffer(Buffer*& held, Buffer* buffer)
{
    buffer->addRef();
    if (held)
        held->release();
    held = buffer;
}

// Frees the source buffer's data once the array's GL copy holds it; the array keeps no pointer into it.
template <class Buffer>
void kqDropArrayBufferCopy(Buffer* buffer, void*& platformBuffer)
{
    Core::kqMemoryHandle gone = buffer->releaseData();
    gone.releaseMemory();
    platformBuffer = nullptr;
}

} // namespace Vyx::Gfx
