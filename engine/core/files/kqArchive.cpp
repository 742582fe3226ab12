/*
 * Serves the files packed in an archive as a storage device, inflating those stored in blocks.
 * Opens are answered at once and reads of whole-stored files go to the device holding the archive,
 * while a read of a block-stored file joins one shared list. Each service pass first moves
 * finished block reads on to inflating and delivery, then starts new ones as buffers allow. Lists,
 * buffers and counters sit in one process-wide record behind a recursive lock, and initialize must
 * succeed before block-stored files can be read. Unmounting ends an archive's reads before its
 * tables go.
 */
#include "engine/core/files/kqArchive.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>
#include <zlib.h>

#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

using Item = kqFileWorkItem;

// ---- registration ----

KQ_IMPLEMENT_CLASS(kqArchiveBlock)
KQ_FIELDS(kqArchiveBlock)
{
    const int32_t free = 0;
    KQ_FIELD(_owner);
    KQ_FIELD(_file);
    KQ_FIELD(_blockNumber);
    KQ_FIELD(_state).setDefault(&free).enumType(&kqGetArchiveBlockStateEnum);
    KQ_FIELD(_age);
    KQ_FIELD(_data);
}

KQ_OBJECT_LIST_ROWS(kqArchiveBlockList, kqArchiveBlock)

KQ_IMPLEMENT_CLASS(kqArchiveBlockManager)
KQ_FIELDS(kqArchiveBlockManager)
{
    r.ensure(&kqArchiveBlockList::getClassMetaSafe);
    KQ_FIELD(_blocks);
    KQ_FIELD(_active);
}

KQ_IMPLEMENT_CLASS(kqArchive)
KQ_FIELDS(kqArchive)
{
    KQ_FIELD(_fileDescriptor);
    KQ_FIELD(_ownsFileDescriptor);
    KQ_FIELD(_needsEndianSwap);
    KQ_FIELD(_archiveHeader).alignment(4);
    KQ_FIELD(_tocBuffer).setDefault(static_cast<const void*>(nullptr)); // storage made ready, no value
    KQ_FIELD(_fileIdTable);
    KQ_FIELD(_fileInfoTable);
    KQ_FIELD(_largeFileBlockTable);
    KQ_FIELD(_mediumFileBlockTable);
    KQ_FIELD(_smallFileBlockTable);
    KQ_FIELD(_nameTable);
    KQ_FIELD(_loadNameTable);
    KQ_FIELD(_caseInsensitiveHash);
}

KQ_OBJECT_LIST_ROWS(kqArchiveList, kqArchive)

KQ_IMPLEMENT_CLASS(kqArchiveWorkItem)
KQ_FIELDS(kqArchiveWorkItem)
{
    r.ensure(&kqFileWorkItem::getClassMetaSafe);
    r.ensure(&kqArchive::getClassMetaSafe);
    KQ_FIELD(_fileWorkItem);
    KQ_FIELD(_archive);
    KQ_FIELD(_archiveFile);
    KQ_FIELD(_nextBlock);
    KQ_FIELD(_lastBlock);
    KQ_FIELD(_remainingBlocks);
    KQ_FIELD_AS(_blocking, kqEnumMetaField).enumType(&kqGetBlockingTypeEnum);
}

KQ_OBJECT_LIST_ROWS(kqArchiveWorkItemList, kqArchiveWorkItem)

KQ_IMPLEMENT_CLASS(kqArchiveBlockTask)
KQ_FIELDS(kqArchiveBlockTask)
{
    r.ensure(&kqArchiveWorkItem::getClassMetaSafe);
    r.ensure(&kqFileWorkItem::getClassMetaSafe);
    r.ensure(&kqArchiveBlock::getClassMetaSafe);
    KQ_FIELD(_parent);
    KQ_FIELD(_state).enumType(&kqGetArchiveBlockTaskStateEnum);
    KQ_FIELD(_readWorkItem);
    KQ_FIELD(_decompressJobFlag);
    // Both blocks belong to the manager's list and the task only borrows them. freeBlock or the
    // full state gives them back, so dropping a task does not release a buffer.
    KQ_FIELD(_compressedBlock).refCounted(false);
    KQ_FIELD(_uncompressedBlock).refCounted(false);
    KQ_FIELD(_dstBuffer);
    KQ_FIELD(_chunkLength);
    KQ_FIELD(_offsetIntoBlock);
    KQ_FIELD(_batchInput);
    KQ_FIELD(_batchInputSize);
    KQ_FIELD(_batchOutput);
    KQ_FIELD(_batchOutputSize);
}

KQ_OBJECT_LIST_ROWS(kqArchiveBlockTaskList, kqArchiveBlockTask)

// ---- the block system ----

namespace
{
// Values of a task's job flag: 0 while the job has not run.
enum : uint32_t
{
    kJobPending = 0,
    kJobDone = 1,
    kJobDamaged = 2,     // the block did not inflate to its size
    kJobNoInflater = 3,  // the inflater could not start
};

// State shared by all archives: one set of buffers, one list of reads and one list of block tasks.
// The methods below reach it through sys() and hold its lock while they use it.
struct ArchiveSystem
{
    // Recursive because locked methods call one another: serviceArchives holds it while
    // updateBlockTasks and scheduleBlocks take it again.
    std::recursive_mutex lock;
    kqMemoryPool* pool = nullptr; // reference held
    kqArchiveBlockManager* manager = nullptr;
    kqArchiveWorkItemList* items = nullptr;
    kqArchiveBlockTaskList* tasks = nullptr;
    jqCounter counter{0};
    int blockCount = kqArchive::kDefaultBlockCount;
    int blockReads = 0;
    // The highest length the task list has reached since initialize; addTask raises it.
    int mostInFlight = 0;
    bool hooked = false;
    bool closing = false; // shutting down: no new reads
};

ArchiveSystem& sys()
{
    // Built on first use, so it exists however early another static object calls in.
    static ArchiveSystem s;
    return s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Depth of archive services on this thread: they run under the file context's master lock,
// so waiting for a block read may service its device directly.
thread_local int tServiceDepth = 0;

struct ServiceScope
{
    ServiceScope() { ++tServiceDepth; }
    ~ServiceScope() { --tServiceDepth; }
};

// The job's input record: three pointers and two sizes (32 bytes on this 64-bit host).
struct DecompressInput
{
    const void* input;
    void* output;
    uint32_t inputSize;
    uint32_t outputSize;
    uint32_t* flag;
};
static_assert(sizeof(DecompressInput) == 32);
static_assert(sizeof(DecompressInput) <= kJqBatchInputSize);

// The acquire load pairs with the exchange in runDecompress: a thread that sees the job done also
// sees the bytes the job wrote.
uint32_t loadFlag(uint32_t& flag)
{
    return std::atomic_ref<uint32_t>(flag).load(std::memory_order_acquire);
}

// Inflates one block and publishes the outcome last. Result 0 becomes done, 1 damaged, and other
// values no inflater. The exchange only replaces the pending value, so an outcome once set stays.
void runDecompress(const DecompressInput& in)
{
    int result = kqArchiveInflateBlock(in.input, in.inputSize, in.output, in.outputSize);
    uint32_t expected = kJobPending;
    uint32_t outcome = result == 0 ? kJobDone : result == 1 ? kJobDamaged : kJobNoInflater;
    std::atomic_ref<uint32_t>(*in.flag).compare_exchange_strong(expected, outcome, std::memory_order_acq_rel);
}

void decompressBatch(jqBatch* batch)
{
    DecompressInput in;
    // The batch input is raw bytes, so the record is copied into a properly typed and aligned
    // local before use.
    std::memcpy(&in, batch->input, sizeof in);
    runDecompress(in);
}

const jqModule kDecompressModule("Decompress", 0, &decompressBatch);

// Runs the pending jobs until the task's has run: no job may still write into its buffers.
void waitForJob(kqArchiveBlockTask* task)
{
    // Helps with queued jobs instead of sleeping, since the awaited job may still be in the queue.
    // The thread yields only when it found nothing to run and the job is still pending on another
    // thread.
    while (loadFlag(task->_decompressJobFlag) == kJobPending)
        if (jqWaitProcessingJobs() == 0 && loadFlag(task->_decompressJobFlag) == kJobPending)
            std::this_thread::yield();
}

// Gives a buffer back without touching its memory. Null is accepted, so callers can pass both
// blocks of a task even when it has only one or none.
void freeBlock(kqArchiveBlock* block)
{
    if (!block)
        return;
    block->_state = kqArchiveBlockState::kStateFree;
    block->_owner = nullptr;
    block->_file = nullptr;
}

int indexOf(kqArchiveWorkItemList* items, kqArchiveWorkItem* w)
{
    for (int i = 0; items && i < items->getCount(); ++i)
        if ((*items)[i] == w)
            return i;
    return -1;
}

// An item no longer on the list is ignored. Removal drops the list's reference, which may be the
// last, so callers must not use the item afterwards unless they hold another.
void removeItem(kqArchiveWorkItem* w)
{
    int i = indexOf(sys().items, w);
    if (i >= 0)
        sys().items->remove(i);
}

// What the caller's read delivers: clamped to the file's end.
uint32_t readLength(const kqArchiveFileInfo& info, uint64_t offset, uint32_t size)
{
    if (offset >= info.size)
        return 0;
    // Subtracting first avoids an overflow that offset + size could cause. For a file of 100
    // bytes, a read of 20 at offset 90 delivers 10, and one at offset 100 has already returned 0.
    uint64_t rest = info.size - offset;
    return uint32_t(rest < size ? rest : size);
}

// A read nobody waits for any more: ended, or let go by its caller (only the archive's
// reference is left), so nothing more goes into its buffer.
bool abandoned(Item* caller)
{
    return !caller || caller->getStatus() != Item::kStatusActive || caller->getReferenceCount() <= 1;
}

void completeItem(kqArchiveWorkItem* w)
{
    Item* caller = w->_fileWorkItem;
    if (caller)
    {
        const auto* info = static_cast<const kqArchiveFileInfo*>(w->_archiveFile);
        // The byte count is written before the status, so whoever sees the read complete finds its
        // length in place.
        caller->_bytesProcessed = readLength(*info, caller->_offset, caller->_size);
        caller->setStatus(Item::kStatusComplete);
    }
    removeItem(w);
}
} // namespace

// Access to the archives' private parts for the passes below.
struct kqArchiveSystemAccess
{
    static kqStorageDevice* device(kqArchive* a) { return a->archiveFileDevice(); }
    static const kqArchiveIndex& index(kqArchive* a) { return a->_index; }
};

namespace
{
// Lets a block read land (or takes it back before it starts) so nothing writes into its
// buffer any more.
void settleRead(Item* read)
{
    // Nothing to wait for: without a read, or with one that has ended, the buffer is no longer
    // being written.
    if (!read || read->isFinished())
        return;
    kqStorageDevice* device = read->_file ? read->_file->_device : nullptr;
    if (!device)
        return;
    // A read not yet started can be taken back. The device no longer knows it after that, so it
    // must be ended here or it would stay inactive for good.
    if (read->getStatus() == Item::kStatusInactive && device->dequeueWorkItem(read) == kSuccess)
    {
        read->setStatus(Item::kStatusGeneralError);
        return;
    }
    // Drives the device from this thread until the read ends, as no other thread may be servicing
    // it. Returning earlier would let a buffer be reused while data still arrives in it.
    while (!read->isFinished())
    {
        // A paused device makes no progress: a read it has taken but not started is ended
        // here (the device drops finished items unserved), one under way is waited for.
        if (device->getPaused())
        {
            if (read->getStatus() == Item::kStatusInactive)
            {
                read->setStatus(Item::kStatusGeneralError);
                return;
            }
            device->waitWorkItem(read, true);
        }
        else
            device->serviceWorkItems(true);
        if (!read->isFinished())
            std::this_thread::yield();
    }
}

// Under the lock, with no block of the task still being written: its buffers go free.
void dropTask(int index)
{
    kqArchiveBlockTask* task = (*sys().tasks)[index];
    // The order matters: the read fills the packed buffer, the job reads that and writes its
    // output, and only when both have stopped may the blocks be given to someone else.
    settleRead(task->_readWorkItem);
    if (task->_state == kqArchiveBlockTask::kStateDecompressing)
        waitForJob(task);
    freeBlock(task->_compressedBlock);
    freeBlock(task->_uncompressedBlock);
    sys().tasks->remove(index);
}

// Every block of the read lands or is withdrawn, then the read ends with the status.
void failItem(kqArchiveWorkItem* w, uint8_t status)
{
    // Walks from the end because dropTask removes entries. Each task holds a reference on the
    // item, but the shared list holds one too, so w lives until removeItem below.
    for (int i = sys().tasks->getCount() - 1; i >= 0; --i)
        if ((*sys().tasks)[i]->_parent == w)
            dropTask(i);
    if (Item* caller = w->_fileWorkItem)
    {
        // A read already ended elsewhere, by a cancel for instance, keeps the status it was given.
        // Clearing the pointer after the release marks the item as having no caller, which
        // abandoned() recognises.
        if (!caller->isFinished())
            caller->setStatus(status);
        caller->release();
        w->_fileWorkItem = nullptr;
    }
    removeItem(w);
}

// Blocks may finish in any order, so the count of remaining blocks and not the position of the
// last one decides when the read is complete. After completeItem the item may be gone.
void finishTaskBlock(kqArchiveWorkItem* w)
{
    if (w->_remainingBlocks > 0)
        --w->_remainingBlocks;
    if (w->_remainingBlocks == 0)
        completeItem(w);
}

// The block read, queued; none when it must wait for the next service (no item to be had,
// no room on the device), or when the device refused it: then refused holds the status it
// gave, and the caller's read ends with it (it would be refused again at every service).
Item* queueBlockRead(kqArchive* archive, void* buffer, uint64_t offset, uint32_t size, uint8_t& refused)
{
    // Inactive stands for "not refused, try again later". Callers test for exactly this value, so
    // each return without a read must either leave it or set a final status.
    refused = Item::kStatusInactive;
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    kqStorageDevice* device = kqArchiveSystemAccess::device(archive);
    if (!device)
    {
        refused = Item::kStatusDeviceNotFound;
        return nullptr;
    }
    Item* read = Item::create(context ? context->getWorkItemPool() : nullptr);
    if (!read)
        return nullptr;
    read->setFile(archive->_fileDescriptor);
    read->_type = Item::kTypeRead;
    read->_flags = Item::kModeRead;
    read->_buffer = buffer;
    read->_offset = offset;
    read->_size = size;
    read->setStatus(Item::kStatusInactive);
    if (device->queueWorkItem(read, false) != kSuccess)
    {
        // A device may end the item while refusing it, and that status is passed on. Should it say
        // complete although the queueing failed, a general error takes its place, so the caller's
        // read is not ended as a success.
        if (read->isFinished())
            refused = read->getStatus() != Item::kStatusComplete ? read->getStatus()
                                                                  : uint8_t(Item::kStatusGeneralError);
        read->release();
        return nullptr;
    }
    // Only reads the device accepted are counted.
    ++sys().blockReads;
    return read;
}

kqArchiveBlockTask* addTask(kqArchiveWorkItem* w, Item* read)
{
    // On failure the read still belongs to the caller, who must settle and release it. On success
    // its creation reference passes to the task, and the task takes a reference of its own on the
    // work item.
    kqArchiveBlockTask* task = kqArchiveBlockTask::instantiateFromPool(sys().pool);
    if (!task || sys().tasks->append(task) != kSuccess)
    {
        if (task)
            task->release();
        return nullptr;
    }
    task->release(); // the list holds it
    task->_parent = w;
    w->addRef();
    task->_readWorkItem = read; // the creation reference moves to the task
    task->_state = kqArchiveBlockTask::kStateReading;
    int inFlight = sys().tasks->getCount();
    if (inFlight > sys().mostInFlight)
        sys().mostInFlight = inFlight;
    return task;
}

// Starts the task's job: on the job queue when it runs, else on this thread.
void startJob(kqArchiveBlockTask* task)
{
    DecompressInput in{task->_batchInput, task->_batchOutput, task->_batchInputSize, task->_batchOutputSize,
                       &task->_decompressJobFlag};
    task->_state = kqArchiveBlockTask::kStateDecompressing;
    // If the queue is not running or takes no more work, the block is inflated here before
    // returning. Either way the flag may already be set on return, so updateBlockTasks checks it
    // in the same pass.
    if (jqIsInitialised() &&
        jqAddBatchData(&kDecompressModule, &in, sizeof in, &sys().counter, 0) == kSuccess)
        jqProcessJobs();
    else
        runDecompress(in);
}
// Ends the pending reads of the archive (of every archive when none is given) as a cancel
// ends them, under the file context's lock: their block reads sit on devices that other
// threads service. Not under the system's lock. False when a read could not be ended so.
bool cancelPendingReads(kqFileContext* context, const kqArchive* only)
{
    for (;;)
    {
        Item* caller = nullptr;
        {
            Guard guard(sys().lock);
            for (int i = 0; sys().items && i < sys().items->getCount() && !caller; ++i)
            {
                kqArchiveWorkItem* w = (*sys().items)[i];
                // The assignment inside the condition ends the loop as well: the first matching
                // item with a caller is taken. The extra reference keeps that caller alive once
                // the lock is let go.
                if ((!only || w->_archive == only) && (caller = w->_fileWorkItem))
                    caller->addReference();
            }
        }
        if (!caller)
            return true;
        // Called with the system's lock released, because the context takes its own lock first and
        // then calls back into the archive's cancel, which takes this one. Holding both in the
        // opposite order could deadlock two threads.
        context->cancelWorkItem(caller);
        bool ended = true;
        {
            // Checks that the cancel really removed the read. Without this the loop would pick the
            // same caller again and never end.
            Guard guard(sys().lock);
            for (int i = 0; sys().items && i < sys().items->getCount(); ++i)
                ended = ended && (*sys().items)[i]->_fileWorkItem != caller;
        }
        caller->release();
        if (!ended)
            return false;
    }
}
} // namespace

void kqArchive::setMemoryPool(kqMemoryPool* pool)
{
    Guard guard(sys().lock);
    // The new pool gains its reference before the old one loses its own, so setting the same pool
    // twice does not destroy it.
    if (pool)
        pool->addRef();
    if (sys().pool)
        sys().pool->release();
    sys().pool = pool;
}

void kqArchive::setBlockCount(int count)
{
    Guard guard(sys().lock);
    // Buffers are made from this number in initialize, so a later change does not add or remove
    // any. The limit on tasks in flight in scheduleBlocks does follow it at once.
    sys().blockCount = count;
}

int kqArchive::getBlockCount()
{
    Guard guard(sys().lock);
    return sys().blockCount;
}

bool kqArchive::isInitialized()
{
    Guard guard(sys().lock);
    return sys().manager != nullptr;
}

kqResult kqArchive::initialize()
{
    // Registration takes locks of its own that lookups hold while asking archives: the
    // classes register before the system's lock is taken, never under it.
    kqArchiveWorkItemList::getClassMetaSafe();
    kqArchiveBlockTaskList::getClassMetaSafe();
    kqArchiveBlockManager::getClassMetaSafe();
    kqArchiveBlockTask::getClassMetaSafe();
    kqFileWorkItem::getClassMetaSafe();
    Guard guard(sys().lock);
    ArchiveSystem& s = sys();
    // A second call fails and leaves the running system as it is.
    if (s.manager)
        return kFailure;
    if (s.blockCount < 1)
        return kFailure;
    s.manager = kqArchiveBlockManager::instantiateFromPool(s.pool);
    s.items = kqArchiveWorkItemList::instantiateFromPool(s.pool);
    s.tasks = kqArchiveBlockTaskList::instantiateFromPool(s.pool);
    // A task needs at most two buffers, one for the packed bytes and one for the inflated block,
    // so twice the block count covers a full set of tasks: with 8 tasks allowed, 16 buffers.
    if (!s.manager || !s.items || !s.tasks ||
        s.manager->initialize(2 * s.blockCount, kqArchiveBlockSize, 128) != kSuccess)
    {
        // Cleans up whatever was made before the failure. It also drops the memory pool, so a
        // caller who wants that pool must set it again before the next attempt.
        shutdown();
        return kFailure;
    }
    s.items->setCapacity(s.blockCount);
    s.tasks->setCapacity(s.blockCount);
    s.blockReads = 0;
    s.mostInFlight = 0;
    // Its objects must go before the Core unregisters their classes.
    if (!s.hooked && kqCoreAddShutdownCallback(&kqArchive::shutdown) == kSuccess)
        s.hooked = true;
    return kSuccess;
}

void kqArchive::shutdown()
{
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    {
        Guard guard(sys().lock);
        // From here queueWorkItem turns away new block reads, so the list can only shrink while
        // the lock is released for the cancels.
        sys().closing = sys().items != nullptr;
    }
    // Inside an archive service this thread already runs under the file context's lock, so the
    // cancels are left out and the loops below end the reads directly.
    if (context && tServiceDepth == 0)
        cancelPendingReads(context, nullptr);
    Guard guard(sys().lock);
    ArchiveSystem& s = sys();
    // Ends what the cancels left behind. failItem removes the entry it is given, so taking the
    // last one each time empties the list.
    if (s.items)
        while (s.items->getCount() > 0)
            failItem((*s.items)[s.items->getCount() - 1], Item::kStatusGeneralError);
    if (s.tasks)
        for (int i = s.tasks->getCount() - 1; i >= 0; --i)
            dropTask(i);
    // Buffers go only after the reads and jobs that write into them have stopped.
    if (s.manager)
    {
        s.manager->shutdown();
        s.manager->release();
    }
    if (s.items)
        s.items->release();
    if (s.tasks)
        s.tasks->release();
    // The pool goes last because the manager and both lists were made from it.
    if (s.pool)
        s.pool->release();
    s.manager = nullptr;
    s.items = nullptr;
    s.tasks = nullptr;
    s.pool = nullptr;
    s.hooked = false; // the Core runs its callbacks once
    s.closing = false;
}

int kqArchive::getBlockReadCount()
{
    Guard guard(sys().lock);
    return sys().blockReads;
}

int kqArchive::getMostTasksInFlight()
{
    Guard guard(sys().lock);
    return sys().mostInFlight;
}

kqResult kqArchive::decompress(void* destination, uint32_t destinationSize, const void* source,
                               uint32_t sourceSize)
{
    // zlib expects the allocator fields and input pointer to be set before the start; zeros select
    // its default allocator.
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Negative window bits mean raw deflate data without a zlib header or checksum, with the full
    // 32 KB window.
    if (inflateInit2(&stream, -15) != Z_OK)
        return kFailure;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceSize;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = destinationSize;
    // The whole input is present, so one finishing call must reach the end of the stream. Data
    // that ends early, or that yields fewer or more bytes than the destination size, is a failure
    // even if part of it was written.
    int result = inflate(&stream, Z_FINISH);
    bool good = result == Z_STREAM_END && stream.total_out == destinationSize;
    inflateEnd(&stream);
    return good ? kSuccess : kFailure;
}

kqResult kqArchive::serviceArchives()
{
    Guard guard(sys().lock);
    if (!sys().items)
        return kSuccess;
    // Updating comes first because it frees buffers and task slots that scheduling can use in the
    // same pass. After a failure nothing new is scheduled until the next service.
    kqResult result = updateBlockTasks();
    return result == kSuccess ? scheduleBlocks() : result;
}

kqResult kqArchive::updateBlockTasks()
{
    Guard guard(sys().lock);
    ArchiveSystem& s = sys();
    if (!s.tasks)
        return kSuccess;
    // Goes from the end because finished tasks are removed on the way. The bound is tested again
    // below since failItem can remove several tasks at once.
    for (int i = s.tasks->getCount() - 1; i >= 0; --i)
    {
        if (i >= s.tasks->getCount())
            continue;
        kqArchiveBlockTask* task = (*s.tasks)[i];
        kqArchiveWorkItem* w = task->_parent;
        Item* caller = w->_fileWorkItem;
        if (abandoned(caller))
        {
            // Abandoned or failed: its blocks land first, then they go free.
            failItem(w, Item::kStatusGeneralError);
            // The failed read may have had tasks anywhere in the list, so the walk starts over
            // from its new end; the loop's own step brings the index back into range.
            i = s.tasks->getCount();
            continue;
        }
        if (task->_state == kqArchiveBlockTask::kStateReading)
        {
            Item* read = task->_readWorkItem;
            uint8_t status = read->getStatus();
            if (status < Item::kStatusComplete)
                continue;
            // A short read counts as an error even when the device reports it complete, because
            // the missing bytes would otherwise be inflated or delivered as leftovers of the
            // buffer.
            if (status != Item::kStatusComplete || read->_bytesProcessed != read->_size)
            {
                failItem(w, status != Item::kStatusComplete ? status : uint8_t(Item::kStatusReadError));
                return kFailure;
            }
            // No packed block means the data was stored plain and the device has written it
            // straight into the caller's buffer, so nothing is left to do but count it.
            if (!task->_compressedBlock)
            {
                // Removing the task drops its reference on w, which is still held by the item list
                // when finishTaskBlock uses it.
                s.tasks->remove(i);
                finishTaskBlock(w);
                continue;
            }
            startJob(task);
        }
        if (task->_state == kqArchiveBlockTask::kStateDecompressing)
        {
            uint32_t flag = loadFlag(task->_decompressJobFlag);
            if (flag == kJobPending)
                continue;
            if (flag != kJobDone)
            {
                // A block that does not inflate to its size is a failed read, never data.
                failItem(w, flag == kJobDamaged ? uint8_t(Item::kStatusMediaCorrupt)
                                                : uint8_t(Item::kStatusOutOfMemory));
                return kFailure;
            }
            // Only a partly wanted block has an inflated buffer: the wanted piece is copied out
            // and the whole block stays as a cache for later reads. A fully wanted one was
            // inflated straight into the caller's buffer.
            if (kqArchiveBlock* full = task->_uncompressedBlock)
            {
                std::memcpy(task->_dstBuffer, full->bytes() + task->_offsetIntoBlock, task->_chunkLength);
                // Ageing comes before the new block turns full, so this round does not count
                // against the block just made.
                s.manager->ageFullBlocks();
                full->_state = kqArchiveBlockState::kStateFull;
            }
            // Packed bytes are never kept: once inflated, their buffer is free for the next read.
            freeBlock(task->_compressedBlock);
            s.tasks->remove(i);
            finishTaskBlock(w);
            continue;
        }
        if (task->_state != kqArchiveBlockTask::kStateReading)
            return kFailure;
    }
    return kSuccess;
}

kqResult kqArchive::scheduleBlocks()
{
    Guard guard(sys().lock);
    ArchiveSystem& s = sys();
    if (!s.items || !s.manager)
        return kSuccess;
    // Counts free and full buffers alike, since a full one may be overwritten. The loop keeps this
    // number up to date itself instead of counting again for each block.
    int usable = s.manager->getUsableCount();
    for (int i = 0; i < s.items->getCount() && usable > 0; ++i)
    {
        kqArchiveWorkItem* w = (*s.items)[i];
        Item* caller = w->_fileWorkItem;
        // An abandoned read is only passed over here; updateBlockTasks ends it while it has tasks.
        if (abandoned(caller))
            continue;
        kqArchive* archive = w->_archive;
        const auto* info = static_cast<const kqArchiveFileInfo*>(w->_archiveFile);
        const uint64_t from = caller->_offset;
        const uint64_t to = from + readLength(*info, from, caller->_size);
        auto* destination = static_cast<uint8_t*>(caller->_buffer);
        while (w->_nextBlock <= w->_lastBlock && usable > 0)
        {
            if (s.tasks->getCount() >= s.blockCount)
                return kSuccess; // as many blocks in flight as allowed
            const uint32_t k = w->_nextBlock;
            kqArchiveBlockPlace place;
            // A block the index cannot place ends the whole read. failItem takes the entry off the
            // list, so the index steps back to meet the one that moves into its place.
            if (!kqArchiveSystemAccess::index(archive).block(*info, k, place))
            {
                failItem(w, Item::kStatusMediaCorrupt);
                --i;
                break;
            }
            const uint64_t blockStart = uint64_t(k) * kqArchiveBlockSize;
            const uint64_t blockEnd = blockStart + place.length;
            // Were blocks 100 bytes, a read of 150 at offset 80 would take three pieces: block 0
            // gives g 80 and len 20, block 1 gives 0 and 100, block 2 gives 0 and 30. They land at
            // 0, 20 and 120 in the destination.
            const uint32_t g = uint32_t(from > blockStart ? from - blockStart : 0);
            const uint32_t len = uint32_t((to < blockEnd ? to : blockEnd) - (blockStart + g));
            uint8_t* dst = destination + (blockStart > from ? blockStart - from : 0);
            const uint64_t stored = uint64_t(info->offset) + place.start;
            uint8_t refused = Item::kStatusInactive;
            // Plain blocks need no buffer of ours. Only the wanted part is read, from its place in
            // the archive file directly into the caller's memory.
            if (!place.compressed)
            {
                Item* read = queueBlockRead(archive, dst, stored + g, len, refused);
                if (!read && refused != Item::kStatusInactive)
                {
                    failItem(w, refused);
                    --i;
                    break;
                }
                if (!read)
                    return kSuccess; // no item or no room on the device: next service
                if (!addTask(w, read))
                {
                    // Already queued into the caller's buffer: it must land before anything goes.
                    settleRead(read);
                    read->release();
                    return kFailure;
                }
                ++w->_nextBlock;
                continue;
            }
            // A match that is still busy stops the pass instead of starting a second read of the
            // same block; once it is full, a later service copies from it.
            if (kqArchiveBlock* cached = s.manager->findBlock(archive, info, k))
            {
                if (cached->_state == kqArchiveBlockState::kStateBusy)
                    return kSuccess; // being made for another read
                std::memcpy(dst, cached->bytes() + g, len);
                ++w->_nextBlock;
                if (w->_remainingBlocks > 0)
                    --w->_remainingBlocks;
                // This read may be served from cached blocks alone, with no task left to finish
                // it, so completion must be checked here too.
                if (w->_remainingBlocks == 0)
                {
                    completeItem(w);
                    --i;
                    break;
                }
                continue;
            }
            // Equal lengths mean the read covers the block from its first byte to its last, so it
            // can be inflated into the destination without a second buffer. Such a block is not
            // cached.
            const bool direct = len == place.length;
            if (!direct && usable < 2)
                return kSuccess;
            // Both calls use the same key. They still yield two different buffers, because the
            // first is marked busy before the second is chosen.
            kqArchiveBlock* packed = s.manager->takeBlock(archive, info, k);
            kqArchiveBlock* inflated = direct ? nullptr : s.manager->takeBlock(archive, info, k);
            if (!packed || (!direct && !inflated))
            {
                // One of the two may have been had; it goes back at once, or it would stay busy
                // with no task to free it.
                freeBlock(packed);
                freeBlock(inflated);
                return kSuccess;
            }
            Item* read = queueBlockRead(archive, packed->bytes(), stored, place.stored, refused);
            kqArchiveBlockTask* task = read ? addTask(w, read) : nullptr;
            if (!read && refused != Item::kStatusInactive)
            {
                freeBlock(packed);
                freeBlock(inflated);
                failItem(w, refused);
                --i;
                break;
            }
            // The read was not refused, so the block is not lost: _nextBlock has not moved and the
            // next service tries it again.
            if (!task)
            {
                if (read)
                {
                    // The read goes into our own buffer: let it land, then give the buffers back.
                    settleRead(read);
                    read->release();
                }
                freeBlock(packed);
                freeBlock(inflated);
                return kSuccess;
            }
            // Keeps the local count in step with the buffers just marked busy.
            usable -= direct ? 1 : 2;
            // The read may finish on another thread meanwhile, but the job is started only under
            // the system's lock, which is held until these fields are filled in.
            task->_decompressJobFlag = kJobPending;
            task->_compressedBlock = packed;
            task->_uncompressedBlock = inflated;
            task->_batchInput = packed->bytes();
            task->_batchInputSize = place.stored;
            if (direct)
            {
                task->_batchOutput = dst;
                task->_batchOutputSize = len;
            }
            else
            {
                task->_batchOutput = inflated->bytes();
                task->_batchOutputSize = place.length;
                task->_dstBuffer = dst;
                task->_chunkLength = len;
                task->_offsetIntoBlock = g;
            }
            // Moves on only once the block has a complete task, so an early return above never
            // skips one.
            ++w->_nextBlock;
        }
    }
    return kSuccess;
}

// ---- kqArchiveBlockManager ----

void kqArchiveBlockManager::userRelease()
{
    shutdown();
}

kqResult kqArchiveBlockManager::initialize(int count, uint32_t blockSize, uint32_t alignment)
{
    // The last test accepts powers of two only: 128 & 127 is 0, while 96 & 95 is 64 and is
    // refused. Fewer than two buffers could not serve a partly wanted block.
    if (count < 2 || blockSize == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0)
        return kFailure;
    if (_active)
        shutdown();
    _blocks = kqArchiveBlockList::instantiateFromPool(getMemoryPool());
    if (!_blocks)
        return kFailure;
    kqResult result = kSuccess;
    // Goes on after a failed allocation and reports it at the end. A block without memory is not
    // added to the list.
    for (int i = 0; i < count; ++i)
    {
        kqArchiveBlock* block = kqArchiveBlock::instantiateFromPool(getMemoryPool());
        if (!block)
        {
            result = kFailure;
            continue;
        }
        if (block->_data.allocate(blockSize, alignment) != kSuccess || !block->_data._block)
            result = kFailure;
        else if (_blocks->append(block) != kSuccess)
            result = kFailure;
        block->release();
    }
    // Set even when the result is a failure, because shutdown does nothing on an inactive manager
    // and the blocks already made have to be freed.
    _active = true;
    return result;
}

void kqArchiveBlockManager::shutdown()
{
    if (!_active)
        return;
    if (_blocks)
    {
        // The memory is freed here explicitly, even if someone else still holds a reference on a
        // block object.
        for (int i = 0; i < _blocks->getCount(); ++i)
            (*_blocks)[i]->_data.freeBlock();
        _blocks->release();
    }
    _blocks = nullptr;
    _active = false;
}

void kqArchiveBlockManager::freeBlocksOf(const void* archive)
{
    // Frees busy blocks too, so the archive's tasks must be gone first; deactivate fails its reads
    // before it calls this.
    for (int i = 0; _blocks && i < _blocks->getCount(); ++i)
        if ((*_blocks)[i]->_owner == archive)
            freeBlock((*_blocks)[i]);
}

// Hands out a buffer marked busy and labelled with the block it will hold. Reusing a full one
// discards its cached contents, and null means that each buffer is busy.
kqArchiveBlock* kqArchiveBlockManager::takeBlock(const void* archive, const void* file, uint32_t blockNumber)
{
    kqArchiveBlock* chosen = nullptr;
    for (int i = 0; _blocks && i < _blocks->getCount() && !chosen; ++i)
        if ((*_blocks)[i]->_state == kqArchiveBlockState::kStateFree)
            chosen = (*_blocks)[i];
    // None free: the full one of the greatest age, the first of equals.
    bool anyFree = chosen != nullptr;
    for (int i = 0; _blocks && i < _blocks->getCount() && !anyFree; ++i)
    {
        kqArchiveBlock* b = (*_blocks)[i];
        if (b->_state == kqArchiveBlockState::kStateFull && (!chosen || b->_age > chosen->_age))
            chosen = b;
    }
    if (!chosen)
        return nullptr;
    chosen->_owner = const_cast<void*>(archive);
    chosen->_file = const_cast<void*>(file);
    chosen->_blockNumber = blockNumber;
    chosen->_state = kqArchiveBlockState::kStateBusy;
    return chosen;
}

kqArchiveBlock* kqArchiveBlockManager::findBlock(const void* archive, const void* file, uint32_t blockNumber)
{
    for (int i = 0; _blocks && i < _blocks->getCount(); ++i)
    {
        kqArchiveBlock* b = (*_blocks)[i];
        // The file is compared by the address of its table entry, not by name, so a match holds
        // only while the archive's table stays loaded. Busy blocks match as well, and callers must
        // check the state before reading bytes.
        if (b->_state != kqArchiveBlockState::kStateFree && b->_owner == archive && b->_file == file &&
            b->_blockNumber == blockNumber)
            return b;
    }
    return nullptr;
}

int kqArchiveBlockManager::getUsableCount() const
{
    int usable = 0;
    for (int i = 0; _blocks && i < _blocks->getCount(); ++i)
        if ((*_blocks)[i]->_state != kqArchiveBlockState::kStateBusy)
            ++usable;
    return usable;
}

void kqArchiveBlockManager::ageFullBlocks()
{
    for (int i = 0; _blocks && i < _blocks->getCount(); ++i)
        if ((*_blocks)[i]->_state == kqArchiveBlockState::kStateFull)
            ++(*_blocks)[i]->_age;
}

// ---- kqArchive: loading ----

kqStorageDevice* kqArchive::archiveFileDevice() const
{
    // The descriptor's own device wins; the underlying device serves when the descriptor is
    // missing or names none.
    kqStorageDevice* device = _fileDescriptor ? _fileDescriptor->_device : nullptr;
    return device ? device : _underlyingDevice;
}

bool kqArchive::readBlocking(void* buffer, uint32_t size, uint64_t offset)
{
    kqFileContext* context = kqFileContext::getInstance();
    Item* item = context ? context->queueRead(buffer, size, offset, _fileDescriptor, true) : nullptr;
    // Only a complete read of exactly the requested size counts, so a truncated archive fails here
    // and is not parsed with part of its data.
    bool done = item && item->getStatus() == Item::kStatusComplete && item->_bytesProcessed == size;
    if (item)
        item->release();
    return done;
}

kqResult kqArchive::load()
{
    // Each step sets the reason before it can fail, so the one warning at the end names the step
    // that stopped the chain.
    const char* why = "cannot read the header";
    uint64_t archiveSize = _fileDescriptor ? _fileDescriptor->_size : 0;
    uint32_t words[12];
    bool swapped = false;
    kqArchiveIndex index;
    // Blocks of an archive inside another's blocks would wait on buffers their own reads
    // hold: such an archive is refused (the writer stores archives whole).
    if (isCompressed(_fileDescriptor))
    {
        kqReportHandler::reportWarning("kqArchive: '%s' is stored in blocks of another archive", _path.c_str());
        return kFailure;
    }
    // The header is checked against the size of the file before its words are used as an
    // allocation size or an offset below.
    bool loaded = readBlocking(_archiveHeader.bytes, kqArchiveHeaderSize, 0) &&
                  kqArchiveReadHeader(_archiveHeader.bytes, archiveSize, words, swapped, &why);
    if (loaded)
    {
        why = "no memory for the table of contents";
        loaded = _tocBuffer.allocate(words[kqArchiveWordTocSize], 4) == kSuccess && _tocBuffer._block;
    }
    if (loaded)
    {
        why = "cannot read the table of contents";
        loaded = readBlocking(_tocBuffer._block, words[kqArchiveWordTocSize], kqArchiveHeaderSize) &&
                 kqArchiveLoadToc(_tocBuffer._block, words, swapped, archiveSize, index, &why);
    }
    if (loaded && _loadNameTable)
    {
        why = "no name table";
        uint32_t size = words[kqArchiveWordNameSize];
        // A size of 0 leaves the table null, which makes the load fail when names were asked for.
        void* table = size ? kqDefaultAllocate(size, 4) : nullptr;
        loaded = table && readBlocking(table, size, words[kqArchiveWordNameOffset]);
        if (loaded)
        {
            if (!_nameTable)
                _nameTable = kqStringRefList::instantiateFromPool(getMemoryPool());
            loaded = _nameTable != nullptr;
            for (uint32_t i = 0; loaded && i < index.count; ++i)
            {
                const char* name = kqArchiveNameAt(table, size, index.count, i, swapped);
                why = "damaged name table";
                loaded = name && _nameTable->append(kqStringRef(name)) == kSuccess;
            }
        }
        kqFreeMemory(table);
    }
    if (!loaded)
    {
        kqReportHandler::reportWarning("kqArchive: '%s': %s", _path.c_str(), why);
        unload();
        return kFailure;
    }
    // Fields are filled only once each step has succeeded. The table pointers lead into _tocBuffer
    // and own nothing, so they are valid just as long as that buffer.
    _needsEndianSwap = swapped;
    _index = index;
    _fileIdTable = const_cast<uint32_t*>(index.ids);
    _fileInfoTable = const_cast<kqArchiveFileInfo*>(index.infos);
    _largeFileBlockTable = const_cast<uint32_t*>(index.large);
    _mediumFileBlockTable = const_cast<uint16_t*>(index.medium);
    _smallFileBlockTable = const_cast<uint8_t*>(index.small);
    return kSuccess;
}

void kqArchive::unload()
{
    if (_nameTable)
        _nameTable->release();
    _nameTable = nullptr;
    // These pointers and the index refer to the buffer freed below, so they are cleared along with
    // it and nothing can follow them afterwards.
    _fileIdTable = _fileInfoTable = _largeFileBlockTable = _mediumFileBlockTable = _smallFileBlockTable = nullptr;
    _index = kqArchiveIndex{};
    _tocBuffer.freeBlock();
}

kqResult kqArchive::activate()
{
    if (_activated)
        return kSuccess;
    kqFileContext* context = kqFileContext::getInstance();
    if (!context)
        return kFailure;
    // Marks the descriptor as this archive's own, which makes deactivate close the file;
    // mountOnDescriptor sets the opposite.
    _ownsFileDescriptor = true;
    Item* open = context->open(_path.c_str(), Item::kModeRead, _fileDescriptor, true);
    bool opened = open && open->getStatus() == Item::kStatusComplete && _fileDescriptor;
    if (open)
        open->release();
    if (!opened)
    {
        if (_fileDescriptor)
            _fileDescriptor->release();
        _fileDescriptor = nullptr;
        return kFailure;
    }
    if (load() != kSuccess)
    {
        // The file was opened here, so a failed load closes it before the descriptor is let go.
        if (Item* close = context->close(_fileDescriptor, true))
            close->release();
        _fileDescriptor->release();
        _fileDescriptor = nullptr;
        return kFailure;
    }
    Guard guard(sys().lock);
    _activated = true;
    return kSuccess;
}

kqResult kqArchive::mountOnDescriptor(kqFileDescriptor* descriptor)
{
    kqFileContext* context = kqFileContext::getInstance();
    if (!descriptor || !context)
        return kFailure;
    // An archive already in use is taken off the context and deactivated first, since loading
    // would replace tables that its reads still point into.
    if (_activated && _registered && context->removeStorageDevice(this) != kSuccess)
        return kFailure;
    if (_activated && deactivate() != kSuccess)
        return kFailure;
    if (setup(descriptor->_path.c_str(), nullptr) != kSuccess)
        return kFailure;
    // Referenced before the old one is released, because both may be the same descriptor.
    descriptor->addReference();
    if (_fileDescriptor)
        _fileDescriptor->release();
    _fileDescriptor = descriptor;
    _ownsFileDescriptor = false;
    if (load() != kSuccess)
    {
        _fileDescriptor->release();
        _fileDescriptor = nullptr;
        return kFailure;
    }
    {
        // The lock covers only the flag. Adding the device happens outside it, as the context's
        // locks may be held by lookups that are waiting for this one.
        Guard guard(sys().lock);
        _activated = true;
    }
    return context->addStorageDevice(this);
}

kqResult kqArchive::deactivate()
{
    if (!_activated)
        return kSuccess;
    // Reads still under way land first: through the file context, unless this thread is
    // already servicing under its lock.
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    const bool outsideService = context && tServiceDepth == 0;
    if (outsideService)
        context->flush();
    {
        Guard guard(sys().lock);
        // Cleared before the remaining reads are ended, so that queueWorkItem finds nothing and
        // cannot add a read behind the cancels.
        _activated = false; // no read joins from here on
    }
    // Reads other threads queued after the flush (any left are ended below).
    if (outsideService)
        cancelPendingReads(context, this);
    kqResult result = kSuccess;
    {
        Guard guard(sys().lock);
        ServiceScope scope;
        // Going from the end keeps the remaining indexes valid while failItem removes entries.
        for (int i = sys().items ? sys().items->getCount() - 1 : -1; i >= 0; --i)
            if (i < sys().items->getCount() && (*sys().items)[i]->_archive == this)
                failItem((*sys().items)[i], Item::kStatusDeviceNotFound);
        // Cached blocks are labelled with this archive's address and that of a table entry. Left
        // in place, they could match another archive later created at the same addresses.
        if (sys().manager)
            sys().manager->freeBlocksOf(this);
        _activated = false;
        // Work items point into the file table, so it is freed only after the last of them has
        // ended.
        unload();
    }
    if (_fileDescriptor && _ownsFileDescriptor)
    {
        if (_fileDescriptor->_handle == kInvalidFileHandle)
            result = kFailure;
        else if (context)
        {
            Item* close = context->close(_fileDescriptor, true);
            if (!close || close->getStatus() != Item::kStatusComplete)
                result = kFailure;
            if (close)
                close->release();
        }
    }
    if (_fileDescriptor)
        _fileDescriptor->release();
    _fileDescriptor = nullptr;
    return result;
}

void kqArchive::userRelease()
{
    deactivate();
}

// ---- kqArchive: lookup ----

bool kqArchive::findFileInfo(uint32_t hash, kqArchiveFileInfo* out)
{
    Guard guard(sys().lock);
    int32_t i = _activated ? _index.find(hash) : -1;
    if (i < 0)
        return false;
    // The entry is copied out under the lock, as the table it lies in may be unloaded once the
    // lock is released.
    if (out)
        *out = _index.infos[i];
    return true;
}

bool kqArchive::findFileInfoByName(const char* name, kqArchiveFileInfo* out)
{
    return name && findFileInfo(hashName(name), out);
}

bool kqArchive::hasFile(const char* name)
{
    return findFileInfoByName(name, nullptr);
}

uint32_t kqArchive::getFileCount()
{
    Guard guard(sys().lock);
    return _activated ? _index.count : 0;
}

kqResult kqArchive::openFile(kqFileDescriptor* descriptor, const char* name)
{
    Guard guard(sys().lock);
    kqArchiveFileInfo info;
    if (!descriptor || !_fileDescriptor || !findFileInfoByName(name, &info))
        return kFailure;
    // The name may point into this same descriptor's path, as it does for an open without the
    // native root, so it has to be hashed before the path is replaced below.
    descriptor->_id = hashName(name);
    descriptor->_size = info.size;
    // Positions add up: an archive at 1000 in its host file and a file at offset 200 in it give
    // 1200. getOffsetInArchive takes the 1000 off again.
    descriptor->_position = _fileDescriptor->_position + info.offset;
    descriptor->_handle = _fileDescriptor->_handle;
    descriptor->_path.set(_fileDescriptor->_path.c_str());
    return kSuccess;
}

bool kqArchive::isCompressed(kqFileDescriptor* descriptor)
{
    // A descriptor of another kind of device, or of none, answers false.
    auto* archive = descriptor ? dynamic_cast<kqArchive*>(descriptor->_device) : nullptr;
    kqArchiveFileInfo info;
    return archive && archive->findFileInfo(descriptor->_id, &info) && info.firstEntry != kqArchiveStoredWhole;
}

uint64_t kqArchive::getOffsetInArchive(kqFileDescriptor* descriptor)
{
    kqStorageDevice* device = descriptor ? descriptor->_device : nullptr;
    if (!device || !device->isArchive())
        return 0;
    return descriptor->_position - device->getBaseOffset();
}

bool kqArchive::isActive()
{
    Guard guard(sys().lock);
    return _activated;
}

uint64_t kqArchive::getUsedSpace()
{
    return _fileDescriptor ? _fileDescriptor->_size : 0;
}

uint64_t kqArchive::getFileSize(kqFileDescriptor* file)
{
    // A file of this archive answers its own size, anything else the archive file's.
    if (file && file->_device == this)
        return file->_size;
    return getUsedSpace();
}

uint64_t kqArchive::getBaseOffset()
{
    return _fileDescriptor ? _fileDescriptor->_position : 0;
}

// ---- kqArchive: work items ----

kqResult kqArchive::queueWorkItem(kqFileWorkItem* item, bool blocking)
{
    if (!item)
        return kFailure;
    switch (item->_type)
    {
    case Item::kTypeOpen:
    {
        const char* name = item->_file ? item->_file->_path.c_str() : "";
        // Strips the archive's native root, whatever its case: with the root "pak:/", the path
        // "PAK:/a.txt" looks up "a.txt". Otherwise the name already in the descriptor is used.
        size_t root = std::strlen(getNativePath());
        if (root && strncasecmp(item->_path.c_str(), getNativePath(), root) == 0)
            name = item->_path.c_str() + root;
        if (openFile(item->_file, name) != kSuccess)
        {
            item->setStatus(Item::kStatusInvalidPath);
            return kFailure;
        }
        item->setStatus(Item::kStatusComplete);
        return kSuccess;
    }
    case Item::kTypeClose:
        item->setStatus(Item::kStatusComplete);
        return kSuccess;
    case Item::kTypeRead:
        break;
    default:
        item->setStatus(Item::kStatusGeneralError);
        return kFailure;
    }

    Guard guard(sys().lock);
    // Reads find their file by the id that openFile stored, so a descriptor not opened on this
    // archive is turned away unless its id happens to match.
    int32_t found = _activated && item->_file ? _index.find(item->_file->_id) : -1;
    if (found < 0)
    {
        item->setStatus(Item::kStatusInvalidPath);
        return kFailure;
    }
    const kqArchiveFileInfo& info = _index.infos[found];
    uint32_t length = readLength(info, item->_offset, item->_size);
    if (length == 0)
    {
        // Nothing to deliver (a 0-byte read, or one at or past the end): done at once.
        item->_bytesProcessed = 0;
        item->setStatus(Item::kStatusComplete);
        return kSuccess;
    }
    if (info.firstEntry == kqArchiveStoredWhole)
    {
        // Straight from the archive file, never past this file's end.
        kqStorageDevice* device = archiveFileDevice();
        if (!device)
        {
            item->setStatus(Item::kStatusDeviceNotFound);
            return kFailure;
        }
        // The item is pointed at the archive file itself, and its offset becomes one within that
        // file. cancel recognises such reads by this descriptor.
        item->setFile(_fileDescriptor);
        item->_offset += info.offset;
        item->_size = length;
        return device->queueWorkItem(item, blocking);
    }
    if (!sys().items || sys().closing)
    {
        item->setStatus(Item::kStatusDeviceNotInitialized);
        return kFailure;
    }
    kqArchiveWorkItem* w = kqArchiveWorkItem::instantiateFromPool(sys().pool);
    if (!w)
    {
        item->setStatus(Item::kStatusOutOfMemory);
        return kFailure;
    }
    // The item and the archive each gain a reference for the time the read is on the list.
    // abandoned() counts on this one: when it is the only one left, the caller has let go.
    item->addReference();
    w->_fileWorkItem = item;
    addRef();
    w->_archive = this;
    w->_archiveFile = const_cast<kqArchiveFileInfo*>(&info);
    w->_blocking = blocking ? 1 : 0;
    w->_nextBlock = uint32_t(item->_offset / kqArchiveBlockSize);
    // The last block is the one holding the last byte, hence the - 1. With blocks of 100 bytes,
    // 100 bytes at offset 100 end at byte 199, in block 1, so one block remains; length is at
    // least 1 here.
    w->_lastBlock = uint32_t((item->_offset + length - 1) / kqArchiveBlockSize);
    w->_remainingBlocks = w->_lastBlock - w->_nextBlock + 1;
    // Must be active before the lock is released, because a service pass treats any other status
    // as abandoned.
    item->setStatus(Item::kStatusActive);
    kqResult result = sys().items->append(w);
    w->release();
    if (result != kSuccess)
    {
        item->setStatus(Item::kStatusOutOfMemory);
        return kFailure;
    }
    return kSuccess;
}

kqResult kqArchive::dequeueWorkItem(kqFileWorkItem* item)
{
    Guard guard(sys().lock);
    // A read on the list may have blocks under way on the device, so it is not removed here;
    // success only tells the caller that this archive knows it.
    for (int i = 0; sys().items && i < sys().items->getCount(); ++i)
        if ((*sys().items)[i]->_fileWorkItem == item)
            return kSuccess; // ended by cancel
    kqStorageDevice* device = archiveFileDevice();
    return device ? device->dequeueWorkItem(item) : kFailure;
}

kqResult kqArchive::cancel(kqFileWorkItem* item)
{
    Guard guard(sys().lock);
    ServiceScope scope;
    for (int i = 0; sys().items && i < sys().items->getCount(); ++i)
    {
        kqArchiveWorkItem* w = (*sys().items)[i];
        if (w->_fileWorkItem == item)
        {
            // Ended by an unmount: the device went away under the read.
            failItem(w, _activated ? uint8_t(Item::kStatusGeneralError) : uint8_t(Item::kStatusDeviceNotFound));
            return kSuccess;
        }
    }
    // Reads of whole-stored files were passed on under the archive's descriptor, so they are
    // cancelled at the device that took them.
    kqStorageDevice* device = archiveFileDevice();
    return device && item && item->_file == _fileDescriptor ? device->cancel(item) : kFailure;
}

kqResult kqArchive::cancelAll()
{
    Guard guard(sys().lock);
    ServiceScope scope;
    // Ends the block reads of this archive only; the shared list holds those of other archives
    // too.
    for (int i = sys().items ? sys().items->getCount() - 1 : -1; i >= 0; --i)
        if (i < sys().items->getCount() && (*sys().items)[i]->_archive == this)
            failItem((*sys().items)[i], Item::kStatusGeneralError);
    return kSuccess;
}

kqResult kqArchive::serviceWorkItems(bool blocking)
{
    kqResult result = kSuccess;
    {
        // The scope ends before the device is serviced below, so only the archive's own pass
        // counts as an archive service on this thread.
        ServiceScope scope;
        if (isInitialized())
            result = serviceArchives();
    }
    kqStorageDevice* device = archiveFileDevice();
    // Comes after the archive pass so that block reads it has just queued can start in this call.
    // The device is serviced even if that pass failed, and the earlier failure is the one
    // returned.
    kqResult served = device ? device->serviceWorkItems(blocking) : kFailure;
    return result == kSuccess ? served : result;
}

int kqArchive::getPendingCount()
{
    int pending = 0;
    {
        Guard guard(sys().lock);
        // The list is shared, so block reads of other archives are included in the number.
        pending = sys().items ? sys().items->getCount() : 0;
    }
    kqStorageDevice* device = archiveFileDevice();
    return pending + (device ? device->getPendingCount() : 0);
}

} // namespace Vyx::Core
