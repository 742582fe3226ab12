#include "engine/core/system/kqReadWriteLock.h"

#include "engine/core/system/kqSystemObject.h"
#include "engine/core/system/kqSystemRegistration.h"

namespace Vyx::Core {

KQ_IMPLEMENT_CLASS(kqReadWriteLock)
KQ_FIELDS(kqReadWriteLock)
{
    KQ_FIELD(_sema).construct(true).reconstruct(true);
    KQ_FIELD(_writeLock).construct(true).reconstruct(true);
    KQ_FIELD(_maxReaders).setDefault(4);
}

kqReadWriteLock::kqReadWriteLock()
    : _sema(kqNewSystemObject<kqOsxSemaphore>()), _writeLock(kqNewSystemObject<kqOsxSemaphore>()),
      _maxReaders(4)
{
}

kqReadWriteLock::~kqReadWriteLock()
{
    kqDeleteSystemObject(_sema);
    kqDeleteSystemObject(_writeLock);
}

kqResult kqReadWriteLock::activate()
{
    if (!_sema || !_writeLock || _maxReaders < 1)
        return kFailure;
    _sema->setMaxCount(unsigned(_maxReaders));
    _sema->setInitCount(unsigned(_maxReaders));
    kqResult r = _sema->activate();
    if (r == kSuccess)
        r = _writeLock->activate();
    return r;
}

kqResult kqReadWriteLock::lockRead(bool block)
{
    return _sema ? _sema->waitResource(block) : kFailure;
}

kqResult kqReadWriteLock::unlockRead()
{
    return _sema ? _sema->releaseResource() : kFailure;
}

kqResult kqReadWriteLock::lockWrite()
{
    if (!_sema || !_writeLock || _writeLock->waitResource(true) != kSuccess)
        return kFailure;
    kqResult r = kSuccess;
    for (int i = 0; i < _maxReaders; ++i)
        if (_sema->waitResource(true) != kSuccess)
            r = kFailure;
    _writeLock->releaseResource();
    return r;
}

kqResult kqReadWriteLock::unlockWrite()
{
    return _sema ? _sema->releaseMultipleResources(_maxReaders) : kFailure;
}

} // namespace Vyx::Core
