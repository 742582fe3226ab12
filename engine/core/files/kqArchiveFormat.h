#pragma once
// The .kqa layout (docs/formats/kqa.md): header words, the table of contents and its
// checks, block locations and the name hash. Shared by the archive device, the writer and
// the tool, so every reader refuses the same damaged archives.
#include <cstddef>
#include <cstdint>

namespace Vyx::Core
{

inline constexpr uint32_t kqArchiveMagic = 0x1A41514B; // "KQA\x1A" read little-endian
inline constexpr uint32_t kqArchiveVersion = 4;
inline constexpr uint32_t kqArchiveHeaderSize = 48;
inline constexpr uint32_t kqArchiveBlockSize = 32768;
inline constexpr uint32_t kqArchiveUnit = 2048;
inline constexpr uint32_t kqArchiveSmallLimit = 260096;   // 127 units
inline constexpr uint32_t kqArchiveMediumLimit = 67106816; // 32767 units
inline constexpr uint32_t kqArchiveStoredWhole = 0xFFFFFFFFu;

enum kqArchiveHeaderWord : int
{
    kqArchiveWordMagic = 0,
    kqArchiveWordVersion = 1,
    kqArchiveWordTocSize = 2,
    kqArchiveWordFileCount = 3,
    kqArchiveWordDivisor = 4,
    kqArchiveWordRadius = 5,
    kqArchiveWordNameOffset = 6,
    kqArchiveWordNameSize = 7,
    kqArchiveWordLargeCount = 8,
    kqArchiveWordMediumCount = 9,
};

struct kqArchiveFileInfo
{
    uint32_t offset;
    uint32_t size;
    uint32_t firstEntry; // kqArchiveStoredWhole for a file stored whole
};
static_assert(sizeof(kqArchiveFileInfo) == 12);

// FNV-1a over the name's bytes, each lower-cased first when asked.
uint32_t kqArchiveHash(const char* name, bool caseInsensitive);

inline uint32_t kqSwap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint16_t kqSwap16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}

// Blocks of a block-stored file of this size; the last one holds the rest (a whole block
// when the size is a multiple of the block size).
inline uint32_t kqArchiveBlockCount(uint32_t size)
{
    return uint32_t((uint64_t(size) + kqArchiveBlockSize - 1) / kqArchiveBlockSize);
}
inline uint32_t kqArchiveBlockLength(uint32_t size, uint32_t block)
{
    uint64_t start = uint64_t(block) * kqArchiveBlockSize;
    uint64_t rest = size > start ? size - start : 0;
    return uint32_t(rest < kqArchiveBlockSize ? rest : kqArchiveBlockSize);
}

// Where one block's stored bytes lie, from the file's offset.
struct kqArchiveBlockPlace
{
    uint32_t start;  // bytes from the file's data offset
    uint32_t stored; // distance to the next entry
    bool compressed;
    uint32_t length; // uncompressed bytes of the block
};

// A checked table of contents in host byte order (pointers into the caller's memory).
struct kqArchiveIndex
{
    uint32_t count = 0;
    uint32_t divisor = 0;
    uint32_t radius = 0;
    const uint32_t* ids = nullptr;
    const kqArchiveFileInfo* infos = nullptr;
    const uint32_t* large = nullptr;
    const uint16_t* medium = nullptr;
    const uint8_t* small = nullptr;
    uint32_t largeCount = 0;
    uint32_t mediumCount = 0;
    uint32_t smallCount = 0;

    // Index of the id, or -1.
    int32_t find(uint32_t hash) const;
    // Block k of a block-stored file; false for a block outside the file.
    bool block(const kqArchiveFileInfo& info, uint32_t k, kqArchiveBlockPlace& out) const;
};

// Header: the 48 bytes as stored. Fills words in host order and tells whether the archive
// is of the other byte order; false (why set) for a header this reader refuses.
bool kqArchiveReadHeader(const void* bytes, uint64_t archiveSize, uint32_t words[12], bool& swapped,
                         const char** why);

// Table of contents read from offset 48: swapped in place when needed, then every table,
// file range and block entry checked against the archive's size. False (why set) refuses it.
bool kqArchiveLoadToc(void* toc, const uint32_t words[12], bool swapped, uint64_t archiveSize,
                      kqArchiveIndex& out, const char** why);

// The i-th name of a name table as stored, or null when its offset or end lies outside it.
const char* kqArchiveNameAt(const void* table, uint32_t tableSize, uint32_t count, uint32_t i, bool swapped);

// One-shot raw inflate of a compressed block's stored bytes (2-byte big-endian length L,
// then L bytes of raw deflate) into exactly outSize bytes. Answers 0 on success, 1 when the
// data is damaged (bad length, inflate error, wrong size), 2 when the inflater cannot start.
int kqArchiveInflateBlock(const void* stored, uint32_t storedSize, void* out, uint32_t outSize);

// Where the inflater's memory comes from: the Temporary pool unless set (null restores it).
// Tests use it to make the inflater fail to start.
void kqArchiveSetInflaterMemory(void* (*allocate)(size_t), void (*release)(void*));

} // namespace Vyx::Core
