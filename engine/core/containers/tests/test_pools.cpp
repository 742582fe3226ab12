#include <gtest/gtest.h>

#include <vector>

#include "engine/core/containers/kqPool.h"
#include "support_memory_seam.h"

using namespace Vyx::Core;

TEST(IndexPool, AllocateGrowsAndFreeChecksBit)
{
    kqIndexPool bits;
    EXPECT_EQ(bits.allocate(), 0);
    EXPECT_EQ(bits.getWordCount(), 1u);
    for (int i = 1; i < 32; ++i)
        bits.allocate();
    EXPECT_EQ(bits.allocate(), 32);
    EXPECT_EQ(bits.getWordCount(), 2u);
    EXPECT_EQ(bits._allocatedCount, 33u);
    bits.free(5);
    bits.free(5); // already free
    bits.free(9999);
    EXPECT_EQ(bits._allocatedCount, 32u);
    EXPECT_FALSE(bits.isAllocated(5));
    EXPECT_EQ(bits.allocate(), 5);
}

TEST(IndexPool, WordGrowthDoublesThenAddsThirtyTwo)
{
    kqIndexPool bits;
    std::vector<uint32_t> sizes;
    for (int i = 0; i < 64 * 32 + 1; ++i)
    {
        uint32_t before = bits.getWordCount();
        bits.allocate();
        if (bits.getWordCount() != before)
            sizes.push_back(bits.getWordCount());
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 96}));
}

TEST(Pool, BucketSizesFollowTheRule)
{
    kqIntPool pool;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 4096; ++i)
    {
        uint32_t before = pool.getCapacity();
        ASSERT_NE(pool.allocate(), nullptr);
        if (pool.getCapacity() != before)
            capacities.push_back(pool.getCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096}));
    EXPECT_EQ(pool.getAllocatedCount(), 4096u);
}

TEST(Pool, FixedPoolRefusesAndLowestFreeComesBack)
{
    kqIntPool pool;
    pool._fixed = true;
    ASSERT_EQ(pool.setInitialCapacity(3), kSuccess);
    int* e[3];
    for (auto& p : e)
        p = pool.allocate();
    EXPECT_EQ(pool.allocate(), nullptr);
    EXPECT_EQ(pool.getCapacity(), 3u);
    pool.release(e[0]);
    EXPECT_EQ(pool.getAllocatedCount(), 2u);
    EXPECT_EQ(pool.allocate(), e[0]);
    // The last element of a bucket is found; an address inside an element maps to it.
    pool.release(e[2]);
    pool.release(reinterpret_cast<int*>(reinterpret_cast<char*>(e[1]) + 2));
    EXPECT_EQ(pool.getAllocatedCount(), 1u);
    int outside = 0;
    pool.release(&outside);
    EXPECT_EQ(pool.getAllocatedCount(), 1u);
    EXPECT_TRUE(pool.contains(e[1]));
    EXPECT_FALSE(pool.contains(&outside));
}

struct Matrix
{
    float m[16];
    Matrix()
    {
        for (int i = 0; i < 16; ++i)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
};

TEST(Pool, ResetModeHandsOutFreshElements)
{
    kqTPool<Matrix> pool;
    pool._resetMode = true;
    pool.setLocking(true);
    Matrix* a = pool.allocate();
    a->m[1] = 7.0f;
    pool.release(a);
    Matrix* b = pool.allocate();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->m[1], 0.0f);
    EXPECT_EQ(b->m[5], 1.0f);
    EXPECT_EQ(pool.setLocking(false), kSuccess);
}

TEST(Pool, ResetElementsFreesEveryElementAtOnce)
{
    for (bool reset : {false, true})
    {
        kqTPool<Matrix> pool;
        pool._resetMode = reset;
        ASSERT_EQ(pool.setInitialCapacity(4), kSuccess);
        std::vector<Matrix*> got;
        for (int i = 0; i < 6; ++i) // past the first bucket
            got.push_back(pool.allocate());
        for (Matrix* m : got)
            m->m[1] = 7.0f;
        pool.release(got[2]);
        pool.resetElements(kqTPool<Matrix>::kSize);
        EXPECT_EQ(pool.getAllocatedCount(), 0u) << reset;
        Matrix* again = pool.allocate();
        EXPECT_EQ(again, got[0]) << reset;
        // Reset mode rebuilt the used elements; without it they are handed out as they were.
        EXPECT_EQ(got[1]->m[1], reset ? 0.0f : 7.0f);
        EXPECT_EQ(got[5]->m[1], reset ? 0.0f : 7.0f);
    }
}

TEST(Pool, ZeroInitialCapacityDropsBuckets)
{
    kqIntPool pool;
    pool.setInitialCapacity(8);
    EXPECT_EQ(pool.getBucketCount(), 1u);
    pool.setInitialCapacity(0);
    EXPECT_EQ(pool.getBucketCount(), 0u);
    EXPECT_EQ(pool.getCapacity(), 0u);
    EXPECT_NE(pool.allocate(), nullptr); // a fresh bucket, not a destructed element
}

TEST(Pool, RebuildForgetsTheUsedElements)
{
    // Rebuilt empty or with a bucket, none of the old elements is still marked used.
    for (uint32_t count : {0u, 2u, 8u})
    {
        kqIntPool pool;
        ASSERT_EQ(pool.setInitialCapacity(4), kSuccess);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(pool.allocate(), nullptr);
        ASSERT_EQ(pool.setInitialCapacity(count), kSuccess) << count;
        EXPECT_EQ(pool.getAllocatedCount(), 0u) << count;
        pool._fixed = count != 0;
        for (uint32_t i = 0; i < (count ? count : 5u); ++i)
            EXPECT_NE(pool.allocate(), nullptr) << count << " element " << i;
        EXPECT_EQ(pool.getAllocatedCount(), count ? count : 5u) << count;
    }
}

namespace
{
struct CountingRing : kqRingPool
{
    CountingRing() { userInstantiate(sizeof(int), 4); }
    ~CountingRing() override { destructAll(); }
    void constructElement(void*, int32_t) override { ++constructed; }
    void destructElement(void*) override { ++destructed; }
    void resetElement(void*) override { ++reset; }
    int constructed = 0, destructed = 0, reset = 0;
};
} // namespace

TEST(RingPool, RewindGrowsUnlessFixed)
{
    CountingRing ring;
    EXPECT_EQ(ring._capacity, 4u);
    EXPECT_EQ(ring.constructed, 4);
    for (int i = 0; i < 10; ++i)
        ring.allocateElement();
    ring._resetMode = true;
    EXPECT_EQ(ring.rewind(4), kSuccess);
    EXPECT_EQ(ring.reset, 4);
    EXPECT_EQ(ring._capacity, 11u);
    EXPECT_EQ(ring.destructed, 4);
    EXPECT_EQ(ring.constructed, 15);

    CountingRing fixed;
    fixed._fixed = true;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fixed.allocateElement() != nullptr, i < 4);
    fixed.rewind(4);
    EXPECT_EQ(fixed._capacity, 4u);
    EXPECT_EQ(fixed._position, 0u);
}

// Without a memory pool given, bucket memory comes from the pool object's own memory pool.
TEST(Pool, ElementsLiveInThePoolObjectsOwnPoolByDefault)
{
    kqIntPool::getClassMetaSafe();
    VyxTest::MemorySeamRecorder seam;
    kqMemoryPool* own = seam.poolFor(kqPoolId::kString);
    kqMemoryPool* given = seam.poolFor(kqPoolId::kTemporary);
    auto* pool = kqIntPool::instantiateFromPool(own);
    int unpooled = seam.takenFrom(nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->getMemoryPool(), own);
    int before = seam.takenFrom(own);
    ASSERT_EQ(pool->setInitialCapacity(8), kSuccess);
    EXPECT_EQ(pool->_dataPool, own);
    EXPECT_EQ(pool->_bucket->_data.getPool(), own);
    EXPECT_GT(seam.takenFrom(own), before);
    EXPECT_EQ(seam.takenFrom(nullptr), unpooled);
    ASSERT_EQ(pool->setInitialCapacity(8, int32_t(kqObjectPoolIndex(given))), kSuccess);
    EXPECT_EQ(pool->_dataPool, given) << "a given pool is used";
    kqReleaseObject(pool);

    // Grown from nothing by taking an element, likewise.
    auto* grown = kqIntPool::instantiateFromPool(own);
    ASSERT_NE(grown->allocate(), nullptr);
    EXPECT_EQ(grown->_dataPool, own);
    EXPECT_EQ(grown->_bucket->_data.getPool(), own);
    kqReleaseObject(grown);
    EXPECT_EQ(seam.takenFrom(nullptr), unpooled);
    EXPECT_EQ(seam.mismatchedFrees(), 0);
}

namespace
{
// A ring pool whose object lives in a given memory pool.
struct PooledRing : CountingRing
{
    explicit PooledRing(kqMemoryPool* pool)
    {
        destructAll();
        _data.freeMemory();
        initHeader(kqHeader::make(kqObjectPoolIndex(pool)) | kqHeader::kNotPoolOwned);
        userInstantiate(sizeof(int), 4);
    }
};
} // namespace

TEST(RingPool, BlockLivesInTheRingPoolsOwnPoolByDefault)
{
    VyxTest::MemorySeamRecorder seam;
    kqMemoryPool* own = seam.poolFor(kqPoolId::kString);
    {
        PooledRing ring(own);
        EXPECT_EQ(ring._dataPool, own);
        EXPECT_EQ(ring._data.getPool(), own);
        ASSERT_EQ(ring.setInitialCapacity(sizeof(int), 4, 6), kSuccess);
        EXPECT_EQ(ring._dataPool, own);
        EXPECT_EQ(ring._data.getPool(), own);
        for (int i = 0; i < 9; ++i)
            ring.allocateElement();
        ASSERT_EQ(ring.rewind(sizeof(int)), kSuccess);
        EXPECT_EQ(ring._capacity, 10u);
        EXPECT_EQ(ring._data.getPool(), own);
    }
    EXPECT_EQ(seam.liveTotal(), 0);
    EXPECT_EQ(seam.mismatchedFrees(), 0);
}
