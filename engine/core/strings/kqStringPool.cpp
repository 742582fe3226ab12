#include "engine/core/strings/kqStringPool.h"

#include <cstring>
#include <new>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

namespace
{

// Blocks and buckets come from the memory pool that holds the string pool, the lock from
// the Static pool, all through the object model's memory seam (a null pool is the default
// pool). Each block goes back to the pool it was taken from, which is remembered, so a
// memory context wired in later never receives a block it did not hand out.
void* allocatePoolMemory(size_t size, kqMemoryPool* pool)
{
    return kqObjectAllocate(pool, size, alignof(kqStringPoolEntry));
}
void freePoolMemory(void* block, kqMemoryPool* pool, size_t size)
{
    kqObjectFree(pool, block, size);
}
void setPoolLocking(kqMemoryPool* pool)
{
    if (pool)
        pool->setLocking(true);
}

// Chunk tags live in the last four bytes of a free chunk: link word, then size word.
uint16_t sizeTag(const char* end)
{
    uint16_t v;
    memcpy(&v, end - 2, 2);
    return v;
}
uint16_t linkTag(const char* end)
{
    uint16_t v;
    memcpy(&v, end - 4, 2);
    return v;
}
void setSizeTag(char* end, uint32_t words)
{
    uint16_t v = uint16_t(words);
    memcpy(end - 2, &v, 2);
}
void setLinkTag(char* end, uint32_t words)
{
    uint16_t v = uint16_t(words);
    memcpy(end - 4, &v, 2);
}
char* nextChunk(char* end)
{
    uint16_t link = linkTag(end);
    return link ? end + size_t(link) * 4 : nullptr;
}

} // namespace

namespace
{
// 32-bit FNV-1a of a zero-terminated text; its length comes with it.
inline uint32_t hashText(const char* text, size_t* length)
{
    uint32_t hash = 0x811c9dc5u;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (; *p; ++p)
        hash = (hash ^ *p) * 0x01000193u;
    *length = size_t(p - reinterpret_cast<const unsigned char*>(text));
    return hash;
}
} // namespace

uint32_t kqHashString(const char* text)
{
    size_t length;
    return hashText(text, &length);
}

uint32_t kqStringPool::entrySize(size_t length)
{
    if (length > kMaxBlockBytes)
        return UINT32_MAX;
    size_t need = sizeof(kqStringPoolEntry) + length + 1;
    need = (need + kGranule - 1) / kGranule * kGranule;
    return need > kMaxBlockBytes ? UINT32_MAX : uint32_t(need);
}

kqStringPool* kqStringPool::getDefault()
{
    // Never destroyed: strings may be released during static tear-down.
    static kqStringPool* pool = []
    {
        kqMemoryPool* stringPool = kqObjectPoolById(kqPoolId::kString);
        void* memory = kqObjectAllocate(stringPool, sizeof(kqStringPool), alignof(kqStringPool));
        auto* p = new (memory) kqStringPool(stringPool);
        // Sized by the Core's start-up parameters from the first string on: the pool never
        // rehashes, and strings are interned long before any Core starts.
        const kqCoreParameters& sizes = kqGetCoreParameters();
        if (p->setSizes(uint32_t(sizes.stringPoolBlockSize), uint32_t(sizes.stringPoolBucketCount)) != kSuccess)
            p->setSizes(kDefaultContainerSize, kDefaultCapacity);
        p->activate();
        // Shared engine state is used from many threads.
        p->setThreadSafe(true);
        return p;
    }();
    return pool;
}

kqObject* kqStringPool::createCopy(int mode)
{
    if (const kqCoreState* core = kqGetCoreState(); core && core->started)
        return kqObject::createCopy(mode);
    // What a field copy keeps: the sizes. Storage belongs to its pool and is never shared.
    kqMemoryPool* stringPool = kqObjectPoolById(kqPoolId::kString);
    void* memory = kqObjectAllocate(stringPool, sizeof(kqStringPool), alignof(kqStringPool));
    if (!memory)
        return nullptr;
    auto* copy = new (memory) kqStringPool(stringPool);
    copy->setSizes(_containerSize, _capacity);
    return copy;
}

KQ_IMPLEMENT_CLASS(kqStringPool)
KQ_FIELDS(kqStringPool)
{
    // The storage belongs to one pool: a copy starts without any (its owner activates it).
    KQ_FIELD(_count).copy(kCopyByReset);
    KQ_FIELD(_items).copy(kCopyByReset);
    KQ_FIELD(_emptyPages).copy(kCopyByReset);
    KQ_FIELD(_container).copy(kCopyByReset);
    KQ_FIELD(_containerSize).setDefault(kDefaultContainerSize);
    KQ_FIELD(_capacity).setDefault(kDefaultCapacity);
    KQ_FIELD(_maxCount).copy(kCopyByReset);
    KQ_FIELD(_maxSize).copy(kCopyByReset);
    KQ_FIELD(_lock).copy(kCopyByReset);
}

kqStringPool::~kqStringPool()
{
    tearDown();
}

void kqStringPool::userRelease()
{
    tearDown();
    kqObject::userRelease();
}

kqResult kqStringPool::setSizes(uint32_t containerSize, uint32_t capacity)
{
    if (_items || capacity == 0)
        return kFailure;
    containerSize = containerSize / kGranule * kGranule;
    if (containerSize < sizeof(kqStringPoolEntry) + kGranule || containerSize > kMaxBlockBytes)
        return kFailure;
    _containerSize = containerSize;
    _capacity = capacity;
    return kSuccess;
}

kqResult kqStringPool::activate()
{
    if (_items)
        return kFailure;
    _itemsMemoryPool = getMemoryPool();
    _items = static_cast<kqStringPoolEntry**>(allocatePoolMemory(bucketBytes(), _itemsMemoryPool));
    if (!_items)
        return kFailure;
    _container = newBlock(_containerSize);
    _firstOpen = _container;
    if (!_container)
    {
        freePoolMemory(_items, _itemsMemoryPool, bucketBytes());
        _items = nullptr;
        return kFailure;
    }
    return kSuccess;
}

kqResult kqStringPool::setThreadSafe(bool on)
{
    if (on)
    {
        setPoolLocking(kqObjectPoolById(kqPoolId::kString));
        setPoolLocking(getMemoryPool());
        if (_lock)
            return kSuccess;
        kqMemoryPool* staticPool = kqObjectPoolById(kqPoolId::kStatic);
        void* memory = kqObjectAllocate(staticPool, sizeof(kqSemaphore), alignof(kqSemaphore));
        if (!memory)
            return kFailure;
        auto* semaphore = new (memory) kqSemaphore;
        if (semaphore->activate() != kSuccess)
        {
            semaphore->~kqSemaphore();
            kqObjectFree(staticPool, memory, sizeof(kqSemaphore));
            return kFailure;
        }
        _lock = semaphore;
        _lockMemoryPool = staticPool;
        return kSuccess;
    }
    if (_lock)
    {
        _lock->~kqSemaphore();
        kqObjectFree(_lockMemoryPool, _lock, sizeof(kqSemaphore));
        _lock = nullptr;
        _lockMemoryPool = nullptr;
    }
    return kSuccess;
}

void kqStringPool::lock()
{
    if (_lock)
        _lock->waitResource(true);
}

void kqStringPool::unlock()
{
    if (_lock)
        _lock->releaseResource();
}

void kqStringPool::tearDown()
{
    for (kqStringPoolBlock* b = _container; b;)
    {
        kqStringPoolBlock* next = b->next;
        freeBlock(b);
        b = next;
    }
    _container = nullptr;
    _firstOpen = nullptr;
    _openThreshold = 0;
    _usedSum = 0;
    if (_items)
        freePoolMemory(_items, _itemsMemoryPool, bucketBytes());
    _items = nullptr;
    setThreadSafe(false);
}

uint32_t kqStringPool::getBlockCount() const
{
    uint32_t n = 0;
    for (kqStringPoolBlock* b = _container; b; b = b->next)
        ++n;
    return n;
}

kqStringPoolBlock* kqStringPool::newBlock(uint32_t size)
{
    kqMemoryPool* pool = getMemoryPool();
    auto* block = static_cast<kqStringPoolBlock*>(allocatePoolMemory(sizeof(kqStringPoolBlock), pool));
    if (!block)
        return nullptr;
    char* data = static_cast<char*>(allocatePoolMemory(size, pool));
    if (!data)
    {
        freePoolMemory(block, pool, sizeof(kqStringPoolBlock));
        return nullptr;
    }
    *block = {this, nullptr, nullptr, size, data, data + size, -1, 0, _nextSequence++, pool};
    setSizeTag(block->freeList, size / 4);
    setLinkTag(block->freeList, 0);
    return block;
}

void kqStringPool::freeBlock(kqStringPoolBlock* block)
{
    kqMemoryPool* pool = block->memoryPool;
    freePoolMemory(block->data, pool, block->size);
    freePoolMemory(block, pool, sizeof(kqStringPoolBlock));
}

bool kqStringPool::isSkippable(const kqStringPoolBlock* block) const
{
    return block->largestFree != -1 && uint32_t(block->largestFree) < _openThreshold;
}

void kqStringPool::setMeasure(kqStringPoolBlock* block, uint32_t measure)
{
    _usedSum = _usedSum - block->measure + measure;
    block->measure = measure;
}

char* kqStringPool::carve(uint32_t need, kqStringPoolBlock*& from)
{
    // Blocks before the first open one would be skipped by their hints anyway; a smaller
    // need than the threshold walks from the first block.
    bool fast = need >= _openThreshold;
    auto passed = [this, fast, need](kqStringPoolBlock* b)
    {
        if (fast && b == _firstOpen)
        {
            uint32_t above = uint32_t(b->largestFree) + 1; // at most need
            if (above > _openThreshold)
                _openThreshold = above;
            _firstOpen = b->next;
        }
        KQ_UNUSED(need);
    };
    for (kqStringPoolBlock* b = fast ? _firstOpen : _container; b; b = b->next)
    {
        if (b->largestFree != -1 && uint32_t(b->largestFree) < need)
        {
            passed(b);
            continue;
        }
        uint32_t largest = 0;
        char* prev = nullptr;
        for (char* end = b->freeList; end;)
        {
            uint32_t size = uint32_t(sizeTag(end)) * 4;
            char* next = nextChunk(end);
            if (size == need)
            {
                if (prev)
                    setLinkTag(prev, next ? linkTag(prev) + linkTag(end) : 0);
                else
                    b->freeList = next;
                if (!next) // the last chunk went: the one before it is last now
                    setMeasure(b, b->size - (prev ? uint32_t(sizeTag(prev)) * 4 : 0));
                b->largestFree = -1;
                from = b;
                return end - size;
            }
            if (size > need)
            {
                setSizeTag(end, (size - need) / 4);
                if (!next)
                    setMeasure(b, b->size - (size - need));
                b->largestFree = -1;
                from = b;
                return end - size;
            }
            if (size > largest)
                largest = size;
            prev = end;
            end = next;
        }
        b->largestFree = int32_t(largest);
        passed(b);
    }
    // A text longer than a standard block gets a block of its own size.
    uint32_t standard = _container ? _container->size : _containerSize;
    kqStringPoolBlock* block = newBlock(need > standard ? need : standard);
    if (!block)
        return nullptr;
    kqStringPoolBlock* last = _container;
    while (last && last->next)
        last = last->next;
    block->prev = last;
    if (last)
        last->next = block;
    else
        _container = block;
    if (!_firstOpen)
        _firstOpen = block;
    return carve(need, from);
}

void kqStringPool::giveBack(kqStringPoolBlock* block, char* start, uint32_t size)
{
    char* end = start + size;
    char* beforePrev = nullptr;
    char* prev = nullptr;
    char* next = block->freeList;
    while (next && next <= start)
    {
        beforePrev = prev;
        prev = next;
        next = nextChunk(next);
    }
    bool mergePrev = prev == start;
    bool mergeNext = next && next - size_t(sizeTag(next)) * 4 == end;
    uint32_t mergedWords;
    if (mergeNext)
    {
        mergedWords = sizeTag(next) + size / 4;
        if (mergePrev)
        {
            mergedWords += sizeTag(prev);
            if (beforePrev)
                setLinkTag(beforePrev, linkTag(beforePrev) + linkTag(prev));
            else
                block->freeList = next;
        }
        setSizeTag(next, mergedWords);
    }
    else
    {
        uint32_t linkOut = next ? uint32_t(next - end) / 4 : 0;
        if (mergePrev)
        {
            mergedWords = sizeTag(prev) + size / 4;
            setSizeTag(end, mergedWords);
            setLinkTag(end, linkOut);
            if (beforePrev)
                setLinkTag(beforePrev, linkTag(beforePrev) + uint32_t(end - prev) / 4);
            else
                block->freeList = end;
        }
        else
        {
            mergedWords = size / 4;
            setSizeTag(end, mergedWords);
            setLinkTag(end, linkOut);
            if (prev)
                setLinkTag(prev, uint32_t(end - prev) / 4);
            else
                block->freeList = end;
        }
    }
    uint32_t merged = mergedWords * 4;
    bool mergedIsLast = mergeNext ? linkTag(next) == 0 : next == nullptr;
    if (mergedIsLast)
        setMeasure(block, block->size - merged);
    if (block->largestFree != -1 && uint32_t(block->largestFree) < merged)
        block->largestFree = int32_t(merged);
    if (!isSkippable(block) && (!_firstOpen || block->sequence < _firstOpen->sequence))
        _firstOpen = block;
    if (merged != block->size)
        return;
    // Wholly free. The first such block is kept; later ones go back, except that the pool
    // never gives up its last block (interning takes the size of new blocks from it).
    if (_emptyPages == 0)
    {
        _emptyPages = 1;
        return;
    }
    if (block == _container && !block->next)
        return;
    if (block->prev)
        block->prev->next = block->next;
    else
        _container = block->next;
    if (block->next)
        block->next->prev = block->prev;
    if (_firstOpen == block)
        _firstOpen = block->next;
    setMeasure(block, 0);
    freeBlock(block);
}

void kqStringPool::updateMaxSize()
{
    // The sum over blocks of (size minus the last free chunk), kept up to date per block.
    if (_usedSum > _maxSize)
        _maxSize = _usedSum > UINT32_MAX ? UINT32_MAX : uint32_t(_usedSum);
}

const char* kqStringPool::intern(const char* text)
{
    if (!text)
        return nullptr;
    size_t length;
    uint32_t hash = hashText(text, &length); // one pass for both
    uint32_t need = entrySize(length);
    lock();
    if (!_items)
    {
        unlock();
        return nullptr;
    }
    kqStringPoolEntry** bucket = &_items[hash % _capacity];
    for (kqStringPoolEntry* e = *bucket; e; e = e->next)
        if (e->hash == hash && strcmp(e->text(), text) == 0)
        {
            e->refs.fetch_add(1, std::memory_order_relaxed);
            unlock();
            return e->text();
        }
    kqStringPoolBlock* from = nullptr;
    char* storage = need == UINT32_MAX ? nullptr : carve(need, from);
    if (!storage)
    {
        unlock();
        return nullptr; // too long for the block format, or no memory
    }
    updateMaxSize();
    auto* e = reinterpret_cast<kqStringPoolEntry*>(storage);
    e->block = from;
    new (&e->refs) std::atomic<uint32_t>(1);
    e->hash = hash;
    e->next = *bucket;
    memcpy(e->text(), text, length + 1);
    *bucket = e;
    if (++_count > _maxCount)
        _maxCount = _count;
    unlock();
    return e->text();
}

void kqStringPool::release(kqStringPoolEntry* entry)
{
    // Any count above one drops without the lock; the last reference is taken under it, so
    // an intern can never revive an entry that another release is about to free.
    uint32_t refs = entry->refs.load(std::memory_order_relaxed);
    while (refs > 1)
        if (entry->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel))
            return;
    lock();
    if (entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
    {
        unlock();
        return;
    }
    kqStringPoolEntry** link = &_items[entry->hash % _capacity];
    while (*link && *link != entry)
        link = &(*link)->next;
    if (*link)
        *link = entry->next;
    --_count;
    size_t length = strlen(entry->text());
    giveBack(entry->block, reinterpret_cast<char*>(entry), entrySize(length));
    unlock();
}

void kqReleaseString(kqStringPoolBlock* block, kqStringPoolEntry* entry)
{
    block->owner->release(entry, block);
}

kqStringRef::kqStringRef(const char* text) : _text(kqStringPool::getDefault()->intern(text)) {}

kqStringRef::kqStringRef(const char* text, kqStringPool* pool)
    : _text((pool ? pool : kqStringPool::getDefault())->intern(text))
{
}

kqStringRef::kqStringRef(const kqStringBuffer& buffer) : kqStringRef(buffer.c_str()) {}

kqStringRef& kqStringRef::operator=(const kqStringBuffer& buffer)
{
    return set(buffer.c_str(), nullptr);
}

kqStringRef& kqStringRef::operator=(const kqStringRef& other)
{
    if (this != &other)
    {
        other.addRef();
        clear();
        _text = other._text;
    }
    return *this;
}

kqStringRef& kqStringRef::operator=(kqStringRef&& other) noexcept
{
    if (this != &other)
    {
        const char* text = other._text;
        other._text = nullptr;
        clear();
        _text = text;
    }
    return *this;
}

kqStringRef& kqStringRef::set(const char* text, kqStringPool* pool)
{
    // Intern first, so assigning a reference its own text never frees the entry.
    const char* fresh = (pool ? pool : kqStringPool::getDefault())->intern(text);
    clear();
    _text = fresh;
    return *this;
}

void kqStringRef::clear()
{
    if (_text)
    {
        kqStringPoolEntry* e = kqStringPoolEntry::fromText(_text);
        _text = nullptr;
        kqReleaseString(e->block, e);
    }
}

bool kqStringRef::operator==(const char* text) const
{
    if (_text == text)
        return true;
    return _text && text && strcmp(_text, text) == 0;
}

} // namespace Vyx::Core
