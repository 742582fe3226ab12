// The spatial-tree and occlusion seeds of fuzz_sg_extras: each stored seed reads to what is made
// here (KQ_WRITE_SG_EXTRAS_SEEDS=1 writes them afresh), each read back through the harness's reader, walked by its run, and
// asked what the tree's and the occlusion data's users ask.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/sg/fuzz/support_sg_extras_fuzz.h"
#include "engine/sg/spatial/kqOcclusion.h"
#include "engine/sg/spatial/kqSpatialTree.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/tests/support/support_seed_files.h"
#include "engine/sg/tests/support/support_sg_classes.h"

using namespace Vyx;
using namespace Vyx::Sg;
namespace fs = std::filesystem;
namespace TestFiles = Vyx::Attrs::TestFiles;

namespace
{

// Three parent_path() steps lead from this source file up to engine/sg, so moving the file to
// another depth breaks the path.
const fs::path kSeeds =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "tests" / "corpus" / "fuzz_sg_extras";

// The helpers build intact objects, and cases() pairs each seed name with a function that builds
// them afresh and then spoils them, so damage done for one seed does not reach the next.
class SpatialSeeds : public Test::NoBlockLeft<Test::SceneObjectsTest>
{
protected:
    // A spatial node over n boxed groups on a grid, its tree built.
    kqSpatialNode* spatial(int n)
    {
        auto* s = make<kqSpatialNode>();
        for (int i = 0; i < n; ++i)
        {
            kqGroup* g = kqGroup::instantiateFromPool(nullptr);
            Math::kqAABox* b = Math::kqAABox::instantiateFromPool(nullptr);
            // Eight groups to a row, 6 apart, with rows going away along -z from -5. Group 11 has
            // i % 8 = 3 and i / 8 = 1, so it sits at x = 18, z = -11.
            const float x = float(i % 8) * 6.0f, z = -float(i / 8) * 6.0f - 5.0f;
            b->_min = {x - 1, -1, z - 1};
            b->_max = {x + 1, 1, z + 1};
            g->_bound = b;
            s->appendChild(g);
            g->release();
        }
        TestFiles::ReportLog quiet;
        EXPECT_TRUE(s->rebuildTree());
        return s;
    }
    kqOcclusionData* occlusion()
    {
        auto* d = make<kqOcclusionData>();
        auto* list = make<kqOccluderList>();
        for (int i = 0; i < 3; ++i)
        {
            kqOccluder* o = kqOccluder::instantiateFromPool(nullptr);
            // The squares stand at x = -3, 0 and 3 and depths 5, 6 and 7. Seen from the eye they
            // do not overlap, so none hides another and each can add to the tree.
            const float x = float(i) * 3.0f - 3.0f, z = -5.0f - float(i);
            o->_corners[0] = {x - 1, -1, z, 1};
            o->_corners[1] = {x + 1, -1, z, 1};
            o->_corners[2] = {x + 1, 1, z, 1};
            o->_corners[3] = {x - 1, 1, z, 1};
            list->append(o);
            o->release();
        }
        Math::kqMatrix44f camera = Math::kqMatrix44fIdentity;
        camera.at(2, 2) = -1;
        // The four planes pass through the eye and bound a 90-degree view. The point (0, 0, -5)
        // gives 5 on each, while (6, 0, -5) gives -6 + 5 = -1 on the second and lies outside.
        const Math::kqVec4f sides[4] = {{1, 0, -1, 0}, {-1, 0, -1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0}};
        d->build(camera, {0, 0, -1, 0}, sides, list);
        // The spoilers below write to _nodes[1], so the tree needs at least two nodes.
        EXPECT_GT(d->_numNodes, 1);
        return d;
    }
    // The seeds: name, then the objects in order (the first the scene).
    std::vector<std::pair<std::string, std::function<std::vector<Core::kqObject*>()>>> cases()
    {
        // The returned function captures spoil by value because it runs after cases() has
        // returned, when a reference to the parameter would dangle.
        auto tree = [this](std::function<void(kqSpatialTreeNode*, int32_t)> spoil) {
            return [this, spoil]() -> std::vector<Core::kqObject*> {
                kqSpatialNode* s = spatial(40);
                // Spoiling comes after rebuildTree, so the damage is what gets saved. The tree
                // must have at least two records, as some spoilers write to r[1].
                spoil(s->_spatialTree->data(), s->_spatialTree->size());
                return {s};
            };
        };
        auto occluded = [this](std::function<void(kqOcclusionData*)> spoil) {
            return [this, spoil]() -> std::vector<Core::kqObject*> {
                // This spatial tree stays intact, so a fault reported for these seeds comes from
                // the occlusion data.
                kqSpatialNode* s = spatial(12);
                kqOcclusionData* d = occlusion();
                spoil(d);
                return {s, d};
            };
        };
        // The names carry meaning: the test expects a fault report for every name but the two
        // plain ones, and occlusion data wherever the name contains "occlusion".
        return {
            {"spatial42_tree", tree([](kqSpatialTreeNode*, int32_t) {})},
            {"spatial42_tree_sibling_backward",
             tree([](kqSpatialTreeNode* r, int32_t n) { r[n - 1]._sibling = int16_t(-(n - 1)); })},
            {"spatial42_tree_sibling_past", tree([](kqSpatialTreeNode* r, int32_t) { r[1]._sibling = 30000; })},
            {"spatial42_tree_runs_past_children",
             tree([](kqSpatialTreeNode* r, int32_t n) {
                 // The root's run no longer ends at the child count of 40, which is enough for the
                 // check to refuse the tree.
                 r[0]._nodeEnd = 32767;
                 r[n - 1]._nodeStart = 30000;
                 // Start plus owned is 62767 here, which does not fit a signed 16-bit field, so a
                 // sum kept in 16 bits would wrap to a negative number.
                 r[n - 1]._nodesOwned = 32767;
             })},
            {"spatial42_tree_negative_runs",
             tree([](kqSpatialTreeNode* r, int32_t) {
                 // A negative owned count would place the children's runs before the record's own
                 // start.
                 r[0]._nodesOwned = -5;
                 r[1]._nodeEnd = -1;
             })},
            {"spatial42_occlusion", occluded([](kqOcclusionData*) {})},
            {"spatial42_occlusion_bad_refs",
             occluded([](kqOcclusionData* d) {
                 // References must be leaves or later nodes. One that points back to node 0 could
                 // send a walk round in a loop.
                 d->_nodes[1]._front = 0;
                 d->_rootNode = 699;
             })},
            {"spatial42_occlusion_bad_planes",
             occluded([](kqOcclusionData* d) {
                 d->_nodes[0]._plane = 705;
                 // A negative reference is a leaf, and its negated value must be below _numPlanes,
                 // so this one would need more than 32000 planes.
                 d->_nodes[1]._back = -32000;
             })},
            {"spatial42_occlusion_bad_counts",
             occluded([](kqOcclusionData* d) {
                 d->_numPlanes = 100000;
                 // A loop up to a negative count simply does not run, so this fault shows only if
                 // the count itself is tested.
                 d->_numNodes = -7;
             })},
        };
    }
};

} // namespace

TEST_F(SpatialSeeds, TheStoredSeedsHoldWhatIsMadeHereAndReadSafely)
{
    // One traversal serves every seed in both formats, so whatever state a spoilt scene leaves in
    // it is still there for the next one.
    kqCommonTraversal* traversal = kqCommonTraversal::instantiateFromPool(nullptr);
    for (auto& [name, build] : cases())
    {
        const TestSeeds::Made made = TestSeeds::checkSgExtrasSeeds(kSeeds, name, build());
        // Read back as the harness reads: the tree and the occlusion data hold together after
        // read, whatever was stored, and their users' questions are answered.
        for (const std::vector<uint8_t>* bytes : {&made.kqb, &made.kqz})
        {
            // The log has to exist before the read, since the reports made while reading are
            // counted below. A new one for each read starts the counts at zero.
            TestFiles::ReportLog quiet;
            Core::kqObjectDirectory* back = TestScenes::readSgExtras(bytes->data(), bytes->size());
            // The assertion ends the test here on null, because the loop below dereferences back.
            ASSERT_NE(back, nullptr) << name;
            int32_t trees = 0, data = 0;
            for (Core::kqObject* o : *back)
            {
                if (o && o->isOfType(kqSpatialNode::getClassMetaSafe()))
                {
                    auto* s = static_cast<kqSpatialNode*>(o);
                    // A node may come back without a tree, and that is accepted; a tree that is
                    // still there must pass both checks against the children actually read.
                    if (s->_spatialTree)
                    {
                        EXPECT_TRUE(kqSpatialTreeIsWellFormed(s->_spatialTree, s->getChildCount())) << name;
                        EXPECT_TRUE(s->validateTree()) << name;
                    }
                    // This counts spatial nodes, with or without a tree, so the total is 1 for
                    // spoilt seeds too.
                    ++trees;
                }
                if (o && o->isOfType(kqOcclusionData::getClassMetaSafe()))
                {
                    auto* od = static_cast<kqOcclusionData*>(o);
                    EXPECT_TRUE(od->isWellFormed()) << name;
                    // The answer is not compared, because it depends on what the read kept. The
                    // call only has to return.
                    od->isBoxOccluded({-0.5f, -0.5f, -12}, {0.5f, 0.5f, -10}, Math::kqMatrix44fIdentity);
                    ++data;
                }
            }
            const bool spoilt = name != "spatial42_tree" && name != "spatial42_occlusion";
            // Works in both directions: a spoilt seed must cause at least one of the two reports,
            // and an intact seed must cause neither.
            EXPECT_EQ(quiet.count("does not fit") + quiet.count("does not hold together") > 0, spoilt) << name;
            EXPECT_EQ(trees, 1) << name;
            EXPECT_EQ(data, name.find("occlusion") != std::string::npos ? 1 : 0) << name;
            TestScenes::exerciseSgExtras(back, traversal);
            TestScenes::releaseScene(back);
        }
    }
    traversal->endFrame();
    traversal->endFrame();
    traversal->release();
}
