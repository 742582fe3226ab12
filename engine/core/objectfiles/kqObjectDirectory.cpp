// Object directories, the loader and saver tables and the choice of a file's format.
#include "engine/core/objectfiles/kqObjectDirectory.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFilePath.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/catalogue/kqObjectFileClasses.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqObjectEnds.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

// Keeps a directory's objects and their names in two lists that run index by index, with an
// optional hash from name to object, and moves directories between memory and files. Reads and
// writes pick a handler from the options, the extension or, for reads, the first bytes of the
// file; the handler tables hold instances of the concrete loader and saver classes. A read marks
// its directory while it runs, so a dependency that leads back to it is refused. Clearing a
// directory follows a strict order: dependency loads go back, objects end, and only then are the
// blocks they were laid out in freed or set aside.
bool kqObjectDirectory::_useNameObjectHashTable = false;
uint32_t kqObjectDirectory::_kqzVersion = 0;
uint32_t kqObjectLoader::_testFileMaxSize = 0;

KQ_IMPLEMENT_CLASS(kqObjectDirectory)
KQ_FIELDS(kqObjectDirectory)
{
    KQ_FIELD_AS(_name, kqNameMetaField);
    KQ_FIELD(_path);
    KQ_FIELD(_objectList).construct(true).reconstruct(true);
    KQ_FIELD(_nameList).construct(true).reconstruct(true);
    KQ_FIELD(_memory).persistent(false);
    // On until the configuration is read at object-file start-up (the engine's turns it off).
    KQ_STATIC_FIELD("_useNameObjectHashTable", kqBoolMetaField, &_useNameObjectHashTable).setDefault(true);
    KQ_FIELD(_nameObjectHash).construct(true).reconstruct(true).persistent(false);
    KQ_FIELD(_loaderData).persistent(false);
    KQ_FIELD(_loader).persistent(false);
    KQ_FIELD(_loadCount).persistent(false);
    KQ_FIELD(_debugObjects).persistent(false);
    KQ_FIELD(_dependencies).target<kqObjectDirectory>().elements<kqObjectRefMetaField>();
    KQ_STATIC_FIELD("_kqzVersion", kqUnsignedIntMetaField, &_kqzVersion);
}

// Compares pointers, not names or paths, and gives the first index, or -1 when the directory is
// not in the vector.
int32_t kqDirectoryVector::find(const kqObjectDirectory* directory) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (begin()[i] == directory)
            return i;
    return -1;
}

// The vector is grown through the owner's field description, looked up by name at each call. A
// name that is missing or belongs to another kind of field gives kFailure and changes nothing.
kqResult kqDirectoryVector::append(kqObjectDirectory* directory)
{
    auto* field = dynamic_cast<kqVectorMetaField*>(owner->getMeta()->getField(fieldName));
    return field ? field->append(owner, &directory) : kFailure;
}

void kqDirectoryVector::remove(int32_t i)
{
    if (i < 0 || i >= count())
        return;
    // The pointer is taken out first and released last, so whatever the release sets off finds the
    // vector already closed up. With 4 entries and i = 1, two pointers move down, the count
    // becomes 3 and slot 3 is cleared.
    kqObjectDirectory* gone = begin()[i];
    memmove(begin() + i, begin() + i + 1, sizeof(kqObjectDirectory*) * size_t(count() - i - 1));
    begin()[--value->_count] = nullptr;
    kqReleaseObject(gone);
}

void kqDirectoryVector::clear()
{
    // Going from the back, no entry has to be shifted.
    while (count() > 0)
        remove(count() - 1);
}

namespace
{
bool sameName(const kqName& a, const kqName& b)
{
    // Different hashes settle it cheaply. A name without text on either side is matched by its
    // hash alone.
    if (a._hash != b._hash)
        return false;
    // Hashes can collide: names with text must also agree in text (names ignore case).
    if (a.hasText() && b.hasText())
        return strcasecmp(a.getText(), b.getText()) == 0;
    return true;
}

} // namespace

void kqFileStem(const char* path, char* out, size_t capacity)
{
    // A slash outranks a colon as the start of the name, and a backslash behind either moves the
    // start again. The stem ends at the first dot, not the last: "data:maps/town.kqz.gz" gives
    // "town". One leading dot belongs to the stem, so ".cfg.txt" gives ".cfg". The capacity must
    // be at least 1, as the terminator takes a byte; longer stems are cut.
    const char* slash = strrchr(path, '/');
    const char* colon = strrchr(path, ':');
    const char* start = slash ? slash + 1 : (colon ? colon + 1 : path);
    if (const char* back = strrchr(start, '\\'))
        start = back + 1;
    const char* dot = strchr(start[0] == '.' ? start + 1 : start, '.');
    size_t n = dot ? size_t(dot - start) : strlen(start);
    if (n >= capacity)
        n = capacity - 1;
    memcpy(out, start, n);
    out[n] = 0;
}

void kqObjectDirectory::userInstantiate(bool)
{
    if (_useNameObjectHashTable && _nameObjectHash && _nameObjectHash->getCapacity() == 0)
        _nameObjectHash->activate(20);
}

const kqName& kqObjectDirectory::getObjectName(int32_t i) const
{
    // An index out of range, or a directory without a name list, gives the shared null name, so
    // callers can use the result without a check.
    return _nameList && i >= 0 && i < _nameList->_count ? (*_nameList)[i] : kqNullName();
}

kqObject* kqObjectDirectory::getObjectOfType(const kqMetaObject* meta, int32_t n) const
{
    if (!meta || !_objectList)
        return nullptr;
    // n is counted down at each match only: 0 gives the first object of the type, 2 the third.
    // Null entries in the list are passed over and do not count.
    for (kqObject* object : *_objectList)
        if (object && object->isOfType(meta) && n-- == 0)
            return object;
    return nullptr;
}

kqObject* kqObjectDirectory::getObjectOfType(const char* className, int32_t n) const
{
    return getObjectOfType(className ? kqFindMetaObject(className) : nullptr, n);
}

kqObject* kqObjectDirectory::getObjectByName(const kqName& name) const
{
    // Hash 0 stands for an unnamed object here, so it is never looked up; otherwise the scan would
    // return the first object without a name.
    if (name._hash == 0 || !_nameList)
        return nullptr;
    if (_useNameObjectHashTable && _nameObjectHash && _nameObjectHash->getCapacity() > 0)
    {
        // The table keys by hash alone: its hit counts only when the texts agree too.
        kqTRef<kqObject> hit;
        if (_nameObjectHash->lookup(name, hit))
        {
            // The hit is confirmed through the object's place in the list, as that is where its
            // full name is kept. An object no longer listed, or one whose text differs, is not
            // returned; the scan below then decides.
            int32_t at = _objectList->find(hit.get());
            if (at >= 0 && sameName((*_nameList)[at], name))
                return hit.get();
        }
    }
    // This scan also finds objects that have no entry in the hash, for example ones added while
    // the hash was switched off.
    for (int32_t i = 0; i < _nameList->_count; ++i)
        if (sameName((*_nameList)[i], name))
            return (*_objectList)[i];
    return nullptr;
}

void kqObjectDirectory::addNameToHashTable(kqObject* object, const kqName& name)
{
    // Unnamed objects stay out of the hash, matching getObjectByName, which refuses hash 0. A
    // table still without slots is activated here, since the switch may have been turned on after
    // the directory was made.
    if (name._hash != 0 && _useNameObjectHashTable && _nameObjectHash)
    {
        if (_nameObjectHash->getCapacity() == 0)
            _nameObjectHash->activate(20);
        _nameObjectHash->insert(name, kqTRef<kqObject>(object));
    }
}

kqResult kqObjectDirectory::addObject(int32_t index, kqObject* object, const kqName& name)
{
    // An index equal to the count is allowed and appends. Both lists must exist, because the name
    // at an index belongs to the object at the same index.
    if (!_objectList || !_nameList || index < 0 || index > _objectList->_count)
        return kFailure;
    if (_objectList->insertObject(index, object) != kSuccess)
        return kFailure;
    // If the name cannot be stored the object is taken out again, so the two lists keep the same
    // length. The hash is touched only after both inserts succeeded and needs no undoing.
    if (!_nameList->insertAt(index, name))
    {
        _objectList->remove(index);
        return kFailure;
    }
    addNameToHashTable(object, name);
    return kSuccess;
}

kqResult kqObjectDirectory::appendObjects(kqObject* const* objects, const kqName* names, int32_t count)
{
    return appendObjectsOf(objects, names, count, false);
}

kqResult kqObjectDirectory::appendTakenObjects(kqObject* const* objects, const kqName* names, int32_t count)
{
    return appendObjectsOf(objects, names, count, true);
}

kqResult kqObjectDirectory::reserveObjects(int32_t count)
{
    if (!_objectList || !_nameList || count < 0)
        return kFailure;
    // The sum is made in 64 bits so it cannot wrap: 10 objects held and a count of 2147483647 give
    // 2147483657, which is above INT32_MAX and is refused.
    const int64_t wanted = int64_t(_objectList->getCount()) + count;
    if (wanted > INT32_MAX)
        return kFailure;
    // Lists only grow here; one that already has room for the wanted total is left as it is. If
    // the second list fails, the first keeps its larger capacity, which does not change its
    // contents.
    auto grow = [wanted](auto* list) {
        return list->getCapacity() >= wanted ? kSuccess : list->setCapacity(int32_t(wanted));
    };
    return grow(_objectList) == kSuccess && grow(_nameList) == kSuccess ? kSuccess : kFailure;
}

void kqObjectDirectory::reserveNames(int32_t count)
{
    if (!_useNameObjectHashTable || !_nameObjectHash || count <= 0)
        return;
    // Room is asked for twice the entries, so the table stays at most half full: 30 names held and
    // 100 to come ask for 260 slots.
    const uint64_t wanted = 2 * (uint64_t(uint32_t(_nameObjectHash->getCount())) + uint64_t(count));
    // An empty table is made at that size: there is nothing to rehash.
    if (wanted > _nameObjectHash->getCapacity() && wanted <= UINT32_MAX)
        _nameObjectHash->setCapacity(uint32_t(wanted));
}

kqResult kqObjectDirectory::appendObjectsOf(kqObject* const* objects, const kqName* names, int32_t count, bool taken)
{
    // A count of 0 succeeds even with null objects. Names may be null too: the new name slots then
    // stay as setCount leaves them and nothing goes into the hash.
    if (!_objectList || !_nameList || count < 0 || (count && !objects))
        return kFailure;
    int32_t at = _objectList->_count;
    if (_objectList->appendArray(count, objects, taken) != kSuccess)
        return kFailure;
    // The name list is brought to the length of the object list before any name is written, so a
    // failure here can still be undone as a whole.
    if (_nameList->setCount(at + count) != kSuccess)
    {
        // The taken references go back to the caller.
        if (taken)
            for (int32_t i = 0; i < count; ++i)
                kqAddRefObject(objects[i]);
        // Drops the list's references. For taken objects the reference added just above has to
        // come first, or an object held by nobody else would end here while the caller still
        // counts on it.
        _objectList->removeRange(at, count);
        return kFailure;
    }
    if (names)
        for (int32_t i = 0; i < count; ++i)
        {
            (*_nameList)[at + i] = names[i];
            addNameToHashTable(objects[i], names[i]);
        }
    return kSuccess;
}

kqResult kqObjectDirectory::addObjectAutoNamed(int32_t index, kqObject* object, NameType type)
{
    // Any other naming type, or a null object, is added under an empty name, which getObjectByName
    // does not find.
    if (type != kAutoGenerateName || !object)
        return addObject(index, object, kqName());
    // The name is the class name followed by a hexadecimal counter that starts at the number of
    // objects: with 26 objects a kqNode is tried as "kqNode1a", then "kqNode1b" until a name is
    // free. Starting at the count usually avoids names given earlier.
    char text[320];
    for (uint32_t counter = uint32_t(getObjectCount());; ++counter)
    {
        std::snprintf(text, sizeof(text), "%s%x", object->getClassName() ? object->getClassName() : "",
                      counter);
        if (isNameFree(kqName(text)))
            break;
    }
    return addObject(index, object, kqName(text));
}

kqResult kqObjectDirectory::addUniqueObject(kqObject* object, NameType type)
{
    // An object already listed counts as success and stays where it is, under the name it has.
    return _objectList && _objectList->find(object) >= 0 ? kSuccess : appendObject(object, type);
}

kqResult kqObjectDirectory::addUniqueNamedObject(kqObject* object, const kqName& name)
{
    // The given name is ignored when the object is already listed; the entry is not renamed.
    return _objectList && _objectList->find(object) >= 0 ? kSuccess : appendNamedObject(object, name);
}

void kqObjectDirectory::removeObject(kqObject* object)
{
    int32_t at = _objectList ? _objectList->find(object) : -1;
    if (at < 0)
        return;
    // The hash entry goes first because its key is read from the name list, which loses the name
    // below.
    if (_useNameObjectHashTable && _nameObjectHash && (*_nameList)[at]._hash != 0)
        _nameObjectHash->remove((*_nameList)[at]);
    // The object may end here if the list held its last reference, so it must not be used after
    // this line. The name is then removed at the same index to keep the pairs together.
    _objectList->remove(at);
    _nameList->remove(at, 1, int32_t(sizeof(kqName)));
}

void kqObjectDirectory::addDependency(kqObjectDirectory* dependency)
{
    // A directory is never made its own dependency: the reference in its own vector would keep it
    // alive for good.
    if (dependency && dependency != this)
        dependencies().append(dependency);
}

void kqObjectDirectory::addLoadedDependency(kqObjectDirectory* dependency)
{
    if (!dependency)
        return;
    if (!_dependencyLoads)
        _dependencyLoads = kqNonRefCountedObjectList::instantiateFromPool(getMemoryPool());
    // The reference is taken before the load is recorded, so that the dependency is still held if
    // its load has to go straight back.
    addDependency(dependency);
    // Recorded only with the dependency in the list; otherwise the load goes back at once.
    if (!_dependencyLoads || dependency == this || _dependencyLoads->append(dependency) != kSuccess)
    {
        if (kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated())
            manager->remove(dependency);
    }
}

kqReadDependencies::~kqReadDependencies()
{
    // Runs for finished and failed reads alike. Loads the directory did not take over are returned
    // to the manager, and the reference is dropped only after that, so the manager is handed a
    // live directory.
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated();
    for (size_t i = 0; i < _list.size(); ++i)
    {
        if (!_handedOver && manager && _loaded[i])
            manager->remove(_list[i]);
        kqReleaseObject(_list[i]);
    }
}

void kqReadDependencies::add(kqObjectDirectory* dependency, bool countedLoad)
{
    // The caller's reference passes to this list: none is added here, yet the destructor releases
    // one for each entry. The two vectors must grow together, as they are read by the same index.
    _list.push_back(dependency);
    _loaded.push_back(countedLoad);
}

void kqReadDependencies::handTo(kqObjectDirectory* directory)
{
    // The directory takes references of its own and the destructor still releases the ones held
    // here. _handedOver only stops the counted loads from being given back a second time.
    for (size_t i = 0; i < _list.size(); ++i)
        if (_loaded[i])
            directory->addLoadedDependency(_list[i]);
        else
            directory->addDependency(_list[i]);
    _handedOver = true;
}

void kqObjectDirectory::giveBackDependencyLoads(kqObjectDirectory* dependency)
{
    if (!_dependencyLoads)
        return;
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated();
    kqDirectoryVector held = dependencies();
    // With a null dependency every recorded load goes back. With a given one only its newest
    // record does, since the loop runs from the end and leaves after the first match.
    for (int32_t i = _dependencyLoads->_count - 1; i >= 0; --i)
    {
        auto* d = static_cast<kqObjectDirectory*>((*_dependencyLoads)[i]);
        if (dependency && d != dependency)
            continue;
        // The record goes before the load, so if giving it back leads to this method again, the
        // same load cannot be returned twice.
        _dependencyLoads->remove(i, 1, int32_t(sizeof(kqObject*)));
        // The list's reference keeps the dependency alive while its load goes back; one
        // taken out of the list by other means is not touched.
        if (held.find(d) >= 0)
        {
            if (manager)
                manager->remove(d);
            else if (d->_loadCount > 0)
            {
                // The manager has gone: the load's reference is dropped by hand.
                --d->_loadCount;
                d->release();
            }
        }
        if (dependency)
            return;
    }
}

void kqObjectDirectory::removeDependency(kqObjectDirectory* dependency)
{
    kqDirectoryVector list = dependencies();
    int32_t at = list.find(dependency);
    if (at < 0)
        return;
    // Has to come before the entry is removed: a load is given back only while the dependency is
    // still found in the list, and that entry's reference keeps it alive meanwhile.
    giveBackDependencyLoads(dependency);
    list.remove(at);
}

kqResult kqObjectDirectory::setPath(const char* fileName)
{
    // A temporary path object does the conversion to the full path. If it rejects the name, _path
    // keeps its former value.
    kqFilePath* path = kqFilePath::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!path)
        return kFailure;
    kqResult result = path->setPath(fileName);
    if (result == kSuccess)
        _path = path->getFullPath();
    path->release();
    return result;
}

const kqName& kqObjectDirectory::findObjectName(kqObject* object) const
{
    // A linear search, so its cost grows with the number of objects. An object that is not listed
    // gives the null name, the same answer as for a bad index.
    int32_t at = _objectList ? _objectList->find(object) : -1;
    return at >= 0 ? (*_nameList)[at] : kqNullName();
}

kqResult kqObjectDirectory::appendMemory(const kqMemoryRefValue& memory)
{
    // The list is made at the first block. Once a block is appended, reset decides when it is
    // freed, so the caller must not free it as well.
    if (!_memory)
        _memory = kqMemoryList::instantiateFromPool(getMemoryPool());
    kqFieldMemory held;
    static_cast<kqMemoryRefValue&>(held) = memory;
    return _memory ? _memory->append(held) : kFailure;
}

kqResult kqObjectDirectory::watchDebugObject(kqObject* object)
{
    if (!object)
        return kFailure;
    // The list holds no references, so watching does not prolong an object's life. The object must
    // still exist when reset runs, because reset adds a reference to each watched one before
    // clearing.
    if (!_debugObjects)
        _debugObjects = kqNonRefCountedObjectList::instantiateFromPool(getMemoryPool());
    return _debugObjects ? _debugObjects->append(object) : kFailure;
}

namespace
{
// Blocks of directories that went while objects laid out in them were still held, each set
// with its objects: freed once every one of those objects has ended. An ended object's
// header stays in its block, so its count of zero can still be read there.
struct KeptBlocks
{
    // Plain pointers without references: only their counts are read, and a reference held here
    // would keep those counts from ever reaching zero.
    std::vector<kqObject*> objects;
    std::vector<kqFieldMemory> blocks;
};
// Guards gKept and the sets in it. The vector is made when the first set is kept and deleted when
// the last one goes.
std::mutex gKeptLock;
std::vector<KeptBlocks>* gKept = nullptr;
// Lets reset skip the lock in the common case of nothing kept. Relaxed order is enough, since
// freeEndedKeptBlocks looks at gKept again under the lock.
std::atomic<bool> gAnyKept{false};

bool anyHeld(const std::vector<kqObject*>& objects)
{
    // One object still held is enough to keep the whole set, as the blocks are not matched to
    // single objects.
    for (kqObject* object : objects)
        if (object->getRefCount() > 0)
            return true;
    return false;
}
} // namespace

kqResult kqObjectDirectory::noteInPlaceObjects(kqObject* const* objects, size_t count)
{
    try
    {
        // Notes which objects lie in this directory's blocks, without holding them. Running out of
        // memory becomes a result code instead of an exception, and none of the objects is noted
        // then.
        if (!_inPlaceObjects)
            _inPlaceObjects = new std::vector<kqObject*>;
        _inPlaceObjects->insert(_inPlaceObjects->end(), objects, objects + count);
        return kSuccess;
    }
    catch (const std::bad_alloc&)
    {
        return kFailure;
    }
}

void kqObjectDirectory::freeEndedKeptBlocks()
{
    // Finished sets are moved here under the lock and freed after it is let go, so no block is
    // freed while other threads wait for the list.
    std::vector<KeptBlocks> ended;
    {
        std::lock_guard<std::mutex> guard(gKeptLock);
        if (!gKept)
            return;
        // Walks backwards so that erasing a set does not shift one that has not been looked at
        // yet.
        for (size_t i = gKept->size(); i-- > 0;)
            if (!anyHeld((*gKept)[i].objects))
            {
                ended.push_back(std::move((*gKept)[i]));
                gKept->erase(gKept->begin() + std::ptrdiff_t(i));
            }
        if (gKept->empty())
        {
            delete gKept;
            gKept = nullptr;
            gAnyKept.store(false, std::memory_order_relaxed);
        }
    }
    for (KeptBlocks& kept : ended)
        for (size_t i = kept.blocks.size(); i-- > 0;)
            kept.blocks[i].freeBlock();
}

size_t kqObjectDirectory::getKeptBlockCount()
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    // Counts blocks, not sets: one set of 3 blocks and one of 1 give 4.
    size_t count = 0;
    if (gKept)
        for (const KeptBlocks& kept : *gKept)
            count += kept.blocks.size();
    return count;
}

void kqObjectDirectory::leaveStreamManager()
{
    if (kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated())
        manager->unregisterDirectory(this);
}

void kqObjectDirectory::reset()
{
    // Objects loaded in place live in the memory freed below: their ends come first, also
    // those left waiting when this directory's end is nested deep.
    const size_t waiting = kqWaitingEndsMark();
    // Taken before anything is released, so that kqFinishEndsAbove further down can finish the
    // ends that were put off from here on.
    kqReleaseBlindStore(_blindStore);
    _blindStore = nullptr;
    if (getObjectCount() > 0)
        if (kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated())
            manager->unregisterDirectory(this);
    // Watched objects are held across the clearing, so the check never reads freed memory.
    int32_t watched = _debugObjects ? _debugObjects->_count : 0;
    for (int32_t i = 0; i < watched; ++i)
        kqAddRefObject((*_debugObjects)[i]);
    // The hash has references of its own, so it must be emptied along with the list, or its named
    // objects would live on past the clearing.
    if (_nameObjectHash)
        _nameObjectHash->reset();
    if (_objectList)
        _objectList->clear();
    if (_nameList)
        _nameList->setCount(0);
    // The loads go back before the references, so a dependency held by no one else goes.
    giveBackDependencyLoads(nullptr);
    kqReleaseObject(_dependencyLoads);
    _dependencyLoads = nullptr;
    dependencies().clear();
    for (int32_t i = 0; i < watched; ++i)
    {
        kqObject* object = (*_debugObjects)[i];
        // One reference is the one added above; whatever exceeds it belongs to someone else. A
        // count of 3 is therefore reported as 2.
        if (object && object->getRefCount() > 1)
            kqReportHandler::reportWarning(
                "%s: Freeing an object directory while an object of type %s still has %d refs.",
                "void Vyx::Core::kqObjectDirectory::reset()", object->getClassName(),
                int(object->getRefCount() - 1));
        kqReleaseObject(object);
    }
    if (_debugObjects)
        _debugObjects->setCount(0);
    // Objects whose end was put off still count on their memory. They are finished here, before
    // the counts are examined and the blocks freed.
    kqFinishEndsAbove(waiting);
    if (_memory)
    {
        // An object laid out in these blocks that someone still holds keeps them until its end.
        bool kept = false;
        if (_inPlaceObjects && _memory->_count > 0 && anyHeld(*_inPlaceObjects))
        {
            try
            {
                KeptBlocks set;
                set.objects = std::move(*_inPlaceObjects);
                // The set copies the block entries and takes over freeing them; this directory
                // then only empties its list. The objects and their blocks have to travel
                // together, since the counts are read inside those blocks.
                set.blocks.assign(_memory->data(), _memory->data() + _memory->_count);
                std::lock_guard<std::mutex> guard(gKeptLock);
                if (!gKept)
                    gKept = new std::vector<KeptBlocks>;
                gKept->push_back(std::move(set));
                gAnyKept.store(true, std::memory_order_relaxed);
                kept = true;
            }
            catch (const std::bad_alloc&)
            {
                // No room to keep them: they are left allocated rather than freed under the
                // held objects.
                kqReportHandler::reportWarning("%s: no memory to keep the blocks of held objects; they are not freed.",
                                               "void Vyx::Core::kqObjectDirectory::reset()");
                kept = true;
            }
        }
        if (!kept)
            for (int32_t i = _memory->_count - 1; i >= 0; --i)
                (*_memory)[i].freeBlock();
        // Only forgets the entries. By now each block has been freed, passed to a kept set or
        // deliberately left allocated.
        _memory->setCount(0);
        kqReleaseObject(_memory);
        _memory = nullptr;
    }
    delete _inPlaceObjects;
    _inPlaceObjects = nullptr;
    // Blocks kept for objects of other directories that have ended since go now.
    if (gAnyKept.load(std::memory_order_relaxed))
        freeEndedKeptBlocks();
    // Without a loader a later updateRead returns kFailure, so a load that was going on in steps
    // ends with the reset.
    kqReleaseObject(_loader);
    _loader = nullptr;
    kqReleaseObject(_loaderData);
    _loaderData = nullptr;
}

namespace
{
// Marks the directory as being filled while a read or a step of one runs: a dependency
// named after it is refused instead of being read into it.
// Also names the file being read on this thread for getFileBeingRead.
thread_local std::vector<std::string> tFilesBeingRead;
struct ReadMark
{
    ReadMark(kqObjectDirectory* d, const char* fileName) : directory(d), named(fileName)
    {
        // A counter rather than a flag, so that marks on the same directory can nest and only the
        // last one to go clears it.
        ++directory->_readDepth;
    }
    ~ReadMark() { --directory->_readDepth; }
    // A copy would lower the depth and pop the file name a second time.
    ReadMark(const ReadMark&) = delete;
    ReadMark& operator=(const ReadMark&) = delete;
    kqObjectDirectory* directory;
    kqObjectDirectory::FileBeingRead named;
};
} // namespace

kqObjectDirectory::FileBeingRead::FileBeingRead(const char* file)
{
    // A null name is entered as an empty text, so that the destructor always has its own entry to
    // pop. Marks must therefore end in the reverse order of their making, as locals do.
    tFilesBeingRead.emplace_back(file ? file : "");
}

kqObjectDirectory::FileBeingRead::~FileBeingRead()
{
    tFilesBeingRead.pop_back();
}

const char* kqObjectDirectory::getFileBeingRead()
{
    // Gives null outside a read and for a read without a name. The text belongs to the thread's
    // stack of names, so use it before another mark is made or ended on this thread.
    return tFilesBeingRead.empty() || tFilesBeingRead.back().empty() ? nullptr : tFilesBeingRead.back().c_str();
}

kqResult kqObjectDirectory::read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                                 const kqObjectFileOptions* options, bool keepContents)
{
    if (!directory || !fileName)
        return kFailure;
    // The loaders must be entered before any lookup below. A loader given in the options wins over
    // the file type, and only an automatic type looks at the file name or its contents.
    kqObjectLoader::ensureLoaders();
    // A read replaces the contents even when it cannot start: no stale objects stay behind.
    if (!keepContents)
        directory->reset();
    kqObjectLoader* loader = nullptr;
    if (options && options->loader)
        loader = options->loader;
    else if (!options || options->fileType == kAuto)
        loader = findLoader(fileName);
    else if (options->fileType == kKQX)
        loader = kqObjectLoader::findByExtension("kqx");
    else if (options->fileType == kKQB || options->fileType == kKQZ)
        loader = kqObjectLoader::findByExtension(options->fileType == kKQB ? "kqb" : "kqz");
    else
        return kFailure;
    if (!loader)
        return kFailure;
    // The mark covers this call only. A load that goes on in steps is marked again by updateRead
    // for each step.
    ReadMark mark(directory, fileName);
    return loader->read(directory, fileName, blocking, options);
}

kqResult kqObjectDirectory::updateRead(kqObjectDirectory* directory, kqBlockingType blocking)
{
    if (!directory || !directory->_loader)
        return kFailure;
    // The file the step reads is the one its read named: a directory read outside the stream
    // manager has no path, and the manager's is its registry form.
    const char* file = directory->_path.c_str();
    if (auto* steps = dynamic_cast<kqKQZLoader*>(directory->_loaderData); steps && steps->_fileName.c_str())
        file = steps->_fileName.c_str();
    ReadMark mark(directory, file);
    return directory->_loader->updateRead(directory, blocking);
}

kqResult kqObjectDirectory::write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                                  const kqObjectFileOptions* options)
{
    if (!directory || !fileName)
        return kFailure;
    kqObjectSaver::ensureSavers();
    // Chosen as in read: a given saver first, then the file name for an automatic type, then the
    // named type. The range test depends on the enum keeping the three formats together from kKQB
    // to kKQZ. Without a saver the call fails before anything is written.
    kqObjectSaver* saver = nullptr;
    if (options && options->saver)
        saver = options->saver;
    else if (!options || options->fileType == kAuto)
        saver = findSaver(fileName);
    else if (options->fileType >= kKQB && options->fileType <= kKQZ)
        saver = kqObjectSaver::findByExtension(options->fileType == kKQX   ? "kqx"
                                               : options->fileType == kKQB ? "kqb"
                                                                           : "kqz");
    return saver ? saver->write(directory, fileName, targetPlatform, options) : kFailure;
}

namespace
{
// The extension as paths have it: the text after the first '.' behind any leading dots.
void extensionOf(const char* fileName, char* out, size_t capacity)
{
    const char* slash = strrchr(fileName, '/');
    const char* colon = strrchr(fileName, ':');
    const char* name = slash ? slash + 1 : (colon ? colon + 1 : fileName);
    while (*name == '.')
        ++name;
    // The whole tail counts as the extension: "town.kqz.gz" gives "kqz.gz". A file like ".hidden"
    // has none and gives an empty text.
    const char* dot = strchr(name, '.');
    const char* ext = dot ? dot + 1 : "";
    size_t n = strlen(ext);
    if (n >= capacity)
        n = capacity - 1;
    memcpy(out, ext, n);
    out[n] = 0;
}
} // namespace

namespace
{
// Declared ahead because findLoader needs it before the table helpers are defined.
uint32_t testFileMaxSize();
} // namespace

kqObjectLoader* kqObjectDirectory::findLoader(const char* fileName)
{
    if (!fileName)
        return nullptr;
    kqObjectLoader::ensureLoaders();
    char ext[256];
    extensionOf(fileName, ext, sizeof(ext));
    if (kqObjectLoader* loader = kqObjectLoader::findByExtension(ext))
        return loader;
    kqFile* file = new kqFile();
    kqObjectLoader* found = nullptr;
    if (file->open(fileName, kqFile::kModeRead) == kSuccess)
    {
        uint8_t bytes[256] = {};
        // Reads as much as the most demanding loader needs, rounded up to a multiple of 4 and
        // limited to the buffer: 10 becomes 12, 16 stays 16, and 300 is cut to 256.
        uint32_t want = (testFileMaxSize() + 3u) & ~3u;
        if (want > sizeof(bytes))
            want = sizeof(bytes);
        int64_t got = file->read(bytes, want);
        // A loader that needs more bytes than the file gave is not asked, so short files do not
        // reach tests that would look past the data. The first loader to accept wins.
        for (int32_t i = 0; got > 0 && i < kqObjectLoader::getLoaderCount() && !found; ++i)
        {
            kqObjectLoader* l = kqObjectLoader::getLoader(i);
            if (l->getTestFileMemorySize() <= uint32_t(got) && l->testFileMemory(bytes, uint32_t(got)))
                found = l;
        }
        // The extension is remembered for the loader found, so the next file with it skips the
        // look at its contents. Files without an extension are examined every time.
        if (found && ext[0])
            kqObjectLoader::registerLoader(found, ext);
        file->close();
    }
    delete file;
    return found;
}

kqObjectSaver* kqObjectDirectory::findSaver(const char* fileName)
{
    if (!fileName)
        return nullptr;
    kqObjectSaver::ensureSavers();
    char lower[1024];
    size_t n = strlen(fileName);
    if (n >= sizeof(lower))
        n = sizeof(lower) - 1;
    // The name is lowered before the lookup, so "TOWN.KQZ" finds the same saver as "town.kqz".
    for (size_t i = 0; i < n; ++i)
        lower[i] = char(tolower(static_cast<unsigned char>(fileName[i])));
    lower[n] = 0;
    char ext[256];
    extensionOf(lower, ext, sizeof(ext));
    if (kqObjectSaver* saver = kqObjectSaver::findByExtension(ext))
        return saver;
    // A compound extension that is not known as a whole is tried piece by piece from the end:
    // "kqz.gz" asks for "gz" first and then for "kqz".
    kqTDataList<kqStringRef> parts;
    kqSplitString(ext, ".", parts);
    for (int32_t i = parts._count - 1; i >= 0; --i)
        if (kqObjectSaver* saver = kqObjectSaver::findByExtension(parts[i].c_str()))
            return saver;
    return nullptr;
}

kqObjectDirectory* kqObjectDirectory::loadDependency(const char* path, const char* name,
                                                     kqBlockingType blocking,
                                                     const kqObjectFileOptions* options, std::string* refusal)
{
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    if (!manager || !path)
        return nullptr;
    // The stream manager would read a file of another path into the directory of that name,
    // or hand out a directory that a load is still filling: neither is the dependency.
    kqName key(name ? name : kqObjectStreamManager::getNameFromPath(path).getText());
    std::string why;
    if (kqObjectDirectory* known = manager->findName(key.getText()))
    {
        // The path must lead to the same directory as the name; if it does not, the name is taken
        // by another file. Both lookups hand over a reference, released below once the state has
        // been judged.
        kqObjectDirectory* owner = manager->findPath(path);
        if (owner != known)
            why = std::string("a directory of that name is loaded from another file (") +
                  (known->_path.c_str() ? known->_path.c_str() : "no file") + ")";
        else if (known->_readDepth > 0)
            why = "a directory of that name is still loading: the file names itself, directly or through "
                  "its dependencies";
        else if (known->_loader)
        {
            // An asynchronous load of the same file that is not done: a blocking load waits for
            // it (its steps are not running, so no read of it is on the way here).
            kqResult finished = kSuccess;
            // Only a blocking caller drives the other load forward. The limit of 1000 turns keeps
            // a load that makes no progress from hanging it; a load still unfinished after that is
            // refused like any other.
            for (int turn = 0; blocking == kBlocking && finished == kSuccess && known->_loader && turn < 1000; ++turn)
                finished = updateRead(known, kBlocking);
            if (finished != kSuccess)
                why = "the asynchronous load of that directory failed";
            else if (known->_loader)
                why = "a directory of that name is still loading asynchronously";
        }
        kqReleaseObject(owner);
        known->release();
    }
    // The reason goes either to the caller's string or to the error report, never to both, so a
    // caller that passes a string has to report it itself.
    if (!why.empty())
    {
        if (refusal)
            *refusal = why;
        else
            kqReportHandler::reportError("object files: dependency '%s' (%s): %s", key.getText() ? key.getText() : "",
                                         path, why.c_str());
        return nullptr;
    }
    // Reached when the name is free or belongs to the same file with no load of it under way.
    return manager->load(path, name, blocking, options, true, true);
}

// ---- loader and saver tables ----------------------------------------------------------

namespace
{
// Both tables are class data made by their class's registration hook; the lock covers the
// tables' slots (finding a loader by content also writes the table).
std::recursive_mutex& tableLock()
{
    // Made on first use, so it is ready even when classes register during static initialisation.
    // It is recursive because enterClass and ensureTable call helpers that take it again.
    static std::recursive_mutex lock;
    return lock;
}

// Raised under the table lock as loaders are entered.
uint32_t testFileMaxSize()
{
    std::lock_guard<std::recursive_mutex> guard(tableLock());
    return kqObjectLoader::_testFileMaxSize;
}

constexpr uint32_t kFirstTableCapacity = 20;
// Extensions are short; longer texts (sniffed from odd file names) are not entered.
constexpr size_t kMaxExtension = 32;

// Tells the shared templates below how to reach the loaders' table, per-class instance and base
// class, so that loaders and savers follow the same code.
struct LoaderSide
{
    using Handler = kqObjectLoader;
    using Table = kqObjectLoaderTable;
    using Meta = kqObjectLoaderMetaObject;
    static kqSmartPointer<Table>& table() { return kqObjectLoader::_loaders; }
    static kqObject*& instance(Meta* meta) { return meta->_loader; }
    static kqMetaObject* base() { return kqObjectLoader::getClassMetaBase(); }
    static void entered(kqObjectLoader* loader)
    {
        // Keeps the largest need of all loaders entered, which findLoader uses to decide how much
        // of a file to read.
        if (loader->getTestFileMemorySize() > kqObjectLoader::_testFileMaxSize)
            kqObjectLoader::_testFileMaxSize = loader->getTestFileMemorySize();
    }
    static void cleared() { kqObjectLoader::_testFileMaxSize = 0; }
};

// The savers' counterpart. Files are not tested for a saver, so the two hooks have nothing to
// track.
struct SaverSide
{
    using Handler = kqObjectSaver;
    using Table = kqObjectSaverTable;
    using Meta = kqObjectSaverMetaObject;
    static kqSmartPointer<Table>& table() { return kqObjectSaver::_savers; }
    static kqObject*& instance(Meta* meta) { return meta->_saver; }
    static kqMetaObject* base() { return kqObjectSaver::getClassMetaBase(); }
    static void entered(kqObjectSaver*) {}
    static void cleared() {}
};

template <class S> void makeTable()
{
    std::lock_guard<std::recursive_mutex> guard(tableLock());
    if (S::table().get())
        return;
    // The lasting pool: the class-wide pointer may hold the table until program exit.
    S::table().adopt(S::Table::instantiateFromPool(kqObjectPoolById(kqPoolId::kMetaData)));
}

template <class S> bool enter(typename S::Handler* handler, const char* extension)
{
    std::lock_guard<std::recursive_mutex> guard(tableLock());
    typename S::Table* table = S::table().get();
    // Refuses empty extensions and those of 32 characters or more. find applies the same limit, so
    // a text that could not be entered is not searched for either.
    if (!table || !handler || !extension || !*extension || strlen(extension) >= kMaxExtension)
        return false;
    if (table->getCapacity() == 0 && table->activate(kFirstTableCapacity) != kSuccess)
        return false;
    if (!table->insert(kqStringRef(extension), kqTRef<kqObject>(handler)))
        return false;
    // Called only after the insert worked, so a refused loader does not raise the size read from
    // files.
    S::entered(handler);
    return true;
}

template <class S> typename S::Handler* find(const char* extension)
{
    std::lock_guard<std::recursive_mutex> guard(tableLock());
    typename S::Table* table = S::table().get();
    if (!table || !extension || !*extension || strlen(extension) >= kMaxExtension)
        return nullptr;
    // The result is borrowed: no reference is added, and the handler lives as long as the table or
    // someone else holds it.
    kqTRef<kqObject>* slot = table->find(kqStringRef(extension));
    return slot ? static_cast<typename S::Handler*>(slot->get()) : nullptr;
}

// One instance of every concrete class of the family, under the extension it reports.
// Registration calls this with its own lock held, so the table lock is never held while
// creating an instance or walking the classes (either may take the registration lock).
template <class S> void enterClass(kqMetaObject* meta)
{
    kqMetaObject* base = S::base();
    // The base class itself and abstract classes are passed over, so registration can offer every
    // class without sorting them first.
    if (!meta || !base || meta == base || meta->isAbstract() || !meta->isOfType(base))
        return;
    auto* own = dynamic_cast<typename S::Meta*>(meta);
    {
        std::lock_guard<std::recursive_mutex> guard(tableLock());
        // A class that already has its instance is not entered twice, which matters because both
        // registration and ensureTable may offer the same class.
        if (!S::table().get() || (own && S::instance(own)))
            return;
    }
    auto* handler = static_cast<typename S::Handler*>(
        kqMetaObject::createInstance(meta, kqObjectPoolById(kqPoolId::kMetaData)));
    if (!handler)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(tableLock());
        // The class remembers its instance only if the table accepted it. If it did not, the
        // release below drops the only reference and the instance goes.
        if (enter<S>(handler, handler->getExtension()) && own)
            S::instance(own) = handler;
    }
    handler->release(); // the table keeps it
}

// A table let go at shut-down comes back, with every registered class entered again.
// Held while a table is made and filled (never by a registration, which enters its class
// under the table lock alone): a thread that finds the table made waits until it is full.
std::recursive_mutex& fillLock()
{
    static std::recursive_mutex lock;
    return lock;
}

template <class S> void ensureTable()
{
    // Taken before the table lock and kept until every class is entered, so another thread cannot
    // find the new table half filled.
    std::lock_guard<std::recursive_mutex> filling(fillLock());
    {
        std::lock_guard<std::recursive_mutex> guard(tableLock());
        if (S::table().get())
            return;
        makeTable<S>();
    }
    // The count is read anew at each turn, so classes registered while the table is being filled
    // are covered as well.
    for (int32_t i = 0; i < kqMetaObject::getMetaObjectCount(); ++i)
        enterClass<S>(kqMetaObject::getMetaObjectByIndex(i));
}

template <class S> void releaseTable()
{
    kqSmartPointer<typename S::Table> held;
    {
        std::lock_guard<std::recursive_mutex> guard(tableLock());
        // Takes a second reference, so that letting the class-wide pointer go below does not yet
        // end the table.
        held = S::table().get();
        typename S::Table* table = held.get();
        // Clears each class's instance pointer; otherwise enterClass would take the class for
        // entered and leave it out of the next table.
        for (uint32_t i = 0; table && i < table->getCapacity(); ++i)
            if (table->isValid(i) && table->valueAt(i).get())
                if (auto* own = dynamic_cast<typename S::Meta*>(table->valueAt(i).get()->getMeta()))
                    S::instance(own) = nullptr;
        S::table().adopt(nullptr);
        S::cleared();
    }
    // held lets the table and its instances go here, outside the lock.
}

// Distinct handlers in slot order.
template <class S> kqObject* distinct(int32_t k, int32_t* count)
{
    std::lock_guard<std::recursive_mutex> guard(tableLock());
    typename S::Table* table = S::table().get();
    // One handler can stand under several extensions, so a slot counts only if no earlier slot
    // holds the same handler. Slots A, B, A give a count of 2, and k = 1 gives B. The count is
    // written only when the walk reaches the end without a match.
    int32_t n = 0;
    for (uint32_t i = 0; table && i < table->getCapacity(); ++i)
    {
        if (!table->isValid(i))
            continue;
        kqObject* handler = table->valueAt(i).get();
        bool first = true;
        for (uint32_t j = 0; j < i && first; ++j)
            first = !(table->isValid(j) && table->valueAt(j).get() == handler);
        if (!first)
            continue;
        if (n++ == k)
            return handler;
    }
    if (count)
        *count = n;
    return nullptr;
}
} // namespace

KQ_OBJECT_LIST_ROWS(kqObjectDirectoryList, kqObjectDirectory)

kqSmartPointer<kqObjectLoaderTable> kqObjectLoader::_loaders;
kqSmartPointer<kqObjectSaverTable> kqObjectSaver::_savers;

kqResult kqObjectLoader::read(kqObjectDirectory*, const char*, kqBlockingType, const kqObjectFileOptions*)
{
    // The base class loads nothing; a format that does not override this reports failure.
    return kFailure;
}

bool kqObjectLoader::testFileMemory(const void*, uint32_t) const
{
    // A loader that does not override this is never picked by file contents, only by its
    // extension.
    return false;
}

kqResult kqObjectLoader::updateRead(kqObjectDirectory*, kqBlockingType)
{
    return kFailure;
}

void kqObjectLoader::makeLoaderTable()
{
    makeTable<LoaderSide>();
}

void kqObjectLoader::enterLoaderClass(kqMetaObject* meta)
{
    enterClass<LoaderSide>(meta);
}

void kqObjectLoader::registerLoader(kqObjectLoader* loader, const char* extension)
{
    // The outcome is not reported: an extension that enter refuses is simply not added.
    enter<LoaderSide>(loader, extension);
}

kqObjectLoader* kqObjectLoader::findByExtension(const char* extension)
{
    return find<LoaderSide>(extension);
}

int32_t kqObjectLoader::getLoaderCount()
{
    int32_t count = 0;
    // Index -1 matches no handler, so the walk runs to the end and fills in the count.
    distinct<LoaderSide>(-1, &count);
    return count;
}

kqObjectLoader* kqObjectLoader::getLoader(int32_t i)
{
    // Negative indexes are stopped here, as distinct uses -1 for counting. An index past the end
    // gives null, which also covers a table that shrank since it was counted.
    return i < 0 ? nullptr : static_cast<kqObjectLoader*>(distinct<LoaderSide>(i, nullptr));
}

void kqObjectLoader::ensureLoaders()
{
    // The base class comes first because its registration makes the table. ensureTable then
    // rebuilds a table that was released, and the three calls after it make sure the built-in
    // formats are registered even if nothing else has used them.
    getClassMetaSafe();
    ensureTable<LoaderSide>();
    kqKQXObjectLoader::getClassMetaSafe();
    kqKQBObjectLoader::getClassMetaSafe();
    kqKQZObjectLoader::getClassMetaSafe();
}

void kqObjectLoader::releaseLoaders()
{
    // Not final: the next ensureLoaders makes a new table and new instances.
    releaseTable<LoaderSide>();
}

kqResult kqObjectSaver::write(kqObjectDirectory*, const char*, int, const kqObjectFileOptions*)
{
    return kFailure;
}

void kqObjectSaver::makeSaverTable()
{
    makeTable<SaverSide>();
}

void kqObjectSaver::enterSaverClass(kqMetaObject* meta)
{
    enterClass<SaverSide>(meta);
}

void kqObjectSaver::registerSaver(kqObjectSaver* saver, const char* extension)
{
    enter<SaverSide>(saver, extension);
}

kqObjectSaver* kqObjectSaver::findByExtension(const char* extension)
{
    return find<SaverSide>(extension);
}

void kqObjectSaver::ensureSavers()
{
    // The same order as in ensureLoaders, for the same reason: the table before the formats that
    // enter themselves in it.
    getClassMetaSafe();
    ensureTable<SaverSide>();
    kqKQXObjectSaver::getClassMetaSafe();
    kqKQBObjectSaver::getClassMetaSafe();
    kqKQZObjectSaver::getClassMetaSafe();
}

void kqObjectSaver::releaseSavers()
{
    releaseTable<SaverSide>();
}

void kqSplitString(const char* text, const char* separators, kqTDataList<kqStringRef>& list)
{
    // Emptied even when the text is null, so the list never keeps parts of an earlier call.
    list.setCount(0);
    if (!text)
        return;
    char part[256];
    size_t n = 0;
    for (const char* p = text;; ++p)
    {
        bool end = *p == 0;
        if (end || (separators && strchr(separators, *p)))
        {
            // Empty parts are dropped, so "a..b" split at "." gives "a" and "b". Parts longer than
            // 255 characters are cut, and with null separators the whole text is one part.
            if (n > 0)
            {
                part[n] = 0;
                list.append(kqStringRef(part));
            }
            n = 0;
            if (end)
                break;
        }
        else if (n + 1 < sizeof(part))
            part[n++] = *p;
    }
}

} // namespace Vyx::Core
