#pragma once
// The platform's physical storage device: every medium device ("host:", "disc:", "hdd:",
// "mem:") is one. Opening, closing, folder work and deletion run at once on the servicing
// thread; reads and writes go to the device's own I/O thread through a bounded queue, so
// that a caller that does not block keeps running during the transfer. (A blocking
// service may carry the transfer out itself when nothing is in flight: the caller waits
// either way, and the hand-over would only add two thread switches.)
//
// Every file the engine writes goes to the write tree (by default "/../tmp" beside the
// application folder) and reads look there first. A path that would leave the device's
// root or the write tree, through "." or ".." parts or through a symbolic link, is
// refused with kStatusInvalidPath.
#include "engine/core/containers/kqQueue.h"
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/system/kqSignal.h"
#include "engine/core/text/kqRegularExpression.h"

namespace Vyx::Core
{

class kqHeapMemoryPool;
class kqOsxThread;

// The item status an errno value stands for (matched by name, not by number).
uint8_t kqOsxStatusFromErrno(int error);

class kqOsxStorageDevice : public kqPhysicalStorageDevice
{
    KQ_DECLARE_CLASS(kqOsxStorageDevice, kqPhysicalStorageDevice)
public:
    static constexpr unsigned kIoThreadStackSize = 8192;
    // The write-path pool: the write paths and the copy buffer of the operations.
    static constexpr size_t kWritePathPoolSize = 10240;
    static constexpr int kCopyBufferSize = 2048; // with a write path, within what the pool leaves free
    // Room for the expression a listing's wildcard pattern becomes.
    static constexpr int kExpressionCapacity = 1024;
    static kqOsxStorageDevice* create();
    // Stops the I/O thread (after the transfers queued before) and lets the queue go.
    void userRelease() override;

    kqResult setup(const char* path, const char* name) override;
    kqResult open(kqFileWorkItem* item) override;
    kqResult close(kqFileWorkItem* item) override;
    kqResult read(kqFileWorkItem* item) override;
    kqResult write(kqFileWorkItem* item) override;
    kqResult makeFolder(kqFileWorkItem* item) override;
    kqResult removeFolder(kqFileWorkItem* item) override;
    kqResult listFolder(kqFileWorkItem* item) override;
    kqResult unlink(kqFileWorkItem* item) override;
    kqResult cancel(kqFileWorkItem*) override { return kFailure; }
    kqResult waitWorkItem(kqFileWorkItem* item, bool blocking) override;
    kqResult activate() override;
    uint64_t getFreeSpace() override { return 0; }
    uint64_t getUsedSpace() override { return 0; }

    // The write-tree path of a native path of this device; kFailure when the path does
    // not lie safely under the device's root.
    kqResult getWritePath(const char* nativePath, kqStringBuffer& out);
    // The same, with the write tree's folders above it made, for writers that write the
    // file themselves (then rename it into place there).
    kqResult prepareWritePath(const char* nativePath, kqStringBuffer& out);
    // Off: every read and write goes through the I/O thread, blocking or not.
    void setInlineBlockingTransfers(bool on) { _inlineBlockingTransfers = on; }
    // Transfers handed to the I/O thread (counted before each one lands).
    int getIoThreadTransferCount() const { return _ioTransfers.load(std::memory_order_relaxed); }

    kqOsxThread* _asyncThread; // the I/O thread, owned (a handle, not a counted field)
    kqQueue* _itemInQueue;     // made with the device: the requests for the I/O thread
    kqSignal* _ioSignal;       // made with the device
    // Made with the device, set up at activation: the buffers of the write-path mapping.
    kqHeapMemoryPool* _writePathPool;

private:
    kqResult setUpWritePathPool();
    static int32_t ioThreadMain(void* device);
    static void transfer(kqFileWorkItem* item);
    kqResult queueTransfer(kqFileWorkItem* item);
    // The part of nativePath below the device root, checked part by part.
    bool relativePath(const char* nativePath, kqStringBuffer& out);
    bool safeUnder(const char* base, const char* relative);
    // One folder (prefix below folder): matching names into list, its folders (when
    // recursing) onto pending. False when the folder does not open.
    bool listOne(const char* folder, const char* prefix, kqRegularExpression& pattern, uint8_t flags,
                 kqStringRefList* list, kqStringRefList* pending);
    // The whole tree under folder; false when folder itself does not open.
    bool listTree(const char* folder, kqRegularExpression& pattern, uint8_t flags, kqStringRefList* list);

    // Copied when the device is activated.
    kqStackStringBuf<kRootFolderCapacity> _writeRoot;
    bool _inlineBlockingTransfers = true;
    std::atomic<int> _ioTransfers{0};
};

} // namespace Vyx::Core
