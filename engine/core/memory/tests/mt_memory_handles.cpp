// Eight threads lock, unlock, read and move memory handles at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/memory/jqAtomicHeap.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{

constexpr int kHandles = 16;
constexpr int kThreads = 8;
// 8 bytes of counter and 248 bytes of id.
constexpr size_t kBlock = 256;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 4000;
#else
constexpr int kRounds = 20000;
#endif

// Block layout: word 0 counts exclusive updates, the rest holds the handle's id.
bool idIntact(const uint8_t* p, int id)
{
    // Starts behind the counter word, which changes with each exclusive update.
    for (size_t i = 8; i < kBlock; ++i)
        if (p[i] != uint8_t(id))
            return false;
    return true;
}

TEST(MemoryHandleStress, LockUnlockMoveFromEightThreads)
{
    kqMemoryHandleContext::setSpinCount(1000);
    std::vector<kqMemoryHandle> handles(kHandles);
    // The count each block's word 0 should hold, kept outside the block so that a lost update or a
    // bad copy shows up as a difference.
    std::atomic<uint64_t> expected[kHandles];
    for (int i = 0; i < kHandles; ++i)
    {
        auto* p = static_cast<uint8_t*>(kqDefaultAllocate(kBlock));
        // Fills the whole block with the id, then clears word 0 for the counter.
        memset(p, i, kBlock);
        *reinterpret_cast<uint64_t*>(p) = 0;
        handles[i].setMemory(kqMemoryBlockRef::make(p, kBlock, 16), true);
        expected[i] = 0;
    }
    std::atomic<int> errors{0}, moves{0}, updates{0};
    auto worker = [&](int t)
    {
        // A fixed seed per thread (1 for thread 0, 7920 for thread 1) repeats each thread's
        // choices from run to run; only the interleaving varies.
        std::mt19937 rng(uint32_t(t) * 7919u + 1);
        for (int round = 0; round < kRounds; ++round)
        {
            int i = int(rng() % kHandles);
            kqMemoryHandle h = handles[i]; // a copy shares the record
            kqMemoryBlockRef m;
            // Half of the rounds read, a quarter update under the exclusive lock and a quarter
            // move the block.
            switch (rng() % 4)
            {
            case 0:
            case 1:
                // Several readers may hold the block at once; what they check is that no move
                // changes it under them.
                if (h.getMemory(&m) == kSuccess)
                {
                    if (!idIntact(static_cast<uint8_t*>(m.pointer), i))
                        ++errors;
                    h.releaseMemory();
                }
                break;
            case 2:
                if (h.lock(&m, true) == kSuccess)
                {
                    // The counter in the block is a plain integer, so only the exclusive lock
                    // protects it. Both counts change before unlock(): from 7 and 7 to 8 and 8,
                    // and the next holder must find them equal.
                    auto* counter = static_cast<uint64_t*>(m.pointer);
                    if (*counter != expected[i].load())
                        ++errors;
                    ++*counter;
                    ++expected[i];
                    ++updates;
                    h.unlock();
                }
                break;
            default:
            {
                // Allocated before the move begins, so the handle is not held during the
                // allocation; if the move is refused, the block is simply freed.
                auto* fresh = static_cast<uint8_t*>(kqDefaultAllocate(kBlock));
                kqMemoryBlockRef old;
                if (h.beginMove(&old, fresh) == kSuccess)
                {
                    memcpy(fresh, old.pointer, kBlock);
                    // Ids are 0 to 15, so 0xEE matches none of them and idIntact() fails for a
                    // reader still on the old block.
                    memset(old.pointer, 0xEE, kBlock); // stale readers would see this
                    // The move ends before the old block is freed, so the handle already refers to
                    // the new block by then.
                    h.endMove();
                    kqFreeMemory(old.pointer);
                    ++moves;
                }
                else
                    kqFreeMemory(fresh);
            }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    // Guards against a run in which every exclusive lock was refused and nothing was tested.
    EXPECT_GT(updates.load(), 0);
    for (int i = 0; i < kHandles; ++i)
    {
        kqMemoryBlockRef m;
        ASSERT_EQ(handles[i].lock(&m, false), kSuccess) << "every lock was given back";
        // The counter travels with the block in each move's memcpy, so it must equal the total of
        // updates however often the block moved.
        EXPECT_EQ(*static_cast<uint64_t*>(m.pointer), expected[i].load());
        EXPECT_TRUE(idIntact(static_cast<uint8_t*>(m.pointer), i));
        handles[i].unlock();
        EXPECT_EQ(handles[i].getRecord()->lockCount(), 0u);
    }
    // Drops the last references to the records, so none may remain in use.
    handles.clear();
    EXPECT_EQ(kqMemoryHandleContext::get()->getRecordsInUse(), 0u);
    kqMemoryHandleContext::setSpinCount(1);
}

TEST(AtomicHeapStress, EightThreadsAllocateAndFree)
{
    constexpr size_t kSize = 64 * 1024;
    test::Region r(kSize);
    jqAtomicHeap heap(r.bytes, kSize, 64);
    std::atomic<int> errors{0};
    auto worker = [&](int t)
    {
        std::mt19937 rng(uint32_t(t) + 17);
        std::vector<std::pair<uint8_t*, size_t>> mine;
        for (int round = 0; round < kRounds; ++round)
        {
            // Below 8 blocks a thread allocates or frees at random; at 8 it always frees. Sizes
            // run from 16 to 1015 bytes.
            if (mine.size() < 8 && rng() % 2)
            {
                size_t n = 16 + rng() % 1000;
                auto* p = static_cast<uint8_t*>(heap.Alloc(n, 16));
                // A null result is no error: the heap may be full for the moment, and the round
                // then does nothing.
                if (p)
                {
                    // The tags are 1 to 8, one per thread, so a block that overlaps another
                    // thread's shows a foreign byte when it is checked before the free.
                    memset(p, t + 1, n);
                    mine.emplace_back(p, n);
                }
            }
            else if (!mine.empty())
            {
                auto [p, n] = mine.back();
                mine.pop_back();
                for (size_t k = 0; k < n; ++k)
                    if (p[k] != uint8_t(t + 1))
                    {
                        ++errors;
                        break;
                    }
                heap.Free(p);
            }
        }
        // Gives back what the thread still holds, which the final count of 0 blocks depends on.
        for (auto& [p, n] : mine)
            heap.Free(p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0) << "two threads were given overlapping blocks";
    EXPECT_EQ(heap.getBlocksInUse(), 0u);
    // A request for the full 64 KiB fits only when no fragment is left over.
    EXPECT_NE(heap.Alloc(kSize, 4), nullptr) << "every block merged back into the whole heap";
}

} // namespace
} // namespace Vyx::Core
