/*
 * Builds the run-time description of each class, keeps the descriptions in one process-wide list
 * and tree, and answers look-ups by slot, name, index or position in the tree. A request enters
 * through getOrCreate, which takes the registration lock, raises the depth and runs the class's
 * creator. The creator calls create, which builds the parent first, fills in the meta object,
 * lists it and hands back functions for getOrCreate to run once the class is complete. finishStep
 * then tells the listeners and, when the outermost request ends, runs the queued post functions
 * and marks the new classes published, which lets later requests skip the lock. Unregistering
 * reverses this: it unlinks the class from the tree, list, name table and side tables, then
 * empties its slot so that the next request builds it again.
 */
#include "engine/core/object/kqMetaObject.h"

#include <cstring>
#include <mutex>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaFunction.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

// ---- small lists ---------------------------------------------------------------------

// Function lists belong to classes and the registration state, which outlive every memory
// context: they take lasting memory, never a context's System pool.
kqFunctionList* kqFunctionList::create()
{
    // The list is used as it comes back, with no field set here, so count, capacity and items rely
    // on the allocator returning zeroed memory.
    return static_cast<kqFunctionList*>(kqObjectAllocate(nullptr, sizeof(kqFunctionList), 0));
}

// On failure the list is unchanged, because the old array is given up only after the new one
// exists. Growing moves the array, so pointers to earlier items don't survive an append.
kqResult kqFunctionList::append(const Item& fn)
{
    if (count == capacity)
    {
        // Grows by half: the capacity runs 4, 6, 9, 13.
        int32_t next = capacity ? capacity + capacity / 2 : 4;
        auto* grown = static_cast<Item*>(kqObjectAllocate(nullptr, sizeof(Item) * size_t(next), 0));
        if (!grown)
            return kFailure;
        if (items)
            memcpy(grown, items, sizeof(Item) * size_t(count));
        kqObjectFree(nullptr, items, 0);
        items = grown;
        capacity = next;
    }
    items[count++] = fn;
    return kSuccess;
}

// Frees the list object itself as well, so the caller must drop its pointer. The null pool matches
// the one used in create and append.
void kqFunctionList::destroy()
{
    kqObjectFree(nullptr, items, 0);
    kqObjectFree(nullptr, this, 0);
}

// Makes room for exactly n pointers and never shrinks. The pointers are copied bitwise, so the
// references they stand for move along and no count changes.
template <class T> kqResult kqMetaArray<T>::reserve(int32_t n)
{
    if (n <= capacity)
        return kSuccess;
    auto* grown =
        static_cast<T**>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kMetaData), sizeof(T*) * size_t(n), 0));
    if (!grown)
        return kFailure;
    if (items)
        memcpy(grown, items, sizeof(T*) * size_t(count));
    kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), items, 0);
    items = grown;
    capacity = n;
    storageSize = uint32_t(sizeof(T*) * size_t(n));
    return kSuccess;
}

// The array holds one reference to each item. It is taken after the room is secured, so a failed
// append leaves neither an entry nor an extra reference. Starting empty, the capacity runs 4, 8,
// 16; after an exact reserve of 3 the next step is 4.
template <class T> kqResult kqMetaArray<T>::append(T* item)
{
    if (count == capacity && reserve(capacity < 4 ? 4 : capacity * 2) != kSuccess)
        return kFailure;
    kqAddRefObject(item);
    items[count++] = item;
    return kSuccess;
}

// Releases from last to first and then frees the storage, so calling it on an array with no items
// still gives the memory back.
template <class T> void kqMetaArray<T>::clear()
{
    while (count > 0)
    {
        // The entry is taken out before its release, so code that runs during the release and
        // looks at this array no longer finds the item.
        T* item = items[--count];
        items[count] = nullptr;
        kqReleaseObject(item);
    }
    kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), items, 0);
    items = nullptr;
    capacity = 0;
    storageSize = 0;
}

// The member bodies above are visible in this source file alone, so other files can link against
// the array just for the element types instantiated here. A new element type needs its own line.
template struct kqMetaArray<kqMetaField>;
template struct kqMetaArray<kqMetaObject>;
template struct kqMetaArray<kqMetaFunction>;
template struct kqMetaArray<kqMetaEnum>;

// ---- registration state --------------------------------------------------------------

namespace
{

// One row of a table kept sorted by the address of meta, which findProxy relies on. Rows are plain
// pointers, so memmove may shift them.
struct ProxyPair
{
    kqMetaObject* meta;
    kqMetaGetter fn;
};

// Rows are unordered and searched one by one. The name is an object with its own clean-up, so rows
// are constructed, moved and destroyed properly instead of being copied as bytes.
struct PoolNamePair
{
    kqMetaObject* meta;
    kqStringRef name;
};

struct MetaState
{
    // Guards every change of the class list, the tree, the side tables and the queues.
    // Recursive: registration nests on the registering thread.
    std::recursive_mutex lock;
    // While false, getOrCreate returns whatever the slot already holds and builds nothing.
    bool registrationEnabled = true;
    // Number of getOrCreate calls now in progress, nested ones included. Post functions and
    // publishing wait until it falls back to 0.
    int32_t depth = 0;
    // Holds one reference to each class. A class's _index is its position here, so removing one
    // shifts the indices of those behind it.
    kqMetaArray<kqMetaObject> list{};
    kqFunctionList* postQueue = nullptr;
    // First entry of postQueue that has not been started yet.
    int32_t postIndex = 0;
    kqMetaListener* listenerFns = nullptr;
    int32_t listenerCount = 0, listenerCapacity = 0;
    // Classes in front of this position in the list have been announced to the listeners. It has
    // to move down when one of them is removed.
    int32_t notifyIndex = 0;
    ProxyPair* abstractProxies = nullptr;
    int32_t abstractCount = 0, abstractCapacity = 0;
    ProxyPair* writeProxies = nullptr;
    int32_t writeCount = 0, writeCapacity = 0;
    PoolNamePair* poolNames = nullptr;
    int32_t poolNameCount = 0, poolNameCapacity = 0;
    // Classes built by the outermost registration still running.
    kqMetaArray<kqMetaObject> unpublished{};
    // Class names to classes (the first registered of a name), open addressing.
    struct NameSlot
    {
        uint32_t hash;
        kqMetaObject* meta;
    };
    // The capacity is a power of two so that hash & mask gives a slot, a hash of 0 marks a free
    // slot, and at least one slot must stay free or a probe would not end.
    NameSlot* names = nullptr;
    int32_t nameCount = 0, nameCapacity = 0;
    // Field-kind class names to positions in the generic-field list, checked on every hit.
    struct GenericSlot
    {
        uint32_t hash;
        int32_t index;
    };
    // Guards the generic-field table alone, apart from the registration lock.
    std::mutex genericLock;
    GenericSlot* generics = nullptr;
    // genericSynced is the length of the generic-field list when the table was built. The starting
    // -1 matches no real length, so the first look-up builds the table.
    int32_t genericCapacity = 0, genericSynced = -1;
};

// Built on the first call, so a class registered from a static initialiser of another source file
// finds the state ready, whatever the initialisation order.
MetaState& state()
{
    // Never destroyed: objects may be released during static tear-down.
    static MetaState* s = new MetaState;
    return *s;
}

// Makes room for one more row and leaves count alone. The capacity starts at initial and doubles:
// with initial 8 it runs 8, 16, 32. On failure the old table stays in use; on success pointers to
// old rows are invalid.
template <class T> bool growTable(T*& table, int32_t& count, int32_t& capacity, int32_t initial)
{
    if (count < capacity)
        return true;
    int32_t next = capacity ? capacity * 2 : initial;
    auto* grown =
        static_cast<T*>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kMetaData), sizeof(T) * size_t(next), 0));
    if (!grown)
        return false;
    for (int32_t i = 0; i < count; ++i)
        ::new (&grown[i]) T(static_cast<T&&>(table[i]));
    kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), table, 0);
    table = grown;
    capacity = next;
    return true;
}

// Lower bound by address, then an equality test.
int32_t findProxy(ProxyPair* table, int32_t count, const kqMetaObject* meta, bool* found)
{
    // When meta is absent, the result is the place to insert it. With rows at 0x10, 0x20, 0x40 and
    // meta 0x30, mid 1 moves lo to 2, mid 2 moves hi to 2, and the answer is 2 with found false.
    int32_t lo = 0, hi = count;
    while (lo < hi)
    {
        int32_t mid = (lo + hi) / 2;
        if (reinterpret_cast<uintptr_t>(table[mid].meta) < reinterpret_cast<uintptr_t>(meta))
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < count && table[lo].meta == meta;
    return lo;
}

// Keeps the table sorted and with one row per class. A null fn is stored like any other, so a row
// goes away through removeProxy, not by setting null.
void setProxy(ProxyPair*& table, int32_t& count, int32_t& capacity, int32_t initial, kqMetaObject* meta,
              kqMetaGetter fn)
{
    bool found;
    int32_t at = findProxy(table, count, meta, &found);
    if (found)
    {
        table[at].fn = fn;
        return;
    }
    if (!growTable(table, count, capacity, initial))
        return;
    // Opens a gap at the insertion point. The ranges overlap, which memcpy doesn't allow, and when
    // the row goes at the end the size is 0.
    memmove(&table[at + 1], &table[at], sizeof(ProxyPair) * size_t(count - at));
    table[at] = {meta, fn};
    ++count;
}

// Null means either no row or a row whose function was set to null.
kqMetaGetter getProxy(ProxyPair* table, int32_t count, const kqMetaObject* meta)
{
    bool found;
    int32_t at = findProxy(table, count, meta, &found);
    return found ? table[at].fn : nullptr;
}

void removeProxy(ProxyPair* table, int32_t& count, const kqMetaObject* meta)
{
    bool found;
    int32_t at = findProxy(table, count, meta, &found);
    if (!found)
        return;
    // Closes the gap and so keeps the sort order. For the last row the size is 0.
    memmove(&table[at], &table[at + 1], sizeof(ProxyPair) * size_t(count - at - 1));
    --count;
}

// An unregistered class leaves no entry behind: a later class may get its address.
void forgetSideEntries(MetaState& s, const kqMetaObject* meta)
{
    removeProxy(s.abstractProxies, s.abstractCount, meta);
    removeProxy(s.writeProxies, s.writeCount, meta);
    for (int32_t i = 0; i < s.poolNameCount; ++i)
        if (s.poolNames[i].meta == meta)
        {
            s.poolNames[i].name.clear();
            // Order doesn't matter in this table, so the last row fills the hole, and its emptied
            // original is then destroyed.
            s.poolNames[i] = static_cast<PoolNamePair&&>(s.poolNames[s.poolNameCount - 1]);
            s.poolNames[--s.poolNameCount].~PoolNamePair();
            break;
        }
    for (int32_t i = 0; i < s.unpublished.count; ++i)
        if (s.unpublished[i] == meta)
        {
            // A class unregistered while the outermost registration still runs must leave this
            // queue, or finishStep would publish it. This release drops the queue's reference; the
            // class list's own reference, which unregister gives up at its end, still keeps the
            // class alive here.
            kqMetaObject* entry = s.unpublished.items[i];
            s.unpublished.items[i] = s.unpublished.items[--s.unpublished.count];
            s.unpublished.items[s.unpublished.count] = nullptr;
            entry->release();
            break;
        }
}

template <class T> void freeTable(T*& table, int32_t& count, int32_t& capacity)
{
    for (int32_t i = 0; i < count; ++i)
        table[i].~T();
    kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), table, 0);
    table = nullptr;
    count = capacity = 0;
}

// Mixes in one byte at a time by xor and multiply, and the unsigned product is meant to wrap.
// Reading through unsigned char keeps bytes above 127 from being sign-extended, so a name hashes
// alike on every platform.
uint32_t hashName(const char* text)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        h = (h ^ *p) * 16777619u;
    return h ? h : 1u; // 0 marks an empty slot
}

// Needs a table with a free slot, because the probe ends only at a free slot or at the same name.
// Classes without a name are left out.
void nameInsertSlot(MetaState& s, kqMetaObject* meta)
{
    const char* text = meta->getName();
    if (!text || !s.names)
        return;
    uint32_t hash = hashName(text);
    uint32_t mask = uint32_t(s.nameCapacity - 1);
    for (uint32_t i = hash & mask;; i = (i + 1) & mask)
    {
        MetaState::NameSlot& slot = s.names[i];
        if (!slot.hash)
        {
            slot = {hash, meta};
            ++s.nameCount;
            return;
        }
        // One entry per name: the class registered first keeps it.
        if (slot.hash == hash && (slot.meta == meta || slot.meta->_name == text))
            return;
    }
}

// Rebuilt from the class list, so the first class of each name owns its entry.
bool nameRebuild(MetaState& s, int32_t capacity)
{
    // The old table is freed after the new one is obtained, so a failure leaves look-ups working.
    // The new slots are probed without being cleared, which relies on zeroed memory from the
    // allocator.
    auto* table = static_cast<MetaState::NameSlot*>(
        kqObjectAllocate(nullptr, sizeof(MetaState::NameSlot) * size_t(capacity), 0));
    if (!table)
        return false;
    kqObjectFree(nullptr, s.names, 0);
    s.names = table;
    s.nameCapacity = capacity;
    s.nameCount = 0;
    for (int32_t i = 0; i < s.list.count; ++i)
        nameInsertSlot(s, s.list[i]);
    return true;
}

void nameRelease(MetaState& s);

// Keeps the table at most half full while memory allows. The class must already be in the class
// list, since a rebuild fills the table from that list.
void nameInsert(MetaState& s, kqMetaObject* meta)
{
    if ((s.nameCount + 1) * 2 > s.nameCapacity)
    {
        int32_t capacity = s.nameCapacity ? s.nameCapacity : 1024;
        // Doubling from 1024 keeps the capacity a power of two. When 512 of 1024 slots are taken
        // and the 513th class arrives, 514 * 2 exceeds 1024, so capacity becomes 2048 and the
        // rebuild is asked for 4096.
        while ((s.list.count + 1) * 2 > capacity)
            capacity *= 2;
        if (nameRebuild(s, capacity * (s.nameCapacity ? 2 : 1)))
            return; // the rebuild took every listed class, this one included
        // Out of memory: a table with no free slot would never end a probe, so lookups
        // go back to walking the class list.
        if (s.nameCount + 1 >= s.nameCapacity)
        {
            // The capacity returns to 0 with the table, so the next insert tries again to build
            // one from the class list.
            nameRelease(s);
            return;
        }
    }
    nameInsertSlot(s, meta);
}

// Finds the entry by the class's current name, so it must run before the name changes. If another
// class holds the entry for that name, the probe ends at a free slot and nothing is removed.
void nameRemove(MetaState& s, kqMetaObject* meta)
{
    const char* text = meta->getName();
    if (!text || !s.names)
        return;
    uint32_t mask = uint32_t(s.nameCapacity - 1);
    uint32_t i = hashName(text) & mask;
    for (; s.names[i].hash; i = (i + 1) & mask)
        if (s.names[i].meta == meta)
            break;
    if (!s.names[i].hash)
        return;
    // Backward-shift deletion keeps every probe chain unbroken.
    for (uint32_t j = (i + 1) & mask; s.names[j].hash; j = (j + 1) & mask)
    {
        uint32_t home = s.names[j].hash & mask;
        // Moves the entry at j into the hole at i if its home slot doesn't lie between them. With
        // mask 7, hole 2 and j 4, an entry with home 1 gives 3 >= 2 and moves; one with home 3
        // gives 1 >= 2 and stays, since at slot 2 a probe starting from 3 would miss it.
        if (((j - home) & mask) >= ((j - i) & mask))
        {
            s.names[i] = s.names[j];
            i = j;
        }
    }
    s.names[i] = {0, nullptr};
    --s.nameCount;
    // Another class of the same name takes the entry over.
    for (int32_t k = 0; k < s.list.count; ++k)
        if (s.list[k] != meta && s.list[k]->_name == text)
        {
            nameInsertSlot(s, s.list[k]);
            break;
        }
}

// Both paths compare the names themselves, so two names with equal hashes are told apart.
kqMetaObject* nameFind(MetaState& s, const char* text)
{
    if (!s.names)
    {
        // No table (none could be allocated): the class list in order.
        for (int32_t i = 0; i < s.list.count; ++i)
            if (s.list[i]->_name == text)
                return s.list[i];
        return nullptr;
    }
    uint32_t hash = hashName(text);
    uint32_t mask = uint32_t(s.nameCapacity - 1);
    for (uint32_t i = hash & mask; s.names[i].hash; i = (i + 1) & mask)
        if (s.names[i].hash == hash && s.names[i].meta->_name == text)
            return s.names[i].meta;
    return nullptr;
}

void nameRelease(MetaState& s)
{
    kqObjectFree(nullptr, s.names, 0);
    s.names = nullptr;
    s.nameCount = s.nameCapacity = 0;
}

// Listeners hear of every class in list order; post functions wait for depth 0.
void finishStep(MetaState& s)
{
    // notifyIndex moves on before the listeners are called, so a listener that registers further
    // classes doesn't cause the same class to be announced twice. The list length is read anew
    // each round to take in such classes.
    while (s.notifyIndex < s.list.count)
    {
        kqMetaObject* meta = s.list[s.notifyIndex++];
        for (int32_t i = 0; i < s.listenerCount; ++i)
            s.listenerFns[i](meta);
    }
    if (--s.depth != 0)
        return;
    while (s.postQueue && s.postIndex < s.postQueue->count)
    {
        int32_t end = s.postQueue->count;
        int32_t from = s.postIndex;
        // The depth is already 0 here, so a post function that registers a class reaches this code
        // again. Moving postIndex past the batch first keeps it from running twice. With postIndex
        // 2 and count 5, entries 2, 3 and 4 run.
        s.postIndex = end;
        for (int32_t i = from; i < end; ++i)
            s.postQueue->run(i);
        // Post functions queued while these ran wait for the next time depth is 0.
        break;
    }
    for (int32_t i = 0; i < s.unpublished.count; ++i)
    {
        kqMetaObject* meta = s.unpublished[i];
        // Field type data is refreshed once the whole nest of registrations has run, when the
        // classes that fields refer to have had their chance to register. kPublished is set after
        // that, because from then on getOrCreate hands the class out without the lock.
        for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
            meta->getIndexedMetaField(f)->updateTypeInfo();
        meta->setProperty(kqMetaObject::kPublished);
    }
    s.unpublished.clear();
}

} // namespace

kqMetaSlot kqObject::_classMeta{nullptr};

namespace
{
kqMetaSlot gRootSlot{nullptr};
// Ends the chain of parent creators with a fresh list. Each class below the root appends its own
// functions to the list it receives from its parent.
kqFunctionList* emptyListCreator()
{
    return kqFunctionList::create();
}
kqMetaObject* noParent()
{
    return nullptr;
}
// The root stands above kqObject and has no parent. Its declared size is a single pointer,
// although it carries the raw constructor of kqObject.
kqFunctionList* rootCreator()
{
    return kqMetaObject::create(&gRootSlot, nullptr, &emptyListCreator, &noParent, "__internalObjectBase",
                                int32_t(sizeof(void*)), &kqRawConstruct<kqObject>, nullptr, nullptr);
}
kqMetaObject* rootGetter()
{
    return gRootSlot.load(std::memory_order_acquire);
}
// The ensure tables hold plain functions without arguments, so the class to complete is read from
// its slot at the time the function runs.
void completeObject()
{
    kqMetaObject::registerMeta(kqObject::_classMeta.load(), nullptr);
}
void completeMetaObject()
{
    kqMetaObject::registerMeta(kqMetaObject::_classMeta.load(), nullptr);
}
} // namespace

// No metaClass is given here or for kqMetaObject, so both get plain shells. Asking for the
// meta-object class at this point would require the very classes being built.
kqFunctionList* kqObject::createClassMeta()
{
    static const kqVoidFunction ensure[] = {&completeObject, nullptr};
    return kqMetaObject::create(&_classMeta, nullptr, &rootCreator, &rootGetter, "kqObject",
                                int32_t(sizeof(kqObject)), &kqRawConstruct<kqObject>, nullptr, ensure);
}

kqMetaObject* kqObject::getClassMetaSafe()
{
    return kqMetaObject::getOrCreate(&_classMeta, &createClassMeta);
}

kqMetaSlot kqMetaObject::_classMeta{nullptr};

// Passing kqObject's creator makes sure kqObject is complete before its size and fields are copied
// into this class.
kqFunctionList* kqMetaObject::createClassMeta()
{
    static const kqVoidFunction ensure[] = {&completeMetaObject, nullptr};
    return create(&_classMeta, nullptr, &kqObject::createClassMeta, &kqObject::getClassMetaBase,
                  "kqMetaObject", int32_t(sizeof(kqMetaObject)), &kqRawConstruct<kqMetaObject>,
                  &kqMetaObjectRegisterFields, ensure);
}

// Reads the slot without registering anything, so the result is null while kqMetaObject's own
// class doesn't exist.
kqMetaObject* kqMetaObject::getMeta() const
{
    return _classMeta.load(std::memory_order_acquire);
}

kqMetaObject* kqMetaGetOrCreate(kqMetaSlot* slot, kqFunctionList* (*creator)())
{
    return kqMetaObject::getOrCreate(slot, creator);
}

// Returns the class of a slot and registers it on first use. Two checks surround the lock: the
// first needs a published class and takes no lock, the second needs just kInternals, because a
// nested call on the registering thread can meet a class that is complete but not yet published.
kqMetaObject* kqMetaObject::getOrCreate(kqMetaSlot* slot, kqFunctionList* (*creator)())
{
    kqMetaObject* meta = slot->load(std::memory_order_acquire);
    if (meta && meta->hasProperty(kPublished))
        return meta;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    meta = slot->load(std::memory_order_acquire);
    if (meta && meta->hasProperty(kInternals))
        return meta;
    if (!s.registrationEnabled)
        return meta;
    // Raised before the creator runs, so registrations nested inside it don't trigger the
    // outermost steps. finishStep lowers it again, and it must be reached even when the creator
    // returns null.
    ++s.depth;
    if (kqFunctionList* list = creator())
    {
        // These run after the creator has returned, with the class complete, which lets two
        // classes depend on each other. If A lists B and B lists A, running A's list builds B, and
        // B's request for A is answered by the kInternals check above.
        for (int32_t i = 0; i < list->count; ++i)
            list->run(i);
        list->destroy();
    }
    meta = slot->load(std::memory_order_acquire);
    if (meta && meta->hasProperty(kHasAbstractProxy))
        if (kqMetaGetter fn = meta->getAbstractProxyFunction())
            fn();
    finishStep(s);
    // Listeners and post functions have just run and may have changed the registration, so the
    // slot is read again instead of returning the earlier pointer.
    return slot->load(std::memory_order_acquire);
}

// Gives a class an address before it is built, for code that has to refer to it already. create
// later finds this object in the slot and fills it in place, so pointers taken now stay right.
kqMetaObject* kqMetaObject::ensureShell(kqMetaSlot* slot, kqMetaGetter metaClass)
{
    kqMetaObject* meta = slot->load(std::memory_order_acquire);
    if (meta)
        return meta;
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    meta = slot->load(std::memory_order_acquire);
    if (meta)
        return meta;
    // A plain shell could never become the meta-object class's instance the class's creator
    // would make, and the fields that name it keep its address: make that instance now.
    if (kqMetaObject* metaMeta = metaClass ? metaClass() : nullptr)
    {
        // Registering the meta-object class may have registered this class too.
        meta = slot->load(std::memory_order_acquire);
        if (meta)
            return meta;
        meta = static_cast<kqMetaObject*>(createInstance(metaMeta, kqObjectPoolById(kqPoolId::kMetaData)));
        if (!meta)
            return nullptr;
        meta->_slot = slot;
        slot->store(meta, std::memory_order_release);
        return meta;
    }
    void* memory =
        kqObjectAllocate(kqObjectPoolById(kqPoolId::kMetaData), sizeof(kqMetaObject), alignof(kqMetaObject));
    if (!memory)
        return nullptr;
    meta = ::new (memory) kqMetaObject();
    // The object was constructed in memory from the kMetaData pool, so the flag kNotPoolOwned must
    // not stay set.
    meta->clearHeaderFlags(kqHeader::kNotPoolOwned);
    meta->_slot = slot;
    // Stored last and with release order: a thread that loads the slot with acquire then sees a
    // constructed object with its _slot set.
    slot->store(meta, std::memory_order_release);
    return meta;
}

// Fills the meta object of a slot and returns the functions to run once it is complete, or null
// when there are none, the class is already built or being built, or memory ran out. The caller
// owns the list and destroys it.
kqFunctionList* kqMetaObject::create(kqMetaSlot* slot, kqMetaGetter metaClass,
                                     kqFunctionList* (*parentCreator)(), kqMetaGetter parentGetter,
                                     const char* name, int32_t size, kqRawConstructor rawConstruct,
                                     kqVoidFunction fieldCallback, const kqVoidFunction* ensureTable)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    kqMetaObject* meta = slot->load(std::memory_order_acquire);
    if (!meta)
    {
        kqMetaObject* metaMeta = metaClass ? metaClass() : nullptr;
        if (metaMeta)
            meta =
                static_cast<kqMetaObject*>(createInstance(metaMeta, kqObjectPoolById(kqPoolId::kMetaData)));
        else
            meta = ensureShell(slot);
        if (!meta)
            return nullptr;
        meta->_slot = slot;
        slot->store(meta, std::memory_order_release);
    }
    // The class is already being built further up the stack, for example when its own
    // fieldCallback asks for it. Returning here ends the recursion.
    if (meta->hasProperty(kBusy))
        return nullptr;
    meta->setProperty(kBusy);
    if (meta->hasProperty(kInternals))
    {
        meta->clearProperty(kBusy);
        return nullptr;
    }
    kqFunctionList* result = nullptr;
    if (!meta->hasProperty(kFields))
    {
        if (!meta->hasProperty(kInheritance))
        {
            // The creator must run before the getter, since a getter such as rootGetter merely
            // reads the slot. The list it returns holds the ancestors' functions, so they run
            // ahead of those of this class. It is null if the parent was built earlier.
            result = parentCreator ? parentCreator() : nullptr;
            meta->setParent(parentGetter ? parentGetter() : nullptr);
        }
        meta->setName(name);
        // Replaces the size that setParent copied from the parent.
        meta->_sizeofSize = size;
        meta->_rawConstruct = rawConstruct;
        if (rawConstruct)
        {
            meta->clearProperty(kAbstract);
            // The virtual table of the class, taken from a raw-constructed prototype.
            void* tableSlot = nullptr;
            // The root's instances are smaller than the kqObject prototype it carries.
            size_t prototypeSize = size_t(size) < sizeof(kqObject) ? sizeof(kqObject) : size_t(size);
            if (void* p = kqObjectAllocate(nullptr, prototypeSize, 16))
            {
                rawConstruct(p);
                memcpy(&tableSlot, p, sizeof(void*));
                // The prototype exists just to read its first pointer; its memory is given back
                // without running a destructor. If it can't be allocated, the table pointer is set
                // to null. An abstract class skips this and keeps the one copied from its parent.
                kqObjectFree(nullptr, p, prototypeSize);
            }
            meta->_vTablePointer = tableSlot;
        }
        else
            meta->setProperty(kAbstract);
        // Queued ahead of fieldCallback, so the class stands before the classes its own fields
        // register. The queue takes its own reference.
        s.unpublished.append(meta);
        if (fieldCallback)
            fieldCallback();
        meta->setProperty(kFields);
        meta->appendToCore();
        // The class list keeps the meta object alive.
        meta->release();
    }
    meta->computeInternals();
    if (ensureTable || meta->_dependencies)
    {
        if (!result)
            result = kqFunctionList::create();
        // Dependencies go in before the ensure table, which ends with a null entry.
        if (result && meta->_dependencies)
            for (int32_t i = 0; i < meta->_dependencies->count; ++i)
                result->append(meta->_dependencies->items[i]);
        for (const kqVoidFunction* e = ensureTable; result && e && *e; ++e)
            result->append(*e);
    }
    meta->setProperty(kInternals);
    meta->clearProperty(kBusy);
    return result;
}

// Queues a getter to be run after this class is complete. It must be called before create collects
// the list, for instance from the field callback. Getters are compared by address, so two fields
// of the same type add one entry.
void kqMetaObject::addDependency(kqMetaGetter getter)
{
    if (!_dependencies)
        _dependencies = kqFunctionList::create();
    if (!_dependencies)
        return;
    for (int32_t i = 0; i < _dependencies->count; ++i)
        if (_dependencies->items[i].get == getter)
            return;
    _dependencies->appendGetter(getter);
}

// The flag makes a second call for the same class do nothing. The post function is just queued;
// finishStep runs it when the depth reaches 0.
void kqMetaObject::registerMeta(kqMetaObject* meta, kqVoidFunction post)
{
    if (!meta || meta->hasProperty(kRegistered))
        return;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    meta->setProperty(kRegistered);
    if (post)
    {
        if (!s.postQueue)
            s.postQueue = kqFunctionList::create();
        if (s.postQueue)
            s.postQueue->append(post);
    }
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* field = meta->getIndexedMetaField(i);
        if (field->getStatic())
        {
            auto* st = static_cast<kqStaticMetaField*>(field);
            // The field array also holds inherited static fields, shared with the parent. The
            // owner test leaves those to the registration of the class that declares them.
            if (st->_owner == meta)
                st->bindReference();
        }
    }
}

// Links the class into the tree and starts it off with the parent's layout. The field pointers are
// shared, not cloned, and take the first positions in the same order. Fields added to the parent
// afterwards don't reach this class.
void kqMetaObject::setParent(kqMetaObject* parent)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    if (parent)
    {
        if (!parent->_lastChild)
            _nextSibling = this;
        else
        {
            // Children form a ring in which the last one points back to the first, so appending
            // needs no walk. With A and B, where B points to A, adding C makes C point to A, B
            // point to C, and C the last child.
            _nextSibling = parent->_lastChild->_nextSibling;
            parent->_lastChild->_nextSibling = this;
        }
        parent->_lastChild = this;
        _parent = parent;
        _vTablePointer = parent->_vTablePointer;
        _requiredAlignment = parent->_requiredAlignment;
        _sizeofSize = parent->_sizeofSize;
        _metaFields.reserve(parent->_metaFields.count);
        for (int32_t i = 0; i < parent->_metaFields.count; ++i)
            _metaFields.append(parent->_metaFields[i]);
    }
    // Set even without a parent, so create doesn't run this step again for a root.
    setProperty(kInheritance);
}

void kqMetaObject::setName(const char* text)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // The position is checked against the list because a class may be named before it is listed,
    // as create does. In that case appendToCore enters the name later.
    bool listed = _index >= 0 && _index < s.list.count && s.list[_index] == this;
    if (listed)
        nameRemove(s, this);
    _name = text;
    if (listed)
        nameInsert(s, this);
}

// Any change of the field list drops the cached creation plan, which was made for the earlier
// fields.
void kqMetaObject::appendMetaField(kqMetaField* field)
{
    _metaFields.append(field);
    dropCreationPlan();
}

void kqMetaObject::replaceMetaField(int32_t index, kqMetaField* field, kqMetaField** outSlot)
{
    if (index < 0 || index >= _metaFields.count)
        return;
    field->updateTypeInfo();
    // The new reference is taken before the old one is dropped, so replacing a field with itself
    // doesn't destroy it.
    field->addRef();
    kqMetaField* old = _metaFields.items[index];
    _metaFields.items[index] = field;
    kqReleaseObject(old);
    dropCreationPlan();
    if (outSlot)
        *outSlot = field;
}

void kqMetaObject::appendFieldWithLayout(kqMetaField* field)
{
    uint32_t align = field->getRequiredAlignment();
    if (align == 0)
        align = 1;
    // Rounds the current size up to the next multiple of the alignment. With size 13 and alignment
    // 8, (13 + 7) / 8 * 8 gives offset 16, and a field of 4 bytes then makes the size 20. The
    // final size itself isn't rounded up.
    int32_t at = int32_t((uint32_t(_sizeofSize) + align - 1) / align * align);
    field->_offset = int16_t(at);
    // Called before _size is read on the next line, so the new class size uses the refreshed
    // value.
    field->updateTypeInfo();
    _sizeofSize = at + field->_size;
    if (align > _requiredAlignment)
        _requiredAlignment = uint16_t(align);
    appendMetaField(field);
}

// Numbers the fields this class adds or replaces and raises its alignment to the strictest field,
// with 4 as the minimum. It may be run again after fields change.
void kqMetaObject::computeInternals()
{
    uint32_t largest = 4;
    int32_t parentCount = _parent ? _parent->_metaFields.count : 0;
    for (int32_t i = 0; i < _metaFields.count; ++i)
    {
        kqMetaField* field = _metaFields[i];
        uint32_t align = field->getRequiredAlignment();
        if (align > largest)
            largest = align;
        // A field counts as inherited if the parent has the same pointer at the same position.
        // With 3 parent fields out of 5, positions 3 and 4 are claimed here, while 0 to 2 keep the
        // class that introduced them. An inherited field that was replaced is claimed too.
        if (!_parent || i >= parentCount || field != _parent->_metaFields[i])
        {
            field->_internalIndex = int16_t(i);
            field->setParentMetaObject(this);
        }
    }
    if (largest > _requiredAlignment)
        _requiredAlignment = uint16_t(largest);
    setProperty(kInternals);
}

// Descendant 0 is the class itself and parents precede their children, so a class is recomputed
// after its parent.
void kqMetaObject::computeInternalsOfSubtree()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    int32_t n = getDescendantCount();
    for (int32_t i = 0; i < n; ++i)
        getDescendant(i)->computeInternals();
}

// Unlike create, this leaves the caller's reference in place and doesn't queue the class for
// publishing. Listeners hear of it when the next finishStep reaches it.
void kqMetaObject::completeRegistration()
{
    computeInternals();
    registerMeta(this, nullptr);
    appendToCore();
}

void kqMetaObject::appendToCore()
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Listed before the name is entered, since nameInsert may rebuild its table from the list and
    // then counts on finding this class there.
    s.list.append(this);
    _index = int16_t(s.list.count - 1);
    nameInsert(s, this);
}

// Removes the class from every structure that refers to it, then drops the reference the class
// list held. That may free the object, so the final steps work on local copies.
void kqMetaObject::unregister()
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (_parent && _parent->_lastChild)
    {
        kqMetaObject* prev = this;
        // The ring has single links, so finding the predecessor means going once round. For an
        // only child the walk stops at the class itself, and the parent is left without children.
        while (prev->_nextSibling != this)
            prev = prev->_nextSibling;
        prev->_nextSibling = _nextSibling;
        if (_parent->_lastChild == this)
            _parent->_lastChild = prev == this ? nullptr : prev;
    }
    _nextSibling = nullptr;
    if (_lastChild)
    {
        kqMetaObject* child = _lastChild;
        do
        {
            // Children stay registered with the fields they copied, but their parent chain now
            // ends at themselves.
            child->_parent = nullptr;
            child = child->_nextSibling;
        } while (child && child != _lastChild);
    }
    int32_t at = -1;
    for (int32_t i = 0; i < s.list.count; ++i)
        if (s.list[i] == this)
            at = i;
    if (at < 0)
        return;
    // Classes behind the removed one move down a place. If index 5 goes, the class at 7 becomes 6
    // and so do the fields that name 7. Inherited fields name another class's index and are
    // corrected when that class is visited.
    for (int32_t i = at + 1; i < s.list.count; ++i)
    {
        kqMetaObject* later = s.list[i];
        for (int32_t f = 0; f < later->_metaFields.count; ++f)
        {
            kqMetaField* field = later->_metaFields[f];
            if (field->_parentMetaObjectIndex == later->_index)
                --field->_parentMetaObjectIndex;
        }
        --later->_index;
    }
    // The entry is closed over without a release; its reference is dropped at the end of this
    // function.
    memmove(&s.list.items[at], &s.list.items[at + 1], sizeof(kqMetaObject*) * size_t(s.list.count - at - 1));
    s.list.items[--s.list.count] = nullptr;
    nameRemove(s, this);
    // Keeps the next unannounced class from being skipped: with notifyIndex 6, removing index 2
    // makes it 5.
    if (s.notifyIndex > at)
        --s.notifyIndex;
    forgetSideEntries(s, this);
    _index = -1;
    kqMetaSlot* slot = _slot;
    _slot = nullptr;
    // Released while the slot still names it: kqMetaObject's own class then tears itself
    // down like any other meta object.
    kqMetaObject* self = this;
    release();
    // The next use of the class registers it afresh (only the address is compared).
    if (slot)
        slot->compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// The plan is taken out by an atomic exchange, so a second caller would get null and not free it
// again.
void kqMetaObject::userRelease()
{
    // The class is gone: nobody reads its creation plan any more.
    if (CreationPlan* plan = _plan.exchange(nullptr, std::memory_order_acq_rel))
    {
        kqObjectFree(nullptr, plan->image, 0);
        kqObjectFree(nullptr, plan, 0);
    }
    _metaFields.clear();
    _metaFunctions.clear();
    if (_dependencies)
        _dependencies->destroy();
    _dependencies = nullptr;
    _name.clear();
}

// Inherited fields come first, so when a parent and this class both have a field of that name, the
// parent's is returned. Fields without a name are skipped.
kqMetaField* kqMetaObject::getField(const char* name) const
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < _metaFields.count; ++i)
        if (_metaFields[i]->name() && strcmp(_metaFields[i]->name(), name) == 0)
            return _metaFields[i];
    return nullptr;
}

int32_t kqMetaObject::getMetaFieldIndex(const kqMetaField* field) const
{
    for (int32_t i = 0; i < _metaFields.count; ++i)
        if (_metaFields[i] == field)
            return i;
    return -1;
}

// Walks from this class up to its root. A null other gives false.
bool kqMetaObject::isOfType(const kqMetaObject* other) const
{
    if (this == other)
        return true; // the class itself: no parent link read
    // Under the registration lock: unregister clears _parent and may free an ancestor.
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    for (const kqMetaObject* m = this; m; m = m->_parent)
        if (m == other)
            return true;
    return false;
}

namespace
{
// The tree walks below run with the registration lock held: setParent and unregister
// change the links under it.
int32_t childCountLocked(const kqMetaObject* meta)
{
    if (!meta->_lastChild)
        return 0;
    int32_t n = 0;
    const kqMetaObject* c = meta->_lastChild;
    do
    {
        ++n;
        c = c->_nextSibling;
    } while (c && c != meta->_lastChild);
    return n;
}

// Child 0 is the one the last child points to. With A, B and C, n = 2 gives C, while n = 3 meets
// the last child with a step still to go and gives null instead of starting the ring over.
kqMetaObject* childLocked(const kqMetaObject* meta, int32_t n)
{
    if (!meta->_lastChild || n < 0)
        return nullptr;
    kqMetaObject* c = meta->_lastChild->_nextSibling;
    for (int32_t i = 0; i < n && c; ++i)
    {
        if (c == meta->_lastChild)
            return nullptr;
        c = c->_nextSibling;
    }
    return c;
}

// Counts the class itself, so a leaf gives 1.
int32_t descendantCountLocked(const kqMetaObject* meta)
{
    int32_t n = 1;
    for (int32_t i = 0, c = childCountLocked(meta); i < c; ++i)
        n += descendantCountLocked(childLocked(meta, i));
    return n;
}

// Numbers the subtree depth first, with the class itself as 0. For a root with children A (holding
// A1 and A2) and B, the order is root, A, A1, A2, B. Asking for 4 leaves 3 after the root; A's
// subtree has 3, so it is skipped with 0 left, and B is the answer.
kqMetaObject* descendantLocked(kqMetaObject* node, int32_t i)
{
    if (i < 0)
        return nullptr;
    while (i > 0)
    {
        --i;
        kqMetaObject* next = nullptr;
        for (int32_t c = 0, n = childCountLocked(node); c < n; ++c)
        {
            kqMetaObject* child = childLocked(node, c);
            int32_t size = descendantCountLocked(child);
            if (i < size)
            {
                next = child;
                break;
            }
            i -= size;
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

// The counters are read one after another with relaxed order, so the sum is exact only while no
// instances come or go.
int32_t instanceCountLocked(const kqMetaObject* meta)
{
    int32_t n = meta->_instanceCount.load(std::memory_order_relaxed);
    for (int32_t i = 0, c = childCountLocked(meta); i < c; ++i)
        n += instanceCountLocked(childLocked(meta, i));
    return n;
}
} // namespace

int32_t kqMetaObject::getChildCount() const
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return childCountLocked(this);
}

kqMetaObject* kqMetaObject::getChild(int32_t n) const
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return childLocked(this, n);
}

kqMetaObject* kqMetaObject::findChild(const char* name) const
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    for (int32_t i = 0, n = childCountLocked(this); i < n; ++i)
        if (kqMetaObject* c = childLocked(this, i); c->_name == name)
            return c;
    return nullptr;
}

int32_t kqMetaObject::getDescendantCount() const
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return descendantCountLocked(this);
}

kqMetaObject* kqMetaObject::getDescendant(int32_t i)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return descendantLocked(this, i);
}

int32_t kqMetaObject::getInstanceCount(bool recursive) const
{
    if (!recursive)
        return _instanceCount.load(std::memory_order_relaxed);
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return instanceCountLocked(this);
}

int32_t kqMetaObject::getMetaObjectCount()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().list.count;
}

// The pointer comes without a reference of its own, and the lock is released on return. Indices
// shift when a class in front is unregistered.
kqMetaObject* kqMetaObject::getMetaObjectByIndex(int32_t i)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return i >= 0 && i < state().list.count ? state().list[i] : nullptr;
}

// Finds listed classes and doesn't register one on demand.
kqMetaObject* kqFindMetaObject(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return nameFind(state(), name);
}

namespace
{
// The table stores positions, and the generic-field list can change under them, so the field's
// class name is compared again on each hit.
kqMetaField* genericAt(int32_t index, const char* className)
{
    kqMetaField* field = kqGetStaticMetaField(index);
    kqMetaObject* kind = field ? field->getMeta() : nullptr;
    return kind && kind->_name == className ? field : nullptr;
}

void genericRebuild(MetaState& s)
{
    int32_t count = kqGetStaticMetaFieldCount();
    int32_t capacity = 512;
    // Keeps the table at most half full: 300 fields need 600, more than 512, so the capacity
    // becomes 1024.
    while (count * 2 > capacity)
        capacity *= 2;
    if (capacity != s.genericCapacity)
    {
        auto* table = static_cast<MetaState::GenericSlot*>(
            kqObjectAllocate(nullptr, sizeof(MetaState::GenericSlot) * size_t(capacity), 0));
        // genericSynced is left alone on this path, so a table out of step with the list is tried
        // again at the next look-up.
        if (!table)
            return;
        kqObjectFree(nullptr, s.generics, 0);
        s.generics = table;
        s.genericCapacity = capacity;
    }
    else
        memset(static_cast<void*>(s.generics), 0, sizeof(MetaState::GenericSlot) * size_t(capacity));
    uint32_t mask = uint32_t(capacity - 1);
    for (int32_t i = 0; i < count; ++i)
    {
        kqMetaField* field = kqGetStaticMetaField(i);
        kqMetaObject* kind = field ? field->getMeta() : nullptr;
        if (!kind || !kind->getName())
            continue;
        uint32_t hash = hashName(kind->getName());
        uint32_t at = hash & mask;
        // Equal hashes take successive slots in list order, so with several fields of one kind the
        // search meets the earliest first.
        while (s.generics[at].hash)
            at = (at + 1) & mask;
        s.generics[at] = {hash, i};
    }
    s.genericSynced = count;
}

// stale reports that a slot had the right hash but its field no longer fits the name. Two names
// sharing a hash also set it, which costs no more than an extra rebuild.
kqMetaField* genericFind(MetaState& s, const char* className, bool* stale)
{
    *stale = false;
    if (!s.generics)
        return nullptr;
    uint32_t hash = hashName(className);
    uint32_t mask = uint32_t(s.genericCapacity - 1);
    for (uint32_t i = hash & mask; s.generics[i].hash; i = (i + 1) & mask)
        if (s.generics[i].hash == hash)
        {
            if (kqMetaField* field = genericAt(s.generics[i].index, className))
                return field;
            *stale = true;
        }
    return nullptr;
}
} // namespace

kqMetaField* kqFindGenericMetaField(const char* className)
{
    if (!className)
        return nullptr;
    MetaState& s = state();
    std::lock_guard<std::mutex> guard(s.genericLock);
    // A changed length is the cheap sign that the list differs from the table; the stale check
    // below covers a change that left the length the same.
    if (s.genericSynced != kqGetStaticMetaFieldCount())
        genericRebuild(s);
    bool stale = false;
    kqMetaField* field = genericFind(s, className, &stale);
    if (!field && stale)
    {
        // The list was cut and refilled since the table was built.
        genericRebuild(s);
        field = genericFind(s, className, &stale);
    }
    return field;
}

void kqAddMetaObjectRegisterCallback(kqMetaListener listener)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Replays the classes already announced, and finishStep delivers the rest. With 12 listed and
    // notifyIndex 10, the listener gets 10 now and 2 later. The lock held throughout keeps a class
    // from another thread from falling between the two.
    for (int32_t i = 0; i < s.notifyIndex; ++i)
        listener(s.list[i]);
    if (growTable(s.listenerFns, s.listenerCount, s.listenerCapacity, 8))
        s.listenerFns[s.listenerCount++] = listener;
}

// Calls the listeners directly and leaves notifyIndex alone, so it doesn't count as the
// announcement made by finishStep.
void kqNotifyMetaObjectRegisterCallbacks(kqMetaObject* meta)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int32_t i = 0; i < s.listenerCount; ++i)
        s.listenerFns[i](meta);
}

// The flag lets the getter answer null without the lock for classes that have no proxy. Setting
// null clears the flag, while the row stays in the table with a null function.
void kqMetaObject::setAbstractProxyFunction(kqMetaGetter fn)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (fn)
        setProperty(kHasAbstractProxy);
    else
        clearProperty(kHasAbstractProxy);
    setProxy(s.abstractProxies, s.abstractCount, s.abstractCapacity, 64, this, fn);
}

kqMetaGetter kqMetaObject::getAbstractProxyFunction() const
{
    if (!hasProperty(kHasAbstractProxy))
        return nullptr;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return getProxy(s.abstractProxies, s.abstractCount, this);
}

void kqMetaObject::setWriteProxyFunction(kqMetaGetter fn)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (fn)
        setProperty(kHasWriteProxy);
    else
        clearProperty(kHasWriteProxy);
    setProxy(s.writeProxies, s.writeCount, s.writeCapacity, 32, this, fn);
}

kqMetaGetter kqMetaObject::getWriteProxyFunction() const
{
    if (!hasProperty(kHasWriteProxy))
        return nullptr;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return getProxy(s.writeProxies, s.writeCount, this);
}

// Goes through the setter so that flag and table change together. The setter takes the lock again,
// which works because the lock is recursive.
void kqMetaObject::clearWriteProxies()
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int32_t i = 0; i < s.list.count; ++i)
        s.list[i]->setWriteProxyFunction(nullptr);
}

void kqMetaObject::setMemoryPoolName(const char* name)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (name)
        setProperty(kHasPoolName);
    else
        clearProperty(kHasPoolName);
    // Each class has at most one row. A later call changes it in place, also when the new name is
    // null.
    for (int32_t i = 0; i < s.poolNameCount; ++i)
        if (s.poolNames[i].meta == this)
        {
            s.poolNames[i].name = name;
            return;
        }
    // The slot past the last row is raw memory, so the new row is constructed in it rather than
    // assigned.
    if (!growTable(s.poolNames, s.poolNameCount, s.poolNameCapacity, 8))
        return;
    ::new (&s.poolNames[s.poolNameCount]) PoolNamePair{this, kqStringRef(name)};
    ++s.poolNameCount;
}

const char* kqMetaObject::getMemoryPoolName() const
{
    if (!hasProperty(kHasPoolName))
        return nullptr;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int32_t i = 0; i < s.poolNameCount; ++i)
        if (s.poolNames[i].meta == this)
            return s.poolNames[i].name.c_str();
    return nullptr;
}

// Adds a class and its missing ancestors as one run, ancestors first, and returns the position of
// the class. With entries X and a class C under B under A, the run grows as X C, X B C, X A B C,
// and the result is 3. The walk stops at the first ancestor already present. A null class or a
// failed append gives -1.
int32_t kqMetaObjectStreamList::addWithParents(kqMetaObject* meta)
{
    // The ancestors are walked and referenced while no unregister can free one.
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    int32_t existing = indexOf(meta);
    if (existing >= 0)
        return existing;
    int32_t end = entries.count;
    for (kqMetaObject* m = meta; m && indexOf(m) < 0; m = m->_parent)
    {
        if (entries.append(m) != kSuccess)
            return -1;
        // Root-most first: move the new entry to the former end.
        memmove(&entries.items[end + 1], &entries.items[end],
                sizeof(kqMetaObject*) * size_t(entries.count - 1 - end));
        entries.items[end] = m;
    }
    return indexOf(meta);
}

int32_t kqMetaObjectStreamList::indexOf(const kqMetaObject* meta) const
{
    for (int32_t i = 0; i < entries.count; ++i)
        if (entries[i] == meta)
            return i;
    return -1;
}

namespace kqMetaSystem
{
// No set-up call is needed, since the state builds itself on first use.
bool isReady()
{
    return true;
}
// Holding this lock across several calls keeps the class list steady between them. It is
// recursive, so the functions here that take it may still be called.
std::recursive_mutex& registrationLock()
{
    return state().lock;
}
void setRegistrationEnabled(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().registrationEnabled = on;
}
bool isRegistrationEnabled()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().registrationEnabled;
}
int32_t getRegistrationDepth()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().depth;
}
void reserve(int32_t capacity)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().list.reserve(capacity);
}

// Cuts the registration back to the first count classes and the generic fields to genericCount.
// Classes go from the end of the list, newest first.
void truncate(int32_t count, int32_t genericCount)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (count < 0)
        count = 0;
    while (s.list.count > count)
    {
        int32_t at = s.list.count - 1;
        // Meta objects are instances of kqMetaObject: its own class goes after every other.
        if (s.list[at] == kqMetaObject::getClassMetaBase() && at > count)
            --at;
        kqMetaObject* meta = s.list[at];
        // A kind's generic fields are its instances: they go while the kind still exists.
        kqReleaseGenericMetaFieldsOfKind(meta, genericCount);
        meta->unregister();
    }
    kqTruncateGenericMetaFields(genericCount);
    if (s.notifyIndex > s.list.count)
        s.notifyIndex = s.list.count;
    if (s.list.count == 0)
        nameRelease(s);
    // Taken while the registration lock is held. Code that needs both locks must take them in this
    // order, or two threads could block each other.
    std::lock_guard<std::mutex> genericGuard(s.genericLock);
    if (kqGetStaticMetaFieldCount() == 0)
    {
        kqObjectFree(nullptr, s.generics, 0);
        s.generics = nullptr;
        s.genericCapacity = 0;
        s.genericSynced = -1;
    }
}

// Post functions that have not run yet are dropped. postIndex goes back to 0 because the next
// queue starts empty.
void releasePostQueue()
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.postQueue)
        s.postQueue->destroy();
    s.postQueue = nullptr;
    s.postIndex = 0;
}

int32_t getListenerCount()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().listenerCount;
}

// Gives back the storage of emptied tables and keeps the first keepListeners listeners, which
// suits a count taken earlier from getListenerCount. With 5 listeners and a value of 2, the last
// three go; a negative value removes them all.
void releaseSideTables(int32_t keepListeners)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Unregistered classes took their own entries with them; what is left belongs to classes
    // that stay, so only empty tables let their storage go.
    if (s.abstractCount == 0)
        freeTable(s.abstractProxies, s.abstractCount, s.abstractCapacity);
    if (s.writeCount == 0)
        freeTable(s.writeProxies, s.writeCount, s.writeCapacity);
    if (s.poolNameCount == 0)
        freeTable(s.poolNames, s.poolNameCount, s.poolNameCapacity);
    if (keepListeners < s.listenerCount)
        s.listenerCount = keepListeners < 0 ? 0 : keepListeners;
    if (s.listenerCount == 0)
    {
        kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), s.listenerFns, 0);
        s.listenerFns = nullptr;
        s.listenerCapacity = 0;
    }
    if (s.notifyIndex > s.list.count)
        s.notifyIndex = s.list.count;
    // With no entries left, clear does nothing but free the array's storage.
    if (s.unpublished.count == 0)
        s.unpublished.clear();
    releasePostQueue();
}
} // namespace kqMetaSystem

} // namespace Vyx::Core
