#pragma once
// The storage reference of the reflected containers. It has the layout and the rules of
// the value a memory-reference field works on (properties word with pool and alignment,
// block size, block), so a container made by its meta object and one made in C++ keep
// their elements alike, and the field passes copy, reset and free them. Blocks come
// through the object model's memory seam from the pool the reference records; without
// one, from the calling thread's Default pool. Frees go to the pool owning the address.
#include "engine/core/object/kqMetaField.h"

namespace Vyx::Core
{

// Resizes an owned block (a new block, the common bytes copied, the old one freed); a
// not-owned block is copied out and left alone. Size 0 frees. False: nothing changed.
bool kqFieldMemoryResize(kqMemoryRefValue& memory, size_t bytes);
// A new zeroed block; a block attached before is not freed. False: no block.
bool kqFieldMemoryAllocate(kqMemoryRefValue& memory, size_t bytes);

template <class T> struct kqTFieldMemory : kqMemoryRefValue
{
    static constexpr size_t kMaxSize = 0x7fffffffu;

    kqTFieldMemory() : kqMemoryRefValue{0, 0, nullptr} {}

    T* get() const { return static_cast<T*>(_block); }
    bool hasMemory() const { return _block != nullptr; }
    size_t getSize() const { return _block ? _size : 0; }
    size_t getAlignment() const { return alignment() < 4 ? 4 : alignment(); }
    // Powers of two from 4 to 128 (one that is not a power of two counts as the one below).
    void setAlignment(size_t a)
    {
        size_t p = 4;
        while (p * 2 <= a && p < 128)
            p *= 2;
        kqMemoryRefValue::setAlignment(uint32_t(p));
    }
    kqMemoryPool* getPool() const { return pool(); }
    // Only while no block is attached.
    void setPool(kqMemoryPool* p)
    {
        if (!_block)
            setPoolIndex(kqObjectPoolIndex(p));
    }
    bool reallocate(size_t bytes) { return kqFieldMemoryResize(*this, bytes); }
    bool allocateZeroed(size_t bytes) { return kqFieldMemoryAllocate(*this, bytes); }
    void freeMemory() { freeBlock(); }
    // Empties the reference without freeing its block (the owner moved it elsewhere).
    void forget() { _block = nullptr, _size = 0, _properties &= ~(kInPlace | kNotOwned); }
};

using kqFieldMemory = kqTFieldMemory<void>;
static_assert(sizeof(kqFieldMemory) == sizeof(kqMemoryRefValue));

} // namespace Vyx::Core
