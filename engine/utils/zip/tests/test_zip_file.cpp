// Zip files made with minizip list and read through kqZipFile; damaged entries, short
// buffers, other letter cases and engine paths behave as documented.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <minizip/zip.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/utils/zip/kqZipFile.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace
{

struct Entry
{
    std::string name;
    std::string bytes;
    int method; // 0 stored, Z_DEFLATED
};

// Writes the entries in the order given to a new temporary file and returns its path, which the
// caller removes. mkstemp makes the name unique; its descriptor is closed at once because minizip
// opens the path itself.
std::string makeZip(const std::vector<Entry>& entries)
{
    char pattern[] = "/tmp/vyx_zip_XXXXXX";
    int fd = mkstemp(pattern);
    close(fd);
    zipFile zip = zipOpen64(pattern, 0);
    EXPECT_NE(zip, nullptr);
    for (const Entry& e : entries)
    {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                        e.method ? 6 : 0, 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, e.bytes.data(), unsigned(e.bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return pattern;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Repeats a 26-character phrase and cuts it to exactly n, so the text deflates to far less than
// its length and a test can rebuild it for comparison.
std::string text(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "verse chorus verse bridge ";
    s.resize(n);
    return s;
}

// Gives every test a fresh zip of its own, so a test may damage the file at _path. The entries
// cover a deflated, a stored and an empty one, and _zip starts with nothing open.
class ZipFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _path = makeZip({{"songs/Intro.txt", text(5000), Z_DEFLATED},
                         {"raw.bin", "stored bytes", 0},
                         {"empty", "", Z_DEFLATED}});
        _zip = kqZipFile::instantiateFromPool(nullptr);
    }
    void TearDown() override
    {
        _zip->release();
        std::remove(_path.c_str());
    }
    std::string _path;
    kqZipFile* _zip;
};

TEST_F(ZipFileTest, ListsItsEntriesOnceInTheZipsOrder)
{
    ASSERT_EQ(_zip->open(_path.c_str()), kSuccess);
    kqStringRefList* list = _zip->getFileList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 3);
    EXPECT_STREQ((*list)[0].c_str(), "songs/Intro.txt");
    EXPECT_STREQ((*list)[2].c_str(), "empty");
    kqStringRefList* again = _zip->getFileList();
    // The second call returns the same object without appending the names again, and each call
    // added a reference, so both are released.
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->getCount(), 3);
    again->release();
    list->release();
}

TEST_F(ZipFileTest, ReadsWholeEntriesIntoItsOwnOrTheCallersBuffer)
{
    ASSERT_EQ(_zip->open(_path.c_str()), kSuccess);
    EXPECT_EQ(_zip->getFileSize("songs/Intro.txt"), 5000u);
    // A null block asks readFile to allocate, and size, 0 here, comes back as the entry's 5000
    // bytes.
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(_zip->readFile("songs/Intro.txt", &block, &size), 5000u);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(std::string(static_cast<char*>(block), size), text(5000));
    kqFreeMemory(block);

    // Five of the 12 stored bytes are asked for; the sixth char stays 0 and ends the string for
    // the comparison.
    char small[6] = {};
    void* mine = small;
    uint32_t room = 5;
    EXPECT_EQ(_zip->readFile("raw.bin", &mine, &room), 5u);
    EXPECT_STREQ(small, "store");
    EXPECT_EQ(_zip->readFile("missing", &mine, &room), 0u);
    EXPECT_EQ(_zip->getFileSize("missing"), 0u);
}

TEST_F(ZipFileTest, LetterCaseFollowsTheSetting)
{
    ASSERT_EQ(_zip->open(_path.c_str()), kSuccess);
    // The setting is read at each lookup, so it can change while the zip stays open.
    _zip->_caseSensitivity = kqZipFile::kCaseSensitive;
    EXPECT_EQ(_zip->getFileSize("SONGS/intro.TXT"), 0u);
    _zip->_caseSensitivity = kqZipFile::kCaseInsensitive;
    EXPECT_EQ(_zip->getFileSize("SONGS/intro.TXT"), 5000u);
}

TEST_F(ZipFileTest, DamagedEntriesAndBadPathsReadNothing)
{
    EXPECT_EQ(_zip->open("host:/songs.zip"), kFailure);
    EXPECT_EQ(_zip->open("/nonexistent/x.zip"), kFailure);
    EXPECT_EQ(_zip->getFileSize("raw.bin"), 0u);

    // A stored entry whose bytes changed: its checksum no longer matches.
    std::string bytes = readAll(_path);
    // A stored entry's bytes stand in the file as they are, so the search finds them. Changing one
    // letter keeps the sizes right and leaves the checksum as the test that fails.
    size_t at = bytes.find("stored bytes");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'S';
    writeAll(_path, bytes);
    ASSERT_EQ(_zip->open(_path.c_str()), kSuccess);
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(_zip->readFile("raw.bin", &block, &size), 0u);
    EXPECT_EQ(block, nullptr);
    _zip->close();

    // An entry that claims more than the zip can hold allocates nothing.
    bytes = readAll(_path);
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // Bytes 24 to 27 of a central directory header hold the uncompressed size, low byte first, so
    // these four make 0x7FFFFFFF. Covering that at 1032 to 1 takes about 2 million stored bytes,
    // far more than this zip has.
    bytes[central + 24] = char(0xFF); // uncompressed size of the first entry
    bytes[central + 25] = char(0xFF);
    bytes[central + 26] = char(0xFF);
    bytes[central + 27] = char(0x7F);
    writeAll(_path, bytes);
    ASSERT_EQ(_zip->open(_path.c_str()), kSuccess);
    EXPECT_EQ(_zip->readFile("songs/Intro.txt", &block, &size), 0u);
    EXPECT_EQ(block, nullptr);

    // A zip cut short: its entries fail to read or it fails to open.
    bytes = readAll(_path);
    writeAll(_path, bytes.substr(0, bytes.size() / 2));
    // The directory stands at the end of a zip, so the cut can lose it; either outcome is
    // accepted.
    if (_zip->open(_path.c_str()) == kSuccess)
    {
        EXPECT_EQ(_zip->readFile("raw.bin", &block, &size), 0u);
    }
}

// A claim far beyond what the entry's stored bytes can inflate to takes no memory: the
// pool never holds a block of the claimed size, not even for a moment.
TEST_F(ZipFileTest, AnOverstatedEntrySizeTakesNoMemoryForIt)
{
    kqGetMemoryParameters() = kqMemoryParameters();
    // The pool is twice the claim: an allocation of 8 MiB could succeed and would show in the
    // peak, so the peak tells whether readFile refused before allocating.
    kqGetMemoryParameters().defaultPoolSize = 16u << 20;
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryPool* pool = kqGetMemoryPool(kqDefaultPoolId);
    ASSERT_NE(pool, nullptr);
    // readFile allocates from the object's own pool, so this object is made in the pool whose peak
    // is measured, unlike the fixture's.
    kqZipFile* zip = kqZipFile::instantiateFromPool(pool);
    ASSERT_NE(zip, nullptr);

    const uint32_t claim = 8u << 20; // fits the pool, far beyond the entry's few stored bytes
    std::string bytes = readAll(_path);
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    for (int i = 0; i < 4; ++i)
        bytes[central + 24 + size_t(i)] = char(claim >> (8 * i)); // the first entry's uncompressed size
    writeAll(_path, bytes);
    ASSERT_EQ(zip->open(_path.c_str()), kSuccess);
    // getFileSize repeats the directory's claim unchecked; the comparison with the stored bytes is
    // readFile's. A claim of 8388608 needs at least 8129 deflated bytes, more than the whole
    // 5000-byte text.
    ASSERT_EQ(zip->getFileSize("songs/Intro.txt"), claim);
    uint32_t peakBefore = pool->getPeakUserAllocated();
    void* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(zip->readFile("songs/Intro.txt", &block, &size), 0u);
    EXPECT_EQ(block, nullptr);
    EXPECT_LT(pool->getPeakUserAllocated(), peakBefore + (1u << 20));
    // The object lives in the context's pool, so it is released before the context shuts down.
    zip->release();

    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    kqGetMemoryParameters() = kqMemoryParameters();
}

TEST_F(ZipFileTest, ReleasingClosesIt)
{
    ASSERT_EQ(_zip->open(_path.c_str()), kSuccess);
    kqZipFile* other = kqZipFile::instantiateFromPool(nullptr);
    ASSERT_EQ(other->open(_path.c_str()), kSuccess);
    EXPECT_TRUE(other->isOpen());
    other->release(); // would leak the handle otherwise (seen by ASan's leak check)
    _zip->close();
    EXPECT_FALSE(_zip->isOpen());
    kqStringRefList* list = _zip->getFileList();
    EXPECT_EQ(list->getCount(), 0);
    list->release();
}

} // namespace
