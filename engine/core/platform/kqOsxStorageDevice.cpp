#include "engine/core/platform/kqOsxStorageDevice.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/system/kqThread.h"

namespace Vyx::Core
{

namespace
{
using Item = kqFileWorkItem;
using Path = kqStackStringBuf<kRootFolderCapacity * 2>;

kqResult failWith(Item* item, uint8_t status)
{
    item->setStatus(status);
    return kFailure;
}

kqResult failFromErrno(Item* item)
{
    return failWith(item, kqOsxStatusFromErrno(errno));
}

kqResult complete(Item* item)
{
    item->setStatus(Item::kStatusComplete);
    return kSuccess;
}

// Makes the folders of path that lie below base (base itself included).
void makeFoldersBelow(const char* base, const char* path)
{
    ::mkdir(base, 0777);
    size_t start = std::strlen(base);
    Path folder(path);
    char* text = folder.getCharacters();
    for (size_t i = start + 1; text[i]; ++i)
    {
        if (text[i] != '/')
            continue;
        text[i] = 0;
        ::mkdir(text, 0777);
        text[i] = '/';
    }
}
} // namespace

uint8_t kqOsxStatusFromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EINVAL:
    case ENAMETOOLONG:
    case ELOOP:
        return Item::kStatusInvalidPath;
    case EBADF:
    case EFAULT:
        return Item::kStatusBadParam;
    case ENOMEM:
        return Item::kStatusOutOfMemory;
    case EEXIST:
        return Item::kStatusAlreadyExists;
    case EMFILE:
        return Item::kStatusTooManyOpenFiles;
    case ENOSPC:
        return Item::kStatusDiskFull;
    case ENOSYS:
        return Item::kStatusDeviceNotInitialized;
    default:
        return Item::kStatusGeneralError;
    }
}

KQ_IMPLEMENT_CLASS(kqOsxStorageDevice)
KQ_FIELDS(kqOsxStorageDevice)
{
    r.writeProxy(&kqPhysicalStorageDevice::getClassMetaSafe);
    KQ_FIELD_AS(_asyncThread, kqStructMetaField).copy(kCopyByReset);
    KQ_FIELD(_itemInQueue).construct(true).reconstruct(true);
    KQ_FIELD(_ioSignal).construct(true).reconstruct(true);
    KQ_FIELD(_writePathPool).construct(true).reconstruct(true);
}

kqOsxStorageDevice* kqOsxStorageDevice::create()
{
    return instantiateFromPool(nullptr);
}

void kqOsxStorageDevice::userRelease()
{
    // The I/O thread ends before anything it could touch goes away.
    if (_itemInQueue && _itemInQueue->isActive() && _asyncThread)
        _itemInQueue->insert(nullptr, true);
    if (_asyncThread)
        _asyncThread->release(); // joins the thread
    _asyncThread = nullptr;
    kqPhysicalStorageDevice::userRelease(); // the queue and the signal are fields: they go after
}

kqResult kqOsxStorageDevice::setup(const char* path, const char* name)
{
    return kqStorageDevice::setup(path, name);
}

kqResult kqOsxStorageDevice::activate()
{
    if (isActive())
        return kSuccess;
    _readMediaAlignment = 2048;
    _writeMediaAlignment = 1;
    _memoryAlignment = 4;
    _optimalTransferSize = 32768;
    _readOnly = false;
    _removableMedia = false;
    kqGetFileWriteFolder(_writeRoot);
    if (!_itemInQueue || _itemInQueue->activate() != kSuccess)
        return kFailure;
    if (!_ioSignal || (!_ioSignal->isActive() && _ioSignal->activate(false, true) != kSuccess))
        return kFailure;
    if (!_asyncThread)
    {
        _asyncThread = kqOsxThread::instantiateFromPool(nullptr);
        if (!_asyncThread)
            return kFailure;
        _asyncThread->setName("FileIoThread");
        _asyncThread->setStackSize(kIoThreadStackSize); // raised to the platform minimum
        _asyncThread->_function = &ioThreadMain;
        _asyncThread->_arg = this;
        if (_asyncThread->start() != kSuccess)
        {
            _asyncThread->release();
            _asyncThread = nullptr;
            return kFailure;
        }
    }
    return kqPhysicalStorageDevice::activate();
}

int32_t kqOsxStorageDevice::ioThreadMain(void* arg)
{
    auto* device = static_cast<kqOsxStorageDevice*>(arg);
    for (;;)
    {
        void* element = nullptr;
        if (device->_itemInQueue->remove(element, true) != kSuccess)
        {
            if (!device->_itemInQueue->isActive())
                return 0;
            continue;
        }
        if (!element)
            return 0;
        auto* item = static_cast<Item*>(element);
        device->_ioTransfers.fetch_add(1, std::memory_order_relaxed); // counted before the status lands
        transfer(item);
        item->release();
        device->_ioSignal->raise();
    }
}

void kqOsxStorageDevice::transfer(Item* item)
{
    int fd = item->_file ? item->_file->getPosixHandle() : -1;
    ssize_t done = item->_type == Item::kTypeRead
                       ? ::pread(fd, item->_buffer, item->_size, off_t(item->_offset))
                       : ::pwrite(fd, item->_buffer, item->_size, off_t(item->_offset));
    if (done >= 0)
    {
        item->_bytesProcessed = uint32_t(done);
        item->setStatus(Item::kStatusComplete);
    }
    else
        item->setStatus(kqOsxStatusFromErrno(errno));
}

kqResult kqOsxStorageDevice::queueTransfer(Item* item)
{
    if (!item->_file || item->_file->_handle == kInvalidFileHandle)
        return failWith(item, Item::kStatusBadParam);
    if (_inlineBlockingTransfers && isBlockingService())
    {
        // The work list keeps at most one transfer in flight, and it is not this one.
        transfer(item);
        return item->getStatus() == Item::kStatusComplete ? kSuccess : kFailure;
    }
    item->setStatus(Item::kStatusActive);
    item->addReference(); // held by the I/O thread until the transfer lands
    if (_itemInQueue->insert(item, true) != kSuccess)
    {
        item->release();
        return failWith(item, Item::kStatusDeviceNotInitialized);
    }
    return kSuccess;
}

kqResult kqOsxStorageDevice::read(Item* item)
{
    return queueTransfer(item);
}

kqResult kqOsxStorageDevice::write(Item* item)
{
    return queueTransfer(item);
}

kqResult kqOsxStorageDevice::waitWorkItem(Item* item, bool blocking)
{
    if (blocking)
        while (item->getStatus() == Item::kStatusActive)
            _ioSignal->wait();
    return kSuccess;
}

bool kqOsxStorageDevice::safeUnder(const char* base, const char* relative)
{
    Path walk(base);
    const char* part = relative;
    while (*part)
    {
        const char* end = std::strchr(part, '/');
        size_t n = end ? size_t(end - part) : std::strlen(part);
        if ((n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
            return false;
        if (n)
        {
            walk.appendChar('/');
            walk.appendN(part, int(n));
            struct stat info;
            if (::lstat(walk.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                return false;
        }
        part += n;
        if (*part == '/')
            ++part;
    }
    return walk.getLength() < walk.getCapacity() - 1;
}

bool kqOsxStorageDevice::relativePath(const char* nativePath, kqStringBuffer& out)
{
    const char* root = getNativePath();
    size_t n = std::strlen(root);
    if (n && root[n - 1] == '/')
        --n;
    if (!nativePath || std::strncmp(nativePath, root, n) != 0 || (nativePath[n] && nativePath[n] != '/'))
        return false;
    const char* rest = nativePath + n;
    while (*rest == '/')
        ++rest;
    out.set(rest);
    Path base(root);
    base.resize(int(n), 0);
    return safeUnder(base.c_str(), rest);
}

kqResult kqOsxStorageDevice::getWritePath(const char* nativePath, kqStringBuffer& out)
{
    Path relative;
    if (!relativePath(nativePath, relative) || !safeUnder(_writeRoot.c_str(), relative.c_str()))
        return kFailure;
    out.set(_writeRoot.c_str());
    out.appendChar('/');
    out.append(relative.c_str());
    return kSuccess;
}

kqResult kqOsxStorageDevice::open(Item* item)
{
    if (!item->_file)
        return failWith(item, Item::kStatusBadParam);
    bool reads = item->_flags & Item::kModeRead;
    bool writes = item->_flags & Item::kModeWrite;
    int flags = O_RDONLY;
    if (reads && writes)
        flags = O_CREAT | O_RDWR;
    else if (writes)
        flags = O_TRUNC | O_CREAT | O_WRONLY;
    Path writePath;
    if (getWritePath(item->_path.c_str(), writePath) != kSuccess)
        return failWith(item, Item::kStatusInvalidPath);

    struct stat own, written;
    bool ownExists = false, writtenExists = false;
    if (reads)
    {
        ownExists = ::lstat(item->_path.c_str(), &own) == 0;
        int ownError = errno;
        writtenExists = ::lstat(writePath.c_str(), &written) == 0;
        if (!ownExists && !writtenExists)
            return failWith(item, kqOsxStatusFromErrno(ownError));
        item->_file->_size = uint64_t(writtenExists ? written.st_size : own.st_size);
    }
    const char* target = item->_path.c_str();
    if (writes || writtenExists)
    {
        target = writePath.c_str();
        if (writes && reads && !writtenExists)
        {
            if (!ownExists)
                return failFromErrno(item);
            item->_file->_size = uint64_t(own.st_size);
        }
        makeFoldersBelow(_writeRoot.c_str(), writePath.c_str());
    }
    int fd = ::open(target, flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failFromErrno(item);
    item->_file->setPosixHandle(fd);
    return complete(item);
}

kqResult kqOsxStorageDevice::close(Item* item)
{
    if (!item->_file || item->_file->_handle == kInvalidFileHandle)
        return failWith(item, Item::kStatusBadParam);
    if (::close(item->_file->getPosixHandle()) != 0)
        return failFromErrno(item);
    item->_file->_handle = kInvalidFileHandle;
    return complete(item);
}

kqResult kqOsxStorageDevice::makeFolder(Item* item)
{
    Path relative;
    if (!relativePath(item->_path.c_str(), relative))
        return failWith(item, Item::kStatusInvalidPath);
    return ::mkdir(item->_path.c_str(), 0777) == 0 ? complete(item) : failFromErrno(item);
}

kqResult kqOsxStorageDevice::removeFolder(Item* item)
{
    Path relative;
    if (!relativePath(item->_path.c_str(), relative) || relative.isEmpty())
        return failWith(item, Item::kStatusInvalidPath);
    return ::rmdir(item->_path.c_str()) == 0 ? complete(item) : failFromErrno(item);
}

kqResult kqOsxStorageDevice::unlink(Item* item)
{
    Path writePath;
    if (getWritePath(item->_path.c_str(), writePath) != kSuccess)
        return failWith(item, Item::kStatusInvalidPath);
    if (::unlink(writePath.c_str()) == 0)
        return complete(item);
    return ::unlink(item->_path.c_str()) == 0 ? complete(item) : failFromErrno(item);
}

void kqOsxStorageDevice::listInto(const char* folder, const char* prefix, const char* pattern, uint8_t flags,
                                  kqStringRefList* list, bool& opened)
{
    Path path(folder);
    if (*prefix)
    {
        path.appendChar('/');
        path.append(prefix);
    }
    DIR* dir = ::opendir(path.c_str());
    opened = dir != nullptr;
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        Path relative(prefix);
        if (*prefix)
            relative.appendChar('/');
        relative.append(name);
        Path full(folder);
        full.appendChar('/');
        full.append(relative.c_str());
        struct stat info;
        if (::lstat(full.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue; // links are not followed out of the tree
        bool matches = fnmatch(pattern, name, 0) == 0;
        if (S_ISDIR(info.st_mode))
        {
            if ((flags & Item::kModeDirectories) && matches && !kqStringListContains(list, relative.c_str()))
                list->append(kqStringRef(relative.c_str()));
            if (flags & Item::kModeRecurse)
            {
                bool inner = false;
                listInto(folder, relative.c_str(), pattern, flags, list, inner);
            }
        }
        else if ((flags & Item::kModeFiles) && matches && !kqStringListContains(list, relative.c_str()))
            list->append(kqStringRef(relative.c_str()));
    }
    ::closedir(dir);
}

kqResult kqOsxStorageDevice::listFolder(Item* item)
{
    auto* list = static_cast<kqStringRefList*>(item->_buffer);
    if (!list || list->getCount() == 0)
        return failWith(item, Item::kStatusBadParam);
    // The pattern comes off the list; the list then takes the names.
    kqStringRef patternName = (*list)[list->getCount() - 1];
    list->remove(list->getCount() - 1);
    const char* pattern = patternName.isNull() ? "*" : patternName.c_str();
    Path own(item->_path.c_str());
    while (own.getLength() > 1 && own.c_str()[own.getLength() - 1] == '/')
        own.resize(own.getLength() - 1, 0);
    Path writePath;
    bool safe = getWritePath(own.c_str(), writePath) == kSuccess;
    bool ownOpened = false, writtenOpened = false;
    if (safe)
    {
        // Files the engine wrote live in the write tree: both trees make the folder.
        listInto(own.c_str(), "", pattern, item->_flags, list, ownOpened);
        listInto(writePath.c_str(), "", pattern, item->_flags, list, writtenOpened);
    }
    if (!ownOpened && !writtenOpened)
        return failWith(item, safe ? Item::kStatusGeneralError : Item::kStatusInvalidPath);
    return complete(item);
}

} // namespace Vyx::Core
