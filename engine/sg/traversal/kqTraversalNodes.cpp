/*
 * Reads node members through free functions that accept null, answering -1, 0, false or null for
 * it. Members of derived classes are reached by static_cast after the node's meta object has
 * passed isOfType. Child lists travel as plain kqObject pointers: childListOf hands one out, and
 * childCount and childAt cast it back.
 */
#include "engine/sg/traversal/kqTraversalNodes.h"

#include "engine/math/volume/kqVolume.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Sg::NodeAccess
{

Core::kqMetaObject* nodeClass()
{
    return kqNode::getClassMetaBase();
}

Core::kqMetaObject* groupClass()
{
    return kqGroup::getClassMetaBase();
}

Core::kqMetaObject* nodeClassSafe()
{
    return kqNode::getClassMetaSafe();
}

int32_t handleOf(const kqNode* node)
{
    return node ? node->_handle : -1;
}

uint32_t flagsOf(const kqNode* node)
{
    return node ? uint32_t(node->_flags) : 0u;
}

int32_t weightOf(const kqNode* node)
{
    return node ? int32_t(node->_traversalWeight) : 0;
}

Core::kqObject* childListOf(kqNode* node)
{
    Core::kqMetaObject* group = groupClass();
    // Without a registered group class or a meta object on the node the type can't be proved, so
    // the cast below is not reached.
    if (!node || !group || !node->getMeta() || !node->getMeta()->isOfType(group))
        return nullptr;
    return static_cast<kqGroup*>(node)->_childList;
}

int32_t childCount(const Core::kqObject* list)
{
    // The cast is unchecked: the list must be a kqNodeList, such as childListOf returns.
    return list ? static_cast<const kqNodeList*>(list)->getCount() : 0;
}

kqNode* childAt(const Core::kqObject* list, int32_t i)
{
    auto* nodes = static_cast<const kqNodeList*>(list);
    return nodes && i >= 0 && i < nodes->getCount() ? (*nodes)[i] : nullptr;
}

Core::kqMetaObject* attrSetClass()
{
    return kqAttrSet::getClassMetaBase();
}

Core::kqMetaObject* overrideAttrSetClass()
{
    return kqOverrideAttrSet::getClassMetaBase();
}

Core::kqMetaObject* geometryClass()
{
    return kqGeometry::getClassMetaBase();
}

const Math::kqAABox* boxOf(const kqNode* node)
{
    Core::kqMetaObject* box = Math::kqAABox::getClassMetaBase();
    const Math::kqVolume* bound = node ? node->_bound : nullptr;
    // A bound of another volume class gives null, the same answer as no bound.
    return bound && box && bound->getMeta() && bound->getMeta()->isOfType(box)
               ? static_cast<const Math::kqAABox*>(bound)
               : nullptr;
}

static bool isAttrSet(const kqNode* node)
{
    Core::kqMetaObject* set = attrSetClass();
    return node && set && node->getMeta() && node->getMeta()->isOfType(set);
}

int32_t attributesOf(kqNode* node, Attrs::kqAttr* const** first)
{
    // An attribute set with no list and a node of another class both end as count 0 with *first
    // null.
    const auto* list = isAttrSet(node) ? static_cast<kqAttrSet*>(node)->_attributes : nullptr;
    const int32_t count = list ? list->getCount() : 0;
    // The list holds object pointers in order, whatever its element class.
    *first = count ? reinterpret_cast<Attrs::kqAttr* const*>(list->data()) : nullptr;
    return count;
}

bool triggerOf(const kqNode* node)
{
    return isAttrSet(node) && static_cast<const kqAttrSet*>(node)->_trigger;
}

} // namespace Vyx::Sg::NodeAccess
