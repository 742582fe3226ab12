#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqObjectEnds.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

namespace
{

std::atomic<kqUnbindHandleFunction> gUnbindHandle{nullptr};

kqMemoryPool* noPoolById(int)
{
    return nullptr;
}
kqMemoryPool* noPoolByName(const char*)
{
    return nullptr;
}
uint32_t noPoolIndex(kqMemoryPool*)
{
    return 0;
}
kqMemoryPool* noPoolAtIndex(uint32_t)
{
    return nullptr;
}
void* helperAllocate(kqMemoryPool* pool, size_t size, size_t alignment)
{
    return kqDefaultAllocate(size, alignment, pool);
}
void helperFree(kqMemoryPool*, void* block, size_t)
{
    kqFreeMemory(block);
}


void* const* vtableOf(const kqObject* object)
{
    return *reinterpret_cast<void* const* const*>(object);
}

} // namespace

kqObjectMemoryHooks gObjectMemoryHooks = {noPoolById,    noPoolByName,   noPoolIndex,
                                          noPoolAtIndex, helperAllocate, helperFree};

void kqSetObjectMemoryHooks(const kqObjectMemoryHooks& hooks)
{
    gObjectMemoryHooks = hooks;
}

void* kqObjectAllocate(kqMemoryPool* pool, size_t size, size_t alignment)
{
    void* block = gObjectMemoryHooks.allocate(pool, size ? size : 1, alignment);
    if (block)
        memset(block, 0, size);
    return block;
}

void* kqAllocateMemory(size_t size, kqMemoryPool* pool)
{
    return kqObjectAllocate(pool ? pool : kqObjectPoolById(kqPoolId::kBootstrap), size, 0);
}

void kqSetUnbindHandleFunction(kqUnbindHandleFunction fn)
{
    gUnbindHandle.store(fn);
}

kqObject::kqObject(kqMemoryPool* pool)
    : _header(kqHeader::make(kqObjectPoolIndex(pool)) | kqHeader::kNotPoolOwned)
{
}

namespace
{
// An object's end releases what its fields hold, and a last release there ends that object
// inside it: a chain of objects each holding the next (data can nest lists 100,000 deep)
// would take a stack frame per link. Past this depth an end waits in the thread's list and
// the end above works through it as soon as its own end is done, so the stack stays bounded
// and every object still ends before the outermost release returns.
constexpr int32_t kNestedEndDepth = 64;
thread_local int32_t tEndDepth = 0;
// Made only while ends wait, gone when the outermost end returns: no thread keeps one.
thread_local std::vector<kqObject*>* tWaitingEnds = nullptr;

size_t waitingEnds()
{
    return tWaitingEnds ? tWaitingEnds->size() : 0;
}

// The ends that wait above mark, in the order nested ends would run: the objects in the
// order they were released, each one's own waiting ends before the next one's.
[[gnu::noinline]] void endWaitingList(std::vector<kqObject*>* list, size_t mark)
{
    std::reverse(list->begin() + std::ptrdiff_t(mark), list->end());
    while (list->size() > mark)
    {
        kqObject* next = list->back();
        list->pop_back();
        const size_t before = list->size();
        next->destroy();
        std::reverse(list->begin() + std::ptrdiff_t(before), list->end());
    }
}

// Most ends leave nothing waiting: the test is in line, the list's walk is not.
inline void endWaitingAbove(size_t mark)
{
    if (std::vector<kqObject*>* list = tWaitingEnds; list && list->size() > mark)
        endWaitingList(list, mark);
}

// One level of nested ends; left on the way out of an exception too, so the thread's
// depth and list stay true.
struct EndLevel
{
    EndLevel() { ++tEndDepth; }
    ~EndLevel()
    {
        if (--tEndDepth == 0 && tWaitingEnds)
        {
            delete tWaitingEnds;
            tWaitingEnds = nullptr;
        }
    }
    EndLevel(const EndLevel&) = delete;
    EndLevel& operator=(const EndLevel&) = delete;
};
// Apart from the common end, which so keeps its frame small.
[[gnu::noinline]] bool waitToEnd(kqObject* object)
{
    try
    {
        if (!tWaitingEnds)
            tWaitingEnds = new std::vector<kqObject*>;
        tWaitingEnds->push_back(object);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // No room to wait: it ends here, one frame deeper.
        return false;
    }
}
} // namespace

size_t kqWaitingEndsMark()
{
    return waitingEnds();
}

void kqFinishEndsAbove(size_t mark)
{
    endWaitingAbove(mark);
}

void kqObject::releaseSlow(uint32_t countBefore)
{
    if (countBefore == 1)
    {
        if (tEndDepth >= kNestedEndDepth && waitToEnd(this))
            return;
        const size_t waiting = waitingEnds();
        EndLevel level;
        destroy();
        endWaitingAbove(waiting);
        return;
    }
    // The handle's reference alone does not keep the object alive.
    if (kqUnbindHandleFunction unbind = gUnbindHandle.load())
        unbind(this);
}

void kqObject::destroy()
{
    kqMetaObject* meta = getMeta();
    bool registered =
        meta && meta->hasProperty(kqMetaObject::kInternals) && meta->_vTablePointer == vtableOf(this);
    uint32_t header = getHeader();
    if (!registered || (header >> kqHeader::kPoolShift) == kqHeader::kConstructedInCpp)
    {
        // A C++-constructed object: its destructor, not the field passes, tears it down.
        userRelease();
        return;
    }
    meta->_instanceCount.fetch_sub(1, std::memory_order_relaxed);
    userRelease();
    userDeallocateFields();
    // Plain values own nothing: only the other fields are visited, and a pointer field
    // whose passes do nothing on null only when it holds something.
    if (const kqMetaObject::CreationPlan* plan = meta->getCreationPlan())
    {
        const kqMetaObject::CreationStep* steps = plan->releaseSteps();
        int32_t n = plan->releaseCount;
        auto holds = [this](const kqMetaObject::CreationStep& step)
        {
            if (step.arg < 0)
                return true;
            void* value;
            memcpy(&value, reinterpret_cast<const char*>(this) + step.arg, sizeof(value));
            return value != nullptr;
        };
        // Commonly nothing is held (decision 774): one look at the fields, and no passes run.
        int32_t first = 0;
        while (first < n && !holds(steps[first]))
            ++first;
        if (first < n)
        {
            for (int32_t i = first; i < n; ++i)
                if (holds(steps[i]))
                    meta->getIndexedMetaField(steps[i].field)->deallocateField(this);
            for (int32_t i = 0; i < n; ++i)
                if (holds(steps[i]))
                    meta->getIndexedMetaField(steps[i].field)->destructField(this);
        }
    }
    else
    {
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            meta->getIndexedMetaField(i)->deallocateField(this);
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            meta->getIndexedMetaField(i)->destructField(this);
    }
    // The header's pool is the one the block came from; the free hooks are told it.
    if (!(header & kqHeader::kNotPoolOwned))
        kqObjectFree(kqObjectPoolAtIndex(header >> kqHeader::kPoolShift), this, size_t(meta->_sizeofSize));
}

kqMemoryPool* kqObject::getMemoryPool() const
{
    return kqObjectPoolAtIndex(getPoolIndex());
}

void* kqObject::allocateInOwnPool(size_t size)
{
    return kqObjectAllocate(getMemoryPool(), size, 0);
}

void* kqObject::allocateZeroedInOwnPool(size_t count, size_t size)
{
    if (size && count > SIZE_MAX / size)
        return nullptr;
    return kqObjectAllocate(getMemoryPool(), count * size, 0);
}

void kqObject::freeInOwnPool(void* block)
{
    kqObjectFree(getMemoryPool(), block, 0);
}

void* kqObject::allocateAlignedInOwnPool(size_t size, size_t alignment)
{
    if (alignment && (alignment & (alignment - 1)))
        return nullptr;
    return kqObjectAllocate(getMemoryPool(), size, alignment);
}

void* kqObject::allocateZeroedAlignedInOwnPool(size_t count, size_t size, size_t alignment)
{
    if (size && count > SIZE_MAX / size)
        return nullptr;
    return allocateAlignedInOwnPool(count * size, alignment);
}

void* kqObject::reallocateAlignedInOwnPool(void* block, size_t size, size_t alignment)
{
    if (alignment && (alignment & (alignment - 1)))
        return nullptr;
    if (!block)
        return kqObjectAllocate(getMemoryPool(), size, alignment);
    // The block is resized by the pool that owns it, which is this object's when it came from here.
    return kqDefaultReallocate(block, size, alignment);
}

char* kqObject::duplicateStringInOwnPool(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    auto* copy = static_cast<char*>(kqObjectAllocate(getMemoryPool(), n, 0));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

void* kqObject::operator new(size_t size)
{
    void* block = kqAllocateMemory(size, nullptr);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void kqObject::operator delete(void* block)
{
    kqObjectFree(kqObjectPoolById(kqPoolId::kBootstrap), block, 0);
}

bool kqObject::isOfType(const kqMetaObject* meta) const
{
    kqMetaObject* mine = getMeta();
    return mine && mine->isOfType(meta);
}

const char* kqObject::getClassName() const
{
    kqMetaObject* meta = getMeta();
    if (!meta || meta->_name.isNull())
        return "<uninitialized>";
    return meta->_name.c_str();
}

void kqObject::instantiateAfterRead()
{
    userAllocateFields(false);
    userReset(false);
    userInstantiate(true);
    if (kqMetaObject* meta = getMeta())
        meta->_instanceCount.fetch_add(1, std::memory_order_relaxed);
}

kqObject* kqObject::instantiateFromPool(kqMemoryPool* pool)
{
    return kqMetaObject::createInstance(getClassMetaSafe(), pool);
}

kqMetaObject* kqObject::getMeta() const
{
    return _classMeta.load(std::memory_order_acquire);
}

void kqObject::preWrite()
{
    kqMetaObject* meta = getMeta();
    if (!meta)
        return;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        meta->getIndexedMetaField(i)->preWrite(this);
}

void kqObject::clean()
{
    kqMetaObject* meta = getMeta();
    if (!meta)
        return;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        meta->getIndexedMetaField(i)->clean(this);
}

kqObject* kqObject::createCopy(int mode)
{
    return createCopyInPool(getMemoryPool(), mode);
}

} // namespace Vyx::Core
