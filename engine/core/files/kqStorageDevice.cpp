/*
 * Names devices, works out their root folders and runs file work items through them. An item goes
 * from queueWorkItem into the scheduler's list; serviceWorkItems moves it to the device's work
 * list and works on the front item until it is finished or still under way. Small or unaligned
 * reads and neighbouring writes pass through one buffer item, which goes in front of the items it
 * serves. gSchedulerLock covers the schedulers' lists, not the work list or the buffer. activate
 * must come before queueing, as it makes the buffer and the scheduler.
 */
#include "engine/core/files/kqStorageDevice.h"

#include <cstring>
#include <mutex>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/system/kqCore.h"

namespace Vyx::Core
{

namespace
{
// The process-wide critical section of the schedulers' queues.
std::mutex gSchedulerLock;

bool endsInSeparator(const char* text)
{
    size_t n = std::strlen(text);
    return n && (text[n - 1] == '/' || text[n - 1] == '\\');
}

void setWithSlash(kqFileString& target, const char* text)
{
    kqStackStringBuf<kRootFolderCapacity> buffer(text);
    if (!endsInSeparator(buffer.c_str()))
        buffer.appendChar('/');
    target.set(buffer.c_str());
}

uint64_t alignDown(uint64_t value, unsigned alignment)
{
    return alignment > 1 ? value - value % alignment : value;
}

uint64_t alignUp(uint64_t value, unsigned alignment)
{
    // Rounds up by stepping just short of the next unit first: 10 with alignment 4 becomes 13,
    // then 12, while 12 becomes 15 and stays 12. An alignment of 0 or 1 leaves the value alone.
    return alignment > 1 ? alignDown(value + alignment - 1, alignment) : value;
}
} // namespace

// ---- registration ----

KQ_IMPLEMENT_ABSTRACT_CLASS(kqStorageDevice)
KQ_FIELDS(kqStorageDevice)
{
    KQ_FIELD(_name);
    KQ_FIELD(_path);
    KQ_FIELD(_internalNativePath);
    KQ_FIELD(_nativePath);
    KQ_FIELD(_nativeMedia);
    KQ_FIELD(_priority).setDefault(kDefaultPriority);
}

KQ_OBJECT_LIST_ROWS(kqStorageDeviceList, kqStorageDevice)

KQ_IMPLEMENT_CLASS(kqFileScheduler)
KQ_FIELDS(kqFileScheduler)
{
    KQ_FIELD(_workList).construct(true).reconstruct(true);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqPhysicalStorageDevice)
KQ_FIELDS(kqPhysicalStorageDevice)
{
    r.abstractProxy(&kqOsxStorageDevice::getClassMetaSafe);
    r.ensure(&kqFileScheduler::getClassMetaSafe);
    r.ensure(&kqFileWorkItemList::getClassMetaSafe);
    r.ensure(&kqFileWorkItem::getClassMetaSafe);
    KQ_FIELD(_scheduler);
    KQ_FIELD(_workList).construct(true).reconstruct(true);
    // One means no demand on offsets. serviceRead takes an offset modulo the read alignment, so a
    // device that changes it must not set zero.
    KQ_FIELD(_readMediaAlignment).setDefault(1u);
    KQ_FIELD(_writeMediaAlignment).setDefault(1u);
    KQ_FIELD(_memoryAlignment).setDefault(1u);
    KQ_FIELD(_optimalTransferSize).setDefault(1u);
    KQ_FIELD(_readOnly);
    KQ_FIELD(_removableMedia);
    KQ_FIELD_AS(_paused, kqBoolMetaField);
    KQ_FIELD(_mediaPosition);
    KQ_FIELD(_bufferItem).construct(true).reconstruct(true);
    KQ_FIELD(_bufferSize);
}

KQ_IMPLEMENT_CLASS(kqVirtualStorageDevice)
KQ_FIELDS(kqVirtualStorageDevice)
{
    KQ_FIELD(_activated);
    KQ_FIELD(_underlyingDevice);
}

// ---- kqStorageDevice ----

kqResult kqStorageDevice::unsupported(kqFileWorkItem* item)
{
    // The item needs a final status as well as the failed result, because a waiting caller looks
    // at the item.
    if (item)
        item->setStatus(kqFileWorkItem::kStatusGeneralError);
    return kFailure;
}

// Settles the name first, then the roots from the path. A name given without a colon gets one, so
// "ram" becomes "ram:"; with no name, the path's file part is used. An empty path gives the native
// root "/" and the device name as internal root. A path with a colon is resolved against another
// device, and other text is taken as a native folder.
kqResult kqStorageDevice::setup(const char* path, const char* name)
{
    if (!path)
        path = "";
    kqStackStringBuf<kPathComponentCapacity> deviceName;
    if (name && *name)
    {
        deviceName.set(name);
        if (!std::strchr(name, ':'))
            deviceName.appendChar(':');
    }
    else
    {
        kqPathParts parts;
        kqSplitPath(path, parts);
        deviceName.set(parts._file.c_str());
        deviceName.appendChar(':');
    }
    _name.set(deviceName.c_str());
    _path.set(path);

    if (*path)
    {
        kqStackStringBuf<kRootFolderCapacity> text(path);
        if (!endsInSeparator(text.c_str()))
            text.appendChar('/');
        if (std::strchr(text.c_str(), ':'))
        {
            // An engine path: the root lies under the device its device part names.
            kqPathParts parts;
            kqSplitPath(text.c_str(), parts);
            kqFileContext* context = kqFileContext::getInstanceIfCreated();
            // With no context, or no device of that name, base is null and the device part itself
            // becomes the root text. Such a root is not corrected if the device is registered
            // later, since the strings are copied here.
            kqStorageDevice* base =
                context ? context->findStorageDeviceByName(parts._media.c_str()) : nullptr;
            kqStackStringBuf<kRootFolderCapacity> built;
            kqBuildPath(built, base ? base->getNativePath() : parts._media.c_str(), parts);
            _nativePath.set(built.c_str());
            kqBuildPath(built, base ? base->_internalNativePath.c_str() : parts._media.c_str(), parts);
            setWithSlash(_internalNativePath, built.c_str());
            _nativeMedia.set(base ? base->_nativeMedia.c_str() : parts._media.c_str());
        }
        else
        {
            _nativePath.set(text.c_str());
            _internalNativePath.set(text.c_str());
            _nativeMedia.set(_name.c_str());
            // A medium device takes the platform's internal path of its medium.
            kqOsxFilePath rules;
            // Compares the device's name with each medium's name; on a match the internal path set
            // just above is replaced, while the native path stays as given.
            for (int medium = 0; medium < KQ_CORE_MEDIA_AUTO; ++medium)
                if (std::strcmp(_name.c_str(), kqGetMediaName(medium)) == 0)
                    setWithSlash(_internalNativePath, rules.getNativeInternalPath(medium));
        }
    }
    else
    {
        _nativePath.set("/");
        _nativeMedia.set("");
        setWithSlash(_internalNativePath, _name.c_str());
    }
    return kSuccess;
}

void kqStorageDevice::setPriority(int priority)
{
    // The priority is stored in any case, but the context re-sorts its devices only for an active
    // one, and no context is created just for this.
    _priority = priority;
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    if (context && isActive())
        context->resortStorageDevice(this);
}

kqResult kqStorageDevice::mount(const char* path, const char* name)
{
    kqFileContext* context = kqFileContext::getInstance();
    if (!context)
        return kFailure;
    // A registered device leaves the context before setup changes its name, roots and media, and
    // joins again at the end. If setup or activate fails after this, the device stays
    // unregistered.
    if (isActive() && _registered && context->removeStorageDevice(this) != kSuccess)
        return kFailure;
    if (setup(path, name) != kSuccess || activate() != kSuccess)
        return kFailure;
    return context->addStorageDevice(this);
}

kqResult kqStorageDevice::unmount()
{
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    if (!context || !_registered)
        return kFailure;
    return context->removeStorageDevice(this);
}

kqResult kqStorageDevice::dispatchWorkItem(kqFileWorkItem* item)
{
    switch (item->_type)
    {
    case kqFileWorkItem::kTypeOpen:
        return open(item);
    case kqFileWorkItem::kTypeClose:
        return close(item);
    case kqFileWorkItem::kTypeRead:
        return read(item);
    case kqFileWorkItem::kTypeWrite:
        return write(item);
    case kqFileWorkItem::kTypeMkdir:
        return makeFolder(item);
    case kqFileWorkItem::kTypeRmdir:
        return removeFolder(item);
    case kqFileWorkItem::kTypeFileList:
        return listFolder(item);
    case kqFileWorkItem::kTypeUnlink:
        return unlink(item);
    case kqFileWorkItem::kTypeFormat:
        return format(item);
    case kqFileWorkItem::kTypePoll:
        return poll(item);
    // The item's status is not touched here; in the service loop finishFirstItem turns the failure
    // into an error status.
    default:
        return kFailure;
    }
}

// ---- kqFileScheduler ----

kqFileScheduler* kqFileScheduler::create()
{
    kqFileScheduler* scheduler = instantiateFromPool(nullptr);
    // A scheduler without its list could hold no items, so it is given up here and callers need
    // only test for null.
    if (scheduler && !scheduler->_workList)
    {
        scheduler->release();
        return nullptr;
    }
    return scheduler;
}

kqResult kqFileScheduler::addWorkItem(kqFileWorkItem* item)
{
    std::lock_guard<std::mutex> lock(gSchedulerLock);
    // The list is bounded by the file object count. A full list fails at once and leaves the item
    // unqueued; nothing here waits for room.
    if (!item || !_workList || _workList->getCount() >= kqGetFileObjectCount())
        return kFailure;
    return _workList->append(item);
}

kqResult kqFileScheduler::removeWorkItem(kqFileWorkItem* item)
{
    std::lock_guard<std::mutex> lock(gSchedulerLock);
    // Finds only items that no device has taken yet. Once takeWorkItems has moved an item to a
    // work list, this fails.
    int32_t index = _workList && item ? _workList->find(item) : -1;
    if (index < 0)
        return kFailure;
    _workList->remove(index);
    return kSuccess;
}

// Under the scheduler lock: the front item to the back of target, its reference with it.
static bool moveFront(kqFileWorkItemList* from, kqFileWorkItemList* to)
{
    // Appended before it is removed, so one list or the other holds a reference throughout. If the
    // append fails, the item stays at the front of its old list and the order is kept.
    if (to->append((*from)[0]) != kSuccess)
        return false;
    from->remove(0);
    return true;
}

kqResult kqFileScheduler::takeWorkItems(kqFileWorkItemList* target, int capacity)
{
    std::lock_guard<std::mutex> lock(gSchedulerLock);
    if (!_workList || !target)
        return kFailure;
    // Stops one short of capacity to keep a place for the buffer item, which serviceRead and
    // serviceWrite insert in front: with a capacity of 8, at most 7 items are taken. The rest wait
    // in the scheduler for the next service call.
    while (_workList->getCount() > 0 && target->getCount() < capacity - 1)
        if (!moveFront(_workList, target))
            return kFailure;
    return kSuccess;
}

void kqFileScheduler::moveWorkItemsTo(kqFileScheduler* target)
{
    // One lock serves all schedulers, so both lists are covered at once and there is no order of
    // locks to keep. target must be another scheduler, or the loop would move items round the same
    // list.
    std::lock_guard<std::mutex> lock(gSchedulerLock);
    if (!_workList || !target->_workList)
        return;
    while (_workList->getCount() > 0 && target->_workList->getCount() < kqGetFileObjectCount())
        if (!moveFront(_workList, target->_workList))
            return;
}

int kqFileScheduler::getCount()
{
    std::lock_guard<std::mutex> lock(gSchedulerLock);
    return _workList ? _workList->getCount() : 0;
}

// ---- kqPhysicalStorageDevice ----

void kqPhysicalStorageDevice::userRelease()
{
    // The work list, the scheduler and the buffer item are fields and go after this; the
    // buffer's bytes are the device's own.
    if (_bufferItem)
    {
        kqFreeMemory(_bufferItem->_buffer);
        _bufferItem->_buffer = nullptr;
        _bufferItem->setFile(nullptr);
    }
}

kqResult kqPhysicalStorageDevice::poll(kqFileWorkItem* item)
{
    item->setStatus(kqFileWorkItem::kStatusComplete);
    return kSuccess;
}

kqResult kqPhysicalStorageDevice::activate()
{
    // The scheduler doubles as the mark of a finished activation, so it is made last, after the
    // buffer. A second call returns here without allocating again.
    if (_scheduler)
        return kSuccess;
    if (!_bufferItem)
        return kFailure;
    // The Core's start-up bound on a device's block size caps the transfer buffer.
    int32_t bound = kqGetCoreParameters().maxDeviceBlockSize;
    unsigned largest = bound > 0 ? unsigned(bound) : 1u;
    // The device's preferred size, cut to the bound and never zero: 65536 wanted with a bound of
    // 32768 gives 32768, and a bound of zero or less gives 1.
    _bufferSize = _optimalTransferSize < largest ? _optimalTransferSize : largest;
    if (_bufferSize == 0)
        _bufferSize = 1;
    // A buffer left from an attempt that failed at the scheduler is used again rather than
    // allocated twice. userRelease frees it.
    if (!_bufferItem->_buffer)
        _bufferItem->_buffer = kqDefaultAllocate(_bufferSize, _memoryAlignment > 1 ? _memoryAlignment : 0);
    if (!_bufferItem->_buffer)
        return kFailure;
    _scheduler = kqFileScheduler::create();
    return _scheduler ? kSuccess : kFailure;
}

kqResult kqPhysicalStorageDevice::pause()
{
    _paused.store(true, std::memory_order_release);
    return kSuccess;
}

kqResult kqPhysicalStorageDevice::resume()
{
    _paused.store(false, std::memory_order_release);
    return kSuccess;
}

// Clears the device's own work list, leaving finished items behind for anyone waiting on them.
// Items still in the scheduler are not touched. One refused cancel makes the result a failure, but
// the remaining items are still handled.
kqResult kqPhysicalStorageDevice::cancelAll()
{
    kqResult result = kSuccess;
    for (int i = 0; i < workCount(); ++i)
    {
        kqFileWorkItem* item = workItem(i);
        if (cancel(item) != kSuccess)
            result = kFailure;
        // A transfer already handed on cannot be withdrawn: let it land before the item
        // (and the buffer item it may be) leaves the list.
        while (item->getStatus() == kqFileWorkItem::kStatusActive)
            waitWorkItem(item, true);
        if (!item->isFinished())
            item->setStatus(kqFileWorkItem::kStatusGeneralError);
    }
    if (_workList)
        _workList->clear();
    _bufferHoldsRead = false;
    return result;
}

kqResult kqPhysicalStorageDevice::queueWorkItem(kqFileWorkItem* item, bool)
{
    return _scheduler ? _scheduler->addWorkItem(item) : kFailure;
}

kqResult kqPhysicalStorageDevice::dequeueWorkItem(kqFileWorkItem* item)
{
    return _scheduler ? _scheduler->removeWorkItem(item) : kFailure;
}

int kqPhysicalStorageDevice::getPendingCount()
{
    return workCount() + (_scheduler ? _scheduler->getCount() : 0);
}

kqResult kqPhysicalStorageDevice::insertFront(kqFileWorkItem* item)
{
    return _workList->insertObject(0, item);
}

kqResult kqPhysicalStorageDevice::replaceScheduler(kqFileScheduler* scheduler)
{
    // Passing the current scheduler is a success with nothing to do. Going on would release it and
    // move its list onto itself.
    if (!scheduler || !_scheduler || scheduler == _scheduler)
        return scheduler && scheduler == _scheduler ? kSuccess : kFailure;
    _scheduler->moveWorkItemsTo(scheduler);
    scheduler->addReference();
    _scheduler->release(); // items it could not hand over go with it, finished by nobody
    _scheduler = scheduler;
    return kSuccess;
}

void kqPhysicalStorageDevice::dropBufferedFile()
{
    // Not while a transfer of it is under way on another thread.
    if (_bufferItem && _bufferItem->getStatus() != kqFileWorkItem::kStatusActive)
    {
        _bufferItem->setFile(nullptr);
        _bufferHoldsRead = false;
    }
}

// A write makes bytes read earlier from the same file stale, so serviceWrite calls this before
// anything else. The buffer item keeps its file and status, since a finished joined write is still
// credited from them.
void kqPhysicalStorageDevice::dropReadBufferOf(kqFileDescriptor* file)
{
    if (_bufferItem->_file == file)
        _bufferHoldsRead = false;
}

// Works strictly from the front of the list. A read or write may put the buffer item in front of
// itself; the loop then finishes that transfer and comes back to the item, which takes its share.
// An item that finishes at once is retired in the same round, an active one is waited for in the
// next. The first failure ends the loop and leaves later items for another call.
kqResult kqPhysicalStorageDevice::serviceWorkItems(bool blocking)
{
    if (!_scheduler || !_workList)
        return kFailure;
    kqResult result = _scheduler->takeWorkItems(_workList, kWorkListCapacity);
    // Items have already moved to the work list but none is started. A blocking caller gets a
    // failure, since its item will not finish while the device is paused.
    if (getPaused())
        return blocking ? kFailure : result;
    _blockingService = blocking;
    while (result == kSuccess && workCount() > 0)
    {
        kqFileWorkItem* item = workItem(0);
        uint8_t status = item->getStatus();
        if (status == kqFileWorkItem::kStatusActive)
        {
            waitWorkItem(item, blocking);
            // Still active after a wait that did not block: leave it at the front, so a later call
            // can pick it up.
            if (item->getStatus() == kqFileWorkItem::kStatusActive)
                break;
        }
        else if (status == kqFileWorkItem::kStatusInactive)
        {
            if (item->_type == kqFileWorkItem::kTypeWrite)
                result = serviceWrite(item);
            else if (item->_type == kqFileWorkItem::kTypeRead)
                result = serviceRead(item);
            else
                result = dispatchWorkItem(item);
        }
        // Looks at the front again instead of using item, because serviceRead or serviceWrite may
        // have put the buffer item there, and that is the one to retire first.
        if (result != kSuccess || workItem(0)->getStatus() != kqFileWorkItem::kStatusActive)
            finishFirstItem(result);
    }
    _blockingService = false;
    return result;
}

// Retires the front item after its outcome is known. The buffer item only updates the buffer's
// state, and the items it served record their own positions and sizes when they come through here
// themselves. The list must not be empty.
void kqPhysicalStorageDevice::finishFirstItem(kqResult result)
{
    kqFileWorkItem* item = workItem(0);
    item->addReference(); // kept until the item's outcome is recorded
    _workList->remove(0);
    // A failure must leave a finished item, or a waiting caller would wait for ever.
    if (result != kSuccess && !item->isFinished())
        item->setStatus(kqFileWorkItem::kStatusGeneralError);
    uint8_t status = item->getStatus();
    if (item == _bufferItem)
    {
        ++_bufferTransfers;
        // The buffer may serve later reads only after a completed read. A finished write leaves
        // this false, though its bytes are still in memory.
        _bufferHoldsRead =
            item->_type == kqFileWorkItem::kTypeRead && status == kqFileWorkItem::kStatusComplete;
        // A failed transfer answers for the item it was made for.
        if (status != kqFileWorkItem::kStatusComplete && workCount() > 0 && !workItem(0)->isFinished())
            workItem(0)->setStatus(status);
    }
    else if (status == kqFileWorkItem::kStatusComplete)
    {
        // Uses the bytes really moved, so a short read leaves the position where it stopped. Only
        // a write can raise the file's size, and it never lowers it.
        uint64_t end = item->_offset + item->_bytesProcessed;
        _mediaPosition = end;
        if (item->_type == kqFileWorkItem::kTypeWrite && item->_file && item->_file->_size < end)
            item->_file->_size = end;
    }
    item->release();
}

// Copies what the buffer holds at the item's current position and advances the item. If the buffer
// holds no read of this file, or does not reach the position, the item is left unchanged and the
// caller must read more.
void kqPhysicalStorageDevice::serveReadFromBuffer(kqFileWorkItem* item)
{
    if (!_bufferHoldsRead || _bufferItem->_file != item->_file)
        return;
    uint64_t start = _bufferItem->_offset;
    uint64_t end = start + _bufferItem->_bytesProcessed;
    // A transfer shorter than asked is taken as the end of the file. Bytes short of the item's
    // request are then no reason for another read.
    bool endOfFile = _bufferItem->_bytesProcessed < _bufferItem->_size;
    uint64_t position = item->_offset + item->_bytesProcessed;
    // The buffer read from the item's own block found the end before the item's position (a
    // file cut short while open): the item ends with what it has instead of asking again.
    if (endOfFile && position > end && start <= position && position - start < _bufferItem->_size)
    {
        item->setStatus(kqFileWorkItem::kStatusComplete);
        return;
    }
    if (position < start || position > end || (position == end && !endOfFile))
        return;
    uint64_t remaining = item->_size - item->_bytesProcessed;
    // With a buffer over 0 to 4096, an item of 200 bytes at 4000 gets 96 here. Its status stays
    // inactive, and the next round reads a new block for the other 104.
    uint64_t count = end - position < remaining ? end - position : remaining;
    if (count)
        std::memcpy(static_cast<char*>(item->_buffer) + item->_bytesProcessed,
                    static_cast<char*>(_bufferItem->_buffer) + (position - start), size_t(count));
    item->_bytesProcessed += uint32_t(count);
    item->_flags |= kqFileWorkItem::kModeBuffered;
    if (item->_bytesProcessed == item->_size || endOfFile)
        item->setStatus(kqFileWorkItem::kStatusComplete);
}

kqResult kqPhysicalStorageDevice::serviceRead(kqFileWorkItem* item)
{
    // A large aligned read goes straight into its buffer even when the device's buffer
    // holds its first bytes: served from there first, the rest would come through the
    // buffer too, one copy per buffer's worth.
    bool aligned =
        item->_bytesProcessed == 0 && item->_offset % _readMediaAlignment == 0 &&
        item->_size >= _bufferSize &&
        (_memoryAlignment <= 1 || reinterpret_cast<uintptr_t>(item->_buffer) % _memoryAlignment == 0);
    if (aligned)
        return dispatchWorkItem(item);
    serveReadFromBuffer(item);
    if (item->isFinished())
        return kSuccess;
    // A joined read: one whole buffer from the aligned start, so that the reads after
    // this one in that range come from memory.
    _bufferHoldsRead = false;
    _bufferItem->_type = kqFileWorkItem::kTypeRead;
    _bufferItem->_flags = kqFileWorkItem::kModeRead;
    _bufferItem->setFile(item->_file);
    // Starts from the first byte still missing, not from the item's offset, so bytes already
    // copied from an earlier buffer are not fetched again unless the alignment reaches back over
    // them.
    _bufferItem->_offset = alignDown(item->_offset + item->_bytesProcessed, _readMediaAlignment);
    _bufferItem->_size = _bufferSize;
    _bufferItem->_bytesProcessed = 0;
    _bufferItem->_priority = item->_priority;
    _bufferItem->setStatus(kqFileWorkItem::kStatusInactive);
    // The item itself stays inactive behind the buffer item and is served from memory when the
    // loop reaches it again. If the insert fails, the item is still at the front and takes the
    // failure.
    if (insertFront(_bufferItem) != kSuccess)
        return kFailure;
    return dispatchWorkItem(_bufferItem);
}

// Runs in two phases. An item that a finished joined write has covered is credited with its bytes
// first; whatever is left starts a new write, joined with its neighbours where possible. It
// expects item to be the front of the work list, because the joining loop starts from there.
kqResult kqPhysicalStorageDevice::serviceWrite(kqFileWorkItem* item)
{
    dropReadBufferOf(item->_file);
    if ((item->_flags & kqFileWorkItem::kModeBuffered) && _bufferItem->_file == item->_file &&
        _bufferItem->_type == kqFileWorkItem::kTypeWrite &&
        _bufferItem->getStatus() == kqFileWorkItem::kStatusComplete)
    {
        // Suppose a 100-byte buffer took A (60 bytes at 0) and B (60 bytes at 60). Its end is 100,
        // so A is credited with 60 and completes, and B with 40. B's last 20 bytes then go out in
        // a new write from offset 100.
        uint64_t end = _bufferItem->_offset + _bufferItem->_bytesProcessed;
        if (end > item->_offset)
        {
            uint64_t done = end - item->_offset;
            if (done > item->_size)
                done = item->_size;
            if (done > item->_bytesProcessed)
                item->_bytesProcessed = uint32_t(done);
        }
        if (item->_bytesProcessed == item->_size)
        {
            item->setStatus(kqFileWorkItem::kStatusComplete);
            return kSuccess;
        }
    }
    // Unless the item completed above, its link to the old buffer is over. The flag must go, or a
    // later buffer write of the same file could be credited to it by mistake.
    item->_flags &= uint8_t(~kqFileWorkItem::kModeBuffered);

    // Joined range of the writes of this descriptor that overlap or touch.
    const unsigned align = _writeMediaAlignment;
    uint64_t joinedStart = 0, joinedEnd = 0;
    int joined = 0;
    for (int i = 0; i < workCount(); ++i)
    {
        kqFileWorkItem* next = workItem(i);
        // Only an unbroken run of waiting writes to this file is joined. Stopping at the first
        // other item keeps a write from overtaking a read or a write to another file queued before
        // it.
        if (next->_type != kqFileWorkItem::kTypeWrite || next->_file != item->_file ||
            next->getStatus() != kqFileWorkItem::kStatusInactive)
            break;
        if (joined && joinedEnd - joinedStart >= _bufferSize)
            break;
        uint64_t from = alignDown(next->_offset + next->_bytesProcessed, align);
        uint64_t to = alignUp(next->_offset + next->_size, align);
        if (joined == 0)
        {
            joinedStart = from;
            joinedEnd = to;
        }
        else if (from > joinedEnd || to < joinedStart)
            break;
        else
        {
            joinedStart = from < joinedStart ? from : joinedStart;
            joinedEnd = to > joinedEnd ? to : joinedEnd;
        }
        ++joined;
    }
    // A single untouched item whose range needs no widening and whose memory is aligned can be
    // written straight from its own buffer, whatever its size, without a copy.
    bool alone =
        joined == 1 && item->_bytesProcessed == 0 && item->_offset == joinedStart &&
        item->_offset + item->_size == joinedEnd &&
        (_memoryAlignment <= 1 || reinterpret_cast<uintptr_t>(item->_buffer) % _memoryAlignment == 0);
    // With a media alignment above one byte the head of the first unit would have to be
    // read back first; such devices write each item as it stands.
    if (alone || align > 1)
        return dispatchWorkItem(item);

    uint64_t length = joinedEnd - joinedStart;
    if (length > _bufferSize)
        length = _bufferSize;
    _bufferItem->_type = kqFileWorkItem::kTypeWrite;
    _bufferItem->_flags = kqFileWorkItem::kModeWrite;
    _bufferItem->setFile(item->_file);
    _bufferItem->_size = uint32_t(length);
    _bufferItem->_offset = joinedStart;
    _bufferItem->_bytesProcessed = 0;
    _bufferItem->_priority = item->_priority;
    _bufferItem->setStatus(kqFileWorkItem::kStatusInactive);
    uint64_t limit = joinedStart + length;
    // Copies in queue order, so where two writes overlap the later one's bytes win, as they would
    // if written one by one. Each part is cut at the buffer's limit, and the flag marks the items
    // that look for credit once this transfer completes.
    for (int i = 0; i < joined; ++i)
    {
        kqFileWorkItem* next = workItem(i);
        uint64_t from = next->_offset + next->_bytesProcessed;
        uint64_t to = next->_offset + next->_size;
        if (to > limit)
            to = limit;
        if (from < to)
            std::memcpy(static_cast<char*>(_bufferItem->_buffer) + (from - joinedStart),
                        static_cast<const char*>(next->_buffer) + (from - next->_offset), size_t(to - from));
        next->_flags |= kqFileWorkItem::kModeBuffered;
    }
    if (insertFront(_bufferItem) != kSuccess)
        return kFailure;
    return dispatchWorkItem(_bufferItem);
}

// ---- kqVirtualStorageDevice ----

kqVirtualStorageDevice* kqVirtualStorageDevice::create()
{
    return instantiateFromPool(nullptr);
}

// Needs a context that can already find a device for path. On failure the name and roots are
// already changed, but an earlier underlying device is kept.
kqResult kqVirtualStorageDevice::setup(const char* path, const char* name)
{
    if (kqStorageDevice::setup(path, name) != kSuccess)
        return kFailure;
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    kqStorageDevice* device = context ? context->getStorageDevice(path) : nullptr;
    // A device that found itself would forward each call to itself without end.
    if (!device || device == this)
        return kFailure;
    // Referenced before the old one is released, so setting up again over the same device cannot
    // drop its last reference in between.
    device->addReference();
    if (_underlyingDevice)
        _underlyingDevice->release();
    _underlyingDevice = device;
    return kSuccess;
}

// Expands to the whole return statement, with the second argument as the answer while there is no
// underlying device. Operations that start work on an item use unsupported there, so the item also
// gets an error status; cancel, waiting and queueing only report failure.
#define KQ_FORWARD(call, otherwise) return _underlyingDevice ? _underlyingDevice->call : otherwise

unsigned kqVirtualStorageDevice::getReadMediaAlignment()
{
    KQ_FORWARD(getReadMediaAlignment(), 1u);
}
unsigned kqVirtualStorageDevice::getWriteMediaAlignment()
{
    KQ_FORWARD(getWriteMediaAlignment(), 1u);
}
unsigned kqVirtualStorageDevice::getMemoryAlignment()
{
    KQ_FORWARD(getMemoryAlignment(), 1u);
}
unsigned kqVirtualStorageDevice::getOptimalTransferSize()
{
    KQ_FORWARD(getOptimalTransferSize(), 1u);
}
bool kqVirtualStorageDevice::getReadOnly()
{
    KQ_FORWARD(getReadOnly(), false);
}
bool kqVirtualStorageDevice::getPaused()
{
    KQ_FORWARD(getPaused(), false);
}
uint64_t kqVirtualStorageDevice::getMediaPosition()
{
    KQ_FORWARD(getMediaPosition(), 0);
}
kqResult kqVirtualStorageDevice::open(kqFileWorkItem* item)
{
    KQ_FORWARD(open(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::close(kqFileWorkItem* item)
{
    KQ_FORWARD(close(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::read(kqFileWorkItem* item)
{
    KQ_FORWARD(read(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::write(kqFileWorkItem* item)
{
    KQ_FORWARD(write(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::makeFolder(kqFileWorkItem* item)
{
    KQ_FORWARD(makeFolder(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::removeFolder(kqFileWorkItem* item)
{
    KQ_FORWARD(removeFolder(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::listFolder(kqFileWorkItem* item)
{
    KQ_FORWARD(listFolder(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::unlink(kqFileWorkItem* item)
{
    KQ_FORWARD(unlink(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::cancel(kqFileWorkItem* item)
{
    KQ_FORWARD(cancel(item), kFailure);
}
kqResult kqVirtualStorageDevice::poll(kqFileWorkItem* item)
{
    KQ_FORWARD(poll(item), unsupported(item));
}
kqResult kqVirtualStorageDevice::waitWorkItem(kqFileWorkItem* item, bool blocking)
{
    KQ_FORWARD(waitWorkItem(item, blocking), kFailure);
}
kqResult kqVirtualStorageDevice::serviceWorkItems(bool blocking)
{
    KQ_FORWARD(serviceWorkItems(blocking), kFailure);
}
kqResult kqVirtualStorageDevice::queueWorkItem(kqFileWorkItem* item, bool blocking)
{
    KQ_FORWARD(queueWorkItem(item, blocking), kFailure);
}
kqResult kqVirtualStorageDevice::dequeueWorkItem(kqFileWorkItem* item)
{
    KQ_FORWARD(dequeueWorkItem(item), kFailure);
}
uint64_t kqVirtualStorageDevice::getFreeSpace()
{
    KQ_FORWARD(getFreeSpace(), 0);
}
uint64_t kqVirtualStorageDevice::getUsedSpace()
{
    KQ_FORWARD(getUsedSpace(), 0);
}
kqStorageDevice* kqVirtualStorageDevice::getServingDevice()
{
    // A chain of virtual devices is followed link by link. One without an underlying device
    // answers for itself.
    KQ_FORWARD(getServingDevice(), this);
}

#undef KQ_FORWARD

kqResult kqVirtualStorageDevice::activate()
{
    // The flag is a plain bool reached through atomic_ref, so other threads must read it through
    // an atomic too. Only this device's flag changes; the underlying device is neither activated
    // nor deactivated with it.
    std::atomic_ref<bool>(_activated).store(true, std::memory_order_release);
    return kSuccess;
}

kqResult kqVirtualStorageDevice::deactivate()
{
    std::atomic_ref<bool>(_activated).store(false, std::memory_order_release);
    return kSuccess;
}

} // namespace Vyx::Core
