// The buddy heap, chunk pools and streams, and memory handles (single thread).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory/jqAtomicHeap.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{

// A buddy heap over a test region is checked alone first, then as the source of chunks for pools
// and streams; the handle tests use blocks from the default allocator instead. Chunk pools and
// streams take whole heap blocks and return them on reset, which the heap's in-use count confirms.
// Handles share a record whose lock count holds off moves and exclusive locks while a block is in
// use.
TEST(AtomicHeap, SplitAndMerge)
{
    test::Region r(1024);
    jqAtomicHeap h;
    ASSERT_EQ(h.Init(r.bytes, 1024, 64), kSuccess);
    // The levels are 64, 128, 256, 512 and 1024 bytes, with level 0 the smallest.
    EXPECT_EQ(h.getLevelCount(), 5);
    // 100 bytes need a 128-byte block. Halving 1024 three times to reach it leaves the upper half
    // free at each step, which is index 1 on levels 3, 2 and 1.
    uint8_t* a = static_cast<uint8_t*>(h.Alloc(100, 4));
    EXPECT_EQ(a, r.bytes);
    EXPECT_TRUE(h.isBlockFree(1, 1)) << "the 128-byte block behind it";
    EXPECT_TRUE(h.isBlockFree(2, 1)) << "the 256-byte block behind that";
    EXPECT_TRUE(h.isBlockFree(3, 1)) << "the upper 512-byte half";
    uint8_t* b = static_cast<uint8_t*>(h.Alloc(100, 4));
    EXPECT_EQ(b, r.bytes + 128);
    // Use is counted in whole blocks: 2 x 128, not the 200 bytes asked for.
    EXPECT_EQ(h.getBytesInUse(), 256u);
    h.Free(a);
    h.Free(b);
    EXPECT_TRUE(h.isBlockFree(4, 0)) << "one free 1024-byte block again";
    EXPECT_FALSE(h.isBlockFree(3, 1));
    EXPECT_EQ(h.getBlocksInUse(), 0u);
}

TEST(AtomicHeap, SizesThatDoNotFillTheTopLevel)
{
    test::Region r(1536);
    jqAtomicHeap h;
    ASSERT_EQ(h.Init(r.bytes, 1536, 512), kSuccess);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(h.isBlockFree(0, i)) << i;
    EXPECT_FALSE(h.isBlockFree(0, 3));
    // 1536 bytes are free, but as three separate 512-byte blocks, so no 1024-byte block can be
    // handed out.
    EXPECT_EQ(h.Alloc(1024, 4), nullptr);
    EXPECT_EQ(h.Alloc(1537, 4), nullptr) << "above the total size";
    void* blocks[3];
    for (void*& p : blocks)
        EXPECT_NE(p = h.Alloc(512, 16), nullptr);
    EXPECT_EQ(h.Alloc(1, 1), nullptr) << "full";
    h.Free(r.bytes + 1536); // past the heap: ignored
    for (void* p : blocks)
        h.Free(p);
    EXPECT_EQ(h.getBlocksInUse(), 0u);
}

TEST(AtomicHeap, RefusesMoreThanElevenLevels)
{
    test::Region r(64 * 2048);
    jqAtomicHeap h;
    // 64 doubled ten times is 65536, which makes eleven levels; one byte more would need a
    // twelfth.
    EXPECT_EQ(h.Init(r.bytes, 64 * 1024, 64), kSuccess) << "minimum x 1024 is the largest heap";
    EXPECT_EQ(h.getLevelCount(), jqAtomicHeap::kMaxLevels);
    EXPECT_EQ(h.Init(r.bytes, 64 * 1024 + 1, 64), kFailure);
    // The failed second call also drops the heap that the first one had set up.
    EXPECT_EQ(h.Alloc(64, 4), nullptr) << "a refused heap hands out nothing";
}

TEST(ChunkPool, ChunksFollowTheHeapMinimum)
{
    test::Region r(1 << 16);
    jqAtomicHeap h(r.bytes, 1 << 16, 256);
    kqPtrMemoryPool pool;
    pool.init(&h, 100);
    EXPECT_EQ(pool._chunkSize, 256);
    void* a = pool.allocate(100, 16);
    void* b = pool.allocate(100, 16);
    // Each 100-byte request takes 112 bytes at alignment 16. Two use 224 of the chunk's 256, and
    // the 32 left are too few for this one.
    void* c = pool.allocate(100, 16);
    EXPECT_EQ(uintptr_t(a) % 16, 0u);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 112);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(pool.getMemoryAllocated(), 512u) << "the third request opened a second chunk";
    EXPECT_EQ(pool.allocate(300, 16), nullptr) << "a request must fit in one chunk";
    pool.reset();
    EXPECT_EQ(pool.getMemoryAllocated(), 0u);
    EXPECT_EQ(h.getBlocksInUse(), 0u);
}

TEST(ChunkPool, OutOfMemoryIsSharedWithTheOwner)
{
    test::Region r(512);
    jqAtomicHeap h(r.bytes, 512, 256);
    kqPtrMemoryPool owner, user;
    owner.init(&h, 256);
    user.init(&h, 256);
    user.share(&owner);
    // A 256-byte chunk has room for one 200-byte request, so two requests use up the 512-byte heap
    // and the third must fail.
    EXPECT_NE(user.allocate(200, 8), nullptr);
    EXPECT_NE(user.allocate(200, 8), nullptr);
    EXPECT_EQ(user.allocate(200, 8), nullptr);
    EXPECT_TRUE(user._outOfMemory);
    EXPECT_TRUE(owner._outOfMemory);
    EXPECT_EQ(owner._head, user._head);
    user.reset();
    EXPECT_FALSE(user._outOfMemory);
}

TEST(Stream, WriteReadAndHighWaterMarks)
{
    test::Region r(1 << 16);
    jqAtomicHeap h(r.bytes, 1 << 16, 128);
    kqStream s;
    s.init(&h, 128);
    uint8_t chunk[100];
    for (int i = 0; i < 2; ++i)
    {
        memset(chunk, i + 1, sizeof chunk);
        ASSERT_TRUE(s.write(chunk, 100));
    }
    memset(chunk, 3, 40);
    ASSERT_TRUE(s.write(chunk, 40));
    // 100 bytes and a header leave under 28 in a 128-byte chunk, so each of the three writes
    // opened its own.
    EXPECT_EQ(s.getMemoryAllocated(), 3u * 128);
    EXPECT_EQ(s.getMemoryUsed(), 2u * (100 + kqStream::kHeaderSize)) << "the chunk being written counts 0";
    uint8_t back[100];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(s.read(back, 100));
        EXPECT_EQ(back[99], i + 1);
    }
    ASSERT_TRUE(s.read(back, 40));
    EXPECT_EQ(back[0], 3);
    EXPECT_FALSE(s.read(back, 1));
    s.reset();
    // The high-water mark outlives the reset, unlike the chunks themselves.
    EXPECT_GE(s._memoryAllocatedHighWater, 3 * s._chunkSize);
    EXPECT_EQ(h.getBlocksInUse(), 0u);
}

TEST(MemoryHandle, SharedAccessesKeepTheirAddressAcrossAMove)
{
    void* block = kqDefaultAllocate(64);
    memset(block, 0x42, 64);
    kqMemoryHandle h(kqMemoryBlockRef::make(block, 64, 16), true);
    ASSERT_FALSE(h.isEmpty());
    EXPECT_EQ(h.getSize(), 64u);
    EXPECT_EQ(h.getAlignment(), 16u);
    EXPECT_TRUE(h.ownsMemory());
    kqMemoryBlockRef a, b;
    ASSERT_EQ(h.getMemory(&a), kSuccess);
    void* moved = kqDefaultAllocate(64);
    kqMemoryBlockRef old;
    EXPECT_EQ(h.beginMove(&old, moved), kFailure) << "a user holds the block";
    // The refused move must leave the record as it was: a second access still succeeds and sees
    // the old address.
    ASSERT_EQ(h.getMemory(&b), kSuccess);
    EXPECT_EQ(a.pointer, b.pointer);
    h.releaseMemory();
    h.releaseMemory();
    ASSERT_EQ(h.beginMove(&old, moved), kSuccess);
    EXPECT_EQ(old.pointer, block);
    // The caller copies the contents itself, between beginning and ending the move.
    memcpy(moved, old.pointer, 64);
    ASSERT_EQ(h.endMove(), kSuccess);
    // The handle now refers to the new block, so the old one is freed here.
    kqFreeMemory(block);
    kqMemoryBlockRef c;
    h.getMemory(&c);
    EXPECT_EQ(c.pointer, moved);
    EXPECT_EQ(static_cast<uint8_t*>(c.pointer)[63], 0x42);
    h.releaseMemory();
}

TEST(MemoryHandle, LabelsHoldUntilTheirGenerationMoves)
{
    kqMemoryHandleContext* ctx = kqMemoryHandleContext::get();
    int label = ctx->allocateLabel();
    int other = ctx->allocateLabel();
    ASSERT_GE(label, 0);
    void* block = kqDefaultAllocate(32);
    kqMemoryHandle h(kqMemoryBlockRef::make(block, 32, 4), true);
    kqMemoryBlockRef m;
    // No release follows an access with a label; advancing the label ends it.
    ASSERT_EQ(h.getMemoryWithLabel(&m, label), kSuccess);
    ASSERT_EQ(h.getMemoryWithLabel(&m, other), kSuccess);
    EXPECT_EQ(h.getRecord()->lockCount(), 1u) << "two labels raise the lock count by one";
    void* moved = kqDefaultAllocate(32);
    kqMemoryBlockRef old;
    EXPECT_EQ(h.beginMove(&old, moved), kFailure) << "the label is live";
    ctx->advanceLabel(other);
    ASSERT_EQ(h.beginMove(&old, moved), kSuccess);
    EXPECT_EQ(h.getRecord()->_label.load(), 0u);
    h.endMove();
    kqFreeMemory(block);
    ctx->freeLabel(label);
    ctx->freeLabel(other);
}

double g_slept[8];
int g_sleeps = 0;
// Stores the first eight sleep lengths and counts every call, so extra sleeps show up without
// writing past the array.
void recordSleep(double s)
{
    if (g_sleeps < 8)
        g_slept[g_sleeps] = s;
    ++g_sleeps;
}

TEST(MemoryHandle, ExclusiveLockAndBackOff)
{
    void* block = kqDefaultAllocate(16);
    kqMemoryHandle h(kqMemoryBlockRef::make(block, 16, 4), true);
    // The copy shares the record, so a lock taken through one handle shuts out the other.
    kqMemoryHandle copy = h;
    EXPECT_EQ(h.getRecord()->refCount(), 2u);
    kqMemoryBlockRef m;
    ASSERT_EQ(h.lock(&m, false), kSuccess);
    EXPECT_EQ(copy.lock(&m, false), kFailure);
    EXPECT_EQ(h.getRecord()->lockCount(), 1u) << "a failed try leaves the count";
    // A blocking lock sleeps 0, then 0.001, 0.003, 0.007 ... at most 1 s.
    g_sleeps = 0;
    // Being static, it can be used in the lambda below without a capture.
    static kqMemoryHandle* holder = &h; // the owner lets go during the fifth sleep
    kqMemoryHandleContext::setSleepFunction(
        [](double s)
        {
            // The count goes up first, so the unlock comes within the fifth sleep and the next try
            // succeeds.
            recordSleep(s);
            if (g_sleeps == 5)
                holder->unlock();
        });
    ASSERT_EQ(copy.lock(&m, true), kSuccess);
    kqMemoryHandleContext::setSleepFunction(nullptr);
    ASSERT_EQ(g_sleeps, 5);
    // Each wait is twice the last plus a millisecond: 2 x 0.003 + 0.001 = 0.007.
    double expected[] = {0, 0.001, 0.003, 0.007, 0.015};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(g_slept[i], expected[i]) << i;
    copy.unlock();
    EXPECT_EQ(h.getRecord()->lockCount(), 0u);
}

TEST(MemoryHandle, NotOwnedBlocksSurviveAndEmptyHandlesFail)
{
    auto* block = static_cast<uint8_t*>(kqDefaultAllocate(16));
    {
        kqMemoryHandle h(kqMemoryBlockRef::make(block, 16, 4), false);
    }
    block[0] = 1; // still allocated
    kqFreeMemory(block);
    kqMemoryHandle empty(kqMemoryBlockRef(), true);
    kqMemoryBlockRef m;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getMemory(&m), kFailure);
    // Even a blocking lock must fail at once here, since there is no block to wait for.
    EXPECT_EQ(empty.lock(&m, true), kFailure);
    EXPECT_EQ(empty.getSize(), 0u);
    // The empty handle is still in scope, so this also shows that it takes no record.
    EXPECT_EQ(kqMemoryHandleContext::get()->getRecordsInUse(), 0u);
}

} // namespace
} // namespace Vyx::Core
