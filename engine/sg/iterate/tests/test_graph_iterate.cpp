// The graph iterator's walks (forwards, backwards, by name and class) and the graph path's
// search, edits and matrices.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sg/iterate/kqGraphIterator.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/tests/support/support_traversal_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// The small graph R(A(C, D), B) and one iterator, built afresh for each test. R, A and B are
// groups while C and D are plain nodes, which is what the searches by class rely on.
class Iterate : public Test::SgTest
{
protected:
    void SetUp() override
    {
        SgTest::SetUp();
        // R(A(C, D), B)
        _r = group("R");
        _a = group("A");
        _b = group("B");
        _c = node("C");
        _d = node("D");
        _r->appendChild(_a);
        _r->appendChild(_b);
        _a->appendChild(_c);
        _a->appendChild(_d);
        _it = own(kqGraphIterator::instantiateFromPool(nullptr));
    }
    kqGroup* group(const char* name)
    {
        kqGroup* g = own(kqGroup::instantiateFromPool(nullptr));
        g->setName(name);
        return g;
    }
    kqNode* node(const char* name)
    {
        kqNode* n = own(kqNode::instantiateFromPool(nullptr));
        n->setName(name);
        return n;
    }
    // Collects names by calling step until it returns null, starting with first itself. Each node
    // reached must have a name, because a null name cannot be appended to the string.
    static std::string names(kqNode* first, const std::function<kqNode*()>& step)
    {
        std::string out;
        for (kqNode* n = first; n; n = step())
            out += n->getNameOrNull();
        return out;
    }
    kqGroup *_r, *_a, *_b;
    kqNode *_c, *_d;
    kqGraphIterator* _it;
};

TEST_F(Iterate, PreOrderBothWays)
{
    EXPECT_TRUE(_it->_matchNameCaseSensitive);
    // Parents come before their children and siblings go from left to right, so B follows the
    // whole subtree of A.
    EXPECT_EQ(names(_it->begin(_r), [&] { return _it->next(); }), "RACDB");
    EXPECT_FALSE(_it->isValid()) << "past the end the path is empty";
    EXPECT_EQ(_it->next(), nullptr);
    _it->begin(_r);
    while (_it->getCurrent() != _b)
        ASSERT_TRUE(_it->advance());
    // The path at B is R, B: two nodes but a single index, since the root is nobody's child here.
    EXPECT_EQ(_it->_currentIndices->getCount(), 1);
    // Walking back gives the exact reverse of the forward order and ends after the root, leaving
    // the path empty again.
    EXPECT_EQ(names(_it->getCurrent(), [&] { return _it->previous(); }), "BDCAR");
    EXPECT_FALSE(_it->isValid());
    EXPECT_FALSE(_it->retreat());
    EXPECT_EQ(_it->begin(nullptr), nullptr);
}

TEST_F(Iterate, NamesAndClasses)
{
    // The node is named "D", so the lower-case name matches only while case is ignored; begin then
    // passes over R, A and C before it stops.
    _it->_matchName = "d";
    _it->_matchNameCaseSensitive = false;
    EXPECT_EQ(_it->begin(_r), _d);
    EXPECT_TRUE(_it->hasParent());
    _it->_matchNameCaseSensitive = true;
    // With case respected no node matches, and the failed begin leaves no current node behind.
    EXPECT_EQ(_it->begin(_r), nullptr);
    EXPECT_FALSE(_it->isValid());
    _it->_matchName = "";
    // R, A and B are groups, so an exact search for the node class sees only C and D.
    EXPECT_EQ(_it->beginOfType(_r, kqNode::getClassMetaSafe()), _c) << "exactly the class";
    EXPECT_EQ(_it->nextOfType(kqNode::getClassMetaSafe()), _d);
    EXPECT_EQ(_it->nextOfType(kqNode::getClassMetaSafe()), nullptr);
    // The search by kind starts at the root too, and a group counts as a node because it derives
    // from it.
    EXPECT_EQ(_it->beginOfKind(_r, kqNode::getClassMetaSafe()), _r) << "or a subclass";
    EXPECT_EQ(_it->nextOfKind(kqGroup::getClassMetaSafe()), _a);
    EXPECT_EQ(_it->nextOfKind(kqGroup::getClassMetaSafe()), _b);
    // Walked back from the last node, the root's own class never gives the root.
    EXPECT_EQ(_it->previousOfType(kqGroup::getClassMetaSafe()), _a);
    // From A only R is left going backwards, and it is not returned although it is a group.
    EXPECT_EQ(_it->previousOfType(kqGroup::getClassMetaSafe()), nullptr);
}

TEST_F(Iterate, ChildListsThatShrankOrHoleAreWalkedSafely)
{
    _it->begin(_r);
    // Stops the iterator on D, which has index 1 below A, before the list changes underneath it.
    ASSERT_EQ(_it->next(), _a);
    ASSERT_EQ(_it->next(), _c);
    ASSERT_EQ(_it->next(), _d);
    // The higher index goes first: removing index 0 first would shift D down to 0 and leave
    // nothing at index 1.
    _a->removeChild(int32_t(1));
    _a->removeChild(int32_t(0));
    EXPECT_EQ(_it->previous(), _a) << "the siblings are gone";
    _it->begin(_r);
    while (_it->getCurrent() != _b)
        ASSERT_TRUE(_it->advance());
    // The iterator stands on B with index 1 below R. Giving B a child and then detaching B leaves
    // the stored index pointing past R's only remaining child.
    _b->appendChild(node("E"));
    _r->removeChild(int32_t(1)); // B itself is still held by the test
    ASSERT_NE(_it->next(), nullptr) << "B's own child";
    EXPECT_EQ(_it->next(), nullptr) << "B's index is past R's shorter list: nothing after";
}

TEST_F(Iterate, PathSearchAndEdits)
{
    // X hangs below both groups, as the third child of A and the first of B, so two paths lead
    // from R to it.
    kqNode* x = node("X");
    _a->appendChild(x);
    _b->appendChild(x);
    kqGraphPath* path = own(kqGraphPath::instantiateFromPool(nullptr));
    // The last argument picks among the paths in walking order: 0 would be R, A, X and 1 is R, B,
    // X. That is why the middle node is B and the tail index 0.
    ASSERT_EQ(path->find(_r, x, 1), Core::kSuccess);
    ASSERT_EQ(path->getCount(), 3);
    EXPECT_EQ((*path->_path)[1], _b);
    EXPECT_EQ(path->getTail(), x);
    EXPECT_EQ(path->getTailParent(), _b);
    EXPECT_EQ(path->getTailChildIndex(), 0);
    // There is no third path, and a failed search also drops the path found before it.
    EXPECT_EQ(path->find(_r, x, 2), Core::kFailure);
    EXPECT_EQ(path->getCount(), 0);
    EXPECT_EQ(path->find(_r, _r, 0), Core::kSuccess);
    EXPECT_TRUE(path->isRootOnly());
    // The root has no parent in the path, hence no child index.
    EXPECT_EQ(path->getTailChildIndex(), -1);
    EXPECT_EQ(path->pop().get(), nullptr) << "the root stays";
    // From R, child 0 is A. Child 9 does not exist and must leave the path as it was, so that
    // child 2 of A is then X.
    EXPECT_TRUE(path->pushChild(0));
    EXPECT_FALSE(path->pushChild(9));
    EXPECT_TRUE(path->pushChild(2));
    EXPECT_EQ(path->getTail(), x);
    // The popped pointer holds one reference and the path gives one up, so the count stays level.
    const uint32_t before = x->getRefCount();
    kqSmartPointer<kqNode> popped = path->pop();
    EXPECT_EQ(popped.get(), x);
    EXPECT_EQ(x->getRefCount(), before) << "the path's reference went with it";
    kqGraphPath* copy = own(kqGraphPath::instantiateFromPool(nullptr));
    copy->copyFrom(path);
    // After the pop the path is R, A, and the copy has the same two nodes.
    EXPECT_EQ(copy->getCount(), 2);
    // A null list empties the copy; the original must keep its nodes, as the next call reads them.
    EXPECT_TRUE(copy->setNodes(nullptr));
    EXPECT_EQ(copy->getCount(), 0);
    EXPECT_TRUE(copy->setNodes(path->_path));
    EXPECT_EQ(copy->getTail(), _a);
}

// A shallow copy shares its node list with the original: copying from the original emptied
// the shared list first and so left both paths empty.
TEST_F(Iterate, CopyFromAPathSharingTheList)
{
    kqGraphPath* path = own(kqGraphPath::instantiateFromPool(nullptr));
    ASSERT_EQ(path->find(_r, _d, 0), Core::kSuccess);
    kqGraphPath* shallow = own(kqGraphPath::instantiateFromPool(nullptr));
    Core::kqObject::copy(shallow, path, 0);
    // Guards the premise: both paths must point at the very same list, or the copies below would
    // prove nothing.
    ASSERT_EQ(shallow->_path, path->_path);
    shallow->copyFrom(path);
    EXPECT_EQ(path->getCount(), 3);
    // The three nodes R, A, D must survive a copy in either direction between the two paths.
    EXPECT_EQ(shallow->getTail(), _d);
    path->copyFrom(shallow);
    EXPECT_EQ(path->getCount(), 3);
}

// A search over shared nodes is bounded: 2^40 paths must not hang it.
TEST_F(Iterate, PathSearchStopsAtItsBudget)
{
    // Each of the 40 levels holds the one below it twice, so 41 groups give 2^40 ways down.
    kqGroup* level = group("bottom");
    for (int i = 0; i < 40; ++i)
    {
        kqGroup* up = group("g");
        up->appendChild(level);
        up->appendChild(level);
        level = up;
    }
    kqGraphPath* path = own(kqGraphPath::instantiateFromPool(nullptr));
    // The target is not in this graph at all, so no early hit can end the search; only its limit
    // can.
    EXPECT_EQ(path->find(level, _r, 0), Core::kFailure);
    EXPECT_EQ(path->getCount(), 0);
}

TEST_F(Iterate, PathMatrixAtATime)
{
    // R: a time transform doubling time; T: x translation = the time it is evaluated at.
    kqTimeTransform* twice = own(kqTimeTransform::instantiateFromPool(nullptr));
    twice->_scale = 2.0f;
    kqTransform* t = clock();
    // Ends the test here if building the clock node has already recorded a failure.
    ASSERT_FALSE(HasFailure());
    kqTransform* texture = own(kqTransform::instantiateFromPool(nullptr));
    texture->_target = TEXTURE_MATRIX_0;
    // A large offset on the texture matrix, so that counting it by mistake would show at once in
    // the x translation.
    texture->_m.m[12] = 1000.0f;
    kqTransform* place = own(kqTransform::instantiateFromPool(nullptr));
    place->_m.m[13] = 5.0f;
    twice->appendChild(t);
    t->appendChild(texture);
    texture->appendChild(place);
    kqGraphPath* path = own(kqGraphPath::instantiateFromPool(nullptr));
    ASSERT_EQ(path->find(twice, place, 0), Core::kSuccess);
    Math::kqMatrix44f m;
    path->getFullTransform(m, 3.0f);
    // Time 3 is doubled to 6 by the root, and the node below it writes that time as its x
    // translation.
    EXPECT_NEAR(m.m[12], 6.0f, 1e-3f) << "the source at twice the time; the texture transform adds nothing";
    EXPECT_NEAR(m.m[13], 5.0f, 1e-6f);
    EXPECT_NEAR(t->_m.m[12], 6.0f, 1e-3f) << "evaluated into the node";
    path->getParentTransform(m, 3.0f);
    // The parent matrix leaves out the last node, whose y translation of 5 must therefore be
    // missing.
    EXPECT_EQ(m.m[13], 0.0f);
    path->getTransform(99, m, 1.0f);
    // Evaluated at time 1, the doubled time is 2.
    EXPECT_NEAR(m.m[12], 2.0f, 1e-3f) << "n past the path: the whole path";
}

} // namespace
