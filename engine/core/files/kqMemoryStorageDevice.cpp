/*
 * Keeps files as named memory blocks and completes or fails each open, close, read, write and
 * unlink within the call. open finds or makes the entry and leaves a counted pointer to it in the
 * descriptor's handle; read and write reach the entry through that handle, and close gives the
 * reference back. One semaphore guards the entry list, the blocks and _usedBytes, and the helpers
 * that run under it take no lock themselves. Only owned bytes are charged to _usedBytes; wrapped
 * memory stays outside the budget.
 */
#include "engine/core/files/kqMemoryStorageDevice.h"

#include <algorithm>

#include <cstdint>
#include <cstring>

#include "engine/core/memory/kqMemoryPool.h"

namespace Vyx::Core
{

namespace
{
using Item = kqFileWorkItem;

// Holds the entry lock for one scope.
struct EntryLock
{
    // sema must not be null, as it is dereferenced before the wait. The destructor releases it on
    // every return path, which the early returns in the methods below rely on.
    explicit EntryLock(kqSemaphore* sema) : _sema(*sema) { _sema.waitResource(true); }
    ~EntryLock() { _sema.releaseResource(); }
    kqSemaphore& _sema;
};

kqMemoryStorageEntry* entryOf(Item* item)
{
    // Null means the descriptor is absent or already closed: read and write fail the item on it,
    // close just has nothing to release.
    if (!item->_file || item->_file->_handle == kInvalidFileHandle)
        return nullptr;
    return static_cast<kqMemoryStorageEntry*>(item->_file->_handle);
}
} // namespace

KQ_IMPLEMENT_CLASS(kqMemoryStorageEntry)
KQ_FIELDS(kqMemoryStorageEntry)
{
    KQ_FIELD(_memory).destruct(true);
    KQ_FIELD(_offset);
}

KQ_OBJECT_LIST_ROWS(kqMemoryStorageEntryList, kqMemoryStorageEntry)

KQ_IMPLEMENT_CLASS(kqMemoryStorageDevice)
KQ_FIELDS(kqMemoryStorageDevice)
{
    r.ensure(&kqMemoryStorageEntryList::getClassMetaSafe);
    KQ_FIELD(_pool);
    KQ_FIELD(_entryList).construct(true).reconstruct(true);
    KQ_FIELD(_entryListLock).construct(true).reconstruct(true);
}

kqMemoryStorageEntry* kqMemoryStorageEntry::create(const char* name)
{
    kqMemoryStorageEntry* entry = instantiateFromPool(nullptr);
    if (entry)
        entry->setName(name);
    return entry;
}

// Replaces the block without freeing the old one, so callers free it or hand it over first. A null
// block forces size and capacity to 0; otherwise the capacity is never below the size.
void kqMemoryStorageEntry::setBytes(void* bytes, uint32_t size, bool owned, uint64_t capacity)
{
    _memory._block = bytes;
    _memory._size = bytes ? size : 0;
    _capacity = bytes ? std::max<uint64_t>(capacity, size) : 0;
    if (owned)
        _memory._properties &= ~kqMemoryRefValue::kNotOwned;
    else
        _memory._properties |= kqMemoryRefValue::kNotOwned;
}

bool kqMemoryStorageEntry::reserve(uint64_t size, uint64_t limit)
{
    if (size <= _capacity && _memory._block)
        return true;
    // Doubles the block, capped by limit but never below the need: with 100 bytes allocated and
    // 120 wanted, max(120, min(200, limit)) gives 200. An empty entry gets exactly size.
    uint64_t capacity = std::max(size, std::min(_capacity * 2, limit));
    void* grown = kqDefaultReallocate(_memory._block, size_t(capacity));
    // When the doubled block is refused, the bare need may still fit. Both tries pass the old
    // block, so they rely on a failed reallocation leaving it in place.
    if (!grown && capacity > size)
        grown = kqDefaultReallocate(_memory._block, size_t(capacity = size));
    if (!grown)
        return false;
    setBytes(grown, uint32_t(_memory._size), true, capacity);
    return true;
}

void kqMemoryStorageEntry::userRelease()
{
    // The bytes came from the engine allocator, not the field's pool: freed here, so the
    // field finds nothing left to free.
    if (ownsBytes())
        kqFreeMemory(_memory._block);
    setBytes(nullptr, 0, false);
}

kqMemoryStorageDevice* kqMemoryStorageDevice::create()
{
    return instantiateFromPool(nullptr);
}

void kqMemoryStorageDevice::userInstantiate(bool)
{
    if (_entryListLock && !_entryListLock->isActive())
        _entryListLock->activate();
}

void kqMemoryStorageDevice::userRelease()
{
    // The entry list is a field and lets its entries go after this.
    kqPhysicalStorageDevice::userRelease();
}

kqResult kqMemoryStorageDevice::setup(const char* path, const char* name)
{
    _readOnly = false;
    _removableMedia = false;
    if (kqStorageDevice::setup(path, name) != kSuccess)
        return kFailure;
    // EntryLock dereferences the semaphore, so a device without one could not run any locked
    // method.
    if (!_entryListLock)
        return kFailure;
    if (!_entryListLock->isActive())
        _entryListLock->activate();
    return kSuccess;
}

int kqMemoryStorageDevice::findEntry(const char* name)
{
    // Names are compared exactly, case included, and the lowest index wins when two entries share
    // one. Without a list the count is 0 and the list is not touched.
    for (int i = 0; i < getEntryCountLocked(); ++i)
        if (std::strcmp((*_entryList)[i]->getEntryName(), name) == 0)
            return i;
    return -1;
}

void kqMemoryStorageDevice::nativeNameOf(const char* path, kqStringBuffer& out, bool& onDevice)
{
    kqPathParts parts;
    // The device part is compared with its colon. out is written only once the path is known to
    // name this device.
    onDevice = kqSplitPath(path, parts) && std::strcmp(parts._media.c_str(), getName()) == 0 &&
               kqNativePathOf(path, out);
}

kqResult kqMemoryStorageDevice::open(Item* item)
{
    EntryLock lock(_entryListLock);
    int index = findEntry(item->_path.c_str());
    kqMemoryStorageEntry* entry = index >= 0 ? (*_entryList)[index] : nullptr;
    // Wrapped memory is the caller's and must not be reallocated or freed here, so the write flag
    // is refused even together with the read flag.
    if (entry && !entry->ownsBytes() && (item->_flags & Item::kModeWrite))
        return unsupported(item);
    if (!entry)
    {
        if (!(item->_flags & Item::kModeWrite))
            return unsupported(item);
        entry = kqMemoryStorageEntry::create(item->_path.c_str());
        kqResult added = entry && _entryList ? _entryList->append(entry) : kFailure;
        kqReleaseObject(entry); // the list holds it
        // The local reference is gone by now, so entry may be used below only because the list
        // accepted it.
        if (added != kSuccess)
        {
            item->setStatus(Item::kStatusOutOfMemory);
            return kFailure;
        }
    }
    else if ((item->_flags & Item::kModeWrite) && !(item->_flags & Item::kModeRead))
    {
        // Writing alone starts the file anew, as the platform device truncates: a shorter
        // text never keeps the old one's tail.
        _usedBytes -= entry->getByteCount();
        // Wrapped entries were refused above, so these bytes are the entry's own and may be freed.
        kqFreeMemory(entry->getBytes());
        entry->setBytes(nullptr, 0, true);
    }
    if (item->_flags & Item::kModeRead)
        item->_file->_size = entry->getByteCount();
    entry->addReference(); // held by the descriptor until it closes
    item->_file->_handle = entry;
    item->setStatus(Item::kStatusComplete);
    return kSuccess;
}

kqResult kqMemoryStorageDevice::close(Item* item)
{
    if (kqMemoryStorageEntry* entry = entryOf(item))
    {
        EntryLock lock(_entryListLock);
        // This can be the last reference if the entry was removed while open; userRelease then
        // frees the bytes, still under the lock.
        entry->release();
        item->_file->_handle = kInvalidFileHandle;
    }
    item->setStatus(Item::kStatusComplete);
    return kSuccess;
}

kqResult kqMemoryStorageDevice::read(Item* item)
{
    kqMemoryStorageEntry* entry = entryOf(item);
    if (!entry)
        return unsupported(item);
    EntryLock lock(_entryListLock);
    if (item->_offset > entry->getByteCount())
        return unsupported(item);
    // A read across the end is cut short, not failed: 4 bytes asked at offset 8 of a 10-byte file
    // give end 12, cut to 10, and a count of 2.
    uint64_t end = item->_offset + item->_size;
    if (end > entry->getByteCount())
        end = entry->getByteCount();
    entry->_offset = item->_offset;
    uint64_t count = end - item->_offset;
    if (count)
        std::memcpy(item->_buffer, static_cast<char*>(entry->getBytes()) + item->_offset, size_t(count));
    item->_bytesProcessed = uint32_t(count);
    item->setStatus(Item::kStatusComplete);
    return kSuccess;
}

kqResult kqMemoryStorageDevice::write(Item* item)
{
    kqMemoryStorageEntry* entry = entryOf(item);
    if (!entry)
        return unsupported(item);
    EntryLock lock(_entryListLock);
    // An offset equal to the byte count appends; a larger one is refused, so a file never gets an
    // unfilled gap. The ownership test also stops a descriptor whose entry detachEntry has
    // emptied.
    if (item->_offset > entry->getByteCount() || !entry->ownsBytes())
        return unsupported(item);
    uint64_t end = item->_offset + item->_size;
    if (end > entry->getByteCount())
    {
        // Only growth is charged: 5 bytes at offset 8 of a 10-byte file end at 13 and cost 3. The
        // budget counts file bytes, not the larger capacity behind them.
        if (_usedBytes + (end - entry->getByteCount()) > kPoolSize)
        {
            item->setStatus(Item::kStatusDiskFull);
            return kFailure;
        }
        // Growing may move the block, so the data pointer is fetched only after this call.
        if (!entry->reserve(end, kPoolSize))
        {
            item->setStatus(Item::kStatusOutOfMemory);
            return kFailure;
        }
        _usedBytes += end - entry->getByteCount();
        entry->_memory._size = uint32_t(end); // below the pool size
    }
    entry->_offset = item->_offset;
    if (item->_size)
        std::memcpy(static_cast<char*>(entry->getBytes()) + item->_offset, item->_buffer, item->_size);
    item->_bytesProcessed = item->_size;
    item->setStatus(Item::kStatusComplete);
    return kSuccess;
}

kqResult kqMemoryStorageDevice::unlink(Item* item)
{
    EntryLock lock(_entryListLock);
    // open names new entries by the item's path as it stands, so the same text is looked up here
    // without nativeNameOf.
    int index = findEntry(item->_path.c_str());
    if (index < 0)
        return unsupported(item);
    dropEntry(index);
    item->setStatus(Item::kStatusComplete);
    return kSuccess;
}

uint64_t kqMemoryStorageDevice::getFreeSpace()
{
    EntryLock lock(_entryListLock);
    return kPoolSize - _usedBytes;
}

uint64_t kqMemoryStorageDevice::getUsedSpace()
{
    EntryLock lock(_entryListLock);
    return _usedBytes;
}

kqResult kqMemoryStorageDevice::addEntry(const char* path, void* memory, uint64_t size)
{
    kqStackStringBuf<kRootFolderCapacity> name;
    bool onDevice = false;
    nativeNameOf(path, name, onDevice);
    // A memory reference holds 32-bit sizes.
    if (!onDevice || size > UINT32_MAX)
        return kFailure;
    kqMemoryStorageEntry* entry = kqMemoryStorageEntry::create(name.c_str());
    if (!entry)
        return kFailure;
    // Done before the entry joins the list, so no other thread can find it without its bytes.
    entry->setBytes(memory, uint32_t(size), false);
    EntryLock lock(_entryListLock);
    kqResult added = _entryList ? _entryList->append(entry) : kFailure;
    entry->release(); // the list holds it
    return added;
}

kqResult kqMemoryStorageDevice::removeEntry(const char* path)
{
    kqStackStringBuf<kRootFolderCapacity> name;
    bool onDevice = false;
    nativeNameOf(path, name, onDevice);
    EntryLock lock(_entryListLock);
    int index = findEntry(name.c_str());
    if (index < 0)
        return kFailure;
    dropEntry(index);
    return kSuccess;
}

kqResult kqMemoryStorageDevice::detachEntry(const char* path, void** memory, uint64_t* size)
{
    kqStackStringBuf<kRootFolderCapacity> name;
    bool onDevice = false;
    nativeNameOf(path, name, onDevice);
    EntryLock lock(_entryListLock);
    int index = findEntry(name.c_str());
    if (index < 0)
        return kFailure;
    kqMemoryStorageEntry* entry = (*_entryList)[index];
    if (memory)
        *memory = entry->getBytes();
    if (size)
        *size = entry->getByteCount();
    if (entry->ownsBytes())
        _usedBytes -= entry->getByteCount();
    // A descriptor still open on the entry sees an empty file, never the handed-over bytes.
    entry->setBytes(nullptr, 0, false);
    // The entry no longer owns or points to the bytes, so letting it go frees nothing that the
    // caller now holds.
    _entryList->remove(index);
    return kSuccess;
}

int kqMemoryStorageDevice::getEntryCount()
{
    EntryLock lock(_entryListLock);
    return getEntryCountLocked();
}

void kqMemoryStorageDevice::dropEntry(int index)
{
    kqMemoryStorageEntry* entry = (*_entryList)[index];
    if (entry->ownsBytes())
        _usedBytes -= entry->getByteCount();
    _entryList->remove(index); // an open descriptor keeps the entry until it closes
}

} // namespace Vyx::Core
