#pragma once
// What the traversal core reads of the node classes: their meta objects, a node's class
// index, flags and weight, and a group's child list.
#include "engine/core/object/kqMetaObject.h"

namespace Vyx::Math
{
class kqAABox;
}

namespace Vyx::Attrs
{
class kqAttr;
}

namespace Vyx::Sg
{

class kqNode;

namespace NodeAccess
{
Core::kqMetaObject* nodeClass();  // kqNode's meta object, null before it registers
Core::kqMetaObject* groupClass(); // kqGroup's
Core::kqMetaObject* nodeClassSafe();
int32_t handleOf(const kqNode* node);
uint32_t flagsOf(const kqNode* node);
int32_t weightOf(const kqNode* node);
// The node's child list when it is a group, else null.
Core::kqObject* childListOf(kqNode* node);
int32_t childCount(const Core::kqObject* list);
Core::kqMetaObject* attrSetClass();
Core::kqMetaObject* overrideAttrSetClass();
Core::kqMetaObject* geometryClass();
// The node's bound when it is a box, else null.
const Math::kqAABox* boxOf(const kqNode* node);
// An attribute set's attributes in order: their count, and at first the first of them
// (0 and null for other nodes).
int32_t attributesOf(kqNode* node, Attrs::kqAttr* const** first);
bool triggerOf(const kqNode* node);
kqNode* childAt(const Core::kqObject* list, int32_t i);
} // namespace NodeAccess

} // namespace Vyx::Sg
