// Reference kinds: the reference base, object and raw references with their arrays, and
// strings. Pointers become 4-byte positions in the writer's tables and back.
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{


// ---- kqRefMetaField ------------------------------------------------------------------

namespace
{
// Every creation and release clears each reference slot: one slot (the common field) is a
// single store rather than a library call.
inline void clearSlots(void* at, size_t bytes)
{
    if (bytes == sizeof(void*))
    {
        void* none = nullptr;
        memcpy(at, &none, sizeof(none));
    }
    else
        memset(at, 0, bytes);
}
} // namespace

// Gives the slots a defined null before other passes look at them: allocateField of the single
// object kind releases whatever the slot held, so it must not find stray bits there.
void kqRefMetaField::constructField(kqObject* object)
{
    clearSlots(address(object), _size);
}
// Only clears and releases nothing. References the field owns have to be given up by
// deallocateField before this, since that reads them from the same slots.
void kqRefMetaField::destructField(kqObject* object)
{
    clearSlots(address(object), _size);
}

// Orders by address, not by what the objects contain. The values are compared as integers because
// the language leaves the order of pointers to unrelated objects unspecified.
int32_t kqRefMetaField::differs(const kqObject* a, const kqObject* b)
{
    auto pa = *static_cast<const uintptr_t*>(address(a));
    auto pb = *static_cast<const uintptr_t*>(address(b));
    return pa == pb ? 0 : (pa < pb ? -1 : 1);
}

void kqRefMetaField::reportNotInDirectory(const void* at, const void* pointer)
{
    kqMetaObject* owner = getParentMetaObject();
    if (owner)
        kqReportHandler::reportError(
            "%s->%s(%s)->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify the "
            "object after adding it to the directory ?",
            owner->getName(), name(), getClassName(), at, pointer);
    else
        kqReportHandler::reportError(
            "%s->writeRawFieldMem()%p[0] = %p,Not in directory\nDid you modify an object "
            "after adding it to the directory ?",
            getClassName(), at, pointer);
}

// Answers -1 for a null pointer, for a missing writer and for a pointer the writer does not list.
// Only the last case is reported, since the other two are ordinary null references in the stored
// form.
int32_t kqRefMetaField::pointerIndex(const void* at, const void* pointer, kqObjectWriterContext* writer)
{
    if (!writer || !pointer)
        return -1;
    int32_t index = writer->findEntry(pointer);
    if (index < 0)
        reportNotInDirectory(at, pointer);
    return index < 0 ? -1 : index;
}

// Each element takes 4 bytes whatever the pointer size, so three references fill 12 bytes. An
// unlisted pointer is stored as -1 and does not make the write fail.
int32_t kqRefMetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext* writer,
                                         bool swap)
{
    auto* pointers = static_cast<void* const*>(src);
    for (uint32_t i = 0; i < elementCount(); ++i)
        kqPutImageWord(out + 4 * i, pointerIndex(&pointers[i], pointers[i], writer), swap);
    return int32_t(4 * elementCount());
}

// The base kind has no table to look in, so each position reads back as null; the object and raw
// kinds override this.
void* kqRefMetaField::resolveIndex(int32_t, kqObjectReaderContext*)
{
    return nullptr;
}

int32_t kqRefMetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,
                                        kqObjectReaderContext* reader, bool swap)
{
    uint32_t n = elementCount();
    // Checked for the whole field before the first slot is touched, so short input leaves the
    // slots as they were. The product is taken in size_t so that it is compared at the width of
    // avail.
    if (avail < 4 * size_t(n))
        return -1;
    // Pointers are never taken from the input: only positions in the reader's tables.
    for (uint32_t i = 0; i < n; ++i)
    {
        int32_t index = kqGetImageWord(in + 4 * i, swap);
        // A negative index is the stored form of null and never reaches resolveIndex; without a
        // reader all slots become null as well.
        void* value = (reader && index >= 0) ? resolveIndex(index, reader) : nullptr;
        void** slot = static_cast<void**>(dst) + i;
        *slot = value;
    }
    return int32_t(4 * n);
}

// Writes one line per element, with the outer braces on the first and last line when there are two
// or more. Positions 3 and 7 with an empty prefix come out as "{{ Reference[ 3 ] }" and "{
// Reference[ 7 ] }}", each after 5 blanks. arrayFromText reads this form back.
kqStringRef kqRefMetaField::arrayToText(const void* first, uint32_t count, kqObjectWriterContext* writer,
                                        const char* prefix, int width)
{
    if (!prefix)
        prefix = "";
    if (width <= 0)
        width = int(strlen(prefix)) + 5;
    // The 48 covers the text after the prefix: the longest braces, the word and an 11-character
    // number need 31. Width and prefix length are added rather than compared, which leaves room
    // whichever is larger.
    size_t lineMax = size_t(width) + strlen(prefix) + 48;
    size_t capacity = lineMax * (count ? count : 1) + 1;
    char* buffer = static_cast<char*>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kTemporary), capacity, 0));
    if (!buffer)
        return kqStringRef();
    size_t at = 0;
    auto* values = static_cast<void* const*>(first);
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t position = writer && values[i] ? writer->findEntry(values[i]) : -1;
        const char* open = (count >= 2 && i == 0) ? "{{ " : "{ ";
        const char* close = (count >= 2 && i + 1 == count) ? " }}\n" : " }\n";
        at += size_t(snprintf(buffer + at, capacity - at, "%-*s%sReference[ %d ]%s", width, prefix, open,
                              position < 0 ? -1 : position, close));
        // snprintf returns the length it wanted, not the length it wrote, so the position is held
        // inside the buffer.
        if (at >= capacity)
            at = capacity - 1;
    }
    // Needed for a count of 0, where the loop writes no terminator.
    buffer[at] = 0;
    kqStringRef result(buffer);
    kqObjectFree(nullptr, buffer, capacity);
    return result;
}

int32_t kqRefMetaField::arrayFromText(const char* text, void* first, uint32_t count,
                                      kqObjectReaderContext* reader)
{
    if (!text)
        return 0;
    const char* p = text;
    // An array has an outer brace before the brace of its first element. Stepping over it keeps
    // the search below on element braces.
    if (count >= 2)
    {
        const char* brace = strchr(p, '{');
        if (brace)
            p = brace + 1;
    }
    auto* values = static_cast<void**>(first);
    for (uint32_t i = 0; i < count; ++i)
    {
        values[i] = nullptr;
        const char* brace = strchr(p, '{');
        const char* bracket = brace ? strchr(brace, '[') : nullptr;
        // An element without a brace and bracket stays null and p does not move, so the elements
        // after it search from the same place.
        if (!bracket)
            continue;
        p = bracket + 1;
        char* end = nullptr;
        long index = strtol(p, &end, 10);
        // strtol leaves end at p when it finds no digits. The element then stays null, but the
        // search goes on after the bracket.
        if (end == p)
            continue;
        p = end;
        if (reader && index >= 0 && index <= INT32_MAX)
            values[i] = resolveIndex(int32_t(index), reader);
    }
    // The characters used end right after the last number read; the closing bracket and braces are
    // not counted.
    return int32_t(p - text);
}

// ---- kqObjectRefMetaField ------------------------------------------------------------

void kqObjectRefMetaField::initKind()
{
    kqRefMetaField::initKind();
    _refCounted = true;
}

void kqObjectRefMetaField::setMetaObject(std::atomic<kqMetaObject*>* slot)
{
    _metaObject = kqMetaObject::ensureShell(slot);
}

// The one place where a slot gets a given reference, so counting and re-creation stay together.
// Storing null in a field with _reconstruct set does not leave it empty: the old reference is
// given up first and a new instance then takes the slot.
void kqObjectRefMetaField::store(kqObject* owner, kqObject** slot, kqObject* value)
{
    if (counted())
    {
        // The new value is counted before the old one is released. If both are the same object and
        // the slot held its last reference, the other order would destroy it before it is stored.
        kqAddRefObject(value);
        kqObject* old = *slot;
        *slot = value;
        kqReleaseObject(old);
    }
    else
        *slot = value;
    if (!value && _reconstruct && _metaObject && owner)
    {
        // The creation reference is the one the field holds, counted or not.
        *slot = kqMetaObject::createInstance(_metaObject, choosePool(owner));
    }
}

kqMemoryPool* kqRefMetaField::namedPool() const
{
    const char* poolName = getMemoryPoolName();
    // An empty name counts as no name, so the caller falls back to the owner's pool.
    return poolName && *poolName ? kqObjectPoolByName(poolName) : nullptr;
}

kqMemoryPool* kqRefMetaField::choosePool(kqObject* owner) const
{
    if (kqMemoryPool* named = namedPool())
        return named;
    return owner ? owner->getMemoryPool() : nullptr;
}

// Makes the same choice as choosePool but answers with an index, so a change to the order of
// preference belongs in both.
uint32_t kqRefMetaField::poolIndexFor(const kqObject* owner) const
{
    if (kqMemoryPool* named = namedPool())
        return kqObjectPoolIndex(named);
    return owner ? owner->getPoolIndex() : 0;
}

// source is the address of a reference, not of the object; its bytes are copied out, which asks
// nothing of its alignment.
void kqObjectRefMetaField::setFieldValue(kqObject* object, const void* source)
{
    kqObject* value;
    memcpy(&value, source, sizeof(value));
    store(object, slots(object), value);
}

// With a default the slot is pointed at that object; without one the referenced object stays in
// place and is itself reset. The test against the owner keeps an object that refers to itself from
// resetting itself without end.
void kqObjectRefMetaField::resetByValue(kqObject* object)
{
    kqObject** slot = slots(object);
    if (const void* d = getDefault())
    {
        kqObject* value;
        memcpy(&value, d, sizeof(value));
        store(object, slot, value);
    }
    else if (*slot && *slot != object && !kqResetReachesBack(*slot))
        (*slot)->reset();
}

void kqObjectRefMetaField::resetByReference(kqObject* object)
{
    kqObject* value = nullptr;
    if (const void* d = getDefault())
        memcpy(&value, d, sizeof(value));
    // With neither a default nor _reconstruct this leaves the slot null.
    store(object, slots(object), value);
}

void kqObjectRefMetaField::allocateField(kqObject* object)
{
    if (!_construct || !_metaObject)
        return;
    kqObject* made = kqMetaObject::createInstance(_metaObject, choosePool(object));
    kqObject** slot = slots(object);
    // The new object is in the slot before the old one is released, so code run by that release
    // does not find a dying object there.
    kqObject* old = *slot;
    *slot = made;
    if (counted())
        kqReleaseObject(old);
}

void kqObjectRefMetaField::deallocateField(kqObject* object)
{
    if (counted())
        kqReleaseObject(*slots(object));
}

// Only this kind itself answers: a kind built on it may give its passes more to do.
uint8_t kqObjectRefMetaField::getPlanShortcuts() const
{
    if (typeid(*this) != typeid(kqObjectRefMetaField) || _size != sizeof(void*))
        return 0;
    // Nothing is made at creation or at reset, and a null reference releases nothing.
    bool zero = !_construct && !_reconstruct && !getDefault();
    // _reconstruct counts as well as _construct, because storing null at reset would then make an
    // object. Skipping null on release holds whatever the settings are.
    return uint8_t((zero ? kCreatesZero : 0) | kReleaseSkipsNull);
}

void kqObjectRefMetaField::setDefault(const void* value)
{
    kqObject* object = nullptr;
    if (value)
        memcpy(&object, value, sizeof(object));
    // Clearing a default that was never set ends here, so the base is not handed a null reference
    // to keep as a default.
    if (!object && !getDefault())
        return;
    if (const void* d = getDefault())
    {
        kqObject* old;
        memcpy(&old, d, sizeof(old));
        kqReleaseObject(old);
    }
    kqAddRefObject(object);
    kqMetaField::setDefault(&object);
}

// Works by what the two sides hold: a null source empties the target, an existing target is filled
// in place and keeps its identity, and otherwise a new copy takes the slot. With sameClassOnly a
// target of another class is replaced instead of filled.
void kqObjectRefMetaField::copyElement(kqObject* owner, kqObject** d, kqObject* s, bool deep,
                                       bool sameClassOnly)
{
    if (!*d && !s)
        return;
    if (!s)
    {
        // Goes through store, so a field with _reconstruct set ends up with a new instance rather
        // than null.
        store(owner, d, nullptr);
        return;
    }
    if (*d && (!sameClassOnly || (*d)->getMeta() == s->getMeta()))
    {
        if (*d == s)
            return;
        if (deep)
            kqObject::deepCopyFields(*d, s);
        else
            kqObject::copyFields(*d, s);
        return;
    }
    if (deep)
        s->clean();
    // The field holds the copy's creation reference, counted or not.
    kqObject* made = s->createCopyInPool(choosePool(owner), deep ? 1 : 0);
    kqObject* old = *d;
    *d = made;
    if (counted())
        kqReleaseObject(old);
}

// Expects slots whose pointers were copied as plain bits and so carry no reference of their own.
// kDeep puts a copy in each slot, whose creation reference the slot keeps; otherwise the shared
// object gains one reference per slot. The pointer replaced by a copy is not released, since it
// was never counted here.
void kqObjectRefMetaField::retainCopiedValues(void* first, uint32_t count, kqMemoryPool* pool, Ownership how)
{
    if (!counted())
        return;
    auto** slot = static_cast<kqObject**>(first);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!slot[i])
            continue;
        if (how == Ownership::kDeep)
        {
            slot[i]->clean();
            slot[i] = slot[i]->createCopyInPool(pool, 1);
        }
        else
            slot[i]->addRef();
    }
}

void kqObjectRefMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    copyElement(dst, slots(dst), *slots(const_cast<kqObject*>(src)), true, true);
}

void kqObjectRefMetaField::copyByValueShallow(kqObject* dst, const kqObject* src)
{
    copyElement(dst, slots(dst), *slots(const_cast<kqObject*>(src)), false, true);
}

// Afterwards both owners refer to the same object, unless the source is null and _reconstruct
// gives the target a new one.
void kqObjectRefMetaField::copyByReference(kqObject* dst, const kqObject* src)
{
    store(dst, slots(dst), *slots(const_cast<kqObject*>(src)));
}

// The source plays no part: the target keeps its own object, which is reset.
void kqObjectRefMetaField::copyByReset(kqObject* dst, const kqObject*)
{
    if (kqObject* o = *slots(dst))
        o->reset();
}

void kqObjectRefMetaField::dumpField(kqObject* object, int depth, const char* prefix)
{
    kqObject* o = *slots(object);
    kqPrintf("%s%s = %p\n", prefix ? prefix : "", name(), static_cast<void*>(o));
    // A depth of 0 prints the pointer alone. Leaving out the owner stops an object that refers to
    // itself from dumping itself again.
    if (o && depth != 0 && o != object)
        o->dump(depth, prefix);
}

void kqObjectRefMetaField::traverseField(kqObject* object, kqTraverseFunction visitor, void* user)
{
    if (kqObject* o = *slots(object); o && o != object)
        o->traverse(visitor, user);
}

int32_t kqObjectRefMetaField::collectReferences(const void*, kqObjectWriterContext*)
{
    return isPersistent() ? 0 : -1;
}

namespace
{
// Identity settles it first, which also makes two nulls alike; one null against an object is
// unlike. compare therefore always gets two different, non-null objects.
template <class F> bool alikeRefs(kqObject* a, kqObject* b, F compare)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return compare(a, b);
}
} // namespace

bool kqObjectRefMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    return alikeRefs(*slots(const_cast<kqObject*>(a)), *slots(const_cast<kqObject*>(b)),
                     [](kqObject* x, kqObject* y) { return x->isAlikeExactly(y); });
}

bool kqObjectRefMetaField::isAlikeDeep(const kqObject* a, const kqObject* b)
{
    return alikeRefs(*slots(const_cast<kqObject*>(a)), *slots(const_cast<kqObject*>(b)),
                     [](kqObject* x, kqObject* y) { return x->isAlikeDeep(y); });
}

bool kqObjectRefMetaField::isAlikeShallow(const kqObject* a, const kqObject* b)
{
    return alikeRefs(*slots(const_cast<kqObject*>(a)), *slots(const_cast<kqObject*>(b)),
                     [](kqObject* x, kqObject* y) { return x->isAlike(y); });
}

void* kqObjectRefMetaField::resolveIndex(int32_t index, kqObjectReaderContext* reader)
{
    kqObject* o = reader->getObject(index);
    // An entry of another class than the field names is not bound.
    if (o && _metaObject && _metaObject->hasProperty(kqMetaObject::kInternals) && !o->isOfType(_metaObject))
        return nullptr;
    // The slot that receives the result owns this reference, and deallocateField later gives it
    // up. It is taken after the class test, so a refused object gains none.
    if (o && counted())
        o->addRef();
    return o;
}

// ---- kqObjectRefArrayMetaField -------------------------------------------------------

void kqObjectRefArrayMetaField::initKind()
{
    kqObjectRefMetaField::initKind();
    // Set after the base has run, so an array starts with one element until a count is given.
    _num = 1;
}

uint32_t kqObjectRefArrayMetaField::getSize() const
{
    // A count of 0 or less gives size 0. Only the low 16 bits are kept: with 8-byte pointers 3
    // elements give 24, 8191 is the largest count whose size comes out whole (65528), and 8192
    // gives 0.
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(void*)) & 0xffff);
}

void kqObjectRefArrayMetaField::resetByValue(kqObject* object)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (kqObject* o = slots(object)[i]; o && o != object && !kqResetReachesBack(o))
            o->reset();
}

void kqObjectRefArrayMetaField::resetByReference(kqObject* object)
{
    auto* d = static_cast<kqObject* const*>(getDefault());
    // Each element goes through store, so without a default counted objects are released and, with
    // _reconstruct, replaced by new ones.
    for (uint32_t i = 0; i < elementCount(); ++i)
        store(object, &slots(object)[i], d ? d[i] : nullptr);
}

void kqObjectRefArrayMetaField::allocateField(kqObject* object)
{
    if (!_construct || !_metaObject)
        return;
    for (uint32_t i = 0; i < elementCount(); ++i)
        slots(object)[i] = kqMetaObject::createInstance(_metaObject, choosePool(object));
}

void kqObjectRefArrayMetaField::deallocateField(kqObject* object)
{
    if (_destruct || _refCounted)
        for (uint32_t i = 0; i < elementCount(); ++i)
            kqReleaseObject(slots(object)[i]);
}

void kqObjectRefArrayMetaField::copyByValue(kqObject* dst, const kqObject* src)
{
    // Passing false for sameClassOnly means an occupied slot is filled in place whatever its
    // object's class; only empty slots receive new copies.
    for (uint32_t i = 0; i < elementCount(); ++i)
        copyElement(dst, &slots(dst)[i], slots(const_cast<kqObject*>(src))[i], true, false);
}

void kqObjectRefArrayMetaField::copyByValueShallow(kqObject* dst, const kqObject* src)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
        copyElement(dst, &slots(dst)[i], slots(const_cast<kqObject*>(src))[i], false, false);
}

void kqObjectRefArrayMetaField::copyByReference(kqObject* dst, const kqObject* src)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
        store(dst, &slots(dst)[i], slots(const_cast<kqObject*>(src))[i]);
}

void kqObjectRefArrayMetaField::traverseField(kqObject* object, kqTraverseFunction visitor, void* user)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (kqObject* o = slots(object)[i]; o && o != object)
            o->traverse(visitor, user);
}

int32_t kqObjectRefArrayMetaField::collectReferences(const void*, kqObjectWriterContext*)
{
    return isPersistent() ? 0 : -1;
}

bool kqObjectRefArrayMetaField::isAlikeExactly(const kqObject* a, const kqObject* b)
{
    // Elements are compared by position, so the same objects in another order need not be alike.
    // The first unlike pair ends the loop.
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (!alikeRefs(slots(const_cast<kqObject*>(a))[i], slots(const_cast<kqObject*>(b))[i],
                       [](kqObject* x, kqObject* y) { return x->isAlikeExactly(y); }))
            return false;
    return true;
}

bool kqObjectRefArrayMetaField::isAlikeDeep(const kqObject* a, const kqObject* b)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (!alikeRefs(slots(const_cast<kqObject*>(a))[i], slots(const_cast<kqObject*>(b))[i],
                       [](kqObject* x, kqObject* y) { return x->isAlikeDeep(y); }))
            return false;
    return true;
}

bool kqObjectRefArrayMetaField::isAlikeShallow(const kqObject* a, const kqObject* b)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (!alikeRefs(slots(const_cast<kqObject*>(a))[i], slots(const_cast<kqObject*>(b))[i],
                       [](kqObject* x, kqObject* y) { return x->isAlike(y); }))
            return false;
    return true;
}

void kqObjectRefArrayMetaField::dumpField(kqObject* object, int depth, const char* prefix)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
    {
        kqObject* o = slots(object)[i];
        kqPrintf("%s%s[%u] = %p\n", prefix ? prefix : "", name(), i, static_cast<void*>(o));
        if (o && depth != 0 && o != object)
            o->dump(depth, prefix);
    }
}

// ---- kqRawRefMetaField ---------------------------------------------------------------

uint8_t kqRawRefMetaField::getPlanShortcuts() const
{
    // The array kind inherits this method and gets 0 from the type test, so its passes run in
    // full.
    if (typeid(*this) != typeid(kqRawRefMetaField) || _size != sizeof(void*))
        return 0;
    return uint8_t((getDefault() ? 0 : kCreatesZero) | kReleaseSkipsNull);
}

void kqRawRefMetaField::dumpField(kqObject* object, int, const char* prefix)
{
    for (uint32_t i = 0; i < elementCount(); ++i)
        kqPrintf("%s%s = %p\n", prefix ? prefix : "", name(), static_cast<void* const*>(address(object))[i]);
}

// Enters the pointers in the writer's table, where pointerIndex looks them up when the field is
// written; one left out here would be reported then. A single reference answers with its own
// index, or -1 when null, while several answer 0 because no one index stands for them all.
int32_t kqRawRefMetaField::collectReferences(const void* value, kqObjectWriterContext* writer)
{
    if (!isPersistent() || !writer)
        return -1;
    int32_t last = -1;
    for (uint32_t i = 0; i < elementCount(); ++i)
        if (void* p = static_cast<void* const*>(value)[i])
            last = writer->addPointer(p);
    return elementCount() > 1 ? 0 : last;
}

void* kqRawRefMetaField::resolveIndex(int32_t index, kqObjectReaderContext* reader)
{
    kqMemoryEntry entry{};
    // A raw pointer may have been stored as a memory block or as an object. The memory table is
    // asked first, and the object table only if it has no such entry.
    if (reader->getMemory(index, &entry))
        return entry.block;
    return reader->getObject(index);
}

void kqRawRefArrayMetaField::initKind()
{
    kqRawRefMetaField::initKind();
    _num = 1;
}

uint32_t kqRawRefArrayMetaField::getSize() const
{
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(void*)) & 0xffff);
}

} // namespace Vyx::Core
