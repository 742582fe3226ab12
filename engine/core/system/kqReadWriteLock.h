#pragma once
// Reader-writer lock over two semaphores: _maxReaders reader slots, and a writer lock that
// serialises writers while each takes every reader slot in turn. The creator sets
// _maxReaders and calls activate before first use.
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core {

class kqReadWriteLock : public kqObject
{
    KQ_DECLARE_CLASS(kqReadWriteLock, kqObject)
public:
    // Plain construction owns its two semaphores; a meta-made lock holds them as
    // constructed fields.
    kqReadWriteLock();
    ~kqReadWriteLock() override;

    kqResult activate();
    kqResult lockRead(bool block = true);
    kqResult unlockRead();
    // Failure when a reader-slot wait failed; the remaining waits still run and the
    // writer lock is given back.
    kqResult lockWrite();
    kqResult unlockWrite();

    // Both created with the lock.
    kqSemaphore* _sema;
    kqSemaphore* _writeLock;
    int _maxReaders;
};

} // namespace Vyx::Core
