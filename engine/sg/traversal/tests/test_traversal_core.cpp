// The traversal core: node-function records and their inheritance, the walk and its
// results, instance recycling, command replay, the heap settings and the refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg::TraversalTests
{

using Core::kqReportCapture;

// A traversal kind of the tests and node classes that register after the listener.
class kqTestTraversal : public kqTraversal
{
    KQ_DECLARE_CLASS(kqTestTraversal, kqTraversal)
public:
    // The filter goes in after the base call, and only for a nonzero mask; with a zero _rejectFlag
    // the instance keeps whatever child function the base gave it. The mask therefore has to be
    // set before the walk begins.
    void beginInstance(kqTraversalInstance* instance) override
    {
        kqTraversal::beginInstance(instance);
        if (_rejectFlag)
            instance->_traverseChildFunction = &rejectFlagged;
    }
    // A nonzero return rejects the child before its node function runs. The static_cast holds
    // because kqTestTraversal::beginInstance is what installs this function, so the instance's
    // traversal is a kqTestTraversal or derived from it.
    static int32_t rejectFlagged(kqTraversalInstance* instance, kqNode*& node)
    {
        return (node->_flags & static_cast<kqTestTraversal*>(instance->_traversal)->_rejectFlag) ? 1 : 0;
    }
    // Mask compared with a node's _flags: one shared bit is enough to reject the node.
    int32_t _rejectFlag;
};
// With kqTestTraversal and the grandchild below, this makes a chain of three traversal classes,
// long enough to see what happens to a record that has to pass a class holding its own.
class kqTestTraversalChild : public kqTestTraversal
{
    KQ_DECLARE_CLASS(kqTestTraversalChild, kqTestTraversal)
};
class kqTestTraversalGrandchild : public kqTestTraversalChild
{
    KQ_DECLARE_CLASS(kqTestTraversalGrandchild, kqTestTraversalChild)
};
// Being abstract, this kind gets class index -1 and keeps no records of its own.
class kqTestAbstractTraversal : public kqTraversal
{
    KQ_DECLARE_CLASS(kqTestAbstractTraversal, kqTraversal)
};
class kqTestLeaf : public kqNode
{
    KQ_DECLARE_CLASS(kqTestLeaf, kqNode)
};
class kqTestGroup : public kqGroup
{
    KQ_DECLARE_CLASS(kqTestGroup, kqGroup)
};
// SetUp leaves this class alone on purpose: it must first be used in the middle of a test, after
// an instance has built its table.
class kqTestLateGroup : public kqGroup
{
    KQ_DECLARE_CLASS(kqTestLateGroup, kqGroup)
};

// The traversal kinds name kqTraversalMetaObject as their meta class; without it metaOf would
// return null and there would be no records to inspect.
KQ_IMPLEMENT_CLASS_WITH_META(kqTestTraversal, &kqTraversalMetaObject::getClassMetaSafe)
KQ_FIELDS(kqTestTraversal)
{
    KQ_FIELD(_rejectFlag);
}
KQ_IMPLEMENT_CLASS_WITH_META(kqTestTraversalChild, &kqTraversalMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqTestTraversalChild)
KQ_IMPLEMENT_CLASS_WITH_META(kqTestTraversalGrandchild, &kqTraversalMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqTestTraversalGrandchild)
KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_META(kqTestAbstractTraversal, &kqTraversalMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqTestAbstractTraversal)
KQ_IMPLEMENT_CLASS(kqTestLeaf)
KQ_NO_FIELDS(kqTestLeaf)
KQ_IMPLEMENT_CLASS(kqTestGroup)
KQ_NO_FIELDS(kqTestGroup)
KQ_IMPLEMENT_CLASS(kqTestLateGroup)
KQ_NO_FIELDS(kqTestLateGroup)

namespace
{

std::vector<std::string> gVisits;
std::map<const kqNode*, KQ_TRAVERSAL_RETURN> gResults;

// Logs the node, an unnamed one as an empty string, and returns the result planted for it in
// gResults. A node without an entry continues, so a test only lists the nodes that should prune or
// stop.
KQ_TRAVERSAL_RETURN visitLeaf(kqTraversalInstance*, kqNode*& node)
{
    gVisits.push_back(node->getNameOrNull() ? node->getNameOrNull() : "");
    auto found = gResults.find(node);
    return found == gResults.end() ? KQ_TRAVERSAL_CONTINUE : found->second;
}

// markA and markB give the record tests two distinct addresses to compare.
KQ_TRAVERSAL_RETURN markA(kqTraversalInstance*, kqNode*&)
{
    gVisits.push_back("A");
    return KQ_TRAVERSAL_CONTINUE;
}
KQ_TRAVERSAL_RETURN markB(kqTraversalInstance*, kqNode*&)
{
    gVisits.push_back("B");
    return KQ_TRAVERSAL_CONTINUE;
}

// The caller owns the returned reference and has to release it; TraversalCore::node is the variant
// that leaves this to TearDown.
template <class T> T* make(const char* name)
{
    T* n = T::instantiateFromPool(nullptr);
    n->setName(name);
    return n;
}

class TraversalCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        gVisits.clear();
        gResults.clear();
        // The traversal classes come up before the test's node classes, so the records for the
        // leaf and the group have to arrive through later registration.
        kqTraversal::getClassMetaSafe();
        kqTestTraversal::getClassMetaSafe();
        kqTestLeaf::getClassMetaSafe();
        kqTestGroup::getClassMetaSafe();
        // Registered for kqTestTraversal and not for kqTraversal, which leaves the base's own leaf
        // record without a function, as ClassIndicesAndRecords expects.
        kqTraversal::registerNodeFunction(kqTestLeaf::getClassMetaSafe(), &visitLeaf,
                                          kqTestTraversal::getClassMetaSafe());
    }
    // Nodes and traversal have to go before the core is unregistered, since their classes belong
    // to it. The pointer needs no reset: gtest builds a new fixture for each test.
    void TearDown() override
    {
        for (kqNode* n : _nodes)
            n->release();
        _nodes.clear();
        if (_traversal)
            _traversal->release();
        Core::kqCoreUnregister();
    }
    template <class T> T* node(const char* name)
    {
        T* n = make<T>(name);
        _nodes.push_back(n);
        return n;
    }
    // Created on first use, so a test that only looks at records never makes a traversal.
    kqTestTraversal* traversal()
    {
        if (!_traversal)
            _traversal = kqTestTraversal::instantiateFromPool(nullptr);
        return _traversal;
    }
    // Ending the frame first retires the previous walk's instances, so getInstanceAt(0) afterwards
    // belongs to this walk and stays readable until the next run. The visit log is not cleared
    // here; tests that walk more than once do that themselves.
    void run(kqNode* root)
    {
        traversal()->endFrame();
        traversal()->apply(root);
    }
    std::vector<kqNode*> _nodes;
    kqTestTraversal* _traversal = nullptr;
};

// Gives null for a meta object of another kind. The tests use the result unchecked, so pass
// traversal classes only.
kqTraversalMetaObject* metaOf(Core::kqMetaObject* m)
{
    return dynamic_cast<kqTraversalMetaObject*>(m);
}

} // namespace

TEST_F(TraversalCore, ClassIndicesAndRecords)
{
    EXPECT_EQ(kqTraversal::getClassMetaSafe()->_id, 0);
    EXPECT_GT(kqTestTraversal::getClassMetaSafe()->_id, 0);
    EXPECT_EQ(kqTestAbstractTraversal::getClassMetaSafe()->_id, -1);
    EXPECT_EQ(metaOf(kqTestAbstractTraversal::getClassMetaSafe())->ownCount(), 0);
    // One record per node class in kqTraversal, and the table size follows it.
    auto* base = metaOf(kqTraversal::getClassMetaSafe());
    EXPECT_EQ(kqTraversal::getNodeClassCount(), base->ownCount());
    const kqTraversalNodeProperties* leaf = base->findOwn(kqTestLeaf::getClassMetaSafe()->_id);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->_cpuFunction, nullptr);
    // The record has no function but names its parent class, which is how a node class without a
    // function of its own can be led to the one of kqNode.
    EXPECT_EQ(leaf->_parentId, kqNode::getClassMetaSafe()->_id);
    EXPECT_EQ(base->findOwn(kqNode::getClassMetaSafe()->_id)->_cpuFunction, &kqTraversal::continueNode);
    EXPECT_EQ(base->findOwn(kqGroup::getClassMetaSafe()->_id)->_cpuFunction, &kqTraversal::traverseGroupChildren);
    // Both vectors stay sorted by node class index.
    for (int32_t i = 1; i < base->propagatedCount(); ++i)
        EXPECT_LT(base->propagatedRecords()[i - 1]._nodeId, base->propagatedRecords()[i]._nodeId);
}

TEST_F(TraversalCore, RegisteringAgainOverwritesInPlace)
{
    auto* t = metaOf(kqTestTraversal::getClassMetaSafe());
    // SetUp has already registered visitLeaf for this pair, so the count includes that record; the
    // second registration must replace its function and not append another record.
    const int32_t own = t->ownCount();
    kqTraversal::registerNodeFunction(kqTestLeaf::getClassMetaSafe(), &markA, t);
    EXPECT_EQ(t->ownCount(), own);
    EXPECT_EQ(t->findOwn(kqTestLeaf::getClassMetaSafe()->_id)->_cpuFunction, &markA);
}

TEST_F(TraversalCore, RecordsReachGrandchildrenPastAnOwnRecord)
{
    auto* child = metaOf(kqTestTraversalChild::getClassMetaSafe());
    auto* grandchild = metaOf(kqTestTraversalGrandchild::getClassMetaSafe());
    const int32_t group = kqTestGroup::getClassMetaSafe()->_id;
    // A later traversal class starts with its parent's records.
    EXPECT_EQ(child->findPropagated(kqTestLeaf::getClassMetaSafe()->_id)->_cpuFunction, &visitLeaf);
    // The order matters: the child gets its own record first, and only then does its parent
    // register a different function for the same node class.
    kqTraversal::registerNodeFunction(kqTestGroup::getClassMetaSafe(), &markB, child);
    kqTraversal::registerNodeFunction(kqTestGroup::getClassMetaSafe(), &markA,
                                      kqTestTraversal::getClassMetaSafe());
    EXPECT_EQ(child->findPropagated(group)->_cpuFunction, &markB);
    // The grandchild has no record of its own. It was below the child when markB was registered,
    // yet the later registration on kqTestTraversal passes the child and reaches it, so markA is
    // what remains: the last registration from above counts, not the nearest class.
    EXPECT_EQ(grandchild->findPropagated(group)->_cpuFunction, &markA);
}

TEST_F(TraversalCore, SubclassesTakeTheNearestRegisteredFunction)
{
    // No function is registered for kqTestGroup here, so the walk can only get to the leaves if
    // the root falls back on kqGroup's function. The expected order also shows that inner is
    // finished before c is visited.
    kqTestGroup* root = node<kqTestGroup>("root");
    kqGroup* inner = node<kqGroup>("inner");
    root->appendChild(node<kqTestLeaf>("a"));
    root->appendChild(inner);
    inner->appendChild(node<kqTestLeaf>("b"));
    root->appendChild(node<kqTestLeaf>("c"));
    run(root);
    EXPECT_EQ(gVisits, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(TraversalCore, PruneStopsSiblingsStopUnwinds)
{
    struct Case
    {
        KQ_TRAVERSAL_RETURN result;
        std::vector<std::string> visits;
    };
    const Case cases[] = {
        {KQ_TRAVERSAL_CONTINUE, {"a", "b", "c", "d"}},
        {KQ_TRAVERSAL_PRUNE, {"a", "b", "d"}}, // c is b's sibling; d is the parent's sibling
        {KQ_TRAVERSAL_STOP, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        gVisits.clear();
        // The tree is rebuilt for each case with make and released by hand, so that nothing
        // carries over. Children may be released right after appendChild, as the parent holds its
        // own reference.
        kqGroup* root = make<kqGroup>("root");
        kqGroup* inner = make<kqGroup>("inner");
        kqTestLeaf* b = make<kqTestLeaf>("b");
        for (kqNode* n : {static_cast<kqNode*>(make<kqTestLeaf>("a")), static_cast<kqNode*>(inner)})
        {
            root->appendChild(n);
            n->release();
        }
        inner->appendChild(b);
        kqTestLeaf* cLeaf = make<kqTestLeaf>("c");
        inner->appendChild(cLeaf);
        kqTestLeaf* d = make<kqTestLeaf>("d");
        root->appendChild(d);
        gResults[b] = c.result;
        run(root);
        EXPECT_EQ(gVisits, c.visits) << int(c.result);
        b->release();
        cLeaf->release();
        d->release();
        root->release();
        // Results are keyed by address, and the next case's nodes may be given the same addresses,
        // so a leftover entry could change their result.
        gResults.clear();
    }
}

TEST_F(TraversalCore, RejectedChildLeavesTheResult)
{
    kqGroup* root = node<kqGroup>("root");
    kqGroup* inner = node<kqGroup>("inner");
    kqTestLeaf* stop = node<kqTestLeaf>("stop");
    kqTestLeaf* hidden = node<kqTestLeaf>("hidden");
    hidden->_flags |= 0x10000;
    root->appendChild(inner);
    inner->appendChild(stop);
    root->appendChild(node<kqTestLeaf>("after"));
    // While stop prunes, its later sibling hidden would be skipped anyway. In the second walk,
    // with the results cleared, only the filter keeps hidden out.
    gResults[stop] = KQ_TRAVERSAL_PRUNE;
    inner->appendChild(hidden);
    traversal()->_rejectFlag = 0x10000;
    run(root);
    EXPECT_EQ(gVisits, (std::vector<std::string>{"stop", "after"}));
    // A rejected child after a visited one keeps that one's result (here: continue).
    gVisits.clear();
    gResults.clear();
    run(root);
    EXPECT_EQ(gVisits, (std::vector<std::string>{"stop", "after"}));
}

TEST_F(TraversalCore, InstancesAreRecycledOneFrameLater)
{
    kqTestTraversal* t = traversal();
    kqNode* root = node<kqTestLeaf>("root");
    t->endFrame();
    t->apply(root);
    kqTraversalInstance* first = t->getInstanceAt(0);
    ASSERT_NE(first, nullptr);
    // Read while first is in use, so first is not part of this count.
    const int32_t freeBefore = t->_instancePool->getFreeCount();
    t->endFrame(); // first is now buffered, not recycled
    EXPECT_EQ(t->getBufferedInstanceAt(0), first);
    EXPECT_EQ(t->_instancePool->getFreeCount(), freeBefore);
    t->apply(root);
    t->endFrame();
    t->endFrame(); // twice: both buffered runs go back
    EXPECT_EQ(t->_instancePool->getFreeCount(), freeBefore + 2);
    EXPECT_EQ(t->getInstanceCount() + t->getBufferedInstanceCount(), 0);
    // Without double buffering the very next endFrame recycles the run.
    t->_doubleBuffered = false;
    t->apply(root);
    t->endFrame();
    // The walk borrowed one of the two free instances and gave it back at once. With double
    // buffering still on, it would sit in the buffer and the count would be one lower.
    EXPECT_EQ(t->_instancePool->getFreeCount(), freeBefore + 2);
    EXPECT_EQ(t->getBufferedInstanceCount(), 0);
}

TEST_F(TraversalCore, UserTimeIsKept)
{
    kqTestTraversal* t = traversal();
    // With user time on, neither endFrame nor apply may replace _time, and the instance has to
    // start from the same value. 12.5 is exact in a float, so comparing with == is sound.
    t->_userTimeState = true;
    t->_time = 12.5f;
    run(node<kqTestLeaf>("x"));
    EXPECT_EQ(t->_time, 12.5f);
    EXPECT_EQ(t->getInstanceAt(0)->_time, 12.5f);
}

// A node class registered after an instance's table was built: the recycled instance's
// table is built again, so the new class's index does not read past it.
TEST_F(TraversalCore, RecycledInstanceLearnsLaterNodeClasses)
{
    traversal();
    kqGroup* root = node<kqGroup>("root");
    root->appendChild(node<kqTestLeaf>("a"));
    run(root);
    run(root);
    run(root); // the first instance is back in the pool
    // This is the first use of the late class, so its index is one the pooled instance's table has
    // never covered. The next run takes that instance up again, and the empty report list shows
    // that late was walked and not skipped as unknown.
    kqTestLateGroup* late = node<kqTestLateGroup>("late");
    late->appendChild(node<kqTestLeaf>("b"));
    root->appendChild(late);
    gVisits.clear();
    kqReportCapture::start();
    run(root);
    kqReportCapture::stop();
    EXPECT_EQ(gVisits, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(kqReportCapture::texts().empty());
}

TEST_F(TraversalCore, UnknownClassIndexIsSkippedReported)
{
    kqGroup* root = node<kqGroup>("root");
    kqTestLeaf* bad = node<kqTestLeaf>("bad");
    // The two handles lie on either side of the valid range: -1 below it and 1 << 20, or 1048576,
    // far past the end of the table. The leaf "good" comes last to show that a skipped node does
    // not end the walk.
    bad->_handle = -1;
    kqTestLeaf* past = node<kqTestLeaf>("past");
    past->_handle = 1 << 20;
    root->appendChild(bad);
    root->appendChild(past);
    root->appendChild(node<kqTestLeaf>("good"));
    kqReportCapture::start();
    run(root);
    kqReportCapture::stop();
    EXPECT_EQ(gVisits, (std::vector<std::string>{"good"}));
    EXPECT_FALSE(kqReportCapture::texts().empty());
}

namespace
{
int gCalls = 0;
// Adds up arguments instead of counting calls, so the total tells which commands ran. It must read
// exactly one word, or replay would take the next command from the wrong place.
void countCommand(kqTraversalInstance*, Core::kqStream* s)
{
    uint32_t argument = 0;
    Stream::readWord(s, argument);
    gCalls += int(argument);
}
} // namespace

// A command without a function would leave its arguments to be read as commands.
TEST_F(TraversalCore, ReplayEndsAtACommandWithoutFunction)
{
    gCalls = 0;
    ASSERT_TRUE(kqTraversal::registerCmdFunction(10, &countCommand));
    // Index 10 needs a table of at least 11 entries, and growing it must not lose the functions
    // already registered, such as the one for CMD_TRAVERSEONCPU.
    EXPECT_GE(kqTraversal::_cmdFunctions->size(), 11);
    EXPECT_NE(kqTraversal::getCmdFunction(CMD_TRAVERSEONCPU), nullptr);
    kqTestTraversal* t = traversal();
    run(node<kqTestLeaf>("x"));
    kqTraversalInstance* instance = t->getInstanceAt(0);
    // The stream reads 10, 1, 9, 10, 100. The first pair adds 1, then 9 ends the replay. If replay
    // merely stepped over the 9, the next 10 would run as a command and the total would be 101.
    Stream::writeWord(instance->_outputCmds, 10);
    Stream::writeWord(instance->_outputCmds, 1);
    Stream::writeWord(instance->_outputCmds, 9);  // no function
    Stream::writeWord(instance->_outputCmds, 10); // its argument, not a command
    Stream::writeWord(instance->_outputCmds, 100);
    kqReportCapture::start();
    instance->replay();
    kqReportCapture::stop();
    EXPECT_EQ(gCalls, 1);
    EXPECT_FALSE(kqReportCapture::texts().empty());
}

TEST_F(TraversalCore, ExhaustedHeapIsOutOfMemory)
{
    kqTestTraversal* t = traversal();
    run(node<kqTestLeaf>("x"));
    kqTraversalInstance* instance = t->getInstanceAt(0);
    std::vector<void*> taken;
    // Takes every block the shared heap can still give. The instance was made beforehand, so it is
    // only its stream that runs short.
    while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
        taken.push_back(block);
    // The stream may still have room in a block it already holds, so words are written until it
    // needs another one. The limit of 4096 ends the loop if the flag is never raised.
    for (int i = 0; i < 4096 && !instance->isOutOfMemory(); ++i)
        Stream::writeWord(instance->_outputCmds, CMD_USERSTART);
    EXPECT_TRUE(instance->isOutOfMemory());
    // The heap is static and outlives this test's use of it, so the blocks have to go back before
    // anything else allocates.
    for (void* block : taken)
        kqTraversal::_heap->Free(block);
}

TEST(TraversalSettings, BadHeapSettingsAreRefusedReported)
{
    struct Case
    {
        int size, count;
        int wantSize, wantCount;
    };
    // In the fourth case 2^20 times 2^12 is 2^32, which wraps to 0 in 32 bits, so the product has
    // to be checked in a wider type. Only the count is replaced there: 2^20 times 128 is 2^27
    // bytes.
    const Case cases[] = {
        {2048, 256, 2048, 256},
        {3000, 256, 4096, 256},       // not a power of two
        {2048, 0, 2048, 128},         // no blocks
        {1 << 20, 4096, 1 << 20, 128}, // past what the heap holds (and 32 bits)
        {-1, -1, 4096, 128},
    };
    for (const Case& c : cases)
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Core::kqRegistry* registry = Core::kqCoreGetRegistry();
        ASSERT_NE(registry, nullptr);
        // The settings are read when the traversal class comes up, so they must be in the registry
        // before getClassMetaSafe. Registering and unregistering the core for each case makes the
        // class read them anew.
        registry->setInt("Sg/@traversalBlockSize", c.size);
        registry->setInt("Sg/@traversalBlockCount", c.count);
        kqReportCapture::start();
        kqTraversal::getClassMetaSafe();
        kqReportCapture::stop();
        EXPECT_EQ(kqTraversal::getBlockSize(), c.wantSize) << c.size;
        EXPECT_EQ(kqTraversal::getBlockCount(), c.wantCount) << c.count;
        // Compares two truths: there must be no report when both values were accepted as given,
        // and at least one when either was replaced.
        EXPECT_EQ(kqReportCapture::texts().empty(), c.size == c.wantSize && c.count == c.wantCount);
        EXPECT_NE(kqTraversal::_heap, nullptr);
        Core::kqCoreUnregister();
    }
}

// The array kind's size: _num records, refused (0) below one or past 65535 bytes, never a
// truncated or divided-by-zero size.
TEST(TraversalFieldKinds, ArrayKindRefusesBadCounts)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    auto* field = kqTraversalNodePropertiesArrayMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(field, nullptr);
    const uint32_t record = uint32_t(sizeof(kqTraversalNodeProperties));
    // The division rounds down, so this is the largest count that still fits. With a record of 24
    // bytes it would be 2730, giving 65520, while 2731 would give 65544 and be refused.
    const int32_t most = int32_t(65535 / record);
    struct Case
    {
        int32_t num;
        uint32_t size;
    };
    // 65537 cut to 16 bits is 1, so a size worked out from a truncated count would pass for a
    // single valid record.
    const Case cases[] = {{1, record}, {0, 0}, {-3, 0}, {most, uint32_t(most) * record}, {most + 1, 0}, {65537, 0}};
    for (const Case& c : cases)
    {
        field->_num = c.num;
        EXPECT_EQ(field->getSize(), c.size) << c.num;
        // The type size is that of one record and does not depend on _num, even when the count is
        // refused.
        EXPECT_EQ(field->computeTypeSize(), record) << c.num;
    }
    field->release();
    // The record kind carries the four members; the function is never persistent.
    auto* generic = kqTraversalNodePropertiesMetaField::getGenericMetaFieldSafe();
    auto* compound = static_cast<Core::kqCompoundMetaField*>(generic);
    // An ASSERT, because the lines below index the fourth entry.
    ASSERT_EQ(compound->_fieldList.count, 4);
    EXPECT_STREQ(compound->_fieldList[3]->name(), "_cpuFunction");
    // A function's address means nothing outside the running process, so it must not be saved with
    // the record.
    EXPECT_FALSE(compound->_fieldList[3]->_properties & Core::kqMetaField::kPersistent);
    EXPECT_EQ(compound->_fieldList[3]->getSize(), uint32_t(sizeof(void*)));
    Core::kqCoreUnregister();
}

} // namespace Vyx::Sg::TraversalTests
