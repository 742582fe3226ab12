#pragma once
// The scene graph's four base classes. Groups hold their children strongly (one reference
// per child-list entry); every node keeps plain back-pointers to its parents, one per
// appearance, rebuilt from the child lists after a file is read. Each node carries two
// 16-bit traversal weights kept up to date as children come and go; negative is stale.
#include <cstdint>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/sg/nodes/kqNodeAttrs.h"

namespace Vyx::Math
{
class kqVolume;
}

namespace Vyx::Sg
{

using Core::kqMetaObject;
using Core::kqSmartPointer;

enum NODE_FLAGS : int32_t
{
    HAS_LIGHT = 1,
    IS_INVISIBLE = 32,
    IS_PROTECTED = 64,
    IS_DRAWABLE = 128,
    IS_ANIMATED = 256,
    USER_FLAGS_START = 65536,
};

// Deepest chain a file may hold below one group; deeper entries are refused at read.
inline constexpr int32_t kqMaxReadGraphDepth = 1024;

class kqNode;
class kqGroup;
class kqNonRefCountedNodeList;
class kqNodeList;

class kqNode : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqNode, Core::kqNamedObject)
public:
    // Object-model hooks.
    void userInstantiate(bool fromFile) override;
    void userReset(bool full) override;
    void finishRead() override;

    // Node operations, in slot order.
    virtual int32_t getParentCount() const;
    // No range check: the caller keeps index below getParentCount().
    virtual kqNode* getParent(int32_t index) const;
    virtual bool hasChildren() const { return false; }
    virtual bool isTransformable() const { return getParentCount() < 2; }
    virtual void transform(const Math::kqMatrix44f&) {}
    virtual int32_t getInherentFlags() const { return 0; }
    // Resets the render attributes the node carries (kqObject::reset stays the object reset).
    virtual void resetAttributes() {}
    virtual void insertAbove(kqGroup* group);
    virtual bool addParent(kqNode* parent);
    virtual bool removeParent(kqNode* parent);

    static void updateTraversalWeight(kqNode* node);
    static void propagateTraversalWeight(kqNode* node, int16_t delta, int16_t spuDelta);

    // Pre-order, the node first; a node without a name compares as "". Null when none.
    kqNode* findNamedNode(const char* name, const kqMetaObject* meta);
    // The largest parent count of the node and every ancestor (each reached once).
    int32_t getMaxParentCount() const;
    // True when node is this node or one of its ancestors.
    bool isSelfOrAncestor(const kqNode* node) const;

    int32_t getFlags() const { return _flags; }
    void setFlags(int32_t flags) { _flags = flags; }

    Math::kqVolume* _bound;
    kqNonRefCountedNodeList* _parentList;
    int16_t _traversalWeight;
    int16_t _traversalSpuWeight;
    int32_t _handle;
    int32_t _flags;

    // Makes the parent list when the node has none (nodes read from files).
    void ensureParentList();

    // The node-class counter: every node class's meta _id is a dense index below it.
    static int32_t _registeredNodeCount;
};

KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedNodeList, kqNode)
KQ_DECLARE_OBJECT_LIST(kqNodeList, kqNode)

class kqGroup : public kqNode
{
    KQ_DECLARE_CLASS(kqGroup, kqNode)
public:
    void userRelease() override;
    void finishRead() override;
    // A copy over a group first leaves the old children's parent lists; the copy then
    // enters the parent list of every child it holds, once per entry.
    void userPrepareCopy(const Core::kqObject* source) override;
    void userShallowCopy(const Core::kqObject* source) override;
    void userDeepCopy(const Core::kqObject* source) override;

    bool hasChildren() const override;
    bool isTransformable() const override;
    void transform(const Math::kqMatrix44f& m) override;

    // Refuses (false) a null child, the group itself or one of its ancestors (a cycle), an
    // index outside 0 .. count, and a child whose addParent refuses.
    virtual bool insertChild(int32_t index, kqNode* child);
    // Null for an index outside the list.
    virtual kqSmartPointer<kqNode> removeChild(int32_t index);
    // Null (nothing changed) under the same refusals as insertChild.
    virtual kqSmartPointer<kqNode> replaceChild(int32_t index, kqNode* child);

    // The new child count, or -1 when refused.
    int32_t appendChild(kqNode* child);
    // The index the node had, or -1 when it is not a child.
    int32_t removeChild(kqNode* node);
    void removeAllChildren();

    int32_t getChildCount() const;
    kqNode* getChild(int32_t index) const;

    kqNodeList* _childList;

private:
    void enterChildrensParentLists();
    // Drops child entries that close a cycle or reach deeper than kqMaxReadGraphDepth.
    void refuseCyclesAndDepth();
};

class kqAttrSet : public kqGroup
{
    KQ_DECLARE_CLASS(kqAttrSet, kqGroup)
public:
    void resetAttributes() override;

    virtual void setAttrs(kqAttrList* list);
    // index must be below the count; the list does not grow.
    virtual void setAttr(int32_t index, kqAttr* attr);
    virtual void appendAttr(kqAttr* attr);
    virtual void removeAttr(kqAttr* attr);
    virtual void removeAttr(int32_t index);
    virtual void setTriggerState(bool state) { _trigger = state; }

    int32_t getAttrCount() const;
    kqAttr* getAttr(int32_t index) const;

    kqAttrList* _attributes;
    bool _trigger;
};

class kqGeometry : public kqAttrSet
{
    KQ_DECLARE_CLASS(kqGeometry, kqAttrSet)
public:
    int32_t getInherentFlags() const override { return IS_DRAWABLE; }
    void transform(const Math::kqMatrix44f& m) override;
    void setAttr(int32_t index, kqAttr* attr) override { kqAttrSet::setAttr(index, attr); }
    void appendAttr(kqAttr* attr) override { kqAttrSet::appendAttr(attr); }
    void removeAttr(kqAttr* attr) override { kqAttrSet::removeAttr(attr); }
    void removeAttr(int32_t index) override { kqAttrSet::removeAttr(index); }
    virtual int32_t getPrimitiveCount() const;
    // True when an attribute of exactly the geometry class has a vertex buffer whose format
    // holds a blend-index element.
    bool hasBlendIndices() const;
};

class kqOverrideAttrSet : public kqAttrSet
{
    KQ_DECLARE_CLASS(kqOverrideAttrSet, kqAttrSet)
};

} // namespace Vyx::Sg
