// The device's rotating dynamic vertex buffers, the arrays whose release waits for the
// frames in flight, and the swap callbacks run at each rotation.
#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

namespace
{
uint32_t bufferCount(const kqBaseVisualContext& c) { return c._tripleBuffer ? 3u : 2u; }
} // namespace

uint32_t kqBaseVisualContext::getDynamicVertexBufferSize() const
{
    return _dynamicVertexBuffer[0]._block ? _dynamicVertexBuffer[0]._size : 0;
}

void kqBaseVisualContext::swapDynamicBuffers()
{
    ++_drawSequenceId;
    _dynamicVertexBufferOffset = 0;
    const uint32_t n = bufferCount(*this);
    // The second becomes the first (with two buffers that is a swap), the old first the last.
    Core::kqMemoryRefValue firstBuffer = _dynamicVertexBuffer[0];
    Core::kqNonRefCountedObjectList* firstList = _dynamicVertexArrays[0];
    for (uint32_t i = 0; i + 1 < n; ++i)
    {
        _dynamicVertexBuffer[i] = _dynamicVertexBuffer[i + 1];
        _dynamicVertexArrays[i] = _dynamicVertexArrays[i + 1];
    }
    _dynamicVertexBuffer[n - 1] = firstBuffer;
    _dynamicVertexArrays[n - 1] = firstList;

    // What waits in the list now first was queued n rotations ago.
    if (Core::kqNonRefCountedObjectList* list = _dynamicVertexArrays[0])
    {
        // Deleting may queue nothing here, but take the entries out first all the same.
        while (list->getCount() > 0)
        {
            int32_t last = list->getCount() - 1;
            kqVertexArray* array = static_cast<kqVertexArray*>((*list)[last]);
            list->setCount(last);
            deleteVertexArray(array);
        }
    }
    if (_swapCallbacks)
        for (int32_t i = 0; i < _swapCallbacks->getCount(); ++i)
        {
            kqSwapBufferStruct cb = (*_swapCallbacks)[i];
            if (cb._function)
                cb._function(cb._data);
        }
}

void* kqBaseVisualContext::allocateDynamicVertexSpace(uint32_t size, uint32_t alignment)
{
    const Core::kqMemoryRefValue& buffer = _dynamicVertexBuffer[0];
    if (!buffer._block)
        return nullptr;
    const uint64_t a = alignment ? alignment : 1;
    if (a & (a - 1))
    {
        Core::kqReportHandler::reportError("allocateDynamicVertexSpace: alignment %u is not a power of two",
                                           alignment);
        return nullptr;
    }
    // In 64 bits, and the size against what is left: offset + size must not wrap past the end.
    const uint64_t rounded = (uint64_t(_dynamicVertexBufferOffset) + a - 1) & ~(a - 1);
    if (rounded > buffer._size || size > buffer._size - rounded)
        return nullptr;
    _dynamicVertexBufferOffset = uint32_t(rounded + size);
    if (_dynamicVertexBufferOffset > _dynamicVRAMHighWater)
        _dynamicVRAMHighWater = _dynamicVertexBufferOffset;
    return static_cast<uint8_t*>(buffer._block) + rounded;
}

kqResult kqBaseVisualContext::queueVertexArrayRelease(kqVertexArray* array, bool queue)
{
    if (queue && array && _dynamicVertexArrays[0])
        if (_dynamicVertexArrays[0]->append(array) != kSuccess)
        {
            // The array stays alive rather than be released under a frame that may draw it.
            Core::kqReportHandler::reportError("queueVertexArrayRelease: the release list cannot grow");
            return kFailure;
        }
    return kSuccess;
}

kqSwapBufferStruct* kqBaseVisualContext::addSwapCallback(void (*function)(void*), void* data)
{
    if (!_swapCallbacks || _swapCallbacks->append(kqSwapBufferStruct{function, data}) != kSuccess)
        return nullptr;
    return &(*_swapCallbacks)[_swapCallbacks->getCount() - 1];
}

void kqBaseVisualContext::removeSwapCallback(void (*function)(void*), void* data)
{
    if (!_swapCallbacks)
        return;
    for (int32_t i = _swapCallbacks->getCount() - 1; i >= 0; --i)
        if ((*_swapCallbacks)[i]._function == function && (*_swapCallbacks)[i]._data == data)
            _swapCallbacks->kqDataList::remove(i, 1, int32_t(sizeof(kqSwapBufferStruct)));
}

void kqBaseVisualContext::advanceDrawMemoryLabel()
{
    int32_t first = _drawMemoryLabel2;
    _drawMemoryLabel2 = _drawMemoryLabel;
    _drawMemoryLabel = first;
    Core::kqMemoryHandleContext::get()->advanceLabel(_drawMemoryLabel);
}

void kqBaseVisualContext::synchroniseDrawMemoryLabel()
{
    Core::kqMemoryHandleContext* context = Core::kqMemoryHandleContext::get();
    if (context->lockAddressChange(true) == kSuccess)
        context->unlockAddressChange();
}

} // namespace Vyx::Gfx
