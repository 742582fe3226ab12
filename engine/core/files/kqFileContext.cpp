#include "engine/core/files/kqFileContext.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>

#include "engine/core/files/kqMemoryStorageDevice.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqMemoryHooks.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSpinLock.h"

namespace Vyx::Core
{

namespace
{
using Item = kqFileWorkItem;

constexpr uint32_t kPoolAlignment = 16;
constexpr uint32_t kPathPoolBytes = 65535;

std::mutex gInstanceLock;
std::atomic<kqFileContext*> gInstance{nullptr};

// The media whose devices the context may make on the fly (every platform medium and "ram:").
int mediumOf(const char* name)
{
    for (int m = 0; m < KQ_CORE_MEDIA_AUTO; ++m)
        if (std::strcmp(name, kqGetMediaName(m)) == 0)
            return m;
    return -1;
}

// A device of the class the platform's path rules name for the medium, or none.
kqStorageDevice* createMediumDevice(kqFilePath& rules, int medium)
{
    kqMetaObject* type = rules.getNativeStorageDeviceType(medium);
    kqObject* made = type ? kqMetaCreateInstance(type, nullptr) : nullptr;
    auto* device = dynamic_cast<kqStorageDevice*>(made);
    if (!device && made)
        made->release();
    return device;
}

// A path object for one operation, let go at the end of its scope: from the file-name pool
// while that serves, else from the default pool (parsing never waits for a free one).
class PathObject
{
public:
    explicit PathObject(kqMemoryPool* pool) : _path(kqOsxFilePath::instantiateFromPool(pool))
    {
        if (!_path && pool)
            _path = kqOsxFilePath::instantiateFromPool(nullptr);
    }
    ~PathObject()
    {
        if (_path)
            _path->release();
    }
    PathObject(const PathObject&) = delete;
    PathObject& operator=(const PathObject&) = delete;
    kqFilePath* get() const { return _path; }

private:
    kqOsxFilePath* _path;
};

// Blocks of the pool go back to it by address, which only a pool the current memory
// context knows can take; and any thread makes items, so it must have its lock. Any other
// pool stands by and the default pool serves instead.
kqMemoryPool* serving(kqFixedMemoryPool* pool)
{
    return pool && pool->isActive() && pool->getLock() && kqObjectPoolIndex(pool) != 0 ? pool : nullptr;
}

// Sets up one of the context's fixed pools for count objects of the class.
kqResult setUpPool(kqFixedMemoryPool* pool, kqMemoryPool* parent, kqMetaObject* meta, uint32_t count,
                   const char* name)
{
    if (!pool || !meta || meta->_sizeofSize <= 0)
        return kFailure;
    if (pool->isActive())
        return kSuccess;
    // Objects hold pointers and atomics: their elements keep the host's widest alignment.
    uint32_t required = meta->_requiredAlignment;
    uint32_t alignment = required > kPoolAlignment ? required : kPoolAlignment;
    uint32_t size = uint32_t(kqAlignUp(uint32_t(meta->_sizeofSize), alignment));
    pool->setElementSize(size);
    pool->setAlignment(alignment);
    pool->setReportOnFailure(false);
    pool->setName(name);
    if (pool->allocateMemory(parent ? parent : kqLastingPool(), size_t(size) * count, alignment) != kSuccess)
        return kFailure;
    pool->setLocking(true); // refused before the memory settings start: one thread then
    return pool->activate();
}

// Lets a pool go unless objects of it still live: those keep it (and its region).
void letPoolGo(kqFixedMemoryPool* pool)
{
    if (!pool || !pool->isActive() || pool->getBlocksAllocated() == 0)
        return;
    kqReportHandler::reportWarning("kqFileContext: %u objects of the pool \"%s\" outlive the context",
                                   pool->getBlocksAllocated(), pool->getName());
    pool->addRef();
}

// The native root a medium device is set up on. Every platform medium hangs from the
// application folder: no device reaches the file system's own root.
const char* nativePrefixOf(int medium)
{
    return medium == KQ_CORE_MEDIA_RAM ? "ram:" : kqGetFileAppFolder();
}

constexpr int kSnapshotCapacity = 64;

// Path parsing asks the context which device serves a text. The answer is copied under
// the list lock into this thread's own buffers, so a device that another thread removes
// meanwhile cannot take the texts with it.
bool lookUpDevice(const char* text, bool caseSensitive, kqFilePathDevice* out)
{
    kqFileContext* context = gInstance.load(std::memory_order_acquire);
    thread_local kqStackStringBuf<kRootFolderCapacity> name, internal, native, media;
    if (!context || !context->copyDeviceByPrefix(text, caseSensitive, name, internal, native, media))
        return false;
    out->name = name.c_str();
    out->internalNativePath = internal.c_str();
    out->nativePath = native.c_str();
    out->nativeMedia = media.c_str();
    return true;
}

// References of a device-list snapshot, released at the end of the walk.
struct Snapshot
{
    kqStorageDevice* devices[kSnapshotCapacity];
    int count = 0;
    ~Snapshot()
    {
        for (int i = 0; i < count; ++i)
            devices[i]->release();
    }
};
} // namespace


KQ_IMPLEMENT_CLASS(kqFileContext)
KQ_FIELDS(kqFileContext)
{
    const int32_t searchFirst = kSearchArchivesFirst;
    r.ensure(&kqStorageDeviceList::getClassMetaSafe);
    KQ_FIELD(_devices).construct(true).reconstruct(true);
    KQ_FIELD(_sortedSearchDevices).construct(true).reconstruct(true);
    KQ_FIELD(_masterLock).construct(true).reconstruct(true);
    KQ_FIELD(_fileWorkItemPool).construct(true).reconstruct(true);
    KQ_FIELD(_fileDescriptorPool).construct(true).reconstruct(true);
    KQ_FIELD(_filePathPool).construct(true).reconstruct(true);
    KQ_FIELD(_archiveSearchPolicy).enumType(&kqGetArchiveSearchPolicyEnum).setDefault(&searchFirst);
    KQ_FIELD(_warnOnMainThreadBlockingIO);
}

kqFileContext* kqFileContext::getInstance()
{
    if (kqFileContext* context = gInstance.load(std::memory_order_acquire))
        return context;
    return kqTSingleton<kqFileContext>::getInstance();
}

kqFileContext* kqFileContext::getInstanceIfCreated()
{
    return gInstance.load(std::memory_order_acquire);
}

void kqFileContext::destroyInstance()
{
    kqFileContext* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        context = gInstance.load();
        if (!context)
            return;
        // Out of the singleton list first: the Core's shut-down must not release it again.
        kqSingleton::unregisterSingleton(context);
    }
    context->release();
}

void kqFileContext::userInstantiate(bool)
{
    if (_masterLock && !_masterLock->isActive())
        _masterLock->activate();
    if (!_devices || !_sortedSearchDevices || !_masterLock)
        return; // not made whole: it serves nothing
    _devices->setCapacity(kInitialDeviceCapacity);
    _sortedSearchDevices->setCapacity(kInitialDeviceCapacity);
    setUpPools();
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        kqFileContext* none = nullptr;
        if (!gInstance.compare_exchange_strong(none, this, std::memory_order_acq_rel))
            return; // another context is the current one; this one starts without devices
    }
    // Published before the devices are made: their set-up looks devices up through it.
    kqTSingleton<kqFileContext>::attach(this);
    kqSetFilePathDeviceLookup(&lookUpDevice);
    setUpDevices();
}

void kqFileContext::userRelease()
{
    stopService();
    if (gInstance.load(std::memory_order_acquire) == this)
    {
        cancelAll();
        flush();
        kqSetFilePathDeviceLookup(nullptr);
        std::lock_guard<std::mutex> lock(gInstanceLock);
        gInstance.store(nullptr, std::memory_order_release);
    }
    kqTSingleton<kqFileContext>::detach(this);
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    for (int i = 0; i < deviceCount(); ++i)
    {
        (*_devices)[i]->_registered = false;
        (*_devices)[i]->dropBufferedFile();
    }
    if (_sortedSearchDevices)
        _sortedSearchDevices->clear();
    if (_devices)
        _devices->clear();
    letPoolGo(_fileWorkItemPool);
    letPoolGo(_fileDescriptorPool);
    letPoolGo(_filePathPool);
    // The lists, the lock and the pools are fields: they go after this.
}

void kqFileContext::setUpPools()
{
    // The pools come from the pool this context came from.
    kqMemoryPool* parent = getMemoryPool();
    uint32_t count = uint32_t(kqGetFileObjectCount());
    kqMetaObject* pathType = kqOsxFilePath::getClassMetaSafe();
    uint32_t pathCount = pathType->_sizeofSize > 0 ? kPathPoolBytes / uint32_t(pathType->_sizeofSize) + 1 : 1;
    setUpPool(_fileWorkItemPool, parent, kqFileWorkItem::getClassMetaSafe(), count, "FileWorkItem");
    setUpPool(_fileDescriptorPool, parent, kqFileDescriptor::getClassMetaSafe(), count, "FileDescriptor");
    setUpPool(_filePathPool, parent, pathType, pathCount, "FileName");
}

kqMemoryPool* kqFileContext::getWorkItemPool() const
{
    return serving(_fileWorkItemPool);
}

kqMemoryPool* kqFileContext::getDescriptorPool() const
{
    return serving(_fileDescriptorPool);
}

kqMemoryPool* kqFileContext::getPathPool() const
{
    return serving(_filePathPool);
}

void kqFileContext::setUpDevices()
{
    PathObject rules(getPathPool());
    if (!rules.get())
        return;
    for (int medium = KQ_CORE_MEDIA_HOST; medium < KQ_CORE_MEDIA_AUTO; ++medium)
    {
        kqStorageDevice* device = createMediumDevice(*rules.get(), medium);
        if (!device)
            continue;
        if (device->setup(nativePrefixOf(medium), kqGetMediaName(medium)) == kSuccess)
            addStorageDevice(device);
        device->release(); // the lists hold it
    }
    getStorageDevice(kDefaultMediaName);
    getStorageDevice("ram:");
    for (const char* name : {"app:", "quorin:", "cwd:"})
        addVirtualDevice(kDefaultMediaName, name);
}

// ---- device lists ----

namespace
{
// The place in the priority order: before the first device of the same or a higher priority.
int32_t priorityPlace(const kqStorageDeviceList* list, const kqStorageDevice* device)
{
    int32_t at = 0;
    while (at < list->getCount() && (*list)[at]->_priority < device->_priority)
        ++at;
    return at;
}
} // namespace

kqResult kqFileContext::insertDevice(kqStorageDevice* device)
{
    if (!_devices || !_sortedSearchDevices)
        return kFailure;
    size_t length = std::strlen(device->getNativePath());
    int32_t at = 0;
    while (at < _devices->getCount() && std::strlen((*_devices)[at]->getNativePath()) > length)
        ++at;
    if (_devices->insertObject(at, device) != kSuccess)
        return kFailure;
    if (_sortedSearchDevices->insertObject(priorityPlace(_sortedSearchDevices, device), device) != kSuccess)
    {
        _devices->remove(at);
        return kFailure;
    }
    return kSuccess;
}

bool kqFileContext::takeOut(kqStorageDeviceList* list, kqStorageDevice* device)
{
    int32_t index = list ? list->find(device) : -1;
    if (index < 0)
        return false;
    list->remove(index);
    return true;
}

kqStorageDevice* kqFileContext::takeOutDevice(kqStorageDevice* device)
{
    if (!device || !_devices || _devices->find(device) < 0)
        return nullptr;
    // The caller's reference: the device's last release must come after the locks.
    device->addReference();
    takeOut(_devices, device);
    takeOut(_sortedSearchDevices, device);
    return device;
}

kqResult kqFileContext::addStorageDevice(kqStorageDevice* device)
{
    if (!device)
        return kFailure;
    lockMaster();
    kqResult result = kSuccess;
    {
        std::lock_guard<std::recursive_mutex> lock(_listLock);
        result = insertDevice(device);
        if (result == kSuccess)
            device->_registered = true;
    }
    unlockMaster();
    return result;
}

kqResult kqFileContext::removeStorageDevice(kqStorageDevice* device)
{
    if (!device)
        return kFailure;
    if (device->isActive())
    {
        kqResult result = device->deactivate();
        if (result != kSuccess)
            return result;
    }
    lockMaster();
    bool removed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(_listLock);
        removed = takeOutDevice(device) != nullptr;
    }
    unlockMaster();
    if (!removed)
        return kFailure;
    device->_registered = false;
    device->dropBufferedFile();
    device->release();
    return kSuccess;
}

kqResult kqFileContext::removeStorageDeviceByName(const char* name)
{
    if (!name || !*name)
        return kFailure;
    size_t n = std::strlen(name);
    bool exact = name[n - 1] == ':';
    kqStorageDevice* found = nullptr;
    // Other threads walk the lists: the removal takes both locks like every other change.
    lockMaster();
    {
        std::lock_guard<std::recursive_mutex> lock(_listLock);
        for (int i = 0; i < deviceCount() && !found; ++i)
        {
            const char* deviceName = (*_devices)[i]->getName();
            bool match =
                exact ? std::strcmp(deviceName, name) == 0
                      : std::strncmp(deviceName, name, n) == 0 && deviceName[n] == ':' && !deviceName[n + 1];
            if (match)
                found = (*_devices)[i];
        }
        found = takeOutDevice(found);
    }
    unlockMaster();
    if (!found)
        return kFailure;
    found->_registered = false;
    found->dropBufferedFile();
    found->release();
    return kSuccess;
}

kqResult kqFileContext::resortStorageDevice(kqStorageDevice* device)
{
    lockMaster();
    kqResult result = kFailure;
    {
        std::lock_guard<std::recursive_mutex> lock(_listLock);
        // Still held by the other list while it moves.
        if (_devices && _devices->find(device) >= 0 && takeOut(_sortedSearchDevices, device))
            result = _sortedSearchDevices->insertObject(priorityPlace(_sortedSearchDevices, device), device);
    }
    unlockMaster();
    return result;
}

int kqFileContext::getDeviceCount()
{
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    return deviceCount();
}

kqStorageDevice* kqFileContext::getDevice(int index)
{
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    return index >= 0 && index < deviceCount() ? (*_devices)[index] : nullptr;
}

kqStorageDevice* kqFileContext::getSearchDevice(int index)
{
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    return index >= 0 && index < deviceCount() ? (*_sortedSearchDevices)[index] : nullptr;
}

int kqFileContext::snapshotDevices(kqStorageDevice** out, int capacity)
{
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    int count = deviceCount() < capacity ? deviceCount() : capacity;
    for (int i = 0; i < count; ++i)
    {
        out[i] = (*_devices)[i];
        out[i]->addReference();
    }
    return count;
}

kqStorageDevice* kqFileContext::findStorageDeviceByName(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    for (int i = 0; i < deviceCount(); ++i)
        if (std::strcmp((*_devices)[i]->getName(), name) == 0)
            return (*_devices)[i];
    return nullptr;
}

kqStorageDevice* kqFileContext::findStorageDeviceByPrefix(const char* text, bool caseSensitive)
{
    if (!text)
        return nullptr;
    auto prefix = [&](const char* p)
    {
        size_t n = std::strlen(p);
        return caseSensitive ? std::strncmp(text, p, n) == 0 : strncasecmp(text, p, n) == 0;
    };
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    for (int i = 0; i < deviceCount(); ++i)
    {
        kqStorageDevice* device = (*_devices)[i];
        if (prefix(device->getName()) ||
            (!device->_internalNativePath.isEmpty() && prefix(device->_internalNativePath.c_str())))
            return device;
    }
    return nullptr;
}

bool kqFileContext::copyDeviceByPrefix(const char* text, bool caseSensitive, kqStringBuffer& name,
                                       kqStringBuffer& internal, kqStringBuffer& native,
                                       kqStringBuffer& media)
{
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    kqStorageDevice* device = findStorageDeviceByPrefix(text, caseSensitive);
    if (!device)
        return false;
    name.set(device->getName());
    internal.set(device->_internalNativePath.c_str());
    native.set(device->getNativePath());
    media.set(device->_nativeMedia.c_str());
    return true;
}

kqStorageDevice* kqFileContext::getStorageDevice(const char* path)
{
    kqPathParts parts;
    PathObject parser(getPathPool());
    if (!kqSplitPath(path, parts, parser.get()))
        return nullptr;
    kqStorageDevice* device = findStorageDeviceByName(parts._media.c_str());
    if (!device)
    {
        int medium = mediumOf(parts._media.c_str());
        if (medium < 0)
        {
            kqReportHandler::reportWarning("kqFileContext: no storage device serves '%s'", path ? path : "");
            return nullptr;
        }
        kqStorageDevice* made = parser.get() ? createMediumDevice(*parser.get(), medium) : nullptr;
        if (!made)
            return nullptr;
        if (made->setup(nativePrefixOf(medium), kqGetMediaName(medium)) != kSuccess ||
            addStorageDevice(made) != kSuccess)
        {
            made->release();
            return nullptr;
        }
        made->release();
        device = made;
    }
    if (!device->isActive() && device->activate() != kSuccess)
        return nullptr;
    return device;
}

kqResult kqFileContext::hasStorageDevice(const char* path)
{
    return getStorageDevice(path) ? kSuccess : kFailure;
}

const char* kqFileContext::getMediaName(int medium)
{
    const char* name = kqGetMediaName(medium);
    return name ? name : "";
}

kqResult kqFileContext::addVirtualDevice(const char* targetPath, const char* name)
{
    kqVirtualStorageDevice* device = kqVirtualStorageDevice::create();
    if (!device)
        return kFailure;
    kqResult result = device->setup(targetPath, name);
    if (result == kSuccess)
        result = addStorageDevice(device);
    device->release();
    return result;
}

void kqFileContext::setScheduler(const char* path, kqFileScheduler* scheduler)
{
    kqStorageDevice* device = getStorageDevice(path);
    auto* physical = device ? dynamic_cast<kqPhysicalStorageDevice*>(device->getServingDevice()) : nullptr;
    if (!physical)
        return;
    lockMaster();
    physical->replaceScheduler(scheduler);
    unlockMaster();
}

kqResult kqFileContext::findArchiveForFile(kqFileDescriptor* file)
{
    if (!file)
        return kFailure;
    std::lock_guard<std::recursive_mutex> lock(_listLock);
    for (int i = 0; i < deviceCount(); ++i)
    {
        kqStorageDevice* device = (*_sortedSearchDevices)[i];
        if (device->isArchive() && device->hasFile(file->_path.c_str()))
        {
            file->setDevice(device);
            return kSuccess;
        }
    }
    return kFailure;
}

bool kqFileContext::getNativePathOf(const char* path, kqStringBuffer& out)
{
    PathObject parser(getPathPool());
    return kqNativePathOf(path, out, parser.get());
}

// ---- work items ----

void kqFileContext::serviceUntilFinished(kqStorageDevice* device, Item* item, kqResult* result)
{
    kqStorageDevice* serving = device->getServingDevice();
    while (!item->isFinished())
    {
        kqResult r = device->serviceWorkItems(true);
        if (result)
            *result = r;
        if (item->isFinished())
            break;
        // A paused device, or one that no longer holds the item, makes no progress.
        if (device->getPaused() || serving->getPendingCount() == 0)
            break;
    }
}

Item* kqFileContext::queueWorkItem(kqFileDescriptor* file, uint8_t type, void* buffer, uint64_t offset,
                                   uint32_t size, uint8_t priority, uint8_t flags, const char* path,
                                   kqStorageDevice* device, bool blocking)
{
    KQ_UNUSED(priority); // not stored
    Item* item = Item::create(getWorkItemPool());
    if (!item)
        return nullptr;
    item->setFile(file);
    item->_type = type;
    item->_buffer = buffer;
    item->_offset = offset;
    item->_size = size;
    item->_flags = flags;
    item->setStatus(Item::kStatusInactive);
    if (path)
    {
        kqStackStringBuf<kRootFolderCapacity * 2> native;
        if (!getNativePathOf(path, native))
        {
            item->setStatus(Item::kStatusInvalidPath); // refused: never reaches a device
            return item;
        }
        item->_path.set(native.c_str());
    }
    if (!device || !device->isActive())
        return item;
    if (device->queueWorkItem(item, blocking) != kSuccess)
    {
        // A device that finished the item with its own error keeps it.
        if (!item->isFinished())
            item->setStatus(Item::kStatusTooManyOpenFiles);
        return item;
    }
    if (blocking && !item->isFinished())
    {
        lockMaster();
        serviceUntilFinished(device, item, nullptr);
        unlockMaster();
    }
    return item;
}

Item* kqFileContext::open(const char* path, uint8_t mode, kqFileDescriptor*& descriptor, bool blocking)
{
    if (descriptor)
        descriptor->release();
    descriptor = kqFileDescriptor::create(getDescriptorPool());
    if (!descriptor)
        return nullptr;
    descriptor->_path.set(path);
    kqStorageDevice* device = nullptr;
    if (_archiveSearchPolicy == kSearchArchivesFirst && findArchiveForFile(descriptor) == kSuccess)
        device = descriptor->_device;
    if (!device)
        device = getStorageDevice(path);
    descriptor->setDevice(device);
    Item* item = queueWorkItem(descriptor, Item::kTypeOpen, nullptr, 0, 0, 0, mode, path, device, blocking);
    if (!item || !device)
    {
        descriptor->release();
        descriptor = nullptr;
        if (item && !item->isFinished())
            item->setStatus(Item::kStatusDeviceNotFound);
    }
    return item;
}

kqFileDescriptor* kqFileContext::openOnDevice(const char* path, kqStorageDevice* device)
{
    if (!device)
        return nullptr;
    kqFileDescriptor* file = kqFileDescriptor::create(getDescriptorPool());
    if (!file)
        return nullptr;
    file->_path.set(path);
    file->setDevice(device);
    Item* item = queueWorkItem(file, Item::kTypeOpen, nullptr, 0, 0, 0, Item::kModeRead, path, device, true);
    bool done = item && item->getStatus() == Item::kStatusComplete;
    if (item)
        item->release();
    if (!done)
    {
        file->release();
        return nullptr;
    }
    return file;
}

Item* kqFileContext::close(kqFileDescriptor* file, bool blocking)
{
    if (!file || file->_handle == kInvalidFileHandle)
    {
        Item* item = Item::create(getWorkItemPool());
        if (item)
        {
            item->_type = Item::kTypeClose;
            item->setFile(file);
            item->setStatus(Item::kStatusBadParam);
        }
        return item;
    }
    return queueWorkItem(file, Item::kTypeClose, nullptr, 0, 0, 0, 0, nullptr, file->_device, blocking);
}

Item* kqFileContext::queueRead(void* buffer, uint32_t size, uint64_t offset, kqFileDescriptor* file,
                               bool blocking)
{
    return queueWorkItem(file, Item::kTypeRead, buffer, offset, size, 0, Item::kModeRead, nullptr,
                         file ? file->_device : nullptr, blocking);
}

Item* kqFileContext::queueWrite(const void* buffer, uint32_t size, uint64_t offset, kqFileDescriptor* file,
                                bool blocking)
{
    return queueWorkItem(file, Item::kTypeWrite, const_cast<void*>(buffer), offset, size, 0, Item::kModeWrite,
                         nullptr, file ? file->_device : nullptr, blocking);
}

Item* kqFileContext::pathOperation(uint8_t type, const char* path, bool blocking)
{
    kqStorageDevice* device = getStorageDevice(path);
    return queueWorkItem(nullptr, type, nullptr, 0, 0, 0, 0, path, device, blocking);
}

Item* kqFileContext::makeFolder(const char* path, bool blocking)
{
    return pathOperation(Item::kTypeMkdir, path, blocking);
}

Item* kqFileContext::removeFolder(const char* path, bool blocking)
{
    return pathOperation(Item::kTypeRmdir, path, blocking);
}

Item* kqFileContext::deleteFile(const char* path, bool blocking)
{
    return pathOperation(Item::kTypeUnlink, path, blocking);
}

Item* kqFileContext::formatDevice(const char* path, bool blocking)
{
    return pathOperation(Item::kTypeFormat, path, blocking);
}

Item* kqFileContext::pollDevice(const char* path, bool blocking)
{
    return pathOperation(Item::kTypePoll, path, blocking);
}

Item* kqFileContext::makeFolderPath(const char* path)
{
    kqPathParts parts;
    {
        PathObject parser(getPathPool());
        kqSplitPath(path, parts, parser.get());
    }
    kqStackStringBuf<kRootFolderCapacity> folders(parts._directory.c_str());
    kqStackStringBuf<kPathComponentCapacity> name;
    kqFileNameWithExtension(name, parts);
    folders.append(name.c_str());
    // The folders keep the path's device part, so they are made where the path lives.
    kqStackStringBuf<kRootFolderCapacity> text(parts._media.c_str());
    Item* last = nullptr;
    const char* c = folders.c_str();
    while (*c)
    {
        while (*c == '/' || *c == '\\')
            ++c;
        const char* end = c;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        if (end == c)
            break;
        text.appendChar('/');
        text.appendN(c, int(end - c));
        if (last)
            last->release();
        last = makeFolder(text.c_str(), true);
        if (!last ||
            (last->getStatus() != Item::kStatusComplete && last->getStatus() != Item::kStatusAlreadyExists))
            return last;
        c = end;
    }
    if (!last && (last = Item::create(getWorkItemPool())) != nullptr)
    {
        last->_type = Item::kTypeMkdir;
        last->setStatus(Item::kStatusInvalidPath);
    }
    return last;
}

Item* kqFileContext::listFolder(const char* folderPath, const char* pattern, bool recurse, int filter,
                                bool blocking)
{
    kqStringRefList* list = kqStringRefList::instantiateFromPool(nullptr);
    if (!list || list->append(kqStringRef(pattern ? pattern : "*")) != kSuccess)
    {
        if (list)
            list->release();
        return nullptr;
    }
    uint8_t flags = uint8_t((filter & kFilterAll) * Item::kModeFiles);
    if (recurse)
        flags |= Item::kModeRecurse;
    kqStorageDevice* device = getStorageDevice(folderPath);
    // The item owns the list from here (see kqFileWorkItem::userRelease).
    Item* item =
        queueWorkItem(nullptr, Item::kTypeFileList, list, 0, 0, 0, flags, folderPath, device, blocking);
    if (!item)
        list->release();
    return item;
}

kqResult kqFileContext::cancelWorkItem(Item* item)
{
    if (!item || !item->_file || !item->_file->_device)
        return kFailure;
    lockMaster();
    kqStorageDevice* device = item->_file->_device;
    const bool withdrawn = device->dequeueWorkItem(item) == kSuccess;
    kqResult result = device->cancel(item);
    // Taken out before its device started it, the item is carried out by nobody: it ends
    // here as cancelled, so its waiters return. One the device holds still lands.
    if (withdrawn && !item->isFinished())
    {
        item->setStatus(Item::kStatusGeneralError);
        result = kSuccess;
    }
    unlockMaster();
    return result;
}

kqResult kqFileContext::waitForWorkItem(Item* item)
{
    if (!item)
        return kFailure;
    if (item->isFinished())
        return kSuccess;
    if (!item->_file || !item->_file->_device)
        return kFailure;
    kqResult result = kSuccess;
    lockMaster();
    serviceUntilFinished(item->_file->_device, item, &result);
    unlockMaster();
    return item->isFinished() ? result : kFailure;
}

// The service thread: items are serviced in the order handed over, each to its end.
struct kqFileContext::Service
{
    std::mutex lock;
    std::condition_variable wake, landed;
    std::deque<Item*> items; // one reference each
    Item* current = nullptr;
    bool stop = false;
    bool expecting = false; // told to watch for items before sleeping
    std::thread thread;
    // Under the lock: whether the thread still has the item to carry out or let go.
    bool holds(const Item* item) const
    {
        return current == item || std::find(items.begin(), items.end(), item) != items.end();
    }
};

namespace
{
// How long the service thread watches for items it was told to expect: the caller opens
// its file and reads the fixed header meanwhile, a fraction of a millisecond as a rule.
constexpr std::chrono::microseconds kWatchForExpectedItems{1000};
// How long a waiter watches before it sleeps. An item is waited for while the items before
// it are read, as a rule (the pieces of a load, each well under a millisecond), and a thread
// sleeping on this host in 20 us steps wakes as much as a millisecond late.
constexpr std::chrono::microseconds kWatchBeforeSleeping{5000};

// Pauses between looks until done() or the deadline: a few for a look at a status, more
// for one that takes a lock the other thread needs.
template <class Done> void watchUntil(std::chrono::steady_clock::time_point until, int pauses, Done done)
{
    while (!done() && std::chrono::steady_clock::now() < until)
        for (int i = 0; i < pauses; ++i)
            kqCpuPause();
}
} // namespace

kqFileContext::Service* kqFileContext::runningService()
{
    if (Service* running = _service.load(std::memory_order_acquire))
        return running;
    std::lock_guard<std::recursive_mutex> guard(_listLock);
    if (Service* running = _service.load(std::memory_order_acquire))
        return running;
    auto* service = new Service;
    try
    {
        service->thread = std::thread(
            [this, service]
            {
                std::unique_lock<std::mutex> lock(service->lock);
                for (;;)
                {
                    service->wake.wait(lock, [&]
                                       { return service->stop || !service->items.empty() || service->expecting; });
                    if (service->stop)
                        return;
                    if (service->items.empty())
                    {
                        // Told to expect items: a sleeping thread wakes late on this host.
                        service->expecting = false;
                        lock.unlock();
                        watchUntil(std::chrono::steady_clock::now() + kWatchForExpectedItems, 64, [service] {
                            std::lock_guard<std::mutex> look(service->lock);
                            return service->stop || !service->items.empty();
                        });
                        lock.lock();
                        continue;
                    }
                    Item* next = service->items.front();
                    service->items.pop_front();
                    service->current = next;
                    lock.unlock();
                    waitForWorkItem(next);
                    lock.lock();
                    service->current = nullptr;
                    next->release();
                    service->landed.notify_all();
                }
            });
    }
    catch (const std::system_error&)
    {
        delete service;
        return nullptr;
    }
    _service.store(service, std::memory_order_release);
    return service;
}

kqResult kqFileContext::serviceInBackground(Item* item)
{
    if (!item || item->isFinished())
        return item ? kSuccess : kFailure;
    // No thread to be had: the item stays queued and its waiter services it.
    Service* running = runningService();
    if (!running)
        return kSuccess;
    item->addReference();
    {
        std::lock_guard<std::mutex> lock(running->lock);
        running->items.push_back(item);
    }
    running->wake.notify_one();
    return kSuccess;
}

void kqFileContext::expectBackgroundWork()
{
    Service* running = runningService();
    if (!running)
        return;
    {
        std::lock_guard<std::mutex> lock(running->lock);
        running->expecting = true;
    }
    running->wake.notify_one();
}

kqResult kqFileContext::waitForBackgroundItem(Item* item)
{
    if (!item)
        return kFailure;
    if (item->isFinished())
        return kSuccess;
    if (Service* service = _service.load(std::memory_order_acquire))
    {
        // Only an item the thread holds lands without this thread's help.
        bool held;
        {
            std::lock_guard<std::mutex> lock(service->lock);
            held = service->holds(item);
        }
        if (held)
            watchUntil(std::chrono::steady_clock::now() + kWatchBeforeSleeping, 4, [item] { return item->isFinished(); });
        if (item->isFinished())
            return kSuccess;
        // One service of a device carries out every item it has taken, so an item may land
        // long before the thread is told: its status is looked at every few microseconds.
        std::unique_lock<std::mutex> lock(service->lock);
        while (!item->isFinished() && !service->stop && service->holds(item))
            service->landed.wait_for(lock, std::chrono::microseconds(20));
    }
    return item->isFinished() ? kSuccess : waitForWorkItem(item);
}

void kqFileContext::waitForBackgroundRelease(Item* item)
{
    Service* service = item ? _service.load(std::memory_order_acquire) : nullptr;
    if (!service)
        return;
    // The thread lets go of a landed item within microseconds, as a rule.
    watchUntil(std::chrono::steady_clock::now() + kWatchBeforeSleeping, 64, [service, item] {
        std::lock_guard<std::mutex> look(service->lock);
        return service->stop || !service->holds(item);
    });
    std::unique_lock<std::mutex> lock(service->lock);
    while (!service->stop && service->holds(item))
        service->landed.wait_for(lock, std::chrono::microseconds(20));
}

void kqFileContext::stopService()
{
    Service* service = _service.exchange(nullptr, std::memory_order_acq_rel);
    if (!service)
        return;
    {
        std::lock_guard<std::mutex> lock(service->lock);
        service->stop = true;
    }
    service->wake.notify_all();
    service->landed.notify_all();
    service->thread.join();
    for (Item* item : service->items)
        item->release(); // left for the devices' own cancel and flush
    delete service;
}

void kqFileContext::update()
{
    if (_masterLock->waitResource(false) != kSuccess)
        return;
    Snapshot snapshot;
    snapshot.count = snapshotDevices(snapshot.devices, kSnapshotCapacity);
    for (int i = 0; i < snapshot.count; ++i)
        if (snapshot.devices[i]->isActive())
            snapshot.devices[i]->serviceWorkItems(false);
    unlockMaster();
}

kqResult kqFileContext::flush()
{
    lockMaster();
    kqResult result = kSuccess;
    for (;;)
    {
        Snapshot snapshot;
        snapshot.count = snapshotDevices(snapshot.devices, kSnapshotCapacity);
        int pending = 0;
        for (int i = 0; i < snapshot.count && result == kSuccess; ++i)
        {
            kqStorageDevice* device = snapshot.devices[i];
            if (!device->isActive())
                continue;
            if (device->serviceWorkItems(true) != kSuccess)
                result = kFailure;
            pending += device->getPendingCount();
        }
        if (pending == 0 || result != kSuccess)
            break;
    }
    unlockMaster();
    return result;
}

kqResult kqFileContext::cancelAll()
{
    lockMaster();
    Snapshot snapshot;
    snapshot.count = snapshotDevices(snapshot.devices, kSnapshotCapacity);
    kqResult result = kSuccess;
    for (int i = 0; i < snapshot.count; ++i)
        if (snapshot.devices[i]->getServingDevice() == snapshot.devices[i] &&
            snapshot.devices[i]->isActive() && snapshot.devices[i]->cancelAll() != kSuccess)
            result = kFailure;
    unlockMaster();
    return result;
}

kqResult kqFileContext::pauseAll()
{
    lockMaster(); // kept until resumeAll
    _pausedByAll = true;
    Snapshot snapshot;
    snapshot.count = snapshotDevices(snapshot.devices, kSnapshotCapacity);
    kqResult result = kSuccess;
    // Devices that forward to another have nothing of their own to pause.
    for (int i = 0; i < snapshot.count; ++i)
        if (snapshot.devices[i]->getServingDevice() == snapshot.devices[i] &&
            snapshot.devices[i]->pause() != kSuccess)
            result = kFailure;
    return result;
}

kqResult kqFileContext::resumeAll()
{
    // Without a pauseAll the lock is not ours to give back.
    if (!_pausedByAll)
        return kFailure;
    Snapshot snapshot;
    snapshot.count = snapshotDevices(snapshot.devices, kSnapshotCapacity);
    kqResult result = kSuccess;
    for (int i = 0; i < snapshot.count; ++i)
        if (snapshot.devices[i]->getServingDevice() == snapshot.devices[i] &&
            snapshot.devices[i]->resume() != kSuccess)
            result = kFailure;
    _pausedByAll = false;
    unlockMaster();
    return result;
}

// ---- memory files ----

kqMemoryStorageDevice* kqFileContext::memoryDevice()
{
    return dynamic_cast<kqMemoryStorageDevice*>(getStorageDevice("ram:"));
}

kqResult kqFileContext::addMemoryFile(const char* path, void* memory, uint64_t size)
{
    kqMemoryStorageDevice* device = memoryDevice();
    return device ? device->addEntry(path, memory, size) : kFailure;
}

kqResult kqFileContext::removeMemoryFile(const char* path)
{
    kqMemoryStorageDevice* device = memoryDevice();
    return device ? device->removeEntry(path) : kFailure;
}

kqResult kqFileContext::detachMemoryFile(const char* path, void** memory, uint64_t* size)
{
    kqMemoryStorageDevice* device = memoryDevice();
    return device ? device->detachEntry(path, memory, size) : kFailure;
}

// ---- queries ----

#define KQ_DEVICE_QUERY(Type, name)                                                                          \
    Type kqFileContext::name(const char* path)                                                               \
    {                                                                                                        \
        kqStorageDevice* device = getStorageDevice(path);                                                    \
        return device ? device->name() : Type(0);                                                            \
    }

KQ_DEVICE_QUERY(uint64_t, getFreeSpace)
KQ_DEVICE_QUERY(uint64_t, getUsedSpace)
KQ_DEVICE_QUERY(unsigned, getReadMediaAlignment)
KQ_DEVICE_QUERY(unsigned, getWriteMediaAlignment)
KQ_DEVICE_QUERY(unsigned, getMemoryAlignment)
KQ_DEVICE_QUERY(unsigned, getOptimalTransferSize)
KQ_DEVICE_QUERY(bool, getReadOnly)
KQ_DEVICE_QUERY(bool, getRemovableMedia)

#undef KQ_DEVICE_QUERY

} // namespace Vyx::Core
