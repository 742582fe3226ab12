#pragma once
// The narrow seam between the object model and the memory context: which pool an object
// is made in, what index its header carries, and how blocks are taken and given back.
// Today every block comes from the allocation helpers; the memory context replaces these
// few functions (kqSetObjectMemoryHooks) once its pools exist.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqMemoryPool;

namespace kqPoolId
{
inline constexpr int kBootstrap = 0;
inline constexpr int kSystem = 1;
inline constexpr int kStatic = 2;
inline constexpr int kMetaData = 3;
inline constexpr int kString = 4;
inline constexpr int kDefault = 6;
inline constexpr int kTemporary = 24;
} // namespace kqPoolId

struct kqObjectMemoryHooks
{
    kqMemoryPool* (*poolById)(int id);             // null: served by the allocation helpers
    kqMemoryPool* (*poolByName)(const char* name); // null when no pool has that name
    uint32_t (*poolIndex)(kqMemoryPool* pool);     // index kept in header bits 22-31
    kqMemoryPool* (*poolAtIndex)(uint32_t index);  // null for 0 / unknown
    void* (*allocate)(kqMemoryPool* pool, size_t size, size_t alignment);
    void (*free)(kqMemoryPool* pool, void* block, size_t size);
};

void kqSetObjectMemoryHooks(const kqObjectMemoryHooks& hooks);
// Read inline: every creation and release goes through these hooks several times.
extern kqObjectMemoryHooks gObjectMemoryHooks;
inline const kqObjectMemoryHooks& kqGetObjectMemoryHooks()
{
    return gObjectMemoryHooks;
}

inline kqMemoryPool* kqObjectPoolById(int id)
{
    return kqGetObjectMemoryHooks().poolById(id);
}
inline kqMemoryPool* kqObjectPoolByName(const char* name)
{
    return kqGetObjectMemoryHooks().poolByName(name);
}
inline uint32_t kqObjectPoolIndex(kqMemoryPool* pool)
{
    return pool ? kqGetObjectMemoryHooks().poolIndex(pool) : 0;
}
inline kqMemoryPool* kqObjectPoolAtIndex(uint32_t index)
{
    return kqGetObjectMemoryHooks().poolAtIndex(index);
}
// Zero-filled block, or null.
void* kqObjectAllocate(kqMemoryPool* pool, size_t size, size_t alignment);
inline void kqObjectFree(kqMemoryPool* pool, void* block, size_t size)
{
    if (block)
        kqGetObjectMemoryHooks().free(pool, block, size);
}
// A block from the given pool, or the Bootstrap pool when none is given.
void* kqAllocateMemory(size_t size, kqMemoryPool* pool);

} // namespace Vyx::Core
