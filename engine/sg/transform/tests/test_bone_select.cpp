// Bone and blend-matrix selection under the common traversal: what the children are drawn
// with, and nodes whose indices miss the actor's palettes (or that have none) skipped.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/tests/support/support_traversal_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace Vyx::Sg
{
// Stands in for an actor: its children see the two palettes below.
class kqTestPaletteGroup : public kqGroup
{
    KQ_DECLARE_CLASS(kqTestPaletteGroup, kqGroup)
public:
    // The palettes are static, so they belong to the class and not to a node: whichever
    // kqTestPaletteGroup a scene holds, underPalettes hands out these same three matrices. SetUp
    // refills them before each test.
    static Math::kqMatrix44f _bones[3];
    static Math::kqMatrix44f _blends[3];
};
Math::kqMatrix44f kqTestPaletteGroup::_bones[3];
Math::kqMatrix44f kqTestPaletteGroup::_blends[3];
KQ_IMPLEMENT_CLASS(kqTestPaletteGroup)
KQ_NO_FIELDS(kqTestPaletteGroup)
} // namespace Vyx::Sg

namespace
{

// The x translation sits in element 12, so a test can tell matrices apart by that one number, and
// a product of two such matrices carries the sum of their x values.
Math::kqMatrix44f translation(float x)
{
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    m.m[12] = x;
    return m;
}

// Visit function for the palette group. It lends the palettes to the traversal instance just for
// the walk over the children. Afterwards it sets null and zero, not the values it found, so the
// scenes here put at most one palette group on a path.
KQ_TRAVERSAL_RETURN underPalettes(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    instance->_boneMatrixPalette = kqTestPaletteGroup::_bones;
    instance->_blendMatrixPalette = kqTestPaletteGroup::_blends;
    // The lengths must match the arrays, since they are the bound that a selected index is checked
    // against: with 3, the indices 0 to 2 are valid.
    instance->_blendMatrixPaletteLength = 3;
    instance->_boneMatrixPaletteLength = 3;
    // The result is held until the palettes are cleared, so a walk that ends early still leaves no
    // palette behind for nodes outside the group.
    const KQ_TRAVERSAL_RETURN r = instance->traverseChildren(static_cast<kqGroup*>(node)->_childList);
    instance->_boneMatrixPalette = nullptr;
    instance->_blendMatrixPalette = nullptr;
    instance->_blendMatrixPaletteLength = 0;
    instance->_boneMatrixPaletteLength = 0;
    return r;
}

class BoneSelect : public Test::TraversalTest
{
protected:
    void SetUp() override
    {
        TraversalTest::SetUp();
        // This has to follow the base SetUp, which registers the core and the scene-graph classes
        // and makes the traversal. Without the entry the group's children would not see the
        // palettes.
        kqTraversal::registerNodeFunction(kqTestPaletteGroup::getClassMetaSafe(), &underPalettes,
                                          kqCommonTraversal::getClassMetaSafe());
        for (int i = 0; i < 3; ++i)
        {
            // Bones get x = 10, 20, 30 and blends 100, 200, 300, so a value read back names both
            // its palette and its index: 300 is blend entry 2.
            kqTestPaletteGroup::_bones[i] = translation(float(10 * (i + 1)));
            kqTestPaletteGroup::_blends[i] = translation(float(100 * (i + 1)));
        }
    }
    // Runs root through the traversal and returns the attributes up to and including the last
    // geometry. With no geometry the count stays 0 and the list comes back empty, which is how the
    // tests recognise a skipped node.
    std::vector<Attrs::kqAttr*> frame(kqNode* root)
    {
        std::vector<Attrs::kqAttr*> out = Sg::Test::frameOf(_t, root);
        // What follows the last geometry puts the default state back.
        size_t drawn = 0;
        // For a list of matrix, geometry, matrix, the last geometry is at index 1, so drawn
        // becomes 2 and the trailing matrix is cut off.
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] && out[i]->getMeta() == Attrs::kqGeometryAttr::getClassMetaSafe())
                drawn = i + 1;
        out.resize(drawn);
        return out;
    }
    // Picks the attributes whose class is exactly A; an instance of a subclass is left out, and
    // null entries are passed over. List order is kept, so the results can be matched to the order
    // in which the nodes were visited.
    template <class A> static std::vector<A*> only(const std::vector<Attrs::kqAttr*>& attrs)
    {
        std::vector<A*> out;
        for (Attrs::kqAttr* a : attrs)
            if (a && a->getMeta() == A::getClassMetaSafe())
                out.push_back(static_cast<A*>(a));
        return out;
    }
    // root -> (actor ->) node -> geometry, all under a translation by 1.
    kqNode* scene(kqGroup* node, bool underActor)
    {
        node->appendChild(geometry());
        kqTransform* place = own(kqTransform::instantiateFromPool(nullptr));
        // The offset of 1 shows whether the matrix above the selection was combined with the
        // palette's or lost.
        place->_m = translation(1.0f);
        if (underActor)
        {
            kqTestPaletteGroup* actor = own(kqTestPaletteGroup::instantiateFromPool(nullptr));
            actor->appendChild(node);
            place->appendChild(actor);
        }
        else
            place->appendChild(node);
        return place;
    }
    // The index is stored without a range check, so tests can pass values that no palette has.
    kqModelViewMatrixBoneSelect* bone(int32_t index)
    {
        kqModelViewMatrixBoneSelect* b = own(kqModelViewMatrixBoneSelect::instantiateFromPool(nullptr));
        b->_matrixIndex = index;
        return b;
    }
    // The indices keep the order given, which is also the order in which the selected matrices are
    // expected. The list already exists on a new node, so it can be appended to at once.
    kqBlendMatrixSelect* blend(std::initializer_list<int32_t> indices)
    {
        kqBlendMatrixSelect* b = own(kqBlendMatrixSelect::instantiateFromPool(nullptr));
        for (int32_t k : indices)
            b->_blendMatrixIndices->append(k);
        return b;
    }
};

TEST_F(BoneSelect, ChildrenDrawUnderTheBone)
{
    const auto attrs = frame(scene(bone(2), true));
    ASSERT_EQ(only<Attrs::kqGeometryAttr>(attrs).size(), 1u);
    float x = 0.0f;
    // The last matrix wins. Because frame() cuts the list at the final geometry, that is the one
    // in force when the geometry is drawn: 30 from bone 2 plus 1 from the parent gives 31.
    for (auto* m : only<Attrs::kqModelViewMatrixAttr>(attrs))
        x = m->_m.m[12];
    EXPECT_FLOAT_EQ(x, 31.0f) << "bone 2, then the translation above the actor";
}

// Indices from files read past the palette, and no palette was a null read.
TEST_F(BoneSelect, BoneOutsideThePaletteOrWithoutOneIsSkipped)
{
    // 3 is the first index past the end and -1 the last one below the start.
    for (int32_t k : {3, -1, 1000000})
        EXPECT_TRUE(only<Attrs::kqGeometryAttr>(frame(scene(bone(k), true))).empty()) << k;
    // Index 0 would be valid under an actor, so the missing palette alone causes the skip.
    EXPECT_TRUE(only<Attrs::kqGeometryAttr>(frame(scene(bone(0), false))).empty()) << "no actor";
    kqGroup* after = own(kqGroup::instantiateFromPool(nullptr));
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    // The node that is skipped comes first, so the geometry in the second group is reached only if
    // the skip lets the walk go on.
    root->appendChild(scene(bone(7), true));
    after->appendChild(geometry());
    root->appendChild(after);
    EXPECT_EQ(only<Attrs::kqGeometryAttr>(frame(root)).size(), 1u) << "the siblings still draw";
}

TEST_F(BoneSelect, BlendSelectionCopiesThePaletteEntriesItNames)
{
    // Two selections under one palette in one frame, each with its own matrices.
    kqTestPaletteGroup* actor = own(kqTestPaletteGroup::instantiateFromPool(nullptr));
    kqGroup* pair = own(kqGroup::instantiateFromPool(nullptr));
    // The indices are out of palette order and leave out entry 1, so a plain copy of the palette's
    // start would not pass.
    kqBlendMatrixSelect* c = blend({2, 0});
    kqBlendMatrixSelect* d = blend({1});
    c->appendChild(geometry());
    d->appendChild(geometry());
    pair->appendChild(c);
    pair->appendChild(d);
    actor->appendChild(pair);
    const auto blends = only<Attrs::kqBlendMatricesAttr>(frame(actor));
    ASSERT_EQ(blends.size(), 2u);
    std::vector<std::vector<float>> seen;
    for (auto* m : blends)
    {
        std::vector<float> xs;
        // The cache block is untyped memory holding _currentMatrixCount matrices. A null block
        // yields an empty list, which then fails the comparison instead of being read.
        const auto* matrices = static_cast<const Math::kqMatrix44f*>(m->_matrixCache._block);
        for (uint32_t i = 0; matrices && i < m->_currentMatrixCount; ++i)
            xs.push_back(matrices[i].m[12]);
        seen.push_back(xs);
    }
    EXPECT_EQ(seen[0], (std::vector<float>{300.0f, 100.0f}));
    EXPECT_EQ(seen[1], (std::vector<float>{200.0f}));
    EXPECT_NE(blends[0]->_tag, blends[1]->_tag);
}

TEST_F(BoneSelect, BlendOutsideThePaletteOrWithoutOneIsSkipped)
{
    // Entries 0 and 2 are the two ends of the valid range. In the next case one bad index, 3, is
    // enough to skip the whole node although 0 is valid.
    EXPECT_EQ(only<Attrs::kqGeometryAttr>(frame(scene(blend({0, 2}), true))).size(), 1u);
    EXPECT_TRUE(only<Attrs::kqGeometryAttr>(frame(scene(blend({0, 3}), true))).empty());
    EXPECT_TRUE(only<Attrs::kqGeometryAttr>(frame(scene(blend({-2}), true))).empty());
    EXPECT_TRUE(only<Attrs::kqGeometryAttr>(frame(scene(blend({0}), false))).empty()) << "no actor";
}

// The tag kept one word of the node and one of the palette; the table is keyed by the whole
// pair: one node reached twice under one palette shares its matrices, two nodes do not.
TEST_F(BoneSelect, OneSelectionReachedTwiceSharesItsMatrices)
{
    kqTestPaletteGroup* actor = own(kqTestPaletteGroup::instantiateFromPool(nullptr));
    kqBlendMatrixSelect* shared = blend({1, 2});
    // It names the same indices as the first node, so the matrices are equal in value and just the
    // identity of the node separates the two.
    kqBlendMatrixSelect* other = blend({1, 2});
    shared->appendChild(geometry());
    other->appendChild(geometry());
    // Each visit gets a group of its own, so the shared node is reached by two paths. The
    // attributes then come in the order shared, shared, other.
    for (kqNode* n : {static_cast<kqNode*>(shared), static_cast<kqNode*>(shared), static_cast<kqNode*>(other)})
    {
        kqGroup* g = own(kqGroup::instantiateFromPool(nullptr));
        g->appendChild(n);
        actor->appendChild(g);
    }
    const auto blends = only<Attrs::kqBlendMatricesAttr>(frame(actor));
    ASSERT_EQ(blends.size(), 3u);
    EXPECT_NE(blends[0]->_tag, 0u);
    EXPECT_EQ(blends[0]->_tag, blends[1]->_tag);
    // Equal block pointers show that the second visit reused the matrices and did not make an
    // equal copy.
    EXPECT_EQ(blends[0]->_matrixCache._block, blends[1]->_matrixCache._block);
    EXPECT_NE(blends[0]->_tag, blends[2]->_tag);
    EXPECT_NE(blends[0]->_matrixCache._block, blends[2]->_matrixCache._block);
}

} // namespace
