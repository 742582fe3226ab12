#pragma once
// Two-level segregated fit over one region: constant-time allocate and free with merging
// of physical neighbours. The control structure sits at the region's start.
//
// Host layout (64-bit, 16-byte alignment): each block has a size word (bit 0 free, bit 1
// previous block free) before its payload; a free block keeps its list links in its
// payload and the pointer to a free predecessor lies in the predecessor's last word.
// Payload sizes are 16k + 8 so that every payload starts 16-aligned.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

inline constexpr size_t kqTlsfAlignment = 16;
inline constexpr int kqTlsfSecondLevelLog2 = 5; // 32 lists per class
inline constexpr int kqTlsfSecondLevelCount = 1 << kqTlsfSecondLevelLog2;
inline constexpr int kqTlsfFirstLevelShift = kqTlsfSecondLevelLog2 + 4; // log2(alignment)
inline constexpr size_t kqTlsfSmallBlockSize = size_t(1) << kqTlsfFirstLevelShift;
inline constexpr int kqTlsfFirstLevelMax = 30; // blocks stay below 2^30 bytes
inline constexpr int kqTlsfFirstLevelCount = kqTlsfFirstLevelMax - kqTlsfFirstLevelShift + 1;
// Per block: the size word in front of the payload.
inline constexpr size_t kqTlsfBlockOverhead = sizeof(size_t);
// Smallest payload: two list links plus the successor's predecessor word.
inline constexpr size_t kqTlsfMinBlockSize = 3 * sizeof(void*);
inline constexpr size_t kqTlsfMaxBlockSize = (size_t(1) << kqTlsfFirstLevelMax) - kqTlsfBlockOverhead;
// Bytes a region spends at its edges: the first block's unused predecessor word and
// size word, and the closing zero-size block's size word.
inline constexpr size_t kqTlsfPoolEdges = 3 * sizeof(size_t);

size_t kqTlsfGetOverhead(); // bytes of the control structure
size_t kqTlsfMinimumPoolSize();
size_t kqTlsfMaximumPoolSize();

using kqTlsf = void*;
// Null when the size is outside [minimum, maximum] pool size.
kqTlsf kqTlsfCreate(void* memory, size_t bytes);
void kqTlsfDestroy(kqTlsf tlsf);
void* kqTlsfMalloc(kqTlsf tlsf, size_t size);
void* kqTlsfMemalign(kqTlsf tlsf, size_t alignment, size_t size);
// In place when the following block is free and large enough, else moves. Null (old block
// kept) on failure.
void* kqTlsfRealloc(kqTlsf tlsf, void* ptr, size_t size);
void kqTlsfFree(kqTlsf tlsf, void* ptr);
// Inline: every heap operation reads it (the size word sits right before the payload, its
// two low bits are flags).
inline size_t kqTlsfBlockSize(const void* ptr)
{
    return ptr ? *(static_cast<const size_t*>(ptr) - 1) & ~size_t(3) : 0;
}
// The payload size a request of `size` bytes gets (0 when it is too large).
size_t kqTlsfAdjustRequest(size_t size);
using kqTlsfWalker = void (*)(void* ptr, size_t size, bool used, void* user);
void kqTlsfWalkHeap(kqTlsf tlsf, kqTlsfWalker walker, void* user);
// 0 when consistent, else minus the number of findings.
int kqTlsfCheck(kqTlsf tlsf);

} // namespace Vyx::Core
