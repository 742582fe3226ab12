#pragma once
// What one loaded object file yields: its objects in load order with a parallel list of
// names, the memory blocks it owns, and the other directories its objects refer to. The
// loader and saver tables choose the reader or writer of a file by its extension, falling
// back to the leading bytes of the file.
#include <string>
#include <vector>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqObjectFileClasses.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/strings/kqName.h"

namespace Vyx::Core
{

class kqMemoryPool;
class kqObjectLoader;
class kqObjectSaver;
class kqReferenceResolverSet;

enum FileType : int
{
    kAuto = 0,
    kKQB = 1,
    kKQX = 2,
    kKQZ = 3,
};

enum NameType : int
{
    kUnnamed = 0,
    kAutoGenerateName = 1,
};

enum kqBlockingType : int
{
    kNonBlocking = 0,
    kBlocking = 1,
};

// What a caller hands the reader or writer; every field may stay zero.
struct kqObjectFileOptions
{
    kqMemoryPool* pool = nullptr;
    bool rootAllObjects = false;
    int fileType = kAuto;
    kqReferenceResolverSet* referenceResolverSet = nullptr;
    kqObjectLoader* loader = nullptr;
    kqObjectSaver* saver = nullptr;
    bool debugObjects = false;
    bool discardObjectNames = false;
};

class kqObjectDirectory;
// Objects of classes this program lacks, read blind from a binary file: their class's
// description and their own values, which the binary writer gives back (kqKQBFile.h).
struct kqKQBBlindStore;
void kqReleaseBlindStore(kqKQBBlindStore* store);

// A view over a vector field of directory references (the dependencies of directories and
// object files): the field holds one reference per element.
struct kqDirectoryVector
{
    kqObject* owner;
    kqVectorValue* value;
    const char* fieldName;

    int32_t count() const { return int32_t(value->_count); }
    kqObjectDirectory** begin() const { return static_cast<kqObjectDirectory**>(value->_storage._block); }
    kqObjectDirectory** end() const { return begin() + (begin() ? value->_count : 0); }
    kqObjectDirectory* operator[](int32_t i) const { return begin()[i]; }
    int32_t find(const kqObjectDirectory* directory) const;
    kqResult append(kqObjectDirectory* directory);
    // Releases the element and moves the later ones down.
    void remove(int32_t i);
    void clear();
};

class kqObjectDirectory : public kqObject
{
    KQ_DECLARE_CLASS(kqObjectDirectory, kqObject)
public:
    struct Iterator
    {
        const kqObjectDirectory* directory;
        int32_t index;
        kqObject* operator*() const { return (*directory->_objectList)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return index != o.index; }
    };

    // Also kept by name in a table when set; off by default (the engine's configuration).
    static bool _useNameObjectHashTable;
    static uint32_t _kqzVersion;

    // A directory that goes leaves the stream manager's tables, whether it held objects or not.
    void userRelease() override
    {
        leaveStreamManager();
        reset();
    }
    void userDeallocateFields() override
    {
        leaveStreamManager();
        reset();
    }
    void userInstantiate(bool fromFile) override;

    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, getObjectCount()}; }
    int32_t getObjectCount() const { return _objectList ? _objectList->_count : 0; }
    kqObject* getObject(int32_t i) const
    {
        return i >= 0 && i < getObjectCount() ? (*_objectList)[i] : nullptr;
    }
    const kqName& getObjectName(int32_t i) const;

    kqObject* getObjectOfType(const kqMetaObject* meta, int32_t n) const;
    kqObject* getObjectOfType(const char* className, int32_t n) const;
    // Names compare by hash and, when both have text, by text as well (no false hits).
    kqObject* getObjectByName(const kqName& name) const;
    bool isNameFree(const kqName& name) const { return getObjectByName(name) == nullptr; }
    kqResult addObject(int32_t index, kqObject* object, const kqName& name);
    kqResult addObjectAutoNamed(int32_t index, kqObject* object, NameType type);
    // As count calls of addObject at the end (names null: every one unnamed), each list
    // growing once; on failure nothing is appended.
    kqResult appendObjects(kqObject* const* objects, const kqName* names, int32_t count);
    // The same, the caller handing over one reference of each object (kept on failure).
    kqResult appendTakenObjects(kqObject* const* objects, const kqName* names, int32_t count);
    // Room for count more objects and names, so that an append of them need not grow the
    // lists (a load makes it while its last reads land). Never shrinks; nothing is appended.
    kqResult reserveObjects(int32_t count);
    // The name table (while it is in use) large enough for count more names: twice the names
    // it would then hold. Never shrinks.
    void reserveNames(int32_t count);
    kqResult addUniqueObject(kqObject* object, NameType type);
    kqResult addUniqueNamedObject(kqObject* object, const kqName& name);
    void removeObject(kqObject* object);
    void addDependency(kqObjectDirectory* dependency);
    // A dependency that came from loadDependency, with the counted load that made it: the
    // directory gives that load back to the stream manager when it lets go of the dependency,
    // so a dependency no other file (or caller) still holds leaves the manager and goes.
    void addLoadedDependency(kqObjectDirectory* dependency);
    void removeDependency(kqObjectDirectory* dependency);
    int32_t getDependencyCount() const { return int32_t(_dependencies._count); }
    kqObjectDirectory* getDependency(int32_t i) const { return dependencies()[i]; }
    kqDirectoryVector dependencies() const
    {
        return {const_cast<kqObjectDirectory*>(this), const_cast<kqVectorValue*>(&_dependencies), "_dependencies"};
    }
    // Every directory reachable through dependencies, each once, appended to list.
    template <class List> void collectDependencies(kqObjectDirectory* skip, List&& list)
    {
        for (kqObjectDirectory* d : dependencies())
        {
            if (d == skip || list.find(d) >= 0)
                continue;
            list.append(d);
            d->collectDependencies(skip, list);
        }
    }
    template <class List> void getAllDependencies(List&& list) { collectDependencies(this, list); }
    kqResult setPath(const char* fileName);
    void setPathString(const char* text) { _path = text; }
    void setName(const char* text) { _name = kqName(text); }
    const kqName& findObjectName(kqObject* object) const;
    kqResult appendNamedObject(kqObject* object, const kqName& name)
    {
        return addObject(getObjectCount(), object, name);
    }
    kqResult appendObject(kqObject* object, NameType type)
    {
        return addObjectAutoNamed(getObjectCount(), object, type);
    }
    // Also keeps the name in the name table while that table is in use.
    void addNameToHashTable(kqObject* object, const kqName& name);
    // The directory owns the block from now on.
    kqResult appendMemory(const kqMemoryRefValue& memory);
    int32_t getMemoryCount() const { return _memory ? _memory->_count : 0; }
    const kqFieldMemory* getMemory(int32_t i) const
    {
        return i >= 0 && i < getMemoryCount() ? &(*_memory)[i] : nullptr;
    }
    // Watches a made object: the next reset reports it when it is still held elsewhere.
    kqResult watchDebugObject(kqObject* object);
    // Objects a load laid out inside the blocks it hands the directory (not held): when one
    // of them is still held as the directory lets go, the blocks wait until all have ended.
    kqResult noteInPlaceObjects(kqObject* const* objects, size_t count);
    // Frees the blocks that wait for objects which have all ended since.
    static void freeEndedKeptBlocks();
    // How many blocks wait for held objects.
    static size_t getKeptBlockCount();
    void reset();

    static kqResult read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                         const kqObjectFileOptions* options, bool keepContents);
    static kqResult updateRead(kqObjectDirectory* directory, kqBlockingType blocking);
    // The file whose read (or step of one) runs on this thread, the innermost of nested reads;
    // null when none. Objects finishing their read take the names inside them relative to it.
    static const char* getFileBeingRead();
    // Names file as the one being read on this thread while it lives: read and updateRead
    // set it, and so do the readers reached without them (a binary file read by its own
    // directory, for an external entry or the resource registry).
    struct FileBeingRead
    {
        explicit FileBeingRead(const char* file);
        ~FileBeingRead();
        FileBeingRead(const FileBeingRead&) = delete;
        FileBeingRead& operator=(const FileBeingRead&) = delete;
    };
    static kqResult write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                          const kqObjectFileOptions* options);
    static kqObjectLoader* findLoader(const char* fileName);
    static kqObjectSaver* findSaver(const char* fileName);
    // Loads a dependency through the stream manager: one reference for the caller and one
    // counted load, which addLoadedDependency hands to the directory that depends on it.
    // A directory registered under the name that is still loading (a file naming itself,
    // directly or through others) or that was loaded from another file is refused: null, and
    // *refusal says why (reported as an error when refusal is null). Nothing is read then.
    static kqObjectDirectory* loadDependency(const char* path, const char* name, kqBlockingType blocking,
                                             const kqObjectFileOptions* options, std::string* refusal = nullptr);
    // Whether a load is filling the directory: a read or a step of one is running, or an
    // asynchronous load has not finished.
    bool isLoading() const { return _loader || _readDepth > 0; }

    kqName _name;
    kqStringRef _path;
    kqObjectList* _objectList;
    kqNameList* _nameList;
    kqNameObjectHashTable* _nameObjectHash;
    kqMemoryList* _memory;
    kqVectorValue _dependencies; // of kqObjectDirectory
    // Made objects a caller watches (made with the first of them; not held).
    kqNonRefCountedObjectList* _debugObjects;
    kqObject* _loaderData;
    kqObjectLoader* _loader;
    int32_t _loadCount;
    // Not a field: owned by the directory, let go with its objects.
    kqKQBBlindStore* _blindStore = nullptr;
    // Not a field: each dependency whose counted load the directory holds, once per load.
    kqNonRefCountedObjectList* _dependencyLoads = nullptr;
    // Not a field: reads and read steps running on the directory.
    int32_t _readDepth = 0;
    // Not a field: the objects living in the directory's blocks (see noteInPlaceObjects).
    std::vector<kqObject*>* _inPlaceObjects = nullptr;

private:
    void leaveStreamManager();
    kqResult appendObjectsOf(kqObject* const* objects, const kqName* names, int32_t count, bool taken);
    // Gives back one held load of the dependency (all of them when dependency is null).
    void giveBackDependencyLoads(kqObjectDirectory* dependency);
};

KQ_DECLARE_OBJECT_LIST(kqObjectDirectoryList, kqObjectDirectory)

// Readers of object files. Registering a loader class enters one instance of it in the
// class-wide table under its extension; files of an unknown extension are recognised by
// their leading bytes.
class kqObjectLoader : public kqObject
{
    KQ_DECLARE_CLASS(kqObjectLoader, kqObject)
public:
    static kqSmartPointer<kqObjectLoaderTable> _loaders;
    static uint32_t _testFileMaxSize;

    virtual kqResult read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                          const kqObjectFileOptions* options);
    virtual const char* getExtension() const { return ""; }
    virtual const char* getFormatName() const { return ""; }
    virtual const char* getFamilyName() const { return "Quorin"; }
    virtual bool testFileMemory(const void* bytes, uint32_t count) const;
    virtual uint32_t getTestFileMemorySize() const { return 0; }
    virtual kqResult updateRead(kqObjectDirectory* directory, kqBlockingType blocking);

    static kqObjectLoaderTable* getLoaderTable() { return _loaders.get(); }
    static void registerLoader(kqObjectLoader* loader, const char* extension);
    static kqObjectLoader* findByExtension(const char* extension);
    // The loaders of every known format (the table again after a shut-down let it go).
    static void ensureLoaders();
    // Distinct loaders in table order.
    static int32_t getLoaderCount();
    static kqObjectLoader* getLoader(int32_t i);
    // Object-file shut-down: the table and its instances go before their classes do.
    static void releaseLoaders();
    // The class's registration hook and class-registration callback.
    static void makeLoaderTable();
    static void enterLoaderClass(kqMetaObject* meta);
};

// Writers of object files, one instance per concrete class in the class-wide table under
// the extension it writes.
class kqObjectSaver : public kqObject
{
    KQ_DECLARE_CLASS(kqObjectSaver, kqObject)
public:
    static kqSmartPointer<kqObjectSaverTable> _savers;

    virtual kqResult write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                           const kqObjectFileOptions* options);
    virtual const char* getExtension() const { return ""; }
    virtual const char* getFormatName() const { return ""; }

    static kqObjectSaverTable* getSaverTable() { return _savers.get(); }
    static void registerSaver(kqObjectSaver* saver, const char* extension);
    static kqObjectSaver* findByExtension(const char* extension);
    static void ensureSavers();
    static void releaseSavers();
    static void makeSaverTable();
    static void enterSaverClass(kqMetaObject* meta);
};

// A concrete loader or saver class: its meta object is of its family's meta-object class,
// which keeps the class's one instance.
#define KQ_IMPLEMENT_LOADER_CLASS(X)                                                                         \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, &::Vyx::Core::kqRawConstruct<X>, nullptr,                                 \
                            &::Vyx::Core::kqObjectLoaderMetaObject::getClassMetaSafe, (void)0)
#define KQ_IMPLEMENT_SAVER_CLASS(X)                                                                          \
    KQ_IMPLEMENT_CLASS_FULL(X, #X, &::Vyx::Core::kqRawConstruct<X>, nullptr,                                 \
                            &::Vyx::Core::kqObjectSaverMetaObject::getClassMetaSafe, (void)0)

// The file name of a path without folders and extension (cut to capacity).
void kqFileStem(const char* path, char* out, size_t capacity);

// The directories a read takes as its dependencies, one reference each, and whether each came
// with a counted load (loadDependency) or stands in for a missing file. A read that succeeds
// hands them to the directory it read into; one that stops before that gives each load back.
class kqReadDependencies
{
public:
    kqReadDependencies() = default;
    kqReadDependencies(const kqReadDependencies&) = delete;
    kqReadDependencies& operator=(const kqReadDependencies&) = delete;
    ~kqReadDependencies();

    void add(kqObjectDirectory* dependency, bool countedLoad);
    void handTo(kqObjectDirectory* directory);
    auto begin() const { return _list.begin(); }
    auto end() const { return _list.end(); }

private:
    std::vector<kqObjectDirectory*> _list;
    std::vector<bool> _loaded;
    bool _handedOver = false;
};
// Clears the list and appends every non-empty part of text between separators.
void kqSplitString(const char* text, const char* separators, kqTDataList<kqStringRef>& list);

} // namespace Vyx::Core
