// The context's lists grow while other threads look pools up: registrations from several
// threads past the table's first 128 slots, and more threads at once than the manager
// list's first 256 entries.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqTlsf.h"
#include "engine/core/memory/tests/support_pools.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqThreadManager.h"

namespace Vyx::Core
{
namespace
{

// Each thread's frame manager is a copy in the Static pool: room for a few hundred of them.
struct ContextListsConcurrency : test::ContextFixture
{
    // Gives each test a freshly started context with its own pool sizes; a fatal failure here
    // makes gtest skip the test body, so no test runs on a context that did not start.
    void SetUp() override
    {
        // Default-constructed parameters first, so that nothing set by an earlier test carries
        // over into this start.
        kqGetMemoryParameters() = kqMemoryParameters();
        kqGetMemoryParameters().defaultPoolSize = 2 << 20;
        kqGetMemoryParameters().staticPoolSize = 8 << 20;
        kqGetMemorySettings().started = true;
        ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
        ctx = kqMemoryContext::get();
    }
};

TEST_F(ContextListsConcurrency, RegistrationsGrowTheTableWhileOthersLookUp)
{
    // 4 registrars times 48 pools make 192 registrations, so the 128 first slots run out while the
    // readers are still looking pools up.
    constexpr int kRegistrars = 4, kPoolsEach = 48, kReaders = 2;
    struct Made
    {
        // Declared before the pool: members are destroyed in reverse order, so the pool goes while
        // the memory it manages still exists.
        std::unique_ptr<test::Region> region;
        std::unique_ptr<kqHeapMemoryPool> pool;
    };
    // Pool objects are made here, before the threads start.
    std::vector<std::vector<Made>> made(kRegistrars);
    for (auto& list : made)
        for (int i = 0; i < kPoolsEach; ++i)
        {
            list.push_back({std::make_unique<test::Region>(kqTlsfMinimumPoolSize()),
                            std::make_unique<kqHeapMemoryPool>()});
            // Only hands the memory over; the pool registers later, in activate() on a registrar
            // thread. The size is the smallest that kqTlsfCreate accepts.
            list.back().pool->setMemory(list.back().region->bytes, kqTlsfMinimumPoolSize());
        }
    std::atomic<int> errors{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back(
            [&]
            {
                // The Default pool's blocks keep their owner and the built-in indexes their
                // pools however the lists move.
                while (!done.load(std::memory_order_acquire))
                {
                    void* p = kqDefaultAllocate(48);
                    // Two lookups that must stay right during a growth: from an address to its
                    // owner, and from a fixed index (2, the Static pool) to its pool.
                    if (kqGetOwningMemoryPool(p) != kqGetMemoryPool(kqDefaultPoolId) ||
                        ctx->getMemoryPool(2) != ctx->getStaticPool())
                        ++errors;
                    kqFreeMemory(p);
                }
            });
    std::vector<std::thread> registrars;
    // t is captured by value because the loop changes it while earlier threads run; the locals
    // captured by reference outlive the threads, which are joined below.
    for (int t = 0; t < kRegistrars; ++t)
        registrars.emplace_back(
            [&, t]
            {
                for (Made& m : made[size_t(t)])
                {
                    if (m.pool->activate() != kSuccess)
                        ++errors;
                    void* p = kqMemoryPool::allocate(m.pool.get(), 16);
                    // The pool must be found by address as soon as activate() returns, even when
                    // another registrar is growing the lists at that moment.
                    if (kqGetOwningMemoryPool(p) != m.pool.get())
                        ++errors;
                    kqMemoryPool::free(m.pool.get(), p);
                }
            });
    for (std::thread& t : registrars)
        t.join();
    // Set only after the registrars are joined, so the readers keep looking up through the whole
    // run of registrations.
    done = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    // A set drops duplicates, so its size reaches 192 only if no two pools were given the same
    // index.
    std::set<int> indexes;
    for (const auto& list : made)
        for (const Made& m : list)
        {
            indexes.insert(m.pool->getPoolIndex());
            EXPECT_EQ(ctx->getMemoryPool(m.pool->getPoolIndex()), m.pool.get());
        }
    EXPECT_EQ(indexes.size(), size_t(kRegistrars * kPoolsEach)) << "every pool its own slot";
    EXPECT_GE(ctx->getPoolTableSize(), 192);
    // The pools are still active here; destroying them has to take them off the ordered list,
    // which the next count checks.
    made.clear();
    EXPECT_EQ(ctx->_orderedMemoryPoolList->getCount(), 5) << "the built-in pools and the Default pool";
}

TEST_F(ContextListsConcurrency, MoreThreadsAtOnceThanTheFirstManagerEntries)
{
    constexpr int kThreads = 300;
    std::atomic<int> entered{0}, errors{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId); // enters this thread
                void* p = kqDefaultAllocate(24);
                if (!def || !p || kqGetOwningMemoryPool(p) != def)
                    ++errors;
                // Counted after the allocation, so entered == 300 means that every thread is
                // already in the manager lists. Each then waits for release, which keeps all 300
                // alive at once.
                ++entered;
                while (!release.load(std::memory_order_acquire))
                    std::this_thread::yield();
                kqFreeMemory(p);
            });
    while (entered.load() < kThreads)
        std::this_thread::yield();
    // The 300 waiting threads plus the one running the test: 301.
    EXPECT_EQ(ctx->getFrameManagerCount(), kThreads + 1);
    // 301 managers do not fit into 256 entries, and a single doubling to 512 is enough. Threads
    // that met the full list together must not each grow it again.
    EXPECT_EQ(ctx->_frameManagerList->getCapacity(), 512) << "one growth, not one per waiting thread";
    // The manager list and the thread list have to grow together, to the same capacity.
    EXPECT_EQ(ctx->_frameManagerThreadList->getCapacity(), ctx->_frameManagerList->getCapacity());
    release = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    // Each thread leaves the lists as it ends, before its join returns, so only the test's own
    // thread remains.
    EXPECT_EQ(ctx->getFrameManagerCount(), 1);
}

// Engine objects made with `new` take Bootstrap blocks, from whichever thread makes them,
// while the table and the manager lists grow (their blocks are Bootstrap blocks too).
TEST_F(ContextListsConcurrency, PoolsMadeWithNewOnThreadsWhileThreadsComeAndGo)
{
    // Up to 4 * 40 = 160 pools can be active together, past 128 slots, and up to 3 * 100 wave
    // threads can live together, past 256 manager entries.
    constexpr int kMakers = 4, kPoolsEach = 40, kRounds = 3, kWave = 100;
    std::atomic<int> errors{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> makers;
    for (int t = 0; t < kMakers; ++t)
        makers.emplace_back(
            [&]
            {
                // The regions outlive all rounds; only the pool objects are made and deleted anew,
                // over the same memory.
                std::vector<std::unique_ptr<test::Region>> regions;
                for (int i = 0; i < kPoolsEach; ++i)
                    regions.push_back(std::make_unique<test::Region>(kqTlsfMinimumPoolSize()));
                for (int round = 0; round < kRounds; ++round)
                {
                    std::vector<kqHeapMemoryPool*> pools;
                    for (int i = 0; i < kPoolsEach; ++i)
                    {
                        auto* pool = new kqHeapMemoryPool();
                        pool->setMemory(regions[size_t(i)]->bytes, kqTlsfMinimumPoolSize());
                        // Allocates only from a pool that did activate; a null p then reports
                        // either failure through the one check below.
                        void* p = pool->activate() == kSuccess ? kqMemoryPool::allocate(pool, 16) : nullptr;
                        if (!p || kqGetOwningMemoryPool(p) != pool)
                            ++errors;
                        kqMemoryPool::free(pool, p);
                        pools.push_back(pool);
                    }
                    // Deleted only at the end of the round, so each maker holds its 40 pools at
                    // once. They are still active, so the delete also has to unregister them.
                    for (kqHeapMemoryPool* pool : pools)
                        delete pool;
                }
            });
    std::vector<std::thread> churn;
    for (int t = 0; t < 3; ++t)
        churn.emplace_back(
            [&]
            {
                while (!done.load(std::memory_order_acquire))
                {
                    std::vector<std::thread> wave;
                    // One allocation is the whole life of such a thread: it enters the lists,
                    // frees its block and leaves again.
                    for (int k = 0; k < kWave; ++k)
                        wave.emplace_back([] { kqFreeMemory(kqDefaultAllocate(24)); });
                    for (std::thread& w : wave)
                        w.join();
                }
            });
    for (std::thread& m : makers)
        m.join();
    // The churn goes on until the last maker has finished, so no registration runs without threads
    // coming and going.
    done = true;
    for (std::thread& c : churn)
        c.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(ctx->getFrameManagerCount(), 1);
    EXPECT_EQ(ctx->_orderedMemoryPoolList->getCount(), 5);
}

// Entry function of the engine threads. arg is the test's error counter, which must outlive the
// thread; the release() in the starter loop waits for the thread and so ensures that.
int32_t allocateOnce(void* arg)
{
    auto* errors = static_cast<std::atomic<int>*>(arg);
    void* p = kqDefaultAllocate(40); // enters the thread in the context's lists
    if (!p || kqGetOwningMemoryPool(p) != kqGetMemoryPool(kqDefaultPoolId))
        ++*errors;
    kqFreeMemory(p);
    return 0;
}

// Engine threads made through their meta object start, enter the lists and are released
// (which waits for them) from several threads at once, while pools register and leave.
TEST_F(ContextListsConcurrency, EngineThreadsComeAndGoWhilePoolsRegister)
{
    // Shut down first, so that the thread count checked at the end belongs to a newly started
    // manager.
    kqThreadManager::shutDown();
    ASSERT_EQ(kqThreadManager::startUp(), kSuccess);
    constexpr int kStarters = 4, kThreadsEach = 40, kPools = 64;
    std::vector<std::unique_ptr<test::Region>> regions;
    std::vector<std::unique_ptr<kqHeapMemoryPool>> pools;
    for (int i = 0; i < kPools; ++i)
    {
        regions.push_back(std::make_unique<test::Region>(kqTlsfMinimumPoolSize()));
        pools.push_back(std::make_unique<kqHeapMemoryPool>());
    }
    std::atomic<int> errors{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < kStarters; ++t)
        starters.emplace_back(
            [&]
            {
                for (int i = 0; i < kThreadsEach; ++i)
                {
                    kqOsxThread* thread = kqOsxThread::instantiateFromPool(nullptr);
                    if (!thread)
                    {
                        ++errors;
                        continue;
                    }
                    // Function and argument must be set before start(), since the new thread reads
                    // them.
                    thread->_function = &allocateOnce;
                    thread->_arg = &errors;
                    if (thread->start() != kSuccess)
                        ++errors;
                    // Because this waits for the thread to end, each starter has at most one
                    // engine thread alive, 4 in all, while 160 are made over the test.
                    thread->release();
                }
            });
    std::thread registrar(
        [&]
        {
            // Each round flips every pool: round 0 activates all 64, round 1 deactivates them,
            // round 2 activates them again.
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < kPools; ++i)
                {
                    kqHeapMemoryPool* pool = pools[size_t(i)].get();
                    if (pool->isActive())
                        pool->deactivate();
                    else
                    {
                        // The memory is given again before each activation, also for a pool that
                        // was active before.
                        pool->setMemory(regions[size_t(i)]->bytes, kqTlsfMinimumPoolSize());
                        if (pool->activate() != kSuccess)
                            ++errors;
                    }
                }
        });
    for (std::thread& t : starters)
        t.join();
    registrar.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(ctx->getFrameManagerCount(), 1) << "every engine thread left when it ended";
    EXPECT_EQ(kqThreadManager::getThreadCount(), 1);
    // After the third round the pools are active, so they are destroyed here while their regions
    // and the context still exist.
    pools.clear();
    kqThreadManager::shutDown();
}

// Does the fixture's set-up for plain tests that start the context themselves, some of them
// several times. It returns void because ASSERT_EQ requires that.
void startContext()
{
    kqGetMemoryParameters() = kqMemoryParameters();
    kqGetMemoryParameters().defaultPoolSize = 2 << 20;
    kqGetMemoryParameters().staticPoolSize = 8 << 20;
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
}

// Undoes startContext() and puts the default parameters back, so the next start or test begins
// from the same state.
void stopContext()
{
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    kqGetMemoryParameters() = kqMemoryParameters();
}

// Threads that have frames end while the context shuts down: each leaves the lists before
// the shut-down takes them, or finds the context gone.
TEST(ContextListsRestart, ThreadsEndWhileTheContextShutsDown)
{
    // Many short rounds, because each one gives the threads' exits and the shut-down a new chance
    // to interleave differently.
    constexpr int kRounds = 30, kThreads = 16;
    for (int round = 0; round < kRounds; ++round)
    {
        startContext();
        std::atomic<int> entered{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k)
            threads.emplace_back(
                [&]
                {
                    kqFreeMemory(kqDefaultAllocate(24));
                    ++entered;
                    while (!go.load(std::memory_order_acquire))
                        std::this_thread::yield();
                });
        // Without this wait the shut-down could run before some threads had entered, and their
        // exits would have nothing to leave.
        while (entered.load() < kThreads)
            std::this_thread::yield();
        // The threads are let go just before the shut-down and joined only after it. Joining first
        // would remove the overlap this test is about.
        go = true;
        stopContext();
        for (std::thread& t : threads)
            t.join();
    }
}

// A thread entered under one context is a new thread to the next one, and leaves it.
TEST(ContextListsRestart, AThreadLivingAcrossARestartEntersTheNewContext)
{
    startContext();
    // step passes the turn: 1, the thread has entered the first context; 2, the second context is
    // up; 3, the thread has entered that one; 4, the managers are counted and the thread may end.
    std::atomic<int> step{0}, errors{0};
    auto waitFor = [&](int s)
    {
        // Waits for the exact value, which works because the side that waits is the one that sets
        // the next step.
        while (step.load(std::memory_order_acquire) != s)
            std::this_thread::yield();
    };
    std::thread t(
        [&]
        {
            kqFreeMemory(kqDefaultAllocate(24));
            step = 1;
            waitFor(2);
            // Whatever the thread remembers from the first context must not be used here: the
            // block has to come from the new context's Default pool.
            void* p = kqDefaultAllocate(24);
            if (!p || kqGetOwningMemoryPool(p) != kqGetMemoryPool(kqDefaultPoolId))
                ++errors;
            kqFreeMemory(p);
            step = 3;
            waitFor(4);
        });
    waitFor(1);
    stopContext();
    startContext();
    step = 2;
    waitFor(3);
    // The test's thread and the worker, which is still alive in waitFor(4).
    EXPECT_EQ(kqMemoryContext::get()->getFrameManagerCount(), 2);
    step = 4;
    t.join();
    EXPECT_EQ(kqMemoryContext::get()->getFrameManagerCount(), 1);
    EXPECT_EQ(errors.load(), 0);
    stopContext();
}

} // namespace
} // namespace Vyx::Core
