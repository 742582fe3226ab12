// An object loaded in place that a caller still holds when its directory goes keeps its
// memory: the directory's blocks wait until every such object has ended. With nothing kept
// the blocks go at once.
#include <string>
#include <vector>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

namespace
{

class KqzKeptObjectsTest : public BlockCountedTest
{
protected:
    static uint32_t defaultBlocks() { return kqObjectPoolById(kqPoolId::kDefault)->getBlocksAllocated(); }
    // A file of one holder whose byte block counts up from seed.
    void putHolderFile(const char* path, uint32_t n)
    {
        kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
        auto* h = kqKqxHolder::instantiateFromPool();
        h->_id = 5;
        ASSERT_EQ(fillBytes(h, "_bytes", n, 3, 11), kSuccess);
        source->appendObject(h, kUnnamed);
        h->release();
        std::vector<uint8_t> bytes = kqzBytesOf(source);
        source->release();
        putFile(path, std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(KqzKeptObjectsTest, AKeptObjectReadsItsBytesAfterTheDirectoryGoes)
{
    constexpr uint32_t kBytes = 777;
    putHolderFile("ram:/kept.kqz", kBytes);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqObjectDirectory::read(d, "ram:/kept.kqz", kBlocking, nullptr, false), kSuccess);
    auto* kept = static_cast<kqKqxHolder*>(d->getObjectOfType(kqKqxHolder::getClassMetaSafe(), 0));
    ASSERT_NE(kept, nullptr);
    kept->addRef();
    d->release();
    EXPECT_GT(kqObjectDirectory::getKeptBlockCount(), 0u);

    EXPECT_EQ(kept->_id, 5);
    ASSERT_EQ(kept->_bytes._size, kBytes);
    const auto* bytes = static_cast<const uint8_t*>(kept->_bytes._block);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kBytes; ++i)
        wrong += bytes[i] != uint8_t(11 + i * 3);
    EXPECT_EQ(wrong, 0u);
    kept->release();

    // The next directory's end finds the kept object gone and frees the waiting blocks (the
    // fixture sees every block given back).
    kqObjectDirectory* next = kqObjectDirectory::instantiateFromPool();
    next->release();
    EXPECT_EQ(kqObjectDirectory::getKeptBlockCount(), 0u);
}

TEST_F(KqzKeptObjectsTest, WithNothingKeptTheBlocksGoAtOnce)
{
    putHolderFile("ram:/free.kqz", 4096);
    const uint32_t before = defaultBlocks();
    for (int round = 0; round < 100; ++round)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqObjectDirectory::read(d, "ram:/free.kqz", kBlocking, nullptr, false), kSuccess);
        d->release();
        ASSERT_EQ(kqObjectDirectory::getKeptBlockCount(), 0u) << "round " << round;
        ASSERT_EQ(defaultBlocks(), before) << "round " << round;
    }
}

} // namespace

} // namespace Vyx::Core::Test
