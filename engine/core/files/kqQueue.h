#pragma once
// A bounded multi-producer queue of object pointers: one semaphore counts free slots,
// another queued elements, and the slots themselves are taken under a lock. A platform
// device's I/O thread is fed through one.
#include "engine/core/object/kqObject.h"
#include "engine/core/system/kqSemaphore.h"
#include <atomic>
#include <mutex>

namespace Vyx::Core
{

class kqQueue : public kqObject
{
public:
    static constexpr unsigned kDefaultCapacity = 512;
    kqQueue() = default;
    ~kqQueue() override;

    kqResult activate();
    kqResult deactivate();
    bool isActive() const { return _activated.load(std::memory_order_acquire); }
    // Waits for a free slot unless blocking is false (then fails when none is free).
    kqResult push(void* element, bool blocking);
    // Waits for an element unless blocking is false.
    kqResult pop(void** element, bool blocking);

    kqSemaphore _queueSema;
    kqSemaphore _elementSema;
    std::atomic<bool> _activated{false};
    std::atomic<int> _insertElement{0};
    std::atomic<int> _removeElement{0};
    void** _data = nullptr;
    unsigned _maxCapacity = kDefaultCapacity;

private:
    std::mutex _slotLock;
};

} // namespace Vyx::Core
