// The graph path's operations: search, growing and shrinking, and the matrix along it.
#include <cmath>
#include <vector>

#include "engine/core/system/kqReportHandler.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "engine/sg/transform/kqTransformFunctions.h"

namespace Vyx::Sg
{

namespace
{
// Gives null for a null node as well as for one that is no group, so callers need a single test.
const kqGroup* asGroup(const kqNode* node)
{
    return node && node->isOfType(kqGroup::getClassMetaSafe()) ? static_cast<const kqGroup*>(node) : nullptr;
}

} // namespace

int32_t kqGraphPath::getCount() const
{
    return _path ? _path->getCount() : 0;
}

kqNode* kqGraphPath::getTail() const
{
    const int32_t n = getCount();
    return n ? (*_path)[n - 1] : nullptr;
}

kqNode* kqGraphPath::getTailParent() const
{
    const int32_t n = getCount();
    return n > 1 ? (*_path)[n - 2] : nullptr;
}

bool kqGraphPath::isRootOnly() const
{
    return getCount() == 1;
}

bool kqGraphPath::push(kqNode* node)
{
    return node && _path && _path->append(node) == Core::kSuccess;
}

bool kqGraphPath::pushChild(int32_t index)
{
    const kqGroup* g = asGroup(getTail());
    // A null entry in the child list also gives false, because push refuses null nodes.
    return g && index >= 0 && index < g->getChildCount() && push(g->getChild(index));
}

kqSmartPointer<kqNode> kqGraphPath::pop()
{
    kqSmartPointer<kqNode> node;
    const int32_t n = getCount();
    if (n < 2)
        return node;
    // The smart pointer takes its reference before the list is shortened, so the node outlives its
    // removal even if the list held the last one. The root is not popped: a path of one node or
    // none returns null.
    node = (*_path)[n - 1];
    _path->setCount(n - 1);
    return node;
}

void kqGraphPath::copyFrom(const kqGraphPath* other)
{
    // A shallow copy shares the list: emptying it first would empty both.
    if (!_path || other == this || (other && other->_path == _path))
        return;
    _path->setCount(0);
    if (other && other->_path)
        _path->appendList(*other->_path);
}

bool kqGraphPath::setNodes(const kqNodeList* nodes)
{
    if (!_path)
        return false;
    // Emptying the list first would also empty the source when both are the same list.
    if (nodes == _path)
        return true;
    _path->setCount(0);
    return !nodes || _path->appendList(*nodes) == Core::kSuccess;
}

int32_t kqGraphPath::getTailChildIndex() const
{
    const kqGroup* parent = asGroup(getTailParent());
    if (!parent || !parent->_childList)
        return -1;
    return parent->_childList->find(getTail());
}

// Occurrence counts from 0 over the paths that end at the target. If two parents share it, 0 gives
// the path through the parent visited first and 1 the path through the other. On success the path
// ends at the target; on failure it is left empty.
Core::kqResult kqGraphPath::find(kqNode* root, kqNode* target, int32_t occurrence)
{
    if (!_path)
        return Core::kFailure;
    _path->setCount(0);
    if (!root || !target)
        return Core::kFailure;
    // Pre-order over every path with an explicit stack; one visit per path to a node.
    std::vector<int32_t> next; // per path entry, the next child to visit
    if (!push(root))
        return Core::kFailure;
    next.push_back(0);
    int32_t k = occurrence;
    int64_t visits = 1;
    // The countdown runs only when the node is the target, because the comparison before it stops
    // the expression otherwise. With occurrence 1 the first arrival lowers k to 0 and the second
    // succeeds.
    auto arrived = [&](kqNode* node) { return node == target && k-- == 0; };
    if (arrived(root))
        return Core::kSuccess;
    while (!next.empty())
    {
        const kqGroup* g = asGroup(getTail());
        if (!g || next.back() >= g->getChildCount())
        {
            _path->setCount(_path->getCount() - 1);
            next.pop_back();
            continue;
        }
        // The child index advances before the descent, so coming back to this group continues with
        // the next sibling. A null entry is passed over the same way.
        kqNode* child = g->getChild(next.back()++);
        if (!child)
            continue;
        // Shared nodes are walked again for every path to them, so visits can far exceed the node
        // count: thirty levels that each hold the next one twice give over a thousand million. The
        // cap also ends a search through a cycle, which would otherwise keep growing the path.
        if (++visits > kqMaxSceneWalkVisits)
        {
            Core::kqReportHandler::reportError("graph path: the search passes %lld visits; nothing found",
                                               static_cast<long long>(kqMaxSceneWalkVisits));
            _path->setCount(0);
            return Core::kFailure;
        }
        if (!push(child))
        {
            _path->setCount(0);
            return Core::kFailure;
        }
        next.push_back(0);
        if (arrived(child))
            return Core::kSuccess;
    }
    return Core::kFailure;
}

void kqGraphPath::getTransform(int32_t n, Math::kqMatrix44f& out, float t)
{
    out = Math::kqMatrix44fIdentity;
    const int32_t count = n < getCount() ? n : getCount();
    const kqMetaObject* transformClass = kqTransform::getClassMetaSafe();
    const kqMetaObject* timeClass = kqTimeTransform::getClassMetaSafe();
    // Runs from the root down because a time transform changes t for the nodes after it only. A
    // negative n, as getParentTransform passes for an empty path, skips the loop and leaves the
    // identity.
    for (int32_t i = 0; i < count; ++i)
    {
        kqNode* node = (*_path)[i];
        if (!node)
            continue;
        if (node->isOfType(transformClass))
        {
            auto* x = static_cast<kqTransform*>(node);
            if (x->_target != MODEL_VIEW_MATRIX)
                continue;
            // A transform with an input has its own _m overwritten by the value for this time, so
            // the call changes the node. _transformInput3 wins when both inputs are set.
            const int64_t ns = kqSourceTime(t);
            if (x->_transformInput3)
                x->_transformInput3->getMatrix(x->_m, float(ns) / 1e9f);
            else if (x->_transformInput)
                x->_transformInput->getMatrix(x->_m, ns);
            Math::kqMatrix44f product;
            // The deeper matrix goes on the left: a path through A and then B gives B times A. The
            // separate product keeps out intact while it is still being read.
            Math::multiply(product, x->_m, out);
            out = product;
        }
        else if (node->isOfType(timeClass))
            t = static_cast<kqTimeTransform*>(node)->transformTime(t);
    }
}

void kqGraphPath::getParentTransform(Math::kqMatrix44f& out, float t)
{
    getTransform(getCount() - 1, out, t);
}

void kqGraphPath::getFullTransform(Math::kqMatrix44f& out, float t)
{
    getTransform(getCount(), out, t);
}

} // namespace Vyx::Sg
