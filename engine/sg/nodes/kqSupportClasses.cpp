/*
 * Describes the supporting classes' fields to the meta-object system and defines how property keys
 * are ordered. The kind of a tree record builds its sub-field table from the struct's own offsets,
 * and the tree's data list then names that kind as its element type. Both key compares ask
 * isSameKind first: keys of one class order by value, anything else goes to classOrder, so the
 * cast to the concrete key is made only once the classes are known to match.
 */
#include "engine/sg/nodes/kqSupportClasses.h"

#include <cstddef>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/spatial/kqSpatialFunctions.h"

namespace Vyx::Sg
{

using Core::kqNewMetaField;

// ---- spatial tree ----------------------------------------------------------------------

KQ_IMPLEMENT_FIELD_KIND(kqSpatialTreeNodeMetaField)
KQ_NO_FIELDS(kqSpatialTreeNodeMetaField)

void kqSpatialTreeNodeMetaField::initKind()
{
    Core::kqCompoundMetaField::initKind();
    // A table already filled is left as it is, so a second call does not add the seven members
    // twice.
    if (_fieldList.count != 0)
        return;
    Core::kqMemoryPool* pool = getMemoryPool();
    // Offsets come from offsetof, so the rows follow the struct if it is reordered. The records
    // have no padding: 12 bytes of _min, two shorts at 12 and 14, _max at 16, two shorts at 28 and
    // 30, and the flags at 32, which makes 36. A new struct member needs its own row here.
    addMember(kqNewMetaField<Math::kqVec3fMetaField>(pool), "_min",
              int32_t(offsetof(kqSpatialTreeNode, _min)));
    addMember(kqNewMetaField<Core::kqShortMetaField>(pool), "_sibling",
              int32_t(offsetof(kqSpatialTreeNode, _sibling)));
    addMember(kqNewMetaField<Core::kqShortMetaField>(pool), "_nodesOwned",
              int32_t(offsetof(kqSpatialTreeNode, _nodesOwned)));
    addMember(kqNewMetaField<Math::kqVec3fMetaField>(pool), "_max",
              int32_t(offsetof(kqSpatialTreeNode, _max)));
    addMember(kqNewMetaField<Core::kqShortMetaField>(pool), "_nodeStart",
              int32_t(offsetof(kqSpatialTreeNode, _nodeStart)));
    addMember(kqNewMetaField<Core::kqShortMetaField>(pool), "_nodeEnd",
              int32_t(offsetof(kqSpatialTreeNode, _nodeEnd)));
    addMember(kqNewMetaField<Core::kqUnsignedIntMetaField>(pool), "_nodeFlags",
              int32_t(offsetof(kqSpatialTreeNode, _nodeFlags)));
}

KQ_IMPLEMENT_FIELD_KIND(kqSpatialTreeNodeArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqSpatialTreeNodeArrayMetaField)

KQ_IMPLEMENT_CLASS(kqSpatialTree)
KQ_FIELDS(kqSpatialTree)
{
    r.inheritedAs<Core::kqMemoryRefMetaField>("_data").elements<kqSpatialTreeNodeMetaField>().memSize(0);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqSpatialNode, &SpatialFunctions::install)
KQ_FIELDS(kqSpatialNode)
{
    KQ_FIELD(_spatialTree);
}

// ---- properties ------------------------------------------------------------------------

KQ_IMPLEMENT_ABSTRACT_CLASS(kqPropertyKey)
KQ_NO_FIELDS(kqPropertyKey)

bool kqPropertyKey::isSameKind(const kqPropertyKey* other) const
{
    // Compares the meta objects themselves, so a key of a derived class is not the same kind as
    // one of its base. Null gives false, which lets both compares take a null key.
    return other && other->getMeta() == getMeta();
}

namespace
{
// Keys of two classes (or no other key) order by class name, never by each other's fields.
int32_t classOrder(const kqPropertyKey* a, const kqPropertyKey* b)
{
    // A key orders after no key at all.
    if (!b)
        return 1;
    // Swapping the two keys flips the sign, which a sorted list relies on: the name kqIntKey
    // against kqStringKey gives -1, the reverse 1.
    const int32_t c = std::strcmp(a->getMeta()->getName(), b->getMeta()->getName());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

KQ_IMPLEMENT_CLASS(kqIntKey)
KQ_FIELDS(kqIntKey)
{
    KQ_FIELD(_value);
}

int32_t kqIntKey::compare(const kqPropertyKey* other) const
{
    if (!isSameKind(other))
        return classOrder(this, other);
    // Compared, not subtracted in 32 bits (INT_MIN against 1 overflowed).
    const int64_t d = int64_t(_value) - int64_t(static_cast<const kqIntKey*>(other)->_value);
    // INT_MIN against 1 gives -2147483649, which 64 bits hold, so the result is -1.
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

KQ_IMPLEMENT_CLASS(kqStringKey)
KQ_FIELDS(kqStringKey)
{
    KQ_FIELD(_value);
}

int32_t kqStringKey::compare(const kqPropertyKey* other) const
{
    if (!isSameKind(other))
        return classOrder(this, other);
    const char* a = _value.c_str();
    const char* b = static_cast<const kqStringKey*>(other)->_value.c_str();
    // A null string compares as an empty one, so the two are equal and order before other strings.
    // Only the sign of the result has meaning: unlike kqIntKey's, it need not be -1 or 1.
    return std::strcmp(a ? a : "", b ? b : "");
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqPropertyValue)
KQ_NO_FIELDS(kqPropertyValue)

KQ_IMPLEMENT_CLASS(kqBoolValue)
KQ_FIELDS(kqBoolValue)
{
    KQ_FIELD(_value);
}
KQ_IMPLEMENT_CLASS(kqIntValue)
KQ_FIELDS(kqIntValue)
{
    KQ_FIELD(_value);
}
KQ_IMPLEMENT_CLASS(kqFloatValue)
KQ_FIELDS(kqFloatValue)
{
    KQ_FIELD(_value);
}
KQ_IMPLEMENT_CLASS(kqStringValue)
KQ_FIELDS(kqStringValue)
{
    KQ_FIELD(_value);
}
KQ_IMPLEMENT_CLASS(kqVec3fValue)
KQ_FIELDS(kqVec3fValue)
{
    KQ_FIELD(_value);
}

KQ_IMPLEMENT_CLASS(kqEnumValue)
KQ_FIELDS(kqEnumValue)
{
    KQ_FIELD(_value);
    KQ_FIELD(_label).setDefault("<unknown>");
}

KQ_IMPLEMENT_CLASS(kqProperty)
KQ_FIELDS(kqProperty)
{
    KQ_FIELD(_key);
    KQ_FIELD(_value);
}

KQ_OBJECT_LIST_ROWS(kqPropertyList, kqProperty)

// ---- user information ------------------------------------------------------------------
// The operations live in engine/sg/userinfo.

KQ_IMPLEMENT_ABSTRACT_CLASS(kqUserInfo)
KQ_FIELDS(kqUserInfo)
{
    KQ_OWNED(_propertyList).shallowCopy(Core::kCopyByValueShallow).deepCopy(Core::kCopyByValue);
}

KQ_IMPLEMENT_CLASS(kqSimpleUserInfo)
KQ_NO_FIELDS(kqSimpleUserInfo)

KQ_IMPLEMENT_CLASS(kqHashedUserInfo)
KQ_FIELDS(kqHashedUserInfo)
{
    // Not persistent, because getSearchProperty makes the probe again on first use.
    KQ_FIELD(_searchProperty).persistent(false).mutableField();
}

// ---- occlusion -------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqOccluder)
KQ_FIELDS(kqOccluder)
{
    KQ_FIELD(_corners);
}

KQ_OBJECT_LIST_ROWS(kqOccluderList, kqOccluder)

} // namespace Vyx::Sg
