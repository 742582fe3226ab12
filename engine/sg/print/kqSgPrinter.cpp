/*
 * Prints a scene graph depth first and answers a few settings queries. kqPrintSceneGraph records
 * whether fields are wanted, starts an empty visit table and hands the root to printNode, which
 * recurses through the children of groups and passes attributes to printAttribute. Both helpers
 * finish a first visit with kqPrintObjectFields, which reads the recorded flag, so a direct call
 * to it depends on the last kqPrintSceneGraph.
 */
#include "engine/sg/print/kqSgPrinter.h"

#include <atomic>
#include <unordered_map>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/material/kqSgCast.h"
#include "engine/sg/stacks/kqAttrStackManager.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/utils/catalogue/kqUtilsRegistration.h"

namespace Vyx::Sg
{

using Core::kqPrintf;

namespace
{

// Set by every kqPrintSceneGraph; read by kqPrintObjectFields.
std::atomic<bool> gPrintFields{false};

// The nodes printed so far in one call, each with how often it was reached again; hashed, so
// a graph of many shared nodes prints in linear time.
using Visits = std::unordered_map<const kqNode*, int32_t>;

// The arrow starts at column 0 for depth 1, column 3 for depth 2, and five further for each level
// after that: depth 3 gives 5 + 3 = 8. Depth 0 or less prints nothing.
void indent(int32_t depth)
{
    if (depth <= 0)
        return;
    for (int32_t i = 0; i < depth - 2; ++i)
        kqPrintf("     ");
    if (depth > 1)
        kqPrintf("   ");
    kqPrintf("|--->");
}

// The result is never null, so callers can pass it to %s directly; a missing object, meta object
// or name gives an empty string.
const char* className(const Core::kqObject* o)
{
    const char* name = o && o->getMeta() ? o->getMeta()->getName() : nullptr;
    return name ? name : "";
}

// Attributes are not entered in the visit table, so one shared by several sets prints in full
// under each. The dash falls at column 5 * depth + 2, which is 7 for a set at depth 1.
void printAttribute(kqAttr* a, int32_t depth)
{
    for (int32_t i = 0; i < depth; ++i)
        kqPrintf("     ");
    kqPrintf("  -(%s) %p ", className(a), static_cast<void*>(a));
    if (auto* g = kqAs<Attrs::kqGeometryAttr>(a))
    {
        if (!g->_vertexBuffer)
            kqPrintf("This geometry has no vertex data.");
        else
        {
            static const char* const kFormats[] = {"%d points", "%d lines", "%d line strips",
                                                   "%d tris",   "%d tri strips", "%d fans"};
            // The type indexes kFormats, so the table must stay in the order of the primitive type
            // values. A value outside 0 to 5 prints a dash, and the vertex count still follows.
            const int32_t type = int32_t(g->getPrimitiveType());
            if (type >= 0 && type < 6)
                kqPrintf(kFormats[type], int32_t(g->getPrimitiveCount()));
            else
                kqPrintf("-");
            kqPrintf(", %d verts", int32_t(g->_vertexBuffer->_vertexCount));
        }
    }
    else if (auto* v = kqAs<Attrs::kqVertexBlendStateAttr>(a))
        kqPrintf("%s", v->_enabled ? "enable" : "disable");
    kqPrintf("\n");
    kqPrintObjectFields(a, depth);
}

void printNode(kqNode* n, int32_t depth, Visits& visits)
{
    // try_emplace leaves an existing entry alone, so the second arrival raises 0 to 1 and prints
    // as instance 1. The entry is made before the children are walked, which also stops a node
    // that is its own descendant. The iterator must not be used after the recursion, since
    // insertions there may rehash the table.
    auto [visit, first] = visits.try_emplace(n, 0);
    const bool seen = !first;
    const int32_t repeat = seen ? ++visit->second : 0;
    indent(depth);
    if (seen)
        kqPrintf(" * Instance number %d of ", repeat);
    const char* name = n->getNameOrNull();
    kqPrintf("%s named \"%s\" %p", className(n), name ? name : "", static_cast<void*>(n));
    if (auto* t = kqAs<kqTransform>(n); t && t->_transformInput)
    {
        kqPrintf(" : %s[%p]", className(t->_transformInput), static_cast<void*>(t->_transformInput));
        if (auto* s = kqAs<kqTransformSequence>(t->_transformInput))
            kqPrintf(" %d keys", s->getKeyframeCount());
    }
    else if (auto* b = kqAs<kqModelViewMatrixBoneSelect>(n))
        kqPrintf(" : _matrixIndex=%d", b->_matrixIndex);
    else if (auto* s = kqAs<kqBlendMatrixSelect>(n))
        kqPrintf(" : matrix count=%d", s->_blendMatrixIndices ? s->_blendMatrixIndices->getCount() : 0);
    kqPrintf("\n");
    if (seen)
        return; // a shared subtree prints once
    kqPrintObjectFields(n, depth);
    // Not an alternative to the group test below: an attribute set can have children too, and
    // prints its attributes first, at its own depth. Empty slots are skipped in both loops.
    if (auto* set = kqAs<kqAttrSet>(n))
        for (int32_t i = 0; i < set->getAttrCount(); ++i)
            if (kqAttr* a = set->getAttr(i))
                printAttribute(a, depth);
    if (auto* g = kqAs<kqGroup>(n))
        for (int32_t i = 0; i < g->getChildCount(); ++i)
            if (kqNode* child = g->getChild(i))
                printNode(child, depth + 1, visits);
}

} // namespace

void kqPrintSceneGraph(kqNode* root, int32_t depth, bool printFields)
{
    // Stored before the null check, so a call with a null root still changes the flag, and the
    // value outlasts the call. Relaxed order is enough because the flag guards no other data.
    gPrintFields.store(printFields, std::memory_order_relaxed);
    if (!root)
        return;
    Visits visits;
    printNode(root, depth, visits);
}

void kqPrintObjectFields(Core::kqObject* object, int32_t depth)
{
    if (!gPrintFields.load(std::memory_order_relaxed) || !object || !object->getMeta())
        return;
    Core::kqMetaObject* meta = object->getMeta();
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        Core::kqMetaField* field = meta->getIndexedMetaField(i);
        if (!field)
            continue;
        // Four spaces a level here, against five in the node and attribute lines: depth 2 gives 8
        // columns before whatever dumpField writes.
        for (int32_t d = 0; d < depth; ++d)
            kqPrintf("    ");
        field->dumpField(object, 1, "");
    }
}

int32_t kqSgGetMaxLightStateCount()
{
    return kqAttrStackManager::getMaxLightStateCount();
}

// Classes are compared by identity, so a class derived from either light class gets 0.
int32_t kqSgGetRuntimeUnitCount(const Core::kqMetaObject* attrClass)
{
    if (!attrClass)
        return 0;
    if (attrClass == Attrs::kqLightAttr::getClassMetaSafe())
        return 1;
    if (attrClass == Attrs::kqLightStateAttr::getClassMetaSafe())
        return kqSgGetMaxLightStateCount();
    return 0;
}

void kqSgRegisterDependencies()
{
    Gfx::kqGfxRegisterMetaObjects();
    Attrs::kqAttrsRegisterMetaObjects();
    kqSgRegisterMetaObjects();
    Utils::kqUtilsRegisterMetaObjects();
    Math::kqMathRegisterMetaObjects();
}

} // namespace Vyx::Sg
