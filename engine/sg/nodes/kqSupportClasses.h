#pragma once
// The scene graph's supporting classes: the spatial tree (its node record and the record's
// field kinds), typed key-value properties and the user-info groups that carry them,
// and occluders.
#include <cstdint>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Sg
{

// ---- spatial tree ----------------------------------------------------------------------

struct kqSpatialTreeNode
{
    Math::kqVec3f _min;
    int16_t _sibling;
    int16_t _nodesOwned;
    Math::kqVec3f _max;
    int16_t _nodeStart;
    int16_t _nodeEnd;
    uint32_t _nodeFlags;
};
static_assert(sizeof(kqSpatialTreeNode) == 36, "the stored record is 36 bytes");

// The field kind of one record: seven sub-fields.
class kqSpatialTreeNodeMetaField : public Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqSpatialTreeNodeMetaField, Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqSpatialTreeNode)
};
// _num records; fewer than one or more than 65535 bytes are refused (size 0).
KQ_DECLARE_COMPOUND_ARRAY_KIND(kqSpatialTreeNodeArrayMetaField, kqSpatialTreeNodeMetaField, kqSpatialTreeNode)

class kqSpatialTree : public Core::kqTDataList<kqSpatialTreeNode>
{
    KQ_DECLARE_CLASS_OVER(kqSpatialTree, Core::kqTDataList<kqSpatialTreeNode>, Core::kqDataList)
    kqSpatialTree() = default;
};

// A group whose children a spatial tree organises.
class kqSpatialNode : public kqGroup
{
    KQ_DECLARE_CLASS(kqSpatialNode, kqGroup)
public:
    // The tree operations live in engine/sg/spatial.
    void finishRead() override;
    bool insertChild(int32_t index, kqNode* child) override;
    kqSmartPointer<kqNode> removeChild(int32_t index) override;
    kqSmartPointer<kqNode> replaceChild(int32_t index, kqNode* child) override;
    using kqGroup::removeChild;

    // Builds a new tree and puts the children in its order; false (no tree) when the
    // children or the records would not fit the records' 16-bit fields.
    bool rebuildTree();
    // Checks every record against the children; false after reporting any fault.
    bool validateTree();

    kqSpatialTree* _spatialTree;
};

// ---- properties ------------------------------------------------------------------------

class kqPropertyKey : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqPropertyKey, Core::kqObject)
public:
    // Whether other is a key of this key's class (false for no key).
    virtual bool isSameKind(const kqPropertyKey* other) const;
    // Ordering against a key of the same class: negative, 0 or positive (keys of another
    // class, or none, order by class name).
    virtual int32_t compare(const kqPropertyKey*) const { return 0; }
};

class kqIntKey : public kqPropertyKey
{
    KQ_DECLARE_CLASS(kqIntKey, kqPropertyKey)
public:
    int32_t compare(const kqPropertyKey* other) const override;
    int32_t _value;
};

class kqStringKey : public kqPropertyKey
{
    KQ_DECLARE_CLASS(kqStringKey, kqPropertyKey)
public:
    int32_t compare(const kqPropertyKey* other) const override;
    Core::kqStringRef _value;
};

class kqPropertyValue : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqPropertyValue, Core::kqObject)
};

#define KQ_SG_PROPERTY_VALUE(X, T)                                                                           \
    class X : public kqPropertyValue                                                                         \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqPropertyValue)                                                                 \
    public:                                                                                                  \
        T _value;                                                                                            \
    };
KQ_SG_PROPERTY_VALUE(kqBoolValue, bool)
KQ_SG_PROPERTY_VALUE(kqIntValue, int32_t)
KQ_SG_PROPERTY_VALUE(kqFloatValue, float)
KQ_SG_PROPERTY_VALUE(kqStringValue, Core::kqStringRef)
KQ_SG_PROPERTY_VALUE(kqVec3fValue, Math::kqVec3f)
#undef KQ_SG_PROPERTY_VALUE

class kqEnumValue : public kqPropertyValue
{
    KQ_DECLARE_CLASS(kqEnumValue, kqPropertyValue)
public:
    int32_t _value;
    Core::kqStringRef _label;
};

class kqProperty : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqProperty, Core::kqObject)
public:
    kqPropertyKey* _key;
    kqPropertyValue* _value;
};

KQ_DECLARE_OBJECT_LIST(kqPropertyList, kqProperty)

// ---- user information ------------------------------------------------------------------

// A group that carries properties (abstract). The user-info operations live in
// engine/sg/userinfo.
class kqUserInfo : public kqGroup
{
    KQ_DECLARE_CLASS(kqUserInfo, kqGroup)
public:
    // The property whose key compares equal (same class, order 0), or null.
    virtual kqProperty* findProperty(const kqPropertyKey*) { return nullptr; }
    // True when a property of that key was there and is gone.
    virtual bool removeProperty(const kqPropertyKey*) { return false; }
    // False when refused (no property or key, or, for the hashed form, a key already there).
    virtual bool addProperty(kqProperty*) { return false; }

    // The list itself, in no particular order: indices outside it give null or false.
    int32_t getPropertyCount() const;
    kqProperty* getProperty(int32_t index) const;
    bool setProperty(int32_t index, kqProperty* property);
    bool setPropertyCount(int32_t count);
    bool insertProperty(int32_t index, kqProperty* property);
    bool appendProperty(kqProperty* property);
    bool removeProperty(int32_t index);

    kqPropertyList* _propertyList;
};

// Properties in the order given, searched from the front.
class kqSimpleUserInfo : public kqUserInfo
{
    KQ_DECLARE_CLASS(kqSimpleUserInfo, kqUserInfo)
public:
    using kqUserInfo::removeProperty;
    kqProperty* findProperty(const kqPropertyKey* key) override;
    bool removeProperty(const kqPropertyKey* key) override;
    bool addProperty(kqProperty* property) override;
};

// Properties kept sorted by key, one per key, all keys of one class, searched by bisection.
class kqHashedUserInfo : public kqUserInfo
{
    KQ_DECLARE_CLASS(kqHashedUserInfo, kqUserInfo)
public:
    using kqUserInfo::removeProperty;
    // A stored list is sorted; entries without a key, with a key of another class than the
    // first, or repeating a key, are taken out (reported).
    void finishRead() override;
    kqProperty* findProperty(const kqPropertyKey* key) override;
    bool removeProperty(const kqPropertyKey* key) override;
    // Also refuses a key of another class than the stored ones.
    bool addProperty(kqProperty* property) override;
    // The probe, made in the node's own memory pool on first use.
    kqProperty* getSearchProperty();

    kqProperty* _searchProperty; // the probe; not stored

private:
    // The first index whose key is not below key, and whether it is equal.
    int32_t lowerBound(const kqPropertyKey* key, bool* found) const;
};

// ---- occlusion -------------------------------------------------------------------------

class kqOccluder : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOccluder, Core::kqObject)
public:
    Math::kqVec4f _corners[4];
};

KQ_DECLARE_OBJECT_LIST(kqOccluderList, kqOccluder)

// The render-state factory's classes are in engine/sg/material/kqRenderStateFactory.h.

} // namespace Vyx::Sg
