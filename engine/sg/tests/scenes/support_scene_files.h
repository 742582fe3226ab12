#pragma once
// What the scene tests and the scene fuzzers share: a scene file read as a game reads it,
// its graph written out as text (so formats and runs compare as strings), and one common
// traversal's display list in the lines `kq scene --display-list` prints.
#include <map>
#include <string>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "tools/kq/kqSceneModes.h"

namespace Vyx::Sg::TestScenes
{

inline bool isScalarField(const Core::kqMetaField* field)
{
    return !dynamic_cast<const Core::kqRefMetaField*>(field) && !dynamic_cast<const Core::kqRawRefMetaField*>(field) &&
           !dynamic_cast<const Core::kqMemoryRefMetaField*>(field) &&
           !dynamic_cast<const Core::kqStaticMetaField*>(field) &&
           !dynamic_cast<const Core::kqStructMetaField*>(field) &&
           !dynamic_cast<const Core::kqCompoundMetaField*>(field);
}

// The stored scalar fields of an object as " name=value" pairs, in field order.
inline std::string scalarFields(Core::kqObject* object)
{
    std::string text;
    Core::kqMetaObject* meta = object ? object->getMeta() : nullptr;
    for (int32_t f = 0; meta && f < meta->getMetaFieldCount(); ++f)
    {
        Core::kqMetaField* field = meta->getIndexedMetaField(f);
        if (!field->isPersistent() || field->getStatic() || !isScalarField(field))
            continue;
        Core::kqStringRef value = field->toTextInObject(object, nullptr);
        text += std::string(" ") + (field->name() ? field->name() : "") + "=" + (value.c_str() ? value.c_str() : "");
    }
    return text;
}

// The first scene node of a directory, in its order (null when none).
inline kqNode* firstSceneNode(Core::kqObjectDirectory* d)
{
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (Core::kqObject* o = d->getObject(i); o && o->isOfType(kqNode::getClassMetaSafe()))
            return static_cast<kqNode*>(o);
    return nullptr;
}

// The graph under root, each node once in pre-order and numbered so: class, flags,
// handle, weights, the numbers of its parents and children, its attributes with their
// stored fields (and those of the textures they bind), its bound. Nothing holds an address.
class GraphText
{
public:
    std::string operator()(kqNode* root)
    {
        _numbers.clear();
        _text.clear();
        number(root);
        describe(root);
        return _text;
    }

private:
    void number(kqNode* node)
    {
        if (!node || _numbers.count(node))
            return;
        _numbers.emplace(node, int32_t(_numbers.size()));
        if (kqGroup* g = asGroup(node))
            for (int32_t i = 0; i < g->getChildCount(); ++i)
                number(g->getChild(i));
    }
    static kqGroup* asGroup(kqNode* node)
    {
        return node && node->isOfType(kqGroup::getClassMetaSafe()) ? static_cast<kqGroup*>(node) : nullptr;
    }
    std::string numberOf(kqNode* node) const
    {
        auto at = _numbers.find(node);
        return node ? (at == _numbers.end() ? std::string("outside") : std::to_string(at->second)) : "null";
    }
    void describe(kqNode* root)
    {
        std::map<int32_t, kqNode*> byNumber;
        for (const auto& [node, n] : _numbers)
            byNumber.emplace(n, node);
        for (const auto& [n, node] : byNumber)
        {
            _text += std::to_string(n) + " " + node->getMeta()->getName() + " flags " + std::to_string(node->_flags) +
                     " handle " + std::to_string(node->_handle) + " weight " +
                     std::to_string(node->_traversalWeight) + "/" + std::to_string(node->_traversalSpuWeight) +
                     " parents";
            for (int32_t p = 0; p < node->getParentCount(); ++p)
                _text += " " + numberOf(node->getParent(p));
            if (kqGroup* g = asGroup(node))
            {
                _text += " children";
                for (int32_t c = 0; c < g->getChildCount(); ++c)
                    _text += " " + numberOf(g->getChild(c));
            }
            _text += scalarFields(node) + "\n";
            if (node->_bound)
                _text += "  bound " + std::string(node->_bound->getMeta()->getName()) + scalarFields(node->_bound) + "\n";
            if (node->isOfType(kqAttrSet::getClassMetaSafe()))
                if (Attrs::kqAttrList* list = static_cast<kqAttrSet*>(node)->_attributes)
                    for (int32_t a = 0; a < list->getCount(); ++a)
                        describeObject("  attr", (*list)[a], 0);
        }
        (void)root;
    }
    // An attribute and what its reference fields hold, two levels deep.
    void describeObject(const char* lead, Core::kqObject* o, int depth)
    {
        if (!o)
        {
            _text += std::string(lead) + " null\n";
            return;
        }
        _text += std::string(lead) + " " + o->getMeta()->getName() + scalarFields(o) + "\n";
        Core::kqMetaObject* meta = o->getMeta();
        for (int32_t f = 0; depth < 2 && f < meta->getMetaFieldCount(); ++f)
        {
            Core::kqMetaField* field = meta->getIndexedMetaField(f);
            auto* ref = dynamic_cast<Core::kqObjectRefMetaField*>(field);
            if (!ref || ref->elementCount() != 1 || !field->isPersistent() || field->getStatic())
                continue;
            Core::kqObject* held = *reinterpret_cast<Core::kqObject**>(reinterpret_cast<uint8_t*>(o) + field->_offset);
            const std::string inner = std::string("   ") + lead + "." + (field->name() ? field->name() : "");
            describeObject(inner.c_str(), held, depth + 1);
        }
    }

    std::map<kqNode*, int32_t> _numbers;
    std::string _text;
};

// One attribute of a display list as `kq scene --display-list` prints it.
inline std::string attributeLine(int32_t index, Attrs::kqAttr* attr, kqAttrStackManager* manager)
{
    Core::kqMetaObject* meta = attr ? attr->getMeta() : nullptr;
    if (!meta)
        return std::to_string(index) + " (null)";
    const int32_t base = manager ? manager->getClassBase(meta->_id) : -1;
    const int32_t unit = base >= 0 && attr->_cachedUnitID >= 0 ? base + attr->_cachedUnitID : -1;
    return std::to_string(index) + " " + meta->getName() + " unit " + std::to_string(unit) + scalarFields(attr);
}

// One common traversal of root as the tool runs it (no visual context, the game layer's
// modes, time fixed), then
// the sorted display list as text; "out of memory" when the traversal ran out.
inline std::string displayListText(kqNode* root)
{
    kqCommonTraversal* traversal = kqCommonTraversal::instantiateFromPool(nullptr);
    if (!traversal)
        return "no traversal";
    traversal->setVisualContext(nullptr);
    Tools::kqSetGameLayerModes(traversal);
    traversal->_userTimeState = true;
    traversal->_time = 0.0f;
    traversal->endFrame();
    traversal->apply(root);
    Attrs::kqDisplayListAttr* list = traversal->finishFrame();
    std::string text;
    if (traversal->_outOfMemory)
        text = "out of memory\n";
    else
    {
        const int32_t count = list && list->_contents ? list->_contents->getCount() : 0;
        text = "display list: " + std::to_string(count) + " attributes\n";
        for (int32_t i = 0; i < count; ++i)
            text += attributeLine(i, (*list->_contents)[i], traversal->_attrStackManager) + "\n";
    }
    traversal->release();
    return text;
}

// What the fuzzers do with a directory read from a file: flatten its display lists as the
// queue does and size its geometry's draws as apply does; walk the first scene node's graph
// (parents, children, attributes), ask the graph questions that loop on a cycle, make the
// weights, then traverse and sort once. A bad file gives refusals and reports, never a crash.
inline size_t exerciseScene(Core::kqObjectDirectory* directory, kqCommonTraversal* traversal = nullptr)
{
    size_t sum = 0;
    Attrs::kqDoubleBufferAttrList* flat = Attrs::kqDoubleBufferAttrList::instantiateFromPool(nullptr);
    for (Core::kqObject* o : *directory)
    {
        if (o && flat && o->isOfType(Attrs::kqDisplayListAttr::getClassMetaSafe()))
        {
            sum += flat->append(static_cast<Attrs::kqAttr*>(o));
            flat->swap();
        }
        if (o && o->isOfType(Attrs::kqGeometryAttr::getClassMetaSafe()))
        {
            auto* g = static_cast<Attrs::kqGeometryAttr*>(o);
            sum += g->getPrimitiveCount() + g->countAllPrimitives() + g->drawFits(g->getPrimitiveCount());
        }
    }
    if (flat)
    {
        flat->swap();
        flat->swap();
        flat->release();
    }
    kqNode* root = firstSceneNode(directory);
    if (!root)
        return sum;
    sum += GraphText()(root).size();
    sum += size_t(root->getMaxParentCount());
    sum += root->findNamedNode("no such node", nullptr) != nullptr;
    kqNode::updateTraversalWeight(root);
    if (!traversal)
        return sum + displayListText(root).size();
    traversal->setVisualContext(nullptr);
    traversal->_userTimeState = true;
    traversal->_time = 0.0f;
    traversal->endFrame();
    traversal->apply(root);
    Attrs::kqDisplayListAttr* list = traversal->finishFrame();
    const int32_t count = list && list->_contents ? list->_contents->getCount() : 0;
    for (int32_t i = 0; i < count; ++i)
        sum += attributeLine(i, (*list->_contents)[i], traversal->_attrStackManager).size();
    // The lists of this frame go at the next two frames' ends, before the file's objects do.
    traversal->endFrame();
    traversal->endFrame();
    return sum;
}

// Cuts what a directory's objects hold of each other (a list holding itself, a cycle of
// groups) before the directory goes, so nothing is kept alive by a cycle.
inline void releaseScene(Core::kqObjectDirectory* directory)
{
    for (Core::kqObject* o : *directory)
        if (o)
            o->reset();
    directory->release();
}

} // namespace Vyx::Sg::TestScenes
