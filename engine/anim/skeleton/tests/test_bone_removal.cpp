/*
 * Builds small scene graphs and checks what kqRemoveBoneIndex does to them when a bone goes. Bone
 * selects at the removed index are replaced by their children, and higher indexes move down by
 * one. Blend entries that named the removed bone take the index passed as its parent. The fixture
 * holds a reference to each node it makes until TearDown, so a test can still inspect a select
 * after it has left the graph.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/skeleton/kqBoneRemoval.h"
#include "engine/math/base/tests/kqMathCoreTest.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqBoneSelect.h"

using namespace Vyx;
using Core::kFailure;
using Core::kSuccess;

namespace
{

class BoneRemoval : public Math::Test::kqMathCoreTest
{
protected:
    void TearDown() override
    {
        for (Core::kqObject* o : _owned)
            o->release();
        _owned.clear();
        Math::Test::kqMathCoreTest::TearDown();
    }
    // The reference that instantiateFromPool gives is kept in _owned and dropped in TearDown, so a
    // test must not release these nodes itself.
    template <class T> T* make()
    {
        T* o = T::instantiateFromPool(nullptr);
        EXPECT_NE(o, nullptr);
        _owned.push_back(o);
        return o;
    }
    Sg::kqModelViewMatrixBoneSelect* bone(int32_t index)
    {
        auto* b = make<Sg::kqModelViewMatrixBoneSelect>();
        b->_matrixIndex = index;
        return b;
    }
    std::vector<Core::kqObject*> _owned;
};

std::vector<int32_t> indicesOf(const Sg::kqBlendMatrixSelect* s)
{
    return std::vector<int32_t>(s->_blendMatrixIndices->begin(), s->_blendMatrixIndices->end());
}

TEST_F(BoneRemoval, SelectsAreRenumberedAndTheRemovedBonesSelectLeavesTheGraph)
{
    auto* root = make<Sg::kqGroup>();
    auto* blend = make<Sg::kqBlendMatrixSelect>();
    for (int32_t i : {1, 2, 3})
        blend->_blendMatrixIndices->append(i);
    auto* gone = bone(2);
    auto* a = bone(5);
    auto* b = make<Sg::kqGroup>();
    auto* inner = bone(2); // under a select that goes: reached at its new place
    auto* above = bone(3);
    ASSERT_GT(gone->appendChild(a), 0);
    ASSERT_GT(gone->appendChild(b), 0);
    ASSERT_GT(b->appendChild(inner), 0);
    for (Sg::kqNode* n : std::initializer_list<Sg::kqNode*>{blend, gone, above})
        ASSERT_GT(root->appendChild(n), 0);

    // The result starts at the opposite of what is expected, so a call that never sets it fails
    // the test.
    Core::kqResult r = kFailure;
    Anim::kqRemoveBoneIndex(r, root, 2, 1);
    EXPECT_EQ(r, kSuccess);
    // Entry 2 named the removed bone and becomes its parent, 1; entry 3 moves down to 2, and entry
    // 1 is below the removed bone and stays.
    EXPECT_EQ(indicesOf(blend), (std::vector<int32_t>{1, 1, 2}));
    // Three children become four: a and b take the place of gone, in their own order, between
    // blend and above.
    ASSERT_EQ(root->getChildCount(), 4);
    EXPECT_EQ(root->getChild(0), blend);
    EXPECT_EQ(root->getChild(1), a);
    EXPECT_EQ(root->getChild(2), b);
    EXPECT_EQ(root->getChild(3), above);
    EXPECT_EQ(a->_matrixIndex, 4);
    EXPECT_EQ(above->_matrixIndex, 2);
    EXPECT_EQ(b->getChildCount(), 0) << "the inner select at 2 left too";
    EXPECT_EQ(gone->getChildCount(), 0);
    EXPECT_EQ(gone->getParentCount(), 0);
}

TEST_F(BoneRemoval, SharedSelectsMoveDownOnce)
{
    auto* root = make<Sg::kqGroup>();
    auto* left = make<Sg::kqGroup>();
    auto* right = make<Sg::kqGroup>();
    auto* shared = bone(7);
    auto* blend = make<Sg::kqBlendMatrixSelect>();
    blend->_blendMatrixIndices->append(4);
    // Both nodes hang under both groups, so they can be reached twice. A second pass would turn 7
    // into 5, and would take the blend entry from 4 to 3 and then to the parent, 0.
    for (Sg::kqGroup* g : {left, right})
    {
        ASSERT_GT(g->appendChild(shared), 0);
        ASSERT_GT(g->appendChild(blend), 0);
        ASSERT_GT(root->appendChild(g), 0);
    }
    Core::kqResult r = kFailure;
    Anim::kqRemoveBoneIndex(r, root, 3, 0);
    EXPECT_EQ(r, kSuccess);
    EXPECT_EQ(shared->_matrixIndex, 6);
    EXPECT_EQ(indicesOf(blend), (std::vector<int32_t>{3}));
}

TEST_F(BoneRemoval, SharedRemovedSelectLeavesEveryParent)
{
    auto* left = make<Sg::kqGroup>();
    auto* right = make<Sg::kqGroup>();
    auto* root = make<Sg::kqGroup>();
    auto* gone = bone(1);
    auto* child = bone(4);
    ASSERT_GT(gone->appendChild(child), 0);
    for (Sg::kqGroup* g : {left, right})
    {
        ASSERT_GT(g->appendChild(gone), 0);
        ASSERT_GT(root->appendChild(g), 0);
    }
    Core::kqResult r = kFailure;
    Anim::kqRemoveBoneIndex(r, root, 1, 0);
    EXPECT_EQ(r, kSuccess);
    for (Sg::kqGroup* g : {left, right})
    {
        // The child takes the select's place under each group, yet its index drops only once, from
        // 4 to 3.
        ASSERT_EQ(g->getChildCount(), 1);
        EXPECT_EQ(g->getChild(0), child);
    }
    EXPECT_EQ(child->_matrixIndex, 3);
}

TEST_F(BoneRemoval, RefusesNoNodeAndNegativeBones)
{
    auto* root = bone(3);
    Core::kqResult r = kSuccess;
    Anim::kqRemoveBoneIndex(r, nullptr, 1, 0);
    EXPECT_EQ(r, kFailure);
    // One negative index, bone or parent, is enough for a refusal. The pair with bone 1 is the
    // telling one: had it been carried out, the root's 3 would have become 2.
    for (auto [a, b] : {std::pair{-1, 0}, {1, -1}, {-7, 0}})
    {
        r = kSuccess;
        Anim::kqRemoveBoneIndex(r, root, a, b);
        EXPECT_EQ(r, kFailure) << a << " " << b;
    }
    EXPECT_EQ(root->_matrixIndex, 3);
    // The start node itself at the removed bone: its children are still renumbered.
    auto* child = bone(5);
    ASSERT_GT(root->appendChild(child), 0);
    // The root has index 3 and no parent that could take its children. It still loses the child,
    // which moves from 5 to 4.
    Anim::kqRemoveBoneIndex(r, root, 3, 0);
    EXPECT_EQ(r, kSuccess);
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_EQ(child->_matrixIndex, 4);
}

} // namespace
