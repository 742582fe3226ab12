#pragma once
// Storage devices: one place files come from. Every device answers the same protocol;
// the file context finds the device for a path and hands it work items.
//
// kqPhysicalStorageDevice carries items out itself: a scheduler (a locked queue any thread
// adds to) feeds a short work list that the servicing thread works through in order,
// joining neighbouring reads and writes through one buffer item. kqVirtualStorageDevice
// names another device (or a folder of it) and forwards everything to it.
#include <atomic>

#include "engine/core/files/kqFileTypes.h"
#include "engine/core/files/kqPathSeam.h"

namespace Vyx::Core
{

class kqFileScheduler;

class kqStorageDevice : public kqObject
{
    KQ_DECLARE_CLASS(kqStorageDevice, kqObject)
    KQ_FILE_REFERENCES
public:
    static constexpr int kDefaultPriority = 1000;

    virtual unsigned getReadMediaAlignment() { return 1; }
    virtual unsigned getWriteMediaAlignment() { return 1; }
    virtual unsigned getMemoryAlignment() { return 1; }
    virtual unsigned getOptimalTransferSize() { return 1; }
    virtual bool getReadOnly() { return false; }
    virtual bool getRemovableMedia() { return false; }
    virtual bool getPaused() { return false; }
    virtual uint64_t getMediaPosition() { return 0; }

    virtual kqResult setup(const char* path, const char* name);
    virtual kqResult open(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult close(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult read(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult write(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult makeFolder(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult removeFolder(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult listFolder(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult unlink(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult format(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult cancel(kqFileWorkItem*) { return kFailure; }
    virtual kqResult poll(kqFileWorkItem* item) { return unsupported(item); }
    virtual kqResult waitWorkItem(kqFileWorkItem*, bool) { return kSuccess; }
    virtual kqResult serviceWorkItems(bool) { return kFailure; }
    virtual kqResult activate() { return kFailure; }
    virtual kqResult deactivate() { return kSuccess; }
    virtual kqResult pause() { return kFailure; }
    virtual kqResult resume() { return kFailure; }
    virtual kqResult cancelAll() { return kFailure; }
    virtual kqResult queueWorkItem(kqFileWorkItem*, bool) { return kFailure; }
    virtual kqResult dequeueWorkItem(kqFileWorkItem*) { return kFailure; }
    virtual int getPendingCount() { return 0; }
    virtual bool isActive() { return false; }
    virtual uint64_t getFreeSpace() { return 0; }
    virtual uint64_t getUsedSpace() { return 0; }
    virtual int getDeviceLimitA() { return 2147483647; }
    virtual int getDeviceLimitB() { return 2147483647; }
    virtual uint64_t getFileSize(kqFileDescriptor* file) { return file ? file->_size : 0; }
    virtual uint64_t getBaseOffset() { return 0; }
    virtual bool isArchive() { return false; }
    virtual bool hasFile(const char*) { return false; }
    // Lets go of the file the buffer item last served (it holds a reference on the
    // descriptor, which holds one on its device).
    virtual void dropBufferedFile() {}
    // The physical device that carries the items out (itself for physical devices).
    virtual kqStorageDevice* getServingDevice() { return this; }

    // Stores the priority and, for an active device, moves it in the context's order.
    void setPriority(int priority);
    // Remove an active device from the context, then set up, activate and add.
    kqResult mount(const char* path, const char* name);
    kqResult unmount();
    // By the item's type; kFailure for a type outside 1 to 10.
    kqResult dispatchWorkItem(kqFileWorkItem* item);

    const char* getName() const { return _name.c_str(); }
    const char* getNativePath() const { return _nativePath.c_str(); }

    kqFileString _name;
    kqFileString _path;
    kqFileString _internalNativePath;
    kqFileString _nativePath;
    kqFileString _nativeMedia;
    int32_t _priority;

protected:
    // Finishes the item with a general error so that a waiting caller sees it finished.
    static kqResult unsupported(kqFileWorkItem* item);
    // Whether the device is registered with the file context (mount and unmount).
    bool _registered = false;
    friend class kqFileContext;
};

KQ_DECLARE_OBJECT_LIST(kqStorageDeviceList, kqStorageDevice)

// The queue of items a device has not taken yet; any thread adds to it. It holds at most
// the Core's file-object count of items.
class kqFileScheduler : public kqObject
{
    KQ_DECLARE_CLASS(kqFileScheduler, kqObject)
    KQ_FILE_REFERENCES
public:
    // Null when it cannot be made.
    static kqFileScheduler* create();
    // kFailure when the queue is full.
    kqResult addWorkItem(kqFileWorkItem* item);
    kqResult removeWorkItem(kqFileWorkItem* item);
    // Moves items from the front to the back of target until target holds capacity - 1.
    kqResult takeWorkItems(kqFileWorkItemList* target, int capacity);
    int getCount();
    // Moves every waiting item to the back of target (as far as it has room).
    void moveWorkItemsTo(kqFileScheduler* target);

    kqFileWorkItemList* _workList; // made with the scheduler, in order
};

// Made as the platform's device (kqOsxStorageDevice) by its meta object.
class kqPhysicalStorageDevice : public kqStorageDevice
{
    KQ_DECLARE_CLASS(kqPhysicalStorageDevice, kqStorageDevice)
public:
    static constexpr int kWorkListCapacity = 32;
    void userRelease() override;

    unsigned getReadMediaAlignment() override { return _readMediaAlignment; }
    unsigned getWriteMediaAlignment() override { return _writeMediaAlignment; }
    unsigned getMemoryAlignment() override { return _memoryAlignment; }
    unsigned getOptimalTransferSize() override { return _optimalTransferSize; }
    bool getReadOnly() override { return _readOnly; }
    bool getRemovableMedia() override { return _removableMedia; }
    bool getPaused() override { return _paused.load(std::memory_order_acquire); }
    uint64_t getMediaPosition() override { return _mediaPosition; }

    kqResult poll(kqFileWorkItem* item) override;
    kqResult serviceWorkItems(bool blocking) override;
    kqResult activate() override;
    kqResult pause() override;
    kqResult resume() override;
    kqResult cancelAll() override;
    kqResult queueWorkItem(kqFileWorkItem* item, bool blocking) override;
    kqResult dequeueWorkItem(kqFileWorkItem* item) override;
    int getPendingCount() override;
    bool isActive() override { return _scheduler != nullptr; }
    virtual int estimateSpanCost(uint64_t, uint64_t) { return -1; }
    virtual int estimateRequestCost(uint64_t, uint64_t) { return -1; }

    void dropBufferedFile() override;
    // Serve from another scheduler; the items waiting in the old one move over.
    kqResult replaceScheduler(kqFileScheduler* scheduler);
    // Transfers of the buffer item so far (joined reads and writes), for diagnostics.
    int getBufferTransferCount() const { return _bufferTransfers; }

    kqFileScheduler* _scheduler;
    kqFileWorkItemList* _workList; // made with the device: the items being worked on, in order
    uint32_t _readMediaAlignment;
    uint32_t _writeMediaAlignment;
    uint32_t _memoryAlignment;
    uint32_t _optimalTransferSize;
    bool _readOnly;
    bool _removableMedia;
    std::atomic<bool> _paused;
    uint64_t _mediaPosition;
    kqFileWorkItem* _bufferItem; // made with the device
    uint32_t _bufferSize;

protected:
    // True while the current service was asked to block (devices may then transfer inline).
    bool isBlockingService() const { return _blockingService; }

private:
    kqResult serviceRead(kqFileWorkItem* item);
    kqResult serviceWrite(kqFileWorkItem* item);
    void serveReadFromBuffer(kqFileWorkItem* item);
    void finishFirstItem(kqResult result);
    kqResult insertFront(kqFileWorkItem* item);
    void dropReadBufferOf(kqFileDescriptor* file);
    int workCount() const { return _workList ? _workList->getCount() : 0; }
    kqFileWorkItem* workItem(int index) const { return (*_workList)[index]; }

    // Run-time state of the service.
    bool _bufferHoldsRead = false;
    bool _blockingService = false;
    int _bufferTransfers = 0;
};

class kqVirtualStorageDevice : public kqStorageDevice
{
    KQ_DECLARE_CLASS(kqVirtualStorageDevice, kqStorageDevice)
public:
    static kqVirtualStorageDevice* create();

    unsigned getReadMediaAlignment() override;
    unsigned getWriteMediaAlignment() override;
    unsigned getMemoryAlignment() override;
    unsigned getOptimalTransferSize() override;
    bool getReadOnly() override;
    bool getRemovableMedia() override { return true; }
    bool getPaused() override;
    uint64_t getMediaPosition() override;

    kqResult setup(const char* path, const char* name) override;
    kqResult open(kqFileWorkItem* item) override;
    kqResult close(kqFileWorkItem* item) override;
    kqResult read(kqFileWorkItem* item) override;
    kqResult write(kqFileWorkItem* item) override;
    kqResult makeFolder(kqFileWorkItem* item) override;
    kqResult removeFolder(kqFileWorkItem* item) override;
    kqResult listFolder(kqFileWorkItem* item) override;
    kqResult unlink(kqFileWorkItem* item) override;
    kqResult cancel(kqFileWorkItem* item) override;
    kqResult poll(kqFileWorkItem* item) override;
    kqResult waitWorkItem(kqFileWorkItem* item, bool blocking) override;
    kqResult serviceWorkItems(bool blocking) override;
    kqResult activate() override;
    kqResult deactivate() override;
    kqResult queueWorkItem(kqFileWorkItem* item, bool blocking) override;
    kqResult dequeueWorkItem(kqFileWorkItem* item) override;
    // Threads resolving a path may activate the same device at once.
    bool isActive() override { return std::atomic_ref<bool>(_activated).load(std::memory_order_acquire); }
    uint64_t getFreeSpace() override;
    uint64_t getUsedSpace() override;
    kqStorageDevice* getServingDevice() override;

    bool _activated;
    kqStorageDevice* _underlyingDevice; // counted
};

} // namespace Vyx::Core
