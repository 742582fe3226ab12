/*
 * Runs the job queue from several real threads at once and checks that no batch is lost, repeated
 * or damaged. The threads add batches carrying a small record; the module's work function verifies
 * each record and adds it to shared atomic totals, which the test compares with known sums after
 * joining. The tests share those totals and the queue itself, so each one initialises the heap and
 * then the workers, resets the totals it reads, and shuts the queue down at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/system/kqJobQueue.h"
#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;

namespace
{

constexpr int kThreads = 4;
constexpr int kBatchesPerThread = 2000;

// The check ties the other two fields together: thread 3, sequence 5 gives 3 * 7919 + 5 = 23762,
// so a record mixed from two batches is very likely to be caught.
struct Payload
{
    int thread;
    int sequence;
    uint32_t check;
};

std::atomic<int> gRan{0};
std::atomic<long long> gSums[kThreads];
std::atomic<int> gCorrupt{0};

void work(jqBatch* batch)
{
    Payload p;
    memcpy(&p, batch->input, sizeof(p));
    // The range test comes first because the thread number indexes gSums below. A bad record is
    // counted and dropped, leaving gRan short as well.
    if (p.thread < 0 || p.thread >= kThreads || p.check != uint32_t(p.thread * 7919 + p.sequence))
    {
        gCorrupt.fetch_add(1);
        return;
    }
    gSums[p.thread].fetch_add(p.sequence);
    gRan.fetch_add(1);
}

jqModule gWork("Work", 0, &work);

// Several threads add batches with their own counters and process whatever is queued,
// each then waiting until its own counter is back to zero.
TEST(JobQueueConcurrency, ThreadsSubmitAndProcess)
{
    ASSERT_EQ(jqInitProfileAndHeap(nullptr), kSuccess);
    ASSERT_EQ(jqInitWorkers(nullptr), kSuccess);
    gRan = 0;
    gCorrupt = 0;
    for (auto& s : gSums)
        s = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                // Batches point at this local counter, so the thread must not leave the lambda
                // before the counter is back to zero.
                jqCounter counter{0};
                for (int i = 0; i < kBatchesPerThread; ++i)
                {
                    Payload p{t, i, uint32_t(t * 7919 + i)};
                    int priority = i % kJqPriorityCount;
                    jqBatch batch{};
                    batch.module = &gWork;
                    batch.counter = &counter;
                    memcpy(batch.input, &p, sizeof(p));
                    EXPECT_EQ(jqAddBatchToQueue(&batch, priority, 0), kSuccess);
                    // Processing at i = 0, 64, 128 and so on mixes running with adding, while most
                    // batches stay queued for whichever thread gets to them.
                    if (i % 64 == 0)
                        jqProcessJobs();
                }
                // One call may not be enough: another thread can still be running a batch that
                // belongs to this counter.
                while (counter.load() != 0)
                    jqProcessJobs();
            });
    for (auto& th : threads)
        th.join();
    jqWaitProcessingJobs();

    EXPECT_EQ(gCorrupt.load(), 0);
    EXPECT_EQ(gRan.load(), kThreads * kBatchesPerThread);
    // Each thread sent 0 to 1999, so each sum is 2000 * 1999 / 2 = 1999000. A batch lost and
    // another run twice could leave gRan right but would usually upset a sum.
    for (auto& s : gSums)
        EXPECT_EQ(s.load(), (long long)kBatchesPerThread * (kBatchesPerThread - 1) / 2);
    EXPECT_EQ(jqGetPendingCount(), 0);
    jqShutdownProfileAndHeap();
}

// One thread waits for all work while others keep adding: the wait ends once they stop.
TEST(JobQueueConcurrency, WaitEndsWhenProducersStop)
{
    ASSERT_EQ(jqInitProfileAndHeap(nullptr), kSuccess);
    ASSERT_EQ(jqInitWorkers(nullptr), kSuccess);
    gRan = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 2; ++t)
        producers.emplace_back(
            [&go, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 500; ++i)
                {
                    Payload p{t, i, uint32_t(t * 7919 + i)};
                    EXPECT_EQ(jqAddBatchData(&gWork, &p, sizeof(p), nullptr, 0), kSuccess);
                }
            });
    std::thread waiter(
        [&go]
        {
            go = true;
            for (int round = 0; round < 20; ++round)
                jqWaitProcessingJobs();
        });
    for (auto& th : producers)
        th.join();
    waiter.join();
    jqWaitProcessingJobs();
    EXPECT_EQ(gRan.load(), 1000);
    EXPECT_EQ(jqGetPendingCount(), 0);
    jqShutdownProfileAndHeap();
}

// gRan rises at the end of the work function, so a count of 1000 means both producers' batches
// have done their work.
int stopAtThousand(void*)
{
    return gRan.load() >= 1000 ? 1 : 0;
}

// A thread runs a worker's loop while others add batches for that worker and for the
// global queue; the loop ends when its stop function says so, with every batch run once.
TEST(JobQueueConcurrency, AWorkerLoopRunsWhatIsAddedForIt)
{
    ASSERT_EQ(jqInitProfileAndHeap(nullptr), kSuccess);
    ASSERT_EQ(jqInitWorkers(nullptr), kSuccess);
    gRan = 0;
    // The return value must be the full 1000, so no other thread here may process jobs before this
    // one is joined.
    std::thread worker([] { EXPECT_EQ(jqRunWorker(1, &stopAtThousand), 1000); });
    std::vector<std::thread> producers;
    for (int t = 0; t < 2; ++t)
        producers.emplace_back(
            [t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    Payload p{t, i, uint32_t(t * 7919 + i)};
                    EXPECT_EQ(jqAddBatchData(&gWork, &p, sizeof(p), nullptr, uint32_t(i % 2)), kSuccess);
                }
            });
    for (auto& th : producers)
        th.join();
    worker.join();
    EXPECT_EQ(gRan.load(), 1000);
    EXPECT_EQ(jqGetPendingCount(), 0);
    jqShutdownProfileAndHeap();
}

} // namespace
