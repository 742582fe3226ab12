// The XML object file: the file object (its fields, the state one read or write starts
// from, its failures) and its loader and saver. Reading, the checks of what a file may make
// and set, writing and dependencies have files of their own.
#include "engine/core/objectfiles/kqKQXFile.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

bool kqKQXFile::_useLegacyLoadingMethod = false;

namespace
{
std::atomic<kqRegistry*> sRegistry{nullptr};
} // namespace

void kqSetObjectFileRegistry(kqRegistry* registry)
{
    sRegistry.store(registry, std::memory_order_release);
}

kqRegistry* kqGetObjectFileRegistry()
{
    return sRegistry.load(std::memory_order_acquire);
}

KQ_IMPLEMENT_CLASS(kqKQXFile)
KQ_FIELDS(kqKQXFile)
{
    r.ensure(&kqHandleMemoryList::getClassMetaSafe);
    // Borrowed with a reference: resets and copies let go of or share the pool and the
    // sets, never reset or clone them (the sets are the caller's and the process's).
    KQ_FIELD(_targetMemoryPool).reset(kResetByReference).deepCopy(kCopyByReference);
    KQ_FIELD(_fileName);
    KQ_FIELD(_kqxName);
    // The file's own parse state: a reset makes a fresh document and copies keep their own.
    KQ_OWNED(_document).reset(kResetByReference).copy(kCopyByNoCopy);
    KQ_OWNED(_objectList);
    KQ_OWNED(_nameList);
    KQ_OWNED(_ownedObjectList);
    KQ_OWNED(_nameIndexHash);
    KQ_OWNED(_unresolvedReferences);
    KQ_OWNED(_unresolvedBinaries);
    KQ_FIELD(_binaryBlockIndex);
    KQ_OWNED(_deferredBinaries);
    KQ_FIELD(_rootAllObjects);
    KQ_FIELD(_referenceResolverSet).reset(kResetByReference).deepCopy(kCopyByReference);
    KQ_FIELD(_globalReferenceResolverSet).reset(kResetByReference).deepCopy(kCopyByReference);
    KQ_OWNED(_resolverContext);
    KQ_STATIC_FIELD("_useLegacyLoadingMethod", kqBoolMetaField, &kqKQXFile::_useLegacyLoadingMethod);
    KQ_FIELD(_ignoreUnknownTypes);
    KQ_FIELD(_dependencies).target<kqObjectDirectory>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_discardObjectNames);
}

void kqKQXFile::setTargetMemoryPool(kqMemoryPool* pool)
{
    kqAddRefObject(pool);
    kqReleaseObject(_targetMemoryPool);
    _targetMemoryPool = pool;
}

void kqKQXFile::resetNameIndex(uint32_t capacity)
{
    if (!_nameIndexHash)
        return;
    // Emptied first: a fresh activation drops held keys without letting their texts go.
    _nameIndexHash->reset();
    _nameIndexHash->activate(capacity);
}

bool kqKQXFile::lookupNameIndex(const char* name, int32_t& index) const
{
    return name && _nameIndexHash && _nameIndexHash->getCapacity() > 0 &&
           _nameIndexHash->lookup(kqStringRef(name), index);
}

void kqKQXFile::userRelease()
{
    // The made objects go before the lists do, in the order the reader keeps.
    if (_objectList)
        _objectList->clear();
    if (_nameList)
        _nameList->setCount(0);
    if (_ownedObjectList)
        _ownedObjectList->clear();
    if (_unresolvedReferences)
        _unresolvedReferences->setCount(0);
    if (_unresolvedBinaries)
        _unresolvedBinaries->setCount(0);
    if (_deferredBinaries)
        _deferredBinaries->setCount(0);
    _deferredBinaryHandles.setCount(0);
    dependencies().clear();
}

kqResult kqKQXFile::fail(const char* format, ...)
{
    char what[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof(what), format, args);
    va_end(args);
    std::snprintf(_error, sizeof(_error), "%s: %s", _fileName.c_str() ? _fileName.c_str() : "(text)", what);
    kqReportHandler::reportError("kqx: %s", _error);
    return kFailure;
}

void kqKQXFile::prepare(const char* path, kqObjectDirectory* directory)
{
    if (!_targetMemoryPool)
        setTargetMemoryPool(kqObjectPoolById(kqPoolId::kDefault));
    kqExternalReferenceSystem::holdGlobalSet(_globalReferenceResolverSet);
    if (_resolverContext)
    {
        _resolverContext->setRootObjects(directory ? directory->_objectList : nullptr);
        _resolverContext->setBasePath(path);
    }
    _fileName = path;
    _error[0] = 0;
    if (!_document)
        _document = kqXmlDocument::instantiateFromPool(nullptr);
}

// ---- loader and saver ----------------------------------------------------------------------

KQ_IMPLEMENT_LOADER_CLASS(kqKQXObjectLoader)
KQ_NO_FIELDS(kqKQXObjectLoader)

bool kqKQXObjectLoader::testFileMemory(const void* bytes, uint32_t count) const
{
    return bytes && count >= 4 && strncmp(static_cast<const char*>(bytes), "<kqx", 4) == 0;
}

namespace
{
kqKQXFile* makeFile(const kqObjectFileOptions* options)
{
    kqKQXFile* file = kqKQXFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (file && options)
    {
        file->setTargetMemoryPool(options->pool);
        kqAddRefObject(options->referenceResolverSet);
        kqReleaseObject(file->_referenceResolverSet);
        file->_referenceResolverSet = options->referenceResolverSet;
        file->_rootAllObjects = options->rootAllObjects;
        file->_discardObjectNames = options->discardObjectNames;
    }
    return file;
}
} // namespace

kqResult kqKQXObjectLoader::read(kqObjectDirectory* directory, const char* fileName, kqBlockingType,
                                 const kqObjectFileOptions* options)
{
    kqKQXFile* file = makeFile(options);
    if (!file)
        return kFailure;
    kqResult result = file->read(fileName, directory);
    // The caller watches the made objects: the directory's reset reports any still held.
    if (result == kSuccess && options && options->debugObjects)
        for (kqObject* o : *file->_ownedObjectList)
            directory->watchDebugObject(o);
    file->release();
    return result;
}

KQ_IMPLEMENT_SAVER_CLASS(kqKQXObjectSaver)
KQ_NO_FIELDS(kqKQXObjectSaver)

kqResult kqKQXObjectSaver::write(kqObjectDirectory* directory, const char* fileName, int,
                                 const kqObjectFileOptions* options)
{
    kqKQXFile* file = makeFile(options);
    if (!file)
        return kFailure;
    kqResult result = file->write(fileName, directory);
    file->release();
    return result;
}

} // namespace Vyx::Core
