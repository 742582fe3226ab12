/*
 * Checks that a flat array of spatial-tree records can be walked, and culls such a tree against a
 * frustum. Both walks use the same links: a record's first child is the record right after it, and
 * a sibling is a relative step, with 0 ending the chain. A record covers a run of child indexes,
 * its owned entries first and its children's runs after them. The cull relies on this layout
 * without checking it again, so the check has to pass first. Neither walk changes the tree.
 */
#include "engine/sg/spatial/kqSpatialTree.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/sg/common/kqClipTest.h"

namespace Vyx::Sg
{

bool kqSpatialFault(char* why, int32_t whySize, const char* format, ...)
{
    if (why && whySize > 0)
    {
        va_list args;
        va_start(args, format);
        // Text longer than whySize - 1 characters is cut, and the result still ends in a null.
        std::vsnprintf(why, size_t(whySize), format, args);
        va_end(args);
    }
    return false;
}

bool kqSpatialTreeIsWellFormed(const kqSpatialTree* tree, int32_t childCount, char* why, int32_t whySize)
{
    if (!tree)
        return kqSpatialFault(why, whySize, "no tree");
    const int32_t count = tree->size();
    if (count < 1)
        return kqSpatialFault(why, whySize, "no records");
    // A negative childCount gets past this line but not past enter(), which refuses a run that
    // ends before it starts.
    if (count > kqSpatialTreeMaxEntries || childCount > kqSpatialTreeMaxEntries)
        return kqSpatialFault(why, whySize, "%d records over %d children: more than the 16-bit fields hold (%d)", count,
                     childCount, kqSpatialTreeMaxEntries);
    const kqSpatialTreeNode* records = tree->data();

    // A record's run must start where its parent's cursor is and end inside the parent's run.
    auto enter = [&](int32_t rec, int32_t start, int32_t end) -> bool {
        const kqSpatialTreeNode& r = records[rec];
        if (r._nodeStart != start)
            return kqSpatialFault(why, whySize, "record %d: run starts at %d, not at %d", rec, r._nodeStart, start);
        if (r._nodeEnd < r._nodeStart || r._nodeEnd > end)
            return kqSpatialFault(why, whySize, "record %d: run %d..%d is outside %d..%d", rec, r._nodeStart, r._nodeEnd,
                         start, end);
        if (r._nodesOwned < 0 || r._nodesOwned > r._nodeEnd - r._nodeStart)
            return kqSpatialFault(why, whySize, "record %d: %d owned entries in a run of %d", rec, r._nodesOwned,
                         r._nodeEnd - r._nodeStart);
        return true;
    };

    const kqSpatialTreeNode& root = records[0];
    if (root._nodeEnd != childCount)
        return kqSpatialFault(why, whySize, "record 0: run ends at %d, not at the child count %d", root._nodeEnd, childCount);
    // The cull takes a non-zero link as a step to another record, and the root has no parent whose
    // run could hold one.
    if (root._sibling != 0)
        return kqSpatialFault(why, whySize, "record 0: the root has a sibling link (%d)", root._sibling);
    if (!enter(0, 0, childCount))
        return false;

    struct Frame
    {
        int32_t rec;
        int32_t child; // the child being walked, -1 before the first
        int32_t pos;   // where the next child's run must start
    };
    std::vector<Frame> stack;
    stack.push_back({0, -1, root._nodeStart + root._nodesOwned});
    int32_t done = -1; // the record after a finished subtree, handed to its parent
    // Example: record 0 has run 0..10 and owns 2; record 1 has run 2..6 and sibling 1; record 2
    // has run 6..10 and sibling 0; both own their whole runs. Record 1 finishes with done = 2,
    // which its link 1 + 1 matches. Record 2 finishes with done = 3, which record 0 passes on and
    // which equals the count.
    while (!stack.empty())
    {
        Frame& top = stack.back();
        const kqSpatialTreeNode& r = records[top.rec];
        int32_t next = -1;
        if (done < 0)
        {
            // Owned entries that fill the run mean a leaf. The cull decides by the same comparison
            // whether to descend.
            if (top.pos == r._nodeEnd)
            {
                done = top.rec + 1; // no children: the subtree is this record alone
                stack.pop_back();
                continue;
            }
            next = top.rec + 1;
            if (next >= count)
                return kqSpatialFault(why, whySize, "record %d: its first child would be record %d, past the %d records",
                             top.rec, next, count);
        }
        else
        {
            const kqSpatialTreeNode& c = records[top.child];
            top.pos = c._nodeEnd;
            if (c._sibling == 0)
            {
                if (top.pos != r._nodeEnd)
                    return kqSpatialFault(why, whySize, "record %d: its children's runs end at %d, not at its run's end %d",
                                 top.rec, top.pos, r._nodeEnd);
                stack.pop_back(); // done stays: this subtree ends where its last child's does
                continue;
            }
            // done is at least top.child + 1, so a backward link cannot match and the walk visits
            // ever higher records, which makes it end.
            if (top.child + c._sibling != done)
                return kqSpatialFault(why, whySize, "record %d: sibling link %d lands on record %d, not after its subtree (%d)",
                             top.child, c._sibling, top.child + c._sibling, done);
            if (done >= count)
                return kqSpatialFault(why, whySize, "record %d: sibling link %d lands past the %d records", top.child,
                             c._sibling, count);
            if (top.pos == r._nodeEnd)
                return kqSpatialFault(why, whySize, "record %d: a sibling follows the end of its parent's run", top.child);
            next = done;
            done = -1;
        }
        if (!enter(next, top.pos, r._nodeEnd))
            return false;
        top.child = next;
        const kqSpatialTreeNode& n = records[next];
        // The push may move the stack's storage and leave top dangling, so top.child is set before
        // it.
        stack.push_back({next, -1, n._nodeStart + n._nodesOwned});
    }
    // Records left over after the root's subtree would never be visited by a walk.
    if (done != count)
        return kqSpatialFault(why, whySize, "the tree reaches %d of its %d records", done, count);
    return true;
}

kqSpatialCullResult kqSpatialTreeCull(const kqSpatialTree* tree, const Math::kqMatrix44f& m, uint32_t requiredFlags,
                                      int32_t* slots, int32_t slotCount, std::vector<int32_t>& pending)
{
    kqSpatialCullResult out{0, slotCount};
    if (!tree || tree->size() < 1 || !slots)
        return out;
    const kqSpatialTreeNode* records = tree->data();
    const int32_t count = tree->size();
    // Clearing keeps the vector's capacity, so a caller that passes the same one again saves
    // allocations.
    pending.clear();
    int32_t current = 0;
    for (;;)
    {
        const kqSpatialTreeNode& t = records[current];
        int32_t next = t._sibling;
        // All the required bits must be set. Otherwise next is still the sibling link, and the
        // whole subtree is skipped.
        if ((t._nodeFlags & requiredFlags) == requiredFlags)
        {
            const kqClipResult clip = kqClassifyBox(t._min, t._max, m);
            if (clip == kClipInside || clip == kClipInsideGuard)
            {
                // The run includes the descendants' entries, so the walk does not go below this
                // record. Filling downwards leaves these indexes in reverse order.
                for (int32_t i = t._nodeStart; i < t._nodeEnd && out.back > out.front; ++i)
                    slots[--out.back] = i;
            }
            else if (clip == kClipIntersects)
            {
                const int32_t end = t._nodeStart + t._nodesOwned;
                // The sibling is stored as an absolute index because current will have moved on
                // when it is popped. Nothing is stored for a last sibling, so a pop goes straight
                // to the nearest ancestor level with work left.
                if (end != t._nodeEnd)
                {
                    if (next != 0)
                        pending.push_back(current + next);
                    next = 1;
                }
                // Only the owned entries are written here; the children's runs are decided by
                // their own records. Indexes stay below 32767, so the flag bit never overlaps
                // them: child 5 is stored as 0x40000005.
                for (int32_t i = t._nodeStart; i < end && out.front < out.back; ++i)
                    slots[out.front++] = i | kqSpatialCullTestFlag;
            }
        }
        if (next != 0)
            current += next;
        else if (!pending.empty())
        {
            current = pending.back();
            pending.pop_back();
        }
        else
            break;
        if (current <= 0 || current >= count)
            break; // only a tree that was never checked can lead here
    }
    return out;
}

} // namespace Vyx::Sg
