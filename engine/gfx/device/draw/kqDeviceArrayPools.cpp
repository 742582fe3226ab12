/*
 * Hands out vertex and index arrays from a device's fixed-size pools, and builds and tears down
 * the geometry state around them. instantiateGeometry makes the pools, the vertex pool's lock, the
 * dynamic buffers and the memory labels; releaseGeometry deletes the arrays still in use before it
 * drops what they lived in. Array objects are constructed inside pool elements, so giving one back
 * renews it in place instead of freeing memory. A process-wide list of devices, under its own
 * mutex, decides when the vertex blender registry starts and stops.
 */
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"

#include <algorithm>
#include <mutex>
#include <type_traits>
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
// The pointers serve only as identities to compare; nothing here reads through them.
std::vector<const kqBaseVisualContext*> gDevices;

void enter(const kqBaseVisualContext* d)
{
    std::lock_guard<std::mutex> guard(gDevicesLock);
    // Started again when the Core's shut-down stopped it under a device still entered.
    kqVertexBlender::startRegistry();
    // A device is listed once however often it enters, so one leave() is enough to take it off.
    if (std::find(gDevices.begin(), gDevices.end(), d) == gDevices.end())
        gDevices.push_back(d);
}

void leave(const kqBaseVisualContext* d)
{
    std::lock_guard<std::mutex> guard(gDevicesLock);
    auto it = std::find(gDevices.begin(), gDevices.end(), d);
    // A device that never entered, or has already left, must not get as far as the stop below, so
    // releasing geometry twice has no effect on the registry.
    if (it == gDevices.end())
        return;
    gDevices.erase(it);
    if (gDevices.empty())
        kqVertexBlender::stopRegistry();
}

// The device's lock around the vertex-array pool, held for one take or return.
struct PoolLock
{
    Core::kqSemaphore* s;
    explicit PoolLock(Core::kqSemaphore* lock) : s(lock)
    {
        // The lock is null before the geometry is made and after it is released; the guard then
        // does nothing.
        if (s)
            s->waitResource(true);
    }
    ~PoolLock()
    {
        if (s)
            s->releaseResource();
    }
    // A copy would release the semaphore a second time.
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
};

// Arrays live in their pool's elements, made there when the pool's bucket is made.
template <class Pool> auto* take(Pool* pool, const char* what)
{
    // The return type is deduced, so the null has to be spelled with the same pointer type that
    // allocate() returns.
    if (!pool)
        return decltype(pool->allocate())(nullptr);
    auto* array = pool->allocate();
    if (!array)
        Core::kqReportHandler::reportError("%s: the pool's %u arrays are all in use", what, pool->getCapacity());
    return array;
}

// The first array in use, or null.
template <class Pool> auto* firstLive(const Pool* pool)
{
    using T = std::remove_pointer_t<decltype(const_cast<Pool*>(pool)->allocate())>;
    if (!pool || !pool->_indices)
        return static_cast<T*>(nullptr);
    // The index counts elements across the buckets in list order, so it advances for free elements
    // too. With two buckets of 4, index 5 is element 1 of the second bucket.
    uint32_t index = 0;
    for (Core::kqPoolBucket* b = pool->_bucket; b; b = b->_next)
        for (uint32_t i = 0; i < b->_count; ++i, ++index)
            if (pool->_indices->isAllocated(index))
                return reinterpret_cast<T*>(b->element(i, pool->_elementSize));
    return static_cast<T*>(nullptr);
}

// A returned array is made anew in its element, so the next take finds a fresh one.
template <class Pool, class T> void give(Pool* pool, T* array)
{
    // An array that is not one of this pool's elements is ignored, so the destructor never runs on
    // foreign memory.
    if (!pool || !array || !pool->contains(array))
        return;
    // The element is rebuilt before it is released: once released it can be taken again, and
    // take() constructs nothing itself.
    pool->destructElement(array);
    pool->constructElement(array, Core::kqNoMemoryPool);
    pool->release(array);
}

} // namespace

kqVertexArray* kqTakeVertexArrayElement(kqBaseVisualContext& device)
{
    PoolLock lock(device._vertexArrayPoolLock);
    kqVertexArray* a = take(device._vertexArrays, "createVertexArray");
    if (a)
        a->_bufferObject = 0xFFFFFFFFu;
    return a;
}

kqIndexArray2* kqTakeIndexArrayElement(kqBaseVisualContext& device)
{
    kqIndexArray2* a = take(device._indexArrays, "createIndexArray");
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

// What already exists is kept and only missing pieces are made, so a second call can change the
// sizes. A failure leaves the pieces made so far, and the device entered, for releaseGeometry to
// clear up; it checks each pointer before use.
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
    if (_vertexArrays->setInitialCapacity(vertexArrayCount) != kSuccess ||
        _indexArrays->setInitialCapacity(indexArrayCount) != kSuccess)
        return kFailure;
    // Fixed only after the capacity is in place. From then on a full pool makes take() report and
    // return null.
    _vertexArrays->_fixed = _indexArrays->_fixed = true;
    if (!_swapCallbacks)
        _swapCallbacks = kqSwapBufferStructList::instantiateFromPool(nullptr);
    if (!_cachedBlendedVertexArrays)
        _cachedBlendedVertexArrays = kqCachedBlendedVertexArrayList::instantiateFromPool(nullptr);
    _tripleBuffer = tripleBuffer;
    const uint32_t n = tripleBuffer ? 3 : 2;
    const uint32_t each = dynamicBufferSize / n;
    // From here on a failure is only remembered, so the loop still brings all three slots to a
    // known state.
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
        // Freed on each call, even when nothing is allocated next: going from three buffers to two
        // must leave the third slot empty, and a size of 0 must leave all of them empty.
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
    // Emptied before the arrays are deleted, so the lists do not go on holding pointers to arrays
    // that are gone. The lists themselves are released only after the deletions.
    for (auto& list : _dynamicVertexArrays)
        if (list)
            list->setCount(0);
    // Every array still in a pool: software-blended copies go with their sources, so walk
    // until the pool is empty rather than over a snapshot.
    for (uint32_t n = _vertexArrays ? _vertexArrays->getCapacity() : 0; n > 0; --n)
        if (kqVertexArray* live = firstLive(_vertexArrays))
            deleteVertexArray(live);
    // In both walks the capacity is only an upper bound on the passes. Passes after the pool is
    // empty do nothing, and an array that could not be deleted cannot keep the loop running for
    // ever.
    for (uint32_t n = _indexArrays ? _indexArrays->getCapacity() : 0; n > 0; --n)
        if (kqIndexArray2* live = firstLive(_indexArrays))
            deleteIndexArray(live);
    for (auto& list : _dynamicVertexArrays)
        if (list)
            list->release(), list = nullptr;
    for (auto& block : _dynamicVertexBuffer)
        static_cast<Core::kqFieldMemory&>(block).freeMemory();
    if (_swapCallbacks)
        _swapCallbacks->release(), _swapCallbacks = nullptr;
    if (_cachedBlendedVertexArrays)
        _cachedBlendedVertexArrays->release(), _cachedBlendedVertexArrays = nullptr;
    // The cast selects the object's own release(); the pool also has a release(array), which gives
    // back a single element.
    if (_vertexArrays)
        static_cast<Core::kqObject*>(_vertexArrays)->release(), _vertexArrays = nullptr;
    // Comes after the vertex arrays are gone, since leaving may stop the blender registry if this
    // was the last device.
    leave(this);
    if (_indexArrays)
        static_cast<Core::kqObject*>(_indexArrays)->release(), _indexArrays = nullptr;
    if (_vertexArrayPoolLock)
        _vertexArrayPoolLock->release(), _vertexArrayPoolLock = nullptr;
    if (Core::kqMemoryHandleContext* labels = Core::kqMemoryHandleContext::get())
    {
        // Equal labels mean none were allocated. Fields still at zero would otherwise free label
        // 0, which this device never got.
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
