// The common traversal's job state: a state block carries the stacks, the sorter and the
// palettes to another instance; a frame split into jobs (with nodes handed back to the calling
// thread) gives the display list of the frame walked in one piece. The replay commands of
// blend-matrix selections and actor updates.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonAttrs.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/tests/support/support_traversal_test.h"

namespace Vyx::Sg::CommonJobTests
{

using Attrs::kqAttr;
using Math::kqMatrix44f;

// A geometry that must not be drawn from a worker: in a job it is handed back.
class kqJobTestCpuGeometry : public kqGeometry
{
    KQ_DECLARE_CLASS(kqJobTestCpuGeometry, kqGeometry)
};
KQ_IMPLEMENT_CLASS(kqJobTestCpuGeometry)
KQ_NO_FIELDS(kqJobTestCpuGeometry)

namespace
{

int gCpuGeometryRuns = 0;
int gCpuGeometryInJobs = 0;

KQ_TRAVERSAL_RETURN cpuGeometry(kqTraversalInstance* instance, kqNode*& node)
{
    if (instance->deferIfJob(node))
        return KQ_TRAVERSAL_CONTINUE;
    ++gCpuGeometryRuns;
    gCpuGeometryInJobs += instance->_isJob ? 1 : 0;
    return CommonFunctions::geometry(instance, node);
}

class CommonJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Attrs::kqAttrsRegister();
        kqSgRegisterMetaObjects();
        kqJobTestCpuGeometry::getClassMetaSafe();
        kqTraversal::registerNodeFunction(kqJobTestCpuGeometry::getClassMetaSafe(), &cpuGeometry,
                                          kqCommonTraversal::getClassMetaSafe());
        gCpuGeometryRuns = gCpuGeometryInJobs = 0;
    }
    void TearDown() override
    {
        for (Core::kqObject* o : _owned)
            o->release();
        _owned.clear();
        for (kqCommonTraversal* t : _traversals)
            t->release();
        Core::kqCoreUnregister();
    }
    template <class T> T* own(T* object)
    {
        _owned.push_back(object);
        return object;
    }
    kqCommonTraversal* traversal()
    {
        kqCommonTraversal* t = kqCommonTraversal::instantiateFromPool(nullptr);
        t->setVisualContext(nullptr);
        t->setProjectionMatrix(Sg::Test::perspective());
        t->_frustCullState = true;
        // Distance keys: the list's order follows the geometry, not the order packages came in.
        t->_sorter->_mode = SORT_OPAQUE_DISTANCE_FTB | SORT_TRANSPARENT_DISTANCE;
        t->_sorter->applyMode();
        _traversals.push_back(t);
        return t;
    }
    template <class G = kqGeometry> G* geometry(float x, float y, float z)
    {
        return own(Sg::Test::boxedGeometry<G>(x, y, z, 0.1f));
    }
    // groups x leaves geometries, each group under a set of its own (a blend state on odd
    // groups), some leaves handed back; all at distinct depths.
    kqNode* scene(int groups, int leaves)
    {
        kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
        for (int g = 0; g < groups; ++g)
        {
            kqAttrSet* set = kqAttrSet::instantiateFromPool(nullptr);
            Attrs::kqDepthStateAttr* depth = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
            depth->_enabled = (g % 2) == 0;
            set->appendAttr(depth);
            depth->release();
            if (g % 2)
            {
                Attrs::kqBlendStateAttr* blend = Attrs::kqBlendStateAttr::instantiateFromPool(nullptr);
                blend->_enabled = true;
                set->appendAttr(blend);
                blend->release();
            }
            for (int i = 0; i < leaves; ++i)
            {
                const float x = float(i % 7) - 3.0f, z = -2.0f - float(g * leaves + i) * 0.01f;
                kqNode* leaf = i % 9 == 4 ? static_cast<kqNode*>(geometry<kqJobTestCpuGeometry>(x, 0, z))
                                          : static_cast<kqNode*>(geometry(x, 0, z));
                set->appendChild(leaf);
            }
            root->appendChild(set);
            set->release();
        }
        return root;
    }
    using Entry = Sg::Test::ListEntry;
    std::vector<Entry> frame(kqCommonTraversal* t, kqNode* root, bool jobs, int* jobCount = nullptr)
    {
        t->endFrame();
        t->_jobModule = jobs ? const_cast<Core::jqModule*>(kqTraversal::getJobQueueModule()) : nullptr;
        t->apply(root);
        Attrs::kqDisplayListAttr* list = t->finishFrame();
        if (jobCount)
        {
            *jobCount = 0;
            for (int32_t i = 0; i < t->getInstanceCount(); ++i)
                *jobCount += t->getInstanceAt(i)->_isJob ? 1 : 0;
        }
        return Sg::Test::entriesOf(list);
    }
    static void expectSameList(const std::vector<Entry>& a, const std::vector<Entry>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(a[i] == b[i]) << i << ": " << a[i].meta->getName() << " against " << b[i].meta->getName();
    }
    std::vector<Core::kqObject*> _owned;
    std::vector<kqCommonTraversal*> _traversals;
};

} // namespace

// Pushes on one instance, a block written and read by another: the reader's stacks, sorter
// and palettes are the writer's, in one record, pair by pair in small chunks, or past the
// scan's piece on the heap; a second block undoes what the first gave.
TEST_F(CommonJobs, StateBlockCarriesStacksSorterAndPalettes)
{
    struct Case
    {
        int pushes;
        int chunk;
    };
    for (const Case c : {Case{3, 1024}, Case{3, 48}, Case{40, 1024}, Case{40, 64}})
    {
        kqCommonTraversal* t = traversal();
        t->endFrame();
        auto* writer = static_cast<kqCommonTraversalInstance*>(t->getInstance());
        auto* reader = static_cast<kqCommonTraversalInstance*>(t->getInstance());
        ASSERT_TRUE(writer && reader);
        writer->setup();
        reader->setup();
        ASSERT_TRUE(writer->_rpBuilder.isInitialised() && reader->_rpBuilder.isInitialised());
        const int32_t units = writer->_rpBuilder._unitCount;
        ASSERT_GT(units, 20 + c.pushes);
        std::vector<kqAttr*> pushed;
        for (int i = 0; i < c.pushes; ++i)
        {
            kqAttr* a = writer->copyAttr(t->_defaultMvmAttr);
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(kqCommonTraversalInstance::pushAttr(&writer->_rpBuilder, a, 20 + i));
            pushed.push_back(a);
        }
        kqMatrix44f palette[2];
        writer->_boneMatrixPalette = palette;
        writer->_blendMatrixPalette = palette + 1;
        writer->_blendMatrixPaletteLength = 1;
        writer->_time = 2.5f;
        writer->_testState = 3;
        writer->_sorter = nullptr;
        reader->takeSorter(t->_sorter);
        Core::kqStream* stream = own(Core::kqStream::instantiateFromPool(nullptr));
        stream->init(kqTraversal::_heap, c.chunk);
        writer->writeState(stream);
        ASSERT_FALSE(stream->_outOfMemory);
        reader->readState(stream);
        for (int32_t u = 0; u < units; ++u)
            EXPECT_EQ(reader->_rpBuilder.getAttrInForce(u), writer->_rpBuilder.getAttrInForce(u))
                << "unit " << u << ", " << c.pushes << " pushes, chunk " << c.chunk;
        EXPECT_EQ(reader->_boneMatrixPalette, palette);
        EXPECT_EQ(reader->_blendMatrixPalette, palette + 1);
        EXPECT_EQ(reader->_blendMatrixPaletteLength, 1);
        EXPECT_EQ(reader->_time, 2.5f);
        EXPECT_EQ(reader->_testState, 3u);
        EXPECT_EQ(reader->_sorter, nullptr);
        EXPECT_FALSE(reader->_useOpaqueDistance || reader->_useTransparentDistance || reader->_useTransparentRenderPackages);
        // The second block: every push but the first popped.
        for (int i = c.pushes - 1; i >= 1; --i)
            kqCommonTraversalInstance::popAttr(&writer->_rpBuilder, 20 + i);
        writer->_sorter = t->_sorter;
        // A stream is read once it is written whole.
        Core::kqStream* second = own(Core::kqStream::instantiateFromPool(nullptr));
        second->init(kqTraversal::_heap, c.chunk);
        writer->writeState(second);
        reader->readState(second);
        for (int32_t u = 0; u < units; ++u)
            EXPECT_EQ(reader->_rpBuilder.getAttrInForce(u), writer->_rpBuilder.getAttrInForce(u)) << "unit " << u;
        EXPECT_EQ(reader->_rpBuilder.getAttrInForce(20), pushed[0]);
        EXPECT_EQ(reader->_sorter, t->_sorter);
        // The sorter's flags come with it: distance sorts for opaque and transparent packages.
        EXPECT_TRUE(reader->_useOpaqueDistance && reader->_useTransparentDistance && reader->_useTransparentRenderPackages);
        EXPECT_FALSE(reader->_useAlphaTestDistance);
        kqCommonTraversalInstance::popAttr(&writer->_rpBuilder, 20);
    }
}

// The bone palette's length travels with the palettes: a job bounds a bone index by it, not by
// the (shorter) blend palette's length.
TEST_F(CommonJobs, StateBlockCarriesBothPaletteLengths)
{
    kqCommonTraversal* t = traversal();
    t->endFrame();
    auto* writer = static_cast<kqCommonTraversalInstance*>(t->getInstance());
    auto* reader = static_cast<kqCommonTraversalInstance*>(t->getInstance());
    ASSERT_TRUE(writer && reader);
    kqMatrix44f bones[3], blends[2];
    writer->_boneMatrixPalette = bones;
    writer->_blendMatrixPalette = blends;
    writer->_boneMatrixPaletteLength = 3;
    writer->_blendMatrixPaletteLength = 2;
    writer->_sorter = reader->_sorter = nullptr;
    Core::kqStream* stream = own(Core::kqStream::instantiateFromPool(nullptr));
    stream->init(kqTraversal::_heap, 1024);
    writer->writeState(stream);
    ASSERT_FALSE(stream->_outOfMemory);
    reader->readState(stream);
    EXPECT_EQ(reader->_boneMatrixPalette, bones);
    EXPECT_EQ(reader->_blendMatrixPalette, blends);
    EXPECT_EQ(reader->_boneMatrixPaletteLength, 3);
    EXPECT_EQ(reader->_blendMatrixPaletteLength, 2);
}

// A frame split into jobs (run here while the frame waits for them) draws what the frame
// walked in one piece draws, with the handed-back geometry drawn on this thread under the
// stacks of its job; over frames the instances recycle and nothing piles up.
TEST_F(CommonJobs, JobsGiveTheInlineDisplayList)
{
    for (const int numJobs : {5, 0})
    {
        // One traversal both ways: the lists name its own default attributes.
        kqCommonTraversal* split = traversal();
        kqCommonTraversal* inline_ = split;
        split->_numJobs = numJobs; // 0 once divided by
        kqNode* root = scene(12, 40);
        ASSERT_GT(root->_traversalWeight, 400);
        for (int f = 0; f < 4; ++f)
        {
            gCpuGeometryRuns = gCpuGeometryInJobs = 0;
            const std::vector<Entry> one = frame(inline_, root, false);
            const int inlineRuns = gCpuGeometryRuns;
            ASSERT_GT(one.size(), 400u);
            gCpuGeometryRuns = 0;
            int jobs = 0;
            const std::vector<Entry> many = frame(split, root, true, &jobs);
            EXPECT_GT(jobs, 1) << "frame " << f;
            EXPECT_EQ(gCpuGeometryRuns, inlineRuns);
            EXPECT_EQ(gCpuGeometryInJobs, 0) << "handed-back nodes run on this thread";
            EXPECT_FALSE(split->_outOfMemory);
            expectSameList(one, many);
        }
        EXPECT_LT(split->_instancePool->getFreeCount() + split->getInstanceCount(), 64);
    }
}

// Two selections by one node from one palette share one array and one tag; another node, or
// the same node with another palette, gets its own, even when the pointers differ only in
// their upper halves.
TEST_F(CommonJobs, BlendMatricesKeyedByTheWholePair)
{
    kqCommonTraversal* t = traversal();
    t->endFrame();
    t->apply(own(kqNode::instantiateFromPool(nullptr)));
    auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
    kqMatrix44f palettes[2][2];
    for (auto& p : palettes)
        p[0] = p[1] = Math::kqMatrix44fIdentity;
    palettes[0][1][12] = 7.0f;
    palettes[1][1][12] = 9.0f;
    const int32_t indices[] = {1, 0, 99};
    // Only compared, never read.
    auto* nodeA = reinterpret_cast<kqNode*>(uintptr_t(0x100000040ull));
    auto* nodeB = reinterpret_cast<kqNode*>(uintptr_t(0x200000040ull));
    struct Use
    {
        kqNode* node;
        int palette;
    };
    const Use uses[] = {{nodeA, 0}, {nodeA, 0}, {nodeB, 0}, {nodeA, 1}};
    std::vector<Attrs::kqBlendMatricesAttr*> attrs;
    for (const Use& u : uses)
    {
        auto* a = static_cast<Attrs::kqBlendMatricesAttr*>(instance->copyAttr(t->_defaultBlendMatricesAttr));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(CommonCommands::recordBlendMatrixSelect(instance, u.node, a, palettes[u.palette], 2, indices,
                                                            indices + 3));
        attrs.push_back(a);
    }
    instance->replay();
    EXPECT_EQ(attrs[0]->_matrixCache._block, attrs[1]->_matrixCache._block);
    EXPECT_EQ(attrs[0]->_tag, attrs[1]->_tag);
    EXPECT_NE(attrs[0]->_tag, 0u);
    for (int other : {2, 3})
    {
        EXPECT_NE(attrs[other]->_matrixCache._block, attrs[0]->_matrixCache._block) << other;
        EXPECT_NE(attrs[other]->_tag, attrs[0]->_tag) << other;
    }
    EXPECT_NE(attrs[2]->_tag, attrs[3]->_tag);
    const auto* m = static_cast<const kqMatrix44f*>(attrs[3]->_matrixCache._block);
    ASSERT_EQ(attrs[3]->_currentMatrixCount, 3u);
    EXPECT_FLOAT_EQ(m[0][12], 9.0f);
    EXPECT_TRUE(m[2].isEqual(Math::kqMatrix44fIdentity)) << "an index past the palette takes the identity";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 16, 0u);
}

namespace
{
std::vector<std::pair<kqNode*, int32_t>> gUpdates;
void recordUpdate(kqNode* actor, int32_t ms)
{
    gUpdates.emplace_back(actor, ms);
}
} // namespace

// Command 2 reaches the installed update with the actor and the time in whole ms.
TEST_F(CommonJobs, ActorUpdateCommandReachesTheInstalledUpdate)
{
    gUpdates.clear();
    CommonCommands::installActorUpdate(&recordUpdate);
    kqCommonTraversal* t = traversal();
    t->endFrame();
    kqNode* actor = own(kqNode::instantiateFromPool(nullptr));
    t->apply(actor);
    kqTraversalInstance* instance = t->getInstanceAt(0);
    ASSERT_TRUE(CommonCommands::recordActorUpdate(instance, actor, CommonCommands::timeInMs(1.2345f)));
    ASSERT_TRUE(CommonCommands::recordActorUpdate(instance, actor, CommonCommands::timeInMs(-3e12f)));
    instance->replay();
    ASSERT_EQ(gUpdates.size(), 2u);
    EXPECT_EQ(gUpdates[0].first, actor);
    EXPECT_EQ(gUpdates[0].second, 1234);
    EXPECT_EQ(gUpdates[1].second, INT32_MIN);
    EXPECT_EQ(CommonCommands::timeInMs(std::numeric_limits<float>::quiet_NaN()), 0);
    CommonCommands::installActorUpdate(nullptr);
}

// Command 0: the model-view in force and the lights lead the list; a directional light gets a
// direction only, a point light a position only, a spot both, in view space.
TEST_F(CommonJobs, LightSetLeadsTheListInViewSpace)
{
    kqCommonTraversal* t = traversal();
    kqMatrix44f view = Math::kqMatrix44fIdentity;
    view[14] = -5.0f; // the world moves 5 down -z
    t->setViewMatrix(view);
    kqLightSet* set = own(kqLightSet::instantiateFromPool(nullptr));
    const Gfx::KQ_GFX_LIGHT_TYPE types[] = {Gfx::KQ_GFX_LIGHT_TYPE_DIRECTIONAL, Gfx::KQ_GFX_LIGHT_TYPE_POINT,
                                            Gfx::KQ_GFX_LIGHT_TYPE_SPOT};
    if (!set->_lights)
        set->_lights = Attrs::kqLightList::instantiateFromPool(nullptr);
    std::vector<Attrs::kqLightAttr*> lights;
    for (auto type : types)
    {
        auto* l = Attrs::kqLightAttr::instantiateFromPool(nullptr);
        l->_lightType = type;
        l->_position = {1, 2, 3};
        l->_direction = {0, 0, -1};
        l->_cachedPosition = {-9, -9, -9};
        l->_cachedDirection = {-9, -9, -9};
        set->_lights->append(l);
        lights.push_back(l);
        l->release();
    }
    t->endFrame();
    t->apply(own(kqNode::instantiateFromPool(nullptr)));
    auto* instance = static_cast<kqCommonTraversalInstance*>(t->getInstanceAt(0));
    auto* mvm = static_cast<Attrs::kqModelViewMatrixAttr*>(instance->copyAttr(t->_defaultMvmAttr));
    ASSERT_NE(mvm, nullptr);
    mvm->_m = view; // the set sits at the world's origin
    mvm->_m[12] = 4.0f; // moved 4 along x
    ASSERT_TRUE(CommonCommands::recordLightSet(instance, set, mvm));
    Attrs::kqDisplayListAttr* list = t->finishFrame();
    ASSERT_TRUE(list && list->_contents && list->_contents->getCount() >= 4);
    EXPECT_EQ((*list->_contents)[0], mvm);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*list->_contents)[1 + i], lights[size_t(i)]) << i;
    // Object to world = the model-view x the inverse view: a move of 4 along x.
    EXPECT_FLOAT_EQ(lights[0]->_cachedPosition.x, -9.0f);
    EXPECT_FLOAT_EQ(lights[0]->_cachedDirection.z, -1.0f);
    EXPECT_FLOAT_EQ(lights[1]->_cachedPosition.x, 5.0f);
    EXPECT_FLOAT_EQ(lights[1]->_cachedPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(lights[1]->_cachedDirection.x, -9.0f);
    EXPECT_FLOAT_EQ(lights[2]->_cachedPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(lights[2]->_cachedDirection.z, -1.0f);
}

} // namespace Vyx::Sg::CommonJobTests
