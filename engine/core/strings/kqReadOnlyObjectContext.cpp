/*
 * Detects changes to objects marked read-only by comparing content hashes. Marking an object
 * stores its hash in a table keyed by its address and sets its read-only flag; a later check
 * hashes the object again and compares. Nothing here blocks a write, so a change shows up when
 * hasChanged runs or the object is marked again. The hash covers the non-mutable fields from the
 * class's meta object, or from the installed field source when the meta object lists none. Table
 * size and growth settings are process-wide and are read when a context activates.
 */
#include "engine/core/strings/kqReadOnlyObjectContext.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "engine/core/containers/kqContainerRef.h"
#include "engine/core/memory/kqTMemory.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqHash.h"

namespace Vyx::Core
{

namespace
{
std::atomic<kqContentFieldSource> gSource{nullptr};
std::atomic<kqReadOnlyObjectContext*> gCurrent{nullptr};
uint32_t gInitialCapacity = 64;
bool gFixedSize = false;

int32_t fieldsOf(const kqObject* object, const kqContentField** fields)
{
    kqContentFieldSource source = gSource.load(std::memory_order_acquire);
    *fields = nullptr;
    // With no source installed the count is 0 and the list null, so callers hash nothing and
    // return their start value.
    return source ? source(object, fields) : 0;
}
} // namespace

void kqSetContentFieldSource(kqContentFieldSource source)
{
    gSource.store(source, std::memory_order_release);
}

// Each piece continues from the hash of the one before, so splitting does not alter the result.
// 3,000,000,000 bytes go as 2,147,483,647 and then 852,516,353; a length of 0 returns start.
uint32_t kqContentHashBytes(const void* bytes, size_t length, uint32_t start)
{
    // The system hash takes an int length: longer ranges go in pieces.
    uint32_t hash = start;
    auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t done = 0; done < length;)
    {
        size_t piece = length - done < size_t(INT_MAX) ? length - done : size_t(INT_MAX);
        hash = kqFnv1aHash32(p + done, int(piece), hash);
        done += piece;
    }
    return hash;
}

namespace
{
// The fields of the object's class description, or null when the class describes none
// (a class not yet registered): then the field source is asked.
const kqMetaObject* describedMeta(const kqObject* object)
{
    const kqMetaObject* meta = object ? object->getMeta() : nullptr;
    return meta && meta->getMetaFieldCount() > 0 ? meta : nullptr;
}

// Fields are chained in index order, so the same bytes in another order give another hash. Mutable
// fields may change on a read-only object, and static ones are not part of the instance, so both
// are skipped.
uint32_t metaContentHash(const kqObject* object, const kqMetaObject* meta, uint32_t hash)
{
    kqMetaObject* memoryRefKind = kqMemoryRefMetaField::getClassMetaSafe();
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        const kqMetaField* field = meta->getIndexedMetaField(i);
        if (!field || (field->_properties & kqMetaField::kMutable) || field->getStatic())
            continue;
        const void* address = field->address(object);
        if (field->isOfType(memoryRefKind))
        {
            kqMemoryRefValue ref;
            memcpy(&ref, address, sizeof(ref));
            if (ref._block)
                hash = kqContentHashBytes(ref._block, ref._size & kqMemory::kSizeMask, hash);
        }
        // This also runs for a memory reference, after its block: moving equal bytes to a new
        // block still counts as a change. An object reference contributes its stored pointer, not
        // the contents of its target.
        hash = kqContentHashBytes(address, field->_size, hash);
    }
    return hash;
}

// Null covers a missing name, an unknown field, a field of another kind and a reference that is
// itself null. The returned pointer is borrowed; no reference is added.
const kqObject* metaObjectField(const kqObject* object, const kqMetaObject* meta, const char* fieldName)
{
    const kqMetaField* field = fieldName ? meta->getField(fieldName) : nullptr;
    if (!field || !field->isOfType(kqObjectRefMetaField::getClassMetaSafe()))
        return nullptr;
    const kqObject* target = nullptr;
    memcpy(&target, field->address(object), sizeof(target));
    return target;
}
} // namespace

uint32_t kqReadOnlyObjectContext::contentHash(const kqObject* object, uint32_t start)
{
    if (const kqMetaObject* meta = describedMeta(object))
        return metaContentHash(object, meta, start);
    const kqContentField* fields = nullptr;
    int32_t n = fieldsOf(object, &fields);
    auto* base = reinterpret_cast<const unsigned char*>(object);
    uint32_t hash = start;
    for (int32_t i = 0; i < n; ++i)
    {
        const kqContentField& f = fields[i];
        if (f.isMutable)
            continue;
        if (f.isMemoryReference)
        {
            // The block, then the reference's own words (never its padding).
            kqMemory ref;
            memcpy(&ref._properties, base + f.offset + offsetof(kqMemory, _properties),
                   sizeof(ref._properties));
            memcpy(&ref.pointer, base + f.offset + offsetof(kqMemory, pointer), sizeof(ref.pointer));
            if (ref.pointer)
                hash = kqContentHashBytes(ref.pointer, ref._properties & kqMemory::kSizeMask, hash);
            hash = kqContentHashBytes(&ref._properties, sizeof(ref._properties), hash);
            hash = kqContentHashBytes(&ref.pointer, sizeof(ref.pointer), hash);
            // The pointer was copied without taking a reference, so it is cleared before the local
            // goes out of scope and the block stays with the object.
            ref.pointer = nullptr;
            continue;
        }
        hash = kqContentHashBytes(base + f.offset, f.size, hash);
    }
    return hash;
}

void kqReadOnlyObjectContext::setInitialCapacity(uint32_t count)
{
    // Takes effect at the next activate(); a table already active keeps its size. Zero is raised
    // to 1.
    gInitialCapacity = count ? count : 1;
}
void kqReadOnlyObjectContext::setFixedSize(bool fixed)
{
    gFixedSize = fixed;
}

namespace
{
// The table's keys are the objects' addresses.
void* keyOf(const kqObject* object)
{
    return const_cast<kqObject*>(object);
}
} // namespace

kqReadOnlyObjectContext::kqReadOnlyObjectContext() : kqSingleton(kqRawInit{})
{
    // A C++-constructed object: its owner ends its life (the header kqObject() writes).
    initHeader(1u | kqHeader::kNotPoolOwned | (kqHeader::kConstructedInCpp << kqHeader::kPoolShift));
    // The table must exist before activate(), which skips sizing when it is null.
    _hash = kqIntUnsignedIntHashTable::instantiateFromPool(nullptr);
    activate();
}

kqReadOnlyObjectContext::~kqReadOnlyObjectContext()
{
    deactivate();
    kqObject* table = _hash;
    _hash = nullptr;
    kqReleaseObject(table);
}

void kqReadOnlyObjectContext::userInstantiate(bool fromFile)
{
    activate();
    kqTSingleton<kqReadOnlyObjectContext>::attach(this);
    kqSingleton::userInstantiate(fromFile);
}

void kqReadOnlyObjectContext::userRelease()
{
    deactivate();
    kqTSingleton<kqReadOnlyObjectContext>::detach(this);
    kqSingleton::userRelease();
}

void kqReadOnlyObjectContext::activate()
{
    if (_hash)
    {
        _hash->activate(gInitialCapacity);
        if (gFixedSize)
            _hash->setAutoRehash(false);
    }
    // Published after the table is set up, so a thread that gets this context from getCurrent()
    // sees the table ready.
    gCurrent.store(this, std::memory_order_release);
}

void kqReadOnlyObjectContext::deactivate()
{
    kqReadOnlyObjectContext* self = this;
    // Clears the current context only if it is still this one; a context activated later stays
    // current. The exchange overwrites its expected value on failure, hence the local copy of
    // this.
    gCurrent.compare_exchange_strong(self, nullptr);
}

kqReadOnlyObjectContext* kqReadOnlyObjectContext::getCurrent()
{
    if (kqReadOnlyObjectContext* current = gCurrent.load(std::memory_order_acquire))
        return current;
    return kqTSingleton<kqReadOnlyObjectContext>::getInstance();
}

// Marking twice does not record a new hash: the second call checks against the first record and
// fails if the contents differ, leaving flag and record as they were. To accept new contents,
// clear the flag and set it again. Clearing an object that is not read-only succeeds.
kqResult kqReadOnlyObjectContext::setReadOnly(kqObject* object, bool flag)
{
    if (!object)
        return kFailure;
    bool readOnly = kqObjectGetFlag(object, kqObjectFlag::kReadOnly);
    if (flag)
    {
        if (readOnly)
            return hasChanged(object) ? kFailure : kSuccess;
        if (!_hash || !_hash->insert(keyOf(object), contentHash(object, kHashStart)))
            return kFailure; // a full fixed table: the object stays writable
        if (_hash->getCount() > _highWaterCount)
            _highWaterCount = _hash->getCount();
        // Set only once the hash is stored, so a failed insert leaves no flagged object without a
        // record.
        kqObjectSetFlag(object, kqObjectFlag::kReadOnly, true);
        return kSuccess;
    }
    if (readOnly)
    {
        if (_hash)
            _hash->remove(keyOf(object));
        kqObjectSetFlag(object, kqObjectFlag::kReadOnly, false);
    }
    return kSuccess;
}

// An object without a record reports false, the same answer as an unchanged one.
bool kqReadOnlyObjectContext::hasChanged(const kqObject* object) const
{
    uint32_t recorded = 0;
    if (!_hash || !_hash->lookup(keyOf(object), recorded))
        return false;
    // The start value must match the one setReadOnly used, or equal contents would compare as
    // different.
    return recorded != contentHash(object, kHashStart);
}

// Follows one reference and hashes its target's contents, continuing from start. A null target
// returns start unchanged, just as an unknown field does, so the result cannot tell the two apart.
uint32_t kqReadOnlyObjectContext::getFieldObjectHash(const kqObject* object, const char* fieldName,
                                                     uint32_t start) const
{
    if (const kqMetaObject* meta = describedMeta(object))
    {
        const kqObject* target = metaObjectField(object, meta, fieldName);
        return target ? contentHash(target, start) : start;
    }
    const kqContentField* fields = nullptr;
    int32_t n = fieldsOf(object, &fields);
    for (int32_t i = 0; i < n; ++i)
        if (fields[i].isObjectReference && fieldName && strcmp(fields[i].name, fieldName) == 0)
        {
            const kqObject* target = nullptr;
            memcpy(&target, reinterpret_cast<const unsigned char*>(object) + fields[i].offset,
                   sizeof(target));
            return target ? contentHash(target, start) : start;
        }
    return start; // no such field: nothing to hash
}

} // namespace Vyx::Core
