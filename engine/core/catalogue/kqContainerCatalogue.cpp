// Registration rows of the Core's containers: the base classes with their fields, and the
// typed classes, whose field callbacks only specialise inherited fields (a deep copy of the
// inherited descriptor with another element kind replaces it in the typed class).
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqHandleNameMetaField.h"
#include "engine/core/containers/kqDependencyOrderedList.h"
#include "engine/core/containers/kqQueue.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

// An element block of generic bytes that goes with its owner and with resets and copies.
#define KQ_BYTES_FIELD(member)                                                                               \
    KQ_FIELD_AS(member, kqMemoryRefMetaField)                                                                \
        .elements<kqUnsignedCharMetaField>()                                                                 \
        .destruct(true)                                                                                      \
        .releaseOnCopy(true)                                                                                 \
        .releaseOnReset(true)
// Works inside a KQ_FIELDS body, where r is the registrar. The name is a string looked up among
// the inherited fields, so it must match the base class's member exactly; the compiler cannot
// check it. Since the copy starts from the inherited descriptor, the destruct and release settings
// of KQ_BYTES_FIELD carry over, and a row states only what differs. kqIntList, for example,
// changes the element kind of "_data" and takes "_count" and "_capacity" as they are.
#define KQ_SPECIALISE(name, Kind) r.inheritedAs<kqMemoryRefMetaField>(name).elements<Kind>()

// ---- base classes --------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqDataList)
KQ_FIELDS(kqDataList)
{
    KQ_FIELD(_count);
    // kResetByNoReset takes the field out of a field-driven reset. The object and string lists
    // further down extend this to "_count" and "_data".
    KQ_FIELD(_capacity).reset(kResetByNoReset);
    // The base class does not know its element type, so the block is described as bytes. Each
    // typed list replaces this with its real kind, by the name "_data"; renaming the member means
    // changing those strings too.
    KQ_BYTES_FIELD(_data);
}

KQ_IMPLEMENT_CLASS(kqHashTable)
KQ_FIELDS(kqHashTable)
{
    // Values and keys are two separate blocks, so a typed table can give each its own element kind
    // and its own reference counting.
    KQ_BYTES_FIELD(_values);
    KQ_BYTES_FIELD(_keys);
    KQ_FIELD(_hashItemCount);
    KQ_FIELD(_autoRehash).setDefault(true);
    KQ_FIELD(_loadFactor).setDefault(0.5f);
    // Left out of persistent data, so a table that is read back does not get its hash function
    // from there.
    KQ_FIELD(_hashFunc).persistent(false);
}

// Registered as abstract: the row describes fields for derived pools and gives no class to
// instantiate.
KQ_IMPLEMENT_ABSTRACT_CLASS(kqPool)
KQ_FIELDS(kqPool)
{
    KQ_FIELD(_fixed);
    KQ_FIELD(_resetMode);
    KQ_FIELD(_capacity);
    KQ_FIELD(_bucket);
    KQ_OWNED(_indices);
    // The pool refers to its memory pool without counting the reference, so it does not keep it
    // alive. Whoever sets _dataPool must see that it outlives this object. _indices, by contrast,
    // is owned.
    KQ_FIELD(_dataPool).refCounted(false);
    KQ_FIELD(_elementSize);
    KQ_FIELD(_elementAlignment);
    KQ_FIELD(_lock);
    KQ_FIELD(_typeOverride);
}

KQ_IMPLEMENT_CLASS(kqPoolBucket)
KQ_FIELDS(kqPoolBucket)
{
    // Elements lie here as plain bytes; their size and alignment are recorded in kqPool, not in
    // the bucket.
    KQ_BYTES_FIELD(_data);
    KQ_FIELD(_count);
    KQ_FIELD(_next);
}

KQ_IMPLEMENT_CLASS(kqIndexPool)
KQ_FIELDS(kqIndexPool)
{
    // The second elements<>() call replaces the byte kind that the macro has just set, while the
    // destruct and release settings stay. KQ_SPECIALISE is not needed, as _data is this class's
    // own field and not an inherited one.
    KQ_BYTES_FIELD(_data).elements<kqUnsignedIntMetaField>();
    KQ_FIELD(_allocatedCount);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqRingPool)
KQ_FIELDS(kqRingPool)
{
    KQ_FIELD(_fixed);
    KQ_FIELD(_resetMode);
    KQ_FIELD(_capacity);
    // The ring pool has its block directly, with one _position in it, where kqPool goes through a
    // bucket and an owned index pool.
    KQ_BYTES_FIELD(_data);
    KQ_FIELD(_position);
    // Uncounted, as in kqPool: the memory pool must outlive the ring.
    KQ_FIELD(_dataPool).refCounted(false);
    KQ_FIELD(_elementSize);
    KQ_FIELD(_elementAlignment);
}

KQ_IMPLEMENT_CLASS(kqQueue)
KQ_FIELDS(kqQueue)
{
    KQ_OWNED(_queueSema).mutableField();
    KQ_OWNED(_elementSema).mutableField();
    KQ_FIELD(_activated);
    // The field kind is named here instead of being taken from the member's type: both positions
    // are handled as plain ints. They share the default 0, so a new queue starts with its insert
    // and remove positions equal.
    KQ_FIELD_AS(_insertElement, kqIntMetaField).setDefault(0);
    KQ_FIELD_AS(_removeElement, kqIntMetaField).setDefault(0);
    // An owned object, not a byte block like the "_data" of kqDataList, so the typed list rows
    // below do not apply to it.
    KQ_OWNED(_data);
    // Taken from the class's own constant, so the registered default follows when that constant
    // changes.
    KQ_FIELD(_maxCapacity).setDefault(kqQueue::kDefaultCapacity);
}

KQ_IMPLEMENT_CLASS(kqHandlePool)
KQ_FIELDS(kqHandlePool)
{
    KQ_OWNED(_handleList);
    // The chain of free handles starts out empty, so the default is the end marker and not a
    // handle number.
    KQ_FIELD(_freeHandle).setDefault(kqHandlePool::kEndOfChain);
}

KQ_IMPLEMENT_CLASS(kqDependencyOrderedList)
KQ_FIELDS(kqDependencyOrderedList)
{
    // The list owns its sorting data (the map, nodes, visit marks and check points) just as it
    // owns the object list. _sortIndex and _dirty are plain values.
    KQ_OWNED(_objectList);
    KQ_OWNED(_vertexMap);
    KQ_OWNED(_nodes);
    KQ_OWNED(_visitDone);
    KQ_FIELD(_sortIndex);
    KQ_FIELD(_dirty);
    KQ_OWNED(_checkPoints);
}

// ---- lists whose "_data" is specialised ------------------------------------------------

#define KQ_DATA_LIST_ROWS(X, Kind)                                                                           \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        KQ_SPECIALISE("_data", Kind);                                                                        \
    }
// A class can have a row here if it inherits a field named "_data"; that is why
// kqUnsignedIntHandlePool stands among the lists. The kind must match what an element is in
// memory, since it tells field-driven code how to walk the block. It also decides how elements are
// treated: kqRawStringList holds raw references, while kqStringRefList further down uses the
// string kind. Different classes may share a kind, as kqHandleList and kqSmartHandleList do, and
// the pair lists all register their elements as structs.
KQ_DATA_LIST_ROWS(kqBoolList, kqBoolMetaField)
KQ_DATA_LIST_ROWS(kqCharList, kqCharMetaField)
KQ_DATA_LIST_ROWS(kqIntList, kqIntMetaField)
KQ_DATA_LIST_ROWS(kqUnsignedIntList, kqUnsignedIntMetaField)
KQ_DATA_LIST_ROWS(kqLongList, kqLongMetaField)
KQ_DATA_LIST_ROWS(kqUnsignedLongList, kqUnsignedLongMetaField)
KQ_DATA_LIST_ROWS(kqShortList, kqShortMetaField)
KQ_DATA_LIST_ROWS(kqUnsignedShortList, kqUnsignedShortMetaField)
KQ_DATA_LIST_ROWS(kqUnsignedCharList, kqUnsignedCharMetaField)
KQ_DATA_LIST_ROWS(kqFloatList, kqFloatMetaField)
KQ_DATA_LIST_ROWS(kqDoubleList, kqDoubleMetaField)
KQ_DATA_LIST_ROWS(kqRawStringList, kqRawRefMetaField)
KQ_DATA_LIST_ROWS(kqRawRefList, kqRawRefMetaField)
KQ_DATA_LIST_ROWS(kqNameList, kqNameMetaField)
KQ_DATA_LIST_ROWS(kqHandleNameList, kqHandleNameMetaField)
KQ_DATA_LIST_ROWS(kqHandleList, kqHandleMetaField)
KQ_DATA_LIST_ROWS(kqSmartHandleList, kqHandleMetaField)
KQ_DATA_LIST_ROWS(kqMemoryList, kqMemoryRefMetaField)
KQ_DATA_LIST_ROWS(kqMetaFunctionPairList, kqStructMetaField)
KQ_DATA_LIST_ROWS(kqMetaObjectPoolNamePairList, kqStructMetaField)
KQ_DATA_LIST_ROWS(kqInvFuncPairList, kqStructMetaField)
KQ_DATA_LIST_ROWS(kqPoolNamePairList, kqStructMetaField)
KQ_DATA_LIST_ROWS(kqUnsignedIntHandlePool, kqUnsignedIntMetaField)
#undef KQ_DATA_LIST_ROWS

#define KQ_ALIGNED16_LIST_ROWS(X, Kind)                                                                      \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        KQ_SPECIALISE("_data", Kind).memTypeAlignment(16).alignment(16);                                     \
    }
KQ_ALIGNED16_LIST_ROWS(kqUnsignedCharAligned16List, kqUnsignedCharMetaField)
KQ_ALIGNED16_LIST_ROWS(kqFloatAligned16List, kqFloatMetaField)
#undef KQ_ALIGNED16_LIST_ROWS

// Object and string lists keep their bookkeeping through a field-driven reset.
#define KQ_REFERENCE_LIST_ROWS(X, Kind)                                                                      \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inherited("_count").reset(kResetByNoReset);                                                        \
        r.inherited("_capacity").reset(kResetByNoReset);                                                     \
        KQ_SPECIALISE("_data", Kind).reset(kResetByNoReset);                                                 \
    }
KQ_REFERENCE_LIST_ROWS(kqObjectList, kqObjectRefMetaField)
KQ_REFERENCE_LIST_ROWS(kqStringRefList, kqStringMetaField)
#undef KQ_REFERENCE_LIST_ROWS

KQ_IMPLEMENT_CLASS(kqNonRefCountedObjectList)
KQ_FIELDS(kqNonRefCountedObjectList)
{
    // The element kind is the same as kqObjectList's, but references are not counted. An entry
    // does not keep its object alive, so it has to be taken out before the object goes. The reset
    // exceptions of kqObjectList are not repeated here.
    KQ_SPECIALISE("_data", kqObjectRefMetaField).refCounted(false);
}

// ---- lists of objects of one class ------------------------------------------------------

KQ_OBJECT_LIST_ROWS(kqBoolListList, kqBoolList)
KQ_OBJECT_LIST_ROWS(kqIntListList, kqIntList)
KQ_OBJECT_LIST_ROWS(kqUnsignedIntListList, kqUnsignedIntList)
KQ_OBJECT_LIST_ROWS(kqShortListList, kqShortList)
KQ_OBJECT_LIST_ROWS(kqUnsignedShortListList, kqUnsignedShortList)
KQ_OBJECT_LIST_ROWS(kqUnsignedCharListList, kqUnsignedCharList)
KQ_OBJECT_LIST_ROWS(kqFloatListList, kqFloatList)
KQ_OBJECT_LIST_ROWS(kqRawRefListList, kqRawRefList)
KQ_OBJECT_LIST_ROWS(kqObjectListList, kqObjectList)
KQ_OBJECT_LIST_ROWS(kqStringRefListList, kqStringRefList)
KQ_OBJECT_LIST_ROWS(kqMetaObjectList, kqMetaObject)
KQ_OBJECT_LIST_ROWS(kqMetaObjectListList, kqMetaObjectList)
KQ_OBJECT_LIST_ROWS(kqMetaFieldList, kqMetaField)
KQ_OBJECT_LIST_ROWS(kqNamedObjectList, kqNamedObject)
KQ_OBJECT_LIST_ROWS(kqHandleMemoryList, kqHandleMemory)

// ---- typed pools ------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqIntPool)
KQ_NO_FIELDS(kqIntPool)
KQ_IMPLEMENT_CLASS(kqHandlesPool)
KQ_NO_FIELDS(kqHandlesPool)
KQ_IMPLEMENT_CLASS(kqHandleMemoryPool)
KQ_FIELDS(kqHandleMemoryPool)
{
    // Adds no field. It names the element class, so that kqHandleMemory's class description is
    // there along with the pool's, which no field row would bring about. The function itself is
    // passed, not its result, which leaves the call to the registrar.
    r.ensure(&kqHandleMemory::getClassMetaSafe);
}

// ---- hash tables: "_values" first, then "_keys" ------------------------------------------

#define KQ_HASH_TABLE_ROWS(X, KeyKind, keysCounted, ValueKind, valuesCounted)                                \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        KQ_SPECIALISE("_values", ValueKind).refCounted(valuesCounted);                                       \
        KQ_SPECIALISE("_keys", KeyKind).refCounted(keysCounted);                                             \
    }
// The arguments give the key first and then the value, while the macro registers "_values" before
// "_keys". Each flag belongs to the kind before it: kqObjectIntHashTable counts its object keys,
// kqNonRefCountedObjectIntHashTable passes false and does not keep them alive, and
// kqStringNonRefObjectHashTable counts its strings but not its objects. Both flags are plain
// bools, so swapping them compiles and changes which side holds references. Number kinds pass
// true, though a number has no reference to count. Keys that hold addresses need a pointer-sized
// kind, because an int entry would be too narrow on a 64-bit platform.
KQ_HASH_TABLE_ROWS(kqIntIntHashTable, kqIntMetaField, true, kqIntMetaField, true)
// Its keys are object addresses: pointer-sized in memory.
KQ_HASH_TABLE_ROWS(kqIntUnsignedIntHashTable, kqIntPtrMetaField, true, kqUnsignedIntMetaField, true)
KQ_HASH_TABLE_ROWS(kqIntFloatHashTable, kqIntMetaField, true, kqFloatMetaField, true)
KQ_HASH_TABLE_ROWS(kqIntRawRefHashTable, kqIntMetaField, true, kqRawRefMetaField, true)
KQ_HASH_TABLE_ROWS(kqIntStringHashTable, kqIntMetaField, true, kqStringMetaField, true)
KQ_HASH_TABLE_ROWS(kqUnsignedIntStringHashTable, kqUnsignedIntMetaField, true, kqStringMetaField, true)
KQ_HASH_TABLE_ROWS(kqIntObjectHashTable, kqIntMetaField, true, kqObjectRefMetaField, true)
// Its keys are vertex addresses: pointer-sized in memory.
KQ_HASH_TABLE_ROWS(kqIntRawRefListHashTable, kqIntPtrMetaField, true, kqObjectRefMetaField, true)
KQ_HASH_TABLE_ROWS(kqObjectIntHashTable, kqObjectRefMetaField, true, kqIntMetaField, true)
KQ_HASH_TABLE_ROWS(kqNonRefCountedObjectIntHashTable, kqObjectRefMetaField, false, kqIntMetaField, true)
KQ_HASH_TABLE_ROWS(kqStringIntHashTable, kqStringMetaField, true, kqIntMetaField, true)
KQ_HASH_TABLE_ROWS(kqStringUnsignedIntHashTable, kqStringMetaField, true, kqUnsignedIntMetaField, true)
KQ_HASH_TABLE_ROWS(kqStringObjectHashTable, kqStringMetaField, true, kqObjectRefMetaField, true)
KQ_HASH_TABLE_ROWS(kqNonRefStringObjectHashTable, kqStringMetaField, false, kqObjectRefMetaField, true)
KQ_HASH_TABLE_ROWS(kqStringNonRefObjectHashTable, kqStringMetaField, true, kqObjectRefMetaField, false)
KQ_HASH_TABLE_ROWS(kqNameObjectHashTable, kqNameMetaField, true, kqObjectRefMetaField, true)
KQ_HASH_TABLE_ROWS(kqNameNonRefObjectHashTable, kqNameMetaField, true, kqObjectRefMetaField, false)
KQ_HASH_TABLE_ROWS(kqNamespaceHashHandleTable, kqUnsignedLongMetaField, true, kqStructMetaField, true)
KQ_HASH_TABLE_ROWS(kqObjectHandleTable, kqObjectRefMetaField, false, kqRawRefMetaField, true)
#undef KQ_HASH_TABLE_ROWS

// Keeps its own layout in the generic byte arrays.
KQ_IMPLEMENT_CLASS(kqHandleTable)
KQ_NO_FIELDS(kqHandleTable)

} // namespace Vyx::Core
