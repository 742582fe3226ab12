#pragma once
// The records every file operation passes around: the open-file descriptor, the work item
// that carries one operation to a device, and the name list a folder listing fills.
//
// Until the object model creates these through their meta objects they are counted by
// hand (addReference/release over the object header) and come from the engine allocator;
// the live count of items and descriptors is capped like the context's fixed pools.
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqObject.h"
#include <atomic>
#include <new>

namespace Vyx::Core
{

class kqStorageDevice;

// Counted through kqObject's header; the last release returns the object to the allocator.
#define KQ_FILE_REFCOUNTED(Class)                                                                            \
public:                                                                                                      \
    void addReference() { addRef(); }                                                                        \
    uint32_t getReferenceCount() const { return getRefCount(); }                                             \
    void userRelease() override { destroyObject(this); }

// An owned, engine-allocated C string (the string fields of these classes).
class kqFileString
{
public:
    kqFileString() = default;
    ~kqFileString() { kqFreeMemory(_text); }
    kqFileString(const kqFileString&) = delete;
    kqFileString& operator=(const kqFileString&) = delete;
    void set(const char* text);
    const char* c_str() const { return _text ? _text : ""; }
    bool isEmpty() const { return !_text || !*_text; }

private:
    char* _text = nullptr;
};

// Live-object cap shared by descriptors and work items (the Core's file-object count).
inline constexpr int kDefaultFileObjectCount = 1024;
void kqSetFileObjectCount(int count);
int kqGetFileObjectCount();

template <typename T> T* kqCreateFileObject()
{
    void* block = kqDefaultAllocate(sizeof(T), alignof(T));
    return block ? new (block) T() : nullptr;
}

template <typename T> void destroyObject(T* object)
{
    object->~T();
    kqFreeMemory(object);
}

// A handle value of all ones marks a descriptor that is not open.
inline void* const kInvalidFileHandle = reinterpret_cast<void*>(~uintptr_t(0));

class kqFileDescriptor : public kqObject
{
    KQ_FILE_REFCOUNTED(kqFileDescriptor)
public:
    // Null when the file-object count is used up.
    static kqFileDescriptor* create();
    ~kqFileDescriptor() override;

    kqFileString _path;
    uint32_t _id = 0xFFFFFFFFu;
    uint64_t _position = 0;
    uint64_t _size = 0;
    void* _handle = kInvalidFileHandle;
    // Counted: a device removed while its files are open stays until they go.
    kqStorageDevice* _device = nullptr;
    void setDevice(kqStorageDevice* device);

    // POSIX descriptor stored in _handle.
    int getPosixHandle() const { return int(reinterpret_cast<intptr_t>(_handle)); }
    void setPosixHandle(int fd) { _handle = reinterpret_cast<void*>(intptr_t(fd)); }

private:
    kqFileDescriptor() = default;
    template <typename T> friend T* kqCreateFileObject();
};

class kqFileWorkItem : public kqObject
{
    KQ_FILE_REFCOUNTED(kqFileWorkItem)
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

    // Null when the file-object count is used up.
    static kqFileWorkItem* create();
    ~kqFileWorkItem() override;

    // Counted reference; replaces the one held.
    void setFile(kqFileDescriptor* file);

    // The status may be written by a device's I/O thread: bytes processed are stored
    // before the status is published.
    uint8_t getStatus() const { return _status.load(std::memory_order_acquire); }
    void setStatus(uint8_t status) { _status.store(status, std::memory_order_release); }
    bool isFinished() const { return getStatus() >= kStatusComplete; }

    kqFileDescriptor* _file = nullptr;
    void* _buffer = nullptr;
    uint64_t _offset = 0;
    uint32_t _size = 0;
    uint32_t _bytesProcessed = 0;
    uint8_t _type = kTypeInvalid;
    uint8_t _priority = 0;
    uint8_t _flags = 0;
    std::atomic<uint8_t> _status{kStatusInactive};
    kqFileString _path;
    int _id = 0;

private:
    kqFileWorkItem() = default;
    template <typename T> friend T* kqCreateFileObject();
    // Items of the context take a place of the file-object count; devices' buffer items do not.
    bool _counted = false;
};

// The names of a folder listing (the list that stands for kqStringRefList until the
// containers land): patterns in, names out, each an owned engine string.
class kqFileNameList : public kqObject
{
    KQ_FILE_REFCOUNTED(kqFileNameList)
public:
    static kqFileNameList* create();
    ~kqFileNameList() override;
    kqResult append(const char* name);
    // Takes the last entry off; the caller frees it with kqFreeMemory.
    char* takeLast();
    int getCount() const { return _count; }
    const char* get(int index) const { return index >= 0 && index < _count ? _names[index] : nullptr; }
    bool contains(const char* name) const;

private:
    kqFileNameList() = default;
    template <typename T> friend T* kqCreateFileObject();
    char** _names = nullptr;
    int _count = 0;
    int _capacity = 0;
};

} // namespace Vyx::Core
