/*
 * Implements the default behaviour of a reflected field: resetting, copying, comparing,
 * serialising and converting to text the _size bytes at its address in an object. A generic
 * instance per field kind sits in one shared list, and its position there is the type index other
 * fields of the kind store. Invariance functions and pool names are rare, so they live in side
 * tables keyed by field address, with a property bit telling whether to look. The generic list and
 * the side tables have separate mutexes. Fields are duplicated as raw bytes, after which copyFixup
 * gives the copy its own default, table entries and references.
 */
#include "engine/core/object/kqMetaField.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

// ---- helpers -------------------------------------------------------------------------

uint32_t kqSwap32(uint32_t v)
{
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

void kqSwapBytes(void* memory, uint32_t size)
{
    auto* p = static_cast<uint8_t*>(memory);
    // Swaps from both ends towards the middle, leaving the middle byte of an odd size in place.
    // The test for 0 is needed because size - 1 would wrap and send j far past the memory.
    for (uint32_t i = 0, j = size ? size - 1 : 0; i < j; ++i, --j)
    {
        uint8_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

kqStringRef kqInternText(const char* text)
{
    return kqStringRef(text);
}

kqMemoryPool* kqMemoryRefValue::pool() const
{
    return kqObjectPoolAtIndex(poolIndex());
}

// Overwrites _block without freeing it, so a block already owned must go through freeBlock first.
// A null block counts as success when size is 0. Clearing both property bits marks the new block
// as owned, and the recorded alignment is raised but not lowered.
kqResult kqMemoryRefValue::allocate(uint32_t size, uint32_t align)
{
    void* block = kqObjectAllocate(pool(), size, align > 16 ? align : 0);
    if (!block && size)
        return kFailure;
    _block = block;
    _size = size;
    _properties &= ~(kInPlace | kNotOwned);
    if (align > alignment())
        setAlignment(align);
    return kSuccess;
}

void kqMemoryRefValue::freeBlock()
{
    // With kInPlace set, _block holds the value's own bytes and not an address, so it must not be
    // passed to the allocator.
    if (_block && !(_properties & (kNotOwned | kInPlace)))
        kqObjectFree(pool(), _block, _size);
    _block = nullptr;
    _size = 0;
    _properties &= ~(kInPlace | kNotOwned);
}

// ---- generic fields ------------------------------------------------------------------

namespace
{
// slots[i] belongs to fields[i], and both are used under the lock. Entries keep their position for
// life because a field's _internalIndex is that position; an entry released early leaves a null
// hole.
struct GenericList
{
    std::mutex lock;
    kqMetaArray<kqMetaField> fields{};
    // The kind's _genericMetaField of each entry, cleared when the entry goes.
    kqMetaField*** slots = nullptr;
    int32_t slotCapacity = 0;
};

bool recordSlot(GenericList& g, int32_t index, kqMetaField** slot)
{
    if (index >= g.slotCapacity)
    {
        // Starts at 64 and doubles until the index fits, so index 64 grows the array to 128. The
        // old array stays in use until the new one is allocated, so a failure changes nothing.
        int32_t next = g.slotCapacity ? g.slotCapacity * 2 : 64;
        while (next <= index)
            next *= 2;
        auto* grown = static_cast<kqMetaField***>(
            kqObjectAllocate(kqObjectPoolById(kqPoolId::kMetaData), sizeof(kqMetaField**) * size_t(next), 0));
        if (!grown)
            return false;
        if (g.slots)
            memcpy(grown, g.slots, sizeof(kqMetaField**) * size_t(g.slotCapacity));
        kqObjectFree(nullptr, g.slots, 0);
        g.slots = grown;
        g.slotCapacity = next;
    }
    g.slots[index] = slot;
    return true;
}

// Takes entry i out (its slot cleared); the caller releases the field outside the lock.
kqMetaField* takeGeneric(GenericList& g, int32_t i)
{
    kqMetaField* field = g.fields.items[i];
    g.fields.items[i] = nullptr;
    // The bound is checked because recordSlot can fail, which leaves a field in the list at an
    // index the slot array does not reach.
    if (i < g.slotCapacity && g.slots[i])
    {
        // Clears the kind's pointer only if it still names this field, so a newer generic field
        // stored there is kept.
        if (*g.slots[i] == field)
            *g.slots[i] = nullptr;
        g.slots[i] = nullptr;
    }
    return field;
}
GenericList& generics()
{
    static GenericList* list = new GenericList;
    return *list;
}

struct InvariancePair
{
    const kqMetaField* field;
    kqInvarianceFunction fn;
};
struct PoolNamePair
{
    const kqMetaField* field;
    kqStringRef name;
};
std::mutex gSideLock;
// Both tables grow without bound (first 512 and 64 entries, then doubling) in memory that
// outlives every memory context; their storage goes once they are empty.
InvariancePair* gInvariance = nullptr;
int32_t gInvarianceCount = 0, gInvarianceCapacity = 0;
PoolNamePair* gPoolNames = nullptr;
int32_t gPoolNameCount = 0, gPoolNameCapacity = 0;

// Returns true at once while there is room. Otherwise it moves the entries one by one into storage
// of twice the size, because PoolNamePair holds a kqStringRef that needs its constructor and
// destructor run. On failure the old table remains valid.
template <class T> bool growSideTable(T*& table, int32_t count, int32_t& capacity, int32_t initial)
{
    if (count < capacity)
        return true;
    int32_t next = capacity ? capacity * 2 : initial;
    auto* grown = static_cast<T*>(kqObjectAllocate(nullptr, sizeof(T) * size_t(next), 0));
    if (!grown)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        ::new (&grown[i]) T(static_cast<T&&>(table[i]));
        table[i].~T();
    }
    kqObjectFree(nullptr, table, 0);
    table = grown;
    capacity = next;
    return true;
}

// Frees raw storage without running destructors, so the caller must have destroyed the entries
// first. Setting the capacity to 0 makes the next growth start from the initial size again.
template <class T> void dropEmptySideTable(T*& table, int32_t count, int32_t& capacity)
{
    if (count != 0 || !table)
        return;
    kqObjectFree(nullptr, table, 0);
    table = nullptr;
    capacity = 0;
}
} // namespace

// Counts null holes as well, so it is an upper bound for indices and not the number of live
// fields.
int32_t kqGetStaticMetaFieldCount()
{
    std::lock_guard<std::mutex> guard(generics().lock);
    return generics().fields.count;
}

kqMetaField* kqGetStaticMetaField(int32_t index)
{
    std::lock_guard<std::mutex> guard(generics().lock);
    return index >= 0 && index < generics().fields.count ? generics().fields[index] : nullptr;
}

// Does nothing but return the current pointer when the slot is already filled, so repeated calls
// yield one field per slot. With no kindMeta and an empty slot the result is null.
kqMetaField* kqCreateGenericMetaField(kqMetaObject* kindMeta, kqMetaField** slot)
{
    if (*slot || !kindMeta)
        return *slot;
    auto* field = static_cast<kqMetaField*>(
        kqMetaObject::createInstance(kindMeta, kqObjectPoolById(kqPoolId::kMetaData)));
    if (!field)
        return nullptr;
    GenericList& g = generics();
    {
        std::lock_guard<std::mutex> guard(g.lock);
        g.fields.append(field);
        field->_internalIndex = int16_t(g.fields.count - 1);
        recordSlot(g, g.fields.count - 1, slot);
    }
    field->release(); // the list keeps the one reference
    *slot = field;
    // Has to follow the assignments above: it looks up the kind's generic field and copies that
    // field's _internalIndex into _typeIndex.
    field->updateTypeInfo();
    return field;
}

void kqReleaseGenericMetaFieldsOfKind(kqMetaObject* kindMeta, int32_t from)
{
    if (!kindMeta)
        return;
    GenericList& g = generics();
    // Takes out one match per pass and releases it outside the lock, then scans again from the
    // start position, since the list may have changed meanwhile. The count is not reduced, so the
    // indices of other kinds' fields remain valid.
    for (;;)
    {
        kqMetaField* field = nullptr;
        {
            std::lock_guard<std::mutex> guard(g.lock);
            for (int32_t i = from < 0 ? 0 : from; i < g.fields.count && !field; ++i)
                if (g.fields.items[i] && g.fields.items[i]->getMeta() == kindMeta)
                    field = takeGeneric(g, i);
        }
        if (!field)
            return;
        field->release();
    }
}

// Cuts the list back to its first count entries, last one first; a negative count empties it.
// Unlike the release by kind, this does shrink the list, which is possible because nothing behind
// the removed entry has to keep its index.
void kqTruncateGenericMetaFields(int32_t count)
{
    GenericList& g = generics();
    if (count < 0)
        count = 0;
    for (;;)
    {
        kqMetaField* field = nullptr;
        {
            std::lock_guard<std::mutex> guard(g.lock);
            if (g.fields.count <= count)
                break;
            field = takeGeneric(g, g.fields.count - 1);
            --g.fields.count;
        }
        // The entry may be a hole left by kqReleaseGenericMetaFieldsOfKind, so the field can be
        // null here and a member call on it would not do.
        kqReleaseObject(field);
    }
    std::lock_guard<std::mutex> guard(g.lock);
    if (g.fields.count == 0)
    {
        g.fields.clear();
        kqObjectFree(nullptr, g.slots, 0);
        g.slots = nullptr;
        g.slotCapacity = 0;
    }
}

// The short path needs both a generic field and a kind already marked kPublished. Otherwise
// getOrCreate runs first, and *generic is read again afterwards because that call may have set it.
kqMetaField* kqMetaGenericFieldSafe(kqMetaSlot* slot, kqFunctionList* (*creator)(),
                                    kqMetaField* const* generic)
{
    kqMetaObject* meta = slot->load(std::memory_order_acquire);
    if (*generic && meta && meta->hasProperty(kqMetaObject::kPublished))
        return *generic;
    kqMetaObject::getOrCreate(slot, creator);
    return *generic;
}

// ---- kqMetaField ---------------------------------------------------------------------

void kqMetaField::initKind()
{
    _properties = (_properties & ~kBaseMask) | kBaseDefaults;
    _parentMetaObjectIndex = -1;
    // -1 means not yet known; getTypeIndex looks the index up on demand.
    _typeIndex = -1;
}

void kqMetaField::setFieldValue(kqObject* object, const void* source)
{
    if (object && source)
        memcpy(address(object), source, _size);
}

void kqMetaField::resetByValue(kqObject* object)
{
    if (!object)
        return;
    if (const void* d = getDefault())
        memcpy(address(object), d, _size);
    else
        memset(address(object), 0, _size);
}

// For an in-place default the value sits in the bytes of the _block member itself, so its address
// is returned. Null means there is no default, and resetByValue then fills with zeros.
const void* kqMetaField::getDefault() const
{
    if (_default._properties & kqMemoryRefValue::kInPlace)
        return &_default._block;
    return _default._block;
}

void kqMetaField::freeDefault()
{
    if (_default._properties & kqMemoryRefValue::kInPlace)
        _default._block = nullptr;
    else if (_default._block)
        kqObjectFree(getMemoryPool(), _default._block, _default._size);
    _default = kqMemoryRefValue{};
}

// Makes room for a default of the current size, refreshing _size first. Storage that is large
// enough is kept: an in-place default counts as 4 bytes, so growing to 12 frees it and allocates a
// block.
kqResult kqMetaField::allocateDefault()
{
    _size = uint16_t(getSize());
    bool inPlace = (_default._properties & kqMemoryRefValue::kInPlace) != 0;
    uint32_t held = inPlace ? 4u : (_default._block ? _default._size : 0u);
    // The second condition matters for a size of 0, where 0 >= 0 would otherwise report storage
    // that does not exist.
    if (held >= _size && (inPlace || _default._block))
        return kSuccess;
    freeDefault();
    if (_size <= 4)
    {
        _default._properties = kqMemoryRefValue::kInPlace;
        _default._block = nullptr;
        return kSuccess;
    }
    uint32_t align = getRequiredAlignment();
    _default._block = kqObjectAllocate(getMemoryPool(), _size, align > 16 ? align : 0);
    if (!_default._block)
        return kFailure;
    _default._size = _size;
    _default.setAlignment(align);
    return kSuccess;
}

// A null value still reserves the storage but writes nothing into it.
void kqMetaField::setDefault(const void* value)
{
    if (allocateDefault() != kSuccess || !value)
        return;
    void* d = const_cast<void*>(getDefault());
    if (d)
        memcpy(d, value, _size);
}

void kqMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    // memmove permits dst and src to be the same object, which memcpy does not.
    if (dst && src)
        memmove(address(dst), address(src), _size);
}

void kqMetaField::dumpField(kqObject* object, int, const char* prefix)
{
    kqStringRef text = toTextInObject(object, nullptr);
    kqPrintf("%s%s = %s\n", prefix ? prefix : "", name() ? name() : "", text.c_str() ? text.c_str() : "");
}

int32_t kqMetaField::collectReferences(const void*, kqObjectWriterContext*)
{
    return isPersistent() ? 0 : -1;
}

int32_t kqMetaField::differs(const kqObject* object, const kqObject* other)
{
    return isAlikeForExact(object, other) ? 0 : 1;
}

bool kqMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    return memcmp(address(a), address(b), _size) == 0;
}

uint32_t kqMetaField::getSerializedSize()
{
    // Rounds up to a multiple of 4, so 5 becomes 8. The mask also drops bits above bit 16, which
    // limits the result to 131068.
    return isPersistent() ? (getImageSize() + 3) & 0x1fffc : 0;
}

int32_t kqMetaField::readField(kqObject* object, const uint8_t* in, size_t avail,
                               kqObjectReaderContext* reader, bool swap)
{
    int32_t used = readRawFieldMem(address(object), in, avail, reader, swap);
    if (used < 0)
        return -1;
    uint32_t rounded = (uint32_t(used) + 3) & ~3u;
    // The padding must be available as well: a field that used 6 bytes occupies 8, so with 7 left
    // the read fails.
    return rounded <= avail ? int32_t(rounded) : -1;
}

int32_t kqMetaField::writeField(kqObject* object, uint8_t* out, kqObjectWriterContext* writer, bool swap)
{
    if (!isPersistent())
        return 0;
    int32_t n = writeRawFieldMem(address(object), out, writer, swap);
    // Returns the padded length to match readField. The up to three padding bytes are counted here
    // but not written.
    return n < 0 ? -1 : int32_t((uint32_t(n) + 3) & ~3u);
}

int32_t kqMetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext*, bool swap)
{
    memcpy(out, src, _size);
    // Swaps the bytes in the output, after the copy, so the object itself keeps its native order.
    if (swap)
        endianSwapMemory(out, 1);
    return _size;
}

int32_t kqMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail, kqObjectReaderContext*,
                                     bool swap)
{
    if (avail < _size)
        return -1;
    memcpy(dst, in, _size);
    if (swap)
        endianSwapMemory(dst, 1);
    return _size;
}

void kqMetaField::endianSwapMemory(void* memory, uint32_t count)
{
    uint32_t size = computeTypeSize();
    // count is in whole fields, each of which may hold several elements: with _size 12 and an
    // element size of 4, a count of 1 reverses three groups of 4 bytes. The inner test avoids
    // dividing by an element size of 0.
    uint32_t elements = count * (size ? _size / size : 0);
    if (size <= 1)
        return;
    for (uint32_t i = 0; i < elements; ++i)
        kqSwapBytes(static_cast<uint8_t*>(memory) + size_t(i) * size, size);
}

int32_t kqMetaField::fromTextInObject(kqObject* object, const char* text, void* context)
{
    void* a = address(object);
    return a && text ? fromText(a, text, context) : 0;
}

kqStringRef kqMetaField::toTextInObject(kqObject* object, void* context)
{
    return toText(address(object), context);
}

// The base version stores nothing and reports the whole text as consumed; toText likewise answers
// with the field's name instead of a value.
int32_t kqMetaField::fromText(void*, const char* text, void*)
{
    return text ? int32_t(strlen(text)) : 0;
}

kqStringRef kqMetaField::toText(const void*, void*)
{
    return _fieldName;
}

kqStringRef kqMetaField::arrayToText(const void* first, uint32_t count, kqObjectWriterContext*, const char*,
                                     int)
{
    // kqJoinElementTexts takes a plain function pointer, so the lambda captures nothing and
    // receives the field through the context argument.
    auto one = [](const void* value, void* field) { return static_cast<kqMetaField*>(field)->toText(value, nullptr); };
    return kqJoinElementTexts(first, count, computeTypeSize(), one, this);
}

// Each fromText call returns how many characters it used, and the next element starts there. An
// element that uses none ends the parse with 0, though elements before it have already been
// written.
int32_t kqMetaField::arrayFromText(const char* text, void* first, uint32_t count, kqObjectReaderContext*)
{
    uint32_t stride = computeTypeSize();
    int32_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t used = fromText(static_cast<uint8_t*>(first) + size_t(i) * stride, text + at, nullptr);
        if (used <= 0)
            return 0;
        at += used;
    }
    return at;
}

void kqMetaField::setParentMetaObject(kqMetaObject* meta)
{
    // Stores the class's index and not a pointer; getParentMetaObject turns it back.
    _parentMetaObjectIndex = meta ? meta->_index : int16_t(-1);
}

void kqMetaField::setFieldName(const char* text)
{
    _fieldName = text;
}

void kqMetaField::setRequiredAlignment(uint8_t alignment)
{
    setBits(kAlignShift, 0xff, alignment);
}

void kqMetaField::updateTypeInfo()
{
    kqMetaField* generic = getGenericMetaField();
    _typeIndex = generic ? generic->_internalIndex : int16_t(-1);
    _size = uint16_t(getSize());
}

int16_t kqMetaField::getTypeIndex()
{
    if (_typeIndex == -1)
        if (kqMetaField* generic = getGenericMetaField())
            _typeIndex = generic->_internalIndex;
    return _typeIndex;
}

kqMetaObject* kqMetaField::getParentMetaObject() const
{
    return kqMetaObject::getMetaObjectByIndex(_parentMetaObjectIndex);
}

void kqMetaField::resetField(kqObject* object)
{
    switch (resetType())
    {
    case kResetByValue:
        resetByValue(object);
        break;
    case kResetByReference:
        resetByReference(object);
        break;
    case kResetByNoReset:
        resetByNoReset(object);
        break;
    default:
        break;
    }
}

// The caller chooses the copy type, whereas resetField takes the reset type from the field itself.
// A type without a case leaves dst unchanged.
void kqMetaField::copyField(kqObject* dst, const kqObject* src, int copyType)
{
    switch (copyType)
    {
    case kCopyByValue:
        copyByValue(dst, src);
        break;
    case kCopyByReference:
        copyByReference(dst, src);
        break;
    case kCopyByValueShallow:
        copyByValueShallow(dst, src);
        break;
    case kCopyByReset:
        copyByReset(dst, src);
        break;
    case kCopyByNoCopy:
        copyByNoCopy(dst, src);
        break;
    default:
        break;
    }
}

bool kqMetaField::isAlikeByType(const kqObject* a, const kqObject* b, int type)
{
    switch (type)
    {
    case kIsAlikeCompareExactly:
        return isAlikeExactly(a, b);
    case kIsAlikeCompareDeep:
        return isAlikeDeep(a, b);
    case kIsAlikeCompareShallow:
        return isAlikeShallow(a, b);
    case kIsAlikeCompareNoCompare:
        return isAlikeNoCompare(a, b);
    default:
        return false;
    }
}

void kqMetaField::userRelease()
{
    freeDefault();
    if (!(_properties & (kHasInvariance | kHasPoolName)))
        return;
    // A later field at this address must not inherit them.
    std::lock_guard<std::mutex> guard(gSideLock);
    // Walks backwards so that removal can move the last entry into the gap: that entry has a
    // higher index and has already been checked.
    for (int32_t i = gInvarianceCount - 1; i >= 0; --i)
        if (gInvariance[i].field == this)
            gInvariance[i] = gInvariance[--gInvarianceCount];
    for (int32_t i = gPoolNameCount - 1; i >= 0; --i)
        if (gPoolNames[i].field == this)
        {
            // The string is cleared before the last entry moves into its place, and the vacated
            // entry is then destroyed by hand. setMemoryPoolName constructs entries in raw
            // storage, so nothing else would run that destructor.
            gPoolNames[i].name.clear();
            gPoolNames[i].field = gPoolNames[gPoolNameCount - 1].field;
            gPoolNames[i].name = static_cast<kqStringRef&&>(gPoolNames[gPoolNameCount - 1].name);
            gPoolNames[--gPoolNameCount].name.clear();
            gPoolNames[gPoolNameCount].~PoolNamePair();
        }
    dropEmptySideTable(gInvariance, gInvarianceCount, gInvarianceCapacity);
    dropEmptySideTable(gPoolNames, gPoolNameCount, gPoolNameCapacity);
    _properties &= ~(kHasInvariance | kHasPoolName);
}

void kqMetaField::setInvarianceFunction(kqInvarianceFunction fn)
{
    std::lock_guard<std::mutex> guard(gSideLock);
    if (fn)
        _properties |= kHasInvariance;
    else
        _properties &= ~kHasInvariance;
    // A field has at most one entry, so an existing one is updated in place and a new one is
    // appended only when none is found.
    for (int32_t i = 0; i < gInvarianceCount; ++i)
        if (gInvariance[i].field == this)
        {
            gInvariance[i].fn = fn;
            return;
        }
    if (growSideTable(gInvariance, gInvarianceCount, gInvarianceCapacity, 512))
        gInvariance[gInvarianceCount++] = {this, fn};
}

kqInvarianceFunction kqMetaField::getInvarianceFunction() const
{
    // The property bit spares the lock and the linear search for fields that have no function.
    if (!(_properties & kHasInvariance))
        return nullptr;
    std::lock_guard<std::mutex> guard(gSideLock);
    for (int32_t i = gInvarianceCount - 1; i >= 0; --i)
        if (gInvariance[i].field == this)
            return gInvariance[i].fn;
    return nullptr;
}

void kqMetaField::setMemoryPoolName(const char* text)
{
    std::lock_guard<std::mutex> guard(gSideLock);
    if (text)
        _properties |= kHasPoolName;
    else
        _properties &= ~kHasPoolName;
    for (int32_t i = 0; i < gPoolNameCount; ++i)
        if (gPoolNames[i].field == this)
        {
            gPoolNames[i].name = text;
            return;
        }
    // The storage behind the count is raw memory, so the pair is built with placement new;
    // assigning to it would treat garbage as an existing kqStringRef.
    if (growSideTable(gPoolNames, gPoolNameCount, gPoolNameCapacity, 64))
    {
        ::new (&gPoolNames[gPoolNameCount]) PoolNamePair{this, kqStringRef(text)};
        ++gPoolNameCount;
    }
}

const char* kqMetaField::getMemoryPoolName() const
{
    if (!(_properties & kHasPoolName))
        return nullptr;
    std::lock_guard<std::mutex> guard(gSideLock);
    for (int32_t i = 0; i < gPoolNameCount; ++i)
        if (gPoolNames[i].field == this)
            return gPoolNames[i].name.c_str();
    return nullptr;
}

} // namespace Vyx::Core

namespace Vyx::Core
{

// Joins the element texts with single spaces, skipping null ones. If the buffer cannot grow, the
// text gathered so far is returned; if it cannot be allocated at all, the result is a null string.
kqStringRef kqJoinElementTexts(const void* first, uint32_t count, uint32_t stride,
                               kqStringRef (*text)(const void*, void*), void* context)
{
    size_t capacity = 256, length = 0;
    char* buffer = static_cast<char*>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kTemporary), capacity, 0));
    if (!buffer)
        return kqStringRef();
    for (uint32_t i = 0; i < count; ++i)
    {
        kqStringRef one = text(static_cast<const uint8_t*>(first) + size_t(i) * stride, context);
        if (one.isNull())
            continue;
        size_t add = strlen(one.c_str());
        // The 2 extra bytes are for a separator and the terminator. With 200 characters held and
        // 60 to add, 262 exceeds 256, so the buffer grows to 524.
        if (length + add + 2 > capacity)
        {
            size_t next = (length + add + 2) * 2;
            char* grown =
                static_cast<char*>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kTemporary), next, 0));
            if (!grown)
                break;
            memcpy(grown, buffer, length);
            kqObjectFree(nullptr, buffer, capacity);
            buffer = grown;
            capacity = next;
        }
        if (length)
            buffer[length++] = ' ';
        memcpy(buffer + length, one.c_str(), add);
        length += add;
    }
    buffer[length] = 0;
    kqStringRef result(buffer);
    kqObjectFree(nullptr, buffer, capacity);
    return result;
}

// Kind descriptors copy as bytes, then take their own references (the bootstrap copy).
kqObject* kqMetaField::createCopy(int)
{
    // instanceSize covers the derived kind, so its own members are copied too. No constructor
    // runs, which is why the header, the references and the live count are then set by hand, in
    // that order.
    size_t size = instanceSize();
    kqMemoryPool* pool = getMemoryPool();
    void* memory = kqObjectAllocate(pool, size, 16);
    if (!memory)
        return nullptr;
    memcpy(memory, static_cast<const void*>(this), size);
    auto* copy = static_cast<kqMetaField*>(memory);
    // The copied header is the source's, so it is replaced by one naming the pool that this block
    // came from.
    copy->initHeader(kqHeader::make(kqObjectPoolIndex(pool)));
    copy->copyFixup(*this);
    copy->countLiveInstance();
    return copy;
}

void kqMetaField::countLiveInstance()
{
    if (kqMetaObject* kind = getMeta())
        kind->_instanceCount.fetch_add(1, std::memory_order_relaxed);
}

// The copy carries the base description; its default and the kind's counted references
// get references of their own, so releasing the copy never releases the original's.
void kqMetaField::copyFixup(const kqMetaField& source)
{
    ::new (&_fieldName) kqStringRef(source._fieldName);
    // Masks out the two side-table bits because the tables have no entry for the copy's address
    // yet; the setters below turn them on again where the source has an entry.
    _properties &= kBaseMask & ~(kHasInvariance | kHasPoolName);
    // Overwrites the default instead of freeing it, because the copied bytes still refer to the
    // source's block.
    _default = kqMemoryRefValue{};
    if (const void* d = source.getDefault())
    {
        // The qualified call selects the plain byte copy. References inside the copied values are
        // then taken by retainCopiedValues, for _size divided by the element size values.
        kqMetaField::setDefault(d);
        if (void* own = const_cast<void*>(getDefault()); own && computeTypeSize())
            retainCopiedValues(own, _size / computeTypeSize(), getMemoryPool(), Ownership::kShare);
    }
    if (kqInvarianceFunction fn = source.getInvarianceFunction())
        setInvarianceFunction(fn);
    if (const char* poolName = source.getMemoryPoolName())
        setMemoryPoolName(poolName);
    retainKindReferences();
}

void kqMetaField::retainKindReferences()
{
    // What the field passes release when the copy goes: the kind's own reflected fields.
    kqMetaObject* kind = getMeta();
    kqMetaObject* base = kqMetaField::getClassMetaBase();
    // There is nothing to do for the base kind itself, whose members copyFixup has handled, or for
    // a kind without kInternals.
    if (!kind || !base || kind == base || !kind->hasProperty(kqMetaObject::kInternals))
        return;
    // Starts behind the base's fields, so with 5 in the base and 7 in the kind, indices 5 and 6
    // are visited. Static fields are passed over, as their values are not part of the copied
    // instance.
    for (int32_t i = base->getMetaFieldCount(); i < kind->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = kind->getIndexedMetaField(i);
        uint32_t stride = f ? f->computeTypeSize() : 0;
        if (stride && !f->getStatic())
            f->retainCopiedValues(f->address(this), f->_size / stride, getMemoryPool(), Ownership::kShare);
    }
}

} // namespace Vyx::Core
