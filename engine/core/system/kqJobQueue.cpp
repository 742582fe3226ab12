/*
 * Queues batches in linked FIFOs and runs them on threads that callers lend. Adding goes through
 * enqueue, which copies the batch into an entry under the state lock; jqProcessJobs and the worker
 * loops take it out under the same lock and run it through runBatch with the lock released, so a
 * module function may add or process batches itself. Entries come in blocks from the budgeted heap
 * that also serves jqAllocBatchData. Set-up runs jqInitProfileAndHeap before jqInitWorkers, since
 * worker FIFOs borrow their sentinels from the global queue; shut-down goes the other way round.
 */
#include "engine/core/system/kqJobQueue.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <sched.h>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/system/kqJobProfile.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

// Hooks of the profiler (kqJobProfile.cpp).
bool jqProfIsActive();
void jqProfRecord(uint32_t value, const char* text);

namespace
{

struct jqQueueEntry
{
    jqQueueEntry* next;
    jqBatch batch;
};

// Sits behind the last entry of a block and links to the block added before it, so
// freeBlocksLocked can walk a queue's blocks from newest to oldest.
struct jqBlockFooter
{
    void* block;
    void* previous;
};

// With 8-byte pointers an entry takes 144 bytes (8 for the link, 136 for the padded batch), so a
// block is 28 * 144 + 16 = 4048 bytes.
constexpr size_t kBlockSize = sizeof(jqQueueEntry) * kJqEntriesPerBlock + sizeof(jqBlockFooter);

// A FIFO with a sentinel: the first batch is the head's successor.
struct jqBatchQueue
{
    // Once the queue is set up, head is the sentinel and its batch is not waiting; an empty queue
    // has head equal to tail and a count of 0.
    jqQueueEntry* head = nullptr;
    jqQueueEntry* tail = nullptr;
    jqQueueEntry* freeList = nullptr;
    void* blocks = nullptr;
    int count = 0;
    int freeCount = 0;
    int blockCount = 0;
};

} // namespace

// Built by placement new in one array, so jqShutdownWorkers calls each destructor by hand before
// it frees the memory. Temporary workers keep processorBit 0 and are found by their place at the
// end of the array.
struct jqWorker
{
    int queueSetIndex = 0;
    uint32_t processorBit = 0;
    int position = 0;
    std::atomic<int> useCount{0};
    jqBatchQueue fifo[kJqPriorityCount];
};

namespace
{

struct jqState
{
    // Not recursive: functions ending in Locked that take the state expect it held, and nothing
    // that takes it, such as jqProcessJobs or jqFindWorker, may be called under it.
    std::mutex lock;
    bool initialised = false;
    kqMemoryPool* pool = nullptr;
    jqBatchQueue global[kJqPriorityCount];
    // Raised when a batch is queued and lowered only after it has run, so running batches count
    // too.
    std::atomic<int> pending{0};
    // Of the pending batches, those waiting in worker FIFOs: only a worker loop runs them.
    int workerQueued = 0;
    jqWorker* workers = nullptr;
    int workerCount = 0;
    int tempWorkers = 0;
    int nextTempWorker = 0; // the temporary worker jqRunNextTempWorker runs next
    uint32_t processorMask = 0;
    void* shared[kJqSharedPointerCount] = {};
    uint32_t sharedChanges = 0;
    // Batch-data heap: a bounded budget over the engine allocator.
    size_t heapSize = 0;
    size_t heapMinimumBlock = 0;
    size_t heapInUse = 0;
    jqProfileEvent* profileStorage = nullptr;
};

void freeBlocksLocked(jqState& s, jqBatchQueue& q);
int runWorker(jqState& s, jqWorker* worker, jqWorkerStopFunction stop, jqWorkerStartFunction started,
              void* context);

jqState& state()
{
    // At exit, whatever a missing shut-down left behind goes back to the allocator.
    struct Owner
    {
        jqState s;
        ~Owner()
        {
            for (int w = 0; w < s.workerCount; ++w)
                for (jqBatchQueue& q : s.workers[w].fifo)
                    freeBlocksLocked(s, q);
            for (jqBatchQueue& q : s.global)
                freeBlocksLocked(s, q);
            kqFreeMemory(s.workers);
            kqFreeMemory(s.profileStorage);
        }
    };
    static Owner owner;
    return owner.s;
}

// What the calling thread is running, and its copy of the shared table.
thread_local const jqBatch* tCurrentBatch = nullptr;
thread_local jqWorker* tCurrentWorker = nullptr;
thread_local void* tSharedCopy[kJqSharedPointerCount];
// The change number of the table this thread last copied. It starts at 0 like sharedChanges, so a
// table nobody has set needs no copy.
thread_local uint32_t tSharedChanges = 0;
// Batches running on this thread (a module function may process or wait itself).
thread_local int tRunning = 0;

// Heap blocks carry their size in front so the budget can be given back.
constexpr size_t kHeapHeader = 16;

// Charges the budget with the rounded size but asks the allocator only for the requested bytes
// plus the header. With a 256-byte minimum, a request for 100 bytes takes 116 from the allocator
// and 256 from the budget.
void* heapAllocateLocked(jqState& s, size_t size)
{
    size_t rounded = size < s.heapMinimumBlock ? s.heapMinimumBlock : size;
    // The first test stops a huge size before it reaches the sum, which could wrap round to a
    // small number and pass.
    if (rounded > s.heapSize || s.heapInUse + rounded > s.heapSize)
        return nullptr;
    char* block = static_cast<char*>(kqDefaultAllocate(size + kHeapHeader, 16, s.pool));
    if (!block)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = rounded;
    s.heapInUse += rounded;
    // The header is 16 bytes long though it holds a single size_t, which keeps the returned
    // address aligned to 16.
    return block + kHeapHeader;
}

void heapFreeLocked(jqState& s, void* memory)
{
    if (!memory)
        return;
    char* block = static_cast<char*>(memory) - kHeapHeader;
    // The charge is read back, not worked out again, because jqResetBatchDataHeap may have changed
    // the minimum since the block was made.
    s.heapInUse -= *reinterpret_cast<size_t*>(block);
    kqFreeMemory(block);
}

bool addBlockLocked(jqState& s, jqBatchQueue& q)
{
    char* block = static_cast<char*>(heapAllocateLocked(s, kBlockSize));
    if (!block)
        return false;
    jqQueueEntry* entries = reinterpret_cast<jqQueueEntry*>(block);
    // Chains entry 0 to 1, 1 to 2 and so on; the last one, index 27, points to whatever was free
    // before.
    for (int i = 0; i < kJqEntriesPerBlock; ++i)
        entries[i].next = i + 1 < kJqEntriesPerBlock ? &entries[i + 1] : q.freeList;
    q.freeList = entries;
    q.freeCount += kJqEntriesPerBlock;
    auto* footer = reinterpret_cast<jqBlockFooter*>(block + sizeof(jqQueueEntry) * kJqEntriesPerBlock);
    footer->block = block;
    footer->previous = q.blocks;
    q.blocks = block;
    ++q.blockCount;
    return true;
}

jqQueueEntry* takeEntryLocked(jqState& s, jqBatchQueue& q)
{
    if (!q.freeList && !addBlockLocked(s, q))
        return nullptr;
    jqQueueEntry* e = q.freeList;
    q.freeList = e->next;
    --q.freeCount;
    e->next = nullptr;
    return e;
}

// A FIFO is set up on first use, its sentinel taken from the source's free entries.
bool ensureQueueLocked(jqState& s, jqBatchQueue& q, jqBatchQueue& source)
{
    if (q.head)
        return true;
    // For a global queue the source is the queue itself. A worker FIFO borrows from the first
    // global queue, so while idle it costs one entry and not a block of its own.
    jqQueueEntry* sentinel = takeEntryLocked(s, source);
    if (!sentinel)
        return false;
    q.head = q.tail = sentinel;
    return true;
}

void freeBlocksLocked(jqState& s, jqBatchQueue& q)
{
    void* block = q.blocks;
    while (block)
    {
        auto* footer = reinterpret_cast<jqBlockFooter*>(static_cast<char*>(block) +
                                                        sizeof(jqQueueEntry) * kJqEntriesPerBlock);
        // Read before the block is freed, because the footer lies inside it.
        void* previous = footer->previous;
        heapFreeLocked(s, block);
        block = previous;
    }
    // Head, tail and free list may point into the freed blocks, so all are cleared;
    // ensureQueueLocked can then set the queue up again.
    q = jqBatchQueue();
}

// The popped entry becomes the new sentinel and the old sentinel goes to the free list. With S ->
// A -> B, the pop copies out A's batch, frees S and leaves A -> B with A as the head, so A's entry
// is reused only after the next pop.
bool popLocked(jqBatchQueue& q, jqBatch* out)
{
    if (q.count < 1 || !q.head || !q.head->next)
        return false;
    jqQueueEntry* first = q.head->next;
    memcpy(out, &first->batch, sizeof(jqBatch));
    jqQueueEntry* old = q.head;
    q.head = first;
    old->next = q.freeList;
    q.freeList = old;
    ++q.freeCount;
    --q.count;
    if (q.tail == old)
        q.tail = first;
    return true;
}

// What jqProcessJobs runs: the first FIFO of the global queue set.
bool takeGlobalLocked(jqState& s, jqBatch* out)
{
    return popLocked(s.global[0], out);
}

// A worker loop takes by priority, its own FIFO before the global one at each priority.
bool takeForWorkerLocked(jqState& s, jqWorker& worker, jqBatch* out)
{
    for (int p = 0; p < kJqPriorityCount; ++p)
    {
        if (popLocked(worker.fifo[p], out))
        {
            // The batch no longer waits but is still pending, so from here on jqWaitProcessingJobs
            // counts it as running and waits for it.
            --s.workerQueued;
            return true;
        }
        if (popLocked(s.global[p], out))
            return true;
    }
    return false;
}

// The batch is copied, so the caller's own may go out of scope on return. entrySource serves only
// for a missing sentinel; the entry itself comes from q's free list or a new block of q.
kqResult enqueue(jqBatchQueue& q, jqBatchQueue& entrySource, const jqBatch* batch, bool toWorker)
{
    jqState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.initialised)
        {
            kqReportHandler::reportError("Job queue: batch of '%s' added before set-up",
                                         batch->module && batch->module->name ? batch->module->name : "");
            return kFailure;
        }
        jqQueueEntry* entry = ensureQueueLocked(s, q, entrySource) ? takeEntryLocked(s, q) : nullptr;
        if (!entry)
        {
            kqReportHandler::reportError("Job queue: no batch-data memory for a batch of '%s'",
                                         batch->module->name ? batch->module->name : "");
            return kFailure;
        }
        memcpy(&entry->batch, batch, sizeof(jqBatch));
        q.tail->next = entry;
        q.tail = entry;
        ++q.count;
        if (toWorker)
            ++s.workerQueued;
        // Both counts rise before the lock is released. Otherwise another thread could take and
        // finish the batch first, and a waiter would see its counter reach zero too early.
        s.pending.fetch_add(1);
        if (batch->counter)
            batch->counter->fetch_add(1);
    }
    // Comes after the lock is released, since jqProcessJobs takes it again. Older batches in the
    // global queue run before this one, and a batch put in a worker FIFO still waits for its
    // worker.
    if (batch->module->flags & jqModule::kRunAtOnce)
        jqProcessJobs();
    return kSuccess;
}

bool checkBatch(const jqBatch* batch)
{
    if (batch && batch->module && batch->module->entry)
        return true;
    kqReportHandler::reportError("Job queue: a batch without a module function was refused");
    return false;
}

int readSetting(kqRegistry* registry, const char* name, int value)
{
    if (registry)
        registry->getInt("Core", name, value);
    return value;
}

} // namespace

// Belongs before set-up: profile storage, workers and heap blocks are allocated with the pool set
// at that moment.
void jqSetMemoryPool(kqMemoryPool* pool)
{
    state().pool = pool;
}

bool jqIsInitialised()
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialised;
}

kqResult jqInitProfileAndHeap(kqRegistry* registry)
{
    jqState& s = state();
    int events = readSetting(registry, "jobqueueProfileEventCount", 1);
    int heapKb = readSetting(registry, "jobqueueBatchDataHeapSize", 256);
    // 4 KB is 4096 bytes, just enough for one entry block of 4048 (with 8-byte pointers). A
    // smaller heap could not hold even the first queue's sentinel.
    if (heapKb < 4)
    {
        kqReportHandler::reportError("Job queue: batch-data heap of %d KB is too small; using 4 KB", heapKb);
        heapKb = 4;
    }
    if (events > 0)
    {
        s.profileStorage = static_cast<jqProfileEvent*>(
            kqDefaultAllocate(sizeof(jqProfileEvent) * size_t(events), 128, s.pool));
        if (s.profileStorage)
            jqProfSetBuffer(events, s.profileStorage);
    }
    std::lock_guard<std::mutex> guard(s.lock);
    s.heapSize = size_t(heapKb) * 1024;
    // One byte for each KB of heap, so a request costs at least 1/1024 of it: 256 KB gives a
    // minimum of 256 bytes, and at most 1024 blocks fit.
    s.heapMinimumBlock = size_t(heapKb);
    s.heapInUse = 0;
    for (jqBatchQueue& q : s.global)
        q = jqBatchQueue();
    if (!ensureQueueLocked(s, s.global[0], s.global[0]))
        return kFailure;
    s.pending.store(0);
    s.workerQueued = 0;
    s.sharedChanges = 0;
    memset(s.shared, 0, sizeof(s.shared));
    // Set last and under the lock: before it, enqueue refuses batches and takeLocked finds none.
    s.initialised = true;
    return kSuccess;
}

kqResult jqInitWorkers(kqRegistry* registry)
{
    jqState& s = state();
    int temp = readSetting(registry, "jobqueueNumTempWorkers", 0);
    int mask = readSetting(registry, "jobqueueProcessorMask", 0);
    if (temp < 0 || temp > 64)
    {
        kqReportHandler::reportError("Job queue: %d temporary workers is out of range; using 0", temp);
        temp = 0;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    // A second set-up is refused while workers exist, because replacing the array would strand the
    // batches in its FIFOs.
    if (!s.initialised || s.workers)
        return kFailure;
    // Bit 0 is forced on, so a successful set-up has at least one worker. A mask of 0x6 becomes
    // 0x7; with 2 temporary workers that gives 3 + 2 = 5 workers, the temporary ones at positions
    // 3 and 4.
    s.processorMask = uint32_t(mask) | 1u;
    s.tempWorkers = temp;
    int count = std::popcount(s.processorMask) + temp;
    s.workers = static_cast<jqWorker*>(
        kqDefaultAllocate(sizeof(jqWorker) * size_t(count), alignof(jqWorker), s.pool));
    if (!s.workers)
        return kFailure;
    int position = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (s.processorMask & (1u << bit))
        {
            // The memory is raw, so a worker must be constructed before its atomic and its FIFOs
            // are used.
            jqWorker* w = new (&s.workers[position]) jqWorker();
            w->processorBit = 1u << bit;
            w->position = position++;
        }
    for (int t = 0; t < temp; ++t, ++position)
        new (&s.workers[position]) jqWorker();
    for (int t = 0; t < count; ++t)
        s.workers[t].position = t;
    s.workerCount = count;
    for (int w = 0; w < count; ++w)
        for (jqBatchQueue& q : s.workers[w].fifo)
            if (!ensureQueueLocked(s, q, s.global[0]))
                return kFailure;
    return kSuccess;
}

// Runs the waiting batches before anything is torn down. The lock is taken only afterwards, as the
// loops take it themselves. Other threads must have left their worker loops by then, because the
// array they work on is freed here.
void jqShutdownWorkers()
{
    jqState& s = state();
    if (!jqIsInitialised())
        return;
    jqProcessJobs();
    // What still waits for a worker runs here: dropping it would leave its counter raised.
    for (int w = 0; w < jqGetWorkerCount(); ++w)
        runWorker(s, &s.workers[w], nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> guard(s.lock);
    s.workerQueued = 0;
    s.nextTempWorker = 0;
    for (int w = 0; w < s.workerCount; ++w)
    {
        for (jqBatchQueue& q : s.workers[w].fifo)
            freeBlocksLocked(s, q);
        s.workers[w].~jqWorker();
    }
    kqFreeMemory(s.workers);
    s.workers = nullptr;
    s.workerCount = 0;
}

void jqShutdownProfileAndHeap()
{
    jqState& s = state();
    // The workers go first: their shut-down still runs batches, which needs the queue initialised
    // and the global FIFOs in place.
    jqShutdownWorkers();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (jqBatchQueue& q : s.global)
            freeBlocksLocked(s, q);
        s.initialised = false;
        s.heapSize = 0;
    }
    // The profiler is given a null buffer before the storage behind the old one is freed.
    jqProfSetBuffer(0, nullptr);
    kqFreeMemory(s.profileStorage);
    s.profileStorage = nullptr;
}

kqResult jqAddBatchToQueue(const jqBatch* batch, int priority, int queue)
{
    if (!checkBatch(batch))
        return kFailure;
    // There is a single queue set, number 0, so a module with another queueIndex has its batches
    // refused here, also when they come through jqAddBatch.
    if (queue != 0)
    {
        kqReportHandler::reportError("Job queue: batch of '%s' refused: queue %d",
                                     batch->module->name ? batch->module->name : "", queue);
        return kFailure;
    }
    // The priority is not used: every batch goes to the queue set's first FIFO, the one
    // jqProcessJobs runs.
    (void)priority;
    jqState& s = state();
    return enqueue(s.global[0], s.global[0], batch, false);
}

kqResult jqAddBatch(const jqBatch* batch)
{
    if (!checkBatch(batch))
        return kFailure;
    return jqAddBatchToQueue(batch, 0, batch->module->queueIndex);
}

kqResult jqAddBatchToProcessor(const jqBatch* batch, uint32_t processorBit)
{
    if (!checkBatch(batch))
        return kFailure;
    if (processorBit == 0)
        return jqAddBatch(batch);
    jqState& s = state();
    // The match is exact: with workers for bits 1 and 2, a value of 0x3 finds none and the batch
    // is refused.
    jqWorker* worker = jqFindWorker(processorBit);
    if (!worker)
    {
        // Dropping it would leave whoever waits on its counter waiting for ever.
        kqReportHandler::reportError("Job queue: no worker has processor bit 0x%x; batch of '%s' refused",
                                     processorBit, batch->module->name ? batch->module->name : "");
        return kFailure;
    }
    worker->useCount.fetch_add(1);
    kqResult result = enqueue(worker->fifo[0], s.global[0], batch, true);
    worker->useCount.fetch_sub(1);
    return result;
}

kqResult jqAddBatchData(const jqModule* module, const void* data, size_t size, jqCounter* counter,
                        uint32_t processorBit)
{
    if (size > kJqBatchInputSize)
    {
        kqReportHandler::reportError("Job queue: %zu bytes of input for '%s' exceed the batch's %zu", size,
                                     module && module->name ? module->name : "", kJqBatchInputSize);
        return kFailure;
    }
    jqBatch batch;
    // Clears the whole input, so a function sent 20 bytes reads zeros in the other 96, and null
    // data gives an input of zeros.
    memset(&batch, 0, sizeof(batch));
    batch.module = module;
    batch.counter = counter;
    if (data && size)
        memcpy(batch.input, data, size);
    return jqAddBatchToProcessor(&batch, processorBit);
}

// Queues the running batch again with any changes its function has made to the input, at the back
// of the global queue even if it came from a worker FIFO. A counter used by this batch alone never
// touches zero in between: it is 1 during the run, 2 after the requeue and 1 when the run ends.
// Fails outside a batch.
kqResult jqRequeueCurrentBatch()
{
    if (!tCurrentBatch)
        return kFailure;
    jqBatch copy;
    memcpy(&copy, tCurrentBatch, sizeof(copy));
    return jqAddBatch(&copy);
}

namespace
{

// Runs one batch on the calling thread and accounts it as finished.
void runBatch(jqState& s, jqBatch& batch)
{
    const jqBatch* outerBatch = tCurrentBatch; // a module function may process jobs itself
    tCurrentBatch = &batch;
    // Asked once, so that the record and jqProfEnd stay paired even if profiling is switched while
    // the batch runs.
    bool profiling = jqProfIsActive();
    if (profiling)
        jqProfRecord(0, batch.module->name ? batch.module->name : "");
    ++tRunning;
    batch.module->entry(&batch);
    --tRunning;
    if (profiling)
        jqProfEnd();
    // Lowered before pending, so a thread that jqWaitProcessingJobs lets go finds the counters of
    // finished batches already down. It is not touched afterwards, as its owner may drop it on
    // reading zero.
    if (batch.counter)
        batch.counter->fetch_sub(1);
    tCurrentBatch = outerBatch;
    s.pending.fetch_sub(1);
}

// Takes a batch for the given worker (null: the global queue) and makes the worker and the
// shared table current; false when nothing is queued for it.
bool takeLocked(jqState& s, jqWorker* worker, jqBatch* out)
{
    if (!s.initialised)
        return false;
    if (worker ? !takeForWorkerLocked(s, *worker, out) : !takeGlobalLocked(s, out))
        return false;
    // A thread that processes only the global queue counts as worker 0, or as none when there are
    // no workers. The value stays after the batch until the thread's next take.
    tCurrentWorker = worker ? worker : (s.workerCount ? &s.workers[0] : nullptr);
    // Copied under the lock that jqSetSharedPointer also holds, and only when a pointer was set
    // since this thread's last copy, which spares moving 256 pointers for each batch.
    if (tSharedChanges != s.sharedChanges)
    {
        memcpy(tSharedCopy, s.shared, sizeof(tSharedCopy));
        tSharedChanges = s.sharedChanges;
    }
    return true;
}

// The worker loop: runs what the worker takes until the stop function answers 1.
int runWorker(jqState& s, jqWorker* worker, jqWorkerStopFunction stop, jqWorkerStartFunction started,
              void* context)
{
    if (started && worker->position > 0)
        started(worker->position, context);
    int ran = 0;
    // The stop function is asked before each take, so it can end the loop with batches still
    // queued. An answer other than 1 keeps the loop going even when nothing is queued.
    while (!stop || stop(context) != 1)
    {
        jqBatch batch;
        bool taken;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            taken = takeLocked(s, worker, &batch);
        }
        if (taken)
        {
            // Run, not only counted: a batch accounted as finished must have done its work.
            runBatch(s, batch);
            ++ran;
        }
        else if (!stop)
            break;
        else
            sched_yield();
    }
    return ran;
}

} // namespace

// Takes one batch at a time, so batches that a module function adds to the global queue meanwhile
// are run by this call too. Both parameters are ignored.
int jqProcessJobs(void*, int)
{
    jqState& s = state();
    int ran = 0;
    while (true)
    {
        jqBatch batch;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (!takeLocked(s, nullptr, &batch))
                break;
        }
        runBatch(s, batch);
        ++ran;
    }
    return ran;
}

int jqRunWorker(uint32_t processorBit, jqWorkerStopFunction stop, jqWorkerStartFunction started,
                void* context)
{
    jqWorker* worker = jqFindWorker(processorBit);
    if (!worker)
        return -1;
    return runWorker(state(), worker, stop, started, context);
}

int jqRunNextTempWorker(jqWorkerStopFunction stop, jqWorkerStartFunction started, void* context)
{
    jqState& s = state();
    jqWorker* worker = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.initialised || s.tempWorkers < 1)
            return -1;
        int first = s.workerCount - s.tempWorkers;
        worker = &s.workers[first + s.nextTempWorker];
        // With 5 workers, 2 of them temporary, first is 3 and successive calls run positions 3, 4
        // and 3 again. The lock covers the choice, so two threads calling at once do not read the
        // same turn.
        s.nextTempWorker = (s.nextTempWorker + 1) % s.tempWorkers;
    }
    return runWorker(s, worker, stop, started, context);
}

int jqWaitProcessingJobs(void* context, int unused)
{
    jqState& s = state();
    int ran = 0;
    while (true)
    {
        ran += jqProcessJobs(context, unused);
        // Batches waiting for a worker loop are not this wait's to run, and those this thread
        // is inside of would never end while it waits.
        int outstanding;
        {
            // Under the lock a batch waiting for a worker is in both counts or in neither. Counted
            // in workerQueued alone, it would make the result too small and end the wait early.
            std::lock_guard<std::mutex> guard(s.lock);
            outstanding = s.pending.load() - s.workerQueued;
        }
        // Say a batch calls this while one other runs on another thread and two wait for a worker:
        // pending is 4, less 2 makes 2, which is above tRunning at 1, so it waits. When the other
        // batch ends, 1 <= 1 lets it return.
        if (outstanding <= tRunning)
            return ran;
        sched_yield(); // another thread is running the last batches
    }
}

int jqGetPendingCount()
{
    return state().pending.load();
}

// The pointer is used after the lock is released, so it holds only until jqShutdownWorkers frees
// the array.
jqWorker* jqFindWorker(uint32_t processorBit)
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Without this test, 0 would match the first temporary worker.
    if (processorBit == 0)
        return nullptr;
    for (int w = 0; w < s.workerCount; ++w)
        if (s.workers[w].processorBit == processorBit)
            return &s.workers[w];
    return nullptr;
}

// Keeps nobody out: it only raises the use count, so a second acquire takes it from 1 to 2 and
// succeeds as well. Each success needs one jqReleaseWorker.
bool jqAcquireWorker(uint32_t processorBit)
{
    jqWorker* w = jqFindWorker(processorBit);
    return w && w->useCount.fetch_add(1) + 1 > 0;
}

void jqReleaseWorker(uint32_t processorBit)
{
    if (jqWorker* w = jqFindWorker(processorBit))
        w->useCount.fetch_sub(1);
}

int jqGetWorkerCount()
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.workerCount;
}

uint32_t jqGetWorkerProcessorBit(const jqWorker* worker)
{
    return worker ? worker->processorBit : 0;
}
jqWorker* jqGetCurrentWorker()
{
    return tCurrentWorker;
}
const jqBatch* jqGetCurrentBatch()
{
    return tCurrentBatch;
}

kqResult jqSetSharedPointer(int index, void* pointer)
{
    if (index < 0 || index >= kJqSharedPointerCount)
        return kFailure;
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.shared[index] = pointer;
    // Makes takeLocked refresh a thread's copy when that thread next takes a batch.
    ++s.sharedChanges;
    return kSuccess;
}

// Reads the calling thread's own copy and so needs no lock. A pointer this thread has just set
// shows up here only after its next take.
void* jqGetSharedPointer(int index)
{
    if (index < 0 || index >= kJqSharedPointerCount)
        return nullptr;
    return tSharedCopy[index];
}

void* jqAllocBatchData(size_t size)
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return heapAllocateLocked(s, size);
}

void jqFreeBatchData(void* block)
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    heapFreeLocked(s, block);
}

// Changes only the limits; no block moves. Entry blocks are charged to the same budget, so while
// the queue is set up a size below one block, 4048 bytes with 8-byte pointers, is refused.
kqResult jqResetBatchDataHeap(size_t size, size_t minimumBlockSize)
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.heapInUse > size)
        return kFailure; // blocks in use would lie outside the new heap
    s.heapSize = size;
    s.heapMinimumBlock = minimumBlockSize;
    return kSuccess;
}

size_t jqGetBatchDataHeapInUse()
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.heapInUse;
}

size_t jqGetBatchDataHeapFree()
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.heapSize - s.heapInUse;
}

// Straight after jqInitProfileAndHeap the first queue has 27 free entries, 28 less its sentinel.
// Setting up 5 workers takes 3 more for each, which leaves 12.
int jqGetFreeEntryCount(int priority)
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return priority >= 0 && priority < kJqPriorityCount ? s.global[priority].freeCount : 0;
}

int jqGetBlockCount(int priority)
{
    jqState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return priority >= 0 && priority < kJqPriorityCount ? s.global[priority].blockCount : 0;
}

} // namespace Vyx::Core
