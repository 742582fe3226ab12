#pragma once
// The records every file operation passes around: the open-file descriptor, the work item
// that carries one operation to a device, and the name list a folder listing fills.
//
// Descriptors and items are registered classes made through their meta objects; the live
// count of those the context hands out is capped like the context's fixed pools.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include <atomic>
#include <new>

namespace Vyx::Core
{

class kqStorageDevice;

// The counting names the file layer uses, over kqObject's header.
#define KQ_FILE_REFERENCES                                                                                   \
public:                                                                                                      \
    void addReference() { addRef(); }                                                                        \
    uint32_t getReferenceCount() const { return getRefCount(); }

// The string fields of the file classes: an interned string that reads as "" while empty.
class kqFileString : public kqStringRef
{
public:
    void set(const char* text) { kqStringRef::set(text && *text ? text : nullptr, nullptr); }
    const char* c_str() const { return isNull() ? "" : kqStringRef::c_str(); }
    bool isEmpty() const { return isNull() || !*kqStringRef::c_str(); }
};
static_assert(sizeof(kqFileString) == sizeof(kqStringRef));
template <> struct kqFieldKindOf<kqFileString>
{
    using type = kqStringMetaField;
};

// Live-object cap shared by descriptors and work items: the Core's start-up parameter
// fileItemPoolCount, which also sizes the file context's pools and the device queues.
inline constexpr int kDefaultFileObjectCount = 1024;
void kqSetFileObjectCount(int count);
int kqGetFileObjectCount();

// A handle value of all ones marks a descriptor that is not open.
inline void* const kInvalidFileHandle = reinterpret_cast<void*>(~uintptr_t(0));

class kqFileDescriptor : public kqObject
{
    KQ_DECLARE_CLASS(kqFileDescriptor, kqObject)
    KQ_FILE_REFERENCES
public:
    // Null when the file-object count, or the given pool, is used up (no pool: the default).
    static kqFileDescriptor* create(kqMemoryPool* pool = nullptr);
    void userRelease() override;

    kqFileString _path;
    uint32_t _id;
    uint64_t _position;
    uint64_t _size;
    void* _handle;
    // The field counts nothing: releasing a descriptor lets go only of what setDevice took
    // (a device removed while its files are open stays until they go).
    kqStorageDevice* _device;
    void setDevice(kqStorageDevice* device);

    // POSIX descriptor stored in _handle.
    int getPosixHandle() const { return int(reinterpret_cast<intptr_t>(_handle)); }
    void setPosixHandle(int fd) { _handle = reinterpret_cast<void*>(intptr_t(fd)); }

private:
    bool _counted = false;                  // took a place of the file-object count
    kqStorageDevice* _heldDevice = nullptr; // the reference setDevice holds
};

class kqFileWorkItem : public kqObject
{
    KQ_DECLARE_CLASS(kqFileWorkItem, kqObject)
    KQ_FILE_REFERENCES
public:
    enum Type : uint8_t
    {
        kTypeInvalid = 0,
        kTypeOpen = 1,
        kTypeClose = 2,
        kTypeRead = 3,
        kTypeWrite = 4,
        kTypeMkdir = 5,
        kTypeRmdir = 6,
        kTypeFileList = 7,
        kTypeUnlink = 8,
        kTypeFormat = 9,
        kTypePoll = 10,
    };
    enum Mode : uint8_t
    {
        kModeRead = 1,
        kModeWrite = 2,
        kModeReadWrite = 3,
        kModeStream = 4,
        kModeRecurse = 8,
        kModeBuffered = 32,
        kModeFiles = 64,
        kModeDirectories = 128,
    };
    enum Status : uint8_t
    {
        kStatusInactive = 0,
        kStatusActive = 1,
        kStatusComplete = 2,
        kStatusDeviceNotFound = 3,
        kStatusInvalidPath = 4,
        kStatusTooManyOpenFiles = 5,
        kStatusBadParam = 6,
        kStatusOutOfMemory = 7,
        kStatusDiskFull = 8,
        kStatusDoorOpen = 9,
        kStatusReadError = 10,
        kStatusWriteError = 11,
        kStatusAlreadyInUse = 12,
        kStatusAlreadyExists = 13,
        kStatusEndOfFile = 14,
        kStatusDeviceNotInitialized = 15,
        kStatusMediaUnformatted = 16,
        kStatusMediaCorrupt = 17,
        kStatusGeneralError = 18,
    };

    // Null when the file-object count, or the given pool, is used up (no pool: the default).
    static kqFileWorkItem* create(kqMemoryPool* pool = nullptr);
    void userRelease() override;

    // Counted reference; replaces the one held.
    void setFile(kqFileDescriptor* file);

    // The status may be written by a device's I/O thread: bytes processed are stored
    // before the status is published.
    uint8_t getStatus() const { return _status.load(std::memory_order_acquire); }
    void setStatus(uint8_t status) { _status.store(status, std::memory_order_release); }
    bool isFinished() const { return getStatus() >= kStatusComplete; }

    kqFileDescriptor* _file; // counted
    void* _buffer;
    uint64_t _offset;
    uint32_t _size;
    uint32_t _bytesProcessed;
    uint8_t _type;
    uint8_t _priority;
    uint8_t _flags;
    std::atomic<uint8_t> _status;
    kqFileString _path;
    int32_t _id;

private:
    // Items of the context take a place of the file-object count; devices' buffer items do not.
    bool _counted = false;
};

KQ_DECLARE_OBJECT_LIST(kqFileDescriptorList, kqFileDescriptor)
KQ_DECLARE_OBJECT_LIST(kqFileWorkItemList, kqFileWorkItem)

// A folder listing is a kqStringRefList: the pattern in (its last name), the names out.
bool kqStringListContains(const kqStringRefList* list, const char* text);

} // namespace Vyx::Core
