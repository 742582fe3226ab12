// Scene-graph nodes: child and parent lists, traversal weights, transformability, the
// object-model hooks, and the refusals that keep a graph acyclic and walkable.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

// An attribute that only counts its resets.
class kqCountingAttr : public Attrs::kqAttr
{
    KQ_DECLARE_CLASS(kqCountingAttr, Attrs::kqAttr)
public:
    void reset() override { ++_resets; }
    // The expected total of 2 in the attribute test is the whole count, so that test relies on a
    // fresh instance starting at 0.
    int32_t _resets;
};
KQ_IMPLEMENT_CLASS(kqCountingAttr)
KQ_FIELDS(kqCountingAttr)
{
    KQ_FIELD(_resets).persistent(false);
}

namespace
{

// Ties report capturing to a scope: the constructor starts it and the destructor stops it. Create
// one before the call whose reports matter, and read the text while it is still alive.
struct Capture
{
    Capture() { Core::kqReportCapture::start(); }
    ~Capture() { Core::kqReportCapture::stop(); }
    std::string text() const
    {
        // The reports are joined with no separator, so a searched phrase could also match across
        // the end of one report and the start of the next.
        std::string all;
        for (const std::string& t : Core::kqReportCapture::texts())
            all += t;
        return all;
    }
    bool contains(const char* what) const { return text().find(what) != std::string::npos; }
};

class Nodes : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::SgNodeTest>
{
};

// The caller owns one reference to the returned group and must release it. Inserting it into a
// parent adds a separate reference, so the caller's own stays due.
kqGroup* group(const char* name = nullptr)
{
    kqGroup* g = kqGroup::instantiateFromPool(nullptr);
    if (name)
        g->setName(name);
    return g;
}
kqNode* leaf(const char* name = nullptr)
{
    kqNode* n = kqNode::instantiateFromPool(nullptr);
    if (name)
        n->setName(name);
    return n;
}
// Counts entries, not distinct parents: a node held twice by the same group has that group twice
// in its parent list, and the result is 2.
int32_t parentEntries(const kqNode* node, const kqNode* parent)
{
    int32_t n = 0;
    for (int32_t i = 0; i < node->getParentCount(); ++i)
        n += node->getParent(i) == parent ? 1 : 0;
    return n;
}

TEST_F(Nodes, NewNodesAndTheirDefaults)
{
    kqNode* n = leaf();
    kqAttrSet* set = kqAttrSet::instantiateFromPool(nullptr);
    kqGeometry* geometry = kqGeometry::instantiateFromPool(nullptr);
    // A negative weight means "not yet evaluated", and its magnitude is the node's own share.
    // Insertion flips the sign and adds the children's weights.
    EXPECT_EQ(n->_traversalWeight, -1);
    EXPECT_EQ(n->_traversalSpuWeight, -1);
    EXPECT_EQ(n->_handle, kqNode::getClassMetaSafe()->_id) << "set by the reset that ends instantiation";
    ASSERT_NE(n->_parentList, nullptr);
    EXPECT_FALSE(set->_trigger);
    EXPECT_TRUE(geometry->_trigger);
    EXPECT_EQ(geometry->_flags & IS_DRAWABLE, IS_DRAWABLE);
    EXPECT_EQ(set->_flags & IS_DRAWABLE, 0);
    ASSERT_NE(set->_attributes, nullptr);
    ASSERT_NE(set->_childList, nullptr);
    // A second, explicit reset must leave the class id in the handle and the geometry's trigger
    // on, just as instantiation did.
    geometry->reset();
    EXPECT_EQ(geometry->_handle, kqGeometry::getClassMetaSafe()->_id);
    EXPECT_TRUE(geometry->_trigger);
    n->release();
    set->release();
    geometry->release();
}

TEST_F(Nodes, WeightsFollowInsertionAndRemoval)
{
    kqGroup* a = group();
    kqGroup* b = group();
    kqNode* n = leaf();
    // Appending returns the new child count. It also evaluates both ends: n goes from -1 to 1, and
    // a becomes 1 + 1 = 2.
    EXPECT_EQ(a->appendChild(n), 1);
    EXPECT_EQ(n->_traversalWeight, 1);
    EXPECT_EQ(a->_traversalWeight, 2);
    EXPECT_EQ(b->appendChild(a), 1);
    EXPECT_EQ(b->_traversalWeight, 3);
    EXPECT_EQ(b->_traversalSpuWeight, 3);
    // Taking n out subtracts its weight of 1 from a and from everything above: a goes from 2 to 1,
    // b from 3 to 2. The returned 0 is not the remaining count, since the two-entry test also gets
    // 0 with one child left.
    EXPECT_EQ(a->removeChild(n), 0);
    EXPECT_EQ(a->_traversalWeight, 1);
    EXPECT_EQ(b->_traversalWeight, 2);
    n->release();
    a->release();
    b->release();
}

TEST_F(Nodes, WeightsStopAtTheCap)
{
    kqGroup* top = group();
    kqNode* heavy = leaf();
    // Set by hand to negative values so that insertion still treats the nodes as unevaluated and
    // flips them to 32000 and 1000.
    heavy->_traversalWeight = heavy->_traversalSpuWeight = -32000;
    kqNode* other = leaf();
    other->_traversalWeight = other->_traversalSpuWeight = -1000;
    top->appendChild(heavy);
    top->appendChild(other);
    // The true sum is 1 + 32000 + 1000 = 33001, which does not fit 16 bits. Wrapped, it would turn
    // negative and read as an unevaluated weight, so the sum has to stop at 32767.
    EXPECT_EQ(top->_traversalWeight, 32767);
    EXPECT_EQ(top->_traversalSpuWeight, 32767);
    heavy->release();
    other->release();
    top->release();
}

// Each group of a chain holds the next one twice, so the deepest group is reached along 2^59
// paths; weights walked path by path never finished building it.
TEST_F(Nodes, WeightsOfASharedChainAreKeptInLinearTime)
{
    constexpr int kDepth = 60;
    std::vector<kqGroup*> chain;
    // Builds from the top down, so each insertion has to carry its weight up through all the
    // groups already linked above it. The leaf goes in last, at the bottom, where the number of
    // paths to the top is greatest.
    auto build = [&chain] {
        chain.push_back(group());
        for (int k = 1; k < kDepth; ++k)
        {
            chain.push_back(group());
            chain[k - 1]->appendChild(chain[k]);
            chain[k - 1]->appendChild(chain[k]);
        }
        kqNode* n = leaf();
        chain.back()->appendChild(n);
        // The deepest group holds its own reference by now, so the leaf lives on until that group
        // lets it go.
        n->release();
    };
    // The build runs on a second thread so that this one can give up waiting. The future must be
    // taken before the task is moved into the thread.
    std::packaged_task<void()> task(build);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        std::fprintf(stderr, "building a shared chain of %d groups took over 20 s\n", kDepth);
        // The stuck worker cannot be cancelled and still uses chain through its reference, so
        // unwinding is no option: destroying a joinable thread calls std::terminate. Leaving at
        // once skips all destructors.
        std::_Exit(1);
    }
    worker.join();
    // Bottom up: a group weighs 1 plus twice the group below, until the cap.
    int32_t expected = 2; // the deepest group and its leaf
    // Going up from the deepest group the values run 2, 5, 11, 23 and so on to 24575 for the
    // fourteenth group. The next would be 49151, so from there to the top each group sits at
    // 32767.
    for (int k = kDepth - 1; k >= 0; --k)
    {
        EXPECT_EQ(chain[k]->_traversalWeight, expected) << "group " << k;
        EXPECT_EQ(chain[k]->_traversalSpuWeight, expected) << "group " << k;
        expected = std::min<int32_t>(1 + 2 * expected, 32767);
    }
    // Taking the leaf out again gives back every weight that had stayed below the cap (a
    // capped one does not return to its exact value).
    chain.back()->removeAllChildren();
    int32_t own = 1; // groups only
    // Without the leaf the values run 1, 3, 7 and so on. The loop stops once own reaches 16383, so
    // it checks the thirteen deepest groups, up to 8191. With the leaf the last of these weighed
    // 12287, well below the cap.
    for (int k = kDepth - 1; k >= 0 && own < 16383; --k)
    {
        EXPECT_EQ(chain[k]->_traversalWeight, own) << "group " << k;
        own = 1 + 2 * own;
    }
    for (kqGroup* g : chain)
        g->release();
}

// The weights of random shared graphs, edited by insertions, removals and replacements, equal
// those of the path-by-path rule run on a copy of the graph.
TEST_F(Nodes, SharedGraphWeightsMatchThePathByPathRule)
{
    // A plain reference version of the weight rule, kept beside the real graph. Both lists hold
    // duplicates, one entry per link, so a child held twice is counted twice.
    struct Model
    {
        std::vector<std::vector<int>> children, parents;
        std::vector<int16_t> weight;
        // Evaluates a node once. A negative weight is flipped to the node's own share, then each
        // child is evaluated and added. With weight -1 and children weighing 1 and 2, the result
        // goes 1, 2, 4.
        void update(int n)
        {
            if (weight[n] >= 0)
                return;
            weight[n] = int16_t(-weight[n]);
            for (int c : children[n])
            {
                update(c);
                const int32_t s = weight[n] + weight[c];
                weight[n] = s < 32768 ? int16_t(s) : int16_t(32767);
            }
        }
        // Adds d to n and to everything above it, recursing once per path rather than once per
        // node. An unevaluated n is worked out from its children instead, and its whole weight is
        // then what goes up.
        void propagate(int n, int16_t d)
        {
            if (weight[n] < 0)
            {
                update(n);
                d = weight[n];
            }
            else
            {
                const int32_t s = weight[n] + d;
                weight[n] = s < 32768 ? int16_t(s) : int16_t(32767);
            }
            for (int p : parents[n])
                propagate(p, d);
        }
        bool above(int a, int b) const // a is b or one of b's ancestors
        {
            if (a == b)
                return true;
            for (int p : parents[b])
                if (above(a, p))
                    return true;
            return false;
        }
        // Erases the first matching entry and stops, so a child held twice by p keeps its other
        // entry.
        void dropParent(int c, int p)
        {
            for (size_t i = 0; i < parents[c].size(); ++i)
                if (parents[c][i] == p)
                {
                    parents[c].erase(parents[c].begin() + long(i));
                    return;
                }
        }
    };
    // The seed is fixed and the generator's sequence is set by the C++ standard. Taking remainders
    // directly, without a library distribution, keeps the edits the same on every platform, so a
    // failing round and step can be replayed.
    std::mt19937 random(42);
    for (int round = 0; round < 40; ++round)
    {
        constexpr int kNodes = 9;
        Model m;
        m.children.resize(kNodes);
        m.parents.resize(kNodes);
        m.weight.assign(kNodes, -1);
        std::vector<kqGroup*> g;
        for (int i = 0; i < kNodes; ++i)
            g.push_back(group());
        for (int step = 0; step < 30; ++step)
        {
            const int p = int(random() % kNodes);
            const int c = int(random() % kNodes);
            // Values 0 and 1 insert, 2 removes and 3 replaces, so about half the steps try to grow
            // the graph. A removal or replacement that cannot be done changes neither side, and
            // the weights are compared all the same.
            const int op = int(random() % 4);
            const int count = int(m.children[p].size());
            if (op < 2)
            {
                // Putting c under p closes a cycle exactly when c is p or already lies above p.
                const bool refused = m.above(c, p);
                EXPECT_EQ(g[p]->appendChild(g[c]), refused ? -1 : count + 1);
                if (refused)
                    continue;
                // The link is recorded before the weights are worked out: if p is still
                // unevaluated, propagate sums p's child list, and c must already be in it.
                m.children[p].push_back(c);
                m.parents[c].push_back(p);
                m.update(c);
                m.propagate(p, m.weight[c]);
            }
            else if (op == 2 && count > 0)
            {
                const int i = int(random() % count);
                const int old = m.children[p][size_t(i)];
                // Removal is propagation with a negative amount. It climbs from p, so dropping
                // old's link to p afterwards does not alter the route.
                if (m.weight[old] > 0)
                    m.propagate(p, int16_t(-m.weight[old]));
                m.dropParent(old, p);
                m.children[p].erase(m.children[p].begin() + i);
                EXPECT_EQ(g[p]->removeChild(i).get(), g[old]);
            }
            else if (op == 3 && count > 0 && !m.above(c, p))
            {
                const int i = int(random() % count);
                const int old = m.children[p][size_t(i)];
                // c may be the very child being replaced. The new parent entry is added before the
                // old one is dropped, which leaves one entry, and the weight is subtracted and
                // then added back.
                m.parents[c].push_back(p);
                if (m.weight[old] > 0)
                    m.propagate(p, int16_t(-m.weight[old]));
                m.dropParent(old, p);
                m.update(c);
                m.propagate(p, m.weight[c]);
                m.children[p][size_t(i)] = c;
                EXPECT_EQ(g[p]->replaceChild(i, g[c]).get(), g[old]);
            }
            for (int i = 0; i < kNodes; ++i)
            {
                // The first difference ends the test, because later steps build on the wrong
                // weight and would only repeat the failure.
                ASSERT_EQ(g[i]->_traversalWeight, m.weight[i]) << "round " << round << " step " << step;
                ASSERT_EQ(g[i]->_traversalSpuWeight, m.weight[i]) << "round " << round << " step " << step;
            }
        }
        for (kqGroup* x : g)
            x->removeAllChildren();
        for (kqGroup* x : g)
            x->release();
    }
}

TEST_F(Nodes, TheSameChildTwiceHasTwoEntriesEachWay)
{
    kqGroup* g = group();
    kqNode* n = leaf();
    g->appendChild(n);
    g->appendChild(n);
    EXPECT_EQ(g->getChildCount(), 2);
    EXPECT_EQ(parentEntries(n, g), 2);
    EXPECT_EQ(g->removeChild(n), 0);
    EXPECT_EQ(g->getChildCount(), 1);
    EXPECT_EQ(parentEntries(n, g), 1);
    // One reference is the test's own and the other belongs to the entry that remains in g.
    EXPECT_EQ(n->getRefCount(), 2u);
    g->release();
    EXPECT_EQ(n->getParentCount(), 0) << "a released group leaves its children's parent lists";
    n->release();
}

TEST_F(Nodes, RemoveAndReplaceOutsideTheListChangeNothing)
{
    kqGroup* g = group();
    kqNode* n = leaf();
    g->appendChild(n);
    // With one child the valid index is 0, so -1 and 1 probe just outside both ends. Refused calls
    // return null or false and leave the list as it was.
    EXPECT_EQ(g->removeChild(-1).get(), nullptr);
    EXPECT_EQ(g->removeChild(1).get(), nullptr);
    EXPECT_EQ(g->replaceChild(1, n).get(), nullptr);
    EXPECT_EQ(g->replaceChild(0, nullptr).get(), nullptr);
    EXPECT_FALSE(g->insertChild(0, nullptr));
    EXPECT_EQ(g->getChildCount(), 1);
    kqNode* m = leaf();
    {
        // The returned pointer holds a reference to the replaced node. The inner scope ends it
        // before the reference count of n is checked, which would otherwise be 2.
        kqSmartPointer<kqNode> old = g->replaceChild(0, m);
        EXPECT_EQ(old.get(), n);
    }
    EXPECT_EQ(g->getChild(0), m);
    EXPECT_EQ(n->getParentCount(), 0);
    EXPECT_EQ(parentEntries(m, g), 1);
    EXPECT_EQ(n->getRefCount(), 1u);
    n->release();
    m->release();
    g->release();
}

// A group under itself or under its own descendant made every walk endless.
TEST_F(Nodes, InsertionRefusesTheGroupAndItsAncestors)
{
    kqGroup* top = group();
    kqGroup* mid = group();
    kqGroup* low = group();
    top->appendChild(mid);
    mid->appendChild(low);
    struct Case
    {
        kqGroup* into;
        kqNode* child;
    } cases[] = {{top, top}, {low, low}, {low, top}, {low, mid}, {mid, top}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.into->appendChild(c.child), -1);
        // low has no children, so a replacement there would fail on its index and prove nothing
        // about ancestry. For top and mid, index 0 is valid and the refusal must come from the
        // ancestor check.
        if (c.into->getChildCount() > 0)
        {
            EXPECT_EQ(c.into->replaceChild(0, c.child).get(), nullptr);
        }
    }
    EXPECT_EQ(top->getChildCount(), 1);
    EXPECT_EQ(mid->getChildCount(), 1);
    EXPECT_EQ(low->getChildCount(), 0);
    EXPECT_EQ(top->getParentCount(), 0);
    EXPECT_EQ(low->appendChild(leaf()), 1) << "other nodes still go in";
    // The new leaf's creation reference was never kept in a variable, so it is released through
    // the list. The one held by low goes when low is released.
    low->getChild(0)->release();
    top->release();
    mid->release();
    low->release();
}

TEST_F(Nodes, Transformability)
{
    kqGroup* p1 = group();
    kqGroup* p2 = group();
    kqGroup* g = group();
    p1->appendChild(g);
    EXPECT_TRUE(g->isTransformable()) << "one parent, no children";
    p2->appendChild(g);
    EXPECT_FALSE(g->isTransformable()) << "two parents";
    // g has become untransformable through its second parent, and that alone changes the answer
    // for p1 above it.
    EXPECT_FALSE(p1->isTransformable()) << "a child that is not";
    g->release();
    p1->release();
    p2->release();
}

TEST_F(Nodes, InsertAboveTakesTheNodesPlaceUnderEveryParent)
{
    kqGroup* p1 = group();
    kqGroup* p2 = group();
    kqNode* before = leaf();
    kqNode* n = leaf();
    p1->appendChild(before);
    p1->appendChild(n);
    p2->appendChild(n);
    kqGroup* g = group();
    n->insertAbove(g);
    // g must land in the same slot n had, index 1 behind its sibling in p1 and index 0 in p2. n
    // itself ends up with g as its one parent.
    EXPECT_EQ(p1->getChild(1), g);
    EXPECT_EQ(p2->getChild(0), g);
    EXPECT_EQ(g->getChild(g->getChildCount() - 1), n);
    EXPECT_EQ(parentEntries(g, p1), 1);
    EXPECT_EQ(parentEntries(g, p2), 1);
    ASSERT_EQ(n->getParentCount(), 1);
    EXPECT_EQ(n->getParent(0), g);
    for (kqNode* x : {(kqNode*)p1, (kqNode*)p2, before, n, (kqNode*)g})
        x->release();
}

TEST_F(Nodes, FindNamedNodeAndMaxParentCount)
{
    kqGroup* root = group("root");
    kqGroup* a = group("a");
    kqGroup* b = group("b");
    kqNode* shared = leaf("target");
    root->appendChild(a);
    root->appendChild(b);
    a->appendChild(shared);
    b->appendChild(shared);
    EXPECT_EQ(root->findNamedNode("target", kqNode::getClassMetaSafe()), shared);
    EXPECT_EQ(root->findNamedNode("target", kqGroup::getClassMetaSafe()), nullptr) << "class filter";
    EXPECT_EQ(root->findNamedNode("root", kqNode::getClassMetaSafe()), root) << "the node itself first";
    EXPECT_EQ(root->findNamedNode("none", kqNode::getClassMetaSafe()), nullptr);
    EXPECT_EQ(shared->getMaxParentCount(), 2);
    // a has one parent, while the shared node below it has two, so the answer for a does not take
    // in the nodes underneath.
    EXPECT_EQ(a->getMaxParentCount(), 1);
    for (kqNode* x : {(kqNode*)root, (kqNode*)a, (kqNode*)b, shared})
        x->release();
}

// What a file may hold: the same child three times, a null entry, a cycle.
TEST_F(Nodes, ReadingRebuildsParentListsAndSkipsNulls)
{
    kqGroup* g = group();
    kqNode* n = leaf();
    // Appending straight to the list skips appendChild, so no parent entry is made and no check
    // runs. This is the state finishRead has to repair.
    g->_childList->append(n);
    g->_childList->append(nullptr);
    g->_childList->append(n);
    g->_childList->append(n);
    g->finishRead();
    EXPECT_EQ(parentEntries(n, g), 3);
    EXPECT_EQ(g->_handle, kqGroup::getClassMetaSafe()->_id);
    g->finishRead();
    EXPECT_EQ(parentEntries(n, g), 3) << "a second pass adds nothing";
    // Walks pass the null entry by.
    EXPECT_FALSE(g->isTransformable()) << "n sits three times under g";
    g->transform(Math::kqMatrix44fIdentity);
    EXPECT_EQ(g->findNamedNode("x", nullptr), nullptr);
    kqGroup* top = group();
    EXPECT_EQ(top->appendChild(g), 1);
    // n weighs 1 and is counted for each of its three entries: 1 + 3 = 4. The null entry adds
    // nothing.
    EXPECT_EQ(g->_traversalWeight, 4);
    EXPECT_EQ(g->getMaxParentCount(), 1);
    top->release();
    g->release();
    n->release();
}

TEST_F(Nodes, ReadingRefusesACycle)
{
    kqGroup* a = group("a");
    kqGroup* b = group("b");
    kqGroup* c = group("c");
    // a -> b -> c -> a, as a file could say it.
    a->_childList->append(b);
    b->_childList->append(c);
    c->_childList->append(a);
    // Besides the three-group loop, c also holds itself directly, so both kinds of cycle are
    // covered.
    c->_childList->append(c);
    Capture capture;
    for (kqGroup* g : {a, b, c})
        g->finishRead();
    EXPECT_TRUE(capture.contains("refused")) << capture.text();
    // No group reaches itself any more.
    for (kqGroup* g : {a, b, c})
        for (int32_t i = 0; i < g->getChildCount(); ++i)
        {
            kqNode* child = g->getChild(i);
            EXPECT_NE(child, g);
            if (child)
            {
                // The three names differ, so finding g's name below one of its children would mean
                // a path back to g. The search must also come to an end, which it could not do
                // reliably on a cyclic graph.
                EXPECT_EQ(child->findNamedNode(g->getNameOrNull(), kqGroup::getClassMetaSafe()), nullptr)
                    << g->getNameOrNull() << " still below itself";
            }
        }
    kqGroup* root = group();
    root->appendChild(a);
    EXPECT_GT(root->_traversalWeight, 0);
    root->release();
    // The lists are emptied before the first release, so no group in the remaining graph still
    // holds another when the test's references go.
    for (kqGroup* g : {a, b, c})
        g->removeAllChildren();
    for (kqGroup* g : {a, b, c})
        g->release();
}

TEST_F(Nodes, ReadingRefusesChainsDeeperThanTheLimit)
{
    // Ten levels more than allowed, so that the cut falls inside the chain and not at its natural
    // end.
    const int32_t levels = kqMaxReadGraphDepth + 10;
    std::vector<kqGroup*> chain;
    for (int32_t i = 0; i < levels; ++i)
        chain.push_back(group());
    for (int32_t i = 0; i + 1 < levels; ++i)
        chain[i]->_childList->append(chain[i + 1]);
    Capture capture;
    // Called on the top group alone, so reading has to follow the links downwards by itself to
    // find the excess depth.
    chain[0]->finishRead();
    EXPECT_TRUE(capture.contains("refused")) << capture.text();
    int32_t depth = 0;
    // Counts links from the top along first children, ending at an empty list or a null entry. The
    // result must be exactly the limit: a smaller number would mean that permitted levels were
    // lost.
    for (kqNode* at = chain[0]; at && static_cast<kqGroup*>(at)->getChildCount() > 0;
         at = static_cast<kqGroup*>(at)->getChild(0))
        ++depth;
    EXPECT_EQ(depth, kqMaxReadGraphDepth);
    // Goes from the deepest group up and empties each list before the release, so freeing a group
    // never sets off a recursive release down the long chain.
    for (int32_t i = levels - 1; i >= 0; --i)
    {
        chain[i]->removeAllChildren();
        chain[i]->release();
    }
}

TEST_F(Nodes, AttributeListEditing)
{
    kqAttrSet* set = kqAttrSet::instantiateFromPool(nullptr);
    kqCountingAttr* a = kqCountingAttr::instantiateFromPool(nullptr);
    kqCountingAttr* b = kqCountingAttr::instantiateFromPool(nullptr);
    set->appendAttr(a);
    set->appendAttr(b);
    set->appendAttr(a);
    set->resetAttributes();
    // The list is a, b, a, so a is reset twice in one pass, once per entry and not once per
    // distinct attribute.
    EXPECT_EQ(a->_resets, 2) << "each entry's own reset";
    // The pointer cast picks removal by attribute. The int32_t further down picks removal by
    // index.
    set->removeAttr(static_cast<kqAttr*>(a));
    ASSERT_EQ(set->getAttrCount(), 2);
    EXPECT_EQ(set->getAttr(0), b);
    EXPECT_EQ(set->getAttr(1), a) << "only the first occurrence goes";
    // Storing null empties the slot without shortening the list, and the set gives up its
    // reference to b, which leaves the test's own.
    set->setAttr(0, nullptr);
    EXPECT_EQ(set->getAttrCount(), 2);
    EXPECT_EQ(set->getAttr(0), nullptr);
    EXPECT_EQ(b->getRefCount(), 1u);
    set->setAttr(5, b);
    EXPECT_EQ(set->getAttrCount(), 2) << "the list does not grow";
    set->removeAttr(int32_t(1));
    // Both of a's entries are gone by now, so the one reference left is the test's.
    EXPECT_EQ(a->getRefCount(), 1u);
    set->setTriggerState(true);
    EXPECT_TRUE(set->_trigger);
    set->release();
    a->release();
    b->release();
}

} // namespace
