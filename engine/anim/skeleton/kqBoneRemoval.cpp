/*
 * Brings the palette indexes in a scene graph in line with a skeleton that has lost a bone.
 * kqRemoveBoneIndex checks its input and starts a depth-first walk, which renumbers the selects it
 * meets and splices a bone select of the removed index out of the graph. One set of visited nodes
 * serves the whole call, since a second visit would lower an index twice.
 */
#include "engine/anim/skeleton/kqBoneRemoval.h"

#include <unordered_set>
#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqBoneSelect.h"

namespace Vyx::Anim
{

namespace
{
template <class T> T* asA(Core::kqObject* o)
{
    return o && o->getMeta() && o->getMeta()->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(o) : nullptr;
}

struct Walk
{
    int32_t a, b;
    // A node shared by several parents is renumbered once.
    std::unordered_set<const Sg::kqNode*> seen;

    // True when the node was taken out of the graph.
    bool visit(Sg::kqNode* node)
    {
        if (!seen.insert(node).second)
            return false;
        // With a = 3 and b = 1, the entries 2, 3, 4, 5 become 2, 1, 3, 4. b is written as given,
        // so it must already be in the numbering after the removal.
        if (auto* select = asA<Sg::kqBlendMatrixSelect>(node); select && select->_blendMatrixIndices)
            for (int32_t& i : *select->_blendMatrixIndices)
                i = i > a ? i - 1 : (i == a ? b : i);
        if (auto* bone = asA<Sg::kqModelViewMatrixBoneSelect>(node))
        {
            if (bone->_matrixIndex > a)
                --bone->_matrixIndex;
            else if (bone->_matrixIndex == a)
            {
                takeOut(bone);
                return true;
            }
        }
        if (auto* group = asA<Sg::kqGroup>(node))
            for (int32_t i = 0; i < group->getChildCount();)
            {
                Sg::kqNode* child = group->getChild(i);
                // A child taken out left its own children at its place: the same position again.
                if (!child || !visit(child))
                    ++i;
            }
        return false;
    }

    void takeOut(Sg::kqGroup* node)
    {
        // Keeps the node alive once its last parent drops it, as its children are still read.
        const Core::kqSmartPointer<Sg::kqNode> hold(node);
        // The guard limits the passes to the parents present at the start.
        for (int32_t guard = node->getParentCount(); node->getParentCount() > 0 && guard-- > 0;)
        {
            auto* parent = asA<Sg::kqGroup>(node->getParent(0));
            if (!parent)
                break;
            int32_t at = -1;
            for (int32_t i = 0; i < parent->getChildCount() && at < 0; ++i)
                if (parent->getChild(i) == node)
                    at = i;
            if (at < 0)
                break;
            // A parent holding x, node, y, where node has children c and d, ends up with x, c, d,
            // y.
            parent->removeChild(at);
            for (int32_t k = 0; k < node->getChildCount(); ++k)
                parent->insertChild(at + k, node->getChild(k));
        }
        node->removeAllChildren();
    }
};
} // namespace

void kqRemoveBoneIndex(Core::kqResult& result, Sg::kqNode* node, int32_t removed, int32_t replacement)
{
    if (!node || removed < 0 || replacement < 0)
    {
        result = Core::kFailure;
        return;
    }
    Walk walk{removed, replacement, {}};
    const Core::kqSmartPointer<Sg::kqNode> hold(node);
    auto* group = asA<Sg::kqGroup>(node);
    // Taken before the walk, because takeOut empties the start node's child list.
    std::vector<Core::kqSmartPointer<Sg::kqNode>> children;
    for (int32_t i = 0; group && i < group->getChildCount(); ++i)
        children.emplace_back(group->getChild(i));
    // The start node itself taken out: its former children are still to be walked.
    if (walk.visit(node))
        for (const auto& child : children)
            walk.visit(child.get());
    result = Core::kSuccess;
}

} // namespace Vyx::Anim
