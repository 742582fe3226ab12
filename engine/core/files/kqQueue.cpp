/*
 * Runs a ring of pointer slots between two semaphores: push takes a free slot and signals an
 * element, pop does the reverse. The queue does not own the elements, and those still queued at
 * deactivate are dropped.
 */
#include "engine/core/files/kqQueue.h"

#include "engine/core/memory/kqAllocation.h"

namespace Vyx::Core
{

kqQueue::~kqQueue()
{
    deactivate();
}

kqResult kqQueue::activate()
{
    if (isActive())
        return kSuccess;
    if (_maxCapacity == 0)
        return kFailure;
    _data = static_cast<void**>(kqDefaultCalloc(_maxCapacity, sizeof(void*)));
    if (!_data)
        return kFailure;
    _queueSema.setInitCount(_maxCapacity);
    _queueSema.setMaxCount(_maxCapacity);
    _elementSema.setInitCount(0);
    _elementSema.setMaxCount(_maxCapacity);
    if (_queueSema.activate() != kSuccess || _elementSema.activate() != kSuccess)
    {
        _queueSema.deactivate();
        kqFreeMemory(_data);
        _data = nullptr;
        return kFailure;
    }
    _insertElement.store(0);
    _removeElement.store(0);
    // Stored last with release order, so a thread that sees the queue active also sees its slots.
    _activated.store(true, std::memory_order_release);
    return kSuccess;
}

kqResult kqQueue::deactivate()
{
    // The exchange lets one call through, so the destructor can follow an explicit deactivate
    // without freeing twice.
    if (!_activated.exchange(false))
        return kSuccess;
    _queueSema.deactivate();
    _elementSema.deactivate();
    kqFreeMemory(_data);
    _data = nullptr;
    return kSuccess;
}

kqResult kqQueue::push(void* element, bool blocking)
{
    if (!isActive() || _queueSema.waitResource(blocking) != kSuccess)
        return kFailure;
    {
        std::lock_guard<std::mutex> lock(_slotLock);
        int index = _insertElement.fetch_add(1) + 1;
        // With 512 slots the 513th push draws 512, and 512 % 512 is slot 0.
        _data[unsigned(index - 1) % _maxCapacity] = element;
    }
    // Signalled after the slot is filled, so pop never reads it early.
    _elementSema.releaseResource();
    return kSuccess;
}

kqResult kqQueue::pop(void** element, bool blocking)
{
    if (!isActive() || _elementSema.waitResource(blocking) != kSuccess)
        return kFailure;
    {
        std::lock_guard<std::mutex> lock(_slotLock);
        int index = _removeElement.fetch_add(1) + 1;
        *element = _data[unsigned(index - 1) % _maxCapacity];
    }
    _queueSema.releaseResource();
    return kSuccess;
}

} // namespace Vyx::Core
