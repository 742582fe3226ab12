/*
 * Keeps a small value in a 16-byte buffer and does at run time the reference counting a typed
 * member would do by itself. holdOf sorts a kind into a way of holding, and take, retain, drop and
 * clear all branch on that answer. The kind therefore has to be set before a value is taken in,
 * and must still be there when the value is dropped. Writing into an object goes through
 * writeField, which makes its refusals before it touches the field.
 */
#include "engine/utils/binding/kqVariant.h"

#include <cstddef>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

using namespace Core;

namespace
{
enum class Hold
{
    None,
    Plain,
    Object,
    String,
    Handle,
};

// The class is compared exactly, so a kind derived from one of the three counted classes falls
// through to the plain test. Checking meta first keeps a kind without a class from matching a
// class base that is itself null.
Hold holdOf(const kqMetaField* kind)
{
    if (!kind)
        return Hold::None;
    const kqMetaObject* meta = kind->getMeta();
    if (meta && meta == kqObjectRefMetaField::getClassMetaBase())
        return Hold::Object;
    if (meta && meta == kqStringMetaField::getClassMetaBase())
        return Hold::String;
    if (meta && meta == kqHandleMetaField::getClassMetaBase())
        return Hold::Handle;
    const uint32_t size = kqVariant::valueSize(kind);
    // Wider values (a matrix) would run past the storage; owning kinds would be copied
    // without what they own.
    if (size == 0 || size > kqVariant::kCapacity || !const_cast<kqMetaField*>(kind)->isPlainValue())
        return Hold::None;
    return Hold::Plain;
}

// Kinds whose set-value writes a value soundly: plain values, object references, strings and
// handles. The others (memory references, vectors, raw pointers, functions, arrays of
// references or handles) would be copied byte for byte, sharing or losing what they own.
bool writable(const kqMetaField* field)
{
    // A derived string kind passes here through the cast, while references and handles need the
    // exact class.
    if (field->isPlainValue() || dynamic_cast<const kqStringMetaField*>(field))
        return true;
    const kqMetaObject* meta = field->getMeta();
    return meta && (meta == kqObjectRefMetaField::getClassMetaBase() || meta == kqHandleMetaField::getClassMetaBase());
}

// Lists, hash tables and pools: their fields describe the memory they own (a count written
// past the elements makes every later read run off them).
bool isContainer(const kqObject* object)
{
    for (kqMetaObject* base :
         {kqDataList::getClassMetaBase(), kqHashTable::getClassMetaBase(), kqPool::getClassMetaBase()})
        if (base && object->isOfType(base))
            return true;
    return false;
}

// Copying the bytes out reads the pointer without treating the byte buffer as a pointer object.
void* loadPointer(const void* p)
{
    void* v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// A null pointer is not counted, so a kind held without a value needs no special case.
void retain(Hold hold, void* storage)
{
    void* p = loadPointer(storage);
    if (!p)
        return;
    switch (hold)
    {
    case Hold::Object:
        static_cast<kqObject*>(p)->addRef();
        break;
    case Hold::String:
        // The count belongs to the pool entry, which is found from the text pointer. Relaxed order
        // is enough because the source still holds a reference during the copy.
        kqStringPoolEntry::fromText(static_cast<const char*>(p))->refs.fetch_add(1, std::memory_order_relaxed);
        break;
    case Hold::Handle:
        if (const kqHandleServices* h = kqGetHandleServices())
            h->addRef(p);
        break;
    default:
        break;
    }
}

void drop(Hold hold, void* storage)
{
    void* p = loadPointer(storage);
    if (!p)
        return;
    switch (hold)
    {
    case Hold::Object:
        static_cast<kqObject*>(p)->release();
        break;
    case Hold::String:
        kqStringRef::adopt(static_cast<const char*>(p)).clear();
        break;
    case Hold::Handle:
        if (const kqHandleServices* h = kqGetHandleServices())
            h->release(p);
        break;
    default:
        break;
    }
}
} // namespace

uint32_t kqVariant::valueSize(const kqMetaField* kind)
{
    if (!kind)
        return 0;
    // A kind whose _size is zero has its size asked for through getSize.
    return kind->_size ? kind->_size : const_cast<kqMetaField*>(kind)->getSize();
}

bool kqVariant::kindsMatch(const kqMetaField* a, const kqMetaField* b)
{
    // Null matches nothing, not even another null, so a variant without a kind never has the type
    // of a field.
    return a && b && a->getMeta() == b->getMeta() && valueSize(a) == valueSize(b);
}

bool kqVariant::canHold(const kqMetaField* kind)
{
    return holdOf(kind) != Hold::None;
}

kqVariant::kqVariant(const void* value, kqMetaField* kind)
{
    if (!canHold(kind))
        return;
    _type = kind;
    if (value)
        take(value);
}

void kqVariant::take(const void* value)
{
    const Hold hold = holdOf(_type);
    // A counted kind copies just its pointer. A plain one copies at most 16 bytes, since the
    // constructor turned wider kinds away.
    memcpy(_data, value, hold == Hold::Plain ? valueSize(_type) : sizeof(void*));
    retain(hold, _data);
}

// Overwrites the storage without dropping it, so it must hold nothing counted; assignment calls
// clear first for that reason.
void kqVariant::assign(const kqVariant& other)
{
    _type = other._type;
    memset(_data, 0, sizeof(_data));
    if (_type)
        take(other._data);
}

void kqVariant::clear()
{
    // The drop comes first because it needs both the kind and the pointer that the next lines
    // wipe.
    drop(holdOf(_type), _data);
    memset(_data, 0, sizeof(_data));
    _type = nullptr;
}

bool kqVariant::writeField(kqMetaField* field, kqObject* object, const void* value)
{
    // The caller vouches that value is of the field's kind; writeInto checks this with hasType.
    if (!field || !object || !value || !writable(field) || isContainer(object))
        return false;
    // Users of the field take what it holds as its class, as the object-file readers do.
    if (auto* ref = dynamic_cast<kqObjectRefMetaField*>(field))
        if (auto* target = static_cast<kqObject*>(loadPointer(value)); target && ref->_metaObject &&
                                                                      !target->isOfType(ref->_metaObject))
            return false;
    if (holdOf(field) == Hold::Handle)
    {
        // The plain byte copy of a handle field would take no reference and drop none.
        void** slot = static_cast<void**>(field->address(object));
        void* old = *slot;
        void* now = loadPointer(value);
        if (old == now)
            return true;
        if (const kqHandleServices* h = kqGetHandleServices())
        {
            // The new handle gains its reference before the old one loses its own.
            if (now)
                h->addRef(now);
            *slot = now;
            if (old)
                h->release(old);
        }
        return true;
    }
    field->setFieldValue(object, value);
    return true;
}

kqResult kqVariant::writeInto(kqMetaField* field, kqObject* object) const
{
    if (!field || !object || !hasType(field))
        return kFailure;
    return writeField(field, object, _data) ? kSuccess : kFailure;
}

void kqVariantMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    // Members are added once; a later call finds them and returns.
    if (_fieldList.count != 0)
        return;
    _fieldList.reserve(2);
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kMetaData);
    if (auto* bytes = kqNewMetaField<kqUnsignedCharArrayMetaField>(pool))
    {
        bytes->_num = int32_t(kqVariant::kCapacity);
        bytes->setRequiredAlignment(16);
        addMember(bytes, "_data", int32_t(offsetof(kqVariant, _data)));
    }
    if (auto* type = kqNewMetaField<kqObjectRefMetaField>(pool))
    {
        type->setMetaObject(&kqMetaField::_classMeta);
        // The kind pointer is described as uncounted because assign and clear copy and reset it
        // without counting.
        type->_refCounted = false;
        addMember(type, "_type", int32_t(offsetof(kqVariant, _type)));
    }
}

KQ_IMPLEMENT_FIELD_KIND(kqVariantMetaField)
KQ_NO_FIELDS(kqVariantMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqVariantArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqVariantArrayMetaField)

} // namespace Vyx::Utils
