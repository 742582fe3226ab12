// The job split: the budget, which nodes go into jobs and which run here, the job input,
// the debug mode, and nodes handed back to the calling thread with their state.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg::TraversalJobTests
{

class kqJobTestTraversal : public kqTraversal
{
    KQ_DECLARE_CLASS(kqJobTestTraversal, kqTraversal)
};
class kqJobTestLeaf : public kqNode
{
    KQ_DECLARE_CLASS(kqJobTestLeaf, kqNode)
};
// Must not run on a worker: it hands itself back.
class kqJobTestCpuLeaf : public kqNode
{
    KQ_DECLARE_CLASS(kqJobTestCpuLeaf, kqNode)
};

class kqJobTestHeavy : public kqGroup
{
    KQ_DECLARE_CLASS(kqJobTestHeavy, kqGroup)
};

KQ_IMPLEMENT_CLASS_WITH_META(kqJobTestTraversal, &kqTraversalMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqJobTestTraversal)
KQ_IMPLEMENT_CLASS(kqJobTestLeaf)
KQ_NO_FIELDS(kqJobTestLeaf)
KQ_IMPLEMENT_CLASS(kqJobTestCpuLeaf)
KQ_NO_FIELDS(kqJobTestCpuLeaf)
KQ_IMPLEMENT_CLASS(kqJobTestHeavy)
KQ_NO_FIELDS(kqJobTestHeavy)

namespace
{

struct Visit
{
    std::string name;
    kqTraversalInstance* instance;
    float time;
};
std::vector<Visit> gVisits;

KQ_TRAVERSAL_RETURN visitLeaf(kqTraversalInstance* instance, kqNode*& node)
{
    gVisits.push_back({node->getNameOrNull() ? node->getNameOrNull() : "", instance, instance->_time});
    return KQ_TRAVERSAL_CONTINUE;
}

KQ_TRAVERSAL_RETURN visitCpuLeaf(kqTraversalInstance* instance, kqNode*& node)
{
    if (instance->deferIfJob(node))
        return KQ_TRAVERSAL_CONTINUE;
    return visitLeaf(instance, node);
}

// A heavy group walked on the calling thread: it changes the time later jobs must carry.
KQ_TRAVERSAL_RETURN visitHeavy(kqTraversalInstance* instance, kqNode*& node)
{
    visitLeaf(instance, node);
    instance->_time += 1.0f;
    return kqTraversal::traverseGroupChildren(instance, node);
}

class TraversalJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        gVisits.clear();
        kqTraversal::_debugJobs = false;
        kqJobTestTraversal::getClassMetaSafe();
        kqJobTestLeaf::getClassMetaSafe();
        kqJobTestCpuLeaf::getClassMetaSafe();
        kqJobTestHeavy::getClassMetaSafe();
        kqTraversal::registerNodeFunction(kqJobTestHeavy::getClassMetaSafe(), &visitHeavy,
                                          kqJobTestTraversal::getClassMetaSafe());
        kqTraversal::registerNodeFunction(kqJobTestLeaf::getClassMetaSafe(), &visitLeaf,
                                          kqJobTestTraversal::getClassMetaSafe());
        kqTraversal::registerNodeFunction(kqJobTestCpuLeaf::getClassMetaSafe(), &visitCpuLeaf,
                                          kqJobTestTraversal::getClassMetaSafe());
        _traversal = kqJobTestTraversal::instantiateFromPool(nullptr);
        _traversal->_userTimeState = true;
        _traversal->_time = 10.0f;
        _root = group("root");
    }
    void TearDown() override
    {
        kqTraversal::_debugJobs = false;
        _traversal->release();
        for (kqNode* n : _nodes)
            n->release();
        _nodes.clear();
        Core::kqCoreUnregister();
    }
    template <class T> T* make(const char* name, int16_t weight)
    {
        T* n = T::instantiateFromPool(nullptr);
        n->setName(name);
        n->_traversalWeight = weight;
        _nodes.push_back(n);
        return n;
    }
    kqGroup* group(const char* name) { return make<kqGroup>(name, 0); }
    // Children under the root, then the weights as given (the sums of the scene graph are
    // overridden so each case states its weights).
    kqNode* leaf(kqGroup* parent, const char* name, int16_t weight)
    {
        kqNode* n = make<kqJobTestLeaf>(name, weight);
        parent->appendChild(n);
        n->_traversalWeight = weight;
        return n;
    }
    void run(int16_t rootWeight)
    {
        _root->_traversalWeight = rootWeight;
        _traversal->_jobModule = const_cast<Core::jqModule*>(kqTraversal::getJobQueueModule());
        _traversal->endFrame();
        _traversal->apply(_root);
    }
    // The instances that ran as jobs, in the order they were taken.
    std::vector<kqTraversalInstance*> jobs() const
    {
        std::vector<kqTraversalInstance*> out;
        for (int32_t i = 0; i < _traversal->getInstanceCount(); ++i)
            if (_traversal->getInstanceAt(i)->_isJob)
                out.push_back(_traversal->getInstanceAt(i));
        return out;
    }
    // A job's input read again: "S" for a state block, else the node's name.
    static std::vector<std::string> inputOf(kqTraversalInstance* job)
    {
        std::vector<std::string> out;
        job->_input->rewind();
        uint32_t command = 0;
        while (Stream::readWord(job->_input, command))
        {
            if (command == kSetStateCmd)
            {
                float time = 0;
                uint32_t testState = 0;
                Stream::readFloat(job->_input, time);
                Stream::readWord(job->_input, testState);
                out.push_back("S");
            }
            else
            {
                kqNode* node = nullptr;
                Stream::readObject(job->_input, node);
                out.push_back(node ? node->getNameOrNull() : "?");
            }
        }
        return out;
    }
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const Visit& v : gVisits)
            out.push_back(v.name);
        return out;
    }
    std::vector<kqNode*> _nodes;
    kqJobTestTraversal* _traversal = nullptr;
    kqGroup* _root = nullptr;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(TraversalJobs, BudgetFollowsTheRootWeight)
{
    // {minWeight, maxWeight, numJobs, root weight, budget}; a _numJobs below 1 counts as one
    // job instead of dividing by zero.
    const int32_t cases[][5] = {
        {100, 200, 5, 1000, 200}, {100, 200, 5, 600, 120}, {100, 200, 5, 300, 100},
        {100, 200, 0, 150, 150},  {100, 200, -3, 1000, 200}, {100, 200, 0, 60, 100},
    };
    for (const auto& c : cases)
    {
        _traversal->_minWeight = c[0];
        _traversal->_maxWeight = c[1];
        _traversal->_numJobs = c[2];
        EXPECT_EQ(_traversal->getJobBudget(c[3]), c[4]) << c[2] << " jobs, root " << c[3];
    }
}

TEST_F(TraversalJobs, ZeroJobsCountSplitsWithoutDividing)
{
    _traversal->_numJobs = 0;
    leaf(_root, "a", 10);
    leaf(_root, "b", 10);
    run(400);
    EXPECT_EQ(names(), (Names{"a", "b"}));
    EXPECT_EQ(jobs().size(), 1u);
}

TEST_F(TraversalJobs, LightRootNeverStartsAJob)
{
    leaf(_root, "a", 10);
    run(50); // _minWeight / 2
    EXPECT_EQ(names(), Names{"a"});
    EXPECT_TRUE(jobs().empty());
    EXPECT_EQ(_traversal->getInstanceCount(), 1);
}

TEST_F(TraversalJobs, LightNodesFillJobsUpToTheBudget)
{
    // Root 1000: budget 200, a node below 66 goes into a job.
    for (const char* n : {"a", "b", "c", "d", "e"})
        leaf(_root, n, 60);
    run(1000);
    const std::vector<kqTraversalInstance*> j = jobs();
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(inputOf(j[0]), (Names{"S", "a", "b", "c"})); // d would take it to 240
    EXPECT_EQ(inputOf(j[1]), (Names{"S", "d", "e"}));
    EXPECT_EQ(j[0]->_applyWeight, 180);
    EXPECT_EQ(j[1]->_applyWeight, 120);
    for (const Visit& v : gVisits)
        EXPECT_TRUE(v.instance->_isJob) << v.name;
    EXPECT_EQ(names(), (Names{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(_traversal->_scheduler->getPendingJobs(), 0);
}

TEST_F(TraversalJobs, HeavyNodeRunsHereAndTheNextJobGetsItsState)
{
    leaf(_root, "a", 10);
    kqGroup* heavy = make<kqJobTestHeavy>("heavy", 0);
    _root->appendChild(heavy);
    heavy->_traversalWeight = 66; // equal to the per-node limit: walked here
    leaf(heavy, "h1", 10);
    leaf(_root, "b", 10);
    run(1000);
    const std::vector<kqTraversalInstance*> j = jobs();
    ASSERT_EQ(j.size(), 1u);
    // The job gathered before the heavy node goes on after it, with a fresh state block.
    EXPECT_EQ(inputOf(j[0]), (Names{"S", "a", "S", "h1", "S", "b"}));
    ASSERT_EQ(names(), (Names{"heavy", "a", "h1", "b"}));
    EXPECT_FALSE(gVisits[0].instance->_isJob);
    // Each node in the job sees the time of the state block before it.
    EXPECT_EQ(gVisits[1].time, 10.0f);
    EXPECT_EQ(gVisits[2].time, 11.0f);
    EXPECT_EQ(gVisits[3].time, 11.0f);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(gVisits[size_t(i)].instance, j[0]);
}

TEST_F(TraversalJobs, DebugJobsFinishBeforeSubmitReturns)
{
    for (const char* n : {"a", "b", "c", "d"})
        leaf(_root, n, 60);
    kqGroup* heavy = make<kqJobTestHeavy>("heavy", 0);
    _root->appendChild(heavy);
    heavy->_traversalWeight = 300;
    for (bool debug : {false, true})
    {
        kqTraversal::_debugJobs = debug;
        gVisits.clear();
        run(1000);
        Names expected = debug ? Names{"a", "b", "c", "heavy", "d"} : Names{"heavy", "a", "b", "c", "d"};
        EXPECT_EQ(names(), expected) << "debug " << debug;
    }
}

TEST_F(TraversalJobs, NodesThatMustNotRunInAJobAreHandedBack)
{
    leaf(_root, "a", 10);
    kqNode* actor = make<kqJobTestCpuLeaf>("actor", 10);
    _root->appendChild(actor);
    actor->_traversalWeight = 10;
    run(1000);
    const std::vector<kqTraversalInstance*> j = jobs();
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(names(), Names{"a"}); // the actor was not run by the job
    j[0]->_time = 99.0f;            // replay uses the recorded state, not the instance's
    j[0]->replay();
    ASSERT_EQ(names(), (Names{"a", "actor"}));
    EXPECT_EQ(gVisits[1].instance, _traversal->_cpuInstance);
    EXPECT_FALSE(gVisits[1].instance->_isJob);
    EXPECT_EQ(gVisits[1].time, 10.0f);
}

// With no instance to be had for the handed-back nodes, each record's state block is still
// read: its words were taken for commands (time 10 is no command; the rest was dropped, reported).
TEST_F(TraversalJobs, HandedBackNodesWithoutAnInstanceKeepTheCommandsInStep)
{
    for (const char* n : {"actor1", "actor2"})
    {
        kqNode* actor = make<kqJobTestCpuLeaf>(n, 10);
        _root->appendChild(actor);
        actor->_traversalWeight = 10;
    }
    run(1000);
    const std::vector<kqTraversalInstance*> j = jobs();
    ASSERT_EQ(j.size(), 1u);
    kqTraversalInstancePool* pool = _traversal->_instancePool;
    _traversal->_instancePool = nullptr;
    Core::kqReportCapture::start();
    j[0]->replay();
    const std::vector<std::string> reports = Core::kqReportCapture::texts();
    Core::kqReportCapture::stop();
    _traversal->_instancePool = pool;
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(_traversal->_outOfMemory);
    EXPECT_EQ(_traversal->_cpuInstance, nullptr);
}

TEST_F(TraversalJobs, JobInputOutOfMemoryStopsTheWalk)
{
    for (const char* n : {"a", "b", "c"})
        leaf(_root, n, 10);
    _root->_traversalWeight = 1000;
    _traversal->_jobModule = const_cast<Core::jqModule*>(kqTraversal::getJobQueueModule());
    _traversal->endFrame();
    std::vector<void*> taken;
    while (void* block = kqTraversal::_heap->Alloc(size_t(kqTraversal::getBlockSize()), 16))
        taken.push_back(block);
    _traversal->apply(_root);
    for (void* block : taken)
        kqTraversal::_heap->Free(block);
    const std::vector<kqTraversalInstance*> j = jobs();
    ASSERT_EQ(j.size(), 1u);
    EXPECT_TRUE(j[0]->isOutOfMemory());
    EXPECT_TRUE(names().empty()); // the job stops before running a cut input
    EXPECT_EQ(_traversal->_scheduler->getPendingJobs(), 0);
}

TEST_F(TraversalJobs, NoInstanceForAJobKeepsNoWeight)
{
    kqTraversalJobScheduler* s = _traversal->_scheduler;
    s->configure(200, const_cast<Core::jqModule*>(kqTraversal::getJobQueueModule()));
    kqTraversalInstance* orphan = kqTraversalInstance::instantiateFromPool(nullptr); // no traversal
    kqNode* a = leaf(_root, "a", 10);
    EXPECT_TRUE(s->addNode(orphan, a));
    EXPECT_EQ(s->_currentWeight, 0);
    EXPECT_EQ(s->_currentInstance, nullptr);
    orphan->release();
}

TEST_F(TraversalJobs, WithoutAModuleEverythingRunsHere)
{
    leaf(_root, "a", 10);
    kqNode* actor = make<kqJobTestCpuLeaf>("actor", 10);
    _root->appendChild(actor);
    _root->_traversalWeight = 1000;
    _traversal->endFrame();
    _traversal->apply(_root);
    EXPECT_EQ(names(), (Names{"a", "actor"}));
    EXPECT_TRUE(jobs().empty());
}

} // namespace Vyx::Sg::TraversalJobTests
