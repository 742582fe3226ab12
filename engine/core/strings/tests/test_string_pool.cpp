/*
 * Checks how the string pool shares one counted entry per text, carves entries out of blocks, and
 * gives memory back. The fixture drives a pool of its own and reads the free lists straight from
 * the block bytes, so the pool's own figures are compared with an independent measure. A pool must
 * be activated before it can intern, and each successful intern takes a reference that release
 * gives back. The later tests record allocations to see which memory pool each piece comes from
 * and returns to, and cover pools made through the meta object or by copying.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqStringPool.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/containers/tests/support_memory_seam.h"

using namespace Vyx::Core;

namespace
{

// Gives each test a fresh pool that is not yet active, so block and bucket sizes can still be
// chosen. The helpers depend on the exact layout of a free chunk and must change with it.
class StringPoolTest : public ::testing::Test
{
protected:
    void makePool(uint32_t blockSize, uint32_t buckets = 64)
    {
        // A failing ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(pool.setSizes(blockSize, buckets), kSuccess);
        ASSERT_EQ(pool.activate(), kSuccess);
    }
    void release(const char* text) { pool.release(kqStringPoolEntry::fromText(text)); }
    // The block is one free chunk covering all of it.
    static bool wholyFree(const kqStringPoolBlock* b)
    {
        // freeList points at the end of a chunk, not its start. The two bytes before that end hold
        // the chunk size and the two before those the link, both in units of 4 bytes. A free block
        // of 1024 bytes therefore has size 256, link 0 and freeList at data + 1024. memcpy reads
        // the values without assuming alignment.
        uint16_t size, link;
        memcpy(&size, b->freeList - 2, 2);
        memcpy(&link, b->freeList - 4, 2);
        return b->freeList == b->data + b->size && size * 4u == b->size && link == 0;
    }
    // The peak measure: per block, its size minus the size of the last free chunk.
    uint32_t measuredSize() const
    {
        uint32_t sum = 0;
        for (kqStringPoolBlock* b = pool._container; b; b = b->next)
        {
            char* last = nullptr;
            // Each link is a forward distance from one chunk end to the next, and 0 ends the list.
            // The chunks are thus in address order, and the last one found is the highest in the
            // block.
            for (char* end = b->freeList; end;)
            {
                last = end;
                uint16_t link;
                memcpy(&link, end - 4, 2);
                end = link ? end + link * 4 : nullptr;
            }
            uint16_t size = 0;
            if (last)
                memcpy(&size, last - 2, 2);
            // Holes before the last chunk count as used: a 512 byte block whose last free chunk
            // has 300 bytes adds 212. A block with no free chunk adds its full size.
            sum += b->size - size * 4u;
        }
        return sum;
    }
    kqStringPool pool;
};

} // namespace

TEST_F(StringPoolTest, SameTextSharesEntry)
{
    makePool(1024);
    const char* a = pool.intern("shared");
    const char* b = pool.intern("shared");
    EXPECT_EQ(a, b);
    EXPECT_EQ(kqStringPoolEntry::fromText(a)->refs.load(), 2u);
    EXPECT_NE(pool.intern("Shared"), a);
    EXPECT_EQ(pool.getCount(), 2u);
    release(a);
    release(b);
    // "Shared" was never released, so one entry remains, while the peak count keeps its value of
    // 2.
    EXPECT_EQ(pool.getCount(), 1u);
    EXPECT_EQ(pool._maxCount, 2u);
}

TEST_F(StringPoolTest, NullAndEmpty)
{
    makePool(1024);
    // Null is passed through and makes no entry, unlike the empty text, which gets a real one.
    EXPECT_EQ(pool.intern(nullptr), nullptr);
    EXPECT_EQ(pool.getCount(), 0u);
    const char* e = pool.intern("");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e, '\0');
    EXPECT_EQ(kqHashString(e), 0x811c9dc5u);
}

TEST_F(StringPoolTest, InterningBeforeActivationGivesNull)
{
    EXPECT_EQ(pool.intern("early"), nullptr);
}

TEST_F(StringPoolTest, LongTextGetsBlockOfItsOwnSize)
{
    makePool(kqStringPool::kDefaultContainerSize);
    // Header, text and terminator together fill the default block to the last byte. One character
    // more no longer fits, even in an empty block.
    std::string fits(16384 - sizeof(kqStringPoolEntry) - 1, 'a');
    std::string longer(fits.size() + 1, 'b');
    const char* f = pool.intern(fits.c_str());
    EXPECT_EQ(pool.getBlockCount(), 1u);
    const char* l = pool.intern(longer.c_str());
    ASSERT_EQ(pool.getBlockCount(), 2u);
    // The extra block is linked behind the first and sized for this one entry, not for the default
    // block size.
    EXPECT_EQ(pool._container->next->size, kqStringPool::entrySize(longer.size()));
    EXPECT_EQ(kqStringPoolEntry::fromText(l)->block, pool._container->next);
    release(f);
    release(l);
}

TEST_F(StringPoolTest, TextsBeyondBlockFormatAreRefused)
{
    makePool(1024);
    // The text alone is as large as the largest block, so header and terminator take it over the
    // limit. The refusal must leave the count untouched.
    std::string huge(kqStringPool::kMaxBlockBytes, 'x');
    EXPECT_EQ(pool.intern(huge.c_str()), nullptr);
    EXPECT_EQ(pool.getCount(), 0u);
    // The longest text that can be stored: with its header and terminator it reaches the limit
    // exactly.
    std::string biggest(kqStringPool::kMaxBlockBytes - sizeof(kqStringPoolEntry) - 1, 'y');
    const char* b = pool.intern(biggest.c_str());
    ASSERT_NE(b, nullptr);
    release(b);
}

TEST_F(StringPoolTest, WhollyFreeBlocksFirstKeptThenReturnedButNeverTheLast)
{
    makePool(256);
    std::vector<const char*> first, second;
    // Every text is new, because a repeated one would only raise a reference count and never fill
    // the block.
    while (pool.getBlockCount() == 1)
        first.push_back(pool.intern(("t" + std::to_string(first.size())).c_str()));
    // The text that ended the loop caused the second block and lives there, so it must not be
    // released with the first group.
    second.push_back(first.back());
    first.pop_back();
    for (int i = 0; i < 3; ++i)
        second.push_back(pool.intern(("u" + std::to_string(i)).c_str()));
    ASSERT_EQ(pool.getBlockCount(), 2u);
    for (const char* t : first)
        release(t);
    // The first block is now empty but kept as a spare, so the block count does not fall yet.
    EXPECT_EQ(pool._emptyPages, 1);
    EXPECT_EQ(pool.getBlockCount(), 2u);
    EXPECT_TRUE(wholyFree(pool._container));
    for (const char* t : second)
        release(t);
    // When the second block empties as well, only one of the two is kept.
    EXPECT_EQ(pool.getBlockCount(), 1u);
    // The kept block is the only one now: it becomes wholly free again and stays.
    const char* again = pool.intern("again");
    release(again);
    ASSERT_EQ(pool.getBlockCount(), 1u);
    EXPECT_TRUE(wholyFree(pool._container));
    EXPECT_NE(pool.intern("after"), nullptr);
}

TEST_F(StringPoolTest, RandomInternReleaseKeepsFreeListsExact)
{
    makePool(512, 16);
    // The fixed seed makes a failing step repeatable in the same build. With only 16 buckets,
    // different texts often share a chain, so removal from the middle of a chain is exercised too.
    std::mt19937 rng(11);
    std::map<std::string, std::vector<const char*>> held;
    uint32_t maxSize = 0;
    uint32_t expectedMax = 0;
    for (int step = 0; step < 20000; ++step)
    {
        std::string text = "s" + std::string(rng() % 40, char('a' + rng() % 3)) + std::to_string(rng() % 50);
        auto& refs = held[text];
        // With no reference held there is nothing to release, so such a text is always interned.
        if (rng() % 2 || refs.empty())
        {
            uint32_t before = pool.getCount();
            const char* p = pool.intern(text.c_str());
            ASSERT_NE(p, nullptr);
            // The peak can rise only when a new entry is made. Another reference to a text already
            // present takes no room.
            if (pool.getCount() > before && measuredSize() > expectedMax)
                expectedMax = measuredSize();
            ASSERT_EQ(pool._maxSize, expectedMax) << step;
            ASSERT_STREQ(p, text.c_str());
            if (!refs.empty())
            {
                // While a reference is held the entry must not move, since callers keep the bare
                // pointer.
                ASSERT_EQ(p, refs.front());
            }
            refs.push_back(p);
        }
        else
        {
            release(refs.back());
            refs.pop_back();
        }
        ASSERT_GE(pool._maxSize, maxSize);
        maxSize = pool._maxSize;
    }
    // Texts whose references were all released still have a key in the map, so only lists that are
    // not empty count as live.
    size_t live = 0;
    for (auto& [text, refs] : held)
        live += !refs.empty();
    EXPECT_EQ(pool.getCount(), live);
    for (auto& [text, refs] : held)
        for (const char* p : refs)
            release(p);
    EXPECT_EQ(pool.getCount(), 0u);
    // After the last release, neighbouring free chunks must have been joined again. A missed join
    // would leave a link that is not 0.
    for (kqStringPoolBlock* b = pool._container; b; b = b->next)
        EXPECT_TRUE(wholyFree(b));
}

TEST(StringRef, EqualityWithText)
{
    kqStringRef a("compare-me");
    // A separate array with the same characters, so equality here cannot come from comparing
    // addresses.
    char buffer[] = "compare-me";
    EXPECT_TRUE(a == buffer);
    EXPECT_FALSE(kqStringRef() == buffer);
    EXPECT_TRUE(kqStringRef() == static_cast<const char*>(nullptr));
    auto* entry = kqStringPoolEntry::fromText(a);
    // Assigning the same text takes a new reference and drops the old one, so the count ends at 1
    // and not 2.
    a = "compare-me";
    EXPECT_EQ(entry->refs.load(), 1u);
}

// ---- memory routing ------------------------------------------------------------------------

TEST(StringPoolMemory, BlocksBucketsAndLockComeFromTheirPoolsAndGoBack)
{
    // Declared before the pool, so it outlives the pool and sees its frees. The inner scope ends
    // the pool before the totals are read.
    VyxTest::MemorySeamRecorder seam;
    kqMemoryPool* stringPool = seam.poolFor(kqPoolId::kString);
    kqMemoryPool* staticPool = seam.poolFor(kqPoolId::kStatic);
    {
        kqStringPool pool(kqObjectPoolById(kqPoolId::kString));
        EXPECT_EQ(pool.getMemoryPool(), stringPool);
        ASSERT_EQ(pool.setSizes(256, 16), kSuccess);
        ASSERT_EQ(pool.activate(), kSuccess);
        EXPECT_EQ(seam.liveIn(stringPool), 3) << "buckets, the first block's record and its storage";
        ASSERT_EQ(pool.setThreadSafe(true), kSuccess);
        EXPECT_EQ(seam.liveIn(staticPool), 1) << "the lock";
        // A text longer than a block gets a block of its own from the same pool.
        std::string longText(400, 'q');
        const char* big = pool.intern(longText.c_str());
        ASSERT_NE(big, nullptr);
        // The 400 characters exceed the 256 byte block, so a block record and its storage are
        // added: 3 + 2 = 5.
        EXPECT_EQ(seam.liveIn(stringPool), 5);
        pool.release(kqStringPoolEntry::fromText(big));
        ASSERT_EQ(pool.setThreadSafe(false), kSuccess);
        EXPECT_EQ(seam.liveIn(staticPool), 0);
    }
    EXPECT_EQ(seam.liveTotal(), 0) << "tear-down returns every block";
    EXPECT_EQ(seam.mismatchedFrees(), 0) << "each to the pool it came from";
}

TEST(StringPoolMemory, APoolWithoutMemoryPoolUsesTheDefault)
{
    VyxTest::MemorySeamRecorder seam;
    {
        kqStringPool pool;
        ASSERT_EQ(pool.activate(), kSuccess);
        EXPECT_EQ(seam.takenFrom(nullptr), 3);
        // Declared after the pool and so destroyed before it: a reference must not outlive the
        // pool that holds its entry.
        kqStringRef a("seam-default", &pool);
        EXPECT_EQ(kqStringPoolEntry::fromText(a)->block->owner, &pool);
    }
    EXPECT_EQ(seam.liveTotal() + seam.mismatchedFrees(), 0);
}

TEST(StringPoolClass, APrivatePoolMadeThroughItsMetaObjectIsTornDownByItsLastRelease)
{
    kqStringPool::getClassMetaSafe(); // registered before the recording starts
    kqMetaObject* meta = kqStringPool::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->isOfType(kqObject::getClassMetaSafe()));
    VyxTest::MemorySeamRecorder seam;
    kqMemoryPool* stringPool = seam.poolFor(kqPoolId::kString);
    kqMemoryPool* staticPool = seam.poolFor(kqPoolId::kStatic);
    kqStringPool* pool = kqStringPool::instantiateFromPool(stringPool);
    ASSERT_NE(pool, nullptr);
    // A new pool has its sizes but no buckets and no lock. Storage comes with activate and the
    // lock with setThreadSafe.
    EXPECT_EQ(pool->_containerSize, 16384u);
    EXPECT_EQ(pool->_capacity, 1024u);
    EXPECT_EQ(pool->_items, nullptr);
    EXPECT_EQ(pool->_lock, nullptr);
    ASSERT_EQ(pool->activate(), kSuccess);
    ASSERT_EQ(pool->setThreadSafe(true), kSuccess);
    EXPECT_EQ(seam.liveIn(staticPool), 1) << "the lock";
    // Longer than the 16384 byte block, so tear-down has to return a block of special size as
    // well. Neither text is released first.
    std::string longText(20000, 'p');
    const char* kept = pool->intern(longText.c_str());
    const char* other = pool->intern("private");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(pool->getBlockCount(), 2u);
    int before = meta->getInstanceCount(false);
    // Without an argument this drops a reference to the pool object itself, not to one of its
    // texts.
    pool->release();
    EXPECT_EQ(meta->getInstanceCount(false), before - 1);
    EXPECT_EQ(seam.liveIn(staticPool), 0);
    // The object itself may go back through the pool that owns its address, which the seam
    // then sees without a pool: at most that one block is still counted, its free unmatched.
    EXPECT_LE(seam.mismatchedFrees(), 1);
    EXPECT_EQ(seam.liveIn(stringPool), seam.mismatchedFrees()) << "buckets and blocks went back";
}

// Strings are interned long before a Core starts; a copy made then is constructed directly
// in the String pool, with the original's sizes and none of its storage.
TEST(StringPoolClass, ACopyBeforeTheCoreIsReadyIsMadeDirectlyInTheStringPool)
{
    // The path under test is taken only while no Core has started, so this condition is checked
    // first.
    ASSERT_TRUE(!kqGetCoreState() || !kqGetCoreState()->started);
    kqStringPool* original = kqStringPool::getDefault();
    kqMetaObject* meta = kqStringPool::getClassMetaSafe();
    int before = meta->getInstanceCount(false);
    kqObject* copied = original->createCopy(0);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(meta->getInstanceCount(false), before) << "not made through the meta object";
    auto* copy = static_cast<kqStringPool*>(copied);
    EXPECT_EQ(copy->getMeta(), meta);
    EXPECT_EQ(copy->getMemoryPool(), kqObjectPoolById(kqPoolId::kString));
    EXPECT_EQ(copy->_containerSize, original->_containerSize);
    EXPECT_EQ(copy->_capacity, original->_capacity);
    EXPECT_EQ(copy->_items, nullptr);
    EXPECT_EQ(copy->_container, nullptr);
    // The copy has no buckets or blocks, so it must be activated before it can intern, like any
    // new pool.
    ASSERT_EQ(copy->activate(), kSuccess);
    EXPECT_NE(copy->intern("copied"), nullptr);
    copy->release();
}
