#pragma once
// A reference to one block of pool memory: a properties word (size or pool, alignment code,
// not-owned flag) and the block pointer. Every container keeps its storage in one. The
// reference never frees its block by itself; its owner calls freeMemory.
//
// Pools are named by their index in the memory context's table (-1 for none). The four seam
// functions below go to the context's pools once it is active and to the default allocation
// functions before; an unknown index allocates from the calling thread's Default pool.
#include <cstring>

#include "engine/core/base/kqBase.h"
#include "engine/core/memory/kqAllocation.h"

namespace Vyx::Core
{

inline constexpr int32_t kqNoMemoryPool = -1;

// Out of line: they need the memory context (kqMemoryHooks.cpp).
void* kqMemoryReferenceAllocate(size_t size, size_t alignment, int32_t poolIndex);
int32_t kqMemoryReferenceOwnerIndex(const void* block);

// Allocation seam: alignment 0 is the pool's default alignment.
inline void* kqMemorySeamAllocate(size_t size, size_t alignment, int32_t poolIndex)
{
    return kqMemoryReferenceAllocate(size, alignment, poolIndex);
}
// Reallocation and free go through the pool that owns the block's address.
inline void* kqMemorySeamReallocate(void* block, size_t size, size_t alignment)
{
    return kqDefaultReallocate(block, size, alignment);
}
inline void kqMemorySeamFree(void* block)
{
    kqFreeMemory(block);
}
// The table index of the pool that owns a block; -1 when no pool does (platform blocks).
inline int32_t kqMemorySeamOwnerIndex(const void* block)
{
    return kqMemoryReferenceOwnerIndex(block);
}

template <class T> class kqTMemory
{
public:
    static constexpr uint32_t kSizeBits = 27;
    static constexpr uint32_t kSizeMask = (1u << kSizeBits) - 1u;
    static constexpr uint32_t kAlignShift = 27;
    static constexpr uint32_t kAlignMask = 0xFu << kAlignShift;
    static constexpr uint32_t kNotOwnedBit = 1u << 31;
    // The largest block whose size the properties word can record.
    static constexpr size_t kMaxSize = kSizeMask;

    explicit kqTMemory(int32_t poolIndex = kqNoMemoryPool, size_t alignment = 0)
        : _properties(poolField(poolIndex) | (alignmentCode(alignment) << kAlignShift))
    {
    }

    // log2(alignment) - 2, alignments below 4 stored as 4, a non-power of two as the one below.
    static constexpr uint32_t alignmentCode(size_t alignment)
    {
        if (alignment <= 4)
            return 0;
        uint32_t log = 0;
        while ((size_t(2) << log) <= alignment && log < 17)
            ++log;
        return log - 2 > 15 ? 15 : log - 2;
    }

    T* get() const { return pointer; }
    bool hasMemory() const { return pointer != nullptr; }
    bool isOwned() const { return !(_properties & kNotOwnedBit); }
    size_t getSize() const { return pointer ? (_properties & kSizeMask) : 0; }
    size_t getAlignment() const { return size_t(1) << (((_properties & kAlignMask) >> kAlignShift) + 2); }
    void setAlignment(size_t alignment)
    {
        _properties = (_properties & ~kAlignMask) | (alignmentCode(alignment) << kAlignShift);
    }

    // Only while no block is attached.
    void setMemoryPool(int32_t poolIndex)
    {
        if (!pointer)
            _properties = (_properties & ~kSizeMask) | poolField(poolIndex);
    }
    // The pool owning the attached block, else the stored one; -1 for none.
    int32_t getMemoryPool() const
    {
        if (pointer)
            return kqMemorySeamOwnerIndex(pointer);
        return int32_t(_properties & kSizeMask) - 1;
    }

    // A block attached before is not freed. Null (size 0 recorded) on failure.
    // No pool given: the reference's own (the one it was made with or last used).
    T* allocate(size_t size, size_t alignment = 0, int32_t poolIndex = kqNoMemoryPool)
    {
        if (poolIndex == kqNoMemoryPool)
            poolIndex = getMemoryPool();
        void* block = size <= kMaxSize ? kqMemorySeamAllocate(size, alignment, poolIndex) : nullptr;
        store(block, block ? size : 0, alignment, false);
        return pointer;
    }
    T* allocateInPool(size_t size, int32_t poolIndex) { return allocate(size, 0, poolIndex); }
    T* callocate(size_t count, size_t size, size_t alignment = 0, int32_t poolIndex = kqNoMemoryPool)
    {
        if (size && count > kMaxSize / size)
            return allocate(kMaxSize + 1, alignment, poolIndex);
        T* block = allocate(count * size, alignment, poolIndex);
        if (block)
            memset(static_cast<void*>(block), 0, count * size);
        return block;
    }

    // Returns false (reference unchanged) when a block of a size above 0 cannot be had.
    bool reallocate(size_t size, size_t alignment = 0, int32_t poolIndex = kqNoMemoryPool)
    {
        if (size > kMaxSize)
            return false;
        if (!isOwned())
        {
            if (size == 0)
                return true;
            if (poolIndex == kqNoMemoryPool && !pointer)
                poolIndex = getMemoryPool();
            void* block = kqMemorySeamAllocate(size, alignment, poolIndex);
            if (!block)
                return false;
            size_t old = getSize();
            if (pointer)
                memcpy(block, static_cast<const void*>(pointer), old < size ? old : size);
            store(block, size, alignment, false);
            return true;
        }
        if (!pointer)
        {
            // No block yet: a plain allocation from the given pool, else the recorded one.
            if (size == 0)
                return true;
            return allocate(size, alignment, poolIndex) != nullptr;
        }
        if (size == 0)
        {
            freeMemory();
            return true;
        }
        // An attached block is resized by the pool that owns it.
        void* block = kqMemorySeamReallocate(pointer, size, alignment);
        if (!block)
            return false;
        store(block, size, alignment, false);
        return true;
    }

    // A freed reference keeps allocating from the pool it used before.
    void freeMemory()
    {
        if (!isOwned())
        {
            _properties &= ~(kSizeMask | kNotOwnedBit);
            pointer = nullptr;
            return;
        }
        int32_t pool = getMemoryPool();
        if (pointer)
            kqMemorySeamFree(pointer);
        pointer = nullptr;
        _properties = (_properties & ~kSizeMask) | poolField(pool);
    }
    void setPoolAndFree(int32_t poolIndex)
    {
        if (pointer && isOwned())
            kqMemorySeamFree(pointer);
        pointer = nullptr;
        _properties = (_properties & kAlignMask) | poolField(poolIndex);
    }

    // Empties the reference without freeing its block (the owner moved it elsewhere).
    void forget()
    {
        int32_t pool = getMemoryPool();
        pointer = nullptr;
        _properties = (_properties & kAlignMask) | poolField(pool);
    }

    // Attaches a block someone else owns; it is never freed or resized through the reference.
    void setNotOwned(T* block, size_t size)
    {
        pointer = block;
        _properties = (_properties & kAlignMask) | kNotOwnedBit | (uint32_t(size) & kSizeMask);
    }

    template <class U> bool copyFrom(const kqTMemory<U>* source, int32_t poolIndex)
    {
        if (!source)
        {
            forget();
            return true;
        }
        if (poolIndex == kqNoMemoryPool)
            return false;
        size_t size = source->getSize();
        void* block = kqMemorySeamAllocate(size, source->getAlignment(), poolIndex);
        _properties = (source->_properties & kAlignMask) | (block ? uint32_t(size) : 0u);
        pointer = static_cast<T*>(block);
        if (block && size)
            memcpy(block, static_cast<const void*>(source->pointer), size);
        return block != nullptr;
    }
    template <class U> bool copyFrom(const kqTMemory<U>* source) { return copyFrom(source, getMemoryPool()); }

    uint32_t _properties;
    T* pointer = nullptr;

private:
    static constexpr uint32_t poolField(int32_t poolIndex)
    {
        return poolIndex < 0 ? 0u : (uint32_t(poolIndex + 1) & kSizeMask);
    }
    void store(void* block, size_t size, size_t alignment, bool notOwned)
    {
        pointer = static_cast<T*>(block);
        _properties = (uint32_t(size) & kSizeMask) | (alignmentCode(alignment) << kAlignShift) |
                      (notOwned ? kNotOwnedBit : 0u);
    }

    template <class U> friend class kqTMemory;
};

using kqMemory = kqTMemory<void>;

} // namespace Vyx::Core
