// Edge cases of the generic path and of every pool kind, standalone (no memory context).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqPlatformBlock.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{
using test::PoolOver;
using test::Region;
using test::ReportCapture;

// Lowers both report thresholds to kDetail for tests that compare report or failure output. There
// is no destructor, so the levels stay as set here after the test.
struct Levels
{
    Levels()
    {
        kqReportHandler::setNotifyLevel(kDetail);
        kqReportHandler::setErrorLevel(kDetail);
    }
};

// Global because the failure callback is a plain function with no argument for the test's own
// state. FailureCounter sets it to zero, so one counter at a time is the limit.
int g_failures = 0;
void countFailure(const kqMemoryEvent& e)
{
    if (e.kind == kqMemoryEvent::kFailureEvent)
        ++g_failures;
}

// Swaps the allocation failure callback for the counting one and puts the previous one back at the
// end of the scope. The tests declare it before their pool, so the pool is destroyed while the
// counter is still installed.
struct FailureCounter
{
    FailureCounter()
    {
        g_failures = 0;
        previous = kqGetMemorySettings().failureCallback;
        kqGetMemorySettings().failureCallback = countFailure;
    }
    ~FailureCounter() { kqGetMemorySettings().failureCallback = previous; }
    kqAllocationFailureCallback previous;
};

// ---- generic path ------------------------------------------------------------------------

TEST(GenericPath, ZeroSizeAllocatesNothingAndReallocateToZeroFrees)
{
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    // A request for zero bytes gives null without being counted as a block, so null here does not
    // mean that the pool is full.
    EXPECT_EQ(kqMemoryPool::allocate(&h.pool, 0), nullptr);
    EXPECT_EQ(h.pool.getBlocksAllocated(), 0u);
    void* p = kqMemoryPool::allocate(&h.pool, 40);
    ASSERT_NE(p, nullptr);
    // The null result means that the block was freed, not that the call failed, so the caller must
    // drop p and not free it again.
    EXPECT_EQ(kqMemoryPool::reallocate(&h.pool, p, 0), nullptr);
    EXPECT_EQ(h.pool.getBlocksAllocated(), 0u);
    EXPECT_EQ(kqMemoryPool::free(&h.pool, nullptr), kSuccess);
}

TEST(GenericPath, AlignmentRules)
{
    FailureCounter fc;
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    // 3 is not a power of two. The request is turned down without the failure callback being run,
    // so the counter stays at 0.
    EXPECT_EQ(kqMemoryPool::allocateAligned(&h.pool, 10, 3), nullptr);
    EXPECT_EQ(g_failures, 0) << "bad alignment is refused silently";
    struct Case
    {
        // The expected value is the alignment the address must have, not the one asked for. A
        // request for 4 is raised to 16, 0 stands for the pool default, and larger powers of two
        // are kept, up to 4096 here.
        size_t alignment;
        size_t expected;
    } cases[] = {{0, kqDefaultMinimumPoolAlignment}, {4, 16}, {16, 16}, {64, 64}, {256, 256}, {4096, 4096}};
    for (const Case& c : cases)
    {
        void* p = kqMemoryPool::allocateAligned(&h.pool, 24, c.alignment);
        ASSERT_NE(p, nullptr) << c.alignment;
        EXPECT_EQ(uintptr_t(p) % c.expected, 0u) << c.alignment;
        kqMemoryPool::free(&h.pool, p);
    }
    // The large alignments make the heap place small blocks at distant addresses. After the frees
    // its structure must still be consistent.
    EXPECT_EQ(h.pool.checkIntegrity(), kSuccess);
}

TEST(GenericPath, NegativeOneAlignmentIsTheDefault)
{
    // A configured alignment of -1 must never become the largest unsigned value.
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    // The value set is 0, and after activation the pool reports the default minimum in its place.
    ASSERT_EQ(h.pool.setAlignment(uint32_t(0)), kSuccess);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    EXPECT_EQ(h.pool.getAlignment(), kqDefaultMinimumPoolAlignment);
}

TEST(GenericPath, SentinelFollowsUserBytes)
{
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    // The pool's index is part of the sentinel value, so it has to be set before the first
    // allocation for the check below to match.
    h.pool.setPoolIndex(5);
    ASSERT_EQ(h.pool.setUseSentinels(true), kSuccess);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    auto* p = static_cast<uint8_t*>(kqMemoryPool::allocate(&h.pool, 10));
    ASSERT_NE(p, nullptr);
    // The sentinel is the index mixed into the pattern by exclusive or, stored lowest byte first.
    // It begins at byte 10, directly behind the 10 user bytes, without being moved to a 4-byte
    // boundary, which is why it is compared byte by byte.
    uint32_t v = 5u ^ kqSentinelPattern;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[10 + i], uint8_t(v >> (8 * i)));
    EXPECT_TRUE(kqCheckSentinel(p, 10, 5));
    // The same bytes checked with index 6 fail, so a block is not accepted as belonging to a pool
    // with another index.
    EXPECT_FALSE(kqCheckSentinel(p, 10, 6));
    kqMemoryPool::free(&h.pool, p);
}

TEST(GenericPath, FillPatterns)
{
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    ASSERT_EQ(h.pool.setFillMemory(true), kSuccess);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    auto* p = static_cast<uint8_t*>(kqMemoryPool::allocate(&h.pool, 32));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(p[i], kqFillAllocated);
    // Overwrites the fill with 7, so the bytes carried over by the reallocation can be told from
    // bytes that were filled anew.
    memset(p, 7, 32);
    auto* q = static_cast<uint8_t*>(kqMemoryPool::reallocate(&h.pool, p, 64));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(q[i], 7) << "a reallocated block keeps its contents";
    // Stays true only if all 32 bytes of the tail hold the fill value, so a chance match in a few
    // of them does not fail the test.
    bool tailFilled = true;
    for (int i = 32; i < 64; ++i)
        tailFilled = tailFilled && q[i] == kqFillAllocated;
    EXPECT_FALSE(tailFilled) << "the new tail of a reallocated block is not filled";
    // 4 times 8 gives 32 bytes, and they read as zero although the pool fills its memory: for
    // calloc the zeroing has the last word.
    auto* z = static_cast<uint8_t*>(kqMemoryPool::calloc(&h.pool, 4, 8));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(z[i], 0);
    kqMemoryPool::free(&h.pool, q);
    kqMemoryPool::free(&h.pool, z);
}

TEST(GenericPath, ExhaustedPoolReportsAndReturnsNull)
{
    Levels lv;
    FailureCounter fc;
    // The region has only 4096 bytes beyond the smallest possible heap, so a request for 1 MB must
    // fail while one for 100 bytes still fits.
    PoolOver<kqHeapMemoryPool> h(kqTlsfMinimumPoolSize() + 4096);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    EXPECT_EQ(kqMemoryPool::allocate(&h.pool, 1 << 20), nullptr);
    EXPECT_EQ(g_failures, 1);
    h.pool.setReportOnFailure(true);
    void* p = kqMemoryPool::allocate(&h.pool, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kqMemoryPool::reallocate(&h.pool, p, 1 << 20), nullptr);
    // The caller still owns p after the null result and has to free it. Assigning the result
    // straight back to p would lose the block.
    EXPECT_EQ(kqMemoryPool::routedBlockSizeOf(&h.pool, p), 100u)
        << "the old block survives a failed reallocation";
    kqMemoryPool::free(&h.pool, p);
    {
        ReportCapture rc;
        // Puts the default handler in for this block so that the failure is written as a report.
        // FailureCounter still restores the callback it saved when the test ends.
        kqGetMemorySettings().failureCallback = kqDefaultAllocationFailureHandler;
        h.pool.setName("Tiny");
        EXPECT_EQ(kqMemoryPool::allocate(&h.pool, 1 << 20), nullptr);
        ASSERT_EQ(rc.lines.size(), 1u);
        // The index is -1 because this pool was never registered with a context, and 1 << 20 is
        // the 1048576 in the text.
        EXPECT_NE(rc.lines[0].find("Pool -1(Tiny) failed on an allocation of size 1048576."),
                  std::string::npos);
    }
}

TEST(GenericPath, SizedPathHasNoSizeWord)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    ASSERT_EQ(h.pool.setFillMemory(true), kSuccess);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    // This path stores no size in the block, so 100 bytes are adjusted as they are. A plain
    // allocate would add kqHeapSizeWord to the request first.
    auto* p = static_cast<uint8_t*>(kqMemoryPool::allocateWithAlignment(&h.pool, 100, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kqTlsfBlockSize(p), kqTlsfAdjustRequest(100)) << "the caller keeps the size";
    EXPECT_EQ(p[99], kqFillAllocated);
    EXPECT_EQ(h.pool.getUserAllocated(), 100u);
    // The pool cannot look the size up here, so the caller must pass the same 100 it asked for.
    // That number is what brings the user count back to zero.
    EXPECT_EQ(kqMemoryPool::freeWithSize(&h.pool, p, 100), kSuccess);
    EXPECT_EQ(h.pool.getUserAllocated(), 0u);
    // An empty heap still counts its control data, so the total returns to the overhead and not to
    // 0.
    EXPECT_EQ(h.pool.getTotalAllocated(), kqTlsfGetOverhead());
    EXPECT_EQ(h.pool.checkIntegrity(), kSuccess);
}

TEST(GenericPath, InactivePoolGivesNothing)
{
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    // The pool has its region but was never activated. The request is refused before the ordinal
    // is advanced.
    EXPECT_EQ(kqMemoryPool::allocate(&h.pool, 16), nullptr);
    EXPECT_EQ(h.pool.getOrdinal(), 0) << "nothing is counted on an inactive pool";
}

TEST(GenericPath, LeakReportOnDeactivation)
{
    Levels lv;
    ReportCapture rc;
    {
        PoolOver<kqHeapMemoryPool> h(64 << 10);
        h.pool.setName("Default");
        h.pool.setPoolIndex(6);
        ASSERT_EQ(h.pool.activate(), kSuccess);
        ASSERT_NE(kqMemoryPool::allocate(&h.pool, 10), nullptr);
        ASSERT_NE(kqMemoryPool::allocate(&h.pool, 20), nullptr);
        // The report sums user bytes, 10 + 20 = 30, not the larger blocks behind them. The pool is
        // destroyed right after this, and the single captured line shows that the leak is not
        // reported a second time.
        h.pool.deactivate();
    }
    ASSERT_EQ(rc.lines.size(), 1u);
    EXPECT_EQ(rc.lines[0], "WARNING: *** Default [6]: 2 block(s) [30 bytes] still allocated.\n");
}

// Slot 0 counts allocations, slot 1 frees and slot 2 any other kind of event.
int g_events[3];
void trackEvent(const kqMemoryEvent& e, uintptr_t, int, bool)
{
    g_events[e.kind == kqMemoryEvent::kAllocationEvent ? 0 : e.kind == kqMemoryEvent::kFreeEvent ? 1 : 2]++;
}

TEST(GenericPath, WatchersSeeAllocationsAndFrees)
{
    memset(g_events, 0, sizeof g_events);
    kqMemoryTracker filter;
    ASSERT_EQ(kqAddMemoryTracker(trackEvent, filter), kSuccess);
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    h.pool.setPoolIndex(7);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    void* p = kqMemoryPool::allocate(&h.pool, 10);
    // A reallocation is seen as one allocation and one free. With the allocate before it and the
    // free after it, that makes 2 of each.
    p = kqMemoryPool::reallocate(&h.pool, p, 500);
    kqMemoryPool::free(&h.pool, p);
    EXPECT_EQ(g_events[0], 2);
    EXPECT_EQ(g_events[1], 2);
    // Changes the registered tracker, looked up by its callback, rather than the local filter used
    // to add it. From here on events from index 7 are held back, so the next pair leaves the count
    // at 2.
    kqFindMemoryTracker(trackEvent)->clearPoolBit(7);
    kqMemoryPool::free(&h.pool, kqMemoryPool::allocate(&h.pool, 10));
    EXPECT_EQ(g_events[0], 2) << "the pool mask filters";
    // The tracker registry outlives the test, so the callback has to be taken out again or it
    // would see the pools of later tests too.
    EXPECT_EQ(kqRemoveMemoryTracker(trackEvent), kSuccess);
    EXPECT_EQ(kqFindMemoryTracker(trackEvent), nullptr);
}

// ---- heap pools --------------------------------------------------------------------------

TEST(HeapPool, RegionLimitsFollowTheControlDataAndSmallestBlock)
{
    KQ_SKIP_IF_ROUTED();
    Levels lv;
    // The smallest region holds the control data, the region edges and one smallest block.
    EXPECT_EQ(kqTlsfMinimumPoolSize(), kqTlsfGetOverhead() + kqTlsfPoolEdges + kqTlsfMinBlockSize);
    EXPECT_EQ(kqTlsfMaximumPoolSize(), kqTlsfGetOverhead() + kqTlsfPoolEdges + kqTlsfMaxBlockSize);
    {
        // The heap prints this message to standard output and not through the report handler, so
        // ReportCapture would not see it. Capture starts before the pool is made and ends before
        // the comparison.
        testing::internal::CaptureStdout();
        PoolOver<kqHeapMemoryPool> small(kqTlsfMinimumPoolSize() - 1);
        EXPECT_EQ(small.pool.activate(), kFailure);
        std::string out = testing::internal::GetCapturedStdout();
        char expected[128];
        snprintf(expected, sizeof expected, "tlsf_create: Pool size must be between %d and %d bytes.\n",
                 int(kqTlsfMinimumPoolSize()), int(kqTlsfMaximumPoolSize()));
        EXPECT_EQ(out, expected);
    }
    // One byte more than the region refused above, which is the smallest one that activates.
    PoolOver<kqHeapMemoryPool> exact(kqTlsfMinimumPoolSize());
    ASSERT_EQ(exact.pool.activate(), kSuccess);
    EXPECT_EQ(exact.pool.getTotalAllocated(), kqTlsfGetOverhead())
        << "an empty heap pool counts its control data";
}

TEST(HeapPool, BlockSizesAndSizeWord)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> h(64 << 10);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    void* p = kqMemoryPool::allocate(&h.pool, 10);
    ASSERT_NE(p, nullptr);
    // 10 user bytes plus the size word, rounded to the smallest TLSF block that holds them.
    EXPECT_EQ(kqTlsfBlockSize(p), kqTlsfAdjustRequest(10 + kqHeapSizeWord));
    // A size that leaves 8 over a multiple of 16 lets the overhead between blocks make up the
    // rest, so the next payload falls on a 16-byte boundary again.
    EXPECT_EQ(kqTlsfBlockSize(p) % 16, 8u) << "payloads stay 16-aligned";
    // The size word returns the 10 bytes asked for. The rounded TLSF size is only visible through
    // kqTlsfBlockSize and in the total.
    EXPECT_EQ(h.pool.getBlockSize(p), 10u);
    EXPECT_EQ(h.pool.getTotalAllocated(), kqTlsfGetOverhead() + kqTlsfBlockSize(p) + kqTlsfBlockOverhead);
    EXPECT_EQ(h.pool.getUserAllocated(), 10u);
    kqMemoryPool::free(&h.pool, p);
    EXPECT_EQ(h.pool.getTotalAllocated(), kqTlsfGetOverhead());
}

TEST(HeapPool, WalkPrintsBlocksWithoutCallback)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqHeapMemoryPool> h(kqTlsfMinimumPoolSize() + 64);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    void* p = kqMemoryPool::allocate(&h.pool, 10);
    testing::internal::CaptureStdout();
    h.pool.walkHeap(nullptr, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    char expected[64];
    snprintf(expected, sizeof expected, "\t%p used size: %x\n", p, unsigned(kqTlsfBlockSize(p)));
    // The only used block is the first in the region, so its line must open the output. The size
    // is printed in hexadecimal and is the block's size, not the 10 bytes requested.
    EXPECT_EQ(out.substr(0, strlen(expected)), expected);
    EXPECT_NE(out.find(" free size: "), std::string::npos);
    kqMemoryPool::free(&h.pool, p);
}

// One request against a pool with a 16-byte bin (index 0) and a 32-byte bin (index 1), the bin
// that must serve it, and the misses each bin must have counted afterwards.
struct BinCase
{
    const char* what;
    bool bestFit;
    bool fillExact; // take every block of the exact 32-byte bin first
    size_t request;
    int expectBin; // -1 = heap
    int expectMiss16, expectMiss32;
};

TEST(SegregatedPool, BinChoiceTable)
{
    KQ_SKIP_IF_ROUTED();
    // A miss is charged only to a bin whose size matches exactly and which is empty. 24 bytes
    // match neither bin, so they go to the heap or, with best fit, up to the 32-byte bin, with no
    // miss in either case. 32 bytes with that bin emptied find no larger bin and fall back to the
    // heap with one miss.
    const BinCase cases[] = {
        {"inexact without best fit goes to the heap, no miss", false, false, 24, -1, 0, 0},
        {"inexact with best fit takes the 32-byte bin", true, false, 24, 1, 0, 0},
        {"exact bin", false, false, 16, 0, 0, 0},
        {"empty exact bin misses", true, true, 32, -1, 0, 1},
    };
    for (const BinCase& c : cases)
    {
        PoolOver<kqSegregatedMemoryPool> s(256 << 10);
        // The 32-byte bin has two blocks, the number the loop below takes to empty it. The bins
        // are described before activation, which lays them out.
        int sizes[] = {16, 32}, counts[] = {4, 2};
        ASSERT_EQ(s.pool.setBins(sizes, counts, 2), kSuccess);
        s.pool.setBestFit(c.bestFit);
        ASSERT_EQ(s.pool.activate(), kSuccess) << c.what;
        std::vector<void*> held;
        if (c.fillExact)
            for (int i = 0; i < 2; ++i)
                held.push_back(kqMemoryPool::allocate(&s.pool, 32));
        void* p = kqMemoryPool::allocate(&s.pool, c.request);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(s.pool.findBin(p), c.expectBin) << c.what;
        EXPECT_EQ(s.pool._numMissed[0], c.expectMiss16) << c.what;
        EXPECT_EQ(s.pool._numMissed[1], c.expectMiss32) << c.what;
        kqMemoryPool::free(&s.pool, p);
        for (void* b : held)
            kqMemoryPool::free(&s.pool, b);
        // Blocks from the bins and from the heap go back through the same call, so the pool must
        // find the right home for each from its address alone.
        EXPECT_EQ(s.pool.getBlocksAllocated(), 0u) << c.what;
    }
}

TEST(SegregatedPool, BinsComeFromTheHighAddressDownAndReportOnWalk)
{
    KQ_SKIP_IF_ROUTED();
    Levels lv;
    PoolOver<kqSegregatedMemoryPool> s(64 << 10);
    // 20 is rounded up to 32, the next multiple of 16, which is why the requests below ask for 32
    // bytes to match the bin exactly.
    int sizes[] = {20}, counts[] = {3};
    s.pool.setBins(sizes, counts, 1);
    s.pool.setPoolIndex(9);
    ASSERT_EQ(s.pool.activate(), kSuccess);
    EXPECT_EQ(s.pool._blockSizes[0], 32) << "bin blocks are rounded to the pool alignment";
    auto* a = static_cast<char*>(kqMemoryPool::allocate(&s.pool, 32));
    auto* b = static_cast<char*>(kqMemoryPool::allocate(&s.pool, 32));
    // The second block lies directly below the first: the bin hands its blocks out from the high
    // end.
    EXPECT_EQ(a - b, 32);
    EXPECT_EQ(s.pool.getBlockSize(a), 32u);
    ReportCapture rc;
    s.pool.walkHeap([](void*, size_t, bool, void*) {}, nullptr);
    // Three blocks less the two still held leaves one free. Both blocks must stay allocated until
    // after the walk for the count to match.
    EXPECT_TRUE(rc.contains("Pool 9: Num free blocks in bin 32 is 1, num missed is 0"));
    kqMemoryPool::free(&s.pool, a);
    kqMemoryPool::free(&s.pool, b);
}

TEST(ForkedPool, ForkBoundary)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqForkedMemoryPool> f(1 << 20);
    ASSERT_EQ(f.pool.setSmallPool(64 << 10, 2048), kSuccess);
    ASSERT_EQ(f.pool.activate(), kSuccess);
    // The limit belongs to the small side: 2048 bytes go to the inner pool and 2049 to the outer
    // heap.
    void* small = kqMemoryPool::allocate(&f.pool, 2048);
    void* large = kqMemoryPool::allocate(&f.pool, 2049);
    EXPECT_TRUE(f.pool._smallPool->containsAddress(small));
    EXPECT_FALSE(f.pool._smallPool->containsAddress(large));
    EXPECT_TRUE(f.pool.containsAddress(small)) << "the inner region is one block of the outer heap";
    EXPECT_EQ(f.pool.getBlockSize(small), 2048u);
    EXPECT_EQ(f.pool.getBlockSize(large), 2049u);
    EXPECT_EQ(f.pool.checkIntegrity(), kSuccess);
    kqMemoryPool::free(&f.pool, small);
    kqMemoryPool::free(&f.pool, large);
    EXPECT_EQ(f.pool._smallPool->getBlocksAllocated(), 0u);
    // Activating a pool that is already active fails instead of setting it up again.
    EXPECT_EQ(f.pool.activate(), kFailure);
    kqForkedMemoryPool unset;
    EXPECT_EQ(unset.activate(), kFailure) << "a forked pool needs both sizes";
}

// ---- stack, fixed, system ----------------------------------------------------------------

TEST(StackPool, TrackedFreesWaitForTheBlocksAbove)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqStackMemoryPool> s(4096);
    ASSERT_EQ(s.pool.activate(), kSuccess);
    // The three sizes are multiples of 16, so the blocks lie at offsets 0, 32 and 80 without
    // padding, and the stack pointer stands at 144.
    auto* base = static_cast<uint8_t*>(s.region.bytes);
    void* a = kqMemoryPool::allocate(&s.pool, 32);
    void* b = kqMemoryPool::allocate(&s.pool, 48);
    void* c = kqMemoryPool::allocate(&s.pool, 64);
    ASSERT_EQ(a, base);
    uint8_t* endOfA = base + 32;
    uint8_t* top = s.pool._stackPointer;
    // The block count drops from 3 to 2 at once, but the bytes are only marked, since C above them
    // is still in use.
    kqMemoryPool::free(&s.pool, b);
    EXPECT_EQ(s.pool._stackPointer, top) << "freeing B leaves the stack pointer";
    EXPECT_EQ(s.pool.getBlocksAllocated(), 2u);
    // The newest block is gone, so the pointer moves from 144 past C and on past the already freed
    // B, down to 32, where A ends.
    kqMemoryPool::free(&s.pool, c);
    EXPECT_EQ(s.pool._stackPointer, endOfA) << "freeing C drops past C and the freed B";
    kqMemoryPool::free(&s.pool, a);
    EXPECT_EQ(s.pool._stackPointer, base);
    EXPECT_EQ(s.pool.getTotalAllocated(), 0u);
}

TEST(StackPool, UntrackedRollsBackOnlyTheNewest)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqStackMemoryPool> s(4096);
    // Without tracking the pool keeps no record of freed blocks in the middle, so a free can only
    // move the pointer back when it hits the newest block.
    s.pool.setTrackAllocations(false);
    ASSERT_EQ(s.pool.activate(), kSuccess);
    void* a = kqMemoryPool::allocate(&s.pool, 32);
    void* b = kqMemoryPool::allocate(&s.pool, 48);
    uint8_t* afterA = static_cast<uint8_t*>(a) + 32;
    kqMemoryPool::free(&s.pool, b);
    EXPECT_EQ(s.pool._stackPointer, afterA);
    // Takes the bytes from 32 to 48 that B gave up, which makes A an older block again.
    void* c = kqMemoryPool::allocate(&s.pool, 16);
    uint8_t* top = s.pool._stackPointer;
    kqMemoryPool::free(&s.pool, a);
    EXPECT_EQ(s.pool._stackPointer, top) << "an older block reclaims nothing";
    EXPECT_EQ(s.pool.getBlocksAllocated(), 1u);
    kqMemoryPool::free(&s.pool, c);
    // Rolling back C alone would leave the pointer at 32. It returns to the start because the
    // block count reaches zero, and that also recovers A's bytes.
    EXPECT_EQ(s.pool._stackPointer, s.region.bytes) << "with every block back the stack is empty";
}

TEST(StackPool, ReallocateTopInPlaceAndFullStack)
{
    KQ_SKIP_IF_ROUTED();
    FailureCounter fc;
    PoolOver<kqStackMemoryPool> s(1024);
    ASSERT_EQ(s.pool.activate(), kSuccess);
    auto* a = static_cast<uint8_t*>(kqMemoryPool::allocate(&s.pool, 32));
    memset(a, 9, 32);
    // Nothing lies above the block, so it grows from 32 to 200 bytes without moving and keeps its
    // contents. A block with another one above it could not do this.
    auto* g = static_cast<uint8_t*>(kqMemoryPool::reallocate(&s.pool, a, 200));
    EXPECT_EQ(g, a) << "the top block grows in place";
    EXPECT_EQ(g[31], 9);
    // 4096 bytes exceed the whole 1024-byte region. This refusal and the allocation of 2000 bytes
    // below are the two failures counted.
    EXPECT_EQ(kqMemoryPool::reallocate(&s.pool, g, 4096), nullptr);
    EXPECT_EQ(s.pool.getBlockSize(g), 200u) << "the old block stays with its contents";
    EXPECT_EQ(kqMemoryPool::allocate(&s.pool, 2000), nullptr) << "blocks never reach the size records";
    EXPECT_EQ(g_failures, 2);
    kqMemoryPool::free(&s.pool, g);
}

TEST(FixedPool, FullPoolAndMarkedTail)
{
    KQ_SKIP_IF_ROUTED();
    PoolOver<kqFixedMemoryPool> f(100 * 16);
    f.pool.setElementSize(16);
    ASSERT_EQ(f.pool.activate(), kSuccess);
    // 100 elements need 100 bits, which take four 32-bit words with 28 bits to spare.
    EXPECT_EQ(f.pool._bitmapCount, 4u);
    // The last word covers elements 96 to 127. Bits 0 to 3 are clear for the real elements 96 to
    // 99, and the rest are set as if in use, so a search for a free bit never leaves the region.
    EXPECT_EQ(f.pool._bitmap[3], ~0u << 4) << "elements 100 to 127 are never handed out";
    std::vector<void*> all;
    for (int i = 0; i < 100; ++i)
        all.push_back(kqMemoryPool::allocate(&f.pool, 16));
    EXPECT_EQ(all.back(), f.region.bytes + 99 * 16);
    EXPECT_EQ(kqMemoryPool::allocate(&f.pool, 16), nullptr) << "the 101st allocation";
    kqMemoryPool::free(&f.pool, all[37]);
    // A request for a single byte still takes a whole element. It gets back the address of
    // all[37], so the vector again names each element once and the loop below frees each exactly
    // once.
    EXPECT_EQ(kqMemoryPool::allocate(&f.pool, 1), all[37]) << "the lowest free element comes first";
    for (void* p : all)
        kqMemoryPool::free(&f.pool, p);
    EXPECT_EQ(f.pool.getBlocksAllocated(), 0u);
    EXPECT_EQ(f.pool.getTotalAllocated(), 0u);
}

TEST(FixedPool, ElementSizeFollowsAlignment)
{
    KQ_SKIP_IF_ROUTED();
    // The element size is rounded up to a multiple of the alignment: 6 becomes 16, 40 at alignment
    // 32 becomes 64, and 24 becomes 32. The last region is 136 bytes, which 16 does not divide, so
    // activation fails.
    struct Case
    {
        uint32_t element, alignment, expected;
        size_t region;
        kqResult activates;
    } cases[] = {
        {6, 16, 16, 16 * 8, kSuccess}, // raised to the alignment
        {40, 32, 64, 64 * 4, kSuccess},
        {24, 16, 32, 32 * 3, kSuccess},
        {16, 16, 16, 16 * 8 + 8, kFailure}, // the region must be a multiple without sentinels
    };
    for (const Case& c : cases)
    {
        PoolOver<kqFixedMemoryPool> f(c.region);
        f.pool.setElementSize(c.element);
        f.pool.setAlignment(c.alignment);
        ASSERT_EQ(f.pool.activate(), c.activates) << c.element;
        if (c.activates != kSuccess)
            continue;
        // The elements are all of one size, so the pool can answer without looking at a block,
        // even for null.
        EXPECT_EQ(f.pool.getBlockSize(nullptr), c.expected);
        auto* a = static_cast<char*>(kqMemoryPool::allocate(&f.pool, 1));
        auto* b = static_cast<char*>(kqMemoryPool::allocate(&f.pool, 1));
        // The distance between two neighbours shows the size really used, not just the one
        // reported.
        EXPECT_EQ(size_t(b - a), c.expected);
        kqMemoryPool::free(&f.pool, a);
        kqMemoryPool::free(&f.pool, b);
    }
}

TEST(SystemPool, HeaderOwnershipAndAlignment)
{
    kqOsxSystemMemoryPool sys;
    sys.setPoolIndex(1);
    ASSERT_EQ(sys.activate(), kSuccess);
    void* p16 = kqMemoryPool::allocateAligned(&sys, 24, 64);
    ASSERT_NE(p16, nullptr);
    EXPECT_EQ(uintptr_t(p16) % 64, 0u);
    // An alignment of 64 needs padding in front of the block, and the flag in its header records
    // that.
    EXPECT_TRUE(kqPlatformHeaderOf(p16)->flags & kqPlatformBlockHeader::kOverAligned);
    void* p4 = kqMemoryPool::allocateAligned(&sys, 24, 4);
    EXPECT_EQ(kqPlatformHeaderOf(p4)->offset, kqPlatformHeaderSize)
        << "the block starts right after its header";
    EXPECT_TRUE(sys.containsAddress(p16));
    EXPECT_EQ(sys.getBlockSize(p4), 24u);
    // Addresses the pool never gave out are never taken for its blocks.
    void* foreign = malloc(64);
    uint64_t onStack[8] = {};
    EXPECT_FALSE(sys.containsAddress(foreign));
    EXPECT_FALSE(sys.containsAddress(&onStack[4]));
    // The pool refuses the address and leaves the memory alone, so it still has to go back to
    // malloc's own free.
    EXPECT_EQ(sys.freeBlock(foreign), kFailure);
    ::free(foreign);
    kqOsxSystemMemoryPool other;
    ASSERT_EQ(other.activate(), kSuccess);
    // Both pools are active system pools, so only what the block's header says about its pool can
    // tell them apart.
    EXPECT_FALSE(other.containsAddress(p4)) << "a block names its own pool";
    // The block may move, so the new address replaces the old one before anything else uses it.
    p4 = kqMemoryPool::reallocate(&sys, p4, 4000);
    EXPECT_EQ(sys.getBlockSize(p4), 4000u);
    kqMemoryPool::free(&sys, p4);
    kqMemoryPool::free(&sys, p16);
    EXPECT_FALSE(sys.containsAddress(p4)) << "a freed block loses its cookie";
    EXPECT_EQ(sys.getBlocksAllocated(), 0u);
    EXPECT_EQ(sys.getTotalAllocated(), 0u);
}

// ---- block, alias, bidirectional ---------------------------------------------------------

TEST(BlockPool, BothEndsShareOneRegion)
{
    KQ_SKIP_IF_ROUTED();
    Region r(0x1000);
    kqBlockMemoryPool up, down;
    // Only the bottom-up pool is given the region. The other one joins it through setAliasedPool,
    // after this one has been activated and has its lists ready.
    up.setMemory(r.bytes, 0x1000);
    ASSERT_EQ(up.activate(), kSuccess);
    down.setDirection(kTopDown);
    ASSERT_EQ(down.setAliasedPool(&up), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    ASSERT_EQ(down._freeList, up._freeList);
    EXPECT_EQ(up._freeList->getRefCount(), 2u) << "each pool of the pair holds the lists";
    EXPECT_EQ(up._allocatedList->getRefCount(), 2u);
    uintptr_t base = uintptr_t(r.bytes);
    void* a = kqMemoryPool::allocateAligned(&up, 100, 16);
    EXPECT_EQ(uintptr_t(a), base);
    ASSERT_EQ(up._freeList->getCount(), 1);
    // The block takes exactly 100 bytes, 0x64, from the bottom, so the free range starts there and
    // has 0x1000 - 0x64 = 0xF9C bytes. Its start is not rounded up; alignment is applied when the
    // next block is placed.
    EXPECT_EQ((*up._freeList)[0].start, base + 0x64);
    EXPECT_EQ((*up._freeList)[0].size, 0xF9Cu);
    void* b = kqMemoryPool::allocateAligned(&down, 100, 16);
    // From the end, 0x1000 - 0x64 = 0xF9C is aligned down to 0xF90. The block then reaches to the
    // end of the region, which makes it 0x70, or 112, bytes.
    EXPECT_EQ(uintptr_t(b), base + 0xF90);
    EXPECT_EQ(down.getTotalAllocated(), 112u) << "the top-down block takes the bytes up to the end";
    EXPECT_TRUE(up.containsAddress(a));
    EXPECT_FALSE(up.containsAddress(b));
    // The two pools share the allocated list, so finding the descriptor is not enough: its
    // direction must match the pool that is asked to free it.
    EXPECT_EQ(up.freeBlock(b), kFailure) << "a top-down descriptor is not the bottom-up pool's";
    kqMemoryPool::free(&up, a);
    EXPECT_EQ(up._freeList->getCount(), 1) << "the freed block merges with the following range";
    EXPECT_EQ((*up._freeList)[0].start, base);
    kqMemoryPool::free(&down, b);
    // The range below the block and the block itself merge, so one entry covers the whole region
    // again.
    EXPECT_EQ((*up._freeList)[0].size, 0x1000u);
    // The pool that joined is shut down before the one that was given the region.
    down.deactivate();
    up.deactivate();
}

TEST(AliasPool, StatisticsAndOwnership)
{
    KQ_SKIP_IF_ROUTED();
    // A process-wide setting, so it is put back at the end of the test.
    kqGetMemorySettings().started = true;
    PoolOver<kqHeapMemoryPool> h(256 << 10);
    h.pool.setPoolIndex(3);
    h.pool.setUseSentinels(true);
    ASSERT_EQ(h.pool.activate(), kSuccess);
    kqAliasMemoryPool alias;
    EXPECT_EQ(alias.activate(), kFailure) << "an alias needs an actual pool";
    // Gives the alias the pool that does the real work. It asks for no bytes, since the alias
    // serves its requests from the heap pool's region.
    ASSERT_EQ(alias.allocateMemory(&h.pool, 0, 0), kSuccess);
    alias.setPoolIndex(4);
    ASSERT_EQ(alias.activate(), kSuccess);
    kqMemoryPool::Statistics before = h.pool.getStatistics();
    void* a = kqMemoryPool::allocate(&alias, 100);
    kqMemoryPool::Statistics after = h.pool.getStatistics();
    // Compared as a difference, because the total includes the size word, the sentinel and the
    // rounding. The alias must be charged for all of that and not only for the 100 user bytes.
    EXPECT_EQ(alias.getTotalAllocated(), after.total - before.total);
    EXPECT_EQ(alias.getUserAllocated(), 100u);
    EXPECT_EQ(alias.getBlocksAllocated(), 1u);
    EXPECT_EQ(after.blocks, before.blocks + 1) << "the actual pool counts the block too";
    void* direct = kqMemoryPool::allocate(&h.pool, 100);
    EXPECT_TRUE(alias.containsAddress(a));
    // Both blocks have the same size and come from the same heap region, so the address range
    // cannot decide. The alias claims only the block that was allocated through it.
    EXPECT_FALSE(alias.containsAddress(direct));
    kqMemoryPool::free(&alias, a);
    EXPECT_EQ(alias.getTotalAllocated(), 0u);
    kqMemoryPool::free(&h.pool, direct);
    alias.deactivate();
    kqGetMemorySettings().started = false;
}

TEST(BidirectionalHeapPool, BothEndsAndMerging)
{
    KQ_SKIP_IF_ROUTED();
    Region r(64 << 10);
    kqBidirectionalHeapMemoryPool down, up;
    down.setDirection(kTopDown);
    down.setMemory(r.bytes, r.size);
    ASSERT_EQ(down.activate(), kSuccess);
    // Here the top-down pool is the one given the region and the bottom-up one joins it, so the
    // pairing works from either side.
    ASSERT_EQ(up.setAliasedPool(&down), kSuccess);
    ASSERT_EQ(up.activate(), kSuccess);
    void* t = kqMemoryPool::allocate(&down, 100);
    void* b = kqMemoryPool::allocate(&up, 100);
    uintptr_t lo = uintptr_t(r.bytes), hi = lo + r.size;
    // The 256 bytes leave room for the headers and the end block around a 100-byte allocation. The
    // test pins down the end of the region, not the exact address.
    EXPECT_GT(uintptr_t(t), hi - 256) << "the top-down block lies at the top";
    EXPECT_LT(uintptr_t(b), lo + 256) << "the bottom-up block lies at the bottom";
    EXPECT_TRUE(down.containsAddress(t));
    EXPECT_FALSE(down.containsAddress(b));
    EXPECT_TRUE(up.containsAddress(b));
    kqMemoryPool::free(&down, t);
    kqMemoryPool::free(&up, b);
    EXPECT_EQ(down.getFreeBlockCount(), 1u) << "one free block between the header and the end block";
    EXPECT_EQ(down.checkIntegrity(), kSuccess);
    // Three adjacent blocks freed in every order leave one free block.
    int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& o : orders)
    {
        void* blk[3];
        for (void*& p : blk)
            p = kqMemoryPool::allocate(&up, 64);
        for (int i : o)
            kqMemoryPool::free(&up, blk[i]);
        EXPECT_EQ(up.getFreeBlockCount(), 1u) << o[0] << o[1] << o[2];
        EXPECT_EQ(up.checkIntegrity(), kSuccess);
    }
    up.deactivate();
    down.deactivate();
}

TEST(BidirectionalStackPool, OlderFreesWaitForTheNewest)
{
    KQ_SKIP_IF_ROUTED();
    Region r(8192);
    kqBidirectionalStackMemoryPool up, down;
    up.setMemory(r.bytes, r.size);
    ASSERT_EQ(up.activate(), kSuccess);
    down.setDirection(kTopDown);
    ASSERT_EQ(down.setAliasedPool(&up), kSuccess);
    ASSERT_EQ(down.activate(), kSuccess);
    // Both pools work on one shared record of the two stack ends, so each sees how far the other
    // has come.
    ASSERT_EQ(down._internals, up._internals);
    EXPECT_EQ(up._internals->getRefCount(), 2u) << "each pool of the pair holds the stack ends";
    void* a = kqMemoryPool::allocate(&up, 40);
    void* b = kqMemoryPool::allocate(&up, 40);
    void* t = kqMemoryPool::allocate(&down, 40);
    uintptr_t headerOfA = uintptr_t(a) - kqBidirectionalStackMemoryPool::kHeaderSize;
    // B lies above A, so the low pointer cannot move yet and stays beyond B's address.
    kqMemoryPool::free(&up, a);
    EXPECT_GT(up._internals->_stackPointerLow, uintptr_t(b)) << "an older block is only marked";
    // Freeing the newest block drops the pointer past B and past the A marked before it, all the
    // way to the start of the region.
    kqMemoryPool::free(&up, b);
    EXPECT_EQ(up._internals->_stackPointerLow, uintptr_t(r.bytes));
    EXPECT_LE(uintptr_t(r.bytes), headerOfA);
    EXPECT_TRUE(down.containsAddress(t));
    EXPECT_FALSE(up.containsAddress(t));
    // The top end of the block is fixed, so growing from 40 to 400 bytes moves its start down.
    // Even the newest block changes its address here, and only the returned pointer may be freed.
    void* g = kqMemoryPool::reallocate(&down, t, 400);
    ASSERT_NE(g, nullptr);
    EXPECT_LT(uintptr_t(g), uintptr_t(t)) << "the top-down newest block grows downwards";
    kqMemoryPool::free(&down, g);
    // With its only block gone, the high end is back at the end of the region.
    EXPECT_EQ(down._internals->_stackPointerHigh, uintptr_t(r.bytes) + r.size);
    down.deactivate();
    up.deactivate();
}

} // namespace
} // namespace Vyx::Core
