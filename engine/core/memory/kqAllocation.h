#pragma once
// The default-pool allocation helpers every engine library allocates through.
// Blocks from these are freed with kqFreeMemory.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqMemoryPool;

void* kqDefaultAllocate(size_t size, size_t alignment = 0, kqMemoryPool* pool = nullptr);
void* kqDefaultCalloc(size_t count, size_t size);
// Null block allocates; otherwise resizes through the owning pool. Null on failure,
// with the old block still valid.
void* kqDefaultReallocate(void* block, size_t size, size_t alignment = 0);
char* kqDefaultDuplicateString(const char* text, size_t alignment = 0, kqMemoryPool* pool = nullptr);
// Null, or an address no pool owns, is ignored.
void kqFreeMemory(void* block);

} // namespace Vyx::Core
