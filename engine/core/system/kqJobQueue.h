#pragma once
// The job queue: small pieces of work (batches) handed to a module function, each with its
// input copied by value and an optional counter the caller watches. This platform has no
// job threads: the global queue's batches run, in the order added, on whichever thread calls
// jqProcessJobs or jqWaitProcessingJobs; batches for a worker run when a caller runs that
// worker's loop. Several threads may add and process at once.
#include <atomic>
#include <cstdio>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqMemoryPool;
class kqRegistry;
struct jqBatch;

using jqEntryFunction = void (*)(jqBatch* batch);
// Raised by one for each batch added, lowered when the batch has run (or was refused).
using jqCounter = std::atomic<int32_t>;

struct jqModule
{
    static constexpr int kRunAtOnce = 1; // flags bit 0: run the queue when a batch is added

    jqModule(const char* moduleName, int queue, jqEntryFunction function)
        : name(moduleName), queueIndex(queue), entry(function), flags(0)
    {
    }

    const char* name;
    int queueIndex;
    jqEntryFunction entry;
    int flags;
};

// Input bytes a batch carries: the record's size less its two references, as callers
// size their inputs by it (archive blocks send 20 bytes, traversals 8).
inline constexpr size_t kJqBatchInputSize = 116;
inline constexpr int kJqPriorityCount = 3;
inline constexpr int kJqEntriesPerBlock = 28;
inline constexpr int kJqSharedPointerCount = 256;
inline constexpr int kJqProfileTextSize = 96;

struct jqBatch
{
    const jqModule* module;
    jqCounter* counter;
    unsigned char input[kJqBatchInputSize];
};

struct jqWorker;

// Set-up and shut-down, in this order. A null registry gives the defaults.
void jqSetMemoryPool(kqMemoryPool* pool);
kqResult jqInitProfileAndHeap(kqRegistry* registry);
kqResult jqInitWorkers(kqRegistry* registry);
void jqShutdownWorkers();
void jqShutdownProfileAndHeap();
bool jqIsInitialised();

// Adding. The priority is not used: batches go to the first FIFO of the queue set. A failure
// (no queue, input too large, no worker with that bit, no memory) is reported; the counter
// and the pending count are then as they were.
kqResult jqAddBatchToQueue(const jqBatch* batch, int priority, int queue);
kqResult jqAddBatch(const jqBatch* batch);
kqResult jqAddBatchData(const jqModule* module, const void* data, size_t size, jqCounter* counter,
                        uint32_t processorBit);
kqResult jqAddBatchToProcessor(const jqBatch* batch, uint32_t processorBit);
kqResult jqRequeueCurrentBatch();

// Runs queued batches on the calling thread until none is queued; answers how many ran.
int jqProcessJobs(void* context = nullptr, int unused = 0);
// Runs batches until none of the global queue is queued or running anywhere; answers how
// many this call ran. Batches waiting for a worker loop are left to it.
int jqWaitProcessingJobs(void* context = nullptr, int unused = 0);

// Worker loops: run the batches the worker takes (by priority, its own FIFO before the
// global one at each priority) until the stop function answers 1; without one, until
// nothing is left for the worker. The start function hears the position of a worker whose
// position is above 0 as its loop begins. Answer how many batches ran; -1 when there is no
// such worker.
using jqWorkerStopFunction = int (*)(void* context);
using jqWorkerStartFunction = void (*)(int position, void* context);
int jqRunWorker(uint32_t processorBit, jqWorkerStopFunction stop, jqWorkerStartFunction started = nullptr,
                void* context = nullptr);
// Runs the temporary workers in turn, one per call.
int jqRunNextTempWorker(jqWorkerStopFunction stop, jqWorkerStartFunction started = nullptr,
                        void* context = nullptr);
int jqGetPendingCount();

jqWorker* jqFindWorker(uint32_t processorBit);
bool jqAcquireWorker(uint32_t processorBit);
void jqReleaseWorker(uint32_t processorBit);
int jqGetWorkerCount();
uint32_t jqGetWorkerProcessorBit(const jqWorker* worker);
jqWorker* jqGetCurrentWorker();
const jqBatch* jqGetCurrentBatch();

// The shared table a batch sees as it was when the batch started.
kqResult jqSetSharedPointer(int index, void* pointer);
void* jqGetSharedPointer(int index);

// Batch-data heap: blocks aligned to 16, within the configured size.
void* jqAllocBatchData(size_t size);
void jqFreeBatchData(void* block);
kqResult jqResetBatchDataHeap(size_t size, size_t minimumBlockSize);
size_t jqGetBatchDataHeapInUse();
size_t jqGetBatchDataHeapFree();

// Entries and blocks of a global priority FIFO (what tests and statistics look at).
int jqGetFreeEntryCount(int priority);
int jqGetBlockCount(int priority);

} // namespace Vyx::Core
