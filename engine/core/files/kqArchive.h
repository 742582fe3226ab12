#pragma once
// Archives (.kqa) served as storage devices, and the one process-wide block system that
// reads their block-stored files: a fixed set of 32 KB block buffers that double as a cache
// of inflated blocks, the pending archive reads and the blocks in flight. Each service of an
// archive device advances the blocks in flight (finished reads start "Decompress" jobs,
// finished jobs are copied out) and then schedules more while buffers are free.
//
// One lock covers the system's lists and every archive's tables for all callers: blocking
// services run under the file context's master lock, but sounds read archives from the
// audio threads through update().
#include "engine/core/files/kqArchiveFormat.h"
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

class kqMemoryPool;

enum class kqArchiveBlockState : int32_t
{
    kStateFree = 0,
    kStateBusy = 1,
    kStateFull = 2,
};

// One block buffer of the block manager.
class kqArchiveBlock : public kqObject
{
    KQ_DECLARE_CLASS(kqArchiveBlock, kqObject)
public:
    kqArchiveBlock() = default;
    void* _owner; // the archive whose block it holds
    void* _file;  // that file's info
    uint32_t _blockNumber;
    kqArchiveBlockState _state;
    int32_t _age; // inflated blocks handed over since it filled
    kqMemoryRefValue _data;

    uint8_t* bytes() const { return static_cast<uint8_t*>(_data._block); }
};

KQ_DECLARE_OBJECT_LIST(kqArchiveBlockList, kqArchiveBlock)

class kqArchiveBlockManager : public kqObject
{
    KQ_DECLARE_CLASS(kqArchiveBlockManager, kqObject)
public:
    void userRelease() override;
    // kFailure for fewer than 2 blocks, size 0 or an alignment that is not a power of two;
    // a block whose memory cannot be had also fails (the others are still made).
    kqResult initialize(int count, uint32_t blockSize, uint32_t alignment);
    void shutdown();
    void freeBlocksOf(const void* archive);
    // The first free block, else the full one of the greatest age; none while all are busy.
    kqArchiveBlock* takeBlock(const void* archive, const void* file, uint32_t blockNumber);
    kqArchiveBlock* findBlock(const void* archive, const void* file, uint32_t blockNumber);
    int getUsableCount() const;
    void ageFullBlocks();

    kqArchiveBlockList* _blocks;
    bool _active;
};

// The fixed header of an archive: 48 bytes, read word by word.
struct alignas(4) kqArchiveHeader
{
    uint8_t bytes[48];
};

class kqArchive : public kqVirtualStorageDevice
{
    KQ_DECLARE_CLASS(kqArchive, kqVirtualStorageDevice)
public:
    static constexpr int kDefaultBlockCount = 3;

    // ---- the block system ----
    static void setMemoryPool(kqMemoryPool* pool);
    // Blocks in flight at most (read at initialisation); the manager holds twice as many.
    static void setBlockCount(int count);
    static int getBlockCount();
    // kFailure when already made.
    static kqResult initialize();
    static void shutdown();
    static bool isInitialized();
    static kqResult updateBlockTasks();
    static kqResult scheduleBlocks();
    static kqResult serviceArchives();
    // One-shot raw inflate of a whole buffer; kFailure also for data that does not inflate
    // to exactly the destination's size.
    static kqResult decompress(void* destination, uint32_t destinationSize, const void* source,
                               uint32_t sourceSize);
    // Block reads queued on archive files since initialisation, and the most blocks that
    // were in flight at once (what tests and statistics look at).
    static int getBlockReadCount();
    static int getMostTasksInFlight();

    // ---- lookup ----
    uint32_t hashName(const char* name) const { return kqArchiveHash(name, _caseInsensitiveHash); }
    // By copy: the tables may go with a deactivation on another thread.
    bool findFileInfo(uint32_t hash, kqArchiveFileInfo* out);
    bool findFileInfoByName(const char* name, kqArchiveFileInfo* out);
    kqResult openFile(kqFileDescriptor* descriptor, const char* name);
    static bool isCompressed(kqFileDescriptor* descriptor);
    static uint64_t getOffsetInArchive(kqFileDescriptor* descriptor);
    // Serves an archive file the caller opened (the archive does not close it).
    kqResult mountOnDescriptor(kqFileDescriptor* descriptor);
    // Files in the archive (0 while not activated); with _loadNameTable, _nameTable holds
    // their names in id order.
    uint32_t getFileCount();

    // ---- device answers ----
    void userRelease() override;
    bool getReadOnly() override { return true; }
    bool getRemovableMedia() override { return true; }
    kqResult write(kqFileWorkItem* item) override { return unsupported(item); }
    kqResult makeFolder(kqFileWorkItem* item) override { return unsupported(item); }
    kqResult removeFolder(kqFileWorkItem* item) override { return unsupported(item); }
    kqResult listFolder(kqFileWorkItem* item) override { return unsupported(item); }
    kqResult unlink(kqFileWorkItem* item) override { return unsupported(item); }
    kqResult format(kqFileWorkItem* item) override { return unsupported(item); }
    // Ends a read of a block-stored file once nothing writes into its buffer any more.
    kqResult cancel(kqFileWorkItem* item) override;
    kqResult cancelAll() override;
    kqResult pause() override { return kSuccess; }
    kqResult resume() override { return kSuccess; }
    kqResult activate() override;
    kqResult deactivate() override;
    kqResult queueWorkItem(kqFileWorkItem* item, bool blocking) override;
    kqResult dequeueWorkItem(kqFileWorkItem* item) override;
    kqResult serviceWorkItems(bool blocking) override;
    int getPendingCount() override;
    uint64_t getFreeSpace() override { return 0; }
    uint64_t getUsedSpace() override;
    uint64_t getFileSize(kqFileDescriptor* file) override;
    int getDeviceLimitA() override { return 0; }
    int getDeviceLimitB() override { return 0; }
    uint64_t getBaseOffset() override;
    bool isArchive() override { return true; }
    // Read under the system's lock: an unmount on another thread clears it.
    bool isActive() override;
    bool hasFile(const char* name) override;
    // Its pending reads are its own: the file context waits on the archive, not on the
    // device under it.
    kqStorageDevice* getServingDevice() override { return this; }

    kqFileDescriptor* _fileDescriptor;
    bool _ownsFileDescriptor;
    bool _needsEndianSwap;
    kqArchiveHeader _archiveHeader;
    kqMemoryRefValue _tocBuffer;
    void* _fileIdTable;
    void* _fileInfoTable;
    void* _largeFileBlockTable;
    void* _mediumFileBlockTable;
    void* _smallFileBlockTable;
    kqStringRefList* _nameTable;
    bool _loadNameTable;
    bool _caseInsensitiveHash;

    // The checked tables while activated.
    const kqArchiveIndex& index() const { return _index; }

private:
    kqResult load();
    void unload();
    kqStorageDevice* archiveFileDevice() const;
    bool readBlocking(void* buffer, uint32_t size, uint64_t offset);
    kqArchiveIndex _index;
    friend struct kqArchiveSystemAccess;
};

KQ_DECLARE_OBJECT_LIST(kqArchiveList, kqArchive)

// One read of a block-stored file.
class kqArchiveWorkItem : public kqObject
{
    KQ_DECLARE_CLASS(kqArchiveWorkItem, kqObject)
public:
    kqFileWorkItem* _fileWorkItem;
    kqArchive* _archive;
    void* _archiveFile; // the file's info, in the archive's tables
    uint32_t _nextBlock;
    uint32_t _lastBlock;
    uint32_t _remainingBlocks;
    int32_t _blocking; // kqBlockingType
};

KQ_DECLARE_OBJECT_LIST(kqArchiveWorkItemList, kqArchiveWorkItem)

// One block in flight.
class kqArchiveBlockTask : public kqObject
{
    KQ_DECLARE_CLASS(kqArchiveBlockTask, kqObject)
public:
    enum State : int32_t
    {
        kStateReading = 0,
        kStateDecompressing = 1,
    };
    kqArchiveWorkItem* _parent;
    State _state;
    kqFileWorkItem* _readWorkItem;
    uint32_t _decompressJobFlag; // set by the job (atomically): see kqArchive.cpp
    kqArchiveBlock* _compressedBlock;
    kqArchiveBlock* _uncompressedBlock;
    void* _dstBuffer;
    uint32_t _chunkLength;
    uint32_t _offsetIntoBlock;
    void* _batchInput;
    uint32_t _batchInputSize;
    void* _batchOutput;
    uint32_t _batchOutputSize;
};

KQ_DECLARE_OBJECT_LIST(kqArchiveBlockTaskList, kqArchiveBlockTask)

} // namespace Vyx::Core
