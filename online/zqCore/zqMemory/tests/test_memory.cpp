#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqMemory/zqMallocMemory.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqMemory/zqReferencable.h"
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

// Message-sized blocks are kept per thread and handed out again; kept or not, each block is
// counted while it is live and uncounted once it is freed, and is 8-byte aligned.
TEST(Memory, RecycledBlocksAreCountedAndAlignedLikeAnyOther)
{
    SdkScope sdk;
    for (const size_t size : {size_t(768), zqMallocMemory::kRecycledMin, size_t(1000),
                              zqMallocMemory::kRecycledSize, zqMallocMemory::kRecycledSize + 1})
    {
        const bool inClass = size >= zqMallocMemory::kRecycledMin && size <= zqMallocMemory::kRecycledSize;
        void* first = zqMemory::allocate(size);
        ASSERT_NE(first, nullptr);
        memset(first, 0xA5, size);
        zqMemory::deallocate(first);
        EXPECT_EQ(zqMallocMemory::getOutstandingBytes(), sdk.bytesBefore) << size;
        for (int round = 0; round < 3; ++round)
        {
            auto* p = static_cast<unsigned char*>(zqMemory::allocate(size));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            if (inClass && zqMallocMemory::recyclesBlocks())
            {
                EXPECT_EQ(p, first) << size;
            }
            EXPECT_EQ(zqMallocMemory::getOutstandingBytes() - sdk.bytesBefore, size);
            memset(p, round, size); // the whole size asked for is usable
            zqMemory::deallocate(p);
            EXPECT_EQ(zqMallocMemory::getOutstandingBytes(), sdk.bytesBefore) << size;
        }
    }
    // A kept block grown by reallocate keeps its bytes and leaves the class.
    auto* p = static_cast<unsigned char*>(zqMemory::allocate(1000));
    for (int i = 0; i < 1000; ++i)
        p[i] = uint8_t(i);
    p = static_cast<unsigned char*>(zqMemory::reallocate(p, 3000));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(p[i], uint8_t(i)) << i;
    EXPECT_EQ(zqMallocMemory::getOutstandingBytes() - sdk.bytesBefore, 3000u);
    zqMemory::deallocate(p);
    EXPECT_EQ(sdk.stop(), 0u);
}

// A kept block no longer carries the live magic: freeing it again is reported and leaves the
// list, the totals and the kept blocks as they were, instead of unlinking it a second time.
TEST(Memory, SecondFreeOfAKeptBlockIsReportedAndChangesNothing)
{
    if (!zqMallocMemory::recyclesBlocks())
        GTEST_SKIP() << "blocks go straight back to the C heap in this build";
    SdkScope sdk;
    void* keepAlive = zqMemory::allocate(16);
    void* p = zqMemory::allocate(1000);
    zqMemory::deallocate(p);
    const uint64_t bytes = zqMallocMemory::getOutstandingBytes();
    const uint64_t blocks = zqMallocMemory::getOutstandingBlocks();
    zqMemory::deallocate(p);
    EXPECT_EQ(sdk.log.count("ZQ_MEMORY_MAGIC is incorrect."), 1u);
    EXPECT_EQ(zqMallocMemory::getOutstandingBytes(), bytes);
    EXPECT_EQ(zqMallocMemory::getOutstandingBlocks(), blocks);
    // Handed out once, not twice.
    void* a = zqMemory::allocate(1000);
    void* b = zqMemory::allocate(1000);
    EXPECT_EQ(a, p);
    EXPECT_NE(b, a);
    zqMemory::deallocate(b);
    zqMemory::deallocate(a);
    zqMemory::deallocate(keepAlive);
    EXPECT_EQ(sdk.stop(), 0u);
}

// Blocks freed on a thread are kept by that thread and released when it ends; a block made on
// one thread and freed on another is counted back all the same.
TEST(Memory, KeptBlocksFollowTheirThread)
{
    SdkScope sdk;
    void* fromMain = zqMemory::allocate(1000);
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (unsigned i = 0; i < zqMallocMemory::kRecycledPerThread + 4; ++i)
            blocks.push_back(zqMemory::allocate(900));
        for (void* q : blocks)
            zqMemory::deallocate(q);
        zqMemory::deallocate(fromMain);
    });
    worker.join();
    EXPECT_EQ(zqMallocMemory::getOutstandingBytes(), sdk.bytesBefore);
    EXPECT_EQ(sdk.stop(), 0u);
}

// Where nothing is kept (sanitizer builds), a message-sized block is the size asked for, not
// the class's full room: a write past its end is still seen.
TEST(Memory, BlocksThatAreNotKeptAreTheSizeAskedFor)
{
    if (zqMallocMemory::recyclesBlocks())
        GTEST_SKIP() << "message-sized blocks are kept in this build";
    SdkScope sdk;
    for (const size_t size : {zqMallocMemory::kRecycledMin, size_t(800), size_t(1000)})
    {
        void* p = zqMemory::allocate(size);
        ASSERT_NE(p, nullptr);
        // Plain blocks are the C heap's own: the header is the pointer it returned.
        void* raw = static_cast<unsigned char*>(p) - zqMallocMemory::kHeaderSize;
        EXPECT_LT(malloc_usable_size(raw), zqMallocMemory::kHeaderSize + size + 16) << size;
        zqMemory::deallocate(p);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// A block kept across quit is not outstanding (no leak banner), and a title's own hooks
// installed for the next start see every message-sized allocation: keeping lives behind the
// default back end, never in front of the hooks.
TEST(Memory, KeptBlocksStayBehindTheDefaultBackEndAcrossQuit)
{
    {
        SdkScope sdk;
        zqMemory::deallocate(zqMemory::allocate(1000));
        testing::internal::CaptureStderr();
        EXPECT_EQ(sdk.stop(), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(zqMemory::allocate(1000), nullptr);
    }
    SdkScope sdk(false);
    zqMemory::setAllocateFunction(&countingAllocate);
    zqMemory::setDeallocateFunction(&zqMallocMemory::deallocate);
    zqCore::init(0);
    gHookCalls = 0;
    for (int i = 0; i < 3; ++i)
        zqMemory::deallocate(zqMemory::allocate(1000));
    EXPECT_EQ(gHookCalls, 3);
    EXPECT_EQ(sdk.stop(), 0u);
}

namespace
{
// Counts every reference taken, so a hand-over that takes one shows.
struct CountedObject : zqReferencable
{
    static int& taken()
    {
        static int n = 0;
        return n;
    }
    void addReference()
    {
        ++taken();
        zqReferencable::addReference();
    }
};
struct DerivedObject : CountedObject
{
};
} // namespace

// Moves used to copy: every hand-over took a reference and dropped one.
TEST(Memory, MovingAReferenceHandsItOverAndEmptiesTheSource)
{
    SdkScope sdk;
    EXPECT_TRUE(std::is_nothrow_move_constructible_v<zqReference<CountedObject>>);
    EXPECT_TRUE(std::is_nothrow_move_assignable_v<zqReference<CountedObject>>);
    {
        zqReference<CountedObject> first(new CountedObject);
        CountedObject* object = first.get();
        CountedObject::taken() = 0;
        zqReference<CountedObject> second(std::move(first));
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(second.get(), object);
        zqReference<CountedObject> third;
        third = std::move(second);
        EXPECT_TRUE(second.isNull());
        EXPECT_EQ(object->getReferenceCount(), 1u);
        // Onto a holder of the same object: the count it held goes, the handed one stays.
        zqReference<CountedObject> again(object);
        again = std::move(third);
        EXPECT_EQ(object->getReferenceCount(), 1u);
        // Onto a holder of another object: that one is released (freed at 0).
        zqReference<CountedObject> other(new CountedObject);
        other = std::move(again);
        EXPECT_EQ(other.get(), object);
        EXPECT_EQ(object->getReferenceCount(), 1u);
        auto& self = other;
        other = std::move(self);
        EXPECT_EQ(other.get(), object) << "a move onto itself keeps the object";
        zqReference<DerivedObject> derived(new DerivedObject);
        const int before = CountedObject::taken();
        zqReference<CountedObject> base(std::move(derived));
        EXPECT_TRUE(derived.isNull());
        EXPECT_EQ(base->getReferenceCount(), 1u);
        EXPECT_EQ(CountedObject::taken(), before) << "the converting move takes no reference";
        EXPECT_EQ(CountedObject::taken(), 3) << "only the three holders made from pointers took one";
    }
    EXPECT_EQ(sdk.stop(), 0u) << "every object was freed once";
}
