#include <gtest/gtest.h>

#include "engine/core/memory/kqTMemory.h"

using namespace Vyx::Core;

TEST(MemoryRef, AlignmentCodes)
{
    struct Case
    {
        size_t in, out;
    } cases[] = {{0, 4},   {2, 4},   {4, 4},    {6, 4},           {8, 8},
                 {16, 16}, {64, 64}, {100, 64}, {131072, 131072}, {1u << 20, 131072}};
    for (const Case& c : cases)
        EXPECT_EQ(kqMemory(kqNoMemoryPool, c.in).getAlignment(), c.out) << c.in;
}

TEST(MemoryRef, PoolIsKeptOnlyWithoutBlock)
{
    kqTMemory<char> ref(3, 16);
    EXPECT_EQ(ref.getMemoryPool(), 3);
    ref.allocate(10, 16, 3);
    ASSERT_TRUE(ref.hasMemory());
    EXPECT_EQ(ref.getSize(), 10u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ref.get()) % 16, 0u);
    ref.setMemoryPool(5);
    EXPECT_EQ(ref.getSize(), 10u);
    ref.freeMemory();
    EXPECT_FALSE(ref.hasMemory());
    ref.setMemoryPool(5);
    EXPECT_EQ(ref.getMemoryPool(), 5);
    EXPECT_EQ(ref.getAlignment(), 16u);
}

TEST(MemoryRef, NeverGivenPoolStaysWithoutPool)
{
    kqMemory ref;
    ref.freeMemory();
    EXPECT_EQ(ref._properties & kqMemory::kSizeMask, 0u);
    EXPECT_EQ(ref.getMemoryPool(), kqNoMemoryPool);
}

TEST(MemoryRef, NotOwnedBlockIsCopiedOnReallocate)
{
    char outside[16] = "0123456789abcde";
    kqTMemory<char> ref;
    ref.setNotOwned(outside, sizeof(outside));
    EXPECT_TRUE(ref.reallocate(0));
    EXPECT_EQ(ref.get(), outside);
    EXPECT_TRUE(ref.reallocate(10));
    ASSERT_NE(ref.get(), outside);
    EXPECT_TRUE(ref.isOwned());
    EXPECT_EQ(memcmp(ref.get(), "0123456789", 10), 0);
    EXPECT_EQ(outside[0], '0');
    ref.freeMemory();

    ref.setNotOwned(outside, sizeof(outside));
    ref.freeMemory(); // nothing freed
    EXPECT_FALSE(ref.hasMemory());
    EXPECT_TRUE(ref.isOwned());
}

TEST(MemoryRef, FailedReallocateKeepsBlock)
{
    kqTMemory<char> ref;
    ref.allocate(8);
    char* block = ref.get();
    EXPECT_FALSE(ref.reallocate(kqMemory::kMaxSize + 1));
    EXPECT_EQ(ref.get(), block);
    EXPECT_EQ(ref.getSize(), 8u);
    ref.freeMemory();
}

TEST(MemoryRef, CallocateAndCopyFrom)
{
    kqTMemory<int> a;
    ASSERT_NE(a.callocate(4, sizeof(int), 32), nullptr);
    EXPECT_EQ(a.getSize(), 16u);
    EXPECT_EQ(a.get()[3], 0);
    a.get()[3] = 9;
    kqTMemory<int> b;
    EXPECT_FALSE(b.copyFrom(&a)); // no pool: nothing happens
    EXPECT_FALSE(b.hasMemory());
    EXPECT_TRUE(b.copyFrom(&a, 6));
    EXPECT_EQ(b.get()[3], 9);
    EXPECT_EQ(b.getAlignment(), 32u);
    b.freeMemory();
    a.freeMemory();
}
