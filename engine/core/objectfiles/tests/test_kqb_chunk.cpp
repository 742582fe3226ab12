// The binary reader takes its file through one refilled chunk: any chunk size reads to the
// same directory, a file cut anywhere is refused, and the chunk, not the file, bounds the
// memory a read holds.
#include <algorithm>
#include <array>
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

namespace
{
// The sizes the reads in EverySeedAndTheTestDirectoryReadAlikeWhateverTheChunkSize are repeated
// with, each compared with a read at -1. 997 and 5 are no multiples of four, so refills fall
// inside 4-byte words, and at 5 a single word nearly fills the chunk.
const int32_t kChunkSizes[] = {64, 997, 1000, 5};

// Takes the folder from this source's own path, so the result does not depend on the working
// directory. A folder that can't be opened gives an empty list, not an error: the caller has to
// check the number of files. The order is whatever readdir gives.
std::vector<std::vector<uint8_t>> seedFiles()
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::string folder = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader";
    std::vector<std::vector<uint8_t>> files;
    if (DIR* dir = opendir(folder.c_str()))
    {
        // Names that start with a dot are skipped, which drops "." and ".." as well as hidden
        // files.
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
            {
                std::ifstream in(folder + "/" + e->d_name, std::ios::binary);
                files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        closedir(dir);
    }
    return files;
}

// What one read left, taken out before its directory is released, so that reads at different chunk
// sizes can be compared afterwards. For a refused file `text` stays empty.
struct Outcome
{
    bool read = false;
    int32_t objects = 0;
    std::string text; // the directory read, as .kqx text (binary images of some classes hold addresses)
    kqKQBReadStats stats;
};

// Reads the bytes into a new directory at the given chunk size and keeps only plain values from
// it. Reports are captured for the whole of it, since callers also pass files that must be
// refused.
Outcome readWith(const std::vector<uint8_t>& bytes, int32_t chunk)
{
    Outcome out;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKQBReadOptions o;
    o.chunkSize = chunk;
    o.stats = &out.stats;
    std::string error;
    kqReportCapture::start();
    out.read = kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/chunk/t.kqb", d, o, error) == kSuccess;
    // Counted whether or not the read succeeded: the test with cut files relies on it to see that
    // a refused read left no objects behind.
    out.objects = d->getObjectCount();
    if (out.read)
    {
        out.text = writeToText(d, "ram:/chunk/t.kqx");
        // What was read must also be writable as a binary file. Only the result is checked, and
        // the bytes are dropped.
        std::vector<uint8_t> again;
        EXPECT_EQ(kqKQBBuildFile(d, {}, again, error), kSuccess) << error;
    }
    kqReportCapture::stop();
    // The loop walks the directory's own entries, so it has to run before the release. An entry
    // can be null.
    for (kqObject* obj : *d)
        if (obj)
            obj->reset();
    d->release();
    return out;
}

} // namespace

// A block of ints and a block of memory references; the second's element may name the
// first's block (not owning it), so that the file's later block names an earlier one.
// A block of memory references only.
class kqStrBlocks : public kqObject
{
    KQ_DECLARE_CLASS(kqStrBlocks, kqObject)
public:
    kqMemoryRefValue _outer;
};
KQ_IMPLEMENT_CLASS(kqStrBlocks)
KQ_FIELDS(kqStrBlocks)
{
    // The element kind makes each element a reference to follow, with a block of its own, where
    // plain bytes would store the pointer of this machine.
    KQ_FIELD(_outer).elements<kqMemoryRefMetaField>();
}
class kqBlockOfBlocks : public kqObject
{
    KQ_DECLARE_CLASS(kqBlockOfBlocks, kqObject)
public:
    kqMemoryRefValue _inner;
    kqMemoryRefValue _outer;
};
KQ_IMPLEMENT_CLASS(kqBlockOfBlocks)
KQ_FIELDS(kqBlockOfBlocks)
{
    // The kind also settles the byte order: a block of ints is stored as 4-byte values in the
    // order of the file, which the tests below check for both orders.
    KQ_FIELD(_inner).elements<kqIntMetaField>();
    KQ_FIELD(_outer).elements<kqMemoryRefMetaField>();
}

namespace
{
// A directory of one object "blocks": three ints in `_inner`, and in `_outer` one value naming
// that same block, owning nothing.
void blocksNamingTheirInts(const std::array<int32_t, 3>& ints, kqObjectDirectory*& d)
{
    // The ASSERT macros return from the function, so it has to be void and hands the directory out
    // through `d`. On a failed assertion `d` is left as it was, which is why callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE.
    auto* o = kqBlockOfBlocks::instantiateFromPool(nullptr);
    auto* inner = static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_inner"));
    auto* outer = static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_outer"));
    // The argument counts elements, while `_size` counts bytes: three ints make a block of 12.
    ASSERT_EQ(inner->allocate(o, 3, nullptr), kSuccess);
    std::copy(ints.begin(), ints.end(), static_cast<int32_t*>(inner->value(o)->_block));
    ASSERT_EQ(outer->allocate(o, 1, nullptr), kSuccess);
    kqMemoryRefValue alias = *inner->value(o);
    // `_inner` goes on owning the block. Without this flag the copy would claim the same block
    // too, and it would have two owners when the object goes.
    alias._properties |= kqMemoryRefValue::kNotOwned;
    static_cast<kqMemoryRefValue*>(outer->value(o)->_block)[0] = alias;
    d = kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(o, kqName("blocks"));
    // Gives up the reference from instantiateFromPool. The object lives on through the directory,
    // and goes with it.
    o->release();
}
} // namespace

using KqbChunk = ObjectFilesTest;

// Runs through both byte orders, two chunk sizes and two sources, memory and file. At a chunk of 5
// the 12-byte block of ints can't fit in one fill, so going back to the earlier block has to work
// across refills.
TEST_F(KqbChunk, ABlockNamingAnEarlierBlockReadsItAgainFromTheFile)
{
    kqObjectDirectory* d = nullptr;
    ASSERT_NO_FATAL_FAILURE(blocksNamingTheirInts({7, 14, 21}, d));
    for (bool big : {false, true})
        for (int32_t chunk : {-1, 5})
        {
            SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + ", chunk " + std::to_string(chunk));
            std::vector<uint8_t> bytes = kqbBytesOf(d, big);
            putFile("ram:/chunk/blocks.kqb", std::string(bytes.begin(), bytes.end()));
            // The stored seed depends on the byte order but not on the chunk size, so it is
            // handled once for each order.
            if (chunk < 0)
            {
                std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
                std::string seed = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/earlier_block" +
                                   (big ? ".be.kqb" : ".kqb");
                // Only the presence of the variable counts, not its value. The stream is a
                // temporary, closed at the end of the statement, so the read just below already
                // sees the whole file.
                if (getenv("KQB_WRITE_SEEDS"))
                    std::ofstream(seed, std::ios::binary)
                        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                std::ifstream in(seed, std::ios::binary);
                std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // A file that can't be opened reads as no bytes, so a missing seed ends up here.
                ASSERT_FALSE(stored.empty()) << seed << " is missing: run with KQB_WRITE_SEEDS=1";
                kqObjectDirectory* seeded = kqObjectDirectory::instantiateFromPool();
                std::string error;
                // The seed has to be readable still; its bytes are not compared with the ones just
                // built.
                EXPECT_EQ(kqKQBReadBytes(stored.data(), stored.size(), "ram:/fuzz/input.kqb", seeded, {}, error), kSuccess)
                    << seed << ": " << error;
                seeded->release();
            }
            for (bool fromFile : {false, true})
            {
                kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
                kqKQBReadOptions options;
                options.chunkSize = chunk;
                std::string error;
                kqResult result = fromFile ? kqKQBReadFile("ram:/chunk/blocks.kqb", back, options, error)
                                           : kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/chunk/blocks.kqb", back,
                                                            options, error);
                ASSERT_EQ(result, kSuccess) << error;
                auto* read = static_cast<kqBlockOfBlocks*>(back->getObjectByName(kqName("blocks")));
                ASSERT_NE(read, nullptr);
                // One element, so the size in bytes is that of a single reference value.
                ASSERT_EQ(read->_outer._size, sizeof(kqMemoryRefValue));
                const kqMemoryRefValue& named = static_cast<kqMemoryRefValue*>(read->_outer._block)[0];
                ASSERT_NE(named._block, nullptr) << "the earlier block is read again";
                ASSERT_EQ(named._size, 12u);
                // 7 * (i + 1) gives 7, 14 and 21, the ints stored at the start.
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(static_cast<int32_t*>(named._block)[i], 7 * (i + 1));
                back->release();
            }
        }
    d->release();
}

TEST_F(KqbChunk, EverySeedAndTheTestDirectoryReadAlikeWhateverTheChunkSize)
{
    forEachSeedClass([](kqMetaObject*) {}); // the seeds' classes registered
    std::vector<std::vector<uint8_t>> files = seedFiles();
    // An unreadable folder gives an empty list, and the loop below would then pass on the two
    // built files alone.
    ASSERT_GT(files.size(), 100u);
    Graph g = buildGraph();
    // Both images have to be built before releaseGraph lets the directory go.
    files.push_back(kqbBytesOf(g.directory, false));
    files.push_back(kqbBytesOf(g.directory, true));
    releaseGraph(g);
    size_t read = 0;
    for (const std::vector<uint8_t>& bytes : files)
    {
        // The read at -1 sets the measure for all the others of this file, whether it succeeds or
        // is refused.
        Outcome whole = readWith(bytes, -1);
        read += whole.read;
        // A second read in the same way shows first that the text is repeatable. If it were not, a
        // difference at another chunk size would say nothing about the chunk.
        Outcome again = readWith(bytes, -1);
        ASSERT_EQ(again.text, whole.text) << "two reads differ";
        for (int32_t chunk : kChunkSizes)
        {
            Outcome small = readWith(bytes, chunk);
            // A refused file is compared as well: it has to be refused at each size, with the same
            // object count and an empty text.
            ASSERT_EQ(small.read, whole.read) << "chunk " << chunk;
            EXPECT_EQ(small.objects, whole.objects) << "chunk " << chunk;
            EXPECT_EQ(small.text, whole.text) << "chunk " << chunk;
        }
    }
    // Two refusals also compare as equal, so more than half of the files must really read for the
    // comparison to mean something.
    EXPECT_GT(read, files.size() / 2);
}

// Tries each length from 0 to one byte short of the whole, for both byte orders and three chunk
// sizes. It uses ASSERT to stop at the first failure, as thousands of cuts could fail for the same
// reason.
TEST_F(KqbChunk, AFileCutAnywhereIsRefusedAndLeavesTheDirectoryEmpty)
{
    Graph g = buildGraph();
    std::vector<std::vector<uint8_t>> files = {kqbBytesOf(g.directory, false), kqbBytesOf(g.directory, true)};
    releaseGraph(g);
    for (const std::vector<uint8_t>& bytes : files)
        for (int32_t chunk : {-1, 64, 997})
            for (size_t cut = 0; cut < bytes.size(); ++cut)
            {
                Outcome o = readWith(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), chunk);
                ASSERT_FALSE(o.read) << "cut at " << cut << ", chunk " << chunk;
                ASSERT_EQ(o.objects, 0) << "cut at " << cut << ", chunk " << chunk;
            }
}

TEST_F(KqbChunk, TheChunkNotTheFileBoundsWhatAReadHolds)
{
    // Many small objects: every section but the meta tables is far larger than the chunk.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    // Names and labels all differ ("c0" with "label 0", up to "c2999"), so the string table grows
    // with the objects instead of sharing a few entries.
    for (int i = 0; i < 3000; ++i)
    {
        auto* c = kqTestChild::instantiateFromPool(nullptr);
        c->_value = i;
        c->_label = ("label " + std::to_string(i)).c_str();
        d->appendNamedObject(c, kqName(("c" + std::to_string(i)).c_str()));
        c->release();
    }
    std::vector<uint8_t> bytes = kqbBytesOf(d, false);
    d->release();
    // The file through kqFile, as readers of files on a device take it.
    putFile("ram:/chunk/big.kqb", std::string(bytes.begin(), bytes.end()));
    // The larger of the two table sizes in the header, taken in machine order from the
    // little-endian image. The bound below rounds it up to a multiple of four: 1001 becomes (1001
    // + 3) & ~3 = 1004, which would be allowed even with a chunk of 1000.
    uint32_t metaTables = 0;
    {
        uint32_t words[12];
        memcpy(words, bytes.data(), sizeof(words));
        metaTables = std::max(words[2], words[8]);
    }
    for (int32_t chunk : {1000, 4096})
    {
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        kqKQBReadOptions o;
        o.chunkSize = chunk;
        kqKQBReadStats stats;
        o.stats = &stats;
        std::string error;
        ASSERT_EQ(kqKQBReadFile("ram:/chunk/big.kqb", back, o, error), kSuccess) << error;
        EXPECT_EQ(back->getObjectCount(), 3000);
        auto* c = static_cast<kqTestChild*>(back->getObjectByName(kqName("c2999")));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->_value, 2999);
        EXPECT_STREQ(c->_label.c_str(), "label 2999");
        // Only a meta table read whole grows the chunk past its size.
        EXPECT_LE(stats.chunkBytes, std::max(uint32_t(chunk), (metaTables + 3) & ~3u));
        // Keeps the first bound honest: if a meta table were nearly as large as the file, that
        // bound would hold and prove nothing.
        EXPECT_LT(stats.chunkBytes, bytes.size() / 8);
        // One fill brings at most `chunkBytes`, so a file of 100,000 bytes through a chunk of
        // 1,000 takes at least 100 reads. Fewer would mean that bytes came in some other way.
        EXPECT_GE(stats.reads, bytes.size() / stats.chunkBytes);
        back->release();
    }
    // The default chunk: the file in far fewer reads.
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    kqKQBReadOptions o;
    kqKQBReadStats stats;
    o.stats = &stats;
    std::string error;
    ASSERT_EQ(kqKQBReadFile("ram:/chunk/big.kqb", back, o, error), kSuccess) << error;
    // 1024 * 1024 bytes. The comparison is exact, so no meta table may have grown the chunk here.
    EXPECT_EQ(stats.chunkBytes, 1048576u);
    EXPECT_LT(stats.reads, 40u);
    back->release();
}

TEST_F(KqbChunk, TheFilesForcedChunkSizeIsTheOneItReadsThrough)
{
    Graph g = buildGraph();
    std::vector<uint8_t> bytes = kqbBytesOf(g.directory, true);
    releaseGraph(g);
    putFile("ram:/chunk/graph.kqb", std::string(bytes.begin(), bytes.end()));
    for (int32_t chunk : {-1, 64, 997})
    {
        kqKQBFile* file = kqKQBFile::instantiateFromPool(nullptr);
        // Has to be set before readFile, which takes no options of its own.
        file->_forceChunkSize = chunk;
        ASSERT_GE(file->readFile("ram:/chunk/graph.kqb"), 1) << file->getLastError();
        // The file is big-endian, so its values need swapping just when this machine is
        // little-endian.
        EXPECT_TRUE(file->_endianSwap == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__));
        // The header word at byte 16, put together by hand from its big-endian bytes so that the
        // check does not lean on the reader's swapping. Bytes 00 00 01 2C give 300.
        EXPECT_EQ(uint32_t(file->_objectBufferSize), uint32_t(bytes[19]) | uint32_t(bytes[18]) << 8 |
                                                         uint32_t(bytes[17]) << 16 | uint32_t(bytes[16]) << 24);
        // The chunk is working memory: gone once the read ends.
        EXPECT_EQ(file->_chunk._block, nullptr);
        // The size is put back to -1 too, whatever size was forced for the read.
        EXPECT_EQ(file->_chunkSize, -1);
        ASSERT_NE(file->_objectDirectory, nullptr);
        EXPECT_NE(file->_objectDirectory->getObjectByName(kqName("holder")), nullptr);
        // The read worked through this file: its string table is the file's, in order.
        ASSERT_NE(file->_stringTable, nullptr);
        // The string count stands at byte 52, after the 48-byte header and the 4-byte size of the
        // string table.
        uint32_t strings = uint32_t(bytes[55]) | uint32_t(bytes[54]) << 8 | uint32_t(bytes[53]) << 16 |
                           uint32_t(bytes[52]) << 24;
        EXPECT_EQ(uint32_t(file->_stringTable->_count), strings);
        bool holder = false;
        // A string in the table can be null, and strcmp must not be given one.
        for (int32_t i = 0; i < file->_stringTable->_count; ++i)
            if (const char* t = (*file->_stringTable)[i].c_str(); t && strcmp(t, "holder") == 0)
                holder = true;
        EXPECT_TRUE(holder);
        EXPECT_EQ(file->_entryCodec, nullptr);
        file->release();
    }
    // A read that fails leaves the file's string table empty.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
    // Four bytes short at the end: the string table lies near the front, so its strings are whole
    // in the file and the failure comes after them.
    putFile("ram:/chunk/cut.kqb", std::string(cut.begin(), cut.end()));
    kqKQBFile* file = kqKQBFile::instantiateFromPool(nullptr);
    kqReportCapture::start();
    EXPECT_EQ(file->readFile("ram:/chunk/cut.kqb"), -1);
    kqReportCapture::stop();
    // Either state will do, no table at all or one with no entries.
    EXPECT_TRUE(!file->_stringTable || file->_stringTable->_count == 0);
    file->release();
}

TEST_F(KqbChunk, AFileReadTwiceTakesTheSecondFilesStringsOnly)
{
    // The second file is the first with its last string made null (length 0, no text).
    Graph g = buildGraph();
    std::vector<uint8_t> first = kqbBytesOf(g.directory, false);
    releaseGraph(g);
    uint32_t tableSize, count;
    // The file is little-endian and these words are copied in machine order. From byte 48 come the
    // table size, the count, and then from byte 56 each string as a 4-byte length followed by its
    // text.
    memcpy(&tableSize, first.data() + 48, 4);
    memcpy(&count, first.data() + 52, 4);
    ASSERT_GT(count, 1u);
    size_t at = 56;
    // Stops at the start of the last string, not after it. A first string of length 5 moves `at`
    // from 56 to 65.
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        uint32_t length;
        memcpy(&length, first.data() + at, 4);
        at += 4 + length;
    }
    uint32_t length;
    memcpy(&length, first.data() + at, 4);
    // An empty last string would leave nothing to cut, and the two files would be the same.
    ASSERT_GT(length, 0u);
    std::vector<uint8_t> second(first);
    // Only the text goes; the 4-byte length stays and is set to 0 below. The table size must drop
    // by the same amount, as 200 does to 194 for a text of 6 bytes.
    second.erase(second.begin() + long(at + 4), second.begin() + long(at + 4 + length));
    uint32_t zero = 0, smaller = tableSize - length;
    memcpy(second.data() + at, &zero, 4);
    memcpy(second.data() + 48, &smaller, 4);
    putFile("ram:/chunk/first.kqb", std::string(first.begin(), first.end()));
    putFile("ram:/chunk/second.kqb", std::string(second.begin(), second.end()));
    kqKQBFile* file = kqKQBFile::instantiateFromPool(nullptr);
    kqReportCapture::start();
    ASSERT_GE(file->readFile("ram:/chunk/first.kqb"), 1) << file->getLastError();
    // The last string has to be there after the first read, or finding it null after the second
    // would prove nothing.
    ASSERT_NE((*file->_stringTable)[int32_t(count - 1)].c_str(), nullptr);
    // The result is not checked here. A refused read leaves the string table empty, which the
    // comparison with `count` would catch.
    file->readFile("ram:/chunk/second.kqb");
    kqReportCapture::stop();
    ASSERT_EQ(uint32_t(file->_stringTable->_count), count);
    EXPECT_EQ((*file->_stringTable)[int32_t(count - 1)].c_str(), nullptr) << "the first file's string was kept";
    file->release();
}

TEST_F(KqbChunk, AVectorWhoseCountIsLoweredKeepsNoObjectAlive)
{
    // Every stored 2 lowered to 0: where that is the holder's vector count (two children in
    // its block), the read succeeds and releasing the directory leaves no object behind.
    // Nor does any other changed file that reads (one makes the holder's block of
    // references hold the information list, entry 0).
    Graph g = buildGraph();
    std::vector<uint8_t> bytes = kqbBytesOf(g.directory, false);
    releaseGraph(g);
    // The number of blocks allocated in this pool is the measure: it must be the same before and
    // after a read whose directory has been released.
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kDefault);
    int cases = 0;
    for (size_t at = 0; at < bytes.size(); ++at)
    {
        // Any byte of value 2 is tried, whatever it stands for, so the test need not know where
        // the vector's count is stored. Many of these files may be refused.
        if (bytes[at] != 2)
            continue;
        std::vector<uint8_t> b = bytes;
        b[at] = 0;
        // Taken before the directory is made, so that the directory itself is part of the balance.
        uint32_t before = pool->getBlocksAllocated();
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::string error;
        kqReportCapture::start();
        bool read = kqKQBReadBytes(b.data(), b.size(), "ram:/chunk/v.kqb", d, {}, error) == kSuccess;
        kqReportCapture::stop();
        bool lowered = false;
        for (kqObject* o : *d)
            if (auto* h = dynamic_cast<kqKqxHolder*>(o))
            {
                auto* v = static_cast<kqVectorMetaField*>(h->getMeta()->getField("_childVector"));
                // Tells the case in question from the other changes: the count is 0 while the
                // storage still has room for the two pointers.
                lowered = read && v->value(h)->_count == 0 && v->value(h)->_storage._size >= 2 * sizeof(kqObject*);
            }
        for (kqObject* o : *d)
            if (o)
                o->reset();
        d->release();
        if (read)
        {
            // Only files that read are held to the balance; the message gives the changed byte and
            // whether it was the vector's count.
            EXPECT_EQ(pool->getBlocksAllocated(), before) << (lowered ? "count lowered at " : "changed at ") << at;
        }
        cases += lowered;
    }
    // At least one change must have hit the count, or the named case was never tried.
    EXPECT_GT(cases, 0);
}

TEST_F(KqbChunk, ABlockOfMemoryReferencesKeepsTheBlocksItsElementsHold)
{
    // The element's block is held by no field: it is written and read with the block.
    auto* o = kqStrBlocks::instantiateFromPool(nullptr);
    auto* outer = static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_outer"));
    ASSERT_EQ(outer->allocate(o, 1, nullptr), kSuccess);
    kqMemoryRefValue* slot = static_cast<kqMemoryRefValue*>(outer->value(o)->_block);
    // Eight bytes for two ints, taken from the default pool through the hooks because no field
    // does the allocation.
    auto* ints = static_cast<int32_t*>(kqGetObjectMemoryHooks().allocate(kqObjectPoolById(kqPoolId::kDefault), 8, 16));
    ints[0] = 5;
    ints[1] = 6;
    slot->_block = ints;
    slot->_size = 8;
    // Records the pool the block came from. kNotOwned is not added, so unlike the aliases in the
    // other tests this element owns its block.
    slot->_properties = kqObjectPoolIndex(kqObjectPoolById(kqPoolId::kDefault));
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(o, kqName("s"));
    o->release();
    std::vector<uint8_t> bytes = kqbBytesOf(d, false);
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/n.kqb", back, {}, error), kSuccess) << error;
    auto* r = static_cast<kqStrBlocks*>(back->getObjectByName(kqName("s")));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->_outer._size, sizeof(kqMemoryRefValue));
    auto* named = static_cast<kqMemoryRefValue*>(r->_outer._block);
    ASSERT_NE(named->_block, nullptr);
    ASSERT_EQ(named->_size, 8u);
    EXPECT_EQ(static_cast<int32_t*>(named->_block)[0], 5);
    EXPECT_EQ(static_cast<int32_t*>(named->_block)[1], 6);
    back->release();
    d->release();
}

TEST_F(KqbChunk, ABlockAnElementNamesIsWrittenAgainInTheByteOrderOfItsKind)
{
    // The element's own block is made from the int entry it names; written again, each
    // byte order stores it as ints of that order, not as the bytes of this machine.
    kqObjectDirectory* d = nullptr;
    // The bytes of these values differ when read forwards and backwards, so a search can tell the
    // two orders apart, and 12 such bytes are unlikely to turn up by chance.
    ASSERT_NO_FATAL_FAILURE(blocksNamingTheirInts({0x01020300, 0x01020301, 0x01020302}, d));
    auto count = [](const std::vector<uint8_t>& bytes, bool big)
    {
        std::vector<uint8_t> ints;
        // Lays the three ints out as they should stand in the file. For i = 1 that is 01 02 03 01
        // in big-endian and 01 03 02 01 in little-endian.
        for (uint32_t i = 0; i < 3; ++i)
            for (int b = 0; b < 4; ++b)
                ints.push_back(uint8_t((0x01020300u + i) >> (big ? 24 - 8 * b : 8 * b)));
        int n = 0;
        // Each search starts one byte after the last match, so a second copy anywhere in the file
        // is counted.
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), ints.begin(), ints.end())) != bytes.end(); ++at)
            ++n;
        return n;
    };
    // All four pairs are needed: with the same order on both sides, a block copied through as raw
    // bytes could go unnoticed.
    for (bool readBig : {false, true})
        for (bool writeBig : {false, true})
        {
            SCOPED_TRACE(std::string(readBig ? "big" : "little") + " to " + (writeBig ? "big" : "little"));
            std::vector<uint8_t> first = kqbBytesOf(d, readBig);
            kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
            std::string error;
            ASSERT_EQ(kqKQBReadBytes(first.data(), first.size(), "ram:/n.kqb", back, {}, error), kSuccess) << error;
            std::vector<uint8_t> again = kqbBytesOf(back, writeBig);
            // The field's block, which the element shares: once, in the written order.
            EXPECT_EQ(count(again, writeBig), 1);
            // No copy in the other order may be left, as there would be if the element's block
            // were written without regard to its kind.
            EXPECT_EQ(count(again, !writeBig), 0);
            kqObjectDirectory* third = kqObjectDirectory::instantiateFromPool();
            ASSERT_EQ(kqKQBReadBytes(again.data(), again.size(), "ram:/n.kqb", third, {}, error), kSuccess) << error;
            auto* r = static_cast<kqBlockOfBlocks*>(third->getObjectByName(kqName("blocks")));
            ASSERT_NE(r, nullptr);
            const kqMemoryRefValue& named = static_cast<kqMemoryRefValue*>(r->_outer._block)[0];
            ASSERT_EQ(named._size, 12u);
            // Equal pointers, not just equal values: the element shares the field's block and has
            // no copy of its own.
            EXPECT_EQ(named._block, r->_inner._block);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(static_cast<int32_t*>(named._block)[i], 0x01020300 + i);
            third->release();
            back->release();
        }
    d->release();
}

// A file of n such objects where each block's element names the block before it and only
// the last block is held by a field: reading it reads every earlier block again.
std::vector<uint8_t> chainOfEarlierBlocks(uint32_t n)
{
    // Builds the chain in two steps. It first writes a directory where each object's element names
    // the block of the object before, then edits the bytes so that the last record alone still
    // names its block.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqMemoryRefValue* previous = nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        auto* o = kqStrBlocks::instantiateFromPool(nullptr);
        auto* outer = static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_outer"));
        // EXPECT and not ASSERT, since the function returns a value and ASSERT can only leave a
        // void one.
        EXPECT_EQ(outer->allocate(o, 1, nullptr), kSuccess);
        if (previous)
        {
            kqMemoryRefValue alias = *previous;
            alias._properties |= kqMemoryRefValue::kNotOwned;
            *static_cast<kqMemoryRefValue*>(outer->value(o)->_block) = alias;
        }
        // Points into the object just made. It stays valid after the release below because the
        // directory still holds that object.
        previous = outer->value(o);
        d->appendNamedObject(o, kqName(("s" + std::to_string(i)).c_str()));
        o->release();
    }
    std::vector<uint8_t> bytes = kqbBytesOf(d, false);
    // Must come after the file is built, which needs these links, and before the objects are
    // released.
    for (kqObject* x : *d)
        if (auto* s = static_cast<kqStrBlocks*>(x); s && s->_outer._block)
            static_cast<kqMemoryRefValue*>(s->_outer._block)->_block = nullptr; // the aliases own nothing
    d->release();
    // Every record but the one holding the last block names no block.
    uint32_t h[12];
    memcpy(h, bytes.data(), 48);
    // Found from the end of the file: the last h[6] bytes are the memory section, and the h[4]
    // bytes before it hold the object records.
    size_t memory = bytes.size() - h[6];
    std::vector<size_t> values;
    int32_t last = -1;
    for (size_t at = memory - h[4]; at + 8 <= memory;)
    {
        uint32_t size;
        memcpy(&size, bytes.data() + at + 4, 4);
        // A record has 8 bytes in front, the second word being its size with those 8 included.
        // Size 12 thus means a single 4-byte value, the one for `_outer`: a record at 1000 has it
        // at 1008, and the next record starts at 1012.
        if (size == 12)
        {
            int32_t v;
            memcpy(&v, bytes.data() + at + 8, 4);
            values.push_back(at + 8);
            last = std::max(last, v);
        }
        at += size;
    }
    EXPECT_EQ(values.size(), n);
    // The comma lets memcpy fill `v` before it is compared. The highest value belongs to the last
    // block and stays; with values 0, 1 and 2 the first two become -1.
    for (size_t at : values)
        if (int32_t v, none = -1; memcpy(&v, bytes.data() + at, 4), v != last)
            memcpy(bytes.data() + at, &none, 4);
    return bytes;
}

TEST_F(KqbChunk, EarlierBlocksReadAgainAreReadOneAfterAnotherNotOneInsideAnother)
{
    // Nested, a long chain ran out of stack (a file of 20,000 such objects did): each block
    // is read again once, after the one naming it, so any length reads.
    for (uint32_t n : {20u, 400u, 20000u})
    {
        SCOPED_TRACE(n);
        std::vector<uint8_t> bytes = chainOfEarlierBlocks(n);
        // Only the short chain is stored as a seed, and only when asked for. The test reads the
        // bytes it has just built, not the stored file.
        if (n == 20 && getenv("KQB_WRITE_SEEDS"))
        {
            std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
            std::ofstream(self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/earlier_chain.kqb",
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        kqResult r = kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/chain.kqb", back, {}, error);
        ASSERT_EQ(r, kSuccess) << error;
        if (n != 20)
        {
            auto* s = static_cast<kqStrBlocks*>(back->getObjectByName(kqName(("s" + std::to_string(n - 1)).c_str())));
            ASSERT_NE(s, nullptr);
            uint32_t depth = 0;
            // Counts the blocks from the last object's field down to the first block, whose
            // element is null. The limit of n + 5 ends the walk if the chain loops, and the count
            // then comes out wrong instead of the test hanging.
            for (const kqMemoryRefValue* at = &s->_outer; at->_block && depth < n + 5; ++depth)
                at = static_cast<const kqMemoryRefValue*>(at->_block);
            EXPECT_EQ(depth, n);
        }
        else
        {
            // Each element holds the block read for it, alive with the directory (new blocks
            // of that size would take the place of one freed).
            std::vector<void*> others;
            // The blocks are filled with 0xAB, so if one took the place of a freed link, the walk
            // below would meet a garbage pointer and not a valid chain. memset returns its first
            // argument, which is what gets stored.
            for (int i = 0; i < 64; ++i)
                if (void* b = kqGetObjectMemoryHooks().allocate(kqObjectPoolById(kqPoolId::kDefault),
                                                                sizeof(kqMemoryRefValue), 16))
                    others.push_back(memset(b, 0xAB, sizeof(kqMemoryRefValue)));
            auto* s = static_cast<kqStrBlocks*>(back->getObjectByName(kqName("s19")));
            ASSERT_NE(s, nullptr);
            const kqMemoryRefValue* at = &s->_outer;
            int depth = 0;
            while (at->_block && depth < 100)
                at = static_cast<const kqMemoryRefValue*>(at->_block), ++depth;
            EXPECT_EQ(depth, 20);
            // Written again, every element names the block it held, not this machine's bytes.
            std::vector<uint8_t> again = kqbBytesOf(back, true);
            for (kqObject* x : *back)
                if (x)
                    x->reset();
            back->release();
            // A new, empty directory takes the place of the released one, so that the cleanup at
            // the end of the loop serves both branches.
            back = kqObjectDirectory::instantiateFromPool();
            kqObjectDirectory* third = kqObjectDirectory::instantiateFromPool();
            ASSERT_EQ(kqKQBReadBytes(again.data(), again.size(), "ram:/chain.kqb", third, {}, error), kSuccess) << error;
            s = static_cast<kqStrBlocks*>(third->getObjectByName(kqName("s19")));
            ASSERT_NE(s, nullptr);
            depth = 0;
            for (at = &s->_outer; at->_block && depth < 100; ++depth)
            {
                EXPECT_EQ(at->_size, sizeof(kqMemoryRefValue));
                at = static_cast<const kqMemoryRefValue*>(at->_block);
            }
            EXPECT_EQ(depth, 20);
            for (kqObject* x : *third)
                if (x)
                    x->reset();
            third->release();
            // Given back to the same pool and with the same size they were allocated with. They
            // are kept until now so that their memory stays taken during the checks.
            for (void* b : others)
                kqGetObjectMemoryHooks().free(kqObjectPoolById(kqPoolId::kDefault), b, sizeof(kqMemoryRefValue));
        }
        for (kqObject* x : *back)
            if (x)
                x->reset();
        back->release();
    }
}

} // namespace Vyx::Core::Test
