// Copies of groups and inserting a group above a node: every child list entry keeps its
// parent-list entry, and no editing step loses a node.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Holds the two sides of the graph against each other: a child list entry counts as a reference to
// the child, while the matching entry in the child's parent list is a back-pointer that keeps
// nothing alive. Copying, insertAbove and finishRead must keep the two in step, one parent entry
// per child entry, duplicates included. The finishRead tests append to _childList directly, which
// leaves the parent lists behind, as it is after reading a file. Releasing a group must take its
// back-pointers out of the children that live on.
class NodeCopies : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::SgNodeTest>
{
};

// Counts entries instead of asking whether there is one, since a child listed twice in a group has
// that group twice in its parent list. The parent pointer is compared and not followed, so a test
// can ask about a group it has already released.
int32_t parentEntries(const kqNode* node, const kqNode* parent)
{
    int32_t n = 0;
    for (int32_t i = 0; i < node->getParentCount(); ++i)
        n += node->getParent(i) == parent ? 1 : 0;
    return n;
}

TEST_F(NodeCopies, AShallowCopyIsAParentOfEverySharedChild)
{
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    kqNode* child = kqNode::instantiateFromPool(nullptr);
    g->appendChild(child);
    // Listing the same child twice catches a copy that adds one parent entry per distinct child
    // instead of one per list entry.
    g->appendChild(child);
    kqGroup* copy = static_cast<kqGroup*>(g->createCopy(0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getChildCount(), 2);
    EXPECT_EQ(parentEntries(child, copy), 2);
    EXPECT_EQ(parentEntries(child, g), 2);
    // Two entries from g and two from the copy make 4.
    EXPECT_EQ(child->getMaxParentCount(), 4);
    copy->release();
    EXPECT_EQ(parentEntries(child, copy), 0) << "a released copy leaves no back-pointer";
    EXPECT_EQ(child->getParentCount(), 2);
    g->release();
    child->release();
}

TEST_F(NodeCopies, ADeepCopyIsTheParentOfItsOwnChildren)
{
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    kqGroup* inner = kqGroup::instantiateFromPool(nullptr);
    kqNode* leaf = kqNode::instantiateFromPool(nullptr);
    inner->appendChild(leaf);
    g->appendChild(inner);
    kqGroup* copy = static_cast<kqGroup*>(g->createCopy(1));
    ASSERT_NE(copy, nullptr);
    kqGroup* innerCopy = static_cast<kqGroup*>(copy->getChild(0));
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, inner);
    // The copied node must not bring the source's parent list along. Its one entry is the copied
    // group, not g.
    ASSERT_EQ(innerCopy->getParentCount(), 1);
    EXPECT_EQ(innerCopy->getParent(0), copy);
    ASSERT_EQ(innerCopy->getChildCount(), 1);
    kqNode* leafCopy = innerCopy->getChild(0);
    ASSERT_EQ(leafCopy->getParentCount(), 1);
    EXPECT_EQ(leafCopy->getParent(0), innerCopy);
    // The source's side of the graph is unchanged: inner still has g as its one parent.
    EXPECT_EQ(parentEntries(inner, g), 1);
    EXPECT_EQ(inner->getParentCount(), 1);
    copy->release();
    g->release();
    inner->release();
    leaf->release();
}

TEST_F(NodeCopies, CopyingOverAGroupLeavesItsOldChildren)
{
    kqGroup* src = kqGroup::instantiateFromPool(nullptr);
    kqGroup* dst = kqGroup::instantiateFromPool(nullptr);
    kqNode* a = kqNode::instantiateFromPool(nullptr);
    kqNode* b = kqNode::instantiateFromPool(nullptr);
    src->appendChild(a);
    dst->appendChild(b);
    // The second round copies over the outcome of the first, so mode 1 also has to let go of a,
    // which mode 0 had put under dst.
    for (int mode : {0, 1})
    {
        Core::kqObject::copy(dst, src, mode);
        EXPECT_EQ(parentEntries(b, dst), 0) << "mode " << mode;
        EXPECT_EQ(dst->getChildCount(), 1);
        // The child is a itself in mode 0 and a copy of a in mode 1. Either way it must list dst
        // exactly once.
        EXPECT_EQ(parentEntries(dst->getChild(0), dst), 1) << "mode " << mode;
    }
    EXPECT_EQ(parentEntries(a, src), 1);
    dst->release();
    EXPECT_EQ(b->getParentCount(), 0) << "no back-pointer to the released group";
    // With dst gone, src is the one parent left, so neither round left a surplus entry in a.
    EXPECT_EQ(a->getParentCount(), 1);
    src->release();
    a->release();
    b->release();
}

TEST_F(NodeCopies, InsertAboveRefusesAGroupBelowTheNode)
{
    // The node is above the group: putting it under the group would close a cycle, so
    // nothing may change (before, the node left its parents and was dropped).
    kqGroup* p = kqGroup::instantiateFromPool(nullptr);
    kqGroup* n = kqGroup::instantiateFromPool(nullptr);
    kqGroup* below = kqGroup::instantiateFromPool(nullptr);
    p->appendChild(n);
    n->appendChild(below);
    n->insertAbove(below);
    ASSERT_EQ(p->getChildCount(), 1);
    EXPECT_EQ(p->getChild(0), n);
    ASSERT_EQ(n->getParentCount(), 1);
    EXPECT_EQ(n->getParent(0), p);
    EXPECT_EQ(below->getParentCount(), 1);
    EXPECT_EQ(below->getParent(0), n);
    for (kqNode* x : {(kqNode*)p, (kqNode*)n, (kqNode*)below})
        x->release();
}

TEST_F(NodeCopies, InsertAboveKeepsTheNodeUnderAParentTheGroupCannotJoin)
{
    // g is already above p1: g cannot go under p1, so the node stays p1's child there and
    // still moves under g for its other parent.
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    kqGroup* p1 = kqGroup::instantiateFromPool(nullptr);
    kqGroup* p2 = kqGroup::instantiateFromPool(nullptr);
    kqNode* n = kqNode::instantiateFromPool(nullptr);
    // Before the call the graph is g > p1 > n and p2 > n. Afterwards it is g > p1 > n, g > n and
    // p2 > g.
    g->appendChild(p1);
    p1->appendChild(n);
    p2->appendChild(n);
    n->insertAbove(g);
    ASSERT_EQ(p1->getChildCount(), 1);
    EXPECT_EQ(p1->getChild(0), n);
    ASSERT_EQ(p2->getChildCount(), 1);
    EXPECT_EQ(p2->getChild(0), g);
    // n is appended behind p1, so it is looked up as g's last child.
    EXPECT_EQ(g->getChild(g->getChildCount() - 1), n);
    EXPECT_EQ(parentEntries(n, p1), 1);
    EXPECT_EQ(parentEntries(n, g), 1);
    EXPECT_EQ(parentEntries(n, p2), 0);
    p2->release();
    g->release();
    p1->release();
    n->release();
}

} // namespace

namespace
{

TEST_F(NodeCopies, AHugeChildListIsRebuiltInOnePass)
{
    // A file may list one node a great many times, and many nodes once: the parent lists
    // are rebuilt from one count per distinct child, not one scan per entry.
    constexpr int32_t kEntries = 100000;
    constexpr int32_t kOwn = 20000;
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    kqNode* shared = kqNode::instantiateFromPool(nullptr);
    std::vector<kqNode*> own;
    // Appending to the list directly gives shared no parent entries. finishRead has to make them.
    for (int32_t i = 0; i < kEntries; ++i)
        g->_childList->append(shared);
    for (int32_t i = 0; i < kOwn; ++i)
    {
        own.push_back(kqNode::instantiateFromPool(nullptr));
        g->_childList->append(own.back());
        own.back()->release(); // the list holds it
    }
    // A scan of the parent list per entry would take about 100000 * 100000 / 2, or 5 billion,
    // steps for shared alone. The size itself is the check, as no time limit is asserted.
    g->finishRead();
    EXPECT_EQ(shared->getParentCount(), kEntries);
    EXPECT_EQ(own.front()->getParentCount(), 1);
    EXPECT_EQ(own.back()->getParentCount(), 1);
    // 100000 parent entries are wanted and 100000 are there, so a repeated call has nothing to
    // add.
    g->finishRead();
    EXPECT_EQ(shared->getParentCount(), kEntries) << "a second pass adds nothing";
    g->release();
    // The release has to take all 100000 back-pointers out again, because shared outlives the
    // group.
    EXPECT_EQ(shared->getParentCount(), 0);
    shared->release();
}

} // namespace

namespace
{

TEST_F(NodeCopies, AGroupListingItselfManyTimesIsRefusedInOnePass)
{
    constexpr int32_t kEntries = 60000;
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    kqNode* keep = kqNode::instantiateFromPool(nullptr);
    for (int32_t i = 0; i < kEntries; ++i)
    {
        // Self entries and good ones alternate, so the refused ones leave 60000 separate gaps.
        // Closing them one by one would move the rest of the list each time. The list also holds
        // references to its own group here, which must be given back or the release at the end
        // would not let g go.
        g->_childList->append(g);
        g->_childList->append(keep);
    }
    // Of 120000 entries the 60000 naming g are dropped, and the 60000 naming keep stay.
    g->finishRead();
    ASSERT_EQ(g->getChildCount(), kEntries) << "only the entries closing a cycle go";
    EXPECT_EQ(g->getChild(0), keep);
    EXPECT_EQ(g->getChild(kEntries - 1), keep);
    EXPECT_EQ(keep->getParentCount(), kEntries);
    EXPECT_EQ(g->getParentCount(), 0);
    g->release();
    // Zero also shows that g really went: a leftover reference to itself would have kept it and
    // its back-pointers alive.
    EXPECT_EQ(keep->getParentCount(), 0);
    keep->release();
}

} // namespace
