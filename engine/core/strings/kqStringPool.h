#pragma once
// The pool that holds interned strings. Entries are carved from large blocks (one block
// taken from memory only when no block has room), chained in a fixed number of buckets.
// Free space inside a block is a list of chunks in address order, each tagged in its last
// four bytes with its size and the distance to the next chunk's end, in 4-byte words.
// One process-wide default pool serves almost all of the engine; it is thread-safe and
// lives in the String memory pool. Its bucket count is a Core start-up parameter.
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqSemaphore;

struct kqStringPoolBlock
{
    kqStringPool* owner;
    kqStringPoolBlock* next;
    kqStringPoolBlock* prev;
    uint32_t size;
    char* data;
    char* freeList;      // end of the first free chunk, or null
    int32_t largestFree; // -1: no size recorded
    // Kept so that the peak measure and the search need not walk every block.
    uint32_t measure;  // size minus the size of the last free chunk
    uint64_t sequence; // position in the list: larger is later
    kqMemoryPool* memoryPool; // where the record and its storage came from
};

// A reflected class: private pools are made through its meta object (with the field
// defaults), activated by their owner, and torn down by their last release. The default
// pool is constructed directly, before the meta system runs.
class kqStringPool : public kqObject
{
    KQ_DECLARE_CLASS(kqStringPool, kqObject)
public:
    // Entry sizes are multiples of this (the header holds pointers).
    static constexpr uint32_t kGranule = alignof(kqStringPoolEntry);
    // The chunk tags count 4-byte words in 16 bits.
    static constexpr uint32_t kMaxBlockBytes = (65535u * 4u) / kGranule * kGranule;
    static constexpr uint32_t kDefaultContainerSize = 16384;
    static constexpr uint32_t kDefaultCapacity = 1024;

    kqStringPool() = default;
    // A pool whose buckets and blocks come from the given memory pool (null: the default).
    explicit kqStringPool(kqMemoryPool* memoryPool) : kqObject(memoryPool) {}
    ~kqStringPool() override;
    // The last release tears the pool down (objects made by the meta object run no destructor).
    void userRelease() override;
    // Before the meta system is ready a copy is constructed directly in the String pool.
    kqObject* createCopy(int mode) override;

    static kqStringPool* getDefault();

    // Block size and bucket count; before activation only.
    kqResult setSizes(uint32_t containerSize, uint32_t capacity);
    kqResult activate();
    kqResult setThreadSafe(bool on);
    bool isThreadSafe() const { return _lock != nullptr; }

    // The characters of the entry for the text, with one reference for the caller. Null for
    // a null text, before activation, or for a text too long for the block format.
    const char* intern(const char* text);
    // The object's own release stays visible beside the entries'.
    using kqObject::release;
    void release(kqStringPoolEntry* entry);
    void release(kqStringPoolEntry* entry, kqStringPoolBlock* block)
    {
        KQ_UNUSED(block);
        release(entry);
    }

    // Frees every block and the buckets; strings still referenced dangle.
    void tearDown();

    uint32_t getCount() const { return _count; }
    uint32_t getBlockCount() const;
    static uint32_t entrySize(size_t length);

    uint32_t _count = 0;
    kqStringPoolEntry** _items = nullptr;
    int32_t _emptyPages = 0;
    kqStringPoolBlock* _container = nullptr;
    uint32_t _containerSize = kDefaultContainerSize;
    uint32_t _capacity = kDefaultCapacity;
    uint32_t _maxCount = 0;
    uint32_t _maxSize = 0;
    kqSemaphore* _lock = nullptr;

private:
    // Every block before _firstOpen has a recorded hint below _openThreshold, so a search
    // for at least that many bytes may start there (null: past the last block).
    kqStringPoolBlock* _firstOpen = nullptr;
    uint32_t _openThreshold = 0;
    uint64_t _usedSum = 0;
    uint64_t _nextSequence = 0;
    // Where the buckets and the lock came from; they go back there.
    kqMemoryPool* _itemsMemoryPool = nullptr;
    kqMemoryPool* _lockMemoryPool = nullptr;

    size_t bucketBytes() const { return size_t(_capacity) * sizeof(kqStringPoolEntry*); }

    void lock();
    void unlock();
    kqStringPoolBlock* newBlock(uint32_t size);
    void freeBlock(kqStringPoolBlock* block);
    char* carve(uint32_t need, kqStringPoolBlock*& from);
    void giveBack(kqStringPoolBlock* block, char* start, uint32_t size);
    void updateMaxSize();
    void setMeasure(kqStringPoolBlock* block, uint32_t measure);
    bool isSkippable(const kqStringPoolBlock* block) const;
};

} // namespace Vyx::Core
