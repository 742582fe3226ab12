#pragma once
// The "ram:" device: files held in engine memory, each an entry named by its native path
// ("ram:/quorin.xml"). Entries added by addEntry wrap the caller's memory without copying
// it and cannot be opened for writing; entries made by writing own their bytes.
//
// An open descriptor holds a reference on its entry, so removing or unlinking an entry
// that is still open keeps its bytes until the file is closed.
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

// One memory file; its name (kqNamedObject's _name) is the file's native path.
class kqMemoryStorageEntry : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqMemoryStorageEntry, kqNamedObject)
    KQ_FILE_REFERENCES
public:
    static kqMemoryStorageEntry* create(const char* name);
    // Frees the bytes the entry owns (entries made by writing); wrapped memory stays.
    void userRelease() override;

    const char* getEntryName() const { return _name.isNull() ? "" : _name.c_str(); }
    void* getBytes() const { return _memory._block; }
    uint64_t getByteCount() const { return _memory._size; }
    bool ownsBytes() const { return !(_memory._properties & kqMemoryRefValue::kNotOwned); }
    // Bytes from kqDefaultAllocate the entry owns, or the caller's memory it only wraps.
    void setBytes(void* bytes, uint32_t size, bool owned, uint64_t capacity = 0);
    // Makes room for `size` bytes, growing the owned block geometrically so a file written
    // in many small pieces is not copied whole at every write. False when memory runs out.
    bool reserve(uint64_t size, uint64_t limit);

    // Block and size; the not-owned bit marks wrapped memory.
    kqMemoryRefValue _memory;
    uint64_t _offset;
    uint64_t _capacity = 0; // bytes allocated behind an owned block; not a stored field
};

KQ_DECLARE_OBJECT_LIST(kqMemoryStorageEntryList, kqMemoryStorageEntry)

class kqMemoryStorageDevice : public kqPhysicalStorageDevice
{
    KQ_DECLARE_CLASS(kqMemoryStorageDevice, kqPhysicalStorageDevice)
public:
    static kqMemoryStorageDevice* create();
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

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

    kqMemoryPool* _pool;                  // the pool files grow in; none: the engine allocator
    kqMemoryStorageEntryList* _entryList; // made with the device
    kqSemaphore* _entryListLock;          // made with the device

private:
    // Under the lock.
    int findEntry(const char* name);
    int getEntryCountLocked() const { return _entryList ? _entryList->getCount() : 0; }
    void dropEntry(int index);
    void nativeNameOf(const char* path, kqStringBuffer& out, bool& onDevice);
    uint64_t _usedBytes = 0;
};

} // namespace Vyx::Core
