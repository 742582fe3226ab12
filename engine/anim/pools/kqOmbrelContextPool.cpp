#include "engine/anim/pools/kqOmbrelContextPool.h"

#include <cstdio>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Anim
{

using Core::kFailure;
using Core::kSuccess;

KQ_IMPLEMENT_CLASS(kqOmbrelContextPool)
KQ_FIELDS(kqOmbrelContextPool)
{
    KQ_FIELD(_poolList).construct(true).reconstruct(true);
    KQ_FIELD(_boneCountList).construct(true).reconstruct(true);
    KQ_FIELD(_freeIndexList).construct(true).reconstruct(true);
    KQ_FIELD(_poolGranularity).setDefault(1);
    KQ_FIELD(_autoExpand);
}

namespace
{
constexpr const char* kAllocate = "PgAnimationContext *Vyx::Anim::kqOmbrelContextPool::allocate(kqUnsignedInt)";
constexpr int32_t kPointer = int32_t(sizeof(void*));

// 0 and 1 give 1, v >= 2 the power of two at or above it; negative settings give 1 and
// those above the largest power the pool takes are clamped to it.
int32_t granularityOf(int32_t v)
{
    if (v < 0)
    {
        Core::kqReportHandler::reportError("Anim/@ombrelPoolGranularity: %d is negative; 1 is used", v);
        return 1;
    }
    if (v > kqOmbrelContextPool::kMaxGranularity)
    {
        Core::kqReportHandler::reportError("Anim/@ombrelPoolGranularity: %d is above %d; %d is used", v,
                                           kqOmbrelContextPool::kMaxGranularity, kqOmbrelContextPool::kMaxGranularity);
        return kqOmbrelContextPool::kMaxGranularity;
    }
    int32_t g = 1;
    while (g < v)
        g <<= 1;
    return g;
}
} // namespace

uint32_t kqOmbrelContextPool::roundBoneCount(uint32_t boneCount) const
{
    const uint64_t g = _poolGranularity >= 1 && _poolGranularity <= kMaxGranularity ? uint64_t(_poolGranularity) : 1;
    const uint64_t r = (uint64_t(boneCount) + g - 1) & ~(g - 1);
    // Counts past what a context holds round to 0, which no sub-pool has (176 + 96 n wrapped).
    return r <= kOmbrelMaxContextBones && getOmbrelContextSize(uint32_t(r)) != 0 ? uint32_t(r) : 0;
}

int32_t kqOmbrelContextPool::findPool(uint32_t roundedCount) const
{
    for (int32_t k = 0; _boneCountList && k < _boneCountList->size(); ++k)
        if ((*_boneCountList)[k] == roundedCount)
            return k;
    return -1;
}

int32_t kqOmbrelContextPool::getContextCount(int32_t subPool) const
{
    return subPool >= 0 && subPool < _poolList->size() ? (*_poolList)[subPool]->size() : -1;
}

int32_t kqOmbrelContextPool::getInUseCount(int32_t subPool) const
{
    return subPool >= 0 && subPool < _freeIndexList->size() ? int32_t((*_freeIndexList)[subPool]) : -1;
}

int32_t kqOmbrelContextPool::getPoolForBoneCount(uint32_t boneCount)
{
    const uint32_t r = roundBoneCount(boneCount);
    if (r == 0)
    {
        Core::kqReportHandler::reportError("kqOmbrelContextPool: no context holds %u bones", boneCount);
        return -1;
    }
    const int32_t found = findPool(r);
    if (found != -1)
        return found;
    Core::kqRawRefList* list = Core::kqRawRefList::instantiateFromPool(getMemoryPool());
    if (!list || _poolList->append(list) != kSuccess)
    {
        Core::kqReleaseObject(list);
        Core::kqReportHandler::reportError("kqOmbrelContextPool: no memory for a %u-bone context pool", r);
        return -1;
    }
    list->release();
    if (_boneCountList->append(r) != kSuccess || _freeIndexList->append(0) != kSuccess)
    {
        // The three lists keep one entry per sub-pool.
        _poolList->remove(_poolList->size() - 1);
        if (_boneCountList->size() > _freeIndexList->size())
            _boneCountList->kqDataList::remove(_boneCountList->size() - 1, 1, int32_t(sizeof(uint32_t)));
        Core::kqReportHandler::reportError("kqOmbrelContextPool: no memory for a %u-bone context pool", r);
        return -1;
    }
    return _poolList->size() - 1;
}

Core::kqResult kqOmbrelContextPool::setContextCount(int32_t subPool, uint32_t boneCount, int32_t count)
{
    const uint32_t r = roundBoneCount(boneCount);
    if (subPool < 0 || subPool >= _poolList->size() || r == 0 || (*_boneCountList)[subPool] != r || count < 0)
    {
        Core::kqReportHandler::reportError("kqOmbrelContextPool::setContextCount: no sub-pool %d for %u bones, or "
                                           "a count of %d",
                                           subPool, boneCount, count);
        return kFailure;
    }
    Core::kqRawRefList& list = *(*_poolList)[subPool];
    const int32_t have = list.size();
    const int32_t inUse = int32_t((*_freeIndexList)[subPool]);
    if (count < inUse)
    {
        // Contexts that states hold stay theirs.
        Core::kqReportHandler::reportError("kqOmbrelContextPool: %d of the %u-bone contexts are in use; the pool "
                                           "keeps them instead of shrinking to %d",
                                           inUse, r, count);
        count = inUse;
    }
    if (count < have)
    {
        for (int32_t i = count; i < have; ++i)
            Core::kqMemoryPool::free(getMemoryPool(), list[i]);
        list.kqDataList::remove(count, have - count, kPointer);
        return kSuccess;
    }
    if (count == have)
        return kSuccess;
    if (list.setCapacity(count) != kSuccess)
    {
        Core::kqReportHandler::reportError("kqOmbrelContextPool: no memory for %d %u-bone contexts", count, r);
        return kFailure;
    }
    const size_t size = size_t(getOmbrelContextSize(r));
    for (int32_t i = have; i < count; ++i)
    {
        void* block = Core::kqMemoryPool::allocateAligned(getMemoryPool(), size, 16);
        if (!block)
        {
            Core::kqReportHandler::reportError("kqOmbrelContextPool: no memory for %u-bone context %d", r, i);
            return kFailure; // the contexts made so far stay
        }
        initOmbrelContext(static_cast<PgAnimationContext*>(block), r);
        list.append(block); // within the capacity just set
    }
    return kSuccess;
}

Core::kqResult kqOmbrelContextPool::setPoolSize(uint32_t boneCount, int32_t count)
{
    const int32_t k = getPoolForBoneCount(boneCount);
    return k == -1 ? kFailure : setContextCount(k, boneCount, count);
}

PgAnimationContext* kqOmbrelContextPool::allocate(uint32_t boneCount)
{
    const uint32_t r = roundBoneCount(boneCount);
    int32_t k = r ? findPool(r) : -1;
    if (k == -1)
    {
        if (!_autoExpand || r == 0)
        {
            Core::kqReportHandler::reportError("%s: Could not find a context pool for %d-bone animations.", kAllocate,
                                               int(boneCount));
            return nullptr;
        }
        Core::kqReportHandler::reportNotice("%s: Allocating context pool for %d-bone animations.", kAllocate,
                                            int(boneCount));
        k = getPoolForBoneCount(boneCount);
        if (k == -1)
            return nullptr;
    }
    const int32_t m = int32_t((*_freeIndexList)[k]);
    const int32_t c = (*_poolList)[k]->size();
    if (m >= c)
    {
        if (!_autoExpand)
        {
            Core::kqReportHandler::reportError(
                "%s: Exhausted context pool for %d-bone animations at count %d. (actual bone count is %d)", kAllocate,
                int(r), c, int(boneCount));
            return nullptr;
        }
        Core::kqReportHandler::reportNotice(
            "%s: Expanding context pool for %d-bone animations %d -> %d. (actual bone count is %d)", kAllocate, int(r),
            c, c + 1, int(boneCount));
        if (setContextCount(k, boneCount, c + 1) != kSuccess || (*_poolList)[k]->size() <= m)
            return nullptr;
    }
    (*_freeIndexList)[k] = uint32_t(m + 1);
    return static_cast<PgAnimationContext*>((*(*_poolList)[k])[m]);
}

Core::kqResult kqOmbrelContextPool::deallocate(PgAnimationContext* context)
{
    if (!context)
        return kFailure;
    const int32_t k = findPool(ombrelContextCapacity(context));
    const int32_t inUse = k == -1 ? 0 : int32_t((*_freeIndexList)[k]);
    for (int32_t p = 0; p < inUse; ++p)
    {
        Core::kqRawRefList& list = *(*_poolList)[k];
        if (list[p] != context)
            continue;
        const int32_t f = inUse - 1;
        list[p] = list[f];
        list[f] = context;
        (*_freeIndexList)[k] = uint32_t(f);
        return kSuccess;
    }
    Core::kqReportHandler::reportError("kqOmbrelContextPool: a %u-bone context given back is not one in use",
                                       ombrelContextCapacity(context));
    return kFailure;
}

PgAnimationContext* kqOmbrelContextPool::activateStream(const uint8_t* stream, size_t blockSize)
{
    static constexpr const char* kActivate = "virtual void Vyx::Anim::kqAnimationState2Ombrel::activate()";
    OmbrelStreamHeader header;
    if (!fixupOmbrelStream(stream, blockSize) || !readOmbrelHeader(stream, blockSize, header) || header.boneCount < 1)
        return nullptr; // the check has reported
    const uint32_t n = uint32_t(header.boneCount);
    const uint32_t r = roundBoneCount(n);
    const int32_t k = r ? findPool(r) : -1;
    const int32_t m = k == -1 ? -1 : getInUseCount(k);
    const int32_t c = k == -1 ? -1 : getContextCount(k);
    if (!(m < c || _autoExpand))
    {
        Core::kqReportHandler::reportError("%s: exhausted context pool for %d-bone animations at count %d.", kActivate,
                                           int(n), c);
        return nullptr;
    }
    // A failed allocation is never attached.
    PgAnimationContext* context = allocate(n);
    if (!context)
        return nullptr;
    if (!initOmbrelDecoderState(context, stream, blockSize))
    {
        deallocate(context);
        return nullptr;
    }
    return context;
}

void kqOmbrelContextPool::deactivate(PgAnimationContext*& held)
{
    if (!held)
        return;
    deallocate(held);
    held = nullptr;
}

void kqOmbrelContextPool::configure(Core::kqRegistry& registry)
{
    Core::kqInterimStringList names;
    registry.getStringList("Anim", names);
    for (const Core::kqStringRef& name : names)
    {
        int n = -1;
        char rest = 0;
        if (!name.c_str() || std::sscanf(name.c_str(), "ombrelContextPool%d%c", &n, &rest) != 1 || n < 0)
            continue;
        int c = 0;
        registry.getInt("Anim", name.c_str(), c);
        if (c >= 0)
            setPoolSize(uint32_t(n), c);
    }
    int g = 1;
    registry.getIntByPath("Anim/@ombrelPoolGranularity", g);
    _poolGranularity = granularityOf(g);
    bool expand = false;
    registry.getBool("Anim/@ombrelPoolAutoExpand", expand);
    _autoExpand = expand;
}

namespace
{
template <class L, class Empty> void renew(L*& list, Core::kqMemoryPool* memory, Empty empty)
{
    if (L* fresh = L::instantiateFromPool(memory))
    {
        Core::kqReleaseObject(list);
        list = fresh;
    }
    else if (list && list->size() > 0)
        empty(*list); // no memory: emptied in place
}
} // namespace

void kqOmbrelContextPool::dropReadContexts()
{
    const bool held = (_poolList && _poolList->size() > 0) || (_boneCountList && _boneCountList->size() > 0) ||
                      (_freeIndexList && _freeIndexList->size() > 0);
    const auto counts = [](Core::kqUnsignedIntList& l) {
        l.kqDataList::remove(0, l.size(), int32_t(sizeof(uint32_t)));
    };
    renew(_poolList, getMemoryPool(), [](Core::kqRawRefListList& l) { l.removeRange(0, l.size()); });
    renew(_boneCountList, getMemoryPool(), counts);
    renew(_freeIndexList, getMemoryPool(), counts);
    if (held)
        Core::kqReportHandler::reportNotice("kqOmbrelContextPool: the sub-pools of a pool read from a file are "
                                            "dropped; it makes its own contexts");
}

void kqOmbrelContextPool::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    if (fromFile)
        dropReadContexts();
}

void kqOmbrelContextPool::finishRead()
{
    kqObject::finishRead();
    dropReadContexts();
}

void kqOmbrelContextPool::userDeallocateFields()
{
    for (int32_t k = 0; _poolList && k < _poolList->size(); ++k)
    {
        Core::kqRawRefList& list = *(*_poolList)[k];
        for (int32_t i = 0; i < list.size(); ++i)
            Core::kqMemoryPool::free(getMemoryPool(), list[i]);
        list.kqDataList::remove(0, list.size(), kPointer);
        if (_freeIndexList && k < _freeIndexList->size())
            (*_freeIndexList)[k] = 0;
    }
    kqObject::userDeallocateFields();
}

} // namespace Vyx::Anim
