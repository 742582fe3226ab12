// Sections past 16 MiB: encoded pointers and listed locations name only a section's first
// 16 MiB, so a word beyond is never listed. A block of references reaching past that mark
// must hold 0 there, even where its location taken modulo 16 MiB is a listed one.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

namespace
{

using namespace kqKQZ;

constexpr int32_t kHolderId = 0x5EC7100;
constexpr uint32_t kMark = kOffsetMask + 1; // 16 MiB

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    memcpy(&v, &bytes[at], 4);
    return v;
}
void setWordAt(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    memcpy(&bytes[at], &v, 4);
}

class KqzLargeSectionsTest : public BlockCountedTest
{
protected:
    // A holder whose block of references names one child, the child in the root too.
    std::vector<uint8_t> build()
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* h = kqKqxHolder::instantiateFromPool();
        h->_id = kHolderId;
        auto* c = kqTestChild::instantiateFromPool();
        auto* refs = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_children"));
        EXPECT_EQ(refs->allocate(h, 1, nullptr), kSuccess);
        static_cast<kqObject**>(refs->value(h)->_block)[0] = c;
        c->addRef();
        d->appendObject(h, kUnnamed);
        d->appendObject(c, kUnnamed);
        h->release();
        c->release();
        std::vector<uint8_t> bytes = kqzBytesOf(d);
        d->release();
        return bytes;
    }
    // The one section, the last bytes of the file, grown to size with zeros.
    static size_t growSection(std::vector<uint8_t>& bytes, uint32_t size)
    {
        const size_t entry = kSectionTableOffset;
        size_t offset = wordAt(bytes, entry + 4), old = wordAt(bytes, entry + 8);
        EXPECT_EQ(wordAt(bytes, entry + 16 + 8), 0u) << "one section";
        EXPECT_EQ(offset + old, bytes.size()) << "the section ends the file";
        bytes.resize(offset + size, 0);
        setWordAt(bytes, entry + 8, size);
        return offset;
    }
    static size_t holderImage(const std::vector<uint8_t>& bytes)
    {
        size_t idAt = size_t(kqKqxHolder::getClassMetaSafe()->getField("_id")->_offset);
        for (size_t at = kFixedHeaderSize; at + 4 <= bytes.size(); at += 4)
            if (wordAt(bytes, at) == uint32_t(kHolderId) && at >= idAt)
                return at - idAt;
        ADD_FAILURE() << "no holder image";
        return 0;
    }
    // From a host file, the sections into a pool of the test's own: the tests' Default pool
    // is smaller than one such section.
    kqResult load(const std::vector<uint8_t>& bytes, std::string& report, size_t regionSize = 48u << 20,
                  const std::function<void(kqObjectDirectory*)>& inspect = nullptr)
    {
        HostFolder folder("kqz_large");
        EXPECT_TRUE(folder.made() && folder.put("large.kqz", bytes));
        std::vector<uint8_t> region(regionSize);
        kqHeapMemoryPool pool;
        EXPECT_EQ(pool.setMemory(region.data(), region.size()), kSuccess);
        EXPECT_EQ(pool.activate(), kSuccess);
        kqObjectFileOptions options;
        options.pool = &pool;
        kqReportCapture::start();
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqResult result = kqObjectDirectory::read(d, "host:/large.kqz", kBlocking, &options, false);
        kqReportCapture::stop();
        report = kqReportCapture::texts().empty() ? "" : kqReportCapture::texts()[0];
        if (result == kSuccess)
        {
            EXPECT_EQ(d->getObjectCount(), 2);
            if (inspect)
                inspect(d);
        }
        d->release();
        pool.deactivate();
        return result;
    }
};

TEST_F(KqzLargeSectionsTest, AWordPastSixteenMiBIsNeverListed)
{
    std::vector<uint8_t> bytes = build();
    const size_t holder = holderImage(bytes);
    const size_t refAt = holder + size_t(kqKqxHolder::getClassMetaSafe()->getField("_children")->_offset);
    const uint32_t block = wordAt(bytes, refAt + 8);
    ASSERT_EQ(sectionOf(block), 0u);
    const uint32_t listedElement = offsetOf(block); // its one element, listed under the offsets
    // The block moves to just below the mark, long enough that its element k lies exactly
    // 16 MiB past the listed element; k names the child as the listed element does.
    const uint32_t k = (listedElement + 8) / 8;
    const uint32_t start = kMark + listedElement - 8 * k;
    ASSERT_LT(start, kMark);
    const uint32_t size = 8 * (k + 1);
    std::vector<uint8_t> grown = bytes;
    const size_t section = growSection(grown, start + size);
    const uint32_t childWord = wordAt(grown, section + listedElement);
    ASSERT_NE(childWord, 0u);

    // Grown, with nothing past the mark but zeros: the file loads as before.
    std::string report;
    EXPECT_EQ(load(grown, report), kSuccess) << report;

    // The block past the mark names the child where the listed element lies, 16 MiB down.
    setWordAt(grown, refAt + 4, size);
    setWordAt(grown, refAt + 8, encode(0, start));
    setWordAt(grown, section + start + 8 * k, childWord);
    EXPECT_EQ(load(grown, report), kFailure);
    EXPECT_NE(report.find("a pointer slot holds a value no list names"), std::string::npos) << report;
}

// The kernel's copy from the page cache is fastest in step with the file's pages: a large
// section lies in its block where its bytes keep their file offset's place in a page (to its
// alignment). A pool without a page to spare takes the section at its own size, and says
// nothing of the larger block it did not try.
TEST_F(KqzLargeSectionsTest, ALargeSectionKeepsItsFilePlaceInAPage)
{
    std::vector<uint8_t> grown = build();
    const size_t holder = holderImage(grown);
    const uint32_t size = 1u << 20;
    growSection(grown, size);
    for (size_t regionSize : {size_t(48) << 20, size_t(size) + size / 16})
    {
        SCOPED_TRACE(testing::Message() << "a region of " << regionSize << " bytes");
        std::string report = "not loaded";
        uintptr_t address = 0;
        EXPECT_EQ(load(grown, report, regionSize,
                       [&](kqObjectDirectory* d) { address = reinterpret_cast<uintptr_t>(d->getObject(0)); }),
                  kSuccess)
            << report;
        EXPECT_EQ(report, "") << "nothing reported";
        ASSERT_NE(address, 0u);
        EXPECT_EQ(address % 16, 0u);
        if (regionSize > 2 * size)
        {
            EXPECT_LT((holder - address) % 4096, 16u) << "the holder's place in a page, as in the file";
        }
    }
}

} // namespace

} // namespace Vyx::Core::Test
