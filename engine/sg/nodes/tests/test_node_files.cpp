// Node graphs through object files: parent lists rebuilt from the child lists, run-time
// fields left out, and a cycle written into a file refused when it is read.
#include <gtest/gtest.h>

#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
namespace TestFiles = Vyx::Attrs::TestFiles;

namespace
{

// What is read stays in the reader's directory until the test's end.
class NodeFiles : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::RegisteredSgTest>
{
protected:
    // The objects read are released before the base class tears down. In the other order they
    // would still be held while the base does its work.
    void TearDown() override
    {
        TestFiles::releaseRead();
        NoBlockLeft::TearDown();
    }
};

// The caller owns the one reference of the group returned.
kqGroup* namedGroup(const char* name)
{
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    g->setName(name);
    return g;
}

TEST_F(NodeFiles, ParentListsAreRebuiltAndRunTimeFieldsStayOut)
{
    kqGroup* g = namedGroup("top");
    kqGeometry* leaf = kqGeometry::instantiateFromPool(nullptr);
    for (int i = 0; i < 3; ++i)
        g->appendChild(leaf);
    // Makes sure there is a weight to leave out. Without it, the -1 found after reading would
    // prove nothing.
    ASSERT_GT(g->_traversalWeight, 0);
    const std::vector<uint8_t> bytes = TestFiles::writeObjects({{"top", g}});
    ASSERT_FALSE(bytes.empty());
    // The sources are let go before the read, so what is checked below comes from the bytes alone.
    g->release();
    leaf->release();

    kqGroup* back = TestFiles::readFirst<kqGroup>(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getChildCount(), 3);
    kqNode* child = back->getChild(0);
    // The same pointer again: three entries that shared one node are read back as one object, not
    // as three copies.
    EXPECT_EQ(back->getChild(1), child);
    ASSERT_NE(child->_parentList, nullptr);
    ASSERT_EQ(child->getParentCount(), 3) << "the group three times in the child's parent list";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(child->getParent(i), back);
    EXPECT_EQ(back->_traversalWeight, -1) << "weights are not stored";
    EXPECT_EQ(back->_handle, kqGroup::getClassMetaSafe()->_id);
    EXPECT_EQ(child->_handle, kqGeometry::getClassMetaSafe()->_id);
    EXPECT_EQ(child->_flags & IS_DRAWABLE, IS_DRAWABLE);
    back->release();
}

TEST_F(NodeFiles, ACycleInAFileIsRefusedOnRead)
{
    kqGroup* a = namedGroup("a");
    kqGroup* b = namedGroup("b");
    a->appendChild(b);
    b->_childList->append(a); // what no edit can make, a file can say
    const std::vector<uint8_t> bytes = TestFiles::writeObjects({{"a", a}});
    // Cuts the cycle in the source graph once it is written. With a and b holding each other, the
    // releases below would free neither.
    b->_childList->remove(0);
    a->release();
    b->release();
    ASSERT_FALSE(bytes.empty());

    // Stands before the read, so that the reports made during it are caught.
    TestFiles::ReportLog log;
    kqGroup* back = TestFiles::readFirst<kqGroup>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_GE(log.count("refused on read"), 1);
    kqGroup* top = kqGroup::instantiateFromPool(nullptr);
    EXPECT_EQ(top->appendChild(back), 1) << "the weights of what was read can be computed";
    EXPECT_GT(top->_traversalWeight, 0);
    // No node has this name, so the search has to go through the whole graph and would run round a
    // remaining cycle without end.
    EXPECT_EQ(back->findNamedNode("zzz", nullptr), nullptr) << "a search ends";
    // Take whatever is left apart so both groups go.
    kqNode* other = back->getChildCount() ? back->getChild(0) : nullptr;
    // The child may be a plain node without a child list, so its class is asked before the cast.
    if (other && other->getMeta()->isOfType(kqGroup::getClassMetaSafe()))
        static_cast<kqGroup*>(other)->removeAllChildren();
    back->removeAllChildren();
    top->release();
    back->release();
}

TEST_F(NodeFiles, TheRefusalNamesTheClassesOfTheGroupReadAndOfTheListThatLostEntries)
{
    // An attribute set rather than a plain group, so that the two class names in the report differ
    // and a mix-up shows.
    kqAttrSet* a = kqAttrSet::instantiateFromPool(nullptr);
    a->setName("a");
    kqGroup* b = namedGroup("b");
    kqNode* leaf = kqNode::instantiateFromPool(nullptr);
    a->appendChild(b);
    b->appendChild(leaf);
    b->_childList->append(a);
    // b now lists leaf, a and itself. The entry for a closes a > b > a and the one for b closes b
    // > b, which makes the 2 refused entries in the report.
    b->_childList->append(b);
    // b named first puts a last in the file: a read finishes a first (last to first).
    const std::vector<uint8_t> bytes = TestFiles::writeObjects({{"b", b}, {"a", a}});
    // Takes the entries for a and b out again, which leaves the leaf and lets the sources be
    // released.
    b->_childList->removeRange(1, 2);
    a->release();
    b->release();
    leaf->release();
    ASSERT_FALSE(bytes.empty());

    TestFiles::ReportLog log;
    kqAttrSet* back = TestFiles::readFirst<kqAttrSet>(bytes);
    ASSERT_NE(back, nullptr);
    // The group being read opens the message although the entries were lost from the list of b
    // below it, which the next check looks for.
    EXPECT_EQ(log.count("kqAttrSet 'a': 2 child entries refused on read"), 1);
    EXPECT_EQ(log.count("the first in kqGroup 'b'"), 1);
    ASSERT_EQ(back->getChildCount(), 1);
    auto* readB = static_cast<kqGroup*>(back->getChild(0));
    ASSERT_EQ(readB->getChildCount(), 1) << "the leaf stays";
    // a is the one parent left. The refused self entry must not leave a parent entry behind.
    EXPECT_EQ(readB->getParentCount(), 1);
    back->release();
}

} // namespace
