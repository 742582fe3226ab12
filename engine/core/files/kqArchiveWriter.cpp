/*
 * Builds an archive from named loaders and sends it to a sink by position. Files are hashed and
 * sorted first, because the lookup figures, the tables and the names all follow that order.
 * Storage is then chosen per file, which fixes the table sizes and so the place where data starts;
 * the data goes out while the tables fill in memory, and header and tables follow at the end.
 * Offsets are kept within 32 bits throughout, and a failure leaves its text in _error.
 */
#include "engine/core/files/kqArchiveWriter.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <zlib.h>

#include "engine/core/files/kqArchiveFormat.h"

namespace Vyx::Core
{

// Grows to cover the range, and resize fills a gap with zeros. That matters because data arrives
// before the header and tables, and alignment gaps between whole files are not written explicitly.
bool kqArchiveMemorySink::writeAt(uint64_t position, const void* data, size_t size)
{
    if (position + size > bytes.size())
        bytes.resize(size_t(position + size));
    if (size)
        std::memcpy(bytes.data() + position, data, size);
    return true;
}

bool kqArchiveFileSink::writeAt(uint64_t position, const void* data, size_t size)
{
    if (!_file || fseeko(_file, off_t(position), SEEK_SET) != 0)
        return false;
    return std::fwrite(data, 1, size, _file) == size;
}

// The loader runs later, inside write, and with kStorageAuto possibly twice: once to try
// compression and once to store. It must give the same bytes both times. The hash stays 0 until
// write computes it.
void kqArchiveWriter::add(const std::string& name, uint64_t size, Loader loader)
{
    _entries.push_back(Entry{name, size, std::move(loader), 0});
}

void kqArchiveWriter::addBytes(const std::string& name, std::vector<uint8_t> bytes)
{
    // Taken before the move empties the vector.
    uint64_t size = bytes.size();
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    // std::function needs a copyable target, and sharing the bytes keeps its copies cheap. The
    // loader copies them out instead of moving, so it can run again.
    add(name, size, [shared](std::vector<uint8_t>& out) {
        out = *shared;
        return true;
    });
}

bool kqArchiveWriter::failWith(const std::string& text)
{
    _error = text;
    return false;
}

namespace
{
constexpr uint64_t kOffsetLimit = 0xFFFFFFFFull;

uint64_t alignUp(uint64_t v, uint64_t a)
{
    // Works for any non-zero a, not just powers of two: alignUp(5000, 2048) is 6144.
    return (v + a - 1) / a * a;
}

void put32(uint8_t* at, uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (big ? 24 - 8 * i : 8 * i));
}

void put16(uint8_t* at, uint16_t v, bool big)
{
    at[0] = uint8_t(big ? v >> 8 : v);
    at[1] = uint8_t(big ? v : v >> 8);
}

// Raw deflate of one block; empty when it cannot be made or would not fit a block.
std::vector<uint8_t> deflateBlock(const uint8_t* data, uint32_t size, int level)
{
    std::vector<uint8_t> out;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    // The first two bytes are kept for the length. deflateBound sizes the rest so that one
    // Z_FINISH call can complete.
    out.resize(2 + deflateBound(&stream, size));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = size;
    stream.next_out = out.data() + 2;
    stream.avail_out = uInt(out.size() - 2);
    int result = deflate(&stream, Z_FINISH);
    uLong length = stream.total_out;
    deflateEnd(&stream);
    // Keeping the total within 32768 also keeps the length within its 16-bit prefix. An empty
    // result is no error for the callers; the block is simply stored raw.
    if (result != Z_STREAM_END || length + 2 > kqArchiveBlockSize)
        return {};
    out.resize(size_t(length) + 2);
    out[0] = uint8_t(length >> 8);
    out[1] = uint8_t(length);
    return out;
}

// Whether storing the block compressed takes fewer units than storing it raw.
bool saves(const std::vector<uint8_t>& compressed, uint32_t length)
{
    // Savings count in whole units, since blocks are padded. A full block takes 16 units, so 30720
    // packed bytes (15 units) save and 30721 do not; a block of 2048 bytes or less can never save.
    return !compressed.empty() && alignUp(compressed.size(), kqArchiveUnit) < alignUp(length, kqArchiveUnit);
}

// Archives inside an archive are stored whole, so that they can be mounted from it.
bool isArchiveName(const std::string& name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".kqa") == 0;
}

enum Table
{
    kSmall,
    kMedium,
    kLarge
};

Table tableFor(uint64_t size)
{
    return size <= kqArchiveSmallLimit ? kSmall : size <= kqArchiveMediumLimit ? kMedium : kLarge;
}
} // namespace

bool kqArchiveWriter::write(kqArchiveSink& sink)
{
    _error.clear();
    const bool big = _options.bigEndian;
    if (_entries.empty())
        return failWith("an archive needs at least one file");
    for (Entry& e : _entries)
    {
        // Names are stored zero-terminated, so an embedded zero would cut the name short in both
        // the hash and the name table.
        if (e.name.empty() || e.name.find('\0') != std::string::npos)
            return failWith("a file needs a name");
        if (e.size > kOffsetLimit)
            return failWith("'" + e.name + "' is over 4 GiB");
        e.hash = kqArchiveHash(e.name.c_str(), _options.caseInsensitiveHash);
    }
    // The loader of the table of contents demands ascending ids. Sorting also puts equal hashes
    // next to each other for the check below.
    std::stable_sort(_entries.begin(), _entries.end(),
                     [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    for (size_t i = 1; i < _entries.size(); ++i)
        if (_entries[i].hash == _entries[i - 1].hash)
            return failWith("'" + _entries[i - 1].name + "' and '" + _entries[i].name + "' have one hash");
    if (_entries.size() > 0x0FFFFFFF)
        return failWith("too many files");

    // Lookup: ids spread evenly over [0, N); the radius covers the furthest one.
    const uint32_t n = uint32_t(_entries.size());
    // Rounding up keeps every quotient below n: for 4 files the divisor is 0x40000000, and the
    // highest hash lands on 3. For a single file the formula would give 2^32, which wraps to 0 in
    // 32 bits, hence the special value.
    uint32_t divisor = n == 1 ? 0xFFFFFFFFu : uint32_t(kOffsetLimit / n + 1);
    uint32_t radius = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t i0 = _entries[i].hash / divisor;
        uint32_t d = i0 > i ? i0 - i : i - i0;
        radius = std::max(radius, d);
    }
    // Reached just when a single file hashes to 0xFFFFFFFF, whose quotient is 1 instead of 0.
    if (radius >= n)
        return failWith("the names cannot be placed for lookup");

    // Which files go in blocks; with kStorageAuto, those where a block compresses.
    std::vector<bool> inBlocks(n, false);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Entry& e = _entries[i];
        // Empty files must stay whole because the reader refuses block storage without blocks. The
        // exception for nested archives holds for kStorageAuto alone; the two block modes split
        // them like other files.
        if (e.size == 0 || _options.storage == kStorageWhole || (_options.storage == kStorageAuto && isArchiveName(e.name)))
            continue;
        if (_options.storage != kStorageAuto)
        {
            inBlocks[i] = true;
            continue;
        }
        if (!e.loader(bytes) || bytes.size() != e.size)
            return failWith("cannot read '" + e.name + "'");
        // One block that saves settles it, so the loop stops there. The packed bytes are dropped
        // and made again when the data is written.
        for (uint32_t k = 0; k < kqArchiveBlockCount(uint32_t(e.size)) && !inBlocks[i]; ++k)
        {
            uint32_t length = kqArchiveBlockLength(uint32_t(e.size), k);
            inBlocks[i] = saves(deflateBlock(bytes.data() + size_t(k) * kqArchiveBlockSize, length,
                                             _options.level),
                                length);
        }
    }

    // Entries per table, and each file's first entry.
    std::vector<uint32_t> first(n, kqArchiveStoredWhole);
    uint64_t counts[3] = {0, 0, 0};
    for (uint32_t i = 0; i < n; ++i)
        if (inBlocks[i])
        {
            Table t = tableFor(_entries[i].size);
            first[i] = uint32_t(counts[t]);
            // The extra entry marks the end of the last block. A file of 100000 bytes has 4 blocks
            // and takes 5 entries in the small table.
            counts[t] += kqArchiveBlockCount(uint32_t(_entries[i].size)) + 1;
        }
    // Order and sizes mirror kqArchiveLoadToc. Wider tables come first, which keeps each one
    // aligned without padding.
    uint64_t tocSize = uint64_t(n) * 16 + counts[kLarge] * 4 + counts[kMedium] * 2 + counts[kSmall];
    uint64_t namesAt = alignUp(kqArchiveHeaderSize + tocSize, 4);
    uint64_t namesSize = uint64_t(n) * 4;
    for (const Entry& e : _entries)
        namesSize += e.name.size() + 1;
    uint64_t position = alignUp(namesAt + namesSize, kqArchiveUnit);
    // Everything before the data lies below this position, so the later casts of the table sizes
    // and offsets to 32 bits lose nothing.
    if (position > kOffsetLimit)
        return failWith("the tables are over 4 GiB");

    std::vector<uint8_t> toc(size_t(tocSize), 0);
    uint8_t* ids = toc.data();
    uint8_t* infos = ids + size_t(n) * 4;
    uint8_t* large = toc.data() + size_t(n) * 16;
    uint8_t* medium = large + counts[kLarge] * 4;
    uint8_t* small = medium + counts[kMedium] * 2;
    // Small entries are single bytes and have no byte order. The units need no masking: a block
    // never takes more units than it would raw, so the end mark fits its table.
    auto putEntry = [&](Table t, uint64_t e, uint32_t units, bool flag) {
        if (t == kSmall)
            small[e] = uint8_t(units | (flag ? 0x80u : 0u));
        else if (t == kMedium)
            put16(medium + e * 2, uint16_t(units | (flag ? 0x8000u : 0u)), big);
        else
            put32(large + e * 4, units | (flag ? 0x80000000u : 0u), big);
    };

    // Padding is always shorter than one unit, so one unit of zeros is enough.
    static const uint8_t kZeros[kqArchiveUnit] = {};
    for (uint32_t i = 0; i < n; ++i)
    {
        const Entry& e = _entries[i];
        uint32_t size = uint32_t(e.size);
        if (size && (!e.loader(bytes) || bytes.size() != size))
            return failWith("cannot read '" + e.name + "'");
        // Block entries count in units from the file's offset, so such a file starts on a unit
        // boundary; a whole file gets 16-byte alignment.
        position = alignUp(position, inBlocks[i] ? kqArchiveUnit : 16);
        uint64_t offset = position;
        if (!inBlocks[i])
        {
            if (offset + size > kOffsetLimit)
                return failWith("the archive would be over 4 GiB");
            if (size && !sink.writeAt(position, bytes.data(), size))
                return failWith("cannot write the archive");
            position += size;
        }
        else
        {
            Table t = tableFor(size);
            uint32_t blocks = kqArchiveBlockCount(size);
            // Starts at 0 for each file, as entries are relative to it. Take 42768 bytes whose
            // first block packs to 9000 and whose second, 10000 long, stays raw: both take 5
            // units, and the small entries are 0x80, 0x05 and 0x0A.
            uint32_t units = 0;
            for (uint32_t k = 0; k < blocks; ++k)
            {
                uint32_t length = kqArchiveBlockLength(size, k);
                const uint8_t* raw = bytes.data() + size_t(k) * kqArchiveBlockSize;
                std::vector<uint8_t> packed;
                if (_options.storage != kStorageRawBlocks)
                    packed = deflateBlock(raw, length, _options.level);
                // With kStorageRawBlocks packed is still empty, so this is false and the raw bytes
                // are used.
                bool compressed = saves(packed, length);
                const uint8_t* stored = compressed ? packed.data() : raw;
                uint32_t storedSize = compressed ? uint32_t(packed.size()) : length;
                uint64_t padded = alignUp(storedSize, kqArchiveUnit);
                if (position + padded > kOffsetLimit)
                    return failWith("the archive would be over 4 GiB");
                putEntry(t, uint64_t(first[i]) + k, units, compressed);
                if (!sink.writeAt(position, stored, storedSize) ||
                    (padded > storedSize && !sink.writeAt(position + storedSize, kZeros, padded - storedSize)))
                    return failWith("cannot write the archive");
                position += padded;
                units += uint32_t(padded / kqArchiveUnit);
            }
            // Without this end mark the reader could not tell how long the last block is.
            putEntry(t, uint64_t(first[i]) + blocks, units, false);
        }
        put32(ids + size_t(i) * 4, e.hash, big);
        put32(infos + size_t(i) * 12, uint32_t(offset), big);
        put32(infos + size_t(i) * 12 + 4, size, big);
        put32(infos + size_t(i) * 12 + 8, first[i], big);
    }

    // Name table: offsets from its start (in the archive's byte order), then the names.
    std::vector<uint8_t> names(size_t(namesSize), 0);
    // Offsets count from the start of the name table and so skip the offset list itself: with 3
    // files the first name is at 12. Names keep the sorted order, so name i belongs to id i.
    size_t at = size_t(n) * 4;
    for (uint32_t i = 0; i < n; ++i)
    {
        put32(names.data() + size_t(i) * 4, uint32_t(at), big);
        std::memcpy(names.data() + at, _entries[i].name.c_str(), _entries[i].name.size() + 1);
        at += _entries[i].name.size() + 1;
    }

    uint8_t header[kqArchiveHeaderSize] = {};
    const uint32_t words[12] = {kqArchiveMagic,   kqArchiveVersion,          uint32_t(tocSize),
                                n,                divisor,                   radius,
                                uint32_t(namesAt), uint32_t(namesSize),      uint32_t(counts[kLarge]),
                                uint32_t(counts[kMedium]), 0, 0};
    for (int w = 0; w < 12; ++w)
        put32(header + w * 4, words[w], big);
    // Written last, so a failure while storing file data leaves a fresh file without a valid
    // magic.
    if (!sink.writeAt(0, header, sizeof header) || !sink.writeAt(kqArchiveHeaderSize, toc.data(), toc.size()) ||
        !sink.writeAt(namesAt, names.data(), names.size()))
        return failWith("cannot write the archive");
    return true;
}

// Opening empties a file already at the path, and a failure after that removes it, so an earlier
// archive there does not survive a failed write. On success error is left untouched.
bool kqWriteArchiveFile(kqArchiveWriter& writer, const char* nativePath, std::string& error)
{
    FILE* file = std::fopen(nativePath, "wb");
    if (!file)
    {
        error = std::string("cannot create ") + nativePath;
        return false;
    }
    kqArchiveFileSink sink(file);
    bool written = writer.write(sink);
    // A full disk may only show at the flush.
    bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        // The writer has a text only for its own failures; when just the close failed, the message
        // is made here. The file is closed before it is removed.
        error = written ? std::string("cannot write ") + nativePath : writer.error();
        std::remove(nativePath);
        return false;
    }
    return true;
}

} // namespace Vyx::Core
