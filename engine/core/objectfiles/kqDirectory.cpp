// Directories, their entries and the registry of loaded directories.
#include "engine/core/objectfiles/kqDirectory.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

// ---- entries ------------------------------------------------------------------------------

namespace
{
// The entry kinds that hold objects describe the inherited raw "_ref" as an object
// reference at the same place: copies, dumps and walks then see an object.
kqFieldSetup<kqObjectRefMetaField> refAsObject(kqMetaObject* meta)
{
    // Returns a setup over no field when the class has no inherited "_ref" or the new field cannot
    // be made; the class then keeps the raw description.
    kqMetaField* inherited = meta ? meta->getField("_ref") : nullptr;
    auto* field = inherited ? kqNewMetaField<kqObjectRefMetaField>(kqObjectPoolById(kqPoolId::kMetaData)) : nullptr;
    if (!field)
        return kqFieldSetup<kqObjectRefMetaField>(nullptr, meta);
    field->setFieldName("_ref");
    // The offset is the inherited one, so both descriptions address the same storage; the size
    // comes from the new field kind instead of the old description.
    field->_offset = inherited->_offset;
    field->_size = uint16_t(field->getSize());
    field->setParentMetaObject(meta);
    // The new description takes the index of the inherited one, so the positions of the class's
    // other fields do not shift.
    meta->replaceMetaField(meta->getMetaFieldIndex(inherited), field, nullptr);
    field->release(); // the class's field list keeps it
    kqFieldSetup<kqObjectRefMetaField> setup(field, meta);
    // Non-persistent like the raw field it replaces. addObjectTree skips such references, so it
    // does not walk from an entry into the object behind it.
    setup.target<kqObject>().persistent(false);
    return setup;
}
} // namespace

// The plain entry holds a raw address that it does not count. An index of -1 means the entry has
// not been given a position yet.
KQ_IMPLEMENT_CLASS(kqDirEntry)
KQ_FIELDS(kqDirEntry)
{
    KQ_FIELD(_index).setDefault(-1).persistent(false);
    KQ_FIELD(_ref).persistent(false);
}

void kqDirEntry::userInstantiate(bool fromFile)
{
    // A stored entry keeps the name it was stored with.
    if (!fromFile)
        _name = kqStringRef();
}

void kqDirEntry::dumpEntry() const
{
    kqPrintf("kqDirEntry::dump:\n");
    kqPrintf("    getSize():          0x%x\n", unsigned(getSize()));
}

// An entry that owns a counted reference to its object. The class pointer is not stored with it;
// the type index and the pool handle are, and -1 in either means none was assigned.
KQ_IMPLEMENT_CLASS(kqObjectDirEntry)
KQ_FIELDS(kqObjectDirEntry)
{
    refAsObject(r.meta());
    KQ_FIELD(_typeMeta).persistent(false);
    KQ_FIELD(_majorVersion).persistent(false);
    KQ_FIELD(_minorVersion).persistent(false);
    KQ_FIELD(_typeMetaIndex).setDefault(-1);
    KQ_FIELD(_memoryPoolHandle).setDefault(-1);
}

// Takes the new reference before dropping the old one: setting the same object again, when this
// entry holds its last reference, would otherwise destroy it halfway.
void kqObjectDirEntry::setRef(void* address)
{
    auto* object = static_cast<kqObject*>(address);
    kqAddRefObject(object);
    kqReleaseObject(static_cast<kqObject*>(_ref));
    _ref = object;
}

void kqObjectDirEntry::dumpEntry() const
{
    kqPrintf("kqObjectDirEntry::dump:\n");
    kqDirEntry::dumpEntry();
}

KQ_IMPLEMENT_CLASS(kqMemoryDirEntry)
KQ_FIELDS(kqMemoryDirEntry)
{
    KQ_FIELD(_memSize);
    KQ_FIELD(_memTypeSize).setDefault(-1).persistent(false);
    // The generic char field is the default kind, so a block added without a described kind reads
    // as plain characters. The entry does not count the kind it points at.
    kqObject* const chars = kqCharMetaField::getGenericMetaFieldSafe();
    KQ_FIELD(_memType).refCounted(false).persistent(false).setDefault(&chars);
    KQ_FIELD(_memTypeIndex).setDefault(-1);
    KQ_FIELD(_refCounted).setDefault(true);
    KQ_FIELD(_alignment).setDefault(-1);
    KQ_FIELD(_memoryPoolHandle).setDefault(-1);
}

// Keeps the kind and also its position among the static field kinds. The match is by the kind's
// class, not by pointer, so a field configured for some class still maps to the generic one of its
// sort. With no kind or no match the index stays -1.
void kqMemoryDirEntry::setMemType(kqMetaField* kind)
{
    _memType = kind;
    _memTypeIndex = -1;
    for (int32_t i = 0, n = kqGetStaticMetaFieldCount(); kind && i < n; ++i)
        if (kqMetaField* generic = kqGetStaticMetaField(i); generic && generic->getMeta() == kind->getMeta())
        {
            _memTypeIndex = i;
            break;
        }
}

// True for every reference kind derived from kqRefMetaField, which is a wider test than the
// kqObjectRefMetaField check that replaceRef makes before it rewrites a block.
bool kqMemoryDirEntry::holdsReferences() const
{
    return _memType && dynamic_cast<kqRefMetaField*>(_memType);
}

void kqMemoryDirEntry::dumpEntry() const
{
    kqPrintf("kqMemoryDirEntry::dump:\n");
    kqDirEntry::dumpEntry();
}

// Names an entry of another directory. While the entry name is not null, resolveExternalEntry
// looks it up by that name; the entry index counts only once the name is null.
KQ_IMPLEMENT_CLASS(kqExternalDirEntry)
KQ_FIELDS(kqExternalDirEntry)
{
    refAsObject(r.meta());
    KQ_FIELD(_directoryName).setDefault("Welkrin");
    KQ_FIELD(_entryName).setDefault("default");
    KQ_FIELD(_entryIndex);
    KQ_FIELD(_externalFilePath).setDefault("").persistent(false);
}

// The reference is either a counted object or an uncounted block, and _refIsBlock says which. A
// previous block is simply forgotten, since releasing it as an object would write a count into
// memory that has no object header.
void kqExternalEntryBase::setRef(void* address)
{
    auto* object = static_cast<kqObject*>(address);
    kqAddRefObject(object);
    if (!_refIsBlock)
        kqReleaseObject(static_cast<kqObject*>(_ref));
    _ref = object;
    _refIsBlock = false;
}

// The counterpart of setRef for plain memory: a previous object loses its reference, and the block
// is stored uncounted. A null block clears the flag, so an empty entry counts as an object entry.
void kqExternalEntryBase::setBlockRef(void* block)
{
    if (!_refIsBlock)
        kqReleaseObject(static_cast<kqObject*>(_ref));
    _ref = block;
    _refIsBlock = block != nullptr;
}

// Carries the namespace and name text that addExternalObject found for an object living elsewhere,
// so the object can be looked up by name instead of being stored.
KQ_IMPLEMENT_CLASS(kqExternalObjectEntry)
KQ_FIELDS(kqExternalObjectEntry)
{
    KQ_FIELD(_resolveNamespace);
    KQ_FIELD(_resolveName);
}

KQ_IMPLEMENT_CLASS(kqExternalInfoEntry)
KQ_FIELDS(kqExternalInfoEntry)
{
    KQ_FIELD(_key);
    KQ_FIELD(_directoryIndex).setDefault(-1);
    KQ_FIELD(_infoName);
}

// Points at another directory's entry by two positions: the directory in the external directory
// list, then the entry inside it. The classes are kept as pointers at run time and as indices, -1
// until assigned, when stored.
KQ_IMPLEMENT_CLASS(kqExternalIndexedEntry)
KQ_FIELDS(kqExternalIndexedEntry)
{
    KQ_FIELD(_directoryIndex);
    KQ_FIELD(_entryIndex);
    KQ_FIELD(_entryType).persistent(false);
    KQ_FIELD(_entryTypeIndex).setDefault(-1);
    KQ_FIELD(_objectType).persistent(false);
    KQ_FIELD(_objectTypeIndex).setDefault(-1);
}

KQ_IMPLEMENT_CLASS(kqInfo)
KQ_FIELDS(kqInfo)
{
    // Set by the directory that holds the info: a copy is in no directory, and copying into
    // an info keeps its own (by value would clone the directory, by reset would wipe it).
    KQ_FIELD(_directory).refCounted(false).persistent(false).copy(kCopyByNoCopy);
    KQ_FIELD(_resolveState).setDefault(true);
}

kqObject* kqInfo::getObjectForKey(const char*)
{
    return nullptr;
}

// ---- directory ----------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqDirectory)
KQ_FIELDS(kqDirectory)
{
    r.ensure(&kqDirEntry::getClassMetaSafe);
    KQ_FIELD(_name);
    KQ_FIELD(_externalDirectoryList).construct(true).reconstruct(true);
    KQ_FIELD(_infoList).construct(true).reconstruct(true);
    // Not counted, because the resource's list already holds the directory; a counted pointer back
    // would form a cycle that keeps both alive.
    KQ_FIELD(_managingResource).refCounted(false);
    KQ_FIELD(_loadPendingState);
    KQ_FIELD(_validState);
    KQ_FIELD(_compatibleState);
    KQ_FIELD(_loadedRefCount);
    KQ_FIELD(_metaFieldPerObjectIndices);
    KQ_FIELD(_concreteState);
    KQ_FIELD(_sharingState).setDefault(true);
    KQ_FIELD(_trackUniqueEntries);
    KQ_FIELD(_uniqueEntryList);
    KQ_FIELD(_refList);
    KQ_FIELD(_alignmentList);
    KQ_FIELD(_autoWriteFilePreProcessState).setDefault(true);
    KQ_FIELD(_useMemoryPoolAssignmentsState).setDefault(true);
    KQ_FIELD(_forceWriteMemoryPoolInfoFromMetaState);
    KQ_FIELD(_stringTable).construct(true).reconstruct(true);
    KQ_FIELD(_stringRefCompatibilityMode);
    KQ_FIELD(_referenceResolverSet);
    KQ_FIELD(_globalReferenceResolverSet);
    KQ_FIELD(_resolverContext).construct(true).reconstruct(true);
    KQ_FIELD(_objectDirectory);
    KQ_FIELD(_dependencies).target<kqObjectDirectory>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_handleNames).construct(true).reconstruct(true);
    // The elements are 32-bit unsigned pool indices. getMemoryPoolIndex and getMemoryPool read the
    // storage as uint32_t, so the element kind here and the type there must change together.
    KQ_FIELD(_memoryPoolIndices).elements<kqUnsignedIntMetaField>();
}

namespace
{
// Gives null when the owner has no such field or the field is not a vector, so callers test the
// result before they append through it.
kqVectorMetaField* vectorField(kqObject* owner, const char* name)
{
    return dynamic_cast<kqVectorMetaField*>(owner->getMeta()->getField(name));
}

// Reads element i straight from the vector's storage. T must be the type the field was declared
// with, as nothing checks it here; an index out of range gives T(), which is null or 0.
template <class T> T vectorAt(const kqVectorValue& v, int32_t i)
{
    return i >= 0 && uint32_t(i) < v._count ? static_cast<const T*>(v._storage._block)[i] : T();
}
} // namespace

void kqDirectory::userReset(bool full)
{
    if (full)
        clear();
    // The count is an ordinary int so that it can be described as a field; it is reached through
    // atomic_ref here and in releaseLoadReference, and new code touching it should do the same.
    std::atomic_ref<int32_t>(_loadedRefCount).store(0, std::memory_order_release);
    kqExternalReferenceSystem::holdGlobalSet(_globalReferenceResolverSet);
    // References are first resolved against the directory's infos. setObjectDirectory later points
    // the same context at the object list.
    if (_resolverContext)
        _resolverContext->setRootObjects(_infoList);
    // Activated only while the table has no storage, so a reset does not throw away names that
    // were already recorded.
    if (_handleNames && _handleNames->getCapacity() == 0)
        _handleNames->activate(64);
}

void kqDirectory::userRelease()
{
    // Gives back, through the managing resource, the load reference of each named external
    // directory, last one first. When releaseLoadReference has already emptied the list this loop
    // finds nothing, so no name is released twice.
    if (_managingResource && _externalDirectoryList)
        for (int32_t i = _externalDirectoryList->_count - 1; i >= 0; --i)
            if (const char* name = (*_externalDirectoryList)[i]->_name.c_str())
                _managingResource->release(name);
    // An info can outlive its directory if someone else holds it, and its pointer back is
    // uncounted. It is cleared here, but only where it still names this directory, since the info
    // may have moved to another one.
    for (int32_t i = 0; i < getInfoCount(); ++i)
        if (kqInfo* info = getInfo(i); info->_directory == this)
            info->_directory = nullptr;
    // The context holds the information list; it lets go of it before the fields go.
    if (_resolverContext)
        _resolverContext->setRootObjects(nullptr);
}

// Binary search over entries kept in ascending order of address. Returns the position of the
// address, or the position where it would have to be inserted, which can equal the entry count.
// With addresses 10, 20, 30, 40, a search for 25 gives 2 and a search for 45 gives 4. Callers must
// therefore check the bound and compare the address before they treat the result as a hit.
int32_t kqDirectory::findEntryIndex(const void* address) const
{
    int32_t count = _count;
    if (count == 0)
        return 0;
    // Compared as integers, because ordering pointers into unrelated allocations with < is
    // unspecified in C++.
    auto want = reinterpret_cast<uintptr_t>(address);
    int32_t lo = 0, hi = count - 1;
    while (lo < hi)
    {
        int32_t mid = (lo + hi) / 2;
        auto at = reinterpret_cast<uintptr_t>(getRef(mid));
        if (at < want)
            lo = mid + 1;
        else if (at == want)
            return mid;
        else
            hi = mid - 1;
    }
    if (lo < 0)
        lo = 0;
    // The loop can stop on a neighbour on either side of the wanted address; a smaller one moves
    // the insertion point one further.
    return reinterpret_cast<uintptr_t>(getRef(lo)) < want ? lo + 1 : lo;
}

// Turns the insertion point from findEntryIndex into a real lookup: the address at that position
// must match, and a position at the end, as in an empty directory, means not found.
kqDirEntry* kqDirectory::findEntryForObject(const void* address) const
{
    int32_t at = findEntryIndex(address);
    return at < _count && getRef(at) == address ? getEntry(at) : nullptr;
}

// The returned entry still belongs to the directory; no reference is added for the caller. Reading
// an entry through here, not through the list itself, is what brings its address and index up to
// date when a reference list exists.
kqDirEntry* kqDirectory::getEntry(int32_t position) const
{
    if (position < 0 || position >= _count)
        return nullptr;
    kqDirEntry* entry = (*this)[position];
    if (_refList && position < _refList->_count)
    {
        // The qualified call bypasses the counting override of object entries. This only mirrors
        // an address the list already has; the override would release whatever stale address the
        // entry still carried.
        entry->kqDirEntry::setRef((*_refList)[position]);
        entry->_index = position;
    }
    return entry;
}

// Where a reference list covers the position, its address wins over the entry's own, which may be
// out of date until getEntry refreshes it.
void* kqDirectory::getRef(int32_t position) const
{
    if (position < 0 || position >= _count)
        return nullptr;
    if (_refList && position < _refList->_count)
        return (*_refList)[position];
    return (*this)[position]->_ref;
}

// Writes the address to the entry, which counts it if its kind does, and to the reference list, so
// that getRef and the entry agree. The entry is not moved: whoever calls this keeps the ascending
// address order that findEntryIndex needs.
void kqDirectory::setRef(int32_t position, void* address, int32_t alignment)
{
    if (position < 0 || position >= _count)
        return;
    kqDirEntry* entry = (*this)[position];
    entry->setRef(address);
    if (_refList && position < _refList->_count)
        (*_refList)[position] = address;
    if (_alignmentList && position < _alignmentList->_count)
        (*_alignmentList)[position] = alignment;
}

// Entries are in address order, so when a name occurs twice the one at the lowest position is
// returned. The hit goes through getEntry so that its address is current.
kqDirEntry* kqDirectory::getEntryByName(const char* name) const
{
    for (int32_t i = 0; name && i < _count; ++i)
        if ((*this)[i]->_name == name)
            return getEntry(i);
    return nullptr;
}

// A linear scan that works whatever the order of addresses, unlike findEntryForObject, which is
// faster but depends on it.
kqDirEntry* kqDirectory::getEntryByRef(const void* address) const
{
    for (int32_t i = 0; i < _count; ++i)
        if (getRef(i) == address)
            return getEntry(i);
    return nullptr;
}

void* kqDirectory::getRefByName(const char* name) const
{
    kqDirEntry* e = getEntryByName(name);
    return e ? e->_ref : nullptr;
}

// A name that belongs to a memory, raw or external entry gives null here, the same as an unknown
// name; getRefByName returns the address whatever the entry kind.
kqObject* kqDirectory::getObjectByName(const char* name) const
{
    auto* e = dynamic_cast<kqObjectDirEntry*>(getEntryByName(name));
    return e ? e->getObject() : nullptr;
}

void* kqDirectory::getMemoryByName(const char* name) const
{
    auto* e = dynamic_cast<kqMemoryDirEntry*>(getEntryByName(name));
    return e ? e->_ref : nullptr;
}

// Matches the name the object itself carries, not the name of its entry; the two can differ.
kqObject* kqDirectory::findNamedObject(const char* text) const
{
    for (int32_t i = 0; text && i < _count; ++i)
        if (auto* e = dynamic_cast<kqObjectDirEntry*>(getEntry(i)))
            if (auto* named = dynamic_cast<kqNamedObject*>(e->getObject()); named && named->_name == text)
                return named;
    return nullptr;
}

// The common last step of the functions that build an entry. It finds the sorted position, inserts
// the entry and a slot in each side list at that same position, then sets the address. Adding 20
// to addresses 10 and 30 gives position 1 in all lists. A failed insertion returns -1 before the
// side lists are touched.
int32_t kqDirectory::placeEntry(kqDirEntry* entry, void* address, const char* entryName)
{
    int32_t at = findEntryIndex(address);
    entry->_index = at;
    if (entryName)
        entry->_name = entryName;
    if (insertObject(at, entry) != kSuccess)
        return -1;
    if (_refList)
        _refList->insertAt(at, address);
    if (_alignmentList)
        _alignmentList->insertAt(at, -1);
    // The address is set only now, because setRef works by position and needs the entry and the
    // list slots to be there. For counting kinds this is where the entry takes its reference.
    setRef(at, address, -1);
    return at;
}

namespace
{
// The caller owns one reference to the new entry and drops it once placeEntry has handed the entry
// to the list; after a failed insertion that same release frees it.
template <class E> E* makeEntry(kqDirectory* directory)
{
    return E::instantiateFromPool(directory->getMemoryPool());
}

// Every add function asks this first, which keeps each address in the directory at most once.
bool present(const kqDirectory* d, const void* address)
{
    int32_t at = d->findEntryIndex(address);
    return at < d->getEntryCount() && d->getRef(at) == address;
}
} // namespace

// Adds the object itself, without what it refers to. A null or already present object gives -1,
// not its existing position; addObjectTree is the one that reports the position of an object
// already there.
int32_t kqDirectory::addObjectEntry(kqObject* object, const char* entryName)
{
    if (!object || present(this, object))
        return -1;
    // Puts the object into its state for writing. restoreObjectsAfterWrite undoes this later with
    // postWrite and finishWrite, so both steps belong to the same entry's life.
    object->clean();
    object->preWrite();
    auto* entry = makeEntry<kqObjectDirEntry>(this);
    if (!entry)
        return -1;
    int32_t at = placeEntry(entry, object, entryName);
    if (at >= 0 && _useMemoryPoolAssignmentsState)
    {
        kqMemoryPool* pool = nullptr;
        // When forced, the pool named by the object's class comes first; if the class names none
        // or the lookup gives nothing, the pool the object really lives in is used.
        if (_forceWriteMemoryPoolInfoFromMetaState)
            if (const char* name = object->getMeta()->getMemoryPoolName(); name && *name)
                pool = kqObjectPoolByName(name);
        if (!pool)
            pool = object->getMemoryPool();
        // Objects in the default pool get no handle: the entry keeps -1 and the pool table does
        // not grow for them.
        kqMemoryPool* fallback = kqObjectPoolById(kqPoolId::kDefault);
        if (pool && pool != fallback)
            entry->setMemoryPoolHandle(getMemoryPoolIndex(pool));
    }
    entry->setTypeMeta(object->getMeta());
    entry->release();
    return at;
}

// Adds an entry that refers to the object by name, if any source can name it. The sources are
// tried in order: dependencies, this directory's resolver set, the global set, then the listed
// namespaces of the handle manager. A hash of 0 means still unnamed, and each later source runs
// only in that case.
int32_t kqDirectory::addExternalObject(kqObject* object, const char* entryName)
{
    if (!object || present(this, object))
        return -1;
    kqHandleName name;
    // The loop does not stop at a match, so if several dependencies name the object, the last one
    // decides.
    for (kqObjectDirectory* d : dependencies())
    {
        const kqName& n = d->findObjectName(object);
        if (n._hash != 0)
            name = kqHandleName(d->_name, n);
    }
    if (name._name._hash == 0 && _referenceResolverSet)
        _referenceResolverSet->makeReference(object, _resolverContext, name);
    if (name._name._hash == 0 && _globalReferenceResolverSet)
        _globalReferenceResolverSet->makeReference(object, _resolverContext, name);
    if (name._name._hash == 0)
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
            if (handles->isInListedNamespace(object))
                name = handles->getHandleName(object);
    // No name anywhere means the object is not external; addObjectTree takes this -1 as the sign
    // to add the object itself.
    if (name._name._hash == 0)
        return -1;
    auto* entry = makeEntry<kqExternalObjectEntry>(this);
    if (!entry)
        return -1;
    entry->_resolveNamespace = name._ns._string;
    entry->_resolveName = name._name._string;
    int32_t at = placeEntry(entry, object, entryName);
    entry->release();
    return at;
}

// Adds the object and everything reachable from it through persistent object references. Returns
// the position of the starting object, also when it was already present, or -1 if it has no entry
// in the end.
int32_t kqDirectory::addObjectTree(kqObject* object, const char* entryName)
{
    if (!object)
        return -1;
    // Walked with an explicit list: a deep graph must not exhaust the call stack.
    kqObjectList pending;
    int32_t root = -1;
    pending.append(object);
    while (pending._count > 0)
    {
        kqObject* o = pending[pending._count - 1];
        // The pending list may hold the last reference, so the object is kept alive before its
        // slot is removed and until its fields have been read.
        o->addRef();
        pending.remove(pending._count - 1);
        // The order of the tests matters. An object already present is skipped, which also ends
        // cycles; one that can be named elsewhere becomes an external entry and is not walked
        // further; only an object stored here has its references followed.
        if (!present(this, o) && addExternalObject(o, nullptr) < 0 && addObjectEntry(o, nullptr) >= 0)
        {
            kqMetaObject* meta = o->getMeta();
            // A class with a write proxy is walked only as far as the proxy has fields: with 10
            // fields in the class and 6 in the proxy, fields 0 to 5 are followed.
            int32_t limit = meta->getMetaFieldCount();
            if (meta->hasProperty(kqMetaObject::kHasWriteProxy))
                if (kqMetaGetter fn = meta->getWriteProxyFunction())
                    if (kqMetaObject* proxy = fn())
                        limit = proxy->getMetaFieldCount() < limit ? proxy->getMetaFieldCount() : limit;
            for (int32_t i = 0; i < limit; ++i)
            {
                auto* ref = dynamic_cast<kqObjectRefMetaField*>(meta->getIndexedMetaField(i));
                // Static references belong to the class and non-persistent ones are not stored, so
                // neither pulls objects into the directory.
                if (!ref || !ref->isPersistent() || ref->getStatic())
                    continue;
                // A field may be an array of references; each non-null element is queued.
                for (uint32_t k = 0; k < ref->elementCount(); ++k)
                    if (kqObject* target = ref->slots(o)[k])
                        pending.append(target);
            }
        }
        o->release();
    }
    if (kqDirEntry* e = findEntryForObject(object))
    {
        if (entryName)
            e->_name = entryName;
        // The position is looked up at the end because later insertions move entries: a root
        // placed at 0 sits at 1 once a child with a lower address has been added.
        root = findEntryIndex(object);
    }
    return root;
}

int32_t kqDirectory::addRawEntry(void* address, const char* entryName)
{
    if (!address || present(this, address))
        return -1;
    auto* entry = makeEntry<kqDirEntry>(this);
    if (!entry)
        return -1;
    int32_t at = placeEntry(entry, address, entryName);
    entry->release();
    return at;
}

// The block is neither copied nor counted; the directory records its address, size and kind, so
// the memory must outlive the entry. The alignment goes on the entry, while the alignment list
// receives -1 from placeEntry.
int32_t kqDirectory::addMemoryEntry(void* block, int32_t size, kqMetaField* kind, int32_t alignment,
                                    const char* entryName)
{
    if (!block || present(this, block))
        return -1;
    auto* entry = makeEntry<kqMemoryDirEntry>(this);
    if (!entry)
        return -1;
    entry->_memSize = size;
    entry->setMemType(kind);
    entry->_alignment = alignment;
    int32_t at = placeEntry(entry, block, entryName);
    entry->release();
    return at;
}

int32_t kqDirectory::addExternalDirEntry(const char* directoryName, const char* entryName, void* address)
{
    if (!address || present(this, address))
        return -1;
    auto* entry = makeEntry<kqExternalDirEntry>(this);
    if (!entry)
        return -1;
    entry->setDirectoryName(directoryName);
    int32_t at = placeEntry(entry, address, entryName);
    entry->release();
    return at;
}

// Both positions must exist when this is called: the directory position is checked against the
// external list and the entry position by getEntry. Positions are recorded as they are now and do
// not follow later insertions or removals in the other directory.
int32_t kqDirectory::addExternalIndexedEntry(int32_t directoryPosition, int32_t entryPosition,
                                             kqObject* address)
{
    if (!address || present(this, address) || directoryPosition < 0 ||
        directoryPosition >= getExternalDirectoryCount())
        return -1;
    kqDirectory* other = getExternalDirectory(directoryPosition);
    kqDirEntry* target = other->getEntry(entryPosition);
    if (!target)
        return -1;
    auto* entry = makeEntry<kqExternalIndexedEntry>(this);
    if (!entry)
        return -1;
    entry->_directoryIndex = directoryPosition;
    entry->_entryIndex = entryPosition;
    kqHoldClass(entry->_entryType, target->getMeta());
    // The object's class is recorded only when the target is an object entry; it becomes null if
    // that entry holds no object.
    if (auto* objectEntry = dynamic_cast<kqObjectDirEntry*>(target))
        kqHoldClass(entry->_objectType, objectEntry->getObject() ? objectEntry->getObject()->getMeta() : nullptr);
    int32_t at = placeEntry(entry, address, nullptr);
    entry->release();
    return at;
}

// For an entry that already carries its address. It is sorted in by that address, and setRef is
// not called, since the entry took any reference it holds before it came here. The caller keeps
// its own reference to the entry.
int32_t kqDirectory::insertEntry(kqDirEntry* entry)
{
    if (!entry || present(this, entry->_ref))
        return -1;
    int32_t at = findEntryIndex(entry->_ref);
    entry->_index = at;
    if (insertObject(at, entry) != kSuccess)
        return -1;
    if (_refList)
        _refList->insertAt(at, entry->_ref);
    if (_alignmentList)
        _alignmentList->insertAt(at, -1);
    return at;
}

int32_t kqDirectory::removeEntryByName(const char* name)
{
    for (int32_t i = 0; name && i < _count; ++i)
        if ((*this)[i]->_name == name)
        {
            return removeEntryAt(i);
        }
    return -1;
}

// The entry list and both side lists are matched by position, so the same position must leave all
// of them; skipping one would pair later entries with the wrong addresses. The callers pass a
// position they have just found.
int32_t kqDirectory::removeEntryAt(int32_t i)
{
    remove(i);
    if (_refList && i < _refList->_count)
        _refList->remove(i, 1, int32_t(sizeof(void*)));
    if (_alignmentList && i < _alignmentList->_count)
        _alignmentList->remove(i, 1, 4);
    return i;
}

int32_t kqDirectory::removeEntryByRef(const void* address)
{
    for (int32_t i = 0; i < _count; ++i)
        if (getRef(i) == address)
        {
            return removeEntryAt(i);
        }
    return -1;
}

// Replaces an address in three places: the entries themselves, the reference fields of the objects
// they hold, and the slots of memory blocks made of object references. Returns the number of
// replacements: an address held by one entry and two object fields gives 3.
int32_t kqDirectory::replaceRef(void* oldAddress, void* newAddress)
{
    int32_t count = 0;
    for (int32_t i = 0; i < _count; ++i)
    {
        kqDirEntry* entry = (*this)[i];
        if (getRef(i) == oldAddress)
        {
            if (_refList && i < _refList->_count)
            {
                // With a reference list the entry's own address may be stale, so the change is
                // made on the listed addresses, the new one retained before the old one is
                // released.
                entry->retainListedRef(newAddress);
                entry->releaseListedRef(oldAddress);
                (*_refList)[i] = newAddress;
            }
            else
                entry->setRef(newAddress);
            ++count;
        }
        if (auto* objectEntry = dynamic_cast<kqObjectDirEntry*>(entry))
        {
            // Read again after the replacement above, so for an entry that was just changed it is
            // the new object whose fields are searched.
            kqObject* object = static_cast<kqObject*>(getRef(i));
            if (!object || !object->getMeta())
                continue;
            kqMetaObject* meta = object->getMeta();
            for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
                if (auto* ref = dynamic_cast<kqObjectRefMetaField*>(meta->getIndexedMetaField(f)))
                    for (uint32_t k = 0; k < ref->elementCount(); ++k)
                        if (ref->slots(object)[k] == oldAddress)
                        {
                            // Goes through the field's own store, not a plain assignment, so that
                            // the field kind handles the write.
                            ref->store(object, ref->slots(object) + k, static_cast<kqObject*>(newAddress));
                            ++count;
                        }
            (void)objectEntry;
        }
        else if (auto* memory = dynamic_cast<kqMemoryDirEntry*>(entry);
                 memory && memory->_memType && dynamic_cast<kqObjectRefMetaField*>(memory->_memType))
        {
            // The block seen as a run of addresses, native width.
            auto** slots = static_cast<void**>(getRef(i));
            // Only whole pointers are looked at: with 8-byte pointers a block of 20 bytes has 2
            // slots, and the last 4 bytes are left alone.
            for (int32_t k = 0; slots && k < memory->getSize() / int32_t(sizeof(void*)); ++k)
                if (slots[k] == oldAddress)
                {
                    // Counts move only if the entry says the block's references are counted;
                    // otherwise the slot is a plain address and just gets overwritten.
                    if (memory->_refCounted)
                    {
                        kqAddRefObject(static_cast<kqObject*>(newAddress));
                        kqReleaseObject(static_cast<kqObject*>(oldAddress));
                    }
                    slots[k] = newAddress;
                    ++count;
                }
        }
    }
    return count;
}

int32_t kqDirectory::getInfoCount() const
{
    return _infoList ? _infoList->_count : 0;
}

kqInfo* kqDirectory::getInfo(int32_t position) const
{
    return position >= 0 && position < getInfoCount() ? (*_infoList)[position] : nullptr;
}

bool kqDirectory::holdsInfo(const kqInfo* info) const
{
    return info && _infoList && _infoList->find(info) >= 0;
}

// Adding an info that is already listed does not list it twice. The pointer back to the directory
// is uncounted and is cleared again by removeInfo or when the directory ends.
void kqDirectory::addInfo(kqInfo* info)
{
    if (!info || !_infoList)
        return;
    if (!info->getNameOrNull() || !info->getNameOrNull()[0])
    {
        // An info without a name gets its class name and the number of listed infos of exactly
        // that class: with two there already, the next one ends in 2.
        int32_t same = 0;
        for (kqInfo* other : *_infoList)
            same += other->getMeta() == info->getMeta() ? 1 : 0;
        char text[300];
        std::snprintf(text, sizeof(text), "%s%d", info->getClassName(), same);
        info->setName(text);
    }
    if (_infoList->find(info) < 0)
        _infoList->append(info);
    info->_directory = this;
}

// The position may equal the count, which appends. Unlike addInfo, this gives no name to an
// unnamed info and does not look for an earlier listing.
void kqDirectory::insertInfo(int32_t position, kqInfo* info)
{
    if (!info || !_infoList || position < 0 || position > _infoList->_count)
        return;
    _infoList->insertObject(position, info);
    info->_directory = this;
}

kqInfo* kqDirectory::getInfoByName(const char* name) const
{
    for (int32_t i = 0; name && i < getInfoCount(); ++i)
        if (kqInfo* info = getInfo(i); info->_name == name)
            return info;
    return nullptr;
}

void kqDirectory::removeInfoByName(const char* name)
{
    removeInfo(getInfoByName(name));
}

// Null or an info from elsewhere is ignored, which is what lets removeInfoByName pass on a failed
// lookup unchecked.
void kqDirectory::removeInfo(kqInfo* info)
{
    int32_t at = info && _infoList ? _infoList->find(info) : -1;
    if (at < 0)
        return;
    // Cleared before the removal, because the list may hold the last reference and the info may
    // not exist afterwards.
    if (info->_directory == this)
        info->_directory = nullptr;
    _infoList->remove(at);
}

int32_t kqDirectory::getExternalDirectoryCount() const
{
    return _externalDirectoryList ? _externalDirectoryList->_count : 0;
}

kqDirectory* kqDirectory::getExternalDirectory(int32_t position) const
{
    return position >= 0 && position < getExternalDirectoryCount() ? (*_externalDirectoryList)[position]
                                                                      : nullptr;
}

void kqDirectory::addExternalDirectory(kqDirectory* directory)
{
    if (!directory || !_externalDirectoryList)
        return;
    // The same directory or one with the same name is listed once, which matters because external
    // directories are released by name. Two unnamed directories do not count as equal.
    for (kqDirectory* d : *_externalDirectoryList)
        if (d == directory || (!d->_name.isNull() && d->_name == directory->_name))
            return;
    _externalDirectoryList->append(directory);
}

void kqDirectory::addDependency(kqObjectDirectory* dependency)
{
    if (dependency)
        dependencies().append(dependency);
}

kqObjectDirectory* kqDirectory::getDependency(int32_t position) const
{
    return vectorAt<kqObjectDirectory*>(_dependencies, position);
}

// Takes the new reference first, so setting the current directory again does not end it. The
// resolver context then looks for references among the loaded objects, no longer among the infos.
void kqDirectory::setObjectDirectory(kqObjectDirectory* directory)
{
    kqAddRefObject(directory);
    kqReleaseObject(_objectDirectory);
    _objectDirectory = directory;
    if (_resolverContext)
        _resolverContext->setRootObjects(directory ? directory->_objectList : nullptr);
}

kqStringRef kqDirectory::getString(int32_t position) const
{
    return _stringTable && position >= 0 && position < _stringTable->_count ? (*_stringTable)[position]
                                                                               : kqStringRef();
}

void kqDirectory::setHandleName(uint32_t hash, const char* text)
{
    // The table may still be without storage, so it is activated on first use; if that fails the
    // name is dropped without notice.
    if (!_handleNames || (_handleNames->getCapacity() == 0 && _handleNames->activate(64) != kSuccess))
        return;
    _handleNames->insert(hash, kqStringRef(text));
}

const char* kqDirectory::getHandleName(uint32_t hash) const
{
    // An activated table is required before find; without one every hash is simply unknown.
    kqStringRef* text = _handleNames && _handleNames->getCapacity() > 0 ? _handleNames->find(hash) : nullptr;
    return text ? text->c_str() : nullptr;
}

// Finds the pool in this directory's own table or appends it, and returns the position that
// entries store as their handle. With a table of 3 and 7, pool index 7 gives 1, while 5 is
// appended and gives 2. Handles already stored depend on these positions, so the table may only
// grow at its end.
int32_t kqDirectory::getMemoryPoolIndex(kqMemoryPool* pool)
{
    uint32_t index = kqObjectPoolIndex(pool);
    for (int32_t i = 0; i < int32_t(_memoryPoolIndices._count); ++i)
        if (vectorAt<uint32_t>(_memoryPoolIndices, i) == index)
            return i;
    kqVectorMetaField* field = vectorField(this, "_memoryPoolIndices");
    return field && field->append(this, &index) == kSuccess ? int32_t(_memoryPoolIndices._count) - 1 : -1;
}

kqMemoryPool* kqDirectory::getMemoryPool(int32_t position) const
{
    return position >= 0 && uint32_t(position) < _memoryPoolIndices._count
               ? kqObjectPoolAtIndex(vectorAt<uint32_t>(_memoryPoolIndices, position))
               : nullptr;
}

// Ends the writing state that addObjectEntry began on each object. The concrete flag makes a
// second call do nothing, so postWrite and finishWrite are not repeated.
void kqDirectory::restoreObjectsAfterWrite()
{
    if (_concreteState)
        return;
    for (int32_t i = 0; i < _count; ++i)
        if (auto* e = dynamic_cast<kqObjectDirEntry*>(getEntry(i)); e && e->_typeMeta && e->getObject())
        {
            e->getObject()->postWrite();
            e->getObject()->finishWrite();
        }
    _concreteState = true;
}

// Counts loads, which are separate from object references. While loads remain, only the number
// changes; the last one releases the external directories and takes this directory off the
// resource's list.
int32_t kqDirectory::releaseLoadReference()
{
    // fetch_sub returns the value before the subtraction, hence the extra 1. Acquire and release
    // ordering lets the thread that drops the last load see what the others did before theirs.
    int32_t left = std::atomic_ref<int32_t>(_loadedRefCount).fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left >= 1)
        return left;
    // The resource's list may hold the last reference; without this one the directory could end
    // inside removeDirectory while its method is still running.
    addRef();
    if (kqResource* resource = _managingResource)
    {
        for (int32_t i = getExternalDirectoryCount() - 1; i >= 0; --i)
        {
            // The name is copied before the removal, which may end the external directory that
            // owns it.
            kqStringRef name = (*_externalDirectoryList)[i]->_name;
            _externalDirectoryList->remove(i);
            if (!name.isNull())
                resource->release(name.c_str());
        }
        resource->removeDirectory(this);
    }
    // This may destroy the directory, so nothing after it may touch a member; the result is in a
    // local variable.
    release();
    // A directory that had no load reference reaches -1 and reports 0.
    return left < 0 ? 0 : left;
}

// Called on the directory that should contain the target, not on the one that holds the external
// entry. If nothing is found, the entry keeps the reference it had.
bool kqDirectory::resolveExternalEntry(kqExternalDirEntry* entry)
{
    if (!entry)
        return false;
    kqDirEntry* target = nullptr;
    if (entry->_entryName.isNull())
        target = getEntry(entry->_entryIndex);
    else
        target = getEntryByName(entry->_entryName.c_str());
    if (!target)
        return false;
    // Only object entries hold objects; a memory entry's block has no header to count.
    auto* external = dynamic_cast<kqExternalEntryBase*>(target);
    // Another external entry can itself be the target; it counts as holding an object unless its
    // reference is a block. Raw entries fall on the uncounted side too.
    bool holdsObject = dynamic_cast<kqObjectDirEntry*>(target) || (external && !external->refersToBlock());
    if (holdsObject)
        entry->setRef(target->_ref);
    else
        entry->setBlockRef(target->_ref);
    return true;
}

void kqDirectory::dump() const
{
    kqPrintf("kqDirectory::dump:\n");
    for (int32_t i = 0; i < _count; ++i)
        getEntry(i)->dumpEntry();
}

// ---- registry -----------------------------------------------------------------------------

namespace
{
// Holds a counted reference, taken and dropped in setGlobal, so no other code should store here
// directly.
std::atomic<kqResource*> sGlobal{nullptr};
} // namespace

KQ_OBJECT_LIST_ROWS(kqDirectoryList, kqDirectory)
KQ_OBJECT_LIST_ROWS(kqInfoList, kqInfo)

KQ_IMPLEMENT_CLASS(kqResource)
KQ_FIELDS(kqResource)
{
    KQ_FIELD(_directoryList).construct(true).reconstruct(true).persistent(false);
    KQ_FIELD(_relativeFilePath);
    KQ_FIELD(_absoluteFilePath);
    KQ_FIELD(_autoCompatibility).setDefault(true);
    KQ_FIELD(_KQBSharingState).setDefault(true);
    KQ_FIELD(_KQBChunkSize).setDefault(131072);
    KQ_FIELD(_useMemoryPoolAssignmentsState).setDefault(true);
    KQ_FIELD(_referenceResolverSet);
}

// The pointer is borrowed: no reference is added, so it is good only while the global resource
// stays set.
kqResource* kqResource::getGlobal()
{
    return sGlobal.load(std::memory_order_acquire);
}

// The new resource is counted before it is published, so setting the current one again does not
// end it. The exchange hands each old pointer to exactly one caller, which releases it.
void kqResource::setGlobal(kqResource* resource)
{
    kqAddRefObject(resource);
    kqReleaseObject(sGlobal.exchange(resource, std::memory_order_acq_rel));
}

kqResource* kqResource::createGlobal()
{
    if (kqResource* existing = getGlobal())
        return existing;
    kqResource* resource = kqResource::instantiateFromPool(kqObjectPoolById(kqPoolId::kStatic));
    if (!resource)
        return nullptr;
    // The system directory is added before setGlobal publishes the resource, so whoever sees the
    // global also finds "system".
    kqDirectory* system = kqDirectory::instantiateFromPool(kqObjectPoolById(kqPoolId::kStatic));
    if (system)
    {
        system->setName("system");
        system->addLoadReference();
        resource->addDirectory(system);
        system->release();
    }
    setGlobal(resource);
    // The global pointer holds the resource from here on; the returned pointer is borrowed, as
    // with getGlobal.
    resource->release();
    return resource;
}

void kqResource::destroyGlobal()
{
    if (kqResource* resource = getGlobal())
    {
        // The directories are released while the resource is still the global one; its own
        // reference goes last.
        resource->releaseAll();
        resource->clear();
    }
    setGlobal(nullptr);
}

// Looks in this resource first and then in the global one, so a local directory hides a global one
// of the same name. The test against this ends the recursion after one step.
kqDirectory* kqResource::findDirectory(const char* name) const
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; _directoryList && i < _directoryList->_count; ++i)
        if (kqDirectory* d = (*_directoryList)[i]; d && !d->_name.isNull() && d->_name == name)
            return d;
    kqResource* global = getGlobal();
    return global && global != this ? global->findDirectory(name) : nullptr;
}

void kqResource::addDirectory(kqDirectory* directory)
{
    if (directory && _directoryList)
        _directoryList->append(directory);
}

void kqResource::removeDirectory(kqDirectory* directory)
{
    int32_t at = _directoryList ? _directoryList->find(directory) : -1;
    if (at >= 0)
        _directoryList->remove(at);
}

kqResult kqResource::readDirectory(kqDirectory* directory, const char* path)
{
    // Binary files are read by the directory itself; other formats through their loaders.
    if (auto* file = dynamic_cast<kqKQBFile*>(directory))
        if (const char* dot = path ? strrchr(path, '.') : nullptr; dot && strcasecmp(dot, ".kqb") == 0)
            return file->readFile(path) >= 0 ? kSuccess : kFailure;
    // Other formats are read into an object directory, and each of its objects is then added as an
    // entry under its own name, so lookups work the same as for a binary file.
    kqObjectDirectory* objects = kqObjectDirectory::instantiateFromPool(directory->getMemoryPool());
    if (!objects)
        return kFailure;
    kqObjectFileOptions options;
    options.referenceResolverSet = _referenceResolverSet;
    kqResult result = kqObjectDirectory::read(objects, path, kBlocking, &options, false);
    if (result == kSuccess)
    {
        objects->setName(directory->_name.c_str());
        objects->_path = path;
        directory->setObjectDirectory(objects);
        for (int32_t i = 0; i < objects->getObjectCount(); ++i)
            directory->addObjectEntry(objects->getObject(i), objects->getObjectName(i).getText());
    }
    // On success the directory holds its own reference through setObjectDirectory; on failure this
    // one is the last here and the partly read objects go with it.
    objects->release();
    return result;
}

// The file name as given is the key: loading it again finds the listed directory and adds one
// load, and each load is matched by one release of that name. The returned pointer is borrowed
// from the resource's list.
kqDirectory* kqResource::load(const char* fileName)
{
    if (!fileName)
        return nullptr;
    if (kqDirectory* found = findDirectory(fileName))
    {
        found->addLoadReference();
        return found;
    }
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kTemporary);
    kqKQBFile* directory = kqKQBFile::instantiateFromPool(pool ? pool : getMemoryPool());
    if (!directory || !_directoryList)
    {
        kqReleaseObject(directory);
        return nullptr;
    }
    directory->_sharingState = _KQBSharingState;
    directory->_forceChunkSize = _KQBChunkSize;
    directory->_useMemoryPoolAssignmentsState = _useMemoryPoolAssignmentsState;
    kqAddRefObject(_referenceResolverSet);
    kqReleaseObject(directory->_referenceResolverSet);
    directory->_referenceResolverSet = _referenceResolverSet;
    // Marked as pending and not valid during the read; both flags turn only after the read has
    // succeeded.
    directory->_validState = false;
    directory->_loadPendingState = true;
    directory->setName(fileName);
    directory->_managingResource = this;
    directory->addLoadReference();
    bool read = false;
    char joined[kJoinedPathCapacity];
    // The relative folder is tried first, then the absolute one, then the bare name below; the
    // first successful read ends the search.
    for (const kqStringRef* folder : {&_relativeFilePath, &_absoluteFilePath})
    {
        if (read || folder->isNull() || !folder->c_str()[0])
            continue;
        int n = std::snprintf(joined, sizeof(joined), "%s/%s", folder->c_str(), fileName);
        // A joined path that does not fit is no match for this folder.
        if (n > 0 && size_t(n) < sizeof(joined))
            read = readDirectory(directory, joined) == kSuccess;
    }
    if (!read)
        read = readDirectory(directory, fileName) == kSuccess;
    if (!read)
    {
        // Without a managing resource, userRelease does not go on to release external names
        // through this resource.
        directory->_managingResource = nullptr;
        directory->release();
        return nullptr;
    }
    directory->_validState = true;
    directory->_loadPendingState = false;
    // The list holds the directory from here; one it cannot hold goes back unshared.
    if (_directoryList->append(directory) != kSuccess)
    {
        directory->_managingResource = nullptr;
        directory->release();
        return nullptr;
    }
    // Drops the reference from creation; the list's reference now keeps the directory alive for
    // the caller.
    directory->release();
    makeCompatible(directory);
    return directory;
}

void kqResource::release(const char* name)
{
    kqDirectory* d = findDirectory(name);
    if (!d)
        return;
    // A directory that was added by hand has no manager, and without one releaseLoadReference
    // would not take it off the list when its last load goes.
    if (!d->_managingResource)
        d->_managingResource = this;
    d->releaseLoadReference();
}

void kqResource::releaseAll()
{
    // Releasing removes directories from the real list, so the loop runs over a copy. The copy
    // also keeps each directory alive until all are done, even if releasing one also releases
    // another as its external.
    kqTObjectList<kqDirectory> copy;
    if (_directoryList)
        copy.appendList(*_directoryList);
    // One load is dropped per directory, and only for those managed here: a directory loaded twice
    // is still listed afterwards.
    for (kqDirectory* d : copy)
        if (d->_managingResource == this)
            d->releaseLoadReference();
    copy.clear();
}

// n counts matching infos from 0 and goes down only on a match, so 1 gives the second info of that
// type. Infos of derived classes match too.
kqInfo* kqResource::getInfoOfType(const char* directoryName, const char* className, int32_t n) const
{
    kqDirectory* d = findDirectory(directoryName);
    kqMetaObject* meta = className ? kqFindMetaObject(className) : nullptr;
    if (!d || !meta)
        return nullptr;
    for (int32_t i = 0; i < d->getInfoCount(); ++i)
        if (kqInfo* info = d->getInfo(i); info->isOfType(meta) && n-- == 0)
            return info;
    return nullptr;
}

kqObject* kqResource::getInfoField(kqDirectory* directory, kqInfo* info, kqMetaField* field) const
{
    if (!directory || !info || !field || !directory->holdsInfo(info))
        return nullptr;
    kqMetaObject* owner = field->getParentMetaObject();
    auto* ref = dynamic_cast<kqObjectRefMetaField*>(field);
    // The field must belong to the info's class and be a single reference; otherwise its slot
    // would be read at an offset that means something else in this object.
    if (!ref || !owner || !info->isOfType(owner) || ref->elementCount() != 1)
        return nullptr;
    return *ref->slots(info);
}

kqInfo* kqResource::infoOf(kqDirectory* directory, const char* name)
{
    return directory && name ? directory->getInfoByName(name) : nullptr;
}

kqMetaField* kqResource::fieldOf(kqInfo* info, const char* name)
{
    return info && name ? info->getMeta()->getField(name) : nullptr;
}

// Uses the first info of the type. The helpers pass null along, so a missing directory, info or
// field needs no check here and ends as null in getInfoField.
kqObject* kqResource::getInfoFieldOfType(const char* directoryName, const char* className,
                                         const char* fieldName) const
{
    kqInfo* info = getInfoOfType(directoryName, className, 0);
    return getInfoField(findDirectory(directoryName), info, fieldOf(info, fieldName));
}

// False means that automatic compatibility is off; an unknown name still gives true although
// nothing was changed.
bool kqResource::makeCompatible(const char* name)
{
    if (!_autoCompatibility)
        return false;
    kqDirectory* d = findDirectory(name);
    if (!d)
        return _autoCompatibility;
    makeCompatible(d);
    return true;
}

void kqResource::makeCompatible(kqDirectory* directory)
{
    if (!_autoCompatibility || !directory)
        return;
    generateSceneInfo(directory);
    directory->_compatibleState = true;
}

// Gives a directory a scene info when it has an object entry "root" of the node class but no scene
// info yet. The classes are looked up by name, so where they are not registered nothing happens.
void kqResource::generateSceneInfo(kqDirectory* directory)
{
    kqMetaObject* nodeClass = kqFindMetaObject("kqNode");
    kqMetaObject* infoClass = kqFindMetaObject("kqSceneInfo");
    kqObject* root = directory->getObjectByName("root");
    if (!nodeClass || !infoClass || !root || !root->isOfType(nodeClass))
        return;
    for (int32_t i = 0; i < directory->getInfoCount(); ++i)
        if (directory->getInfo(i)->isOfType(infoClass))
            return;
    auto* info = dynamic_cast<kqInfo*>(kqMetaObject::createInstance(infoClass, getMemoryPool()));
    if (!info)
        return;
    char text[300];
    std::snprintf(text, sizeof(text), "Generated %s for out-of-date kqb with no kqSceneInfo", infoClass->getName());
    info->setName(text);
    // Each field is looked up by name and skipped if the class lacks it or it is not an object
    // reference.
    if (auto* graph = dynamic_cast<kqObjectRefMetaField*>(infoClass->getField("_sceneGraph")))
        graph->setReference(info, root);
    if (auto* listField = dynamic_cast<kqObjectRefMetaField*>(infoClass->getField("_sceneGraphList")))
    {
        // The info may come with a list already; one is made only if the slot is empty, and it is
        // read back from the slot because the field then holds it.
        auto* list = dynamic_cast<kqObjectList*>(*listField->slots(info));
        if (!list)
            if (auto* made = kqObjectList::instantiateFromPool(info->getMemoryPool()))
            {
                listField->setReference(info, made);
                made->release();
                list = dynamic_cast<kqObjectList*>(*listField->slots(info));
            }
        if (list && list->find(root) < 0)
            list->append(root);
    }
    if (auto* cameras = dynamic_cast<kqObjectRefMetaField*>(infoClass->getField("_cameras")))
        cameras->setReference(info, nullptr);
    // The info was named above, so addInfo keeps that text and does not number it; the list then
    // holds the info and the creation reference can go.
    directory->addInfo(info);
    info->release();
}

} // namespace Vyx::Core
