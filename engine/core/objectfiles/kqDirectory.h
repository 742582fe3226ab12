#pragma once
// The table of contents of an object file while it is written or read: one entry per
// object, memory block or external reference, sorted by the referenced address, with the
// file's information objects, the files it refers to, pool assignments, handle names and
// shared strings. kqResource is the registry that loads directories by name, shares them
// and unloads them with the files they depend on.
#include <atomic>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"

namespace Vyx::Core
{

class kqDirectory;
class kqResource;
class kqKQBFile;

// The class fields of entries hold their class with one reference.
inline void kqHoldClass(kqMetaObject*& slot, kqMetaObject* meta)
{
    kqAddRefObject(meta);
    kqReleaseObject(slot);
    slot = meta;
}

class kqDirEntry : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqDirEntry, kqNamedObject)
public:
    void userInstantiate(bool fromFile) override;

    virtual void setRef(void* address) { _ref = address; }
    virtual void retainListedRef(void*) {}
    virtual void releaseListedRef(void*) {}
    // The entry alike records share (this one when the file keeps no others of its kind).
    virtual kqDirEntry* findSharedEntry(kqKQBFile*) { return this; }
    virtual void retainSharedRef(void*) {}
    virtual void releaseSharedRef(void*) {}
    virtual void setMemoryPoolHandle(int32_t) {}
    virtual int32_t getMemoryPoolHandle() const { return -1; }
    // The binary file's reader and writer go through these, in this order (its codec does
    // the work: kqKQBEntryCodec). Reading: bring what the entry names into existence, find
    // what it names outside the file, read the object's record, find the block's bytes.
    // Failures are results: a file's input is checked.
    virtual kqResult readCreate(kqKQBFile*) { return kSuccess; }
    virtual kqResult readResolve(kqKQBFile*) { return kSuccess; }
    virtual kqResult readContents(kqKQBFile*) { return kSuccess; }
    virtual kqResult readData(kqKQBFile*) { return kSuccess; }
    virtual void instantiateRead() {}
    virtual void finishReadEntry() {}
    // Writing: record the object's class, count what the entry adds to the sections, then
    // write the object's record and the block's bytes.
    virtual void prepareWriteEntry(kqKQBFile*) {}
    virtual kqResult countForWrite(kqKQBFile*) { return kSuccess; }
    virtual kqResult writeContents(kqKQBFile*) { return kSuccess; }
    virtual kqResult writeData(kqKQBFile*) { return kSuccess; }
    virtual bool holdsReferences() const { return false; }
    virtual int32_t getSize() const { return 0; }
    virtual void clearRef() { setRef(nullptr); }
    virtual void dumpEntry() const;

    int32_t _index;
    void* _ref;
};

class kqObjectDirEntry : public kqDirEntry
{
    KQ_DECLARE_CLASS(kqObjectDirEntry, kqDirEntry)
public:
    void userRelease() override { clearRef(); }
    void setRef(void* address) override;
    void retainListedRef(void* address) override { kqAddRefObject(static_cast<kqObject*>(address)); }
    void releaseListedRef(void* address) override { kqReleaseObject(static_cast<kqObject*>(address)); }
    kqDirEntry* findSharedEntry(kqKQBFile* file) override;
    void retainSharedRef(void* address) override { kqAddRefObject(static_cast<kqObject*>(address)); }
    void releaseSharedRef(void* address) override { kqReleaseObject(static_cast<kqObject*>(address)); }
    kqResult readCreate(kqKQBFile* file) override;
    kqResult readContents(kqKQBFile* file) override;
    void prepareWriteEntry(kqKQBFile* file) override;
    kqResult countForWrite(kqKQBFile* file) override;
    kqResult writeContents(kqKQBFile* file) override;
    void instantiateRead() override;
    void finishReadEntry() override;
    void setMemoryPoolHandle(int32_t handle) override { _memoryPoolHandle = handle; }
    int32_t getMemoryPoolHandle() const override { return _memoryPoolHandle; }
    int32_t getSize() const override { return _typeMeta ? _typeMeta->_sizeofSize : 0; }
    void dumpEntry() const override;
    void setTypeMeta(kqMetaObject* meta) { kqHoldClass(_typeMeta, meta); }
    kqObject* getObject() const { return static_cast<kqObject*>(_ref); }

    kqMetaObject* _typeMeta;
    int32_t _majorVersion;
    int32_t _minorVersion;
    int32_t _typeMetaIndex;
    int32_t _memoryPoolHandle;
};

class kqMemoryDirEntry : public kqDirEntry
{
    KQ_DECLARE_CLASS(kqMemoryDirEntry, kqDirEntry)
public:
    void setMemoryPoolHandle(int32_t handle) override { _memoryPoolHandle = handle; }
    int32_t getMemoryPoolHandle() const override { return _memoryPoolHandle; }
    bool holdsReferences() const override;
    kqDirEntry* findSharedEntry(kqKQBFile* file) override;
    kqResult readData(kqKQBFile* file) override;
    kqResult countForWrite(kqKQBFile* file) override;
    kqResult writeData(kqKQBFile* file) override;
    int32_t getSize() const override { return _memSize; }
    void dumpEntry() const override;
    // Also records the position of the kind among the shared field kinds.
    void setMemType(kqMetaField* kind);

    int32_t _memSize;
    int32_t _memTypeSize;
    kqMetaField* _memType;
    int32_t _memTypeIndex;
    bool _refCounted;
    int32_t _alignment;
    int32_t _memoryPoolHandle;
};

// What the external entry kinds share (C++ only; their registered parent is kqDirEntry):
// _ref is another file's object, held with one reference, or a memory block of it, which
// has no header and is referenced without counting.
class kqExternalEntryBase : public kqDirEntry
{
public:
    explicit kqExternalEntryBase(kqRawInit r) : kqDirEntry(r) {}
    void userRelease() override { clearRef(); }
    void setRef(void* address) override;
    void setBlockRef(void* block);
    // Finds the object the entry names outside the file.
    kqResult readResolve(kqKQBFile* file) override;
    bool refersToBlock() const { return _refIsBlock; }
    kqObject* getObject() const { return _refIsBlock ? nullptr : static_cast<kqObject*>(_ref); }

private:
    bool _refIsBlock; // not a field: what _ref holds follows from the entry it was resolved to
};

class kqExternalDirEntry : public kqExternalEntryBase
{
    KQ_DECLARE_CLASS_OVER(kqExternalDirEntry, kqExternalEntryBase, kqDirEntry)
public:
    void setDirectoryName(const char* text) { _directoryName = text; }
    // Finds the object the entry names: among the registry's directories, then in the file
    // _directoryName (under _externalFilePath), then through the caller's function.
    typedef bool (*LoadFunction)(kqExternalDirEntry* entry);
    virtual bool load(LoadFunction userLoad);
    virtual bool loadFromFile();
    // The other file's object is found when the entry is made, as the format orders it.
    kqResult readCreate(kqKQBFile* file) override;
    kqResult readResolve(kqKQBFile*) override { return kSuccess; }

    kqStringRef _directoryName;
    kqStringRef _entryName;
    int32_t _entryIndex;
    kqStringRef _externalFilePath;
};

// An object named by a handle name outside the file.
class kqExternalObjectEntry : public kqExternalEntryBase
{
    KQ_DECLARE_CLASS_OVER(kqExternalObjectEntry, kqExternalEntryBase, kqDirEntry)
public:
    kqStringRef _resolveNamespace;
    kqStringRef _resolveName;
};

// An object got from a named information object of another directory by a key.
class kqExternalInfoEntry : public kqExternalEntryBase
{
    KQ_DECLARE_CLASS_OVER(kqExternalInfoEntry, kqExternalEntryBase, kqDirEntry)
public:
    kqStringRef _key;
    int32_t _directoryIndex;
    kqStringRef _infoName;
};

// The entry at a position of another directory of the same set of files.
class kqExternalIndexedEntry : public kqExternalEntryBase
{
    KQ_DECLARE_CLASS_OVER(kqExternalIndexedEntry, kqExternalEntryBase, kqDirEntry)
public:
    int32_t _directoryIndex;
    int32_t _entryIndex;
    kqMetaObject* _entryType;
    int32_t _entryTypeIndex;
    kqMetaObject* _objectType;
    int32_t _objectTypeIndex;
};

// Information objects of a file; each is a resolver of its own namespace.
class kqInfo : public kqReferenceResolver
{
    KQ_DECLARE_CLASS(kqInfo, kqReferenceResolver)
public:
    // The object stored under a key; null by default.
    virtual kqObject* getObjectForKey(const char* key);

    kqDirectory* _directory; // not held
    bool _resolveState;
};

KQ_DECLARE_OBJECT_LIST(kqInfoList, kqInfo)

class kqDirectoryList;

// The entries are the list's elements, in ascending order of the address each refers to.
class kqDirectory : public kqTObjectList<kqDirEntry>
{
    KQ_DECLARE_CLASS_OVER(kqDirectory, kqTObjectList<kqDirEntry>, kqObjectList)
public:
    kqMetaObject* getElementType() const override { return kqDirEntry::_classMeta.load(); }
    void userReset(bool full) override;
    void userRelease() override;

    int32_t getEntryCount() const { return _count; }
    // Position where an address stands or would be inserted (unsigned address order).
    int32_t findEntryIndex(const void* address) const;
    kqDirEntry* findEntryForObject(const void* address) const;
    bool hasEntryFor(const void* address) const { return findEntryForObject(address) != nullptr; }
    kqDirEntry* getEntry(int32_t position) const;
    void* getRef(int32_t position) const;
    void setRef(int32_t position, void* address, int32_t alignment);
    kqDirEntry* getEntryByName(const char* name) const;
    kqDirEntry* getEntryByRef(const void* address) const;
    void* getRefByName(const char* name) const;
    kqObject* getObjectByName(const char* name) const;
    void* getMemoryByName(const char* name) const;
    kqObject* findNamedObject(const char* text) const;

    int32_t addObjectEntry(kqObject* object, const char* entryName);
    int32_t addObjectTree(kqObject* object, const char* entryName);
    int32_t addExternalObject(kqObject* object, const char* entryName);
    int32_t addRawEntry(void* address, const char* entryName);
    int32_t addRawEntry(const char* entryName, void* address) { return addRawEntry(address, entryName); }
    int32_t addMemoryEntry(void* block, int32_t size, kqMetaField* kind, int32_t alignment,
                           const char* entryName);
    int32_t addExternalDirEntry(const char* directoryName, const char* entryName, void* address);
    int32_t addExternalIndexedEntry(int32_t directoryPosition, int32_t entryPosition, kqObject* address);
    int32_t insertEntry(kqDirEntry* entry);
    int32_t removeEntryByName(const char* name);
    int32_t removeEntryByRef(const void* address);
    int32_t replaceRef(void* oldAddress, void* newAddress);

    int32_t getInfoCount() const;
    kqInfo* getInfo(int32_t position) const;
    void addInfo(kqInfo* info);
    void insertInfo(int32_t position, kqInfo* info);
    kqInfo* getInfoByName(const char* name) const;
    void removeInfoByName(const char* name);
    void removeInfo(kqInfo* info);
    bool holdsInfo(const kqInfo* info) const;
    void addExternalDirectory(kqDirectory* directory);
    int32_t getExternalDirectoryCount() const;
    kqDirectory* getExternalDirectory(int32_t position) const;
    void setName(const char* text) { _name = text; }
    void setObjectDirectory(kqObjectDirectory* directory);
    void setStringRefCompatibilityMode(bool on) { _stringRefCompatibilityMode = on; }
    kqStringRef getString(int32_t position) const;
    void setHandleName(uint32_t hash, const char* text);
    const char* getHandleName(uint32_t hash) const;
    int32_t getMemoryPoolIndex(kqMemoryPool* pool);
    using kqObject::getMemoryPool;
    kqMemoryPool* getMemoryPool(int32_t position) const;
    void addDependency(kqObjectDirectory* dependency);
    int32_t getDependencyCount() const { return int32_t(_dependencies._count); }
    kqObjectDirectory* getDependency(int32_t position) const;
    kqDirectoryVector dependencies() const
    {
        return {const_cast<kqDirectory*>(this), const_cast<kqVectorValue*>(&_dependencies), "_dependencies"};
    }
    void restoreObjectsAfterWrite();
    int32_t getLoadedRefCount() const
    {
        return std::atomic_ref<const int32_t>(_loadedRefCount).load(std::memory_order_acquire);
    }
    void addLoadReference() { std::atomic_ref<int32_t>(_loadedRefCount).fetch_add(1, std::memory_order_acq_rel); }
    int32_t releaseLoadReference();
    virtual bool resolveExternalEntry(kqExternalDirEntry* entry);
    virtual void dump() const;

    kqStringRef _name;
    kqDirectoryList* _externalDirectoryList;
    kqInfoList* _infoList;
    kqResource* _managingResource;
    bool _loadPendingState;
    bool _validState;
    bool _compatibleState;
    alignas(4) int32_t _loadedRefCount; // changed atomically only
    kqShortListList* _metaFieldPerObjectIndices;
    bool _concreteState;
    bool _sharingState;
    bool _trackUniqueEntries;
    kqDirectory* _uniqueEntryList;
    kqRawRefList* _refList; // optional: the address of entry i at i
    kqIntList* _alignmentList;
    bool _autoWriteFilePreProcessState;
    bool _useMemoryPoolAssignmentsState;
    bool _forceWriteMemoryPoolInfoFromMetaState;
    kqStringRefList* _stringTable;
    bool _stringRefCompatibilityMode;
    kqReferenceResolverSet* _referenceResolverSet;
    kqReferenceResolverSet* _globalReferenceResolverSet;
    kqReferenceResolverContext* _resolverContext;
    kqObjectDirectory* _objectDirectory;
    kqVectorValue _dependencies;      // of kqObjectDirectory
    kqUnsignedIntStringHashTable* _handleNames;
    kqVectorValue _memoryPoolIndices; // of uint32_t

private:
    int32_t placeEntry(kqDirEntry* entry, void* address, const char* entryName);
    // Drops the entry and its slots in the parallel lists; returns i.
    int32_t removeEntryAt(int32_t i);
};

KQ_DECLARE_OBJECT_LIST(kqDirectoryList, kqDirectory)

class kqResource : public kqObject
{
    KQ_DECLARE_CLASS(kqResource, kqObject)
public:
    static constexpr int kJoinedPathCapacity = 2048;

    // The Core's registry; null until set.
    static kqResource* getGlobal();
    static void setGlobal(kqResource* resource);
    // Core start-up: a global registry holding an empty "system" directory.
    static kqResource* createGlobal();
    // Core shut-down: releases the loads, then the list, then the registry.
    static void destroyGlobal();

    void userDeallocateFields() override { clear(); }

    kqDirectory* findDirectory(const char* name) const;
    void addDirectory(kqDirectory* directory);
    // The directory with one more load reference; null when it cannot be read anywhere.
    kqDirectory* load(const char* fileName);
    void release(const char* name);
    using kqObject::release;
    bool isLoaded(kqDirectory* directory) const { return directory && !directory->_loadPendingState; }
    void clear()
    {
        if (_directoryList)
            _directoryList->clear();
    }
    void releaseAll();
    void removeDirectory(kqDirectory* directory);
    kqInfo* getInfoOfType(const char* directoryName, const char* className, int32_t n) const;
    // The object in an object-reference field of an information object of a directory; each
    // of the three may be given itself or by name.
    kqObject* getInfoField(kqDirectory* directory, kqInfo* info, kqMetaField* field) const;
    kqObject* getInfoField(kqDirectory* d, kqInfo* i, const char* f) const { return infoField(d, i, f); }
    kqObject* getInfoField(kqDirectory* d, const char* i, kqMetaField* f) const { return infoField(d, i, f); }
    kqObject* getInfoField(kqDirectory* d, const char* i, const char* f) const { return infoField(d, i, f); }
    kqObject* getInfoField(const char* d, kqInfo* i, kqMetaField* f) const { return infoField(d, i, f); }
    kqObject* getInfoField(const char* d, kqInfo* i, const char* f) const { return infoField(d, i, f); }
    kqObject* getInfoField(const char* d, const char* i, kqMetaField* f) const { return infoField(d, i, f); }
    kqObject* getInfoField(const char* d, const char* i, const char* f) const { return infoField(d, i, f); }
    kqObject* getInfoFieldOfType(const char* directoryName, const char* className,
                                 const char* fieldName) const;
    bool makeCompatible(const char* name);
    void makeCompatible(kqDirectory* directory);
    // Reads a file into a directory; until the binary format is read the file's objects
    // come through the object-file loaders.
    virtual kqResult readDirectory(kqDirectory* directory, const char* path);
    // A scene file with a "root" node and no scene information gets a generated one.
    void generateSceneInfo(kqDirectory* directory);

    kqDirectoryList* _directoryList;
    kqStringRef _relativeFilePath;
    kqStringRef _absoluteFilePath;
    bool _autoCompatibility;
    bool _KQBSharingState;
    int32_t _KQBChunkSize;
    bool _useMemoryPoolAssignmentsState;
    kqReferenceResolverSet* _referenceResolverSet;

private:
    kqDirectory* directoryOf(kqDirectory* directory) const { return directory; }
    kqDirectory* directoryOf(const char* name) const { return findDirectory(name); }
    static kqInfo* infoOf(kqDirectory*, kqInfo* info) { return info; }
    static kqInfo* infoOf(kqDirectory* directory, const char* name);
    static kqMetaField* fieldOf(kqInfo*, kqMetaField* field) { return field; }
    static kqMetaField* fieldOf(kqInfo* info, const char* name);
    template <class D, class I, class F> kqObject* infoField(D directory, I info, F field) const
    {
        kqDirectory* d = directoryOf(directory);
        kqInfo* i = infoOf(d, info);
        return getInfoField(d, i, fieldOf(i, field));
    }
};

} // namespace Vyx::Core
