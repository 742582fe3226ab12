/*
 * Keeps the links, traversal weights and attribute lists of the scene graph consistent. A group's
 * child list holds counted references, and a child holds one plain parent entry per listing, so
 * edits through insertChild, removeChild and replaceChild change both sides together. They also
 * send the weight change up through the ancestors. Copying and reading from a file fill child
 * lists without those edits, so the hooks for them bring the parent entries into line, and reading
 * also takes out cycles. As a node can have several parents, graph searches remember what they
 * have visited.
 */
#include "engine/sg/nodes/kqNode.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/volume/kqVolume.h"

namespace Vyx::Sg
{

using Core::kqMetaField;

// Both the number of node classes indexed so far and the next index to hand out.
int32_t kqNode::_registeredNodeCount = 0;

namespace
{

constexpr int16_t kWeightCap = 0x7fff;

// Tests the upper bound only, as its caller adds weights that have already been counted. 32000 +
// 1000 gives 32767 where a plain int16_t would wrap.
int16_t cappedSum(int16_t a, int16_t b)
{
    const int32_t s = int32_t(a) + int32_t(b);
    return s < 32768 ? int16_t(s) : kWeightCap;
}

// Every node class gets the next dense index as it becomes known, in registry order.
void numberNodeClass(kqMetaObject* meta)
{
    kqMetaObject* node = kqNode::getClassMetaBase();
    if (!meta || !node || !meta->isOfType(node))
        return;
    // This index is what userReset and finishRead copy into a node's _handle.
    meta->_id = kqNode::_registeredNodeCount++;
}

void resetNodeCounter()
{
    kqNode::_registeredNodeCount = 0;
}

void nodeHook()
{
    Core::kqAddMetaObjectRegisterCallback(&numberNodeClass);
}

// Counts entries, not distinct nodes: a child listed twice by one group has that group in its
// parent list twice.
int32_t countIn(const kqNonRefCountedNodeList* list, const kqNode* node)
{
    int32_t n = 0;
    if (list)
        for (int32_t i = 0; i < list->getCount(); ++i)
            n += (*list)[i] == node ? 1 : 0;
    return n;
}

// Null for a null node and for one that is not a group, so callers can test the result instead of
// the type.
kqGroup* asGroup(kqNode* node)
{
    kqMetaObject* group = kqGroup::getClassMetaBase();
    return node && group && node->getMeta()->isOfType(group) ? static_cast<kqGroup*>(node) : nullptr;
}

} // namespace

// ---- kqNode ----------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqNode, &nodeHook)
KQ_FIELDS(kqNode)
{
    KQ_FIELD(_bound);
    // The parent list records which groups hold this very object, so it is neither copied nor
    // stored; whoever fills a child list has to add the entries.
    KQ_OWNED(_parentList).reset(Core::kResetByNoReset).copy(Core::kCopyByNoCopy).persistent(false);
    KQ_FIELD(_flags);
    // A negative weight means not counted yet, and its size is the node's own share: -1 becomes 1
    // at the first count.
    KQ_FIELD(_traversalWeight).setDefault(int16_t(-1)).persistent(false);
    KQ_FIELD(_traversalSpuWeight).setDefault(int16_t(-1)).persistent(false);
    KQ_FIELD(_handle).setDefault(-1).persistent(false);
    KQ_STATIC_FIELD("_registeredNodeCount", Core::kqIntMetaField, &kqNode::_registeredNodeCount);
    Core::kqCoreAddShutdownCallback(&resetNodeCounter);
}

KQ_OBJECT_LIST_ROWS(kqNonRefCountedNodeList, kqNode)
KQ_OBJECT_LIST_ROWS(kqNodeList, kqNode)

void kqNode::ensureParentList()
{
    // A node read from a file gets no list from the file (it is not stored).
    if (!_parentList)
        _parentList = kqNonRefCountedNodeList::instantiateFromPool(nullptr);
}

void kqNode::userInstantiate(bool fromFile)
{
    kqNamedObject::userInstantiate(fromFile);
    ensureParentList();
    // One slot is reserved, since a single parent needs no more.
    if (!fromFile && _parentList)
        _parentList->setCapacity(1);
    _flags |= getInherentFlags();
}

void kqNode::userReset(bool full)
{
    kqNamedObject::userReset(full);
    // The field default is -1, so the class index is put in after the base reset.
    _handle = getMeta()->_id;
}

void kqNode::finishRead()
{
    kqNamedObject::finishRead();
    // The handle is not stored in files and has to be set again after a read.
    _handle = getMeta()->_id;
}

int32_t kqNode::getParentCount() const
{
    return _parentList ? _parentList->getCount() : 0;
}

// Unchecked: the index must be below getParentCount(), which also covers a node without a list.
kqNode* kqNode::getParent(int32_t index) const
{
    return (*_parentList)[index];
}

// Adds this side of the link only, and does not look for duplicates. The caller is responsible for
// the matching entry in the parent's child list.
bool kqNode::addParent(kqNode* parent)
{
    ensureParentList();
    if (_parentList)
        _parentList->append(parent);
    return true;
}

bool kqNode::removeParent(kqNode* parent)
{
    if (!_parentList)
        return false;
    for (int32_t i = 0; i < _parentList->getCount(); ++i)
        if ((*_parentList)[i] == parent)
        {
            // Takes out one entry and stops, so a node that the same group lists twice keeps its
            // other entry. The base list's removal is named explicitly and given the entry size,
            // because parent entries are plain pointers.
            _parentList->Core::kqDataList::remove(i, 1, int32_t(sizeof(kqNode*)));
            return true;
        }
    return false;
}

void kqNode::insertAbove(kqGroup* group)
{
    // A group at or below this node could not take it as a child: the node would leave
    // its parents and be dropped. Refused, nothing changed.
    if (!group || group->isSelfOrAncestor(this))
        return;
    // Leaving the last parent could drop the last reference, yet this node is still needed for the
    // insertion at the end.
    kqSmartPointer<kqNode> hold(this);
    // Runs from the back because removeChild shortens the parent list during the loop.
    for (int32_t k = getParentCount() - 1; k >= 0; --k)
    {
        kqGroup* parent = asGroup(getParent(k));
        if (!parent)
            continue;
        // The group takes over this node's place among its siblings: children a, this, b become a,
        // group, b.
        const int32_t i = parent->_childList ? parent->_childList->find(this) : -1;
        if (i < 0)
            continue;
        // A parent the group is above refuses it; the node then stays that parent's child.
        if (parent->insertChild(i, group))
            parent->removeChild(this);
    }
    group->insertChild(group->getChildCount(), this);
}

// Counts a subtree on first need. The sign is the guard: a node that is already counted returns at
// once, so a shared child is counted once but added to each parent that lists it. A group at -1
// over two leaves at -1 turns to 1 and ends at 3.
void kqNode::updateTraversalWeight(kqNode* node)
{
    if (!node || node->_traversalWeight >= 0)
        return;
    node->_traversalWeight = int16_t(-node->_traversalWeight);
    // Both weights start from the same own share; they can part later through the separate deltas.
    node->_traversalSpuWeight = node->_traversalWeight;
    kqGroup* group = asGroup(node);
    if (!group || !group->_childList)
        return;
    for (kqNode* child : *group->_childList)
    {
        if (!child)
            continue;
        // The child must be counted before it is added, or its negative marker would lower the
        // sum.
        updateTraversalWeight(child);
        node->_traversalWeight = cappedSum(node->_traversalWeight, child->_traversalWeight);
        node->_traversalSpuWeight = cappedSum(node->_traversalSpuWeight, child->_traversalSpuWeight);
    }
}

namespace
{

// Deltas summed over many paths are kept within +-65536: any larger one already takes every
// weight to the cap (or the floor), so clamping them changes no result and cannot overflow.
constexpr int64_t kDeltaLimit = 65536;

int64_t clampDelta(int64_t d)
{
    return d > kDeltaLimit ? kDeltaLimit : (d < -kDeltaLimit ? -kDeltaLimit : d);
}

// Stops at the int16_t limits instead of wrapping: 32760 with a delta of 20 gives 32767.
int16_t addWeight(int16_t weight, int64_t delta)
{
    const int64_t s = int64_t(weight) + delta;
    return s > kWeightCap ? kWeightCap : (s < INT16_MIN ? int16_t(INT16_MIN) : int16_t(s));
}

// Applies the deltas that reached one node and answers the deltas it hands to its parents.
void applyWeightDeltas(kqNode* node, int64_t& delta, int64_t& spuDelta)
{
    if (node->_traversalWeight < 0)
    {
        // An uncounted node is counted whole, and that count replaces the incoming deltas. Its
        // parents are then handed the full weight, not just the change, because none of it has
        // reached them yet.
        kqNode::updateTraversalWeight(node);
        delta = node->_traversalWeight;
        spuDelta = node->_traversalSpuWeight;
        return;
    }
    node->_traversalWeight = addWeight(node->_traversalWeight, delta);
    node->_traversalSpuWeight = addWeight(node->_traversalSpuWeight, spuDelta);
}

struct PendingWeight
{
    int32_t waiting = 0; // parent entries of affected nodes below that have not been applied yet
    int64_t delta = 0;
    int64_t spuDelta = 0;
};

} // namespace

void kqNode::propagateTraversalWeight(kqNode* node, int16_t delta16, int16_t spuDelta16)
{
    // A change reaches an ancestor once along every path to it. Walking each path would take
    // time exponential in the depth of a shared graph; instead every ancestor is visited once,
    // after all affected nodes below it, with the deltas of all its paths summed.
    int64_t delta = delta16;
    int64_t spuDelta = spuDelta16;
    // Single-parent chains need no bookkeeping.
    while (node && node->getParentCount() <= 1)
    {
        applyWeightDeltas(node, delta, spuDelta);
        // A root ends the walk with null. A node with several parents leaves the loop with the
        // deltas not yet applied to it; the second pass below does that.
        node = node->getParentCount() == 1 ? node->getParent(0) : nullptr;
    }
    if (!node)
        return;

    std::unordered_map<kqNode*, PendingWeight> pending;
    // Entered before the first pass, so the start node has a record like its ancestors. This pass
    // applies nothing: it counts how many parent entries lead to each ancestor.
    pending[node];
    std::vector<kqNode*> work{node};
    while (!work.empty())
    {
        kqNode* n = work.back();
        work.pop_back();
        for (int32_t i = 0; i < n->getParentCount(); ++i)
        {
            kqNode* parent = n->getParent(i);
            if (!parent)
                continue;
            auto [it, added] = pending.try_emplace(parent);
            ++it->second.waiting;
            // Queued on first sight only, so an ancestor's own parents are scanned once; further
            // paths to it just raise its count.
            if (added)
                work.push_back(parent);
        }
    }

    // The work list is empty again here and now serves the second pass, which applies the deltas
    // from the bottom up.
    pending[node].delta = delta;
    pending[node].spuDelta = spuDelta;
    work.push_back(node);
    while (!work.empty())
    {
        kqNode* n = work.back();
        work.pop_back();
        // Stays valid through the loop below: the parents looked up there already have their
        // records, and an unordered_map does not move its elements.
        PendingWeight& own = pending[n];
        // Local copies, because applyWeightDeltas may replace them with the node's full weight.
        int64_t d = clampDelta(own.delta);
        int64_t s = clampDelta(own.spuDelta);
        applyWeightDeltas(n, d, s);
        for (int32_t i = 0; i < n->getParentCount(); ++i)
        {
            kqNode* parent = n->getParent(i);
            if (!parent)
                continue;
            PendingWeight& up = pending[parent];
            up.delta = clampDelta(up.delta + d);
            up.spuDelta = clampDelta(up.spuDelta + s);
            // A parent is applied once its last contribution is in. If N sits under A and B, both
            // under R, a delta of 3 reaches R from both sides and R gets 6 in one step. This
            // relies on a graph without cycles, where every count gets down to 0.
            if (--up.waiting == 0)
                work.push_back(parent);
        }
    }
}

// Depth first from this node, itself included, in child order. A null name finds a node whose name
// is missing or empty, a null meta accepts every class, and the result carries no added reference.
kqNode* kqNode::findNamedNode(const char* name, const kqMetaObject* meta)
{
    const char* wanted = name ? name : "";
    // Each node is searched once: a node reached again along another path matched nothing.
    std::unordered_set<const kqNode*> seen;
    std::vector<kqNode*> stack{this};
    while (!stack.empty())
    {
        kqNode* node = stack.back();
        stack.pop_back();
        if (!node || !seen.insert(node).second)
            continue;
        const char* own = node->getNameOrNull() ? node->getNameOrNull() : "";
        if ((!meta || node->getMeta()->isOfType(meta)) && std::strcmp(own, wanted) == 0)
            return node;
        // Pushed from last to first, so the first child is popped next and the earliest match in
        // child order wins.
        if (kqGroup* group = asGroup(node); group && group->_childList)
            for (int32_t i = group->_childList->getCount() - 1; i >= 0; --i)
                stack.push_back((*group->_childList)[i]);
    }
    return nullptr;
}

// The largest parent count among this node and all nodes above it, so a result of 0 or 1 means
// that a single path leads up to the root.
int32_t kqNode::getMaxParentCount() const
{
    int32_t best = 0;
    std::unordered_set<const kqNode*> seen;
    std::vector<const kqNode*> stack{this};
    while (!stack.empty())
    {
        const kqNode* node = stack.back();
        stack.pop_back();
        if (!node || !seen.insert(node).second)
            continue;
        const int32_t n = node->getParentCount();
        best = n > best ? n : best;
        for (int32_t i = 0; i < n; ++i)
            stack.push_back(node->getParent(i));
    }
    return best;
}

// Climbs through all parents, not just the first. The insertions use it as their cycle test: a
// node found here must not become a child of this one.
bool kqNode::isSelfOrAncestor(const kqNode* node) const
{
    if (!node)
        return false;
    // Only a node with children can be above another one: a leaf needs no walk.
    if (node == this || !node->hasChildren())
        return node == this;
    std::unordered_set<const kqNode*> seen;
    std::vector<const kqNode*> stack{this};
    while (!stack.empty())
    {
        const kqNode* at = stack.back();
        stack.pop_back();
        if (!at || !seen.insert(at).second)
            continue;
        if (at == node)
            return true;
        for (int32_t i = 0; i < at->getParentCount(); ++i)
            stack.push_back(at->getParent(i));
    }
    return false;
}

// ---- kqGroup ---------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqGroup)
KQ_FIELDS(kqGroup)
{
    // A reset leaves the children in place. A copied list says nothing about parents, so the copy
    // hooks below add those entries.
    KQ_OWNED(_childList)
        .reset(Core::kResetByNoReset)
        .shallowCopy(Core::kCopyByValueShallow)
        .deepCopy(Core::kCopyByValue);
}

void kqGroup::userRelease()
{
    // Done before the base release: a child that lives on under another parent would otherwise
    // keep an entry for a group that is gone.
    if (_childList)
        for (kqNode* child : *_childList)
            if (child)
                child->removeParent(this);
    kqNode::userRelease();
}

void kqGroup::userPrepareCopy(const Core::kqObject* source)
{
    kqNode::userPrepareCopy(source);
    // The child list is about to be replaced: a parent entry left behind would outlive us.
    if (_childList)
        for (kqNode* child : *_childList)
            if (child)
                child->removeParent(this);
}

void kqGroup::userShallowCopy(const Core::kqObject* source)
{
    kqNode::userShallowCopy(source);
    // Has to follow the base copy, which is what fills the child list.
    enterChildrensParentLists();
}

void kqGroup::userDeepCopy(const Core::kqObject* source)
{
    kqNode::userDeepCopy(source);
    enterChildrensParentLists();
}

// One entry per listing, repeats included, which is the balance that removeChild and userRelease
// count on.
void kqGroup::enterChildrensParentLists()
{
    if (_childList)
        for (kqNode* child : *_childList)
            if (child)
                child->addParent(this);
}

void kqGroup::finishRead()
{
    kqNode::finishRead();
    if (!_childList)
        return;
    // Runs before the counting, since it can take entries out of this group's list.
    refuseCyclesAndDepth();
    // One count per distinct child: a file listing a node many times costs one pass, not
    // one scan of both lists per entry.
    std::unordered_map<kqNode*, int32_t> entries;
    // Keeps the children in list order, so the parent entries are added in a fixed order and not
    // in that of the hash map.
    std::vector<kqNode*> order;
    for (kqNode* child : *_childList)
        if (child && entries[child]++ == 0)
            order.push_back(child);
    for (kqNode* child : order)
    {
        const int32_t j = entries[child];
        // Compares the entries the child has for this group with its listings. Listed twice with
        // one entry, it gets one more; at most one of the two loops runs.
        int32_t n = countIn(child->_parentList, this);
        for (; n < j; ++n)
            child->addParent(this);
        for (; n > j; --n)
            child->removeParent(this);
    }
}

void kqGroup::refuseCyclesAndDepth()
{
    // Walks the subtree once, each node's height remembered; an entry that points back into
    // the path being walked, or reaches past the depth limit, is taken out of its list.
    // A group is walked in one frame only, so its refused entries are gathered there and
    // taken out in one pass when the frame ends: a list refusing many entries stays linear.
    struct Frame
    {
        kqGroup* group;
        int32_t next;
        // Indices in rising order, as the list is scanned forwards. takeOutRefused depends on that
        // to match them with a single cursor.
        std::vector<int32_t> refused;
    };
    std::unordered_map<const kqNode*, int32_t> height; // finished nodes
    std::unordered_set<const kqNode*> onPath{this};
    std::vector<Frame> path;
    path.push_back({this, 0, {}});
    int32_t refused = 0;
    const kqGroup* firstOwner = nullptr; // the first group whose list lost an entry
    auto takeOutRefused = [&](Frame& frame)
    {
        kqNodeList* list = frame.group->_childList;
        // Holds the refused children past the list's release, because their parent lists are still
        // edited further down.
        std::vector<kqSmartPointer<kqNode>> held;
        held.reserve(frame.refused.size());
        kqNode** slots = list->data();
        const int32_t count = list->getCount();
        int32_t kept = 0;
        size_t r = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            // Closes the gaps in one pass. With a, b, c, d and refused indices 1 and 2, the slots
            // become a, d, and the last two are cut off.
            if (r < frame.refused.size() && frame.refused[r] == i)
            {
                ++r;
                held.emplace_back(slots[i]);
                slots[i]->release(); // the list's reference; held keeps it alive for now
                continue;
            }
            slots[kept++] = slots[i];
        }
        // The kept pointers were moved without touching their references. Clearing the tail first
        // means the range removed next holds no pointer that is also in the kept part.
        for (int32_t i = kept; i < count; ++i)
            slots[i] = nullptr;
        list->removeRange(kept, count - kept);
        // A refused child keeps no more parent entries for this group than entries left.
        std::unordered_map<kqNode*, int32_t> left;
        for (kqNode* child : *list)
            if (child)
                ++left[child];
        std::unordered_set<kqNode*> done;
        for (kqSmartPointer<kqNode>& child : held)
        {
            // A child refused several times is handled once, since the loop below brings its
            // parent entries down to the final number in one go.
            if (!done.insert(child.get()).second)
                continue;
            const int32_t want = left.count(child.get()) ? left[child.get()] : 0;
            for (int32_t n = countIn(child->_parentList, frame.group); n > want; --n)
                child->removeParent(frame.group);
        }
        refused += int32_t(frame.refused.size());
        if (!firstOwner)
            firstOwner = frame.group;
        frame.refused.clear();
    };
    while (!path.empty())
    {
        // A reference into the path vector; pushing a frame can move it, so top is not used after
        // the push at the end of the loop.
        Frame& top = path.back();
        kqNodeList* list = top.group->_childList;
        if (!list || top.next >= list->getCount())
        {
            // Taken out before the height is worked out, so refused children do not add to it.
            if (!top.refused.empty())
                takeOutRefused(top);
            int32_t h = 0;
            if (list)
                for (kqNode* child : *list)
                    if (auto it = height.find(child); it != height.end() && it->second + 1 > h)
                        h = it->second + 1;
            // A group without counted children has height 0, and a group above a leaf has 1. Later
            // paths to this group use the number instead of walking it again.
            height[top.group] = h;
            onPath.erase(top.group);
            path.pop_back();
            continue;
        }
        // Advanced before the child is looked at, so each early continue still moves on to the
        // next entry.
        const int32_t index = top.next++;
        kqNode* child = (*list)[index];
        if (!child)
            continue;
        // With just the starting group on the path this is 1, the depth of its direct children.
        const int32_t depth = int32_t(path.size()); // the child's depth below this group
        // The child is being walked right now, so this entry closes a cycle.
        if (onPath.count(child))
        {
            top.refused.push_back(index);
            continue;
        }
        if (auto it = height.find(child); it != height.end())
        {
            // A shared subtree is judged again for each place it hangs in. At depth 3 with height
            // 2 it reaches level 5, even if an earlier, higher place was accepted.
            if (depth + it->second > kqMaxReadGraphDepth)
                top.refused.push_back(index);
            continue;
        }
        kqGroup* childGroup = asGroup(child);
        if (depth > kqMaxReadGraphDepth)
        {
            top.refused.push_back(index);
            continue;
        }
        // A node that is not a group has nothing below it and needs no frame.
        if (!childGroup)
        {
            height[child] = 0;
            continue;
        }
        onPath.insert(childGroup);
        path.push_back({childGroup, 0, {}});
    }
    // Named by their classes: the group read and the list that held the first refused entry.
    if (refused)
        Core::kqReportHandler::reportError(
            "%s '%s': %d child entr%s refused on read (a cycle, or deeper than %d levels), the first in %s '%s'",
            getClassName(), getNameOrNull() ? getNameOrNull() : "", refused, refused == 1 ? "y" : "ies",
            kqMaxReadGraphDepth, firstOwner->getClassName(),
            firstOwner->getNameOrNull() ? firstOwner->getNameOrNull() : "");
}

bool kqGroup::hasChildren() const
{
    return _childList && _childList->getCount() > 0;
}

bool kqGroup::isTransformable() const
{
    // A transform applied to a group with two parents would also move it under the other one.
    if (getParentCount() > 1)
        return false;
    if (_childList)
        for (kqNode* child : *_childList)
            if (child && !child->isTransformable())
                return false;
    return true;
}

// Does not ask isTransformable itself; a caller that must respect shared nodes has to do so first.
void kqGroup::transform(const Math::kqMatrix44f& m)
{
    if (_childList)
        for (kqNode* child : *_childList)
            if (child)
                child->transform(m);
}

int32_t kqGroup::getChildCount() const
{
    return _childList ? _childList->getCount() : 0;
}

kqNode* kqGroup::getChild(int32_t index) const
{
    return _childList && index >= 0 && index < _childList->getCount() ? (*_childList)[index] : nullptr;
}

// Inserts before index; an index equal to the child count appends. A refusal returns false and
// leaves the links as they were.
bool kqGroup::insertChild(int32_t index, kqNode* child)
{
    // A group under itself would make every walk endless.
    if (!child || !_childList || index < 0 || index > _childList->getCount() || isSelfOrAncestor(child))
        return false;
    if (!child->addParent(this))
        return false;
    if (!_childList->insertAt(index, child))
    {
        // Takes back the parent entry made above, so a failed insertion leaves no one-sided link.
        child->removeParent(this);
        return false;
    }
    // The child has to be counted before its weight can serve as a delta; an uncounted one would
    // hand its negative marker to the ancestors.
    updateTraversalWeight(child);
    propagateTraversalWeight(this, child->_traversalWeight, child->_traversalSpuWeight);
    return true;
}

kqSmartPointer<kqNode> kqGroup::removeChild(int32_t index)
{
    if (!_childList || index < 0 || index >= _childList->getCount())
        return {};
    // Keeps the child alive after the list lets go of it and becomes the result, so the caller
    // decides how long it lives. Removing an empty slot also returns an empty pointer.
    kqSmartPointer<kqNode> child((*_childList)[index]);
    if (child.get())
    {
        // An uncounted child was not added to any ancestor, so there is nothing to subtract.
        if (child->_traversalWeight > 0)
            propagateTraversalWeight(this, int16_t(-child->_traversalWeight),
                                     int16_t(-child->_traversalSpuWeight));
        child->removeParent(this);
    }
    _childList->remove(index);
    return child;
}

// Swaps the child in place without shifting the others. An empty result means a refusal or that
// the slot held null.
kqSmartPointer<kqNode> kqGroup::replaceChild(int32_t index, kqNode* child)
{
    if (!child || !_childList || index < 0 || index >= _childList->getCount() || isSelfOrAncestor(child))
        return {};
    if (!child->addParent(this))
        return {};
    // Held from here on, because the list's own reference is released before the function returns.
    kqSmartPointer<kqNode> old((*_childList)[index]);
    if (old.get())
    {
        if (old->_traversalWeight > 0)
            propagateTraversalWeight(this, int16_t(-old->_traversalWeight),
                                     int16_t(-old->_traversalSpuWeight));
        old->removeParent(this);
    }
    updateTraversalWeight(child);
    propagateTraversalWeight(this, child->_traversalWeight, child->_traversalSpuWeight);
    // The slot is overwritten directly, so the references are handled by hand: one added for the
    // new child, one released for the old. Replacing a child with itself leaves its count, parent
    // entries and weight share as they were.
    child->addRef();
    kqNode** slot = _childList->data() + index;
    *slot = child;
    if (old.get())
        old->release(); // the list's reference
    return old;
}

// Answers the new number of children, not the index: the first child gives 1, a refusal -1.
int32_t kqGroup::appendChild(kqNode* child)
{
    return insertChild(getChildCount(), child) ? getChildCount() : -1;
}

// Removes the first listing only and answers the index it had, or -1. The returned holder is
// dropped at once, so the node is destroyed here if the list had the last reference.
int32_t kqGroup::removeChild(kqNode* node)
{
    const int32_t index = _childList ? _childList->find(node) : -1;
    if (index >= 0)
        removeChild(index);
    return index;
}

void kqGroup::removeAllChildren()
{
    // From the back, so the remaining indices stay valid and no entries have to shift.
    for (int32_t i = getChildCount() - 1; i >= 0; --i)
        removeChild(i);
}

// ---- kqAttrSet, kqGeometry, kqOverrideAttrSet -----------------------------------------

KQ_IMPLEMENT_CLASS(kqAttrSet)
KQ_FIELDS(kqAttrSet)
{
    KQ_OWNED(_attributes).shallowCopy(Core::kCopyByValueShallow).deepCopy(Core::kCopyByValue);
    KQ_FIELD(_trigger);
}

int32_t kqAttrSet::getAttrCount() const
{
    return _attributes ? _attributes->getCount() : 0;
}

kqAttr* kqAttrSet::getAttr(int32_t index) const
{
    return _attributes && index >= 0 && index < _attributes->getCount() ? (*_attributes)[index] : nullptr;
}

void kqAttrSet::resetAttributes()
{
    if (!_attributes)
        return;
    for (kqAttr* attr : *_attributes)
        if (attr)
            kqResetAttr(attr);
}

void kqAttrSet::setAttrs(kqAttrList* list)
{
    // Referenced before the old list is released, in case both are the same one.
    if (list)
        list->addRef();
    kqAttrList* old = _attributes;
    _attributes = list;
    if (old)
        old->release();
}

void kqAttrSet::setAttr(int32_t index, kqAttr* attr)
{
    if (!_attributes || index < 0 || index >= _attributes->getCount())
        return;
    // The same order as for whole lists. A null attribute empties the slot but does not shorten
    // the list.
    if (attr)
        attr->addRef();
    kqAttr** slot = _attributes->data() + index;
    kqAttr* old = *slot;
    *slot = attr;
    if (old)
        old->release();
}

void kqAttrSet::appendAttr(kqAttr* attr)
{
    if (_attributes)
        _attributes->append(attr);
}

void kqAttrSet::removeAttr(kqAttr* attr)
{
    // Finds the first occurrence; an attribute listed again further on stays there.
    const int32_t index = _attributes ? _attributes->find(attr) : -1;
    if (index >= 0)
        _attributes->remove(index);
}

void kqAttrSet::removeAttr(int32_t index)
{
    if (_attributes)
        _attributes->remove(index);
}

KQ_IMPLEMENT_CLASS(kqGeometry)
KQ_FIELDS(kqGeometry)
{
    // Geometry keeps the inherited field and changes its default to true.
    r.inheritedAs<Core::kqBoolMetaField>("_trigger").setDefault(true);
}

void kqGeometry::transform(const Math::kqMatrix44f& m)
{
    if (!_attributes)
        return;
    for (kqAttr* attr : *_attributes)
        if (attr)
            kqTransformGeometryAttr(attr, m);
}

int32_t kqGeometry::getPrimitiveCount() const
{
    // Summed in 64 bits and capped at the end, so many large attributes give INT32_MAX and not a
    // negative count.
    int64_t total = 0;
    if (_attributes)
        for (kqAttr* attr : *_attributes)
            total += kqGeometryAttrPrimitiveCount(attr);
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

bool kqGeometry::hasBlendIndices() const
{
    if (_attributes)
        for (kqAttr* attr : *_attributes)
            if (kqGeometryAttrHasBlendIndices(attr))
                return true;
    return false;
}

KQ_IMPLEMENT_CLASS(kqOverrideAttrSet)
KQ_NO_FIELDS(kqOverrideAttrSet)

} // namespace Vyx::Sg
