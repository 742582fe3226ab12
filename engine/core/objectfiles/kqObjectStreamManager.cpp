// The registry of loaded object directories by name and by path.
#include "engine/core/objectfiles/kqObjectStreamManager.h"

#include <atomic>
#include <strings.h>

#include "engine/core/files/kqFilePath.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqObjectHandleManager.h"

namespace Vyx::Core
{

namespace
{
std::atomic<kqObjectStreamManager*> sCurrent{nullptr};
} // namespace

KQ_IMPLEMENT_CLASS(kqObjectStreamManager)
KQ_NO_FIELDS(kqObjectStreamManager)

kqObjectStreamManager* kqObjectStreamManager::getInstance()
{
    return kqTSingleton<kqObjectStreamManager>::getInstance();
}

kqObjectStreamManager* kqObjectStreamManager::getInstanceIfCreated()
{
    return sCurrent.load(std::memory_order_acquire);
}

void kqObjectStreamManager::userInstantiate(bool)
{
    sCurrent.store(this, std::memory_order_release);
    kqTSingleton<kqObjectStreamManager>::attach(this);
}

void kqObjectStreamManager::userRelease()
{
    kqTSingleton<kqObjectStreamManager>::detach(this);
    kqObjectStreamManager* expected = this;
    sCurrent.compare_exchange_strong(expected, nullptr);
}

void kqObjectStreamManager::userDeallocateFields()
{
    _pending.clear();
    _directories.setCount(0);
    _directoryPaths.setCount(0);
}

kqName kqObjectStreamManager::getNameFromPath(const char* path)
{
    char stem[256];
    kqFileStem(path ? path : "", stem, sizeof(stem));
    return kqName(stem);
}

kqStringRef kqObjectStreamManager::getRegistryPath(const char* path)
{
    kqFilePath* parsed = kqFilePath::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    kqStringRef result;
    if (parsed && path && parsed->setPath(path) == kSuccess)
        result = parsed->getFullPath();
    kqReleaseObject(parsed);
    return result;
}

kqObjectDirectory* kqObjectStreamManager::byName(const kqName& name) const
{
    for (const NameEntry& e : _directories)
        if (e.name == name &&
            (!e.name.hasText() || !name.hasText() || strcasecmp(e.name.getText(), name.getText()) == 0))
            return e.directory;
    return nullptr;
}

kqObjectDirectory* kqObjectStreamManager::byPath(const kqStringRef& path) const
{
    for (const PathEntry& e : _directoryPaths)
        if (!path.isNull() && e.path == path)
            return e.directory;
    return nullptr;
}

void kqObjectStreamManager::finishLoad(kqObjectDirectory* directory)
{
    if (directory->_loader)
    {
        if (_pending.find(directory) < 0)
            _pending.append(directory);
    }
    else
        bindDirectoryHandles(directory);
}

kqObjectDirectory* kqObjectStreamManager::load(const char* path, const char* name, kqBlockingType blocking,
                                               const kqObjectFileOptions* options, bool count, bool check)
{
    if (!path)
        return nullptr;
    kqName key(name ? name : getNameFromPath(path).getText());
    kqObjectDirectory* result = byName(key);
    if (result && check)
    {
        kqStringRef registry = getRegistryPath(path);
        kqObjectDirectory* owner = byPath(registry);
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
        if (registry.isNull() || byPath(registry))
            return nullptr;
        kqMemoryPool* pool = options && options->pool ? options->pool : getMemoryPool();
        result = kqObjectDirectory::instantiateFromPool(pool);
        if (!result)
            return nullptr;
        result->_name = key;
        result->_path = registry;
        _directories.append(NameEntry{key, result});
        _directoryPaths.append(PathEntry{registry, result});
        if (kqObjectDirectory::read(result, path, blocking, options, false) != kSuccess)
        {
            dropKeys(result);
            result->release();
            return nullptr;
        }
        finishLoad(result);
    }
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
    int32_t held = old->_loadCount;
    old->_loadCount = 0;
    unbindDirectoryHandles(old);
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
    for (int32_t i = _directories._count - 1; i >= 0; --i)
        if (_directories[i].directory == directory)
            _directories.remove(i, 1, int32_t(sizeof(NameEntry)));
    for (int32_t i = _directoryPaths._count - 1; i >= 0; --i)
        if (_directoryPaths[i].directory == directory)
            _directoryPaths.remove(i, 1, int32_t(sizeof(PathEntry)));
    int32_t at = _pending.find(directory);
    if (at >= 0)
        _pending.remove(at);
}

void kqObjectStreamManager::unregisterDirectory(kqObjectDirectory* directory)
{
    if (byName(directory->_name) != directory)
        return;
    for (int32_t i = _directories._count - 1; i >= 0; --i)
        if (_directories[i].directory == directory)
            _directories.remove(i, 1, int32_t(sizeof(NameEntry)));
    for (int32_t i = _directoryPaths._count - 1; i >= 0; --i)
        if (_directoryPaths[i].directory == directory)
            _directoryPaths.remove(i, 1, int32_t(sizeof(PathEntry)));
}

void kqObjectStreamManager::remove(kqObjectDirectory* directory)
{
    if (!directory)
        return;
    if (directory->_loadCount <= 1 && byName(directory->_name) == directory)
    {
        unbindDirectoryHandles(directory);
        dropKeys(directory);
    }
    if (directory->_loadCount < 1)
        return;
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
    return d && !d->_loader;
}

void kqObjectStreamManager::registerDirectory(const char* path, const char* name,
                                              kqObjectDirectory* directory)
{
    if (!directory)
        return;
    kqName key(name ? name : getNameFromPath(path).getText());
    _directories.append(NameEntry{key, directory});
    kqStringRef registry = getRegistryPath(path);
    if (!registry.isNull())
        _directoryPaths.append(PathEntry{registry, directory});
    finishLoad(directory);
}

void kqObjectStreamManager::updatePending()
{
    for (int32_t i = _pending._count - 1; i >= 0; --i)
    {
        kqObjectDirectory* d = _pending[i];
        bool finished = !d->_loader || d->_loader->updateRead(d, kNonBlocking) == kFailure || !d->_loader;
        if (!finished)
            continue;
        bindDirectoryHandles(d);
        _pending.remove(i);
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
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        if (kqObject* object = directory->getObject(i))
            handles->unbindObject(object);
}

} // namespace Vyx::Core
