#include "engine/gfx/device/draw/kqDeviceArrayPools.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

namespace
{

// Devices with their geometry up: the blender registry lives while there is one.
std::mutex gDevicesLock;
std::vector<const kqBaseVisualContext*> gDevices;

void enter(const kqBaseVisualContext* d)
{
    std::lock_guard<std::mutex> guard(gDevicesLock);
    // Started again when the Core's shut-down stopped it under a device still entered.
    kqVertexBlender::startRegistry();
    if (std::find(gDevices.begin(), gDevices.end(), d) == gDevices.end())
        gDevices.push_back(d);
}

void leave(const kqBaseVisualContext* d)
{
    std::lock_guard<std::mutex> guard(gDevicesLock);
    auto it = std::find(gDevices.begin(), gDevices.end(), d);
    if (it == gDevices.end())
        return;
    gDevices.erase(it);
    if (gDevices.empty())
        kqVertexBlender::stopRegistry();
}

constexpr uint32_t kSlot = uint32_t(sizeof(void*));

// The device's lock around the vertex-array pool, held for one take or return.
struct PoolLock
{
    Core::kqSemaphore* s;
    explicit PoolLock(Core::kqSemaphore* lock) : s(lock)
    {
        if (s)
            s->waitResource(true);
    }
    ~PoolLock()
    {
        if (s)
            s->releaseResource();
    }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
};

template <class T> T* take(Core::kqPool* pool, const char* what)
{
    if (!pool)
        return nullptr;
    void** slot = static_cast<void**>(pool->allocateElement(kSlot, kSlot));
    if (!slot)
    {
        Core::kqReportHandler::reportError("%s: the pool's %u arrays are all in use", what, pool->getCapacity());
        return nullptr;
    }
    T* array = T::instantiateFromPool(nullptr);
    if (!array)
    {
        pool->free(slot, kSlot);
        return nullptr;
    }
    *slot = array;
    return array;
}

template <class F> void forEachSlot(const Core::kqPool* pool, F f)
{
    if (!pool)
        return;
    for (Core::kqPoolBucket* b = pool->_bucket; b; b = b->_next)
        for (uint32_t i = 0; i < b->_count; ++i)
            if (f(reinterpret_cast<void**>(b->element(i, kSlot))))
                return;
}

void give(Core::kqPool* pool, Core::kqObject* array)
{
    if (!array)
        return;
    void** found = nullptr;
    forEachSlot(pool, [&](void** slot) { return *slot == array ? (found = slot, true) : false; });
    if (found)
    {
        *found = nullptr;
        pool->free(found, kSlot);
    }
    array->release();
}

} // namespace

kqVertexArray* kqTakeVertexArrayElement(kqBaseVisualContext& device)
{
    PoolLock lock(device._vertexArrayPoolLock);
    kqVertexArray* a = take<kqVertexArray>(device._vertexArrays, "createVertexArray");
    if (a)
        a->_bufferObject = 0xFFFFFFFFu;
    return a;
}

kqIndexArray2* kqTakeIndexArrayElement(kqBaseVisualContext& device)
{
    kqIndexArray2* a = take<kqIndexArray2>(device._indexArrays, "createIndexArray");
    if (a)
        a->_bufferObject = 0xFFFFFFFFu;
    return a;
}

void kqReturnVertexArrayElement(kqBaseVisualContext& device, kqVertexArray* array)
{
    PoolLock lock(device._vertexArrayPoolLock);
    give(device._vertexArrays, array);
}

void kqReturnIndexArrayElement(kqBaseVisualContext& device, kqIndexArray2* array)
{
    give(device._indexArrays, array);
}

uint32_t kqLiveArrayCount(const Core::kqPool* pool) { return pool ? pool->getAllocatedCount() : 0; }

kqResult kqBaseVisualContext::instantiateGeometry(uint32_t vertexArrayCount, uint32_t indexArrayCount,
                                                  uint32_t dynamicBufferSize, bool tripleBuffer)
{
    enter(this);
    if (!_vertexArrays)
        _vertexArrays = kqVertexArrayPool::instantiateFromPool(nullptr);
    if (!_indexArrays)
        _indexArrays = kqIndexArrayPool::instantiateFromPool(nullptr);
    if (!_vertexArrayPoolLock)
    {
        _vertexArrayPoolLock = Core::kqSemaphore::instantiateFromPool(nullptr);
        if (_vertexArrayPoolLock)
            _vertexArrayPoolLock->activate();
    }
    if (!_vertexArrays || !_indexArrays || !_vertexArrayPoolLock)
        return kFailure;
    if (_vertexArrays->setInitialCapacity(kSlot, kSlot, vertexArrayCount) != kSuccess ||
        _indexArrays->setInitialCapacity(kSlot, kSlot, indexArrayCount) != kSuccess)
        return kFailure;
    _vertexArrays->_fixed = _indexArrays->_fixed = true;
    if (!_swapCallbacks)
        _swapCallbacks = kqSwapBufferStructList::instantiateFromPool(nullptr);
    if (!_cachedBlendedVertexArrays)
        _cachedBlendedVertexArrays = kqCachedBlendedVertexArrayList::instantiateFromPool(nullptr);
    _tripleBuffer = tripleBuffer;
    const uint32_t n = tripleBuffer ? 3 : 2;
    const uint32_t each = dynamicBufferSize / n;
    kqResult result = _swapCallbacks && _cachedBlendedVertexArrays ? kSuccess : kFailure;
    for (uint32_t i = 0; i < 3; ++i)
    {
        if (!_dynamicVertexArrays[i])
        {
            _dynamicVertexArrays[i] = Core::kqNonRefCountedObjectList::instantiateFromPool(nullptr);
            if (!_dynamicVertexArrays[i] || _dynamicVertexArrays[i]->setCapacity(100) != kSuccess)
                result = kFailure;
        }
        auto& block = static_cast<Core::kqFieldMemory&>(_dynamicVertexBuffer[i]);
        block.freeMemory();
        if (i < n && each)
        {
            block.setAlignment(4);
            if (!block.allocateZeroed(each))
            {
                Core::kqReportHandler::reportError("instantiateGeometry: no %u bytes for a dynamic vertex buffer",
                                                   each);
                result = kFailure;
            }
        }
    }
    _dynamicVertexBufferOffset = 0;
    Core::kqMemoryHandleContext* labels = Core::kqMemoryHandleContext::get();
    // Fields start zero and a released device keeps -1: equal labels are not allocated yet.
    if (labels && _drawMemoryLabel == _drawMemoryLabel2)
    {
        _drawMemoryLabel = labels->allocateLabel();
        _drawMemoryLabel2 = labels->allocateLabel();
    }
    return result;
}

void kqBaseVisualContext::releaseGeometry()
{
    _vertexArray = nullptr;
    _indexArray2 = nullptr;
    for (auto& list : _dynamicVertexArrays)
        if (list)
            list->setCount(0);
    // Every array still in a pool: software-blended copies go with their sources, so walk
    // until the pool is empty rather than over a snapshot.
    for (int pass = 0; pass < 2; ++pass)
    {
        Core::kqPool* pool = pass == 0 ? static_cast<Core::kqPool*>(_vertexArrays) : _indexArrays;
        while (kqLiveArrayCount(pool) > 0)
        {
            Core::kqObject* live = nullptr;
            forEachSlot(pool, [&](void** slot) { return *slot ? (live = static_cast<Core::kqObject*>(*slot), true) : false; });
            if (!live)
                break;
            if (pass == 0)
                deleteVertexArray(static_cast<kqVertexArray*>(live));
            else
                deleteIndexArray(static_cast<kqIndexArray2*>(live));
        }
    }
    for (auto& list : _dynamicVertexArrays)
        if (list)
            list->release(), list = nullptr;
    for (auto& block : _dynamicVertexBuffer)
        static_cast<Core::kqFieldMemory&>(block).freeMemory();
    if (_swapCallbacks)
        _swapCallbacks->release(), _swapCallbacks = nullptr;
    if (_cachedBlendedVertexArrays)
        _cachedBlendedVertexArrays->release(), _cachedBlendedVertexArrays = nullptr;
    if (_vertexArrays)
        _vertexArrays->release(), _vertexArrays = nullptr;
    leave(this);
    if (_indexArrays)
        _indexArrays->release(), _indexArrays = nullptr;
    if (_vertexArrayPoolLock)
        _vertexArrayPoolLock->release(), _vertexArrayPoolLock = nullptr;
    if (Core::kqMemoryHandleContext* labels = Core::kqMemoryHandleContext::get())
    {
        if (_drawMemoryLabel != _drawMemoryLabel2)
        {
            if (_drawMemoryLabel >= 0)
                labels->freeLabel(_drawMemoryLabel);
            if (_drawMemoryLabel2 >= 0)
                labels->freeLabel(_drawMemoryLabel2);
        }
    }
    _drawMemoryLabel = _drawMemoryLabel2 = -1;
}

} // namespace Vyx::Gfx
