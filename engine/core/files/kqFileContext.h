#pragma once
// The engine's single entry point to files. The context owns the registered storage
// devices, finds the device that serves a path, and turns every file operation into a
// work item for that device: blocking (the call returns when the item is finished) or
// asynchronous (the call returns the queued item; the caller watches its status and
// drives progress with update or waitForWorkItem).
//
// The master lock (a semaphore of count 1) serialises device servicing and guards the
// device lists; a second, short lock guards the lists against lookups from other threads.
// The fixed pools of items, descriptors and path objects are sized by the Core's start-up
// parameter fileItemPoolCount (the path pool by what fits in 64 KB) and serve while the
// memory context knows them; without one the default pool serves. The file-object cap of
// kqFileTypes bounds the live items and descriptors either way.
//
// The context is a Core singleton made through its meta object (at Core start-up or on
// first use): the first context made becomes the one paths are looked up through.
#include "engine/core/files/kqFilePath.h"
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/system/kqSemaphore.h"
#include <atomic>
#include <mutex>

namespace Vyx::Core
{

class kqMemoryStorageDevice;
class kqFixedMemoryPool;
class kqMetaEnum;

// The enumeration of kqFileContext::_archiveSearchPolicy ("ArchiveSearchPolicy"), one of the Core
// enumerations.
kqMetaEnum* kqGetArchiveSearchPolicyEnum();

class kqFileContext : public kqSingleton
{
    KQ_DECLARE_CLASS(kqFileContext, kqSingleton)
public:
    enum ArchiveSearchPolicy : int
    {
        kSearchArchivesNever = 0,
        kSearchArchivesFirst = 1,
        kSearchArchivesLast = 2,
    };
    enum Filter : int
    {
        kFilterFiles = 1,
        kFilterDirectories = 2,
        kFilterAll = 3,
    };
    static constexpr int kInitialDeviceCapacity = 16;

    // Created on first use (in the Static pool) with the medium, "ram:" and virtual
    // start-up devices.
    static kqFileContext* getInstance();
    static kqFileContext* getInstanceIfCreated();
    // Releases the current context's creation reference: it cancels and flushes every
    // device and lets them go.
    static void destroyInstance();

    // Lists and lock; the first context also becomes the current one and sets up its devices.
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    // Devices.
    kqResult addStorageDevice(kqStorageDevice* device);
    kqResult removeStorageDevice(kqStorageDevice* device);
    kqResult removeStorageDeviceByName(const char* name);
    kqResult resortStorageDevice(kqStorageDevice* device);
    // Finds, or for a medium name makes, the device that serves the path; none otherwise.
    kqStorageDevice* getStorageDevice(const char* path);
    kqStorageDevice* findStorageDeviceByName(const char* name);
    kqStorageDevice* findStorageDeviceByPrefix(const char* text, bool caseSensitive);
    // The texts of that device, copied under the list lock; false when none serves text.
    bool copyDeviceByPrefix(const char* text, bool caseSensitive, kqStringBuffer& name,
                            kqStringBuffer& internal, kqStringBuffer& native, kqStringBuffer& media);
    kqResult hasStorageDevice(const char* path);
    static const char* getMediaName(int medium);
    kqResult addVirtualDevice(const char* targetPath, const char* name);
    kqResult findArchiveForFile(kqFileDescriptor* file);
    // The physical device that serves the path takes the scheduler; others are left alone.
    void setScheduler(const char* path, kqFileScheduler* scheduler);
    int getDeviceCount();
    kqStorageDevice* getDevice(int index);       // in native-path order
    kqStorageDevice* getSearchDevice(int index); // in priority order

    // Work items; each returned item carries a reference for the caller (release it).
    kqFileWorkItem* queueWorkItem(kqFileDescriptor* file, uint8_t type, void* buffer, uint64_t offset,
                                  uint32_t size, uint8_t priority, uint8_t flags, const char* path,
                                  kqStorageDevice* device, bool blocking);
    // descriptor: the caller's reference, replaced by the new descriptor (or emptied).
    kqFileWorkItem* open(const char* path, uint8_t mode, kqFileDescriptor*& descriptor, bool blocking);
    kqFileDescriptor* openOnDevice(const char* path, kqStorageDevice* device);
    kqFileWorkItem* close(kqFileDescriptor* file, bool blocking);
    kqFileWorkItem* queueRead(void* buffer, uint32_t size, uint64_t offset, kqFileDescriptor* file,
                              bool blocking);
    kqFileWorkItem* queueWrite(const void* buffer, uint32_t size, uint64_t offset, kqFileDescriptor* file,
                               bool blocking);
    kqFileWorkItem* makeFolder(const char* path, bool blocking);
    kqFileWorkItem* removeFolder(const char* path, bool blocking);
    kqFileWorkItem* deleteFile(const char* path, bool blocking);
    kqFileWorkItem* formatDevice(const char* path, bool blocking);
    kqFileWorkItem* pollDevice(const char* path, bool blocking);
    kqFileWorkItem* makeFolderPath(const char* path);
    // On completion the item's _buffer is a kqStringRefList of the matching names (the
    // item holds it; take a reference to keep it).
    kqFileWorkItem* listFolder(const char* folderPath, const char* pattern, bool recurse, int filter,
                               bool blocking);
    kqResult cancelWorkItem(kqFileWorkItem* item);
    kqResult waitForWorkItem(kqFileWorkItem* item);
    // Hands a queued item to the context's service thread (started on first use), which
    // services its device blocking, items in the order handed over: the caller goes on
    // working while the transfer runs and needs no update() for it to progress.
    kqResult serviceInBackground(kqFileWorkItem* item);
    // Wakes the service thread (starting it if need be) for items about to be handed over:
    // it watches for them a while instead of sleeping. A caller that opens and reads its
    // first bytes itself calls it first, so the thread's waking overlaps that work.
    void expectBackgroundWork();
    // Returns once the item is finished: serviced by the service thread, or here when that
    // thread no longer holds it.
    kqResult waitForBackgroundItem(kqFileWorkItem* item);
    // Returns once the service thread holds the item no more: a finished item stays one of
    // the context's few work items until the thread has let it go, so a caller that needs
    // items again at once (to close the file it read) waits for that first.
    void waitForBackgroundRelease(kqFileWorkItem* item);
    void update();
    kqResult flush();
    kqResult cancelAll();
    kqResult pauseAll();
    kqResult resumeAll();

    // Memory files of the "ram:" device.
    kqResult addMemoryFile(const char* path, void* memory, uint64_t size);
    kqResult removeMemoryFile(const char* path);
    kqResult detachMemoryFile(const char* path, void** memory, uint64_t* size);

    // Queries of the device that serves a path (0 when none does).
    uint64_t getFreeSpace(const char* path);
    uint64_t getUsedSpace(const char* path);
    unsigned getReadMediaAlignment(const char* path);
    unsigned getWriteMediaAlignment(const char* path);
    unsigned getMemoryAlignment(const char* path);
    unsigned getOptimalTransferSize(const char* path);
    bool getReadOnly(const char* path);
    bool getRemovableMedia(const char* path);

    // The native path an operation on path works on; false (out empty) for a refused path.
    bool getNativePathOf(const char* path, kqStringBuffer& out);

    // The pools items, descriptors and path objects come from now; null: the default pool.
    kqMemoryPool* getWorkItemPool() const;
    kqMemoryPool* getDescriptorPool() const;
    kqMemoryPool* getPathPool() const;

    // Made with the context: the devices longest native path first, and in priority order.
    kqStorageDeviceList* _devices;
    kqStorageDeviceList* _sortedSearchDevices;
    kqSemaphore* _masterLock; // made with the context
    kqFixedMemoryPool* _fileWorkItemPool;
    kqFixedMemoryPool* _fileDescriptorPool;
    kqFixedMemoryPool* _filePathPool;
    ArchiveSearchPolicy _archiveSearchPolicy;
    bool _warnOnMainThreadBlockingIO;

private:
    void setUpPools();
    void setUpDevices();
    void lockMaster() { _masterLock->waitResource(true); }
    void unlockMaster() { _masterLock->releaseResource(); }
    // Copies the device list (with references) for a walk outside the list lock.
    int snapshotDevices(kqStorageDevice** out, int capacity);
    kqResult insertDevice(kqStorageDevice* device);
    bool takeOut(kqStorageDeviceList* list, kqStorageDevice* device);
    int deviceCount() const { return _devices ? _devices->getCount() : 0; }
    // Under the list lock: out of both lists, with a reference for the caller.
    kqStorageDevice* takeOutDevice(kqStorageDevice* device);
    kqMemoryStorageDevice* memoryDevice();
    kqFileWorkItem* pathOperation(uint8_t type, const char* path, bool blocking);
    void serviceUntilFinished(kqStorageDevice* device, kqFileWorkItem* item, kqResult* result);

    std::recursive_mutex _listLock;
    bool _pausedByAll = false;
    struct Service;
    std::atomic<Service*> _service{nullptr}; // the service thread, made on first use
    Service* runningService(); // null when no thread is to be had
    void stopService();
};

} // namespace Vyx::Core
