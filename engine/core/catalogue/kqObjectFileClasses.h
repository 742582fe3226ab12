#pragma once
// The reflected classes of savers, archives and the platform object-file loader: their
// members as their registration rows describe them. What they do belongs to the file and
// object-file layers, which build on these declarations.
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

class kqObjectDirectory;
class kqReferenceResolverContext;
class kqReferenceResolverSet;

// The meta object of every saver class: it knows the class's one saver instance.
class kqObjectSaverMetaObject : public kqMetaObject
{
    KQ_DECLARE_CLASS(kqObjectSaverMetaObject, kqMetaObject)
    kqObjectSaverMetaObject() = default;
    kqObject* _saver;
};

// The savers by the extension each writes (string keys, counted saver values).
KQ_DECLARE_HASH_TABLE(kqObjectSaverTable, kqStringRef, kqTRef<kqObject>)

// The meta object of every loader class: it knows the class's one loader instance.
class kqObjectLoaderMetaObject : public kqMetaObject
{
    KQ_DECLARE_CLASS(kqObjectLoaderMetaObject, kqMetaObject)
    kqObjectLoaderMetaObject() = default;
    kqObject* _loader;
};

// The loaders by extension; sniffed extensions join it as files are recognised.
KQ_DECLARE_HASH_TABLE(kqObjectLoaderTable, kqStringRef, kqTRef<kqObject>)

enum class kqKQZLoaderState : int32_t
{
    kStateIdle = 0,
    kStateOpening = 1,
    kStateOpened = 2,
    kStateReadingFixedHeader = 3,
    kStateReadFixedHeader = 4,
    kStateReadingSections = 5,
    kStateReadSections = 6,
    kStateFinished = 7,
    kStateFailed = 8,
};

// The fixed header of a platform object file: 2048 bytes.
struct alignas(4) kqKQZFixedHeader
{
    uint8_t bytes[2048];
};

// Loads a platform object file.
class kqKQZLoader : public kqObject
{
    KQ_DECLARE_CLASS(kqKQZLoader, kqObject)
    kqKQZLoader() = default;
    // Loading itself lives with the object files (kqKQZLoader.cpp).
    void userRelease() override;
    kqResult read(const char* fileName, kqObjectDirectory* directory, bool blocking, kqMemoryPool* loadingPool);
    // One pass of the state machine: 0 while loading or finished, 1 once failed.
    kqResult updateRead(bool blocking);
    bool isDone() const { return _state == kqKQZLoaderState::kStateFinished || _state == kqKQZLoaderState::kStateFailed; }
    const char* getLastError() const { return _error; }
    kqStringRef _fileName;
    bool _rootAllObjects;
    void* _header;
    kqKQZFixedHeader _fixedHeader;
    kqUnsignedIntList* _vtableList;
    kqStringRefList* _stringList;
    kqVectorValue _externalList;
    kqHandleMemoryList* _memoryHandleList;
    kqObjectList* _namedExternalList;
    kqMemoryList* _loadedData;
    kqRawRefList* _loadedPointers;
    kqNonRefCountedObjectList* _loadedPools;
    kqObjectList* _root;
    kqNameList* _names;
    kqKQZLoaderState _state;
    kqFileDescriptor* _file;
    kqFileWorkItem* _fileWorkItem;
    kqFileWorkItemList* _workItemSections;
    kqObjectDirectory* _output;
    kqMemoryPool* _loadingPool;
    void* _typeNames;
    kqStringRef _memPoolSuffix;
    bool _debugObjects;
    kqNonRefCountedObjectList* _debugObjectList;
    kqReferenceResolverSet* _referenceResolverSet;
    kqReferenceResolverSet* _globalReferenceResolverSet;
    kqReferenceResolverContext* _resolverContext;
    kqVectorValue _dependencies; // of kqObjectDirectory
    kqObjectDirectory* _objectDirectory;
    bool _discardObjectNames;

private:
    struct Work;
    friend struct Work;
    kqResult fail(const char* format, ...) KQ_PRINTF_FORMAT(2, 3);
    kqResult startSectionReads(bool blocking);
    kqResult fixUp();
    bool finish();
    bool rootNamed() const; // the root has names to keep
    void cleanUp();
    uint32_t _headerSize;
    char _error[160];
};

} // namespace Vyx::Core
