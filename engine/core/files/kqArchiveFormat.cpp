/*
 * Reads and checks the archive layout: the header becomes host-order words, the table of contents
 * behind it becomes an index, and the index then answers lookups by name hash and by block.
 * kqArchiveReadHeader has to succeed before kqArchiveLoadToc, whose pointer arithmetic relies on
 * its size checks. The loader runs find and block over the whole table, so later callers take the
 * same paths the checks took. Inflating a block is separate from the index and shares just a
 * replaceable pair of memory functions.
 */
#include "engine/core/files/kqArchiveFormat.h"

#include <atomic>
#include <cstring>
#include <zlib.h>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"

namespace Vyx::Core
{

// The header has no word for the case flag, so a reader must hash with the same choice the archive
// was written with. Folding covers ASCII letters alone: 'K' (0x4B) becomes 'k' (0x6B), while bytes
// from 0x80 up go in unchanged.
uint32_t kqArchiveHash(const char* name, bool caseInsensitive)
{
    uint32_t h = 0x811c9dc5u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name ? name : ""); *c; ++c)
    {
        unsigned char b = *c;
        if (caseInsensitive && b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        h = (h ^ b) * 0x01000193u;
    }
    return h;
}

int32_t kqArchiveIndex::find(uint32_t hash) const
{
    // A default-constructed index has no ids and divisor 0; it answers -1 here instead of dividing
    // by zero.
    if (!ids || count == 0 || divisor == 0)
        return -1;
    // The quotient guesses the position and the radius bounds the error. With 4 ids, divisor
    // 0x40000000 and radius 1, hash 0x90000000 gives i0 = 2 and the half-open window [1, 4). The
    // end is summed in 64 bits so that a huge radius cannot wrap; a window starting past the table
    // has lo >= hi and finds nothing.
    uint32_t i0 = hash / divisor;
    uint64_t lo = i0 > radius ? uint64_t(i0) - radius : 0;
    uint64_t hi = uint64_t(i0) + radius + 1;
    if (hi > count)
        hi = count;
    while (lo < hi)
    {
        uint64_t mid = lo + (hi - lo) / 2;
        if (ids[mid] == hash)
            return int32_t(mid);
        if (ids[mid] < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

namespace
{
// Entry e of the table the file size selects: its start in units and its flag.
bool entryOf(const kqArchiveIndex& index, uint32_t size, uint64_t e, uint32_t& units, bool& flag)
{
    // Each limit is the largest size whose unit count still fits beside the flag bit: 260096 /
    // 2048 = 127 = 0x7F. The writer's tableFor picks by the same limits, and the two must change
    // together.
    if (size <= kqArchiveSmallLimit)
    {
        if (e >= index.smallCount)
            return false;
        units = index.small[e] & 0x7Fu;
        flag = (index.small[e] & 0x80u) != 0;
    }
    else if (size <= kqArchiveMediumLimit)
    {
        if (e >= index.mediumCount)
            return false;
        units = index.medium[e] & 0x7FFFu;
        flag = (index.medium[e] & 0x8000u) != 0;
    }
    else
    {
        if (e >= index.largeCount)
            return false;
        units = index.large[e] & 0x7FFFFFFFu;
        flag = (index.large[e] & 0x80000000u) != 0;
    }
    return true;
}

// Lets a check refuse and return in one statement. The pointer is handed on without a copy, so
// text has to outlive the caller's use of it, as a literal does.
bool fail(const char** why, const char* text)
{
    if (why)
        *why = text;
    return false;
}
} // namespace

bool kqArchiveIndex::block(const kqArchiveFileInfo& info, uint32_t k, kqArchiveBlockPlace& out) const
{
    if (info.firstEntry == kqArchiveStoredWhole || k >= kqArchiveBlockCount(info.size))
        return false;
    uint32_t a = 0, b = 0;
    bool compressed = false, ignored = false;
    // A block's extent is the gap between its entry and the next one, so a file of n blocks owns n
    // + 1 entries and the last is just an end mark whose flag is ignored. The sum is 64-bit
    // because firstEntry comes straight from the archive.
    uint64_t e = uint64_t(info.firstEntry) + k;
    if (!entryOf(*this, info.size, e, a, compressed) || !entryOf(*this, info.size, e + 1, b, ignored) || b < a)
        return false;
    // Offsets are 32-bit: a large-table start 4 GiB or more away lies outside any archive
    // (counted in 32 bits it would wrap back inside).
    if (uint64_t(b) * kqArchiveUnit > 0xFFFFFFFFull)
        return false;
    // Since a <= b, the limit on b covers both products. Entries 3 and 5 give start 6144 and
    // stored 4096.
    out.start = a * kqArchiveUnit;
    out.stored = (b - a) * kqArchiveUnit;
    out.compressed = compressed;
    out.length = kqArchiveBlockLength(info.size, k);
    return true;
}

bool kqArchiveReadHeader(const void* bytes, uint64_t archiveSize, uint32_t words[12], bool& swapped,
                         const char** why)
{
    // The caller must supply all 48 bytes; copying them lets the buffer have any alignment.
    std::memcpy(words, bytes, kqArchiveHeaderSize);
    swapped = false;
    if (words[0] == kqSwap32(kqArchiveMagic))
    {
        swapped = true;
        for (int i = 0; i < 12; ++i)
            words[i] = kqSwap32(words[i]);
    }
    if (words[kqArchiveWordMagic] != kqArchiveMagic)
        return fail(why, "not an archive (bad magic)");
    if (words[kqArchiveWordVersion] != kqArchiveVersion)
        return fail(why, "unsupported archive version");
    uint32_t n = words[kqArchiveWordFileCount];
    uint64_t toc = words[kqArchiveWordTocSize];
    if (toc == 0 || n == 0)
        return fail(why, "empty table of contents");
    if (kqArchiveHeaderSize + toc > archiveSize)
        return fail(why, "table of contents runs past the end of the archive");
    // The lookup divides by D; its window of R entries either side is clamped to the table,
    // so any R serves.
    if (words[kqArchiveWordDivisor] == 0)
        return fail(why, "bad lookup parameters (hash divisor 0)");
    // A file costs 16 bytes: a 4-byte id and a 12-byte info record. What is left of the table of
    // contents after these three parts is the small table, so this check keeps that remainder from
    // going below zero in kqArchiveLoadToc.
    uint64_t fixed = uint64_t(n) * 16 + uint64_t(words[kqArchiveWordLargeCount]) * 4 +
                     uint64_t(words[kqArchiveWordMediumCount]) * 2;
    if (fixed > toc)
        return fail(why, "table of contents too small for its tables");
    uint64_t names = words[kqArchiveWordNameSize];
    // A name size of 0 means an archive without names, which is accepted.
    if (names && (uint64_t(words[kqArchiveWordNameOffset]) + names > archiveSize || names < uint64_t(n) * 4))
        return fail(why, "name table outside the archive");
    return true;
}

// Expects words that kqArchiveReadHeader accepted and a toc buffer of that size, aligned for
// 32-bit access. The index points into this buffer, which must outlive it. Swapping happens in
// place, so the same buffer cannot be loaded twice with swapped set. After a refusal out is
// already partly filled and must not be used.
bool kqArchiveLoadToc(void* toc, const uint32_t words[12], bool swapped, uint64_t archiveSize,
                      kqArchiveIndex& out, const char** why)
{
    const uint32_t n = words[kqArchiveWordFileCount];
    const uint32_t tocSize = words[kqArchiveWordTocSize];
    auto* bytes = static_cast<uint8_t*>(toc);
    out = kqArchiveIndex{};
    out.count = n;
    out.divisor = words[kqArchiveWordDivisor];
    out.radius = words[kqArchiveWordRadius];
    out.largeCount = words[kqArchiveWordLargeCount];
    out.mediumCount = words[kqArchiveWordMediumCount];
    auto* ids = reinterpret_cast<uint32_t*>(bytes);
    auto* infos = reinterpret_cast<kqArchiveFileInfo*>(bytes + size_t(n) * 4);
    auto* large = reinterpret_cast<uint32_t*>(bytes + size_t(n) * 16);
    auto* medium = reinterpret_cast<uint16_t*>(bytes + size_t(n) * 16 + size_t(out.largeCount) * 4);
    size_t smallAt = size_t(n) * 16 + size_t(out.largeCount) * 4 + size_t(out.mediumCount) * 2;
    out.smallCount = uint32_t(tocSize - smallAt);
    if (swapped)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            ids[i] = kqSwap32(ids[i]);
            infos[i].offset = kqSwap32(infos[i].offset);
            infos[i].size = kqSwap32(infos[i].size);
            infos[i].firstEntry = kqSwap32(infos[i].firstEntry);
        }
        for (uint32_t i = 0; i < out.largeCount; ++i)
            large[i] = kqSwap32(large[i]);
        for (uint32_t i = 0; i < out.mediumCount; ++i)
            medium[i] = kqSwap16(medium[i]);
    }
    out.ids = ids;
    out.infos = infos;
    out.large = large;
    out.medium = medium;
    out.small = bytes + smallAt;

    for (uint32_t i = 0; i < n; ++i)
    {
        // Strictly ascending, so duplicates are refused too; the binary search in find depends on
        // it.
        if (i > 0 && ids[i] <= ids[i - 1])
            return fail(why, "file ids not sorted");
        // Every id must be where the lookup looks for it.
        if (out.find(ids[i]) != int32_t(i))
            return fail(why, "file id outside its search window");
        const kqArchiveFileInfo& info = infos[i];
        if (info.firstEntry == kqArchiveStoredWhole)
        {
            if (uint64_t(info.offset) + info.size > archiveSize)
                return fail(why, "file data runs past the end of the archive");
            continue;
        }
        uint32_t blocks = kqArchiveBlockCount(info.size);
        // An empty file has no blocks, so it is valid only when marked as stored whole.
        if (blocks == 0)
            return fail(why, "block-stored file without blocks");
        for (uint32_t k = 0; k < blocks; ++k)
        {
            kqArchiveBlockPlace place;
            if (!out.block(info, k, place))
                return fail(why, "block entries outside their table or decreasing");
            if (uint64_t(info.offset) + place.start + place.stored > archiveSize)
                return fail(why, "block runs past the end of the archive");
            // A compressed block needs room for its 2-byte length and may not exceed a block. A
            // raw one may be longer than its data because of padding: 5000 bytes occupy 6144.
            if (place.compressed ? (place.stored > kqArchiveBlockSize || place.stored < 2)
                                 : place.stored < place.length)
                return fail(why, "block extent does not fit its block");
        }
    }
    return true;
}

const char* kqArchiveNameAt(const void* table, uint32_t tableSize, uint32_t count, uint32_t i, bool swapped)
{
    // The second half of the test makes sure all count offsets lie inside the table before one is
    // read.
    if (!table || i >= count || uint64_t(count) * 4 > tableSize)
        return nullptr;
    uint32_t at;
    std::memcpy(&at, static_cast<const uint8_t*>(table) + size_t(i) * 4, 4);
    if (swapped)
        at = kqSwap32(at);
    if (at >= tableSize)
        return nullptr;
    const char* name = static_cast<const char*>(table) + at;
    // The terminator must come before the table ends, or a caller treating the result as a C
    // string would read past it.
    if (!std::memchr(name, 0, tableSize - at))
        return nullptr;
    return name;
}

namespace
{
std::atomic<void* (*)(size_t)> gInflaterAllocate{nullptr};
std::atomic<void (*)(void*)> gInflaterRelease{nullptr};

// The inflater's memory comes from the Temporary pool.
voidpf inflaterAlloc(voidpf, uInt items, uInt size)
{
    // The product is formed in size_t because zlib passes two 32-bit factors. A null result during
    // inflateInit2 surfaces as answer 2 of kqArchiveInflateBlock.
    if (auto allocate = gInflaterAllocate.load())
        return allocate(size_t(items) * size);
    return kqDefaultAllocate(size_t(items) * size, 0, kqGetMemoryPool(kqTemporaryPoolId));
}
void inflaterFree(voidpf, voidpf block)
{
    if (auto release = gInflaterRelease.load())
        return release(block);
    kqFreeMemory(block);
}
} // namespace

// Set both functions together and between inflates: a block obtained from one allocator has to go
// back to its own release function.
void kqArchiveSetInflaterMemory(void* (*allocate)(size_t), void (*release)(void*))
{
    gInflaterAllocate.store(allocate);
    gInflaterRelease.store(release);
}

int kqArchiveInflateBlock(const void* stored, uint32_t storedSize, void* out, uint32_t outSize)
{
    if (storedSize < 2)
        return 1;
    const auto* bytes = static_cast<const uint8_t*>(stored);
    // Bytes 0x01 0x2C mean 300 bytes of deflate data. storedSize usually includes padding up to
    // the next unit, so the length may be smaller than what follows but not larger.
    uint32_t length = uint32_t(bytes[0]) << 8 | bytes[1];
    if (length == 0 || length > storedSize - 2)
        return 1;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = &inflaterAlloc;
    stream.zfree = &inflaterFree;
    // Negative window bits select raw deflate without a zlib header, matching the writer. The
    // memory functions must be set before this call, which already allocates.
    if (inflateInit2(&stream, -15) != Z_OK)
        return 2;
    stream.next_in = const_cast<Bytef*>(bytes + 2);
    stream.avail_in = length;
    stream.next_out = static_cast<Bytef*>(out);
    stream.avail_out = outSize;
    int result = inflate(&stream, Z_FINISH);
    // Reaching the end of the stream is not enough: a block that inflates to fewer bytes than
    // expected also counts as damaged.
    bool good = result == Z_STREAM_END && stream.total_out == outSize;
    inflateEnd(&stream);
    return good ? 0 : 1;
}

} // namespace Vyx::Core
