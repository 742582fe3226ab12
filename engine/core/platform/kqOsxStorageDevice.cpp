/*
 * Carries out file work items with POSIX calls. Reads and writes go through a queue to one I/O
 * thread, or run at once for blocking service, while opening, closing, folder work and listing run
 * on the calling thread; the outcome lands in the item's status. Files can lie in two trees, the
 * device's own folder and a write root, and getWritePath maps a path from the first to the second.
 * activate makes the pool, queue, signal and thread the transfers need, and userRelease ends the
 * thread before the rest goes.
 */
#include "engine/core/platform/kqOsxStorageDevice.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryHooks.h"
#include "engine/core/strings/kqStringHelpers.h"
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

// Has to come straight after the failed call, before another one can change errno.
kqResult failFromErrno(Item* item)
{
    return failWith(item, kqOsxStatusFromErrno(errno));
}

kqResult complete(Item* item)
{
    item->setStatus(Item::kStatusComplete);
    return kSuccess;
}

// A block of the write-path pool for the length of one operation, given back when it goes
// (straight to the pool: the pool may be known to no memory context).
class WriteBlock
{
public:
    // A null or inactive pool and a failed allocation all end in a null get(), which the users of
    // the block test.
    WriteBlock(kqMemoryPool* pool, int size)
        : _pool(pool && pool->isActive() ? pool : nullptr),
          _block(_pool ? static_cast<char*>(kqMemoryPool::allocateAligned(_pool, size_t(size), 4)) : nullptr)
    {
    }
    ~WriteBlock()
    {
        if (_block)
            kqMemoryPool::free(_pool, _block);
    }
    // A copy would give the same block back to the pool twice.
    WriteBlock(const WriteBlock&) = delete;
    WriteBlock& operator=(const WriteBlock&) = delete;
    char* get() const { return _block; }

private:
    // Declared before _block because members are initialized in this order and _block's
    // initializer reads _pool.
    kqMemoryPool* _pool;
    char* _block;
};

// A write path in a block of the write-path pool.
class WritePath : public WriteBlock, public kqStringBuffer
{
public:
    static constexpr int kCapacity = kRootFolderCapacity * 2;
    // WriteBlock is the first base, so the block exists when the string is built on it. Without a
    // block the string gets the single character _none as its storage, and made() tells the caller
    // not to use it.
    explicit WritePath(kqMemoryPool* pool)
        : WriteBlock(pool, kCapacity), kqStringBuffer(get() ? get() : &_none, get() ? kCapacity : 1)
    {
    }
    bool made() const { return get() != nullptr; }

private:
    char _none = 0;
};

// Copies the file at from into a new file at to; false (errno set) when it cannot.
bool copyFile(const char* from, const char* to, char* buffer, size_t size)
{
    int in = ::open(from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    // O_EXCL makes this fail when the file exists, so nothing is overwritten and the unlink below
    // removes just the file made here.
    int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0)
    {
        // close may change errno, and the caller needs the error of the failed open.
        int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    bool copied = true;
    for (;;)
    {
        ssize_t got = ::read(in, buffer, size);
        // A read broken off by a signal has moved nothing and is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // Zero is the end of the file; a negative count is an error.
            copied = got == 0;
            break;
        }
        // write may take less than it was given: of 1000 bytes read, a first write of 600 leaves
        // 400 to be written from buffer + 600.
        for (ssize_t done = 0; done < got && copied;)
        {
            ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            copied = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!copied)
            break;
    }
    int error = errno;
    ::close(in);
    // A failed close counts as a failed copy, since errors of delayed writes may appear only here.
    if (::close(out) != 0)
        copied = false;
    if (!copied)
    {
        ::unlink(to); // no half copy stands for the file
        // close and unlink may have changed errno, so the saved error is put back; when there is
        // none, EIO still tells the caller of a failure.
        errno = error ? error : EIO;
    }
    return copied;
}

// False when text may have been cut to the buffer (a full buffer is taken as cut).
bool fitsWhole(const kqStringBuffer& text)
{
    // With a capacity of 10, a length of 8 passes and a length of 9, which fills the buffer, does
    // not.
    return text.getLength() < text.getCapacity() - 1;
}

// Makes the folders of path that lie below base (base itself included).
void makeFoldersBelow(const char* base, const char* path)
{
    ::mkdir(base, 0777);
    // For base "/w" and path "/w/a/b.dat" this makes "/w" and "/w/a". The last part has no '/'
    // after it and is left to the caller. Results are ignored because the folders often exist
    // already; a real failure shows when the file is opened.
    size_t start = std::strlen(base);
    Path folder(path);
    char* text = folder.getCharacters();
    for (size_t i = start + 1; text[i]; ++i)
    {
        if (text[i] != '/')
            continue;
        // The path is cut at this slash for one mkdir and then mended, so the loop can go on
        // through the same text.
        text[i] = 0;
        ::mkdir(text, 0777);
        text[i] = '/';
    }
}
} // namespace

// Several errors share one status, and errors without a case here, such as EACCES, become the
// general error.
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

// The null element put in the queue is what makes ioThreadMain return. Without it, releasing the
// thread object would wait for a thread that is itself waiting for work.
void kqOsxStorageDevice::userRelease()
{
    // The I/O thread ends before anything it could touch goes away.
    if (_itemInQueue && _itemInQueue->isActive() && _asyncThread)
        _itemInQueue->insert(nullptr, true);
    if (_asyncThread)
        _asyncThread->release(); // joins the thread
    // Cleared so that a later activate starts a new thread.
    _asyncThread = nullptr;
    // The write-path pool's region goes back to its parent.
    if (_writePathPool && _writePathPool->isActive())
        _writePathPool->deactivate();
    kqPhysicalStorageDevice::userRelease(); // the queue and the signal are fields: they go after
}

kqResult kqOsxStorageDevice::setup(const char* path, const char* name)
{
    return kqStorageDevice::setup(path, name);
}

// The pool, signal and thread steps pass over what is already there, so a call after a failed one
// can go on from where that one stopped.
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
    // getWritePath puts this folder in front of what is written, so it has to be known before
    // files are opened.
    kqGetFileWriteFolder(_writeRoot);
    if (setUpWritePathPool() != kSuccess)
        return kFailure;
    if (!_itemInQueue || _itemInQueue->activate() != kSuccess)
        return kFailure;
    if (!_ioSignal || (!_ioSignal->isActive() && _ioSignal->activate(false, true) != kSuccess))
        return kFailure;
    // Comes after the queue and the signal because the thread uses both as soon as it runs.
    if (!_asyncThread)
    {
        _asyncThread = kqOsxThread::instantiateFromPool(nullptr);
        if (!_asyncThread)
            return kFailure;
        _asyncThread->setName("FileIoThread");
        _asyncThread->setStackSize(kIoThreadStackSize); // raised to the platform minimum
        // The function and its argument are set before start, since the new thread needs them at
        // once.
        _asyncThread->_function = &ioThreadMain;
        _asyncThread->_arg = this;
        if (_asyncThread->start() != kSuccess)
        {
            // Taken back so that the next activate tries again instead of finding a thread that
            // never started.
            _asyncThread->release();
            _asyncThread = nullptr;
            return kFailure;
        }
    }
    return kqPhysicalStorageDevice::activate();
}

kqResult kqOsxStorageDevice::setUpWritePathPool()
{
    if (!_writePathPool)
        return kFailure;
    if (_writePathPool->isActive())
        return kSuccess;
    // Without a memory context the device has no pool of its own: the region then comes
    // from the pool that outlives every context.
    kqMemoryPool* parent = getMemoryPool();
    if (!parent)
        parent = kqLastingPool();
    _writePathPool->setAlignment(4);
    _writePathPool->setName("ZorvaWritePath");
    // The region has a fixed size: when it cannot give a block, open, unlink and listFolder end
    // with kStatusOutOfMemory.
    if (_writePathPool->allocateMemory(parent, kWritePathPoolSize, 4) != kSuccess)
        return kFailure;
    _writePathPool->setLocking(true); // refused before the memory settings start: one thread then
    return _writePathPool->activate();
}

// Runs until it takes a null element or finds the queue inactive; a failed remove from a queue
// that is still active is tried again.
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
        // Gives back the reference taken in queueTransfer. The item may be gone after this, so it
        // is not touched again.
        item->release();
        // Comes after the status is set, so a thread that wakes in waitWorkItem finds the new
        // status.
        device->_ioSignal->raise();
    }
}

// pread and pwrite take their offset as an argument, so items on the same file do not disturb each
// other through a shared file position.
void kqOsxStorageDevice::transfer(Item* item)
{
    // An item without a file gets -1, which makes the call fail with EBADF and so ends in
    // kStatusBadParam.
    int fd = item->_file ? item->_file->getPosixHandle() : -1;
    ssize_t done = item->_type == Item::kTypeRead
                       ? ::pread(fd, item->_buffer, item->_size, off_t(item->_offset))
                       : ::pwrite(fd, item->_buffer, item->_size, off_t(item->_offset));
    if (done >= 0)
    {
        // A short transfer is still complete: asking for 4096 bytes 1000 before the end of the
        // file gives 1000 here. The count is stored before the status because waiters go by the
        // status.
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
    // Set before the insert: the I/O thread may finish the item at once, and setting it afterwards
    // would wipe out the final status and leave a waiter waiting.
    item->setStatus(Item::kStatusActive);
    item->addReference(); // held by the I/O thread until the transfer lands
    if (_itemInQueue->insert(item, true) != kSuccess)
    {
        // The I/O thread will not see this item, so the reference meant for it is given back here.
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
    // The signal is shared by all transfers, so a wake-up may belong to another item and the
    // status is read again. Without blocking the call returns at once, and kSuccess says nothing
    // about the transfer.
    if (blocking)
        while (item->getStatus() == Item::kStatusActive)
            _ioSignal->wait();
    return kSuccess;
}

// Refuses "." and ".." as whole parts and a symbolic link at any level below base. Parts that do
// not exist pass, since the file may be about to be made; base itself is not examined.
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
        // Empty parts are passed over, so "a//b" is walked as "a" and then "a/b".
        if (n)
        {
            walk.appendChar('/');
            walk.appendN(part, int(n));
            struct stat info;
            // lstat looks at the link itself; stat would follow it and report its target.
            if (::lstat(walk.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                return false;
        }
        part += n;
        if (*part == '/')
            ++part;
    }
    // A full buffer is taken as cut, and then the parts tested last were not those of the real
    // path.
    return walk.getLength() < walk.getCapacity() - 1;
}

bool kqOsxStorageDevice::relativePath(const char* nativePath, kqStringBuffer& out)
{
    const char* root = getNativePath();
    size_t n = std::strlen(root);
    // A slash at the end of the root is left out of the comparison; for the root "/" this gives n
    // = 0, and absolute paths match.
    if (n && root[n - 1] == '/')
        --n;
    // The character after the root must end the path or be a slash: with root "/app", "/app/x"
    // belongs to it and "/apple/x" does not.
    if (!nativePath || std::strncmp(nativePath, root, n) != 0 || (nativePath[n] && nativePath[n] != '/'))
        return false;
    const char* rest = nativePath + n;
    while (*rest == '/')
        ++rest;
    // Filled before the last test, so the text counts only when the result is true.
    out.set(rest);
    Path base(root);
    // safeUnder puts its own slash before each part, so base must not end in one.
    base.resize(int(n), 0);
    return safeUnder(base.c_str(), rest);
}

kqResult kqOsxStorageDevice::getWritePath(const char* nativePath, kqStringBuffer& out)
{
    Path relative;
    // A link could lie in either tree, so both are walked. The second walk also shows that the
    // joined path fits a buffer of Path's capacity, which WritePath has too. With write root "/w",
    // the relative path "save/a.dat" becomes "/w/save/a.dat".
    if (!relativePath(nativePath, relative) || !safeUnder(_writeRoot.c_str(), relative.c_str()))
        return kFailure;
    out.set(_writeRoot.c_str());
    out.appendChar('/');
    out.append(relative.c_str());
    return kSuccess;
}

// Makes the folders above the file but not the file, so the caller can create it at the path in
// out.
kqResult kqOsxStorageDevice::prepareWritePath(const char* nativePath, kqStringBuffer& out)
{
    if (getWritePath(nativePath, out) != kSuccess)
        return kFailure;
    makeFoldersBelow(_writeRoot.c_str(), out.c_str());
    return kSuccess;
}

kqResult kqOsxStorageDevice::open(Item* item)
{
    if (!item->_file)
        return failWith(item, Item::kStatusBadParam);
    bool reads = item->_flags & Item::kModeRead;
    bool writes = item->_flags & Item::kModeWrite;
    // Reading with writing keeps the contents, writing alone empties the file, and an item with
    // neither flag is opened for reading.
    int flags = O_RDONLY;
    if (reads && writes)
        flags = O_CREAT | O_RDWR;
    else if (writes)
        flags = O_TRUNC | O_CREAT | O_WRONLY;
    WritePath writePath(_writePathPool);
    if (!writePath.made())
        return failWith(item, Item::kStatusOutOfMemory);
    if (getWritePath(item->_path.c_str(), writePath) != kSuccess)
        return failWith(item, Item::kStatusInvalidPath);

    struct stat own, written;
    bool ownExists = false, writtenExists = false;
    if (reads)
    {
        ownExists = ::lstat(item->_path.c_str(), &own) == 0;
        // Kept because the next lstat may change errno; when neither file exists, the error of the
        // device's own path is reported.
        int ownError = errno;
        writtenExists = ::lstat(writePath.c_str(), &written) == 0;
        if (!ownExists && !writtenExists)
            return failWith(item, kqOsxStatusFromErrno(ownError));
        // The written file wins when both exist, as it is also the one opened below.
        item->_file->_size = uint64_t(writtenExists ? written.st_size : own.st_size);
    }
    const char* target = item->_path.c_str();
    // Writing goes to the write tree and leaves the device's own file as it was; reading follows
    // it there once a written file exists.
    if (writes || writtenExists)
    {
        target = writePath.c_str();
        makeFoldersBelow(_writeRoot.c_str(), writePath.c_str());
        // Writing alone needs no copy, since O_TRUNC would empty it again.
        if (writes && reads && !writtenExists)
        {
            if (!ownExists)
                return failFromErrno(item);
            // The write tree's file starts as a copy of the application folder's: reads
            // then see its bytes and writes land after them.
            WriteBlock buffer(_writePathPool, kCopyBufferSize);
            if (!buffer.get())
                return failWith(item, Item::kStatusOutOfMemory);
            // The copy must be finished before the open below, whose O_CREAT would otherwise make
            // an empty file.
            if (!copyFile(item->_path.c_str(), target, buffer.get(), kCopyBufferSize))
                return failFromErrno(item);
            item->_file->_size = uint64_t(own.st_size);
        }
    }
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOFOLLOW refuses a link
    // as the last part of the path. The mode matters just when O_CREAT makes the file.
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
    // From here on a transfer or a second close on this file is refused as a bad parameter and
    // cannot reach a descriptor number the system has given to another file.
    item->_file->_handle = kInvalidFileHandle;
    return complete(item);
}

kqResult kqOsxStorageDevice::makeFolder(Item* item)
{
    Path relative;
    // The relative path is needed for its checks alone; the folder is made in the device's own
    // tree. mkdir makes one level, so a missing parent ends as an invalid path.
    if (!relativePath(item->_path.c_str(), relative))
        return failWith(item, Item::kStatusInvalidPath);
    return ::mkdir(item->_path.c_str(), 0777) == 0 ? complete(item) : failFromErrno(item);
}

kqResult kqOsxStorageDevice::removeFolder(Item* item)
{
    Path relative;
    // An empty relative path is the device root itself, which must not be removed. rmdir takes
    // empty folders only.
    if (!relativePath(item->_path.c_str(), relative) || relative.isEmpty())
        return failWith(item, Item::kStatusInvalidPath);
    return ::rmdir(item->_path.c_str()) == 0 ? complete(item) : failFromErrno(item);
}

kqResult kqOsxStorageDevice::unlink(Item* item)
{
    WritePath writePath(_writePathPool);
    if (!writePath.made())
        return failWith(item, Item::kStatusOutOfMemory);
    if (getWritePath(item->_path.c_str(), writePath) != kSuccess)
        return failWith(item, Item::kStatusInvalidPath);
    // The written file is tried first, and the call ends there when one was removed; the device's
    // own file is tried when that fails, and its error is the one reported.
    if (::unlink(writePath.c_str()) == 0)
        return complete(item);
    return ::unlink(item->_path.c_str()) == 0 ? complete(item) : failFromErrno(item);
}

bool kqOsxStorageDevice::listOne(const char* folder, const char* prefix, kqRegularExpression& pattern,
                                 uint8_t flags, kqStringRefList* list, kqStringRefList* pending)
{
    Path path(folder);
    if (*prefix)
    {
        path.appendChar('/');
        path.append(prefix);
    }
    if (!fitsWhole(path))
        return false; // a cut path names another folder
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    Path relative;
    while (dirent* entry = ::readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // With prefix "a/b" the entry "c.dat" becomes "a/b/c.dat"; at the top the prefix is empty
        // and the name stands alone.
        relative.set(prefix);
        if (*prefix)
            relative.appendChar('/');
        relative.append(name);
        path.set(folder);
        path.appendChar('/');
        path.append(relative.c_str());
        if (!fitsWhole(relative) || !fitsWhole(path))
            continue; // cut, it would stand for another entry (or this folder, without end)
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue; // links are not followed out of the tree
        // The pattern sees the bare name, not the relative path, so one for "*.dat" finds such
        // files at any depth.
        bool matches = pattern.test(name) != 0;
        bool folderEntry = S_ISDIR(info.st_mode);
        uint8_t wanted = folderEntry ? Item::kModeDirectories : Item::kModeFiles;
        // The list may already hold this name from the other tree; it is then not added again.
        if ((flags & wanted) && matches && !kqStringListContains(list, relative.c_str()))
            list->append(kqStringRef(relative.c_str()));
        // Folders are entered whether or not their names match: "*.dat" has to find "a/b.dat"
        // although "a" does not fit.
        if (folderEntry && (flags & Item::kModeRecurse))
            pending->append(kqStringRef(relative.c_str()));
    }
    ::closedir(dir);
    return true;
}

bool kqOsxStorageDevice::listTree(const char* folder, kqRegularExpression& pattern, uint8_t flags,
                                  kqStringRefList* list)
{
    // Folders still to list wait on a list of their own rather than on the stack: a deep
    // tree must not take the thread's stack with it.
    kqStringRefList* pending = kqStringRefList::instantiateFromPool(nullptr);
    if (!pending)
        return false;
    // The result tells whether the top folder opened; a folder further down that cannot be opened
    // is passed over.
    bool opened = listOne(folder, "", pattern, flags, list, pending);
    while (pending->getCount() > 0)
    {
        // Taken from the end, so the newest folder is listed first. The name is held in next
        // because listOne needs it after its entry is gone.
        kqStringRef next = (*pending)[pending->getCount() - 1];
        pending->remove(pending->getCount() - 1);
        if (!next.isNull())
            listOne(folder, next.c_str(), pattern, flags, list, pending);
    }
    pending->release();
    return opened;
}

kqResult kqOsxStorageDevice::listFolder(Item* item)
{
    auto* list = static_cast<kqStringRefList*>(item->_buffer);
    if (!list || list->getCount() == 0)
        return failWith(item, Item::kStatusBadParam);
    // The pattern comes off the list; the list then takes the names.
    kqStringRef patternName = (*list)[list->getCount() - 1];
    // Removed before the listing starts, or the pattern would be returned among the names and
    // could hide an entry of the same name.
    list->remove(list->getCount() - 1);
    char expression[kExpressionCapacity];
    wildcardToRegularExpression(patternName.isNull() ? "*" : patternName.c_str(), expression,
                                int(sizeof expression));
    if (std::strlen(expression) >= sizeof expression - 1)
        return failWith(item, Item::kStatusBadParam); // cut: it would match other names
    kqRegularExpression* pattern = kqRegularExpression::instantiateFromPool(nullptr);
    if (!pattern)
        return failWith(item, Item::kStatusOutOfMemory);
    if (!pattern->compile(expression))
    {
        pattern->release();
        return failWith(item, Item::kStatusBadParam);
    }
    Path own(item->_path.c_str());
    // listOne adds its own slash, so "/app/data//" becomes "/app/data"; a path of a single "/" is
    // kept.
    while (own.getLength() > 1 && own.c_str()[own.getLength() - 1] == '/')
        own.resize(own.getLength() - 1, 0);
    WritePath writePath(_writePathPool);
    if (!writePath.made())
    {
        pattern->release();
        return failWith(item, Item::kStatusOutOfMemory);
    }
    // Kept as a flag rather than returned at once, so the pattern is released in one place and the
    // status can tell a refused path from a folder that did not open.
    bool safe = getWritePath(own.c_str(), writePath) == kSuccess;
    bool ownOpened = false, writtenOpened = false;
    if (safe)
    {
        // Files the engine wrote live in the write tree: both trees make the folder.
        ownOpened = listTree(own.c_str(), *pattern, item->_flags, list);
        writtenOpened = listTree(writePath.c_str(), *pattern, item->_flags, list);
    }
    pattern->release();
    // One tree is enough: a folder that exists just in the write tree is listed without error.
    if (!ownOpened && !writtenOpened)
        return failWith(item, safe ? Item::kStatusGeneralError : Item::kStatusInvalidPath);
    return complete(item);
}

} // namespace Vyx::Core
