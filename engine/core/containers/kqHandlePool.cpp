#include "engine/core/containers/kqHandlePool.h"

#include <cstring>

namespace Vyx::Core
{

kqHandlePool::~kqHandlePool()
{
    kqUnsignedShortList* list = _handleList;
    _handleList = nullptr;
    kqReleaseObject(list);
}

kqResult kqHandlePool::setCapacity(int32_t count, int32_t elementSize)
{
    int32_t old = _count;
    if (count <= old)
        return kSuccess;
    if (count > kMaxElements)
        return kFailure;
    if (!_handleList)
        _handleList = kqUnsignedShortList::instantiateFromPool(getMemoryPool());
    if (!_handleList || kqDataList::setCapacity(count, elementSize) != kSuccess ||
        _handleList->setCount(count) != kSuccess)
        return kFailure;
    memset(at(old, elementSize), 0, size_t(count - old) * size_t(elementSize));
    _count = count;
    // The new run leads on to the slots that were free before, so none is lost.
    for (int32_t i = old; i < count; ++i)
        (*_handleList)[i] = uint16_t(i + 1 < count ? i + 1 : _freeHandle);
    _freeHandle = old;
    return kSuccess;
}

} // namespace Vyx::Core
