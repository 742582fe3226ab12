// The spatial node's tree: building it over the children, checking it, and keeping it at read.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/system/kqReportHandler.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/spatial/kqSpatialTree.h"

namespace Vyx::Sg
{

namespace
{

using Math::kqVec3f;

struct Box
{
    // Both corners count as inside: the containment tests below use inclusive comparisons, so a
    // box may touch the border of its parent.
    kqVec3f min, max;
};

// The cost given to a refused split. The search starts from this same value and accepts only
// strictly smaller costs, so a refused split cannot replace the starting position.
constexpr float kNeverWins = 1000000.0f;
// Past this depth a record owns what it holds: a file's pathological nesting must not run
// the stack down.
constexpr int32_t kMaxBuildDepth = 64;

enum class Split
{
    // Passed as the parent kind of the root, so that neither axis is penalised there.
    None,
    X,
    Y,
    Quad
};

// Only a bound whose class is exactly the axis-aligned box counts. A null node, a node without a
// bound and one with another kind of bound all give false and leave out untouched, so callers must
// not read it then.
bool boxOf(const kqNode* node, Box& out)
{
    if (!node || !node->_bound || node->_bound->getMeta() != Math::kqAABox::getClassMetaSafe())
        return false;
    const auto* box = static_cast<const Math::kqAABox*>(node->_bound);
    out = {box->_min, box->_max};
    return true;
}

// Surface area, the measure used for both split costs and growth. A box of 2 x 3 x 4 gives 2 * (6
// + 8 + 12) = 52; a box with no extent on two axes gives 0.
float area(const Box& b)
{
    const float dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
    return 2.0f * (dx * dy + dx * dz + dy * dz);
}

Box unite(const Box& a, const Box& b)
{
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

bool contains(const Box& outer, const Box& inner)
{
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

// The child whose area grows least by b, when it grows by under 10 %; -1 otherwise.
int32_t leastGrowth(const std::vector<Box>& children, const Box& b)
{
    // The ratio starts at the limit, so one comparison both enforces the 10 % and finds the
    // minimum. With an area of 100, a union of 108 gives 1.08 and qualifies, while 112 gives 1.12
    // and does not. Equal ratios keep the lower index.
    int32_t best = -1;
    float bestRatio = 1.1f;
    for (size_t i = 0; i < children.size(); ++i)
    {
        const float old = area(children[i]);
        // A child of zero area has no meaningful ratio and would divide by zero; the negated test
        // also skips a NaN.
        if (!(old > 0.0f))
            continue;
        const float ratio = area(unite(children[i], b)) / old;
        if (ratio < bestRatio)
        {
            bestRatio = ratio;
            best = int32_t(i);
        }
    }
    return best;
}

// The halves or quarters share their borders and together fill b. A quad split cuts x and z and
// keeps the full height. The order matters: a box that fits several regions goes to the first, and
// records are later written in this order.
std::vector<Box> childBoxes(const Box& b, Split kind, float x, float y, float z)
{
    switch (kind)
    {
    case Split::X:
        return {{b.min, {x, b.max.y, b.max.z}}, {{x, b.min.y, b.min.z}, b.max}};
    case Split::Y:
        return {{b.min, {b.max.x, y, b.max.z}}, {{b.min.x, y, b.min.z}, b.max}};
    case Split::Quad:
        return {{b.min, {x, b.max.y, z}},
                {{x, b.min.y, b.min.z}, {b.max.x, b.max.y, z}},
                {{b.min.x, b.min.y, z}, {x, b.max.y, b.max.z}},
                {{x, b.min.y, z}, b.max}};
    case Split::None:
        break;
    }
    return {};
}

class Builder
{
public:
    Builder(kqSpatialTree* tree, std::vector<kqNode*>& out) : _tree(tree), _out(out) {}

    // Writes the record for list and, depth first, those of its descendants. Nodes go to _out in
    // the same order, so each record covers one contiguous run: its own nodes first, then those of
    // its children. list is consumed as working storage. False means that a record could not be
    // appended.
    bool build(std::vector<kqNode*>& list, int32_t depth, Split parentKind)
    {
        // The record is appended before its children, so a first child is at index + 1. It is
        // filled in at the end, once the run's end is known.
        const int32_t index = _tree->size();
        if (_tree->append(kqSpatialTreeNode{}) != Core::kSuccess)
            return false;
        const int32_t nodeStart = int32_t(_out.size());

        Box box{};
        bool any = false;
        for (kqNode* node : list)
        {
            Box b;
            if (boxOf(node, b))
            {
                box = any ? unite(box, b) : b;
                any = true;
            }
        }
        // With no box in the list there is nothing to measure, so a large fixed box stands in.
        // This also gives an empty child list a valid root record.
        if (!any)
            box = {{-10000.0f, -10000.0f, -10000.0f}, {10000.0f, 10000.0f, 10000.0f}};
        const kqVec3f c{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f};

        // The split search over the centre and every box node's corners.
        float bestX = kNeverWins, bestY = kNeverWins;
        float xPos = c.x, yPos = c.y, zPos = c.z;
        auto tryPoint = [&](const kqVec3f& p) {
            // The x and y positions are searched independently. Every point costs two passes over
            // the list, and every boxed node adds two points, so the work grows with the square of
            // the list: 100 boxed nodes give 201 points and 402 passes.
            const float costX = cost(list, box, Split::X, p.x, 0.0f, 0.0f);
            if (costX < bestX)
            {
                bestX = costX;
                xPos = p.x;
            }
            const float costY = cost(list, box, Split::Y, 0.0f, p.y, 0.0f);
            if (costY < bestY)
            {
                bestY = costY;
                yPos = p.y;
                zPos = p.z;
            }
        };
        tryPoint(c);
        for (kqNode* node : list)
        {
            Box b;
            if (boxOf(node, b))
            {
                tryPoint(b.min);
                tryPoint(b.max);
            }
        }
        // The quad split is costed once, at the x of the best X point and the z of the point that
        // won the Y search.
        const float quad = cost(list, box, Split::Quad, xPos, 0.0f, zPos);
        // Raising the parent's axis above both alternatives keeps the same axis from being cut
        // twice running when costs are positive. Under an X parent with quad 3 and bestY 2, bestX
        // becomes 4.5, so neither quad nor X wins and Y is chosen.
        if (parentKind == Split::X)
            bestX = 1.5f * std::max(quad, bestY);
        else if (parentKind == Split::Y)
            bestY = 1.5f * std::max(quad, bestX);
        Split kind;
        if (quad < bestX && quad < bestY)
            kind = Split::Quad;
        else if (quad < bestY || bestX < bestY)
            kind = Split::X;
        else
            kind = Split::Y;

        std::vector<Box> boxes = childBoxes(box, kind, xPos, yPos, zPos);
        std::vector<std::vector<kqNode*>> lists(boxes.size());
        bool distributed = false;
        const float footprint = (box.max.x - box.min.x) * (box.max.z - box.min.z);
        // Splitting needs two nodes, a ground area of at least 16 (4 by 4, say) and remaining
        // depth. Otherwise nothing is distributed and the record owns its whole list.
        if (list.size() >= 2 && footprint >= 16.0f && depth < kMaxBuildDepth)
        {
            std::vector<bool> filled(boxes.size(), false);
            std::vector<Box> grown(boxes.size());
            std::vector<kqNode*> left;
            for (kqNode* node : list)
            {
                Box b;
                size_t i = 0;
                if (boxOf(node, b))
                    while (i < boxes.size() && !contains(boxes[i], b))
                        ++i;
                else
                    i = boxes.size();
                // Nodes that cross a border and nodes without a box wait for the second pass, when
                // the children have their real extents.
                if (i == boxes.size())
                {
                    left.push_back(node);
                    continue;
                }
                lists[i].push_back(node);
                grown[i] = filled[i] ? unite(grown[i], b) : b;
                filled[i] = true;
            }
            // Regions shrink to what they received before the growth test, so that growth is
            // measured against real contents. A region that received nothing keeps its full size.
            for (size_t i = 0; i < boxes.size(); ++i)
                if (filled[i])
                    boxes[i] = grown[i];
            list.clear();
            for (kqNode* node : left)
            {
                Box b;
                const int32_t i = boxOf(node, b) ? leastGrowth(boxes, b) : -1;
                if (i < 0)
                {
                    list.push_back(node);
                    continue;
                }
                lists[size_t(i)].push_back(node);
                // The first node to enter a still empty region replaces its box instead of
                // widening it, as that region was only a part of the split.
                boxes[size_t(i)] = filled[size_t(i)] ? unite(boxes[size_t(i)], b) : b;
                filled[size_t(i)] = true;
            }
            int32_t receivers = 0;
            for (const auto& l : lists)
                receivers += l.empty() ? 0 : 1;
            // If one child took everything, recursing would present the same list again. The nodes
            // go back to this record, which then owns them. A single receiver is fine when
            // something stayed behind, because the child's list is then shorter.
            if (list.empty() && receivers == 1)
                for (auto& l : lists)
                {
                    list.insert(list.end(), l.begin(), l.end());
                    l.clear();
                }
            else
                distributed = receivers > 0;
        }

        // Nodes without a box can sit in no child: the record keeps them with what it owns.
        int32_t owned = 0;
        // A single leftover stays with this record. Two or more leftovers beside real children are
        // moved out, each boxed one into a record of its own, so they can be culled separately.
        bool done = list.size() < 2 || !distributed;
        std::vector<kqNode*> rest;
        for (kqNode* node : list)
        {
            Box b;
            if (done || !boxOf(node, b))
            {
                _out.push_back(node);
                ++owned;
            }
            else
                rest.push_back(node);
        }

        int32_t previous = -1;
        auto child = [&](std::vector<kqNode*>& l) -> bool {
            // A sibling link is a relative step, known only when the next child starts: if the
            // previous child is record 1 and its subtree fills 1 to 4, the next is record 5 and
            // the link is 4. This must follow the previous child's build, which sets its own link
            // to 0; the last child keeps that 0 as the end mark.
            if (previous >= 0)
                (*_tree)[previous]._sibling = int16_t(clampEntries(_tree->size() - previous));
            previous = _tree->size();
            return build(l, depth + 1, kind);
        };
        for (auto& l : lists)
            if (!l.empty() && !child(l))
                return false;
        for (auto it = rest.rbegin(); it != rest.rend(); ++it)
        {
            // build empties and refills the list it is given, so each leftover gets a temporary
            // list of its own.
            std::vector<kqNode*> one{*it};
            if (!child(one))
                return false;
        }

        // Looked up by index only now, because the appends made for the children may have moved
        // the records.
        kqSpatialTreeNode& r = (*_tree)[index];
        r._min = box.min;
        r._max = box.max;
        r._sibling = 0;
        r._nodesOwned = int16_t(clampEntries(owned));
        r._nodeStart = int16_t(clampEntries(nodeStart));
        r._nodeEnd = int16_t(clampEntries(int32_t(_out.size())));
        r._nodeFlags = 0;
        return true;
    }

private:
    // The caller refuses trees past the limit before any record is used; this keeps the
    // stores defined meanwhile.
    static int32_t clampEntries(int32_t n) { return std::min(n, kqSpatialTreeMaxEntries); }

    // Estimates a split: each region contributes the summed area of its nodes times their count,
    // and the total is divided by the area of the whole box. Four boxes of area 10 in a whole of
    // 100 cost (20 * 2 + 20 * 2) / 100 = 0.8 when split evenly, but 40 * 4 / 100 = 1.6 when none
    // can be placed.
    static float cost(const std::vector<kqNode*>& list, const Box& box, Split kind, float x, float y, float z)
    {
        const kqVec3f c{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f};
        // X and Y cuts must lie less than 4 units from the centre, which rules out thin slices at
        // the edge of a large box.
        if ((kind == Split::X && std::abs(x - c.x) >= 4.0f) || (kind == Split::Y && std::abs(y - c.y) >= 4.0f))
            return kNeverWins;
        const float whole = area(box);
        if (!(whole > 0.0f))
            return kNeverWins;
        const std::vector<Box> boxes = childBoxes(box, kind, x, y, z);
        // The extra last slot collects nodes that fit no region and would stay with the parent, so
        // they are charged as well.
        std::vector<float> sums(boxes.size() + 1, 0.0f);
        std::vector<int32_t> counts(boxes.size() + 1, 0);
        const size_t parent = boxes.size();
        for (kqNode* node : list)
        {
            Box b;
            if (!boxOf(node, b))
                continue;
            size_t i = 0;
            while (i < boxes.size() && !contains(boxes[i], b))
                ++i;
            if (i == parent)
            {
                const int32_t g = leastGrowth(boxes, b);
                if (g >= 0)
                    i = size_t(g);
            }
            sums[i] += area(b);
            counts[i] += 1;
        }
        float total = 0.0f;
        for (size_t i = 0; i < sums.size(); ++i)
            total += sums[i] * float(counts[i]);
        return total / whole;
    }

    kqSpatialTree* _tree;
    std::vector<kqNode*>& _out;
};

bool boxWithin(const Box& outer, const kqSpatialTreeNode& r)
{
    return contains(outer, {r._min, r._max});
}

// Each record against its own children and owned nodes; the tree is well formed, so the
// sibling links lead through the children without any recursion.
class Checker
{
public:
    Checker(const kqSpatialTree* tree, const kqNodeList* children) : _tree(tree), _children(children) {}

    // Needs a tree already found well formed, since the links are followed without bounds checks.
    // Records may be visited in any order; only the count and the result carry over from one call
    // to the next.
    void visit(int32_t index)
    {
        const kqSpatialTreeNode& r = (*_tree)[index];
        const Box box{r._min, r._max};
        _childBoxes.clear();
        // A run longer than the owned part means that there are children, the first directly after
        // this record. With start 0, 2 owned and end 5, three nodes belong to descendants.
        if (r._nodeStart + r._nodesOwned != r._nodeEnd)
            for (int32_t c = index + 1;; c += (*_tree)[c]._sibling)
            {
                const kqSpatialTreeNode& cr = (*_tree)[c];
                if (!boxWithin(box, cr))
                    fail("Child doesn't fit inside parent... oops");
                if (cr._nodeStart < r._nodeStart || cr._nodeEnd > r._nodeEnd)
                    fail("Hmm parent doesn't contain some children");
                _childBoxes.push_back({cr._min, cr._max});
                if (cr._sibling == 0)
                    break;
            }
        for (int32_t i = r._nodeStart; i < r._nodeStart + r._nodesOwned; ++i)
        {
            // Counted before the box test so that boxless nodes are included; validateTree
            // compares the sum over all records with the child count.
            ++_visited;
            Box b;
            if (!boxOf((*_children)[i], b))
            {
                // The builder never hands a boxless node to a child, so in a tree it built they
                // are owned by record 0 alone.
                if (index != 0)
                    fail("All objects without bounds should be in the root node!");
                continue;
            }
            if (!contains(box, b))
                fail("Nodes owned should fit inside bounds");
            // An owned node that lies wholly inside a child's box should have gone down to that
            // child. One report per node is enough, hence the break.
            for (const Box& cb : _childBoxes)
                if (contains(cb, b))
                {
                    fail("Child should be able to fit parents node contained objects");
                    break;
                }
        }
    }

    void fail(const char* text)
    {
        Core::kqReportHandler::reportError("%s", text);
        // Checking goes on after a failure, so one validation reports every fault it meets.
        _ok = false;
    }

    int32_t _visited = 0;
    bool _ok = true;

private:
    const kqSpatialTree* _tree;
    const kqNodeList* _children;
    std::vector<Box> _childBoxes;
};

} // namespace

// The old tree is dropped first, so every false return leaves the node without a tree and the
// traversal walks its children one by one. On success the child list is reordered to match the
// runs, and indices held from before may name other children.
bool kqSpatialNode::rebuildTree()
{
    if (_spatialTree)
    {
        _spatialTree->release();
        _spatialTree = nullptr;
    }
    const int32_t childCount = getChildCount();
    if (childCount > kqSpatialTreeMaxEntries)
    {
        Core::kqReportHandler::reportError("spatial node: %d children are more than a tree can hold (%d); the node "
                                           "keeps no tree",
                                           childCount, kqSpatialTreeMaxEntries);
        return false;
    }
    std::vector<kqNode*> input;
    if (_childList)
        input.assign(_childList->begin(), _childList->end());
    std::vector<kqNode*> output;
    output.reserve(input.size());
    kqSpatialTree* tree = kqSpatialTree::instantiateFromPool(getMemoryPool());
    if (!tree || tree->setCapacity(32) != Core::kSuccess)
    {
        if (tree)
            tree->release();
        Core::kqReportHandler::reportError("spatial node: no memory for a tree over %d children", childCount);
        return false;
    }
    Builder builder(tree, output);
    // The size test must come before the tree is used, as the builder clamps values beyond the
    // limit instead of failing. The output count confirms that no child was lost or doubled.
    if (!builder.build(input, 0, Split::None) || tree->size() > kqSpatialTreeMaxEntries ||
        int32_t(output.size()) != childCount)
    {
        // The message reads the tree's size, so it has to come before the release.
        Core::kqReportHandler::reportError("spatial node: a tree over %d children needs %d records, more than the "
                                           "16-bit links hold (%d), or no memory; the node keeps no tree",
                                           childCount, tree->size(), kqSpatialTreeMaxEntries);
        tree->release();
        return false;
    }
    // The output is the same children in another order: the list keeps its references.
    for (int32_t i = 0; i < childCount; ++i)
        _childList->data()[i] = output[size_t(i)];
    Core::kqReportHandler::reportWarning("Created tree with %d nodes with %d children", tree->size(), childCount);
    // The node takes over the local reference, which is why this path has no release.
    _spatialTree = tree;
    return true;
}

bool kqSpatialNode::validateTree()
{
    char why[256];
    // This must come first: the checker follows links and indexes children without testing them.
    if (!kqSpatialTreeIsWellFormed(_spatialTree, getChildCount(), why, int32_t(sizeof why)))
    {
        Core::kqReportHandler::reportError("spatial node: its tree is broken: %s", why);
        return false;
    }
    Checker checker(_spatialTree, _childList);
    for (int32_t i = 0; i < _spatialTree->size(); ++i)
        checker.visit(i);
    if (checker._visited != getChildCount())
        checker.fail("missed some!");
    return checker._ok;
}

void kqSpatialNode::finishRead()
{
    kqGroup::finishRead();
    // A node stored without a tree stays without one; reading does not create it.
    if (!_spatialTree)
        return;
    // Walks follow the stored links and runs unchecked: a tree that does not fit the children
    // read with it is built again.
    char why[256];
    if (kqSpatialTreeIsWellFormed(_spatialTree, getChildCount(), why, int32_t(sizeof why)))
        return;
    Core::kqReportHandler::reportError("spatial node: the stored tree does not fit its %d children (%s); it is "
                                       "built again",
                                       getChildCount(), why);
    // The result is not needed: if the rebuild fails it has reported the reason and left no tree,
    // which the traversal accepts.
    rebuildTree();
}

bool kqSpatialNode::insertChild(int32_t index, kqNode* child)
{
    if (!kqGroup::insertChild(index, child))
        return false;
    // Only a node that already has a tree keeps one up to date. The rebuild may move the new child
    // away from index. True reports the insertion, even if the rebuild failed; the tree is then
    // null, and later edits do not bring it back until rebuildTree is called.
    if (_spatialTree)
        rebuildTree();
    return true;
}

kqSmartPointer<kqNode> kqSpatialNode::removeChild(int32_t index)
{
    const int32_t before = getChildCount();
    kqSmartPointer<kqNode> old = kqGroup::removeChild(index);
    // The count shows whether a slot really went away, whatever pointer came back. old holds the
    // removed child until the rebuild is over.
    if (_spatialTree && getChildCount() != before)
        rebuildTree();
    return old;
}

kqSmartPointer<kqNode> kqSpatialNode::replaceChild(int32_t index, kqNode* child)
{
    kqSmartPointer<kqNode> old = kqGroup::replaceChild(index, child);
    // The new child takes the same slot, so runs and links still fit; only a different bound
    // object can make the stored boxes stale. Bounds are compared by pointer, so a separate bound
    // of equal size also causes a rebuild.
    if (_spatialTree && old.get() && old->_bound != child->_bound)
        rebuildTree();
    return old;
}

} // namespace Vyx::Sg
