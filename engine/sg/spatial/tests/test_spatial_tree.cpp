// The spatial node's tree: what a rebuild makes of the children, the checks that answer for
// it, and stored trees that do not fit the children read with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/common/kqClipTest.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/nodes/tests/support_sg_test.h"
#include "engine/sg/spatial/kqSpatialTree.h"

using namespace Vyx;
using namespace Vyx::Sg;
namespace TestFiles = Vyx::Attrs::TestFiles;

namespace
{

// Helpers for the fixtures below.
struct Make
{
    // A leaf group with a box of half-size h around (x, y, z); null h gives no bound.
    static kqGroup* leaf(float x, float y, float z, float h)
    {
        // The caller gets the creating reference and has to release it; spatial() does that for
        // the leaves passed to it.
        kqGroup* g = kqGroup::instantiateFromPool(nullptr);
        // A NaN h also fails this test, so it gives no bound either.
        if (h > 0.0f)
        {
            Math::kqAABox* box = Math::kqAABox::instantiateFromPool(nullptr);
            box->_min = {x - h, y - h, z - h};
            box->_max = {x + h, y + h, z + h};
            // The raw assignment hands the box's creating reference to the group, which is why the
            // box is not released here.
            g->_bound = box;
        }
        return g;
    }
    // A spatial node over the leaves, its tree built.
    static kqSpatialNode* spatial(const std::vector<kqGroup*>& leaves)
    {
        kqSpatialNode* s = kqSpatialNode::instantiateFromPool(nullptr);
        for (kqGroup* g : leaves)
        {
            // The node takes its own reference while the child is appended, so the release below
            // leaves the leaf alive for as long as the node keeps it.
            EXPECT_GE(s->appendChild(g), 1);
            g->release();
        }
        // Goes out of scope on return, before a test opens a log of its own, so counts taken later
        // start from zero.
        TestFiles::ReportLog quiet;
        EXPECT_TRUE(s->rebuildTree());
        return s;
    }
    // Boxes of half-size 1 on an n x n grid in x and z, spacing d.
    static std::vector<kqGroup*> grid(int n, float d)
    {
        std::vector<kqGroup*> out;
        // Box (i, k) lands at index i * n + k. For grid(8, 10) the centres run from 0 to 70 on
        // both axes, 64 boxes in all.
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                out.push_back(leaf(float(i) * d, 0.0f, float(k) * d, 1.0f));
        return out;
    }
    static std::vector<kqNode*> children(const kqGroup* g)
    {
        std::vector<kqNode*> out;
        for (int32_t i = 0; i < g->getChildCount(); ++i)
            out.push_back(g->getChild(i));
        // Sorted by address, because a rebuild may reorder the children and the tests compare only
        // which ones are there. The pointers are borrowed, not referenced.
        std::sort(out.begin(), out.end());
        return out;
    }
    static bool wellFormed(const kqSpatialNode* s)
    {
        // Only the records and the child count go in, so this says nothing about whether boxes
        // fit; validateTree also looks at the bounds.
        return kqSpatialTreeIsWellFormed(s->_spatialTree, s->getChildCount());
    }
};

class SpatialTree : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::SgNodeTest>, protected Make
{
};

// What is read stays in the reader's directory until the test's end.
class SpatialTreeFiles : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::RegisteredSgTest>, protected Make
{
protected:
    void TearDown() override
    {
        // Must come before the base TearDown, or the objects read would still be held while that
        // runs.
        TestFiles::releaseRead();
        NoBlockLeft::TearDown();
    }
};

TEST_F(SpatialTree, EachRecordKindHasOneSharedField)
{
    // The second pass repeats the checks when both fields surely exist, so a getter that
    // registered again would show up here.
    for (int pass = 0; pass < 2; ++pass)
    {
        Core::kqMetaField* record = kqSpatialTreeNodeMetaField::getGenericMetaFieldSafe();
        Core::kqMetaField* array = kqSpatialTreeNodeArrayMetaField::getGenericMetaFieldSafe();
        ASSERT_NE(record, nullptr);
        ASSERT_NE(array, nullptr);
        EXPECT_NE(record, array);
        EXPECT_EQ(kqSpatialTreeNodeMetaField::getGenericMetaFieldSafe(), record) << "registered once";
        EXPECT_EQ(array->getGenericMetaField(), array);
        EXPECT_EQ(record->getGenericMetaField(), record);
        EXPECT_GE(record->_internalIndex, 0);
        EXPECT_NE(record->_internalIndex, array->_internalIndex);
    }
}

TEST_F(SpatialTree, OneChildMakesOneRecordOwningIt)
{
    kqSpatialNode* s = spatial({leaf(1, 2, 3, 1)});
    ASSERT_NE(s->_spatialTree, nullptr);
    ASSERT_EQ(s->_spatialTree->size(), 1);
    const kqSpatialTreeNode& r = (*s->_spatialTree)[0];
    // Owning 1 of the run [0, 1) leaves nothing for child records, so this record is a leaf. A
    // sibling of 0 means there is none.
    EXPECT_EQ(r._nodesOwned, 1);
    EXPECT_EQ(r._nodeStart, 0);
    EXPECT_EQ(r._nodeEnd, 1);
    EXPECT_EQ(r._sibling, 0);
    EXPECT_EQ(r._nodeFlags, 0u);
    // The leaf is centred at (1, 2, 3) with half-size 1: 1 - 1 = 0 for the lowest x and 3 + 1 = 4
    // for the highest z.
    EXPECT_FLOAT_EQ(r._min.x, 0.0f);
    EXPECT_FLOAT_EQ(r._max.z, 4.0f);
    s->release();
}

TEST_F(SpatialTree, OneRecordTables)
{
    struct Case
    {
        const char* what;
        std::function<std::vector<kqGroup*>()> make;
        float rootMin;
    } cases[] = {
        {"children without bounds stay with a root of +-10000",
         [] { return std::vector<kqGroup*>{leaf(0, 0, 0, 0), leaf(0, 0, 0, 0), leaf(0, 0, 0, 0)}; }, -10000.0f},
        // 40 boxes over a 3 x 3 footprint, below 16 square units.
        {"a small footprint is never split",
         [] {
             std::vector<kqGroup*> out;
             // x centres run from 0 to 0.9, so the lowest x is 0 - 0.5 = -0.5, the expected
             // rootMin. Height climbs to 195 at i = 39 and still must not cause a split, as only x
             // and z count.
             for (int i = 0; i < 40; ++i)
                 out.push_back(leaf(float(i % 4) * 0.3f, float(i) * 5.0f, float(i / 10) * 0.3f, 0.5f));
             return out;
         },
         -0.5f},
    };
    for (const Case& c : cases)
    {
        // Leaves are made inside the loop, since spatial() uses up their creating references and
        // they end with the node.
        std::vector<kqGroup*> leaves = c.make();
        const int32_t n = int32_t(leaves.size());
        kqSpatialNode* s = spatial(leaves);
        ASSERT_NE(s->_spatialTree, nullptr) << c.what;
        ASSERT_EQ(s->_spatialTree->size(), 1) << c.what;
        EXPECT_EQ((*s->_spatialTree)[0]._nodesOwned, n) << c.what;
        EXPECT_FLOAT_EQ((*s->_spatialTree)[0]._min.x, c.rootMin) << c.what;
        EXPECT_TRUE(s->validateTree()) << c.what;
        s->release();
    }
}

TEST_F(SpatialTree, SpreadChildrenSplitIntoRunsOverTheSameNodes)
{
    std::vector<kqGroup*> leaves = grid(8, 10.0f);
    leaves.push_back(leaf(0, 0, 0, 0)); // no bound: the root keeps it
    // Spans -5 to 75 in x and z, across the middle of the grid, so a split on either axis cuts
    // through it.
    leaves.push_back(leaf(35, 0, 35, 40)); // fits no quarter
    // Copied before the build, as the rebuild reorders the node's children. The pointers stay
    // valid because the node holds each leaf.
    std::vector<kqNode*> before(leaves.begin(), leaves.end());
    std::sort(before.begin(), before.end());
    kqSpatialNode* s = spatial(leaves);
    ASSERT_NE(s->_spatialTree, nullptr);
    EXPECT_GT(s->_spatialTree->size(), 8);
    EXPECT_EQ(children(s), before) << "the same children, in the tree's order";
    EXPECT_TRUE(wellFormed(s));
    // Opened after the build, so the zero lines expected below concern validateTree alone.
    TestFiles::ReportLog log;
    EXPECT_TRUE(s->validateTree());
    EXPECT_EQ(log.lines().size(), 0u);
    const kqSpatialTreeNode& root = (*s->_spatialTree)[0];
    // There are 64 + 2 = 66 children: the root has to keep at least one of them, yet not all, or
    // nothing was split.
    EXPECT_GE(root._nodesOwned, 1);
    EXPECT_LT(root._nodesOwned, 66);
    s->release();
}

TEST_F(SpatialTree, EditsRebuildTheTreeOnlyWhenThereIsOne)
{
    kqSpatialNode* plain = kqSpatialNode::instantiateFromPool(nullptr);
    kqGroup* a = leaf(0, 0, 0, 1);
    EXPECT_TRUE(plain->insertChild(0, a));
    EXPECT_EQ(plain->_spatialTree, nullptr) << "no tree until the first rebuild";
    // The insertion took its own reference, so dropping the creating one leaves the node as the
    // sole holder.
    a->release();
    plain->release();

    kqSpatialNode* s = spatial(grid(4, 10.0f));
    TestFiles::ReportLog log;
    kqGroup* b = leaf(50, 0, 50, 1);
    EXPECT_TRUE(s->insertChild(2, b));
    // These counts add up over the test: 1 after the insertion, still 1 after refusals and the
    // same bound, then 2 and 3 for the later edits.
    EXPECT_EQ(log.count("Created tree"), 1);
    EXPECT_EQ(s->getChildCount(), 17);
    EXPECT_TRUE(wellFormed(s));
    EXPECT_FALSE(s->insertChild(99, b)) << "a refused insertion builds nothing";
    // An index out of range returns a null pointer instead of a child and must leave the tree
    // alone.
    EXPECT_EQ(s->removeChild(99).get(), nullptr);
    EXPECT_EQ(log.count("Created tree"), 1);
    // The same bound object: nothing to rebuild. Another: rebuilt.
    kqGroup* same = kqGroup::instantiateFromPool(nullptr);
    same->_bound = b->_bound;
    // Two groups now point at one box and each lets go of it at its end, so the second pointer
    // needs a reference of its own.
    b->_bound->addRef();
    // Searched for by pointer, because the rebuild after the insertion may have moved b away from
    // index 2.
    const int32_t at = int32_t(std::find(s->_childList->begin(), s->_childList->end(), b) - s->_childList->begin());
    EXPECT_EQ(s->replaceChild(at, same).get(), b);
    EXPECT_EQ(log.count("Created tree"), 1);
    kqGroup* other = leaf(-30, 0, 0, 1);
    // The index found above still holds, as replacing b with a group of the same bound rebuilt
    // nothing and so moved no child.
    EXPECT_EQ(s->replaceChild(at, other).get(), same);
    EXPECT_EQ(log.count("Created tree"), 2);
    EXPECT_NE(s->removeChild(0).get(), nullptr);
    EXPECT_EQ(log.count("Created tree"), 3);
    // 16 from the grid, one inserted, two replaced in place and one removed leave 16.
    EXPECT_EQ(s->getChildCount(), 16);
    EXPECT_TRUE(wellFormed(s));
    b->release();
    same->release();
    other->release();
    s->release();
}

// A record with children (the first after the root that has any), and its first child.
int32_t parentRecord(const kqSpatialTree* t)
{
    // Children a record does not own itself belong to records below it. Start 4, owned 0, end 9
    // stops short of the end and has child records; start 0, owned 1, end 1 has none. The first
    // child record follows directly, at i + 1.
    for (int32_t i = 1; i < t->size(); ++i)
        if ((*t)[i]._nodeStart + (*t)[i]._nodesOwned != (*t)[i]._nodeEnd)
            return i;
    // 0 is the root, so callers that need a lower record assert a result above 0 first.
    return 0;
}
int32_t withSibling(const kqSpatialTree* t)
{
    for (int32_t i = 1; i < t->size(); ++i)
        if ((*t)[i]._sibling != 0)
            return i;
    // Not a valid index; the tests assert a result above 0 before a spoiler writes through it.
    return -1;
}

TEST_F(SpatialTree, ValidateTreeAnswersFalseWithWhatIsWrong)
{
    struct Case
    {
        const char* report;
        std::function<void(kqSpatialTree*)> spoil;
    } cases[] = {
        {"Child doesn't fit inside parent", [](kqSpatialTree* t) { (*t)[parentRecord(t) + 1]._max.x += 1000.0f; }},
        {"Nodes owned should fit inside bounds",
         [](kqSpatialTree* t) {
             // Records below another come after it, so searching from the end finds an owner with
             // no further owner beneath. Shrinking its box to a point then leaves its own children
             // outside.
             for (int32_t i = t->size() - 1; i >= 0; --i)
                 if ((*t)[i]._nodesOwned > 0)
                 {
                     (*t)[i]._max = (*t)[i]._min;
                     return;
                 }
         }},
        {"its tree is broken", [](kqSpatialTree* t) { (*t)[withSibling(t)]._sibling += 1; }},
        {"its tree is broken", [](kqSpatialTree* t) { (*t)[0]._nodeEnd -= 1; }},
    };
    for (const Case& c : cases)
    {
        // A spoiler edits the records in place, so each case needs a tree of its own.
        kqSpatialNode* s = spatial(grid(6, 10.0f));
        // The spoilers index the table with these two results unchecked; this proves that the grid
        // yields usable ones.
        ASSERT_GT(parentRecord(s->_spatialTree), 0);
        ASSERT_GT(withSibling(s->_spatialTree), 0);
        c.spoil(s->_spatialTree);
        TestFiles::ReportLog log;
        EXPECT_FALSE(s->validateTree()) << c.report;
        // At least one, not exactly one, as a single changed record may fail more than one
        // comparison.
        EXPECT_GE(log.count(c.report), 1) << c.report;
        s->release();
    }
    kqSpatialNode* none = kqSpatialNode::instantiateFromPool(nullptr);
    TestFiles::ReportLog log;
    EXPECT_FALSE(none->validateTree()) << "no tree is no valid tree";
    none->release();
}

TEST_F(SpatialTreeFiles, StoredTreesAreKeptWhenTheyFitAndBuiltAgainWhenNot)
{
    struct Case
    {
        const char* what;
        std::function<void(kqSpatialTree*)> spoil;
    } cases[] = {
        {"intact", nullptr},
        {"sibling backward", [](kqSpatialTree* t) { (*t)[withSibling(t)]._sibling = -1; }},
        {"sibling past the records", [](kqSpatialTree* t) { (*t)[withSibling(t)]._sibling = 30000; }},
        {"root run past the children", [](kqSpatialTree* t) { (*t)[0]._nodeEnd = 40; }},
        {"child run past its parent", [](kqSpatialTree* t) { (*t)[t->size() - 1]._nodeEnd += 1; }},
        {"negative owned count", [](kqSpatialTree* t) { (*t)[0]._nodesOwned = -5; }},
        {"root with a sibling", [](kqSpatialTree* t) { (*t)[0]._sibling = 1; }},
        {"records cut short", [](kqSpatialTree* t) { t->setCount(2); }},
        {"no records", [](kqSpatialTree* t) { t->setCount(0); }},
    };
    // A 6 x 6 grid has 36 children, so a root run ending at 40 reaches past them. The intact case
    // has a null function and proves that a good tree is kept without a report.
    for (const Case& c : cases)
    {
        kqSpatialNode* s = spatial(grid(6, 10.0f));
        s->setName("top");
        ASSERT_GT(withSibling(s->_spatialTree), 0);
        // Read before spoiling, since two cases change the record count. A tree built again after
        // reading must come back to this number.
        const int32_t records = s->_spatialTree->size();
        if (c.spoil)
            c.spoil(s->_spatialTree);
        // Shows that each spoiler really breaks the records; otherwise the case would pass without
        // testing anything.
        ASSERT_EQ(wellFormed(s), c.spoil == nullptr) << c.what;
        const std::vector<uint8_t> bytes = TestFiles::writeObjects({{"top", s}});
        ASSERT_FALSE(bytes.empty()) << c.what;
        s->release();

        TestFiles::ReportLog log;
        kqSpatialNode* back = TestFiles::readFirst<kqSpatialNode>(bytes);
        ASSERT_NE(back, nullptr) << c.what;
        // Exactly one report for a tree that is thrown away, none for one that is kept.
        EXPECT_EQ(log.count("does not fit"), c.spoil ? 1 : 0) << c.what;
        ASSERT_NE(back->_spatialTree, nullptr) << c.what;
        EXPECT_EQ(back->_spatialTree->size(), records) << c.what;
        EXPECT_EQ(back->getChildCount(), 36) << c.what;
        EXPECT_TRUE(wellFormed(back)) << c.what;
        EXPECT_TRUE(back->validateTree()) << c.what;
        back->release();
    }
}

// Boxes a file may hold: nested to great depth, enormous, not a number, inside out. The build
// ends, and its records are a well-formed tree over the same children.
TEST_F(SpatialTree, OddBoxesStillBuildAWellFormedTree)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<kqGroup*> leaves;
    // 58 cubes share a corner at the origin, with sides 4, 8, 16 and so on up to 2^59. Each has
    // half the side of the next, so the build could go one level deeper for each of them.
    for (int k = 2; k < 60; ++k)
    {
        kqGroup* g = leaf(0, 0, 0, 1);
        // The cast holds because leaf() makes a kqAABox for any positive h.
        auto* box = static_cast<Math::kqAABox*>(g->_bound);
        box->_min = {0, 0, 0};
        box->_max = {std::ldexp(1.0f, k), std::ldexp(1.0f, k), std::ldexp(1.0f, k)};
        leaves.push_back(g);
    }
    // Sides of 2e37 still fit a float, but the product of two of them overflows to infinity.
    leaves.push_back(leaf(0, 0, 0, 1e37f));
    // NaN plus or minus 1 stays NaN, and ordered comparisons with it are false, whichever way
    // round they are written.
    leaves.push_back(leaf(nan, 0, 0, 1));
    kqGroup* inside = leaf(30, 0, 30, 1);
    // After the swap the lowest x is 31 and the highest 29.
    std::swap(static_cast<Math::kqAABox*>(inside->_bound)->_min, static_cast<Math::kqAABox*>(inside->_bound)->_max);
    leaves.push_back(inside);
    leaves.push_back(leaf(500, 0, 500, 1));
    std::vector<kqNode*> before(leaves.begin(), leaves.end());
    std::sort(before.begin(), before.end());
    kqSpatialNode* s = spatial(leaves);
    ASSERT_NE(s->_spatialTree, nullptr);
    EXPECT_TRUE(wellFormed(s));
    // No child may be lost or doubled, however odd its box. The fit of the boxes is not asserted
    // here, only the records and the set of children.
    EXPECT_EQ(children(s), before);
    s->release();
}

// A chain as deep as the records allow, as a file may hold: checked without recursion.
TEST_F(SpatialTree, ADeepChainIsCheckedWhole)
{
    constexpr int32_t n = kqSpatialTreeMaxEntries;
    // One leaf is enough to make the node own a tree, which is then emptied and filled by hand.
    kqSpatialNode* s = spatial({leaf(0, 0, 0, 1)});
    {
        TestFiles::ReportLog quiet;
        s->removeAllChildren();
    }
    kqSpatialTree* t = s->_spatialTree;
    ASSERT_EQ(t->setCount(n), Core::kSuccess);
    for (int32_t i = 0; i < n; ++i)
    {
        // Half-sizes fall from n to 1, so each box lies inside the one before it. Record i owns
        // child i and covers [i, n); the rest, [i + 1, n), belongs to record i + 1, and the last
        // record has no child.
        const float h = float(n - i);
        kqGroup* g = leaf(0, 0, 0, h);
        // Calls the base class on purpose: the spatial node's own insertion would rebuild the tree
        // and replace the records being written.
        ASSERT_TRUE(s->kqGroup::insertChild(i, g));
        g->release();
        (*t)[i] = kqSpatialTreeNode{{-h, -h, -h}, 0, 1, {h, h, h}, int16_t(i), int16_t(n), 0};
    }
    EXPECT_TRUE(wellFormed(s));
    EXPECT_TRUE(s->validateTree());
    s->release();
}

// Clip space over world x and z in 0 .. 40, y in -20 .. 20 (row vectors).
constexpr Math::kqMatrix44f kView{{0.05f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 0.05f, 0, -1, 0, -1, 1}};

TEST_F(SpatialTree, TheCullWalkSortsTheChildrenByTheFrustum)
{
    kqSpatialNode* s = spatial(grid(8, 10.0f));
    const int32_t n = s->getChildCount();
    // -1 marks slots the walk has not written; the gap between front and back may keep it.
    std::vector<int32_t> slots(size_t(n), -1);
    std::vector<int32_t> pending;
    // The walk fills slots from both ends: children that still need their own test from index 0 up
    // to front, those known to be inside from back up to n. A flag mask of 0 demands nothing of
    // the records.
    const kqSpatialCullResult r = kqSpatialTreeCull(s->_spatialTree, kView, 0, slots.data(), n, pending);
    ASSERT_LE(r.front, r.back);
    std::vector<int32_t> seen(size_t(n), 0);
    for (int32_t i = 0; i < r.front; ++i)
    {
        // The flag is a bit added to the child index, so it has to be masked off before the value
        // is used as an index.
        EXPECT_TRUE(slots[size_t(i)] & kqSpatialCullTestFlag);
        seen[size_t(slots[size_t(i)] & ~kqSpatialCullTestFlag)] += 1;
    }
    for (int32_t i = r.back; i < n; ++i)
    {
        const auto* box = static_cast<const Math::kqAABox*>(s->getChild(slots[size_t(i)])->_bound);
        EXPECT_EQ(kqClassifyBox(box->_min, box->_max, kView) & 2, 2) << "only what is inside goes to the back";
        seen[size_t(slots[size_t(i)])] += 1;
    }
    int32_t visible = 0, written = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const auto* box = static_cast<const Math::kqAABox*>(s->getChild(i)->_bound);
        // Testing the low side is enough, as no box lies wholly below 0. Centres 0 to 40 pass (the
        // last has a minimum of 39), centre 50 has 49 and fails: 5 x 5 = 25 children.
        const bool inView = box->_min.x <= 40 && box->_min.z <= 40;
        visible += inView;
        written += seen[size_t(i)];
        // Two overlapping runs in the tree would write a child twice.
        EXPECT_LE(seen[size_t(i)], 1) << "child " << i << " once at most";
        if (inView)
        {
            EXPECT_EQ(seen[size_t(i)], 1) << "child " << i << " in view";
        }
    }
    EXPECT_EQ(visible, 25);
    EXPECT_LT(written, n) << "whole runs are left out";
    // Records are built with flags of 0, so demanding bit 1 drops the tree at its root. Front 0
    // and back n mean that both ends are empty.
    const kqSpatialCullResult none = kqSpatialTreeCull(s->_spatialTree, kView, 1, slots.data(), n, pending);
    EXPECT_EQ(none.front, 0) << "records lacking a required flag are skipped";
    EXPECT_EQ(none.back, n);
    s->release();
}

// 150 nested records, each with a sibling left pending: more than a fixed 100-entry stack holds.
TEST_F(SpatialTree, TheCullWalkKeepsEveryPendingSibling)
{
    constexpr int32_t levels = 150;
    kqSpatialTree* t = kqSpatialTree::instantiateFromPool(nullptr);
    // 150 nested records and 149 leaves beside them, 299 in all.
    ASSERT_EQ(t->setCount(2 * levels - 1), Core::kSuccess);
    // Reaches past the identity clip volume on all sides, so it is neither outside nor wholly
    // inside and the walk has to go down to every record.
    const kqSpatialTreeNode box{{-2, -2, -2}, 0, 0, {2, 2, 2}, 0, 0, 0};
    // A_k (record k) holds A_k+1 and the leaf B_k (record 2 levels - 2 - k), which owns child
    // levels - 1 - k; the innermost A owns child 0.
    for (int32_t k = 0; k < levels; ++k)
    {
        kqSpatialTreeNode a = box;
        a._nodeEnd = int16_t(levels - k);
        a._nodesOwned = int16_t(k == levels - 1 ? 1 : 0);
        // Siblings are offsets from the record itself. For k = 1 this is 298 - 1 = 297, leading to
        // record 298, which is B_0. The root must have none, or the tree is not well formed.
        if (k > 0)
            a._sibling = int16_t((2 * levels - 1 - k) - k);
        (*t)[k] = a;
        // The innermost record owns its child directly and has no leaf beside it.
        if (k < levels - 1)
        {
            kqSpatialTreeNode b = box;
            b._nodeStart = int16_t(levels - 1 - k);
            b._nodeEnd = int16_t(levels - k);
            b._nodesOwned = 1;
            (*t)[2 * levels - 2 - k] = b;
        }
    }
    // Checks the hand-made table first, so a mistake in it is not taken for a fault of the walk.
    ASSERT_TRUE(kqSpatialTreeIsWellFormed(t, levels));
    std::vector<int32_t> slots(levels, -1);
    std::vector<int32_t> pending;
    const kqSpatialCullResult r =
        kqSpatialTreeCull(t, Math::kqMatrix44fIdentity, 0, slots.data(), levels, pending);
    // Each box crosses the clip volume, so all children need their own test and end up at the
    // front.
    EXPECT_EQ(r.front, levels);
    std::vector<int32_t> sorted(slots.begin(), slots.end());
    for (int32_t& v : sorted)
        v &= ~kqSpatialCullTestFlag;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, 0 to 149 must each appear once; a dropped sibling would leave a gap.
    for (int32_t i = 0; i < levels; ++i)
        EXPECT_EQ(sorted[size_t(i)], i);
    t->release();
}

TEST_F(SpatialTree, MoreChildrenThanTheFieldsHoldKeepNoTree)
{
    // Starts with a valid tree, so the test shows that a failed rebuild drops the old one as well.
    kqSpatialNode* s = spatial({leaf(0, 0, 0, 1)});
    kqGroup* g = leaf(0, 0, 0, 0);
    // Past the tree's reach; appended as a plain group would, or each would rebuild.
    for (int32_t i = 0; i < kqSpatialTreeMaxEntries; ++i)
        ASSERT_TRUE(s->kqGroup::insertChild(s->getChildCount(), g));
    // One child from the start plus kqSpatialTreeMaxEntries insertions of the same group, one more
    // than allowed.
    ASSERT_EQ(s->getChildCount(), kqSpatialTreeMaxEntries + 1);
    TestFiles::ReportLog log;
    EXPECT_FALSE(s->rebuildTree());
    EXPECT_EQ(s->_spatialTree, nullptr);
    EXPECT_EQ(log.count("more than a tree can hold"), 1);
    EXPECT_FALSE(s->validateTree());
    g->release();
    s->release();
}

} // namespace
