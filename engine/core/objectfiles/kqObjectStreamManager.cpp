// The registry of loaded object directories by name and by path.
#include "engine/core/objectfiles/kqObjectStreamManager.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>
#include <strings.h>

#include "engine/core/files/kqFilePath.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{
// Set at the end of the manager's set-up and cleared in userRelease(), so that code can ask for
// the manager without creating one.
std::atomic<kqObjectStreamManager*> sCurrent{nullptr};
} // namespace

KQ_IMPLEMENT_CLASS(kqObjectStreamManager)
KQ_FIELDS(kqObjectStreamManager)
{
    KQ_FIELD(_directories).construct(true).reconstruct(true);
    KQ_FIELD(_directoryPaths).construct(true).reconstruct(true);
    KQ_FIELD(_pending).construct(true).reconstruct(true);
}

kqObjectStreamManager* kqObjectStreamManager::getInstance()
{
    return kqTSingleton<kqObjectStreamManager>::getInstance();
}

kqObjectStreamManager* kqObjectStreamManager::getInstanceIfCreated()
{
    // The acquire pairs with the release store in userInstantiate(): a thread that sees the
    // pointer also sees the tables activated before it was stored.
    return sCurrent.load(std::memory_order_acquire);
}

void kqObjectStreamManager::userInstantiate(bool)
{
    activateTables();
    sCurrent.store(this, std::memory_order_release);
    kqTSingleton<kqObjectStreamManager>::attach(this);
}

void kqObjectStreamManager::userRelease()
{
    // Every load it still counts holds one reference on its directory: given back now, or
    // the directories loaded and never removed (a file's dependencies) outlive the manager.
    std::vector<kqObjectDirectory*> held;
    // A directory can sit in both tables, or under several keys of one, so the search in held
    // keeps it from being listed twice. Directories with no counted load are passed over, as the
    // manager has no reference to give back for them.
    auto collect = [&held](auto* table)
    {
        for (uint32_t i = 0; table && i < table->getCapacity(); ++i)
            if (table->isValid(i))
                if (auto* d = static_cast<kqObjectDirectory*>(table->valueAt(i));
                    d && d->_loadCount > 0 && std::find(held.begin(), held.end(), d) == held.end())
                    held.push_back(d);
    };
    collect(_directories);
    collect(_directoryPaths);
    // Held while the loads go back: a directory that goes gives back its own dependencies'
    // loads, which may be the next ones here.
    for (kqObjectDirectory* d : held)
        d->addRef();
    for (kqObjectDirectory* d : held)
    {
        // Handles are unbound while the directory still has its objects, because unbinding walks
        // its object list.
        unbindDirectoryHandles(d);
        dropKeys(d);
        // The count is zeroed before the first release. A remove() reached from one of these
        // releases then finds 0 and returns instead of giving the same load back twice. With a
        // count of 3 the loop releases three times.
        for (int32_t n = std::exchange(d->_loadCount, 0); n > 0; --n)
            d->release();
    }
    for (kqObjectDirectory* d : held)
        d->release();
    kqTSingleton<kqObjectStreamManager>::detach(this);
    // The pointer is cleared only if it still names this manager, so one that has been published
    // since stays in place.
    kqObjectStreamManager* expected = this;
    sCurrent.compare_exchange_strong(expected, nullptr);
}

namespace
{
constexpr uint32_t kTableCapacity = 100;

template <class Table> bool activate(Table* table)
{
    // A table that already has a capacity is left as it is, which makes repeated calls cheap. A
    // null table or a failed activation gives false.
    return table && (table->getCapacity() > 0 || table->activate(kTableCapacity) == kSuccess);
}

// Every key whose value is the directory leaves the table (keys first, as removal moves slots).
template <class Table> void dropValue(Table* table, kqObjectDirectory* directory)
{
    if (!table)
        return;
    // The scan starts again from slot 0 after each removal and ends with a pass that finds
    // nothing. A directory under two keys takes three passes.
    bool found = true;
    while (found)
    {
        found = false;
        for (uint32_t i = 0; i < table->getCapacity(); ++i)
            if (table->isValid(i) && table->valueAt(i) == directory)
            {
                // The key is copied out, so remove() is not handed a reference into the slot it is
                // emptying.
                auto key = table->keyAt(i);
                table->remove(key);
                found = true;
                break;
            }
    }
}
} // namespace

bool kqObjectStreamManager::activateTables()
{
    return activate(_directories) && activate(_directoryPaths);
}

void kqObjectStreamManager::enterKeys(const kqName& name, const kqStringRef& path, kqObjectDirectory* directory)
{
    // Without working tables the directory is simply not entered, and no error reaches the caller.
    // A null path leaves it findable by name only.
    if (!activateTables())
        return;
    _directories->insert(name, directory);
    if (!path.isNull())
        _directoryPaths->insert(path, directory);
}

kqName kqObjectStreamManager::getNameFromPath(const char* path)
{
    char stem[256];
    // Folders and extension do not count: "a/tree.kqb" and "b/tree.kqx" both give "tree". A stem
    // too long for the buffer is cut, so long names that differ only after the cut share a key.
    kqFileStem(path ? path : "", stem, sizeof(stem));
    return kqName(stem);
}

kqStringRef kqObjectStreamManager::getRegistryPath(const char* path)
{
    kqFilePath* parsed = kqFilePath::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    // Stays null when the path is null or cannot be parsed. byPath() finds nothing for a null
    // path, and load() refuses to make a new directory for one.
    kqStringRef result;
    if (parsed && path && parsed->setPath(path) == kSuccess)
        result = parsed->getFullPath();
    kqReleaseObject(parsed);
    return result;
}

// The table keys by hash; the texts, when both are known, must agree as well, so two names
// of one hash never share a directory.
kqObjectDirectory* kqObjectStreamManager::byName(const kqName& name) const
{
    kqObject** slot = _directories ? _directories->find(name) : nullptr;
    if (!slot)
        return nullptr;
    auto* directory = static_cast<kqObjectDirectory*>(*slot);
    const kqName& held = directory->_name;
    // Case is ignored, so "Tree" finds "tree". If either name lacks its text, the hash alone
    // decides.
    if (held.hasText() && name.hasText() && strcasecmp(held.getText(), name.getText()) != 0)
        return nullptr;
    return directory;
}

kqObjectDirectory* kqObjectStreamManager::byPath(const kqStringRef& path) const
{
    kqObject** slot = !path.isNull() && _directoryPaths ? _directoryPaths->find(path) : nullptr;
    return slot ? static_cast<kqObjectDirectory*>(*slot) : nullptr;
}

void kqObjectStreamManager::finishLoad(kqObjectDirectory* directory)
{
    // A loader still set on the directory means an asynchronous load is running. The directory
    // waits in _pending, entered once, and updatePending() binds its handles when the load ends;
    // otherwise they are bound at once.
    if (directory->_loader)
    {
        if (_pending && _pending->find(directory) < 0)
            _pending->append(directory);
    }
    else
        bindDirectoryHandles(directory);
}

kqObjectDirectory* kqObjectStreamManager::load(const char* path, const char* name, kqBlockingType blocking,
                                               const kqObjectFileOptions* options, bool count, bool check)
{
    if (!path)
        return nullptr;
    // The name given by the caller wins over the file's stem, so one file can be registered under
    // a name unrelated to its path.
    kqName key(name ? name : getNameFromPath(path).getText());
    kqObjectDirectory* result = byName(key);
    if (result && check)
    {
        kqStringRef registry = getRegistryPath(path);
        kqObjectDirectory* owner = byPath(registry);
        // The name is known, and the path decides what happens. If it belongs to the same
        // directory, that one is reused; if it belongs to another, the load is refused; if no
        // directory has it, the file is read into the existing directory with its contents kept.
        if (owner && owner != result)
            return nullptr;
        if (!owner)
        {
            if (kqObjectDirectory::read(result, path, blocking, options, true) != kSuccess)
                return nullptr;
            finishLoad(result);
        }
    }
    if (result)
        result->addRef();
    else
    {
        kqStringRef registry = getRegistryPath(path);
        // A file already registered under a different name is refused here, before anything is
        // made.
        if (registry.isNull() || byPath(registry))
            return nullptr;
        // byName() found nothing, yet the key is taken: two different texts share one hash.
        // Entering the new directory would mix the two up, so the load stops with an error.
        if (_directories && _directories->find(key))
        {
            kqReportHandler::reportError("object files: the name '%s' has the key of another loaded directory",
                                         key.getText() ? key.getText() : "");
            return nullptr;
        }
        kqMemoryPool* pool = options && options->pool ? options->pool : getMemoryPool();
        result = kqObjectDirectory::instantiateFromPool(pool);
        if (!result)
            return nullptr;
        result->_name = key;
        result->_path = registry;
        // Entered before the read, so that a file which refers to itself, directly or through
        // others, meets this directory instead of starting a second load of it.
        enterKeys(key, registry, result);
        if (kqObjectDirectory::read(result, path, blocking, options, false) != kSuccess)
        {
            // The keys go before the reference does, so no lookup can return a directory whose
            // read failed.
            dropKeys(result);
            result->release();
            return nullptr;
        }
        finishLoad(result);
    }
    // The caller has one reference in either case. A counted load adds a second one, which belongs
    // to the load and is given back by remove() or when the manager is released.
    if (count)
    {
        ++result->_loadCount;
        result->addRef();
    }
    return result;
}

kqObjectDirectory* kqObjectStreamManager::loadPath(const char* path, kqBlockingType blocking,
                                                   const kqObjectFileOptions* options, bool count)
{
    return load(path, nullptr, blocking, options, count, true);
}

kqObjectDirectory* kqObjectStreamManager::reload(const char* path, const char* name, kqBlockingType blocking,
                                                 const kqObjectFileOptions* options)
{
    kqName key(name ? name : getNameFromPath(path).getText());
    kqObjectDirectory* old = byName(key);
    if (!old)
        return nullptr;
    // The counted loads move from the old directory to the new one. With 2 held, the old one is
    // released twice, and the fresh one gets a count of 2 and two references besides the caller's.
    int32_t held = old->_loadCount;
    old->_loadCount = 0;
    unbindDirectoryHandles(old);
    // The old keys must be gone before load() runs, or it would find the old directory and return
    // that one. If the load then fails, the old directory stays unregistered and its loads have
    // been given back.
    dropKeys(old);
    for (int32_t i = 0; i < held; ++i)
        old->release();
    kqObjectDirectory* fresh = load(path, name, blocking, options, false, true);
    if (fresh)
    {
        fresh->_loadCount = held;
        for (int32_t i = 0; i < held; ++i)
            fresh->addRef();
    }
    return fresh;
}

kqObjectDirectory* kqObjectStreamManager::reloadPath(const char* path, kqBlockingType blocking,
                                                     const kqObjectFileOptions* options)
{
    return reload(path, nullptr, blocking, options);
}

void kqObjectStreamManager::dropKeys(kqObjectDirectory* directory)
{
    dropValue(_directories, directory);
    dropValue(_directoryPaths, directory);
    // A directory still loading also leaves the waiting list, so updatePending() no longer steps
    // it.
    int32_t at = _pending ? _pending->find(directory) : -1;
    if (at >= 0)
        _pending->remove(at);
}

void kqObjectStreamManager::unregisterDirectory(kqObjectDirectory* directory)
{
    // By value: a directory entered by hand may carry neither of its keys itself.
    dropValue(_directories, directory);
    dropValue(_directoryPaths, directory);
}

void kqObjectStreamManager::remove(kqObjectDirectory* directory)
{
    if (!directory)
        return;
    // Only the last load, or a directory that never had a counted one, takes the keys and handles
    // away. With a count of 2, the first remove() just lowers it to 1 and the second unregisters
    // the directory.
    if (directory->_loadCount <= 1 && byName(directory->_name) == directory)
    {
        unbindDirectoryHandles(directory);
        dropKeys(directory);
    }
    if (directory->_loadCount < 1)
        return;
    // The count is lowered first, because the release may end the directory and it must not be
    // touched afterwards.
    --directory->_loadCount;
    directory->release();
}

kqResult kqObjectStreamManager::removeName(const char* name)
{
    kqObjectDirectory* d = name ? byName(kqName(name)) : nullptr;
    if (!d)
        return kFailure;
    remove(d);
    return kSuccess;
}

kqResult kqObjectStreamManager::removePath(const char* path)
{
    kqObjectDirectory* d = byPath(getRegistryPath(path));
    if (!d)
        return kFailure;
    remove(d);
    return kSuccess;
}

kqObjectDirectory* kqObjectStreamManager::findName(const char* name)
{
    kqObjectDirectory* d = name ? byName(kqName(name)) : nullptr;
    // The caller receives a reference of its own and has to release it; no load is counted for it.
    kqAddRefObject(d);
    return d;
}

kqObjectDirectory* kqObjectStreamManager::findPath(const char* path)
{
    kqObjectDirectory* d = byPath(getRegistryPath(path));
    kqAddRefObject(d);
    return d;
}

bool kqObjectStreamManager::isLoaded(const char* path)
{
    kqObjectDirectory* d = byPath(getRegistryPath(path));
    // A directory whose asynchronous load is still running is registered but does not yet count as
    // loaded.
    return d && !d->_loader;
}

void kqObjectStreamManager::registerDirectory(const char* path, const char* name,
                                              kqObjectDirectory* directory)
{
    if (!directory)
        return;
    kqName key(name ? name : getNameFromPath(path).getText());
    // No load is counted for a directory entered this way, so a later remove() can take its keys
    // but releases nothing. The keys come from the arguments, not from the directory's own name
    // and path.
    enterKeys(key, getRegistryPath(path), directory);
    finishLoad(directory);
}

void kqObjectStreamManager::updatePending()
{
    // Runs from the end, since removing an entry moves the later ones down and a forward walk
    // would skip one. Without a list the index starts at -1 and nothing is done.
    for (int32_t i = _pending ? _pending->_count - 1 : -1; i >= 0; --i)
    {
        kqObjectDirectory* d = (*_pending)[i];
        // Through the directory: a step marks the directory being filled and names its file.
        bool finished = !d->_loader || kqObjectDirectory::updateRead(d, kNonBlocking) == kFailure || !d->_loader;
        // A load is over when its loader is already gone, when the step fails, or when the step
        // clears the loader. A failed load also leaves the list, and whatever objects it did
        // deliver still get handles.
        if (!finished)
            continue;
        bindDirectoryHandles(d);
        _pending->remove(i);
    }
}

void kqObjectStreamManager::bindDirectoryHandles(kqObjectDirectory* directory)
{
    kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent();
    if (!handles || !directory)
        return;
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
    {
        kqObject* object = directory->getObject(i);
        if (!object)
            continue;
        const kqName& entry = directory->getObjectName(i);
        // A named object gets a handle made of the directory's name and its own, so "leaf" in
        // "tree" is found by that pair. An object whose name hash is 0 has nothing to be found by
        // and gets a runtime handle instead.
        if (entry._hash != 0)
            handles->add(object, kqHandleName(directory->_name, entry), false);
        else
            handles->createRuntimeHandle(object);
    }
}

void kqObjectStreamManager::unbindDirectoryHandles(kqObjectDirectory* directory)
{
    kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent();
    if (!handles || !directory)
        return;
    // Goes by object rather than by name, so named and runtime handles are treated alike. Callers
    // run it before they release the directory's loads, while the objects are still listed.
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        if (kqObject* object = directory->getObject(i))
            handles->unbindObject(object);
}

} // namespace Vyx::Core
