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
    Header* previous;
    Header* next;
};
// Keeps the user block 8-byte aligned right after the header.
inline constexpr size_t kHeaderSize = (sizeof(Header) + 7) & ~size_t(7);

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
