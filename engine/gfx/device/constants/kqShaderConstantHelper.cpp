/*
 * Keeps named shader constants as pooled records, found by name through a map or by handle through
 * their position in the pool. Records whose value may need sending form a singly linked changed
 * list, headed by _dirtyConstants. Vertex and pixel binding lists hook their bindings into
 * per-record chains, and attaching a list queues records that its bindings have not seen yet.
 * Values come from three pools by type or from memory the caller owns. A record must leave the
 * map, the changed list and its chains before it returns to the pool.
 */
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"

#include <cstdarg>
#include <cstdio>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqGlCalls.h"

namespace Vyx::Gfx
{

namespace
{
constexpr uint32_t kInitialRecords = 128;
constexpr uint32_t kInitialValues = 256;

// Just its address matters: it ends the changed list. Because the last record points here rather
// than to null, a null _nextChanged means "not in the list" for the last record too.
kqVCConstant gChangedEnd;

using RecordPool = Core::kqTPool<kqVCConstant>;

// Grows a pool to at least count elements (a pool without storage is made with that many).
template <class Pool> void reserve(Pool* pool, uint32_t count)
{
    // Pools never shrink here. With 100 elements present and 128 wanted, a bucket of 28 is added,
    // so existing elements keep their addresses.
    if (!pool || pool->getCapacity() >= count)
        return;
    if (!pool->_bucket)
        pool->setInitialCapacity(count);
    else
        pool->addBucket(Pool::kSize, Pool::kAlignment, count - pool->getCapacity());
}

// Calls visit (index, record) for every record in use, in pool order.
template <class Visit> void forEachRecord(kqVCConstantHandlePool* pool, Visit visit)
{
    if (!pool || !pool->_indices)
        return;
    uint32_t index = 0;
    // The index counts free slots as well, across bucket borders, so it equals the handle that
    // getHandle computes for the same record.
    for (Core::kqPoolBucket* b = pool->_bucket; b; b = b->_next)
        for (uint32_t i = 0; i < b->_count; ++i, ++index)
            if (pool->_indices->isAllocated(index))
                visit(index, reinterpret_cast<kqVCConstant*>(b->element(i, RecordPool::kSize)));
}

kqGfxShaderConstant*& bindingHead(kqVCConstant* c, int index)
{
    return index == 0 ? c->_vertexBindings : c->_pixelBindings;
}

// Joins the changed list without a new sequence number (the value is not new).
void linkUnchanged(kqShaderConstantHelper& helper, kqVCConstant* c)
{
    // A record already in the list must not be linked again: overwriting its link would cut off
    // the records behind it.
    if (c->_nextChanged)
        return;
    c->_nextChanged = helper._dirtyConstants ? helper.dirtyHead() : kqVCChangedEnd();
    helper._dirtyConstants = c;
}

void unlinkChanged(kqShaderConstantHelper& helper, kqVCConstant* c)
{
    if (!c->_nextChanged)
        return;
    // The end marker is turned into null for the head, since an empty list is a null
    // _dirtyConstants and not a pointer to the marker.
    kqVCConstant* next = c->_nextChanged == kqVCChangedEnd() ? nullptr : c->_nextChanged;
    if (helper.dirtyHead() == c)
        helper._dirtyConstants = next;
    else
        for (kqVCConstant* p = helper.dirtyHead(); p && p != kqVCChangedEnd(); p = p->_nextChanged)
            if (p->_nextChanged == c)
            {
                // Copies the raw link, marker included, so that a predecessor which becomes the
                // last record still counts as listed.
                p->_nextChanged = c->_nextChanged;
                break;
            }
    c->_nextChanged = nullptr;
}

void releaseStorage(kqShaderConstantHelper& helper, kqVCConstant* c)
{
    // Memory handed in through bindConstant carries the external flag and belongs to the caller,
    // so it is not given to a pool. The type tests must match those in takeStorage, or a value
    // would go back to a pool it did not come from.
    if ((c->_count & kqVCExternal) || !c->_value)
        return;
    if (c->_type == KQ_VC_TYPE_MATRIX)
        helper._matPool->release(static_cast<Math::kqMatrix44f*>(c->_value));
    else if (c->_type & KQ_VC_TYPE_WORD_BIT)
        helper._intPool->release(static_cast<int32_t*>(c->_value));
    else
        helper._vecPool->release(static_cast<Math::kqVec4f*>(c->_value));
}

// Takes a binding out of its constant's chain of one list.
void detachBinding(kqGfxShaderConstant* b, int index)
{
    auto* c = static_cast<kqVCConstant*>(b->_cachedConstant);
    if (c)
        for (kqGfxShaderConstant** link = &bindingHead(c, index); *link; link = &(*link)->_next)
            if (*link == b)
            {
                *link = b->_next;
                break;
            }
    b->_next = nullptr;
}

// Drops every binding of a record's chains: the record is going away, its bindings must
// look their constant up again by name.
void forgetBindings(kqVCConstant* c)
{
    for (int index = 0; index < 2; ++index)
    {
        kqGfxShaderConstant* b = bindingHead(c, index);
        while (b)
        {
            // The successor is read first because the next line clears the link it is stored in.
            kqGfxShaderConstant* next = b->_next;
            b->_next = nullptr;
            b->_cachedConstant = nullptr;
            b = next;
        }
        bindingHead(c, index) = nullptr;
    }
}
} // namespace

kqVCConstant* kqVCChangedEnd() { return &gChangedEnd; }

namespace Constants
{
// Picks the pool by type and answers null, with a report, when the pool is absent or exhausted or
// when the type has no storage of its own. The caller has to set the record's value and type
// together, because releaseStorage relies on the type.
void* takeStorage(kqShaderConstantHelper& helper, uint32_t type)
{
    void* storage = nullptr;
    if (type == KQ_VC_TYPE_MATRIX)
        storage = helper._matPool ? helper._matPool->allocate() : nullptr;
    else if (type & KQ_VC_TYPE_WORD_BIT)
        storage = helper._intPool ? helper._intPool->allocate() : nullptr;
    else if (type == KQ_VC_TYPE_VEC4I || type == KQ_VC_TYPE_VEC4F)
        storage = helper._vecPool ? helper._vecPool->allocate() : nullptr;
    if (!storage)
        Core::kqReportHandler::reportError("Shader constants: no storage left for a value of type %u.", type);
    return storage;
}

void reportOnce(kqVCConstant& c, uint32_t reason, const char* format, ...)
{
    // The bits are kept per record, so the same reason is still reported for another constant.
    // getConstantHandle clears them when a slot is taken into use again.
    if (c._reported & reason)
        return;
    c._reported |= reason;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Core::kqReportHandler::reportError("%s", text);
}
} // namespace Constants

// ---- records --------------------------------------------------------------------------

kqVCConstant* kqShaderConstantHelper::getConstant(int32_t handle) const
{
    if (handle < 0 || !_constantList || !_constantList->_indices ||
        !_constantList->_indices->isAllocated(uint32_t(handle)))
        return nullptr;
    // The handle counts slots over all buckets. With buckets of 128 and 64, handle 133 skips the
    // first bucket and becomes element 5 of the second.
    uint32_t i = uint32_t(handle);
    for (Core::kqPoolBucket* b = _constantList->_bucket; b; b = b->_next)
    {
        if (i < b->_count)
            return reinterpret_cast<kqVCConstant*>(b->element(i, RecordPool::kSize));
        i -= b->_count;
    }
    return nullptr;
}

// The inverse of getConstant: finds the bucket whose memory contains the address and adds the
// slots passed before it. Buckets must stay in their order, or handles already given out would
// name other records.
int32_t kqShaderConstantHelper::getHandle(const kqVCConstant* c) const
{
    if (!c || !_constantList)
        return -1;
    auto* address = reinterpret_cast<const uint8_t*>(c);
    uint32_t passed = 0;
    for (Core::kqPoolBucket* b = _constantList->_bucket; b; b = b->_next)
    {
        const uint8_t* start = b->_data.get();
        if (b->_count && start <= address && address < start + size_t(b->_count) * RecordPool::kSize)
            return int32_t(passed + uint32_t(size_t(address - start) / RecordPool::kSize));
        passed += b->_count;
    }
    return -1;
}

int32_t kqShaderConstantHelper::findConstantHandle(const kqStringRef& name) const
{
    kqVCConstant* c = nullptr;
    if (!_constantIndexMap || name.isNull() || !_constantIndexMap->lookup(name, c))
        return -1;
    return getHandle(c);
}

// Looks a name up and creates the record if it is new. Such a record has no type or value yet, so
// a binding can refer to a constant before anything sets it.
int32_t kqShaderConstantHelper::getConstantHandle(const kqStringRef& name)
{
    int32_t found = findConstantHandle(name);
    if (found != -1 || name.isNull() || !_constantList || !_constantIndexMap)
        return found;
    if (_constantIndexMap->getCapacity() == 0)
        _constantIndexMap->activate(kInitialRecords);
    kqVCConstant* c = _constantList->allocate();
    if (!c)
    {
        Core::kqReportHandler::reportError("Shader constants: no record left for \"%s\".", name.c_str());
        return -1;
    }
    // Slots are reused, so each field is set before markChanged links the record; a leftover
    // _nextChanged would make it look listed already.
    c->_value = nullptr;
    c->_type = KQ_VC_TYPE_NONE;
    c->_count = 0;
    c->_vertexBindings = c->_pixelBindings = nullptr;
    c->_nextChanged = nullptr;
    c->_reported = 0;
    c->_name = name;
    markChanged(c);
    if (!_constantIndexMap->insert(name, c))
    {
        Core::kqReportHandler::reportError("Shader constants: the name table cannot hold \"%s\".", name.c_str());
        // Undoes the steps above in reverse, because the record is already in the changed list and
        // must not stay there once its slot is free.
        unlinkChanged(*this, c);
        c->_name.clear();
        _constantList->release(c);
        return -1;
    }
    return getHandle(c);
}

kqVCConstant* kqShaderConstantHelper::bindConstant(const kqStringRef& name, uint32_t type, void* storage,
                                                   uint32_t count)
{
    kqVCConstant* c = getConstant(getConstantHandle(name));
    if (!c)
        return nullptr;
    // A refused binding still returns the record, with its former value and type intact, so a
    // non-null result does not prove that the storage was taken.
    if (kqVCElementBytes(type) == 0 || !storage || count == 0 || count > kqVCCountMask)
    {
        Core::kqReportHandler::reportError("Shader constants: \"%s\" cannot be bound to %u elements of type %u.",
                                           name.c_str(), count, type);
        return c;
    }
    // Must come before the new type and count are stored, since both decide whether and where the
    // old value is released. From here on the caller's storage has to outlive its use by the
    // record.
    releaseStorage(*this, c);
    c->_value = storage;
    c->_type = type;
    c->_count = kqVCExternal | count;
    markChanged(c);
    return c;
}

void kqShaderConstantHelper::removeConstant(kqVCConstant* c)
{
    if (!c)
        return;
    // The name is the map's key, so the entry is removed before the name is cleared. The storage
    // is likewise released before the record is reset, while its type and value are still known.
    if (_constantIndexMap && !c->_name.isNull())
        _constantIndexMap->remove(c->_name);
    unlinkChanged(*this, c);
    forgetBindings(c);
    c->_name.clear();
    releaseStorage(*this, c);
    *c = kqVCConstant();
    _constantList->release(c);
}

void kqShaderConstantHelper::removeConstant(int32_t handle) { removeConstant(getConstant(handle)); }

void kqShaderConstantHelper::removeConstant(const kqStringRef& name) { removeConstant(getConstant(findConstantHandle(name))); }

void kqShaderConstantHelper::markAllConstantsChanged()
{
    forEachRecord(_constantList, [this](uint32_t, kqVCConstant* c) { markChanged(c); });
}

// ---- binding lists --------------------------------------------------------------------

void kqShaderConstantHelper::setBindingList(int index, kqGfxShaderConstantList* list)
{
    kqGfxShaderConstantList*& current = index == 0 ? _vertexShaderStateList : _pixelShaderStateList;
    // Setting the current list again changes nothing, so neither the chains nor the reference
    // count are touched.
    if (list == current)
        return;
    if (current)
        for (kqGfxShaderConstant* b : *current)
            if (b)
                detachBinding(b, index);
    if (list)
    {
        list->addRef();
        for (kqGfxShaderConstant* b : *list)
        {
            if (!b)
                continue;
            auto* c = static_cast<kqVCConstant*>(b->_cachedConstant);
            // A record removed while this list was detached may hold another constant by now.
            if (c && !(c->_name == b->_name))
                c = nullptr;
            if (!c)
            {
                // Creates the constant if the name is new. If that fails, the binding stays out of
                // the chains and the rest of the list is still attached.
                c = getConstant(getConstantHandle(b->_name));
                if (!c)
                    continue;
                b->_cachedConstant = c;
            }
            bool attached = false;
            for (kqGfxShaderConstant* other = bindingHead(c, index); other && !attached; other = other->_next)
                attached = other == b;
            if (attached) // listed twice: one chain entry, or the chain would loop
                continue;
            // A binding that saw sequence 7 while the constant is now at 9 has missed a change, so
            // the record is queued. Its number stays the same, since other bindings may already be
            // up to date with it.
            if (!isChanged(c) && c->_sequenceId != b->_seqId)
                linkUnchanged(*this, c);
            b->_next = bindingHead(c, index);
            bindingHead(c, index) = b;
        }
    }
    // The old list is released last, after the member points to the new one, so the member never
    // refers to a list that has just been given up.
    kqGfxShaderConstantList* old = current;
    current = list;
    Core::kqReleaseObject(old);
}

void kqShaderConstantHelper::setVertexShaderStateList(kqGfxShaderConstantList* list) { setBindingList(0, list); }
void kqShaderConstantHelper::setPixelShaderStateList(kqGfxShaderConstantList* list) { setBindingList(1, list); }

// ---- life ------------------------------------------------------------------------------

void kqShaderConstantHelper::initialize()
{
    if (_constantIndexMap && _constantIndexMap->getCapacity() < kInitialRecords)
    {
        if (_constantIndexMap->getCapacity() == 0)
            _constantIndexMap->activate(kInitialRecords);
        else
            _constantIndexMap->setCapacity(kInitialRecords);
    }
    reserve(_constantList, kInitialRecords);
    reserve(_intPool, kInitialValues);
    reserve(_vecPool, kInitialValues);
    reserve(_matPool, kInitialValues);
}

void kqShaderConstantHelper::clear()
{
    // Detaching comes first because it walks chains whose heads lie in the records, which must
    // still exist at this point.
    setBindingList(0, nullptr);
    setBindingList(1, nullptr);
    Core::kqReleaseObject(_vertexShaderInputList);
    _vertexShaderInputList = nullptr;
    // Values are not returned one by one, as the value pools are set to zero capacity below. Names
    // are cleared here, while the records can still be visited.
    forEachRecord(_constantList, [](uint32_t, kqVCConstant* c) {
        forgetBindings(c);
        c->_nextChanged = nullptr;
        c->_name.clear();
    });
    _dirtyConstants = nullptr;
    if (_constantIndexMap)
        _constantIndexMap->reset();
    if (_constantList)
        _constantList->setInitialCapacity(0);
    if (_intPool)
        _intPool->setInitialCapacity(0);
    if (_vecPool)
        _vecPool->setInitialCapacity(0);
    if (_matPool)
        _matPool->setInitialCapacity(0);
}

// Does nothing at this level, so queued records stay in the changed list after the call.
void kqShaderConstantHelper::updateShaderConstants(kqBaseVisualContext* device) { KQ_UNUSED(device); }

} // namespace Vyx::Gfx
