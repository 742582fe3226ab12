#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqMemory/zqMallocMemory.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

TEST(Memory, ZeroByteBlocksAreAlignedAndCountedByBlockOnly)
{
    SdkScope sdk;
    const uint64_t blocks = zqMallocMemory::getOutstandingBlocks();
    void* p = zqMemory::allocate(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(zqMallocMemory::getOutstandingBlocks(), blocks + 1);
    // Only the byte total decides whether the leak banner is printed.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zqMallocMemory::reportLeaks());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    zqMemory::deallocate(p);
    EXPECT_EQ(zqMallocMemory::getOutstandingBlocks(), blocks);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Memory, ReallocateKeepsTheLeadingBytesAndNullActsAsAllocate)
{
    SdkScope sdk;
    auto* p = static_cast<unsigned char*>(zqMemory::reallocate(nullptr, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zqMallocMemory::getOutstandingBytes() - sdk.bytesBefore, 16u);
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<unsigned char>(i);
    p = static_cast<unsigned char*>(zqMemory::reallocate(p, 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i], i);
    p = static_cast<unsigned char*>(zqMemory::reallocate(p, 4000));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i], i);
    EXPECT_EQ(zqMallocMemory::getOutstandingBytes() - sdk.bytesBefore, 4000u);
    zqMemory::deallocate(p);

    auto* a = static_cast<unsigned char*>(zqMemory::alignedAllocate(100, 64));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    a[99] = 7;
    a = static_cast<unsigned char*>(zqMemory::alignedReallocate(a, 300, 128));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 128, 0u);
    EXPECT_EQ(a[99], 7);
    zqMemory::alignedDeallocate(a);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Memory, OneHeapRequestPerBlockWithHeaderPointerAndSlack)
{
    // The rule behind "size + 52" on the 32-bit target.
    EXPECT_EQ(zqAlignedOffsetRequest(100, 8, zqMallocMemory::kHeaderSize),
              100 + 8 + zqMallocMemory::kHeaderSize + sizeof(void*));
    EXPECT_EQ(zqMallocMemory::kHeaderSize % 8, 0u);
    EXPECT_GE(zqMallocMemory::kHeaderSize, sizeof(zqMallocMemory::Header));
}

TEST(Memory, SizesThatDoNotFitAreRefusedNotWrapped)
{
    SdkScope sdk;
    // The totals used to wrap: count × size and size + header + slack.
    EXPECT_EQ(zqMemory::allocateZeroed(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(zqAlignedOffsetRequest(SIZE_MAX - 8, 8, 40), 0u);
    EXPECT_EQ(zqAlignedOffsetMalloc(SIZE_MAX - 8, 8, 40), nullptr);
    EXPECT_EQ(zqMallocMemory::allocate(SIZE_MAX - 16), nullptr);
    EXPECT_EQ(sdk.log.countAtLeast(ZQ_LOG_LEVEL_ERROR), 3u);
    auto* zeroed = static_cast<unsigned char*>(zqMemory::allocateZeroed(10, 10));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(zeroed[i], 0);
    zqMemory::deallocate(zeroed);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Memory, NonPowerOfTwoAlignmentReportsAndTheFrontEndStops)
{
    SdkScope sdk;
    EXPECT_EQ(zqMallocMemory::alignedAllocate(10, 48), nullptr);
    EXPECT_EQ(sdk.log.count("ZQ_ASSERT(ZQ_IS_POWER_OF_2(align)) failed."), 1u);
    EXPECT_DEATH(zqMemory::alignedAllocate(10, 48), "aligned allocation failed");
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Memory, MismatchedDeallocateReportsAndStillFrees)
{
    SdkScope sdk;
    void* a = zqMemory::alignedAllocate(32, 16);
    zqMemory::deallocate(a);
    EXPECT_EQ(sdk.log.count("Memory block allocated as aligned but is beign deallocated with "
                            "zqMallocMemory::deallocate."),
              1u);
    void* b = zqMemory::allocate(32);
    zqMemory::alignedDeallocate(b);
    EXPECT_EQ(sdk.log.count("Memory block allocated unaligned"), 1u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Memory, BadMagicLeaksTheBlockAndNeverRelinksThroughIt)
{
    SdkScope sdk;
    auto* keep = static_cast<unsigned char*>(zqMemory::allocate(8));
    auto* victim = static_cast<unsigned char*>(zqMemory::allocate(24));
    auto* header = reinterpret_cast<zqMallocMemory::Header*>(victim - zqMallocMemory::kHeaderSize);
    const zqMallocMemory::Header saved = *header;
    // A stray write over the header: the links now point anywhere.
    header->magic = 0x1234;
    header->previous = reinterpret_cast<zqMallocMemory::Header*>(0x10);
    header->next = reinterpret_cast<zqMallocMemory::Header*>(0x20);
    zqMemory::deallocate(victim);
    EXPECT_EQ(sdk.log.count("ZQ_MEMORY_MAGIC is incorrect."), 1u);
    // The block is still counted (leaked); the list is intact: the neighbour frees cleanly.
    EXPECT_EQ(zqMallocMemory::getOutstandingBytes() - sdk.bytesBefore, 32u);
    zqMemory::deallocate(keep); // its unlink wrote the victim's next link (now null)
    header->magic = saved.magic;
    header->previous = saved.previous;
    zqMemory::deallocate(victim);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Memory, NoHooksMeansNoMemory)
{
    ASSERT_FALSE(zqCore::isStarted());
    EXPECT_EQ(zqMemory::allocate(4), nullptr);
    EXPECT_EQ(zqMemory::reallocate(nullptr, 4), nullptr);
    EXPECT_EQ(zqMemory::allocateZeroed(1, 4), nullptr);
    zqMemory::deallocate(nullptr);
}

namespace {
int gHookCalls = 0;
void* countingAllocate(size_t size)
{
    ++gHookCalls;
    return zqMallocMemory::allocate(size);
}
} // namespace

TEST(Memory, OtherModesKeepTheHooksTheSettersInstalled)
{
    zqtest::SdkScope sdk(false);
    zqMemory::setAllocateFunction(&countingAllocate);
    zqMemory::setDeallocateFunction(&zqMallocMemory::deallocate);
    zqCore::init(0);
    EXPECT_EQ(zqMemory::getAllocateFunction(), &countingAllocate);
    gHookCalls = 0;
    zqMemory::deallocate(zqMemory::allocate(8));
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(sdk.stop(), 0u);
    EXPECT_EQ(zqMemory::getAllocateFunction(), nullptr);
}
