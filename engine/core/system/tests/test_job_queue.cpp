/*
 * Exercises the job queue from set-up to shutdown, along with its batch data heap, its profiler
 * and its transfer checks. A test starts the queue through the fixture, adds batches that mostly
 * carry one int, then drains them itself by processing, waiting or running a worker loop. The
 * module functions copy what they receive into the global gSeen, and the test compares that log,
 * the counters and the pending count with what it added. Queue, log and report capture are
 * process-wide, so the fixture resets them around a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/kqJobProfile.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;

namespace
{

// What module functions saw, in order.
struct Seen
{
    const jqModule* module;
    jqCounter* counter;
    unsigned char input[kJqBatchInputSize];
};
std::vector<Seen> gSeen;
// Copies the batch instead of keeping its pointer, so the log stays readable once the run is over.
void recordBatch(jqBatch* batch)
{
    Seen s;
    s.module = batch->module;
    s.counter = batch->counter;
    memcpy(s.input, batch->input, sizeof(s.input));
    gSeen.push_back(s);
}

// Default module of add(). It is a global, so a queued batch can still point at it after the test
// body ends, when TearDown shuts the queue down.
jqModule gRecorder("Recorder", 0, &recordBatch);

class JobQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kqReportCapture::texts().clear();
        gSeen.clear();
        kqReportCapture::start();
    }
    // Shutdown comes before the capture stops, so reports made while shutting down are still
    // captured. It also runs after tests that never called start().
    void TearDown() override
    {
        jqShutdownProfileAndHeap();
        kqReportCapture::stop();
    }

    // The settings are loaded first because both init calls are handed the registry. With workers
    // false, global batches can still be added and run. A failing ASSERT returns from this
    // function only, not from the test that called it.
    void start(const char* settings = "<Quorin/>", bool workers = true)
    {
        ASSERT_EQ(registry.loadText(settings, strlen(settings)), kSuccess);
        ASSERT_EQ(jqInitProfileAndHeap(&registry), kSuccess);
        if (workers)
        {
            ASSERT_EQ(jqInitWorkers(&registry), kSuccess);
        }
    }

    // Queues one int as the input. Bit 0 means the global queue; another value is the processor
    // bit of the worker whose queue takes the batch.
    kqResult add(int value, jqCounter* counter = nullptr, uint32_t bit = 0,
                 const jqModule* module = &gRecorder)
    {
        return jqAddBatchData(module, &value, sizeof(value), counter, bit);
    }

    static int valueOf(const Seen& s)
    {
        int v;
        memcpy(&v, s.input, sizeof(v));
        return v;
    }

    kqRegistry registry;
};

TEST_F(JobQueueTest, BatchRecordKeepsTheInputCapacityCallersSizeBy)
{
    // The record is two references and the input; the input size is fixed whatever the pointer width.
    EXPECT_EQ(sizeof(jqBatch) - offsetof(jqBatch, input) >= kJqBatchInputSize, true);
    // 124 minus two 4-byte references gives 116 bytes. With 8-byte pointers the record has to
    // grow, because the input may not shrink.
    EXPECT_EQ(kJqBatchInputSize, 124u - 2 * 4u);
}

TEST_F(JobQueueTest, FreshQueueTakesASecondBlockAtThe28thBatch)
{
    start("<Quorin/>", false);
    EXPECT_EQ(jqGetFreeEntryCount(0), kJqEntriesPerBlock - 1) << "one entry is the sentinel";
    EXPECT_EQ(jqGetBlockCount(0), 1);
    for (int i = 0; i < kJqEntriesPerBlock - 1; ++i)
        ASSERT_EQ(add(i), kSuccess);
    EXPECT_EQ(jqGetBlockCount(0), 1);
    // The first block is full here, so this add needs the second one. It is batch number
    // kJqEntriesPerBlock, the count that jqProcessJobs() returns below.
    ASSERT_EQ(add(99), kSuccess);
    EXPECT_EQ(jqGetBlockCount(0), 2);
    EXPECT_EQ(jqProcessJobs(), kJqEntriesPerBlock);
    ASSERT_EQ(gSeen.size(), size_t(kJqEntriesPerBlock));
    for (int i = 0; i < kJqEntriesPerBlock - 1; ++i)
        EXPECT_EQ(valueOf(gSeen[i]), i) << "first in, first run";
    EXPECT_EQ(jqGetPendingCount(), 0);
}

TEST_F(JobQueueTest, CountersRiseByOnePerBatchAndReturnAfterRunning)
{
    start();
    // Starting at 5 shows that the queue counts relative to the caller's value: 5 + 3 batches = 8,
    // then back to 5.
    jqCounter counter{5};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(add(i, &counter), kSuccess);
    EXPECT_EQ(counter.load(), 8);
    EXPECT_EQ(jqGetPendingCount(), 3);
    EXPECT_EQ(jqWaitProcessingJobs(), 3);
    EXPECT_EQ(counter.load(), 5);
    EXPECT_EQ(jqGetPendingCount(), 0);
}

TEST_F(JobQueueTest, InputArrivesUnchangedAfterTheModuleAndCounter)
{
    start();
    unsigned char input[20];
    // The bytes 0xA0 to 0xB3 all differ, which reveals a shifted copy, and none is zero, so the
    // cleared byte at index 20 stands out.
    for (int i = 0; i < 20; ++i)
        input[i] = static_cast<unsigned char>(0xA0 + i);
    jqCounter counter{0};
    ASSERT_EQ(jqAddBatchData(&gRecorder, input, sizeof(input), &counter, 0), kSuccess);
    jqProcessJobs();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].module, &gRecorder);
    EXPECT_EQ(gSeen[0].counter, &counter);
    EXPECT_EQ(memcmp(gSeen[0].input, input, sizeof(input)), 0);
    EXPECT_EQ(gSeen[0].input[20], 0) << "the rest of the input is cleared";

    unsigned char full[kJqBatchInputSize];
    memset(full, 0x5A, sizeof(full));
    ASSERT_EQ(jqAddBatchData(&gRecorder, full, sizeof(full), nullptr, 0), kSuccess);
    jqProcessJobs();
    EXPECT_EQ(memcmp(gSeen[1].input, full, sizeof(full)), 0);
}

TEST_F(JobQueueTest, InputLargerThanTheRecordIsRefused)
{
    start();
    // 117 bytes, one past the limit of 116. A refusal must leave the counter unraised, since no
    // batch will run to lower it again.
    unsigned char big[kJqBatchInputSize + 1] = {};
    jqCounter counter{0};
    EXPECT_EQ(jqAddBatchData(&gRecorder, big, sizeof(big), &counter, 0), kFailure);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(jqGetPendingCount(), 0);
    EXPECT_EQ(kqReportCapture::texts().size(), 1u);
}

TEST_F(JobQueueTest, RunAtOnceModuleHasRunWhenTheAddReturns)
{
    start();
    jqModule atOnce("AtOnce", 0, &recordBatch);
    atOnce.flags = jqModule::kRunAtOnce;
    ASSERT_EQ(add(7, nullptr, 0, &atOnce), kSuccess);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(valueOf(gSeen[0]), 7);
    EXPECT_EQ(jqGetPendingCount(), 0);
}

TEST_F(JobQueueTest, BatchesRunInTheOrderAddedWhateverThePriority)
{
    start();
    jqBatch batch{};
    batch.module = &gRecorder;
    // Pairs of priority and value, with the priority as the value's tens digit. Running by
    // priority would group 20 with 21 and 10 with 11; the expected result keeps them apart.
    const int order[][2] = {{2, 20}, {1, 10}, {0, 0}, {2, 21}, {0, 1}, {1, 11}, {7, 70}};
    for (const auto& o : order)
    {
        // One batch object serves the seven adds. Seven different values come out, so the queue
        // must copy the record, and the caller may change its batch after the call.
        memcpy(batch.input, &o[1], sizeof(int));
        ASSERT_EQ(jqAddBatchToQueue(&batch, o[0], 0), kSuccess);
    }
    EXPECT_EQ(jqAddBatchToQueue(&batch, 0, 1), kFailure) << "only queue set 0 exists";
    EXPECT_EQ(jqGetBlockCount(1) + jqGetBlockCount(2), 0) << "nothing goes to the other FIFOs";
    EXPECT_EQ(jqProcessJobs(), 7);
    std::vector<int> ran;
    for (const Seen& s : gSeen)
        ran.push_back(valueOf(s));
    EXPECT_EQ(ran, (std::vector<int>{20, 10, 0, 21, 1, 11, 70}));
}

TEST_F(JobQueueTest, ProcessorMaskMakesOneWorkerPerBit)
{
    start();
    EXPECT_EQ(jqGetWorkerCount(), 1) << "mask 0 gives the one worker of bit 1";
    EXPECT_EQ(jqGetWorkerProcessorBit(jqFindWorker(1)), 1u);
    jqShutdownProfileAndHeap();

    start("<Quorin><Core jobqueueProcessorMask=\"6\" jobqueueNumTempWorkers=\"2\"/></Quorin>");
    // Mask 6 is binary 110, which gives the workers of bits 2 and 4. With the worker of bit 1 and
    // two temporary ones that makes 2 + 1 + 2 = 5.
    EXPECT_EQ(jqGetWorkerCount(), 5);
    for (uint32_t bit : {1u, 2u, 4u})
        EXPECT_EQ(jqGetWorkerProcessorBit(jqFindWorker(bit)), bit);
    EXPECT_EQ(jqFindWorker(8), nullptr);
    EXPECT_TRUE(jqAcquireWorker(2));
    jqReleaseWorker(2);
    EXPECT_FALSE(jqAcquireWorker(8));
}

// Stop function for jqRunWorker(): 1 ends the loop, 0 lets it go on. The argument is the counter
// given to that call, so the loop ends when its batches have run.
int stopAtZero(void* counter)
{
    return static_cast<jqCounter*>(counter)->load() == 0 ? 1 : 0;
}

// Worker positions as the start callback reports them. With mask 6 the worker of bit 4 is at
// position 2; with mask 2 the two temporary workers are at 2 and 3.
std::vector<int> gStartedPositions;
void recordStart(int position, void*)
{
    gStartedPositions.push_back(position);
}

TEST_F(JobQueueTest, WorkerBatchesWaitForTheirWorkerLoopAndUnknownWorkersAreRefused)
{
    start("<Quorin><Core jobqueueProcessorMask=\"6\"/></Quorin>");
    jqCounter first{0};
    jqCounter third{0};
    ASSERT_EQ(add(1, &first, 1), kSuccess);
    ASSERT_EQ(add(2, &third, 4), kSuccess);
    EXPECT_EQ(add(3, &third, 16), kFailure) << "no worker has bit 16";
    EXPECT_EQ(third.load(), 1) << "a refused batch leaves the counter alone";
    EXPECT_EQ(jqProcessJobs(), 0) << "worker queues are not the global queue's";
    EXPECT_EQ(jqWaitProcessingJobs(), 0) << "and the wait does not wait for them";
    EXPECT_EQ(jqGetPendingCount(), 2);
    EXPECT_TRUE(gSeen.empty());

    EXPECT_EQ(jqRunWorker(1, &stopAtZero, &recordStart, &first), 1);
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(third.load(), 1) << "a worker takes only its own and the global batches";
    EXPECT_EQ(jqRunWorker(4, &stopAtZero, &recordStart, &third), 1);
    EXPECT_EQ(third.load(), 0);
    EXPECT_EQ(gStartedPositions, (std::vector<int>{2})) << "told only for positions above 0";
    ASSERT_EQ(gSeen.size(), 2u) << "the module functions ran";
    EXPECT_EQ(valueOf(gSeen[0]), 1);
    EXPECT_EQ(valueOf(gSeen[1]), 2);
    EXPECT_EQ(jqGetPendingCount(), 0);
    EXPECT_EQ(jqRunWorker(16, nullptr), -1);
    EXPECT_EQ(jqRunNextTempWorker(nullptr), -1) << "no temporary workers";
}

TEST_F(JobQueueTest, AWorkerTakesItsOwnBatchesBeforeTheGlobalOnes)
{
    start("<Quorin><Core jobqueueProcessorMask=\"2\" jobqueueNumTempWorkers=\"2\"/></Quorin>");
    ASSERT_EQ(add(10), kSuccess);
    ASSERT_EQ(add(20, nullptr, 2), kSuccess);
    ASSERT_EQ(add(11), kSuccess);
    ASSERT_EQ(add(21, nullptr, 2), kSuccess);
    EXPECT_EQ(jqRunWorker(2, nullptr), 4) << "without a stop function: until nothing is left";
    std::vector<int> ran;
    for (const Seen& s : gSeen)
        ran.push_back(valueOf(s));
    EXPECT_EQ(ran, (std::vector<int>{20, 21, 10, 11}));

    // Temporary workers take from the global queue, one per call in turn.
    gStartedPositions.clear();
    ASSERT_EQ(add(30), kSuccess);
    // The calls alternate between positions 2 and 3, so the third wraps back to 2. A worker that
    // finds no work still reports its start: three positions, but one batch run.
    EXPECT_EQ(jqRunNextTempWorker(nullptr, &recordStart), 1);
    EXPECT_EQ(jqRunNextTempWorker(nullptr, &recordStart), 0);
    EXPECT_EQ(jqRunNextTempWorker(nullptr, &recordStart), 0);
    EXPECT_EQ(gStartedPositions, (std::vector<int>{2, 3, 2}));
}

TEST_F(JobQueueTest, ShutDownRunsWhatWaitsForAWorker)
{
    start();
    jqCounter counter{0};
    // Bit 1 puts the batch in a worker queue whose loop is not run here, so jqShutdownWorkers()
    // has to run it. Dropping it would leave the counter at 1.
    ASSERT_EQ(add(5, &counter, 1), kSuccess);
    jqShutdownWorkers();
    EXPECT_EQ(counter.load(), 0) << "no counter is left raised";
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(jqGetPendingCount(), 0);
}

int gRequeues = 0;
void requeueOnce(jqBatch* batch)
{
    recordBatch(batch);
    if (gRequeues++ == 0)
    {
        EXPECT_EQ(jqRequeueCurrentBatch(), kSuccess);
    }
}

// Module on which addsMore() queues its next batch. It points at a local of the test, so it is set
// before the first add and is valid only during that test.
jqModule* gChained = nullptr;
void addsMore(jqBatch* batch)
{
    recordBatch(batch);
    int v;
    memcpy(&v, batch->input, sizeof(v));
    if (v < 3)
    {
        // From 0 the inputs go 0, 1, 2, 3 and the chain stops, which makes four batches. Handing
        // on batch->counter while this batch still runs keeps the counter above zero until the
        // last one finishes.
        ++v;
        EXPECT_EQ(jqAddBatchData(gChained, &v, sizeof(v), batch->counter, 0), kSuccess);
    }
}

TEST_F(JobQueueTest, ModuleFunctionsMayRequeueAndAddBatches)
{
    start();
    jqModule requeue("Requeue", 0, &requeueOnce);
    gRequeues = 0;
    jqCounter counter{0};
    ASSERT_EQ(add(5, &counter, 0, &requeue), kSuccess);
    EXPECT_EQ(jqProcessJobs(), 2);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(jqRequeueCurrentBatch(), kFailure) << "no batch is running";
    EXPECT_EQ(jqGetCurrentBatch(), nullptr);

    gSeen.clear();
    jqModule chained("Chained", 0, &addsMore);
    gChained = &chained;
    ASSERT_EQ(add(0, &counter, 0, &chained), kSuccess);
    EXPECT_EQ(jqProcessJobs(), 4) << "batches added while running run in the same loop";
    EXPECT_EQ(counter.load(), 0);
}

void waitsInside(jqBatch* batch)
{
    recordBatch(batch);
    int v;
    memcpy(&v, batch->input, sizeof(v));
    if (v == 0)
    {
        int next = 1;
        EXPECT_EQ(jqAddBatchData(batch->module, &next, sizeof(next), batch->counter, 0), kSuccess);
        // The outer batch is still running and still counted. If this wait included it, the wait
        // could never return, so it covers the queued batch alone.
        EXPECT_EQ(jqWaitProcessingJobs(), 1) << "the inner wait runs the new batch and returns";
    }
}

TEST_F(JobQueueTest, AModuleFunctionMayWaitForTheBatchesItAdds)
{
    start();
    jqModule waiting("Waiting", 0, &waitsInside);
    jqCounter counter{0};
    ASSERT_EQ(add(0, &counter, 0, &waiting), kSuccess);
    // Returns 1 although two batches ran: the inner wait has already counted the second, and this
    // one counts what it took itself.
    EXPECT_EQ(jqWaitProcessingJobs(), 1);
    EXPECT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(jqGetPendingCount(), 0);
}

void readsShared(jqBatch* batch)
{
    recordBatch(batch);
    void* p = jqGetSharedPointer(3);
    // The log entry carries the pointer out: its bytes overwrite the start of the recorded input,
    // and the test copies them back into a void pointer.
    memcpy(gSeen.back().input, &p, sizeof(p));
}

TEST_F(JobQueueTest, BatchesSeeTheSharedTableAsWhenTheyStart)
{
    start();
    jqModule shared("Shared", 0, &readsShared);
    int target = 0;
    ASSERT_EQ(jqSetSharedPointer(3, &target), kSuccess);
    EXPECT_EQ(jqSetSharedPointer(kJqSharedPointerCount, &target), kFailure);
    EXPECT_EQ(jqGetSharedPointer(-1), nullptr);
    ASSERT_EQ(add(0, nullptr, 0, &shared), kSuccess);
    jqProcessJobs();
    void* seen = nullptr;
    memcpy(&seen, gSeen[0].input, sizeof(seen));
    EXPECT_EQ(seen, &target);
}

TEST_F(JobQueueTest, AFullBatchDataHeapIsAReportedFailure)
{
    start("<Quorin><Core jobqueueBatchDataHeapSize=\"4\"/></Quorin>", false);
    jqCounter counter{0};
    int added = 0;
    // The limit of 100 ends the loop if the heap never fills. The refused add is not counted, so
    // the counter must equal added.
    while (add(added, &counter) == kSuccess && added < 100)
        ++added;
    EXPECT_EQ(added, kJqEntriesPerBlock - 1) << "the one block the heap holds";
    EXPECT_EQ(counter.load(), added);
    EXPECT_FALSE(kqReportCapture::texts().empty());
    EXPECT_EQ(jqWaitProcessingJobs(), added);
    EXPECT_EQ(counter.load(), 0);
}

TEST_F(JobQueueTest, BatchDataHeapKeepsItsBudget)
{
    start();
    size_t before = jqGetBatchDataHeapInUse();
    void* a = jqAllocBatchData(1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(jqGetBatchDataHeapInUse(), before + 1000);
    // One byte more than the whole 262144-byte budget, so it fails however little is in use, and
    // the usage must stay unchanged.
    EXPECT_EQ(jqAllocBatchData(256 * 1024 + 1), nullptr);
    jqFreeBatchData(a);
    jqFreeBatchData(nullptr);
    EXPECT_EQ(jqGetBatchDataHeapInUse(), before);
    EXPECT_EQ(jqGetBatchDataHeapFree(), 256u * 1024 - before);
}

TEST_F(JobQueueTest, AddingBeforeSetUpFails)
{
    jqCounter counter{0};
    EXPECT_EQ(add(1, &counter), kFailure);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(jqProcessJobs(), 0);
}

uint32_t gFakeTime = 0;
uint32_t fakeClock()
{
    return gFakeTime;
}

TEST_F(JobQueueTest, ProfilerRecordsFramesAndBatches)
{
    start("<Quorin><Core jobqueueProfileEventCount=\"8\"/></Quorin>");
    jqSetProfileClock(&fakeClock);
    gFakeTime = 100;
    jqProfStartCapture();
    gFakeTime = 130;
    jqProfFrame();
    jqProfFrame();
    ASSERT_EQ(add(1), kSuccess);
    jqProcessJobs();
    EXPECT_EQ(jqProfGetEventCount(), 4);
    for (int i = 0; i < 10; ++i)
        jqProfFrame();
    // 4 of the 8 slots are used, so three of the ten frames fit: 4 + 3 = 7. The end marker takes
    // the last slot, hence the 8 events reported below.
    EXPECT_EQ(jqProfGetEventCount(), 7) << "full: one slot stays for the end marker";

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    kqReportHandler::setNotifyLevel(kInfo);
    EXPECT_EQ(jqProf(file, false), kSuccess);
    kqReportHandler::setNotifyLevel(kNotice);
    rewind(file);
    char line[128];
    ASSERT_NE(fgets(line, sizeof(line), file), nullptr);
    EXPECT_STREQ(line, "JQProf=1,TICKS_PER_MS=0.000000\n");
    fclose(file);
    ASSERT_FALSE(kqReportCapture::texts().empty());
    EXPECT_NE(kqReportCapture::texts().back().find("Recorded 8 events"), std::string::npos) << kqReportCapture::texts().back();
    jqSetProfileClock(nullptr);
}

TEST_F(JobQueueTest, ProfilerEventTexts)
{
    // Holds the three events and leaves one slot free. The buffer is a local, so it must be
    // detached before the test returns, because TearDown shuts the profiler down afterwards.
    jqProfileEvent events[4];
    jqProfSetBuffer(4, events);
    jqProfStartCapture();
    jqProfFrame();
    jqProfFrame();
    jqProfBegin(9, "Decompress");
    EXPECT_STREQ(events[0].text, "$frame0");
    EXPECT_STREQ(events[1].text, "$frame1");
    EXPECT_STREQ(events[2].text, "Decompress");
    EXPECT_EQ(events[2].value, 9u);
    jqProfSetBuffer(0, nullptr);
}

TEST_F(JobQueueTest, TransferChecksPrintOneMessagePerFailedCondition)
{
    jqSetCheckPrefix("jq: ");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(jqCheckLocalAddress("dst", 0, true), 1);
    // 0x41001 lies above 0x40000 (256k) and ends in 1, so two conditions fail. The last argument
    // turns the alignment check on: 0x1001 with false fails for the kernel range alone.
    EXPECT_EQ(jqCheckLocalAddress("dst", 0x41001, true), 2);
    EXPECT_EQ(jqCheckLocalAddress("dst", 0x1001, false), 1);
    EXPECT_EQ(jqCheckLocalAddress("dst", 0x10000, true), 0);
    EXPECT_EQ(jqCheckMainAddress("src", 0x100008, true), 1);
    EXPECT_EQ(jqCheckAddressPair("pair", 0x100008, 0x10004), 1);
    EXPECT_EQ(jqCheckSize("len", 20), 1);
    EXPECT_EQ(jqCheckTag("tag", 31), 1);
    EXPECT_EQ(jqCheckRange("n", 5, 0, 4), 1);
    EXPECT_EQ(jqCheckRange("n", 4, 0, 4), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("jq: dst (LS) is NULL.\n"), std::string::npos);
    EXPECT_NE(out.find("jq: dst 0x41001 (LS) not 16byte aligned.\n"), std::string::npos);
    EXPECT_NE(out.find("jq: dst 0x41001 (LS) is > 256k.\n"), std::string::npos);
    EXPECT_NE(out.find("jq: dst 0x1001 (LS) is in kernel memory.\n"), std::string::npos);
    EXPECT_NE(out.find("jq: len size 20 not 16byte aligned.\n"), std::string::npos);
    EXPECT_NE(out.find("jq: tag invalid DMA tag 31.\n"), std::string::npos);
    EXPECT_NE(out.find("jq: n 5 out of range [0-4].\n"), std::string::npos);
    jqSetCheckPrefix(nullptr);

    char from[8] = "abcdefg", to[8] = {};
    jqTransfer(to, from, 8);
    EXPECT_STREQ(to, "abcdefg");
}

} // namespace
