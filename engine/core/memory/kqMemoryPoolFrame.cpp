#include <algorithm>
#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/object/kqMetaObject.h"

// Pool frames (one slot per pool ID, with its alias) and the per-thread frame manager.
namespace Vyx::Core
{

namespace
{
// The blocks of the lists a frame or manager makes itself come from its holder pool and
// are marked as not owned by the lists (which never resize or free them): the frame's
// tables never grow, and the manager grows its list itself.
bool attachBlock(kqDataList* list, kqMemoryPool* holder, int32_t capacity, int32_t elementSize)
{
    size_t bytes = size_t(capacity) * size_t(elementSize);
    void* block = kqAllocateObjectMemory(holder, bytes ? bytes : 1);
    if (!block)
        return false;
    memset(block, 0, bytes);
    void* old = list->_data._block;
    if (old)
        memcpy(block, old, size_t(list->_count) * size_t(elementSize));
    list->_data._block = block;
    list->_data._size = uint32_t(bytes);
    list->_data._properties |= kqMemoryRefValue::kNotOwned;
    list->_capacity = capacity;
    kqFreeObjectMemory(old);
    return true;
}

// The pool holding the blocks of a frame or manager made in code may be one its frames map:
// it is kept until those blocks are back, so it never ends under them.
template <class T> void deleteKeepingHolder(T* object)
{
    kqMemoryPool* holder = kqGetOwningMemoryPool(object);
    kqAddRefObject(holder);
    kqDeleteInPool(object);
    kqReleaseObject(holder);
}

// After the list let go of its elements: its block goes back, then the list.
template <class L> void dropList(L*& list)
{
    if (!list)
        return;
    list->setCount(0);
    void* block = list->_data._block;
    list->_data.forget();
    list->_capacity = 0;
    kqFreeObjectMemory(block);
    kqDeleteInPool(list);
    list = nullptr;
}
// A frame's tables made in code: the holder's blocks with room for the slots, no entries yet.
bool makeOwnTables(kqMemoryPool* holder, int slots, kqPoolHandleTable*& handles, kqStringRefList*& aliases)
{
    handles = kqNewInPool<kqPoolHandleTable>(holder);
    aliases = kqNewInPool<kqStringRefList>(holder);
    if (handles && aliases && attachBlock(handles, holder, slots, int32_t(sizeof(kqMemoryPool*))) &&
        attachBlock(aliases, holder, slots, int32_t(sizeof(kqStringRef))))
        return true;
    dropList(aliases);
    dropList(handles);
    return false;
}

// A source frame's pools (a reference each) and aliases, appended to empty tables.
bool appendEntries(kqPoolHandleTable* handles, kqStringRefList* aliases, const kqMemoryPoolFrame* from)
{
    int n = from->getSlotCount();
    if (!handles || !aliases || handles->appendArray(n, n ? from->_handleTable->data() : nullptr) != kSuccess)
        return false;
    kqMemoryPlatformScope scope; // the aliases are interned outside pool memory
    return aliases->appendArray(n, n ? from->_aliasTable->data() : nullptr) == kSuccess;
}

// A manager's list made in code: the holder's block with room for the frames.
kqMemoryPoolFrameList* makeOwnList(kqMemoryPool* holder, int capacity)
{
    auto* list = kqNewInPool<kqMemoryPoolFrameList>(holder);
    if (list && attachBlock(list, holder, capacity, int32_t(sizeof(void*))))
        return list;
    dropList(list);
    return nullptr;
}

bool appendFrames(kqMemoryPoolFrameList* list, const kqMemoryPoolFrameManager* from)
{
    int n = from->getFrameCount();
    return list && list->appendArray(n, n ? from->_frames->data() : nullptr) == kSuccess;
}

// A frame or manager made by create keeps the tables it made after itself, in its own block,
// apart from the fields a copy swaps: the class and its size (which files hold) stay as
// registered.
struct FrameTables
{
    kqPoolHandleTable* handles = nullptr;
    kqStringRefList* aliases = nullptr;
};
struct ManagerList
{
    kqMemoryPoolFrameList* frames = nullptr;
};
template <class Trailer, class T> Trailer* trailerOf(T* object)
{
    static_assert(sizeof(T) % alignof(Trailer) == 0);
    return reinterpret_cast<Trailer*>(reinterpret_cast<char*>(object) + sizeof(T));
}
template <class T, class Trailer> T* newWithTrailer(kqMemoryPool* holder)
{
    void* p = kqAllocateObjectMemory(holder, sizeof(T) + sizeof(Trailer));
    if (!p)
        return nullptr;
    T* object = new (p) T();
    new (trailerOf<Trailer>(object)) Trailer();
    return object;
}
} // namespace

// ---- frames ------------------------------------------------------------------------------

kqMemoryPoolFrame::~kqMemoryPoolFrame()
{
    dropTables();
}

// A frame made by create ends with its count; one made by its meta object lets its fields
// drop the tables.
void kqMemoryPoolFrame::userRelease()
{
    if (kqMadeByMetaObject(this))
        kqMemoryFramesChanged();
    else if (_ownTables)
        deleteKeepingHolder(this);
}

void kqMemoryPoolFrame::userShallowCopy(const kqObject* source)
{
    // The field pass took the source's tables by reference. A frame made by create frees its
    // tables when it ends, whatever their counts, so neither side may share them.
    auto* src = static_cast<const kqMemoryPoolFrame*>(source);
    if (!src || src == this || (!src->_ownTables && !_ownTables))
        return;
    if (_ownTables)
    {
        takeTablesOf(src);
        return;
    }
    kqMemoryPool* pool = getMemoryPool();
    auto* handles =
        static_cast<kqPoolHandleTable*>(kqMetaObject::createInstance(kqPoolHandleTable::getClassMetaSafe(), pool));
    auto* aliases =
        static_cast<kqStringRefList*>(kqMetaObject::createInstance(kqStringRefList::getClassMetaSafe(), pool));
    appendEntries(handles, aliases, src);
    kqReleaseObject(_handleTable);
    kqReleaseObject(_aliasTable);
    _handleTable = handles;
    _aliasTable = aliases;
    kqMemoryFramesChanged();
}

// The field pass released this frame's own tables (made in C++, they outlive their count)
// and put the source's in the fields: new tables of its own, in its holder, take the
// source's entries, and the old ones end with the pools they held. A frame that cannot make
// them keeps its old tables.
void kqMemoryPoolFrame::takeTablesOf(const kqMemoryPoolFrame* source)
{
    kqPoolHandleTable* shared = _handleTable;
    kqStringRefList* sharedAliases = _aliasTable;
    kqPoolHandleTable* handles = nullptr;
    kqStringRefList* aliases = nullptr;
    bool made = makeOwnTables(kqGetOwningMemoryPool(this), source->getSlotCount(), handles, aliases) &&
                appendEntries(handles, aliases, source);
    FrameTables* own = trailerOf<FrameTables>(this);
    if (!made)
    {
        {
            kqMemoryPlatformScope scope;
            dropList(aliases);
        }
        dropList(handles);
        handles = own->handles;
        aliases = own->aliases;
        kqAddRefObject(handles); // the count the field pass took
        kqAddRefObject(aliases);
    }
    std::swap(own->handles, handles);
    std::swap(own->aliases, aliases);
    _handleTable = own->handles;
    _aliasTable = own->aliases;
    kqReleaseObject(shared);
    kqReleaseObject(sharedAliases);
    if (made)
    {
        {
            kqMemoryPlatformScope scope;
            dropList(aliases);
        }
        dropList(handles); // the old pools' references go last: a pool may end here
    }
    kqMemoryFramesChanged();
}

void kqMemoryPoolFrame::dropTables()
{
    if (!_ownTables)
        return;
    {
        kqMemoryPlatformScope scope; // the aliases were interned outside pool memory
        dropList(_aliasTable);
    }
    // The pools' references go last: a pool may end with its last one.
    dropList(_handleTable);
    _ownTables = false;
    kqMemoryFramesChanged();
}

kqMemoryPoolFrame* kqMemoryPoolFrame::create(kqMemoryPool* holder, int slots)
{
    if (slots < 0)
        return nullptr;
    auto* f = newWithTrailer<kqMemoryPoolFrame, FrameTables>(holder);
    if (!f)
        return nullptr;
    if (!makeOwnTables(holder, slots, f->_handleTable, f->_aliasTable))
    {
        kqDeleteInPool(f);
        return nullptr;
    }
    f->_ownTables = true;
    *trailerOf<FrameTables>(f) = {f->_handleTable, f->_aliasTable};
    // Every slot exists and is empty (zeroed pointers and strings).
    f->_handleTable->_count = slots;
    f->_aliasTable->_count = slots;
    return f;
}

kqMemoryPoolFrame* kqMemoryPoolFrame::copy(kqMemoryPool* holder) const
{
    int slots = getSlotCount();
    kqMemoryPoolFrame* f = create(holder, slots);
    if (!f)
        return nullptr;
    kqMemoryPlatformScope scope;
    for (int i = 0; i < slots; ++i)
    {
        kqContainerAddRef(getPool(i));
        f->_handleTable->data()[i] = getPool(i);
        (*f->_aliasTable)[i] = (*_aliasTable)[i];
    }
    return f;
}

int kqMemoryPoolFrame::getSlotCount() const
{
    return _handleTable && _aliasTable ? std::min(_handleTable->_count, _aliasTable->_count) : 0;
}

kqMemoryPool* kqMemoryPoolFrame::getPool(int id) const
{
    return id >= 0 && id < getSlotCount() ? (*_handleTable)[id] : nullptr;
}

const char* kqMemoryPoolFrame::getAlias(int id) const
{
    return id >= 0 && id < getSlotCount() ? (*_aliasTable)[id].c_str() : nullptr;
}

void kqMemoryPoolFrame::set(int id, kqMemoryPool* pool, const char* alias)
{
    if (id < 0 || id >= getSlotCount())
        return;
    kqMemoryPlatformScope scope;
    kqMemoryPool* old = (*_handleTable)[id];
    kqContainerAddRef(pool);
    _handleTable->data()[id] = pool;
    (*_aliasTable)[id] = alias ? alias : "";
    kqMemoryFramesChanged();
    kqContainerRelease(old); // last: the old pool may end here
}

kqResult kqMemoryPoolFrame::aliasPools(kqMemoryPool* pool, const int* except, int count)
{
    if (!pool || (except && count == -1))
        return kFailure;
    for (int id = 0; id < kqBuiltinPoolIdCount && id < getSlotCount(); ++id)
    {
        if (id == 0 || id == 2 || id == 3 || id == 5)
            continue;
        bool skip = false;
        for (int k = 0; except && k < count && !skip; ++k)
            skip = except[k] == id;
        if (!skip)
            set(id, pool, kqGetMemoryPoolIdName(id));
    }
    return kSuccess;
}

// ---- frame managers ----------------------------------------------------------------------

kqMemoryPoolFrameManager::~kqMemoryPoolFrameManager()
{
    dropFrames();
}

void kqMemoryPoolFrameManager::userRelease()
{
    if (kqMadeByMetaObject(this))
        kqMemoryFramesChanged();
    else if (_ownList)
        deleteKeepingHolder(this);
}

void kqMemoryPoolFrameManager::userShallowCopy(const kqObject* source)
{
    // As for frames: the list of a manager made by create is freed by that manager alone, so
    // neither side of a copy shares it; the frames themselves are shared.
    auto* src = static_cast<const kqMemoryPoolFrameManager*>(source);
    if (!src || src == this || (!src->_ownList && !_ownList))
        return;
    if (_ownList)
    {
        takeListOf(src);
        return;
    }
    auto* list = static_cast<kqMemoryPoolFrameList*>(
        kqMetaObject::createInstance(kqMemoryPoolFrameList::getClassMetaSafe(), getMemoryPool()));
    appendFrames(list, src);
    kqReleaseObject(_frames);
    _frames = list;
    kqMemoryFramesChanged();
}

// As the frame's takeTablesOf: a new list of its own in its holder takes the source's frames,
// and the old one ends with the frames it held; one that cannot be made keeps the old list.
void kqMemoryPoolFrameManager::takeListOf(const kqMemoryPoolFrameManager* source)
{
    ManagerList* own = trailerOf<ManagerList>(this);
    kqMemoryPoolFrameList* shared = _frames;
    kqMemoryPoolFrameList* list = makeOwnList(_holder, std::max(source->getFrameCount(), int(_maxFrames)));
    bool made = list && appendFrames(list, source);
    if (!made)
    {
        dropList(list);
        list = own->frames;
        kqAddRefObject(list); // the count the field pass took
    }
    std::swap(own->frames, list);
    _frames = own->frames;
    kqReleaseObject(shared);
    if (made)
        dropList(list);
    if (_activeFrame >= getFrameCount())
        _activeFrame = getFrameCount() - 1;
    kqMemoryFramesChanged();
}

void kqMemoryPoolFrameManager::dropFrames()
{
    if (!_ownList)
        return;
    dropList(_frames); // each frame lets go of its pools as it ends
    _ownList = false;
    kqMemoryFramesChanged();
}

kqMemoryPoolFrameManager* kqMemoryPoolFrameManager::create(kqMemoryPool* holder)
{
    auto* m = newWithTrailer<kqMemoryPoolFrameManager, ManagerList>(holder);
    if (!m)
        return nullptr;
    m->_holder = holder;
    m->_ownList = true;
    m->_frames = makeOwnList(holder, m->_maxFrames);
    if (!m->_frames)
    {
        kqDeleteInPool(m);
        return nullptr;
    }
    trailerOf<ManagerList>(m)->frames = m->_frames;
    return m;
}

kqResult kqMemoryPoolFrameManager::reserve(int capacity)
{
    if (!_frames)
        return kFailure;
    if (capacity <= _frames->_capacity)
        return kSuccess;
    if (!_ownList)
        return _frames->setCapacity(capacity); // the meta-made list grows its own block
    return attachBlock(_frames, _holder, capacity, int32_t(sizeof(void*))) ? kSuccess : kFailure;
}

kqMemoryPoolFrameManager* kqMemoryPoolFrameManager::copy(kqMemoryPool* holder) const
{
    kqMemoryPoolFrameManager* m = create(holder);
    if (!m)
        return nullptr;
    m->_maxFrames = _maxFrames;
    m->_activeFrame = _activeFrame;
    int n = getFrameCount();
    if (m->reserve(std::max(n, 1)) != kSuccess)
    {
        kqDeleteInPool(m);
        return nullptr;
    }
    for (int i = 0; i < n; ++i)
    {
        // An empty entry (a manager read from a file may hold one) stays empty in the copy.
        const kqMemoryPoolFrame* from = (*_frames)[i];
        kqMemoryPoolFrame* f = from ? from->copy(holder) : nullptr;
        if (from && !f)
        {
            kqDeleteInPool(m);
            return nullptr;
        }
        // Room was made: the list takes over the copy's reference.
        m->_frames->data()[m->_frames->_count++] = f;
    }
    return m;
}

int kqMemoryPoolFrameManager::getFrameCount() const
{
    return _frames ? _frames->_count : 0;
}

kqMemoryPoolFrame* kqMemoryPoolFrameManager::getFrame(int index) const
{
    if (index == -1)
        index = _activeFrame;
    return index >= 0 && index < getFrameCount() ? (*_frames)[index] : nullptr;
}

kqResult kqMemoryPoolFrameManager::push(kqMemoryPoolFrame* frame)
{
    if (!frame || !_frames)
        return kFailure;
    int n = getFrameCount();
    if (n == _frames->_capacity && reserve(n < 4 ? 4 : (n < 1024 ? n * 2 : n + 1024)) != kSuccess)
        return kFailure;
    _frames->data()[_frames->_count++] = frame; // the caller's reference
    _activeFrame = _frames->_count - 1;
    kqMemoryFramesChanged();
    return kSuccess;
}

kqResult kqMemoryPoolFrameManager::pop()
{
    kqMemoryFramesChanged();
    int n = getFrameCount();
    if (n == 0)
    {
        _activeFrame = -1;
        return kFailure;
    }
    kqResult r = _activeFrame <= 0 ? kFailure : kSuccess;
    _frames->remove(n - 1); // the frame ends here unless someone else holds it
    _activeFrame = n - 2;
    return r;
}

kqResult kqMemoryPoolFrameManager::setPoolAlias(int id, kqMemoryPool* pool, const char* alias, int frameIndex)
{
    kqMemoryPoolFrame* f = getFrame(frameIndex);
    if (!f || id < 0 || id >= f->getSlotCount())
        return kFailure;
    f->set(id, pool, alias ? alias : "");
    return kSuccess;
}

kqMemoryPool* kqMemoryPoolFrameManager::resolve(int id, int fromFrame) const
{
    int top = fromFrame < 0 ? _activeFrame : std::min(fromFrame, _activeFrame);
    top = std::min(top, getFrameCount() - 1);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = top; i >= 0; --i)
            if (const kqMemoryPoolFrame* f = (*_frames)[i])
                if (kqMemoryPool* p = f->getPool(id))
                    return p;
        if (id == kqDefaultPoolId)
            break;
        id = kqDefaultPoolId;
    }
    return nullptr;
}

} // namespace Vyx::Core
