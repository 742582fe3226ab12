#pragma once
// The SDK's default memory back end over the C heap. Every block carries a small header
// (magic, size, kind, list links) just before it and sits in one locked list of live
// blocks, so that zqCore::quit can report what was never given back.
#include <cstddef>
#include <cstdint>

// Returns p such that p + offset is a multiple of alignment (a power of two); the C heap's
// pointer is kept in the word before p. Null for a bad alignment or a size that does not fit.
void* zqAlignedOffsetMalloc(size_t size, size_t alignment, size_t offset);
void* zqAlignedOffsetRealloc(void* p, size_t oldSize, size_t size, size_t alignment, size_t offset);
void zqAlignedOffsetFree(void* p);
// What one zqAlignedOffsetMalloc asks the C heap for (0 when it does not fit).
size_t zqAlignedOffsetRequest(size_t size, size_t alignment, size_t offset);

namespace zqMallocMemory {
inline constexpr uint16_t kMagic = 0x717A; // the bytes 'z' 'q' in memory

struct Header
{
    uint16_t magic;
    size_t size;
    uint8_t m_aligned;
    // 1: the header is the C heap's own block (no alignment slack before it).
    uint8_t m_direct;
    // 1: a plain block of the message size class, made with room for kRecycledSize bytes;
    // when freed it may be kept for the next block of that class on the same thread.
    uint8_t m_recyclable;
    Header* previous;
    Header* next;
};
// Keeps the user block 8-byte aligned right after the header.
inline constexpr size_t kHeaderSize = (sizeof(Header) + 7) & ~size_t(7);
// Plain blocks of kRecycledMin..kRecycledSize bytes (the 1 KiB message blocks) are the ones
// kept. With the header their C-heap request lies past the C heap's own per-thread cache, so
// each would otherwise take its general, slower path. A freed one is unlinked and uncounted
// as any other block; its magic becomes kRecycledMagic while it is kept, so a second free of
// it is reported as a bad magic and changes nothing.
inline constexpr size_t kRecycledMin = 769;
inline constexpr size_t kRecycledSize = 1024;
inline constexpr uint16_t kRecycledMagic = 0x6B7A;
// Blocks kept per thread; the rest go back to the C heap, as do a thread's at its exit.
inline constexpr unsigned kRecycledPerThread = 8;
// False in sanitizer builds (and with the engine's pools on malloc): there every block goes
// straight back to the C heap, so that a use after free is still caught.
bool recyclesBlocks();

void* allocate(size_t size);
void deallocate(void* p);
void* reallocate(void* p, size_t size);
void* alignedAllocate(size_t size, size_t alignment);
void alignedDeallocate(void* p);
void* alignedReallocate(void* p, size_t size, size_t alignment);
// Unlinks a block's header from the live list; false (logged, nothing touched) when its
// magic is wrong.
bool eraseMemory(Header* header);
// Prints the leak banner to standard error when bytes are outstanding; returns whether it did.
bool reportLeaks();

uint64_t getOutstandingBytes();
uint64_t getOutstandingBlocks();
} // namespace zqMallocMemory
