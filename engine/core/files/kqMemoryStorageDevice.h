#pragma once
// The "ram:" device: files held in engine memory, each an entry named by its native path
// ("ram:/quorin.xml"). Entries added by addEntry wrap the caller's memory without copying
// it and cannot be opened for writing; entries made by writing own their bytes.
//
// An open descriptor holds a reference on its entry, so removing or unlinking an entry
// that is still open keeps its bytes until the file is closed.
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

class kqMemoryStorageEntry : public kqObject
{
    KQ_FILE_REFCOUNTED(kqMemoryStorageEntry)
public:
    static kqMemoryStorageEntry* create(const char* name);
    ~kqMemoryStorageEntry() override;

    kqFileString _name;
    // The memory reference: bytes, size and whether the entry frees them.
    void* _memory = nullptr;
    uint64_t _memorySize = 0;
    bool _memoryNotOwned = false;
    uint64_t _offset = 0;

private:
    kqMemoryStorageEntry() = default;
    template <typename T> friend T* kqCreateFileObject();
};

class kqMemoryStorageDevice : public kqPhysicalStorageDevice
{
public:
    static kqMemoryStorageDevice* create();
    ~kqMemoryStorageDevice() override;

    kqResult setup(const char* path, const char* name) override;
    kqResult open(kqFileWorkItem* item) override;
    kqResult close(kqFileWorkItem* item) override;
    kqResult read(kqFileWorkItem* item) override;
    kqResult write(kqFileWorkItem* item) override;
    kqResult unlink(kqFileWorkItem* item) override;
    kqResult cancel(kqFileWorkItem*) override { return kSuccess; }
    kqResult waitWorkItem(kqFileWorkItem*, bool) override { return kSuccess; }
    uint64_t getFreeSpace() override;
    uint64_t getUsedSpace() override;

    // The path must name the device "ram:"; the memory is wrapped, not copied.
    kqResult addEntry(const char* path, void* memory, uint64_t size);
    kqResult removeEntry(const char* path);
    // Hands the entry's memory to the caller (who frees it with kqFreeMemory when the
    // entry owned it) and removes the entry.
    kqResult detachEntry(const char* path, void** memory, uint64_t* size);
    int getEntryCount();

    // Room the device's files may take in all (the memory pool's size).
    static constexpr uint64_t kPoolSize = uint64_t(64) << 20;

    void* _pool = nullptr; // the memory pool files grow in (the default allocator for now)
    kqMemoryStorageEntry** _entryList = nullptr;
    kqSemaphore _entryListLock;

private:
    kqMemoryStorageDevice() = default;
    template <typename T> friend T* kqCreateFileObject();
    // Under the lock.
    int findEntry(const char* name);
    void nativeNameOf(const char* path, kqStringBuffer& out, bool& onDevice);
    int _entryCount = 0;
    int _entryCapacity = 0;
    uint64_t _usedBytes = 0;
};

} // namespace Vyx::Core
