// The bounds traversals: create stores bounds bottom-up through transforms and bone and blend
// selections, calculate unites them without storing, remove and optimize drop them; indices
// outside the palettes skip the node instead of reading past.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/bounds/kqBoundsTraversals.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/tests/support/support_position_drawable.h"
#include "engine/sg/tests/support/support_sg_classes.h"

namespace Vyx::Sg::BoundsTests
{

using Math::kqAABox;
using Math::kqMatrix44f;
using Math::kqVec3f;
namespace TestFiles = Vyx::Attrs::TestFiles;

namespace
{

// The offset goes into row 3, not column 3, so these matrices act on row vectors. With x = 10 a
// point at (1, 1, 1) lands at (11, 1, 1), which is what the transform test expects.
kqMatrix44f translation(float x, float y, float z)
{
    kqMatrix44f m = Math::kqMatrix44fIdentity;
    m.at(3, 0) = x, m.at(3, 1) = y, m.at(3, 2) = z;
    return m;
}

// The helpers build a scene from the leaves up and hand the creation reference of a child to its
// parent, so a test passes only the topmost node to own and can still use plain pointers to the
// nodes below while that root lives.
class Bounds : public Sg::Test::NoBlockLeft<Sg::Test::PositionSceneTest>
{
protected:
    // A geometry node of one drawable holding the points.
    kqGeometry* geometry(std::vector<kqVec3f> points)
    {
        // The points form one strip whose length is their number. Some tests pass one or two
        // points, too few for a triangle, and still expect a bound, since the box comes from the
        // positions.
        Attrs::kqGeometryAttr* d = drawable(points, {uint32_t(points.size())}, Gfx::kqDrawTriangleStrip);
        kqGeometry* g = kqGeometry::instantiateFromPool(nullptr);
        g->appendAttr(d);
        // The node holds the attribute from here on; the reference from drawable has to be given
        // up or it would outlive the scene.
        d->release();
        return g;
    }
    // Fills a group the caller has already made and returns it with its own type, so a transform
    // or a select can be nested as a child in one expression.
    template <class G> G* group(std::initializer_list<kqNode*> children, G* g)
    {
        for (kqNode* c : children)
        {
            // Append comes before release: the other way round, the child's only reference could
            // go before its parent has taken one.
            g->appendChild(c);
            c->release();
        }
        return g;
    }
    kqGroup* group(std::initializer_list<kqNode*> children)
    {
        return group(children, kqGroup::instantiateFromPool(nullptr));
    }
    static const kqAABox* box(const kqNode* n)
    {
        // The class must match exactly. A null node, a node without a bound and a bound of another
        // volume class give null, so the cast below never meets a foreign type.
        return n && n->_bound && n->_bound->getMeta() == kqAABox::getClassMetaSafe()
                   ? static_cast<const kqAABox*>(n->_bound)
                   : nullptr;
    }
    static void expectBox(const kqNode* n, kqVec3f min, kqVec3f max, const char* what)
    {
        const kqAABox* b = box(n);
        // A fatal assertion leaves only this helper, not the test that called it, so the checks
        // after a failed call still run; the text in what tells which call it was.
        ASSERT_NE(b, nullptr) << what;
        EXPECT_FLOAT_EQ(b->_min.x, min.x) << what;
        EXPECT_FLOAT_EQ(b->_min.y, min.y) << what;
        EXPECT_FLOAT_EQ(b->_min.z, min.z) << what;
        EXPECT_FLOAT_EQ(b->_max.x, max.x) << what;
        EXPECT_FLOAT_EQ(b->_max.y, max.y) << what;
        EXPECT_FLOAT_EQ(b->_max.z, max.z) << what;
    }
};

} // namespace

TEST_F(Bounds, CreatedByClass)
{
    auto* create = own(kqTraversalCreateBounds::instantiateFromPool(nullptr));
    EXPECT_EQ(create->_boundingVolumeScale.x, 1.0f);
    EXPECT_EQ(create->_boundingVolumeScale.z, 1.0f);
    EXPECT_TRUE(create->_transformBounds);
    EXPECT_EQ(create->_boundingVolumeType, kqAABox::getClassMetaSafe());
    auto* calc = own(kqTraversalCalculateBounds::instantiateFromPool(nullptr));
    EXPECT_NE(calc->_boundList, nullptr);
    // No result volume comes with the traversal; a caller supplies one before apply, as the
    // calculate tests do.
    EXPECT_EQ(calc->_resultBound, nullptr);
}

TEST_F(Bounds, CreateStoresBoundsBottomUpThroughTransforms)
{
    kqGeometry* a = geometry({{0, 0, 0}, {1, 2, 0}, {1, 0, -1}});
    kqGeometry* b = geometry({{-3, 0, 0}, {-2, 1, 0}});
    kqTransform* moved = kqTransform::instantiateFromPool(nullptr);
    moved->_m = translation(10, 0, 0);
    kqGeometry* c = geometry({{0, 0, 0}, {1, 1, 1}});
    kqGroup* empty = kqGroup::instantiateFromPool(nullptr);
    kqGroup* root = own(group({a, b, group({c}, moved), empty}));
    auto* create = own(kqTraversalCreateBounds::instantiateFromPool(nullptr));
    create->apply(root);
    // The three points span x 0 to 1, y 0 to 2 and z -1 to 0, so the lowest z comes from the last
    // point alone.
    expectBox(a, {0, 0, -1}, {1, 2, 0}, "geometry");
    expectBox(moved, {10, 0, 0}, {11, 1, 1}, "transform moves its union by _m");
    // The root unites a, b and the already moved box: x runs from -3 (b) to 11 (moved), y to 2
    // (a), z from -1 (a) to 1 (moved). The empty group adds nothing; a default box at the origin
    // would not show here, hence the separate check on its pointer.
    expectBox(root, {-3, 0, -1}, {11, 2, 1}, "group");
    EXPECT_EQ(empty->_bound, nullptr) << "a group whose children have no bounds stays without";
    // The walk's instance went back: applying again and again does not pile instances up.
    for (int i = 0; i < 5; ++i)
        create->apply(root);
    // Six walks have run by now, and neither an instance in use nor a buffered one remains.
    EXPECT_EQ(create->getInstanceCount(), 0);
    EXPECT_EQ(create->getBufferedInstanceCount(), 0);

    // Without _transformBounds the transform keeps the untransformed union.
    auto* remove = own(kqTraversalRemoveBounds::instantiateFromPool(nullptr));
    remove->apply(root);
    EXPECT_EQ(root->_bound, nullptr);
    EXPECT_EQ(a->_bound, nullptr);
    EXPECT_EQ(moved->_bound, nullptr);
    // This counts boxes of the whole class, so it holds only while the test keeps no box of its
    // own.
    EXPECT_EQ(kqAABox::getClassMetaSafe()->getInstanceCount(true), 0) << "the removed bounds are freed";
    create->_transformBounds = false;
    create->_boundingVolumeScale = {2, 1, 1};
    create->apply(root);
    // The unit box becomes 2 wide in x, measured from the origin: scaling about the centre would
    // give -0.5 to 1.5. The scale also counts once on the way up, since applying it at the
    // geometry and again at the transform would give 4.
    expectBox(moved, {0, 0, 0}, {2, 1, 1}, "untransformed, scaled");
}

TEST_F(Bounds, CalculateUnitesWithoutStoring)
{
    kqGeometry* a = geometry({{0, 0, 0}, {1, 1, 1}});
    kqTransform* moved = kqTransform::instantiateFromPool(nullptr);
    moved->_m = translation(0, 5, 0);
    kqGeometry* c = geometry({{0, 0, 0}, {1, 1, 1}});
    kqGroup* root = own(group({a, group({c}, moved)}));
    auto* calc = own(kqTraversalCalculateBounds::instantiateFromPool(nullptr));
    kqAABox* result = own(kqAABox::instantiateFromPool(nullptr));
    calc->_resultBound = result;
    // Assigning the raw pointer takes no reference, so the traversal's field gets one by hand
    // beside the one held through own.
    result->addRef();
    calc->apply(root);
    EXPECT_FLOAT_EQ(result->_min.y, 0);
    // The box under the transform spans y 5 to 6 and a spans 0 to 1, so the union ends at 6, while
    // x stays at 1 because the move is in y only.
    EXPECT_FLOAT_EQ(result->_max.y, 6);
    EXPECT_FLOAT_EQ(result->_max.x, 1);
    EXPECT_EQ(root->_bound, nullptr) << "nothing stored";
    EXPECT_EQ(a->_bound, nullptr);
    // The list is working storage for a walk and has to be empty again afterwards.
    EXPECT_EQ(calc->_boundList->getCount(), 0);
    // A root with a bound answers exactly that bound.
    kqAABox* stored = kqAABox::instantiateFromPool(nullptr);
    stored->_min = {-7, -7, -7};
    stored->_max = {7, 8, 9};
    // The creation reference passes to the node with this assignment, so no release follows.
    root->_bound = stored;
    calc->apply(root);
    // The children alone would give a lowest x of 0, so -7 can only come from the root's stored
    // box.
    EXPECT_EQ(result->_min.x, -7);
    EXPECT_EQ(result->_max.z, 9);
}

TEST_F(Bounds, BoneAndBlendIndicesOutsideThePalettesSkipTheNode)
{
    // Outside an actor a bone select has no palette: create skips it (no bound below),
    // calculate stops.
    auto* bone = kqModelViewMatrixBoneSelect::instantiateFromPool(nullptr);
    // Index 0 would fit any palette with an entry, so what makes the node unusable here is the
    // lack of a palette, not the index.
    bone->_matrixIndex = 0;
    kqGeometry* g = geometry({{0, 0, 0}, {1, 1, 1}});
    kqGroup* root = own(group({group({g}, bone)}));
    auto* create = own(kqTraversalCreateBounds::instantiateFromPool(nullptr));
    {
        TestFiles::ReportLog log;
        create->apply(root);
        EXPECT_GE(log.count("no bone palette"), 1);
    }
    // The geometry itself is sound, yet it gets no bound: skipping the select leaves out its whole
    // subtree.
    EXPECT_EQ(g->_bound, nullptr);
    auto* calc = own(kqTraversalCalculateBounds::instantiateFromPool(nullptr));
    kqAABox* result = own(kqAABox::instantiateFromPool(nullptr));
    calc->_resultBound = result;
    result->addRef();
    {
        TestFiles::ReportLog log;
        calc->apply(root);
    }
    EXPECT_TRUE(result->isEmpty());

    // A palette of two: index 1 moves the bound, index 2 lies outside it.
    kqMatrix44f palette[2] = {Math::kqMatrix44fIdentity, translation(0, 0, 4)};
    // The instance is taken by hand instead of through apply, so that the test can set the palette
    // fields and call the node functions directly.
    auto* instance = static_cast<kqTraversalCreateBoundsInstance*>(create->getInstance());
    ASSERT_NE(instance, nullptr);
    // The instance keeps the address of this local array, as the pointer comparisons below show,
    // so the array has to outlive those calls.
    instance->_boneMatrixPalette = palette;
    instance->_boneMatrixPaletteLength = 2;
    bone->_matrixIndex = 1;
    kqNode* n = bone;
    BoundsFunctions::createBoneSelect(instance, n);
    // Entry 1 shifts z by 4, which turns 0 to 1 into 4 to 5.
    expectBox(bone, {0, 0, 4}, {1, 1, 5}, "moved by bone 1");
    bone->_bound->release();
    // Without this reset the box from the first call would still be there, and the null check
    // after the second call would say nothing about it.
    bone->_bound = nullptr;
    // A palette of length 2 has indices 0 and 1, so 2 is the first one outside.
    bone->_matrixIndex = 2;
    {
        TestFiles::ReportLog log;
        BoundsFunctions::createBoneSelect(instance, n);
        EXPECT_GE(log.count("bone index 2 is outside the palette of 2"), 1);
    }
    EXPECT_EQ(bone->_bound, nullptr);

    // A blend select with an index past the palette is skipped; within it, its subtree is built.
    auto* blend = kqBlendMatrixSelect::instantiateFromPool(nullptr);
    kqGeometry* h = geometry({{0, 0, 0}, {2, 2, 2}});
    own(group({h}, blend));
    ASSERT_NE(blend->_blendMatrixIndices, nullptr) << "the node is made with its list";
    blend->_blendMatrixIndices->append(1);
    // Entry 0 is valid and entry 1 is not; one bad entry is enough to skip the node.
    blend->_blendMatrixIndices->append(5);
    instance->_blendMatrixPalette = palette;
    instance->_blendMatrixPaletteLength = 2;
    kqNode* bn = blend;
    {
        TestFiles::ReportLog log;
        // A skipped select still answers continue, so a bad node does not end the walk.
        EXPECT_EQ(BoundsFunctions::createBlendSelect(instance, bn), KQ_TRAVERSAL_CONTINUE);
        EXPECT_GE(log.count("blend index 5 (entry 1) is outside the palette of 2"), 1);
    }
    EXPECT_EQ(blend->_bound, nullptr);
    EXPECT_EQ(instance->_blendMatrixPalette, palette) << "the palette is the caller's again";
    (*blend->_blendMatrixIndices)[1] = 0;
    BoundsFunctions::createBlendSelect(instance, bn);
    // The box stays where the points are although entry 0 selects the matrix that shifts z by 4:
    // unlike a bone select, a blend select does not move its bound.
    expectBox(blend, {0, 0, 0}, {2, 2, 2}, "within the palette");
    EXPECT_EQ(instance->_blendMatrixPalette, palette);
    // Pointer and length have to come back together, or a later node would check its indices
    // against the wrong palette size.
    EXPECT_EQ(instance->_blendMatrixPaletteLength, 2);
    // This comes after the last use of the instance.
    create->endFrame();
}

TEST_F(Bounds, OptimizeDropsBoundsThatAddNothing)
{
    kqGeometry* a = geometry({{0, 0, 0}, {1, 1, 1}});
    kqGeometry* b = geometry({{2, 0, 0}, {3, 1, 1}});
    kqGroup* single = group({a});
    kqGroup* pair = group({b, geometry({{5, 5, 5}, {6, 6, 6}})});
    kqGroup* shared = group({geometry({{9, 9, 9}})});
    kqGroup* root = own(group({single, pair, shared}));
    kqGroup* otherParent = own(kqGroup::instantiateFromPool(nullptr));
    // No release here: the creation reference of shared already went to root, and this parent
    // takes its own.
    otherParent->appendChild(shared);
    auto* create = own(kqTraversalCreateBounds::instantiateFromPool(nullptr));
    create->apply(root);
    create->apply(otherParent);
    // Both bounds must exist first, or the null check after optimizing would pass without anything
    // having been dropped.
    ASSERT_NE(single->_bound, nullptr);
    ASSERT_NE(shared->_bound, nullptr);
    auto* optimize = own(kqTraversalOptimizeBounds::instantiateFromPool(nullptr));
    // Only root is walked, yet shared keeps its bound because of a parent outside that walk: the
    // parents are counted on the node, not along the path.
    optimize->apply(root);
    EXPECT_EQ(single->_bound, nullptr) << "one parent, one child: adds nothing";
    EXPECT_NE(pair->_bound, nullptr) << "two children";
    EXPECT_NE(shared->_bound, nullptr) << "two parents";
    EXPECT_NE(a->_bound, nullptr) << "geometry keeps its own";
}

} // namespace Vyx::Sg::BoundsTests
