// Archives mounted as devices: files of every size class in both byte orders read back
// blocking and asynchronously, the block cache, blocks in flight, lookups, bounds and the
// archives the reader must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/files/tests/support_archive.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/core/system/tests/support_source_path.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;
using Item = kqFileWorkItem;

namespace
{

// The sizes sit on the reader's limits: 32767 and 32768 bytes fit one block, 40000 needs a second,
// and 260096 is the last size that goes in the small entry table. The 1 MiB file has to stay last,
// because the round-trip test takes its bytes from files.back().
const uint32_t kSizes[] = {0, 32767, 32768, 40000, 260096, 260097, 1u << 20};

// One way of packing kSizes. The name serves only as a label in failure messages, while
// compressible picks the content: patterned bytes that shrink, or noise that does not.
struct Layout
{
    const char* name;
    bool bigEndian;
    kqArchiveWriter::Storage storage;
    bool compressible;
};

// The first row must keep block storage, since the entry-table test packs with kLayouts[0] and
// counts the entries that its blocks produce.
const Layout kLayouts[] = {
    {"little, compressed blocks", false, kqArchiveWriter::kStorageBlocks, true},
    {"big, compressed blocks", true, kqArchiveWriter::kStorageBlocks, true},
    {"little, raw blocks", false, kqArchiveWriter::kStorageRawBlocks, false},
    {"big, raw blocks", true, kqArchiveWriter::kStorageRawBlocks, false},
    {"little, whole", false, kqArchiveWriter::kStorageWhole, false},
    {"big, auto", true, kqArchiveWriter::kStorageAuto, true},
};

// The size is part of the name, so a test that knows only the size can find the file again in any
// layout.
std::string sizeName(uint32_t size)
{
    return "data/f" + std::to_string(size) + ".bin";
}

class ArchiveReadTest : public ArchiveTest
{
protected:
    // One archive of every size in the layout; answers the files' bytes by size.
    std::vector<std::vector<uint8_t>> packSizes(const Layout& layout, const std::string& file)
    {
        kqArchiveWriter::Options options;
        options.bigEndian = layout.bigEndian;
        options.storage = layout.storage;
        kqArchiveWriter writer(options);
        std::vector<std::vector<uint8_t>> files;
        for (uint32_t size : kSizes)
        {
            // The size is passed for both arguments, so the content of a file follows from its
            // size alone.
            files.push_back(layout.compressible ? compressibleBytes(size, size) : noiseBytes(size, size));
            writer.addBytes(sizeName(size), files.back());
        }
        // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(mount(pack(file, writer)), nullptr) << layout.name;
        return files;
    }
};

TEST_F(ArchiveReadTest, EverySizeReadsBackInBothByteOrdersBlockingAndAsynchronously)
{
    int n = 0;
    for (const Layout& layout : kLayouts)
    {
        // The running number gives each layout an archive file of its own.
        auto files = packSizes(layout, "pack" + std::to_string(n++) + ".kqa");
        kqArchive* archive = _mounted.back();
        EXPECT_EQ(archive->_needsEndianSwap, layout.bigEndian) << layout.name;
        for (size_t i = 0; i < std::size(kSizes); ++i)
            for (bool blocking : {true, false})
            {
                // Asking for 16 bytes more than the file holds also checks the clamp at its end:
                // the 40000-byte file is asked for 40016 and must report 40000. The empty file is
                // asked for 16 and must complete with none.
                ArchiveRead got = read(sizeName(kSizes[i]), 0, kSizes[i] + 16, blocking);
                EXPECT_EQ(got.status, Item::kStatusComplete) << layout.name << " " << kSizes[i];
                EXPECT_EQ(got.bytesProcessed, kSizes[i]) << layout.name << " " << kSizes[i];
                EXPECT_TRUE(got.bytes == files[i]) << layout.name << " " << kSizes[i] << " blocking " << blocking;
            }
        // Partial reads across block edges.
        const uint32_t mib = 1u << 20;
        // In 32768-byte blocks, {32767, 2} takes the last byte of block 0 and the first of block
        // 1, {32768, 32768} is exactly block 1, {1000, 100000} ends at byte 100999 in block 3, and
        // the last span is the tail of the file.
        const uint64_t spans[][2] = {{0, 1}, {32767, 2}, {32768, 32768}, {1000, 100000}, {mib - 10, 10}};
        for (const auto& span : spans)
        {
            ArchiveRead got = read(sizeName(mib), span[0], uint32_t(span[1]), false);
            ASSERT_EQ(got.status, Item::kStatusComplete);
            EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), files.back().begin() + long(span[0])))
                << layout.name << " at " << span[0];
        }
        // Every layout holds the same file names, so an archive left mounted would compete with
        // the next one for each lookup.
        archive->unmount();
    }
}

// The limit follows from the width of an entry: a small-table entry keeps a block's start in seven
// bits, in units of 2048 bytes, and 127 * 2048 is 260096. One byte more moves the file to the
// medium table.
TEST_F(ArchiveReadTest, SmallAndMediumTablesSplitAt260096Bytes)
{
    packSizes(kLayouts[0], "pack.kqa");
    const kqArchiveIndex& index = _mounted.back()->index();
    kqArchiveFileInfo small, medium;
    ASSERT_TRUE(_mounted.back()->findFileInfoByName(sizeName(260096).c_str(), &small));
    ASSERT_TRUE(_mounted.back()->findFileInfoByName(sizeName(260097).c_str(), &medium));
    // Both files take eight blocks, as seven blocks hold only 229376 bytes. That makes nine
    // entries each, the last one closing the final block, and all nine must lie inside the table
    // that the file's size selects.
    EXPECT_LE(small.firstEntry + 9, index.smallCount);
    EXPECT_LE(medium.firstEntry + 9, index.mediumCount);
    // B + 1 entries each: 32767, 32768, 40000 and 260096 bytes in the small table, 260097
    // bytes and 1 MiB in the medium one.
    EXPECT_EQ(index.smallCount, 2u + 2u + 3u + 9u);
    // The 1 MiB file has 32 blocks and so 33 entries, next to the nine of the 260097-byte file.
    // The empty file adds no entry to either table.
    EXPECT_EQ(index.mediumCount, 9u + 33u);
    EXPECT_EQ(index.largeCount, 0u);
}

// The 40000-byte file has two blocks, split at 32768. Bytes 100 to 149 and 30000 to 30099 both lie
// in block 0, so the second read must be served from the cached block without raising the read
// count.
TEST_F(ArchiveReadTest, ASecondReadOfACachedBlockReadsNothingMore)
{
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(40000, 3);
    writer.addBytes("song.bin", bytes);
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    // Mounting reads the header and the table of contents, and neither may count as a block read.
    // The counts below rely on starting from zero.
    EXPECT_EQ(kqArchive::getBlockReadCount(), 0);
    ArchiveRead first = read("song.bin", 100, 50, true);
    ASSERT_EQ(first.status, Item::kStatusComplete);
    int reads = kqArchive::getBlockReadCount();
    EXPECT_EQ(reads, 1);
    ArchiveRead second = read("song.bin", 30000, 100, true);
    ASSERT_EQ(second.status, Item::kStatusComplete);
    EXPECT_EQ(kqArchive::getBlockReadCount(), reads);
    EXPECT_TRUE(std::equal(second.bytes.begin(), second.bytes.end(), bytes.begin() + 30000));
    // The last 10 bytes touch block 1 only: one more read.
    ArchiveRead tail = read("song.bin", 40000 - 10, 10, true);
    EXPECT_TRUE(std::equal(tail.bytes.begin(), tail.bytes.end(), bytes.end() - 10));
    EXPECT_EQ(kqArchive::getBlockReadCount(), reads + 1);
}

// A read that covers a whole block needs no block buffer for the inflated data, so nothing stays
// behind in the cache. The read counter makes this visible: the next partial read of the same
// block has to fetch it again.
TEST_F(ArchiveReadTest, AWholeBlockInflatesStraightIntoTheCallersBuffer)
{
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(65536, 3);
    writer.addBytes("song.bin", bytes);
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    // Bytes 32768 to 65535 are block 1 exactly, which is what allows the direct path.
    ArchiveRead whole = read("song.bin", 32768, 32768, true);
    EXPECT_TRUE(std::equal(whole.bytes.begin(), whole.bytes.end(), bytes.begin() + 32768));
    EXPECT_EQ(kqArchive::getBlockReadCount(), 1);
    // Nothing of it was kept: a part of it is read again, and then cached.
    ArchiveRead part = read("song.bin", 40000, 10, true);
    EXPECT_TRUE(std::equal(part.bytes.begin(), part.bytes.end(), bytes.begin() + 40000));
    EXPECT_EQ(kqArchive::getBlockReadCount(), 2);
    // Byte 50000 is in block 1 too, and the partial read before it left that block cached, so the
    // count stays at two.
    read("song.bin", 50000, 10, true);
    EXPECT_EQ(kqArchive::getBlockReadCount(), 2);
}

TEST_F(ArchiveReadTest, NoMoreBlocksInFlightThanTheBlockCount)
{
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(10 * 32768, 5);
    writer.addBytes("ten.bin", bytes);
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    // The range starts 5 bytes into block 0 and stops 5 bytes before the end of block 9. All ten
    // blocks are touched, the outer two only in part.
    ArchiveRead got = read("ten.bin", 5, 10 * 32768 - 10, false);
    ASSERT_EQ(got.status, Item::kStatusComplete);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), bytes.begin() + 5));
    // The upper bound shows that a long read waits for free blocks instead of queuing all ten at
    // once. The lower bound below shows that each block really was read.
    EXPECT_LE(kqArchive::getMostTasksInFlight(), kqArchive::kDefaultBlockCount);
    EXPECT_GE(kqArchive::getBlockReadCount(), 10);
}

// The clamp is checked in both storage forms, because a file stored whole has no block entries
// that would mark its end, and its neighbours lie in the same archive.
TEST_F(ArchiveReadTest, ReadsAreClampedToTheFileAndEmptyReadsCompleteAtOnce)
{
    for (auto storage : {kqArchiveWriter::kStorageWhole, kqArchiveWriter::kStorageBlocks})
    {
        kqArchiveWriter::Options options;
        options.storage = storage;
        kqArchiveWriter writer(options);
        auto a = compressibleBytes(5000, 1);
        const char* names[] = {"a.bin", "b.bin", "c.bin"};
        for (const char* name : names)
            writer.addBytes(name, a);
        std::string path = pack(storage == kqArchiveWriter::kStorageWhole ? "w.kqa" : "b.kqa", writer);
        kqArchive* archive = mount(path);
        ASSERT_NE(archive, nullptr);
        // Past the end: only this file's last bytes, never the next file's.
        for (const char* name : names)
        {
            // From 4990 only 10 of the 100 bytes exist. All three files hold the same bytes, so a
            // read that ran on into a neighbour would show in bytesProcessed and not in the
            // content.
            ArchiveRead tail = read(name, 4990, 100, true);
            EXPECT_EQ(tail.status, Item::kStatusComplete);
            EXPECT_EQ(tail.bytesProcessed, 10u) << name;
            EXPECT_TRUE(std::equal(tail.bytes.begin(), tail.bytes.end(), a.end() - 10));
        }
        // The four cases are a zero size at the start, an offset exactly at the end, an offset
        // beyond the end, and a zero size in the middle. Each is a completed read of no bytes, not
        // an error.
        for (auto [offset, size] : {std::pair<uint64_t, uint32_t>{0, 0}, {5000, 10}, {9000, 1}, {100, 0}})
        {
            ArchiveRead none = read("a.bin", offset, size, false);
            EXPECT_EQ(none.status, Item::kStatusComplete) << offset;
            EXPECT_EQ(none.bytesProcessed, 0u) << offset;
        }
        archive->unmount();
    }
}

TEST_F(ArchiveReadTest, MissingNamesAndOtherOperationsFailWithTheirStatus)
{
    kqArchiveWriter writer({});
    writer.addBytes("x.bin", compressibleBytes(100, 1));
    kqArchive* archive = mount(pack("pack.kqa", writer));
    ASSERT_NE(archive, nullptr);
    // Through the archive's own device a missing name is an invalid path.
    std::string device = archive->getName();
    // Naming the device in the path sends the lookup to this archive alone, so the status is the
    // archive's own answer and not that of another device tried after it.
    ArchiveRead missing = read(device + "/nothing.bin", 0, 1, true);
    EXPECT_EQ(missing.status, Item::kStatusInvalidPath);
    ArchiveRead own = read(device + "/x.bin", 0, 100, true);
    EXPECT_EQ(own.status, Item::kStatusComplete);
    EXPECT_TRUE(own.bytes == compressibleBytes(100, 1));
    // The archive is read-only, so the delete has to come back as a finished item with an error
    // status.
    ItemHolder removed(context()->deleteFile((device + "/x.bin").c_str(), true));
    EXPECT_EQ(removed.status(), Item::kStatusGeneralError);
    EXPECT_TRUE(archive->getReadOnly());
    EXPECT_TRUE(archive->isArchive());
}

// The ids in an archive are hashes of its names, so the writer's option and the last argument of
// mount must agree. With the case-insensitive hash both spellings give one id; without it only the
// exact spelling is found.
TEST_F(ArchiveReadTest, CaseInsensitiveHashFindsOtherLetterCases)
{
    for (bool nocase : {true, false})
    {
        kqArchiveWriter::Options options;
        options.caseInsensitiveHash = nocase;
        kqArchiveWriter writer(options);
        writer.addBytes("Songs/Intro.bin", compressibleBytes(10, 1));
        kqArchive* archive = mount(pack(nocase ? "n.kqa" : "c.kqa", writer), false, nocase);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->hasFile("songs/intro.BIN"), nocase);
        EXPECT_TRUE(archive->hasFile("Songs/Intro.bin"));
        archive->unmount();
    }
}

// The second argument of mount asks for the name table. Names and ids share one order, so name i
// has to hash to ids[i]; a table read in the wrong byte order would break that pairing.
TEST_F(ArchiveReadTest, NamesOfAnArchiveOfTheOtherByteOrderLoad)
{
    for (bool big : {false, true})
    {
        kqArchiveWriter::Options options;
        options.bigEndian = big;
        kqArchiveWriter writer(options);
        const char* names[] = {"a.bin", "folder/b.bin", "c"};
        for (const char* name : names)
            writer.addBytes(name, compressibleBytes(10, 1));
        kqArchive* archive = mount(pack(big ? "big.kqa" : "little.kqa", writer), true);
        ASSERT_NE(archive, nullptr) << big;
        ASSERT_NE(archive->_nameTable, nullptr);
        ASSERT_EQ(archive->_nameTable->getCount(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const char* name = (*archive->_nameTable)[i].c_str();
            EXPECT_EQ(archive->index().ids[i], archive->hashName(name)) << name;
        }
        archive->unmount();
    }
}

// When a size is an exact multiple of 32768, size % 32768 is 0, yet the last block holds 32768
// bytes and not none. One file of one block and one of two blocks cover this.
TEST_F(ArchiveReadTest, AWholeBlockLastBlockHoldsAllItsBytes)
{
    kqArchiveWriter writer({});
    auto one = compressibleBytes(32768, 1);
    auto two = compressibleBytes(65536, 2);
    writer.addBytes("one.bin", one);
    writer.addBytes("two.bin", two);
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    ArchiveRead a = read("one.bin", 0, 32768, true);
    EXPECT_EQ(a.status, Item::kStatusComplete);
    EXPECT_TRUE(a.bytes == one);
    // A part of the last block needs it inflated whole into its buffer.
    ArchiveRead b = read("two.bin", 40000, 25536, true);
    EXPECT_EQ(b.status, Item::kStatusComplete);
    EXPECT_TRUE(std::equal(b.bytes.begin(), b.bytes.end(), two.begin() + 40000));
}

// ---- damaged archives ----

struct Patch
{
    // Shown when a check fails, to tell which row of the table caused it.
    const char* what;
    size_t at;    // byte offset in the archive
    uint32_t value;
    int width; // bytes, little-endian
};

// Gives a small little-endian archive for the damage tests, along with where its table of contents
// starts and how many files it lists. Forced block storage gives the 70000-byte file three blocks,
// so there are block entries and deflate data to damage.
std::vector<uint8_t> twoFileArchive(size_t& tocAt, uint32_t& n)
{
    kqArchiveWriter::Options options;
    options.storage = kqArchiveWriter::kStorageBlocks;
    kqArchiveWriter writer(options);
    writer.addBytes("a.bin", compressibleBytes(70000, 1));
    writer.addBytes("b.bin", noiseBytes(3000, 2));
    kqArchiveMemorySink sink;
    EXPECT_TRUE(writer.write(sink));
    tocAt = kqArchiveHeaderSize;
    n = 2;
    return sink.bytes;
}

// Writes the low width bytes of value, lowest first, whatever the host's byte order. Bytes that
// would fall past the end are dropped, so a patch never makes the archive longer.
void poke(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width && at + size_t(i) < bytes.size(); ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Reads four bytes in the host's own order; memcpy allows any alignment. There is no bounds check,
// so at + 4 must not exceed the size.
uint32_t peek(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST_F(ArchiveReadTest, HeadersWithoutAUsableLookupAreRefused)
{
    size_t toc;
    uint32_t n;
    auto good = twoFileArchive(toc, n);
    // Word 4 is the lookup divisor at byte 16 and word 3 the file count at byte 12. With either at
    // zero no id could be looked up, so the mount itself must fail.
    for (auto [word, value] : {std::pair<int, uint32_t>{4, 0}, {3, 0}})
    {
        auto bytes = good;
        poke(bytes, size_t(word) * 4, value, 4);
        EXPECT_EQ(mount(packBytes("bad.kqa", bytes)), nullptr) << word << " " << value;
    }
    // The same bytes without a patch do mount, which shows that the zeroed word alone caused each
    // refusal.
    EXPECT_NE(mount(packBytes("good.kqa", good)), nullptr);
}

// A search radius of the file count or more searches the whole id table, clamped at its
// ends: every file is found, and a name the archive lacks is not.
TEST_F(ArchiveReadTest, ASearchRadiusBeyondTheFileCountServesEveryLookup)
{
    size_t toc;
    uint32_t n;
    const auto good = twoFileArchive(toc, n);
    int k = 0;
    // A divisor of 0 in this list means that the writer's own value stays. The radii run from the
    // file count, 2, up to values that wrap when added to a table position in 32 bits: position 1
    // plus 0xFFFFFFFF gives 0, which would leave an empty search range if the sum were not
    // clamped.
    for (auto [divisor, radius] : {std::pair<uint32_t, uint32_t>{0, 2}, {0, 3}, {0, 0x7FFFFFFF}, {0, 0xFFFFFFFF},
                                  {1, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFE}})
    {
        SCOPED_TRACE(std::to_string(divisor) + " " + std::to_string(radius));
        auto bytes = good;
        if (divisor)
            poke(bytes, 16, divisor, 4);
        poke(bytes, 20, radius, 4);
        kqArchive* archive = mount(packBytes("wide" + std::to_string(k++) + ".kqa", bytes));
        ASSERT_NE(archive, nullptr);
        EXPECT_TRUE(archive->hasFile("a.bin"));
        EXPECT_TRUE(archive->hasFile("b.bin"));
        EXPECT_FALSE(archive->hasFile("c.bin"));
        ArchiveRead a = read("a.bin", 0, 70000, true);
        EXPECT_EQ(a.status, Item::kStatusComplete);
        EXPECT_TRUE(a.bytes == compressibleBytes(70000, 1));
        ArchiveRead b = read("b.bin", 0, 3000, false);
        EXPECT_EQ(b.status, Item::kStatusComplete);
        EXPECT_TRUE(b.bytes == noiseBytes(3000, 2));
        archive->unmount();
    }
}

// Each patch damages one structure of an otherwise good archive. Either the mount refuses it or
// the reads must end; what may never happen is a read that reports success with wrong bytes.
TEST_F(ArchiveReadTest, EachDamagedStructureFailsTheMountOrTheRead)
{
    size_t toc;
    uint32_t n;
    auto good = twoFileArchive(toc, n);
    // The table of contents opens with one 4-byte id per file, followed by one 12-byte info per
    // file: data offset, size and first block entry.
    const size_t infos = toc + n * 4;
    const uint32_t tocSize = peek(good, 8);
    const size_t medium = toc + n * 16; // the 70000-byte file's entries
    // Finds the large file by its size, the second word of an info, so the test does not depend on
    // the order in which the writer lists the files.
    const uint32_t firstA = [&] {
        for (uint32_t i = 0; i < n; ++i)
            if (peek(good, infos + i * 12 + 4) == 70000)
                return i;
        return 0u;
    }();
    const size_t infoA = infos + firstA * 12;
    const uint32_t dataA = peek(good, infoA);
    // Most values are far out of range, to catch sums that overflow as well as plain bounds. The
    // medium count is set to the byte size of the whole table of contents, which cannot fit beside
    // the ids and infos even at one byte an entry.
    const std::vector<Patch> patches = {
        {"magic", 0, 0x12345678, 4},
        {"version", 4, 3, 4},
        {"table of contents size", 8, 0xFFFFFF00u, 4},
        {"table of contents size 0", 8, 0, 4},
        {"file count", 12, 0x10000000, 4},
        {"name table offset", 24, 0xFFFFFF00u, 4},
        {"large count", 32, 0x01000000, 4},
        {"medium count", 36, tocSize, 4},
        {"first id", toc, 0xFFFFFFFF, 4},
        {"file offset", infoA, 0xFFFFFF00u, 4},
        {"file size", infoA + 4, 0x7FFFFFFF, 4},
        {"first entry", infoA + 8, 0x00FFFFFF, 4},
        {"block entry order", medium + 1 * 2, 0x0001, 2},
        {"compressed extent", medium + 2 * 2, 0x8000 | 40, 2},
        {"raw block extent", medium, 0x0000, 2},
        {"compressed length", dataA, 0xFFFF, 2},
        {"deflate data", dataA + 2, 0xFFFFFFFF, 4},
        {"deflate data end", dataA + 200, 0x00000000, 4},
    };
    std::vector<uint8_t> buffer(70000 + 100);
    for (const Patch& patch : patches)
    {
        auto bytes = good;
        poke(bytes, patch.at, patch.value, patch.width);
        // Every round overwrites the same file name, which works because an archive that did mount
        // is unmounted at the end of its round.
        kqArchive* archive = mount(packBytes("bad.kqa", bytes));
        if (!archive)
            continue;
        // Mounted: every read ends, and a damaged one ends with an error status.
        ArchiveRead a = read("a.bin", 0, 70000, true);
        ArchiveRead b = read("b.bin", 0, 3000, false);
        bool damaged = a.status != Item::kStatusComplete || b.status != Item::kStatusComplete;
        bool intact = a.bytes == compressibleBytes(70000, 1) && b.bytes == noiseBytes(3000, 2);
        // Intact is accepted as well, since a patch may hit something that these two reads do not
        // depend on.
        EXPECT_TRUE(damaged || intact) << patch.what;
        // Statuses below kStatusComplete belong to unfinished items and those above it are errors,
        // so this line checks that both reads came to an end.
        EXPECT_TRUE(a.status >= Item::kStatusComplete && b.status >= Item::kStatusComplete) << patch.what;
        archive->unmount();
    }
}

// Mounting checks the structure but does not inflate anything, so this archive mounts and the
// damage shows only when block 0 is read, in both the blocking and the queued path.
TEST_F(ArchiveReadTest, CorruptDeflateDataIsAReadFailure)
{
    size_t toc;
    uint32_t n;
    auto bytes = twoFileArchive(toc, n);
    for (uint32_t i = 0; i < n; ++i)
    {
        const size_t info = toc + n * 4 + i * 12;
        if (peek(bytes, info + 4) == 70000)
            for (size_t j = 10; j < 400; ++j)
                bytes[peek(bytes, info) + j] ^= 0x5A; // inside block 0's deflate data
    }
    ASSERT_NE(mount(packBytes("bad.kqa", bytes)), nullptr);
    for (bool blocking : {true, false})
    {
        ArchiveRead got = read("a.bin", 0, 32768, blocking);
        EXPECT_NE(got.status, Item::kStatusComplete) << blocking;
        EXPECT_GE(got.status, Item::kStatusComplete) << blocking;
    }
}

TEST_F(ArchiveReadTest, AnInflaterThatCannotStartFailsTheRead)
{
    kqArchiveWriter writer({});
    writer.addBytes("a.bin", compressibleBytes(40000, 1));
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    // The allocator installed here gives the inflater no memory, so it fails before it sees any
    // data. The setting is global and is put back right after the read, ahead of the checks, so
    // later reads can inflate again.
    kqArchiveSetInflaterMemory([](size_t) -> void* { return nullptr; }, nullptr);
    ArchiveRead got = read("a.bin", 0, 100, false);
    kqArchiveSetInflaterMemory(nullptr, nullptr);
    EXPECT_GE(got.status, Item::kStatusComplete);
    EXPECT_NE(got.status, Item::kStatusComplete);
    // The next read works again.
    EXPECT_EQ(read("a.bin", 0, 100, true).status, Item::kStatusComplete);
}

// The cancel must wait for, or detach, each block task that still points into the caller's buffer,
// because the caller may free the buffer as soon as the cancel returns.
TEST_F(ArchiveReadTest, ACancelledReadLeavesNothingWritingIntoItsBuffer)
{
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(1u << 20, 9);
    writer.addBytes("big.bin", bytes);
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    kqFileDescriptor* file = nullptr;
    ItemHolder open(context()->open("big.bin", Item::kModeRead, file, true));
    ASSERT_EQ(open.status(), Item::kStatusComplete);
    auto* buffer = new uint8_t[1u << 20];
    ItemHolder item(context()->queueRead(buffer, 1u << 20, 7, file, false));
    // Three updates start some of the 32 blocks but cannot finish the read, so the cancel meets
    // work in flight.
    for (int i = 0; i < 3; ++i)
        context()->update();
    EXPECT_EQ(context()->cancelWorkItem(item.get()), kSuccess);
    EXPECT_NE(item.status(), Item::kStatusComplete);
    delete[] buffer; // under ASan, a late block write would show here or below
    // These updates give any task left behind the chance to run after the buffer is gone.
    for (int i = 0; i < 100; ++i)
        context()->update();
    // The buffers are free again: a new read completes.
    ArchiveRead again = read("big.bin", 1000, 70000, false);
    EXPECT_EQ(again.status, Item::kStatusComplete);
    EXPECT_TRUE(std::equal(again.bytes.begin(), again.bytes.end(), bytes.begin() + 1000));
    ItemHolder close(context()->close(file, true));
    file->release();
}

// A read cancelled while the device under the archive is paused, with its blocks already
// handed to that device: the cancel returns, and once the device runs again nothing lands
// in the caller's buffer or in block buffers that other reads now use.
TEST_F(ArchiveReadTest, ACancelWhileTheDeviceIsPausedReturnsAndNothingLandsLater)
{
    // Raw blocks and compressed blocks are both tried, since compressed data has to pass through a
    // block buffer before it is inflated, and the cancel has to deal with that stage too.
    for (auto storage : {kqArchiveWriter::kStorageRawBlocks, kqArchiveWriter::kStorageBlocks})
    {
        kqArchiveWriter::Options options;
        options.storage = storage;
        kqArchiveWriter writer(options);
        auto bytes = compressibleBytes(200000, 4);
        writer.addBytes("big.bin", bytes);
        kqArchive* archive = mount(pack("paused.kqa", writer));
        ASSERT_NE(archive, nullptr);
        // This is the device that holds the archive file itself, not the archive's own device;
        // pausing it leaves the block reads stuck below the archive.
        kqStorageDevice* device = archive->_fileDescriptor->_device->getServingDevice();
        ASSERT_NE(device, nullptr);
        kqFileDescriptor* file = nullptr;
        ItemHolder open(context()->open("big.bin", Item::kModeRead, file, true));
        ASSERT_EQ(open.status(), Item::kStatusComplete);
        // The fill value makes any byte that arrives visible later on.
        std::vector<uint8_t> buffer(200000, 0xEE);
        ItemHolder item(context()->queueRead(buffer.data(), 200000, 0, file, false));
        // The pause comes before the first update, so not one block can be delivered before the
        // cancel.
        ASSERT_EQ(device->pause(), kSuccess);
        context()->update(); // the first blocks go to the paused device
        ASSERT_GT(device->getPendingCount(), 0);

        std::atomic<bool> returned{false};
        // The cancel runs on its own thread so that a hang can be noticed. The test waits up to
        // 500 times 10 ms, about five seconds, and then aborts, because joining a thread that
        // never returns would hang as well.
        std::thread cancel([&] {
            context()->cancelWorkItem(item.get());
            returned = true;
        });
        for (int i = 0; i < 500 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned)
        {
            std::fprintf(stderr, "the cancel never returned\n");
            std::abort();
        }
        cancel.join();
        EXPECT_TRUE(item->isFinished());
        EXPECT_NE(item.status(), Item::kStatusComplete);

        // Resuming lets the requests that were already handed over run to their end. The updates
        // after it are when a late block would land.
        ASSERT_EQ(device->resume(), kSuccess);
        for (int i = 0; i < 20; ++i)
            context()->update();
        // The whole buffer must be untouched, as the device was paused before it served any block
        // of this read.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
        ArchiveRead again = read("big.bin", 100, 150000, false);
        EXPECT_EQ(again.status, Item::kStatusComplete);
        EXPECT_TRUE(std::equal(again.bytes.begin(), again.bytes.end(), bytes.begin() + 100));
        ItemHolder close(context()->close(file, true));
        file->release();
        archive->unmount();
    }
}

// ---- the writer ----

// The checked index of an archive in memory; the table of contents lives in toc.
bool indexOf(const std::vector<uint8_t>& archive, std::vector<uint32_t>& toc, kqArchiveIndex& index)
{
    uint32_t words[12];
    bool swapped = false;
    const char* why = nullptr;
    if (!kqArchiveReadHeader(archive.data(), archive.size(), words, swapped, &why))
        return false;
    // words[2] is the size of the table of contents in bytes, rounded up here to whole 32-bit
    // words so that the data is aligned: 41 bytes take 11 words. The index refers to this storage,
    // so callers keep toc alive and unresized while they use the index.
    toc.assign((words[2] + 3) / 4, 0);
    // The table of contents follows the header directly, and the header is 12 words or 48 bytes.
    std::memcpy(toc.data(), archive.data() + 48, words[2]);
    return kqArchiveLoadToc(toc.data(), words, swapped, archive.size(), index, &why);
}

TEST(ArchiveWriter, RefusesWhatTheReaderCouldNotServe)
{
    {
        // An archive without files is refused, matching the reader, which does not mount a file
        // count of zero.
        kqArchiveWriter writer({});
        kqArchiveMemorySink sink;
        EXPECT_FALSE(writer.write(sink));
    }
    {
        // FNV-1a: these two differ and collide only under the case-insensitive hash.
        kqArchiveWriter::Options options;
        options.caseInsensitiveHash = true;
        kqArchiveWriter writer(options);
        writer.addBytes("Intro.bin", {1});
        writer.addBytes("intro.BIN", {2});
        kqArchiveMemorySink sink;
        EXPECT_FALSE(writer.write(sink));
        EXPECT_NE(writer.error().find("one hash"), std::string::npos);
    }
    {
        kqArchiveWriter writer({});
        // The size is one byte above 4 GiB and no data exists for it. The callback would fail if
        // called, so the text of the error shows that the size was checked and the data was not
        // the reason.
        writer.add("huge.bin", (uint64_t(1) << 32) + 1, [](std::vector<uint8_t>&) { return false; });
        kqArchiveMemorySink sink;
        EXPECT_FALSE(writer.write(sink));
        EXPECT_NE(writer.error().find("4 GiB"), std::string::npos);
    }
}

// The writer chooses the lookup divisor and radius from the ids it has. One file, a few, and a
// thousand must all be found with them, while an absent name gives a negative index.
TEST(ArchiveWriter, LookupParametersPlaceEveryId)
{
    for (int count : {1, 2, 3, 17, 1000})
    {
        kqArchiveWriter writer({});
        for (int i = 0; i < count; ++i)
            writer.addBytes("f" + std::to_string(i), {uint8_t(i)});
        kqArchiveMemorySink sink;
        ASSERT_TRUE(writer.write(sink)) << writer.error();
        std::vector<uint32_t> toc;
        kqArchiveIndex index;
        ASSERT_TRUE(indexOf(sink.bytes, toc, index));
        for (int i = 0; i < count; ++i)
            EXPECT_GE(index.find(kqArchiveHash(("f" + std::to_string(i)).c_str(), false)), 0);
        EXPECT_LT(index.find(kqArchiveHash("missing", false)), 0);
    }
}

// Noise does not shrink, so that file is stored whole and its firstEntry holds the marker
// kqArchiveStoredWhole instead of an index. The other file gets block entries, and its first block
// takes less room than the 32768 bytes it holds.
TEST(ArchiveWriter, StoresABlockRawUnlessCompressingSavesSpace)
{
    kqArchiveWriter writer({});
    writer.addBytes("noise.bin", noiseBytes(100000, 1));
    writer.addBytes("text.bin", compressibleBytes(100000, 1));
    kqArchiveMemorySink sink;
    ASSERT_TRUE(writer.write(sink));
    std::vector<uint32_t> toc;
    kqArchiveIndex index;
    ASSERT_TRUE(indexOf(sink.bytes, toc, index));
    int noise = index.find(kqArchiveHash("noise.bin", false));
    int text = index.find(kqArchiveHash("text.bin", false));
    EXPECT_EQ(index.infos[noise].firstEntry, kqArchiveStoredWhole);
    ASSERT_NE(index.infos[text].firstEntry, kqArchiveStoredWhole);
    kqArchiveBlockPlace place;
    ASSERT_TRUE(index.block(index.infos[text], 0, place));
    EXPECT_TRUE(place.compressed);
    EXPECT_LT(place.stored, 32768u);
    // The noise alone takes 100000 bytes, so the text, the header and the tables together must
    // stay under 50000.
    EXPECT_LT(sink.bytes.size(), 100000u + 100000u / 2);
}

TEST(ArchiveSystem, InitialisesOnceAndChecksItsBlocks)
{
    // An earlier test may have left the archive system running, and initialize fails when it is
    // already up.
    kqArchive::shutdown();
    EXPECT_EQ(kqArchive::initialize(), kSuccess);
    EXPECT_EQ(kqArchive::initialize(), kFailure);
    kqArchive::shutdown();
    kqArchiveBlockManager* manager = kqArchiveBlockManager::instantiateFromPool(nullptr);
    // Each call has one bad argument: a single block, a block size of zero, and 96, which is not a
    // power of two. A refused call leaves the manager able to accept good values afterwards.
    EXPECT_EQ(manager->initialize(1, 32768, 128), kFailure);
    EXPECT_EQ(manager->initialize(2, 0, 128), kFailure);
    EXPECT_EQ(manager->initialize(2, 32768, 96), kFailure);
    ASSERT_EQ(manager->initialize(3, 32768, 128), kSuccess);
    EXPECT_EQ(manager->getUsableCount(), 3);
    // Eviction: free first, then the full one of the greatest age.
    int owner = 0;
    kqArchiveBlock* a = manager->takeBlock(&owner, nullptr, 0);
    kqArchiveBlock* b = manager->takeBlock(&owner, nullptr, 1);
    kqArchiveBlock* c = manager->takeBlock(&owner, nullptr, 2);
    // None of the three blocks is full yet, so none may be evicted, and the request gets null
    // instead of a block that is still being filled.
    EXPECT_EQ(manager->takeBlock(&owner, nullptr, 3), nullptr);
    a->_state = b->_state = c->_state = kqArchiveBlockState::kStateFull;
    a->_age = 1;
    b->_age = 5;
    c->_age = 5;
    // b and c share the greatest age, 5, and the tie goes to b, the one taken earlier.
    EXPECT_EQ(manager->takeBlock(&owner, nullptr, 4), b);
    EXPECT_EQ(b->_age, 5); // kept
    // After the eviction the block answers to its new key, block index 4.
    EXPECT_EQ(manager->findBlock(&owner, nullptr, 4), b);
    manager->freeBlocksOf(&owner);
    EXPECT_EQ(manager->getUsableCount(), 3);
    manager->release();
}

} // namespace

namespace
{

// ---- seeds of the reader's fuzz harness ----

std::string seedFolder()
{
    std::string here = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    // Cutting at the last slash leaves the folder of this source file, and the seeds lie in a
    // corpus folder below it.
    return here.substr(0, here.rfind('/')) + "/corpus/fuzz_archive_reader";
}

// The seeds are archives of every layout the writer makes; KQA_WRITE_SEEDS=1 remakes them.
TEST(ArchiveSeeds, TheFuzzSeedsAreWhatTheWriterMakes)
{
    struct Seed
    {
        const char* file;
        bool bigEndian;
        bool nocase;
        kqArchiveWriter::Storage storage;
    };
    const Seed seeds[] = {
        {"little.kqa", false, false, kqArchiveWriter::kStorageAuto},
        {"big.kqa", true, false, kqArchiveWriter::kStorageAuto},
        {"nocase.kqa", false, true, kqArchiveWriter::kStorageAuto},
        {"raw_blocks.kqa", true, false, kqArchiveWriter::kStorageRawBlocks},
        {"whole.kqa", false, false, kqArchiveWriter::kStorageWhole},
    };
    // Only the presence of the variable counts, so setting it to 0 rewrites the seeds too.
    const bool write = std::getenv("KQA_WRITE_SEEDS") != nullptr;
    for (const Seed& seed : seeds)
    {
        kqArchiveWriter::Options options;
        options.bigEndian = seed.bigEndian;
        options.caseInsensitiveHash = seed.nocase;
        options.storage = seed.storage;
        kqArchiveWriter writer(options);
        // The four files cover different cases: 33000 bytes spill 232 bytes into a second block,
        // noise does not compress, and then come a tiny file and an empty one.
        writer.addBytes("songs/text.txt", compressibleBytes(33000, 1));
        writer.addBytes("noise.bin", noiseBytes(3000, 2));
        writer.addBytes("a.txt", {'h', 'i'});
        writer.addBytes("empty", {});
        kqArchiveMemorySink sink;
        ASSERT_TRUE(writer.write(sink)) << writer.error();
        std::string path = seedFolder() + "/" + seed.file;
        std::string made(sink.bytes.begin(), sink.bytes.end());
        // Writing comes before the comparison, so a run that remakes the seeds also checks what it
        // wrote. The comparison is byte for byte, so any change in the writer's output makes the
        // seeds stale.
        if (write)
            writeWholeFile(path, made);
        EXPECT_EQ(readWholeFile(path), made) << path << " is stale: run with KQA_WRITE_SEEDS=1";
    }
}

TEST_F(ArchiveTest, AnArchiveInAMemoryFileMounts)
{
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(70000, 4);
    writer.addBytes("m.bin", bytes);
    kqArchiveMemorySink sink;
    ASSERT_TRUE(writer.write(sink));
    ASSERT_EQ(context()->addMemoryFile("ram:/m.kqa", sink.bytes.data(), sink.bytes.size()), kSuccess);
    kqArchive* archive = mount("ram:/m.kqa");
    ASSERT_NE(archive, nullptr);
    ArchiveRead got = read("m.bin", 1, 69999, true);
    EXPECT_EQ(got.status, kqFileWorkItem::kStatusComplete);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), bytes.begin() + 1));
    // The archive reads through the memory file, so it is unmounted before that file is removed.
    archive->unmount();
    context()->removeMemoryFile("ram:/m.kqa");
}

} // namespace

namespace
{

TEST_F(ArchiveTest, AnArchiveInsideAnArchiveMountsOnItsDescriptor)
{
    kqArchiveWriter inner({});
    auto song = compressibleBytes(100000, 8);
    inner.addBytes("inner/song.bin", song);
    inner.addBytes("inner/small.txt", {'o', 'k'});
    kqArchiveMemorySink innerBytes;
    ASSERT_TRUE(inner.write(innerBytes));
    kqArchiveWriter outer({});
    // The inner archive has to be stored uncompressed in one piece here, which the isCompressed
    // check below confirms. Its bytes can then be read directly at an offset within the outer
    // archive.
    outer.addBytes("packs/inner.kqa", innerBytes.bytes);
    outer.addBytes("other.bin", compressibleBytes(50000, 9));
    ASSERT_NE(mount(pack("outer.kqa", outer)), nullptr);

    kqFileDescriptor* descriptor = nullptr;
    ItemHolder open(context()->open("packs/inner.kqa", kqFileWorkItem::kModeRead, descriptor, true));
    ASSERT_EQ(open.status(), kqFileWorkItem::kStatusComplete);
    EXPECT_FALSE(kqArchive::isCompressed(descriptor));
    EXPECT_GT(kqArchive::getOffsetInArchive(descriptor), 0u);
    kqArchive* nested = kqArchive::instantiateFromPool(nullptr);
    // The nested archive uses the descriptor that the test opened. The test therefore unmounts it
    // first and only then closes and releases the descriptor.
    ASSERT_EQ(nested->mountOnDescriptor(descriptor), kSuccess);
    for (bool blocking : {true, false})
    {
        ArchiveRead got = read("inner/song.bin", 3, 99990, blocking);
        EXPECT_EQ(got.status, kqFileWorkItem::kStatusComplete);
        EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), song.begin() + 3));
        EXPECT_EQ(read("inner/small.txt", 0, 2, blocking).bytes, std::vector<uint8_t>({'o', 'k'}));
    }
    nested->unmount();
    nested->release();
    ItemHolder close(context()->close(descriptor, true));
    descriptor->release();

    // Stored in blocks of the outer one, it is refused rather than left waiting on itself.
    kqArchiveWriter::Options blocks;
    blocks.storage = kqArchiveWriter::kStorageBlocks;
    kqArchiveWriter packed(blocks);
    packed.addBytes("packs/blocked.kqa", innerBytes.bytes);
    ASSERT_NE(mount(pack("outer2.kqa", packed)), nullptr);
    EXPECT_EQ(mount("packs/blocked.kqa"), nullptr);
}

} // namespace

namespace
{

// Works on the stored bytes directly, without mounting: the index gives the place of block 0, and
// the deflate data found there goes to the one-shot call.
TEST(ArchiveSystem, OneShotDecompressNeedsDataThatInflatesToTheSize)
{
    auto bytes = compressibleBytes(20000, 3);
    kqArchiveWriter::Options options;
    options.storage = kqArchiveWriter::kStorageBlocks;
    kqArchiveWriter writer(options);
    writer.addBytes("x", bytes);
    kqArchiveMemorySink sink;
    ASSERT_TRUE(writer.write(sink));
    std::vector<uint32_t> toc;
    kqArchiveIndex index;
    ASSERT_TRUE(indexOf(sink.bytes, toc, index));
    kqArchiveBlockPlace place;
    ASSERT_TRUE(index.block(index.infos[0], 0, place));
    ASSERT_TRUE(place.compressed);
    // The start of a block counts from the file's own offset, so both are added to reach its first
    // stored byte.
    const uint8_t* stored = sink.bytes.data() + index.infos[0].offset + place.start;
    // The length is stored with its high byte first, whatever the byte order of the archive: the
    // bytes 0x12 0x34 mean 4660. It leaves out its own two bytes, so the deflate data starts at
    // stored + 2.
    uint32_t length = uint32_t(stored[0]) << 8 | stored[1];
    std::vector<uint8_t> out(20000);
    EXPECT_EQ(kqArchive::decompress(out.data(), 20000, stored + 2, length), kSuccess);
    EXPECT_TRUE(out == bytes);
    // An output size one byte too small is a failure and not a shortened result.
    EXPECT_EQ(kqArchive::decompress(out.data(), 19999, stored + 2, length), kFailure);
    // Read as a deflate block header, bits that are all ones select the reserved block type, which
    // no inflater accepts.
    std::vector<uint8_t> junk(100, 0xFF);
    EXPECT_EQ(kqArchive::decompress(out.data(), 20000, junk.data(), 100), kFailure);
}

} // namespace

namespace
{

TEST_F(ArchiveTest, AReadItsCallerLetGoStopsAtTheNextService)
{
    kqArchiveWriter writer({});
    writer.addBytes("big.bin", compressibleBytes(1u << 20, 6));
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    kqFileDescriptor* file = nullptr;
    ItemHolder open(context()->open("big.bin", kqFileWorkItem::kModeRead, file, true));
    ASSERT_EQ(open.status(), kqFileWorkItem::kStatusComplete);
    std::vector<uint8_t> buffer(1u << 20);
    // Kept as a plain pointer, because the test gives up its reference in the middle of the read,
    // while an ItemHolder would release it at the end of the scope.
    kqFileWorkItem* item = context()->queueRead(buffer.data(), 1u << 20, 0, file, false);
    ASSERT_NE(item, nullptr);
    context()->update();
    item->release();
    for (int i = 0; i < 50; ++i)
        context()->update();
    EXPECT_EQ(_mounted.back()->getPendingCount(), 0);
    // The file has 32 blocks, so a lower count proves that the read was dropped along the way and
    // did not quietly run to its end.
    EXPECT_LT(kqArchive::getBlockReadCount(), 32);
    ItemHolder close(context()->close(file, true));
    file->release();
}

} // namespace


namespace
{

TEST_F(ArchiveTest, BlocksInflateAsDecompressJobsOfTheJobQueue)
{
    // The profile and heap come first and the workers second, and the shutdown below goes in the
    // opposite order. The archive is unmounted before the workers stop, so no block job is left
    // without a worker.
    ASSERT_EQ(jqInitProfileAndHeap(nullptr), kSuccess);
    ASSERT_EQ(jqInitWorkers(nullptr), kSuccess);
    ASSERT_TRUE(jqIsInitialised());
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(200000, 12);
    writer.addBytes("j.bin", bytes);
    ASSERT_NE(mount(pack("pack.kqa", writer)), nullptr);
    for (bool blocking : {true, false})
    {
        ArchiveRead got = read("j.bin", 77, 199000, blocking);
        EXPECT_EQ(got.status, kqFileWorkItem::kStatusComplete);
        EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), bytes.begin() + 77));
    }
    // Both reads have ended, so no inflate job of theirs may still be waiting in the queue.
    EXPECT_EQ(jqGetPendingCount(), 0);
    _mounted.back()->unmount();
    jqShutdownWorkers();
    jqShutdownProfileAndHeap();
}

TEST(ArchiveSystem, ATaskHoldsItsBlocksWithoutReferences)
{
    kqArchiveBlock* block = kqArchiveBlock::instantiateFromPool(nullptr);
    kqArchiveBlockTask* task = kqArchiveBlockTask::instantiateFromPool(nullptr);
    // The task is given the block in both of its fields without a reference being added. Were the
    // task to release them when it goes, the count would fall below this value while the test
    // still holds the block.
    uint32_t count = block->getRefCount();
    task->_compressedBlock = block;
    task->_uncompressedBlock = block;
    task->release();
    EXPECT_EQ(block->getRefCount(), count);
    block->release();
}

} // namespace

namespace
{

// A compressed block whose stored extent exceeds one block would be read past its buffer.
TEST_F(ArchiveReadTest, ACompressedExtentBeyondOneBlockIsRefused)
{
    kqArchiveWriter::Options options;
    options.storage = kqArchiveWriter::kStorageBlocks;
    kqArchiveWriter writer(options);
    writer.addBytes("a.bin", compressibleBytes(70000, 1));
    kqArchiveMemorySink sink;
    ASSERT_TRUE(writer.write(sink));
    std::vector<uint8_t> bytes = sink.bytes;
    bytes.resize(bytes.size() + 65536, 0); // room behind, so only the extent is wrong
    // The single file has one 4-byte id and one 12-byte info, so its entries begin 16 bytes after
    // the header. They are one byte each: the top bit marks a compressed block and the low seven
    // give its start in 2048-byte units.
    const size_t small = kqArchiveHeaderSize + 16; // one file: its entries open the small table
    ASSERT_EQ(peek(bytes, kqArchiveHeaderSize + 4 + 8), 0u); // its first entry
    ASSERT_TRUE(bytes[small + 2] & 0x80);                    // block 2 compressed
    // Entry 3 closes block 2, the last of this 70000-byte file. Placing it 20 units after the
    // start of block 2 claims 20 * 2048 = 40960 stored bytes, more than the 32768 that a block may
    // take.
    bytes[small + 3] = uint8_t((bytes[small + 2] & 0x7F) + 20); // 40960 bytes stored
    EXPECT_EQ(mount(packBytes("wide.kqa", bytes)), nullptr);
}

// Large-table starts are counted in 2048-byte units from 31 bits: entries that point 4 GiB
// and more past the file's offset are beyond any archive, even where the unit count would
// wrap around to a place inside it.
TEST(ArchiveIndex, BlockStartsBeyondFourGiBAreRefused)
{
    kqArchiveWriter::Options options;
    options.storage = kqArchiveWriter::kStorageBlocks;
    kqArchiveWriter writer(options);
    // One byte over the medium limit is the smallest file that uses the large table, and zeros
    // keep the packed archive small.
    writer.addBytes("huge.bin", std::vector<uint8_t>(kqArchiveMediumLimit + 1, 0));
    kqArchiveMemorySink sink;
    ASSERT_TRUE(writer.write(sink));
    std::vector<uint8_t> bytes = sink.bytes;
    std::vector<uint32_t> toc;
    kqArchiveIndex index;
    ASSERT_TRUE(indexOf(bytes, toc, index));
    ASSERT_EQ(index.largeCount, kqArchiveBlockCount(kqArchiveMediumLimit + 1) + 1);
    const size_t large = kqArchiveHeaderSize + 16;
    // Adding 1 << 21 units of 2048 bytes moves each start by exactly 4 GiB, so a byte offset
    // computed in 32 bits would come back to the old, valid place. All entries move alike, which
    // keeps their order and extents right and leaves only the range to object to.
    for (uint32_t e = 0; e < index.largeCount; ++e)
        poke(bytes, large + size_t(e) * 4, peek(bytes, large + size_t(e) * 4) + (1u << 21), 4);
    EXPECT_FALSE(indexOf(bytes, toc, index));
}

} // namespace

namespace
{

TEST_F(ArchiveTest, ReadsCompleteWithEveryBlockCount)
{
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(300000, 21);
    writer.addBytes("s.bin", bytes);
    std::string path = pack("pack.kqa", writer);
    for (int count : {1, 2, 5})
    {
        // The block count takes effect when the system is initialised, so it is shut down first,
        // then given the new count, then started again.
        kqArchive::shutdown();
        kqArchive::setBlockCount(count);
        ASSERT_EQ(kqArchive::initialize(), kSuccess);
        kqArchive* archive = mount(path);
        ASSERT_NE(archive, nullptr);
        for (bool blocking : {true, false})
        {
            // The range runs from block 0 into block 8, nine blocks in all, which is more than any
            // of the counts tried. Every read has to reuse blocks, even when there is just one.
            ArchiveRead got = read("s.bin", 1234, 290000, blocking);
            EXPECT_EQ(got.status, kqFileWorkItem::kStatusComplete) << count;
            EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), bytes.begin() + 1234)) << count;
        }
        EXPECT_LE(kqArchive::getMostTasksInFlight(), count);
        archive->unmount();
    }
    // The count is shared by all archives, so the default is put back for the tests that follow.
    kqArchive::setBlockCount(kqArchive::kDefaultBlockCount);
}

TEST_F(ArchiveTest, UnmountingLetsAPendingReadEndFirst)
{
    kqArchiveWriter writer({});
    auto bytes = compressibleBytes(200000, 22);
    writer.addBytes("s.bin", bytes);
    kqArchive* archive = mount(pack("pack.kqa", writer));
    ASSERT_NE(archive, nullptr);
    kqFileDescriptor* file = nullptr;
    ItemHolder open(context()->open("s.bin", kqFileWorkItem::kModeRead, file, true));
    ASSERT_EQ(open.status(), kqFileWorkItem::kStatusComplete);
    std::vector<uint8_t> buffer(200000);
    ItemHolder item(context()->queueRead(buffer.data(), 200000, 0, file, false));
    // No update runs between queuing and unmounting, so unmount itself has to bring the pending
    // read to an end before it returns.
    EXPECT_EQ(archive->unmount(), kSuccess);
    EXPECT_TRUE(item->isFinished());
    // The read may end either way. If it claims success, though, every byte must be there.
    if (item.status() == kqFileWorkItem::kStatusComplete)
    {
        EXPECT_TRUE(buffer == bytes);
    }
    EXPECT_FALSE(archive->hasFile("s.bin"));
    file->release();
}

} // namespace
