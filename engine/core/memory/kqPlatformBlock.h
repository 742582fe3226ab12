#pragma once
// Blocks taken straight from the platform allocator carry a header in front of them: a
// cookie made from the block's own address and its owning pool, the owner, the size the
// caller asked for and the distance back to the platform block. A registry of live blocks
// decides ownership before anything in front of an address is read, and the cookie checks
// the header, so an address that malloc never gave out is never read or freed by mistake.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqMemoryPool;

struct kqPlatformBlockHeader
{
    uint64_t cookie;
    kqMemoryPool* pool; // null for blocks made before the memory context existed
    size_t size;        // bytes the caller asked for
    uint32_t offset;    // from the platform block's start to the block
    uint32_t flags;     // kOverAligned
    static constexpr uint32_t kOverAligned = 0x100;
};
inline constexpr size_t kqPlatformHeaderSize = sizeof(kqPlatformBlockHeader);
static_assert(kqPlatformHeaderSize % 16 == 0, "the header keeps 16-byte alignment");

// Null when malloc fails; `platformSize` receives malloc_usable_size of the platform block.
void* kqPlatformAllocate(kqMemoryPool* pool, size_t size, size_t alignment, size_t extra,
                         size_t* platformSize);
// The header of a block made by kqPlatformAllocate, or null when the address is not one.
kqPlatformBlockHeader* kqPlatformHeaderOf(const void* block);
// Frees a block (must have a valid header); answers the platform size freed.
size_t kqPlatformFree(void* block);
// Resizes; null (old block kept) on failure. Sizes are reported through the out values.
void* kqPlatformReallocate(void* block, size_t size, size_t alignment, size_t extra, size_t* oldPlatformSize,
                           size_t* newPlatformSize);
size_t kqPlatformUsableSize(const void* block);

} // namespace Vyx::Core
