#include "engine/sg/spatial/kqSpatialFunctions.h"

#include <vector>

#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/spatial/kqSpatialTree.h"

namespace Vyx::Sg::SpatialFunctions
{

namespace
{

constexpr uint32_t kFrustumBit = 1u << kFrustumCullTest;
// Children of most spatial nodes fit here; bigger ones take their slots from the heap.
constexpr int32_t kInlineSlots = 256;

// The child at index i when it is still there and passes the child test in force (the
// required flags, and the frustum while bit 0 is set); its result, or CONTINUE when skipped.
KQ_TRAVERSAL_RETURN visit(kqTraversalInstance* instance, const kqNodeList* list, int32_t i)
{
    if (i < 0 || i >= list->getCount())
        return KQ_TRAVERSAL_CONTINUE;
    kqNode* child = (*list)[i];
    if (!child)
        return KQ_TRAVERSAL_CONTINUE;
    if (instance->_traverseChildFunction && instance->_traverseChildFunction(instance, child) != 0)
        return KQ_TRAVERSAL_CONTINUE;
    kqTraversalNodeFunction f = instance->functionFor(child);
    if (instance->_scheduler)
        return instance->dispatchScheduled(child, f);
    return f ? f(instance, child) : KQ_TRAVERSAL_CONTINUE;
}

} // namespace

KQ_TRAVERSAL_RETURN spatialNode(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    auto* spatial = static_cast<kqSpatialNode*>(node);
    const uint32_t entryState = instance->_testState;
    const auto* list = static_cast<const kqNodeList*>(spatial->_childList);
    const kqSpatialTree* tree = spatial->_spatialTree;
    const int32_t childCount = list ? list->getCount() : 0;
    // A tree that no longer spans the children (the list edited behind the node's back) is
    // not followed: the children are walked one by one instead.
    if (!(entryState & kFrustumBit) || !tree || tree->size() < 1 || tree->data()[0]._nodeEnd != childCount)
    {
        instance->traverseChildren(spatial->_childList);
        instance->_testState = entryState;
        return KQ_TRAVERSAL_CONTINUE;
    }

    int32_t inlineSlots[kInlineSlots];
    std::vector<int32_t> heapSlots;
    int32_t* slots = inlineSlots;
    if (childCount > kInlineSlots)
    {
        heapSlots.resize(size_t(childCount));
        slots = heapSlots.data();
    }
    std::vector<int32_t> pending;
    const kqSpatialCullResult cull =
        kqSpatialTreeCull(tree, kqCommonTraversalInstance::getModelViewProjectionMatrix(instance),
                          instance->_requiredNodeFlags, slots, childCount, pending);

    // A prune or stop ends a loop but is not passed on, and the inside run follows the tested
    // one whatever the first loop answered.
    for (int32_t k = 0; k < cull.front; ++k)
    {
        const int32_t entry = slots[k];
        instance->_testState = (entryState & ~kFrustumBit) | ((entry & kqSpatialCullTestFlag) ? kFrustumBit : 0u);
        const KQ_TRAVERSAL_RETURN r = visit(instance, list, entry & ~kqSpatialCullTestFlag);
        if (r == KQ_TRAVERSAL_PRUNE || r == KQ_TRAVERSAL_STOP)
            break;
    }
    for (int32_t k = cull.back; k < childCount; ++k)
    {
        instance->_testState = entryState & ~kFrustumBit;
        const KQ_TRAVERSAL_RETURN r = visit(instance, list, slots[k]);
        if (r == KQ_TRAVERSAL_PRUNE || r == KQ_TRAVERSAL_STOP)
            break;
    }
    instance->_testState = entryState;
    return KQ_TRAVERSAL_CONTINUE;
}

void install()
{
    kqTraversal::registerNodeFunction(kqSpatialNode::getClassMetaSafe(), &spatialNode,
                                      kqCommonTraversal::getClassMetaSafe());
}

} // namespace Vyx::Sg::SpatialFunctions
