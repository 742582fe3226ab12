// Occlusion culling: occluders merged into the shadow tree, boxes and quadrilaterals tested
// against it, the depth-key sort, and stored trees checked at read.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/spatial/kqOcclusion.h"
#include "engine/sg/tests/support/support_no_block_left.h"

namespace Vyx::Sg::OcclusionTests
{

using Math::kqMatrix44f;
using Math::kqVec3f;
using Math::kqVec4f;
namespace TestFiles = Vyx::Attrs::TestFiles;

namespace
{

class Occlusion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqSgRegisterMetaObjects();
        _data = kqOcclusionData::instantiateFromPool(nullptr);
    }
    void TearDown() override
    {
        _data->release();
        Vyx::Sg::Test::expectNoBlockLeft([] { Core::kqCoreUnregister(); });
    }
    // The eye at the origin looking down -z, a 90-degree view (depth = -z).
    static kqMatrix44f camera()
    {
        kqMatrix44f m = Math::kqMatrix44fIdentity;
        m.at(2, 2) = -1; // the view axis into the scene
        return m;
    }
    void build(const std::vector<std::array<kqVec4f, 4>>& quads)
    {
        kqOccluderList* list = kqOccluderList::instantiateFromPool(nullptr);
        for (const auto& q : quads)
        {
            kqOccluder* o = kqOccluder::instantiateFromPool(nullptr);
            for (int i = 0; i < 4; ++i)
                o->_corners[i] = q[size_t(i)];
            list->append(o);
            o->release();
        }
        const kqVec4f sides[4] = {{1, 0, -1, 0}, {-1, 0, -1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0}};
        _data->build(camera(), {0, 0, -1, 0}, sides, list);
        list->release();
    }
    // A square facing the eye at depth d, half-size h around (x, y).
    static std::array<kqVec4f, 4> square(float x, float y, float d, float h)
    {
        return {kqVec4f{x - h, y - h, -d, 1}, kqVec4f{x + h, y - h, -d, 1}, kqVec4f{x + h, y + h, -d, 1},
                kqVec4f{x - h, y + h, -d, 1}};
    }
    int32_t boxOccluded(kqVec3f min, kqVec3f max, const kqMatrix44f& w = Math::kqMatrix44fIdentity)
    {
        return _data->isBoxOccluded(min, max, w);
    }
    kqOcclusionData* _data = nullptr;
};

} // namespace

TEST_F(Occlusion, NewAndEmptyTreesHideNothing)
{
    EXPECT_EQ(_data->_numPlanes, 0);
    EXPECT_EQ(_data->_numNodes, 0);
    EXPECT_FLOAT_EQ(_data->_boxEpsilon, 0.075f);
    EXPECT_EQ(boxOccluded({-1, -1, -20}, {1, 1, -18}), 0) << "never built";
    build({});
    EXPECT_EQ(_data->_rootNode, -1);
    EXPECT_EQ(_data->_numPlanes, 2);
    EXPECT_EQ(boxOccluded({-1, -1, -20}, {1, 1, -18}), 0);
}

TEST_F(Occlusion, OneOccluderHidesWhatLiesWhollyBehindIt)
{
    build({square(0, 0, 5, 2)});
    EXPECT_GT(_data->_numNodes, 0);
    EXPECT_EQ(boxOccluded({-0.5f, -0.5f, -12}, {0.5f, 0.5f, -10}), 1) << "behind";
    EXPECT_EQ(boxOccluded({3, -0.5f, -12}, {5, 0.5f, -10}), 0) << "pokes past its right edge";
    EXPECT_EQ(boxOccluded({-0.5f, -0.5f, -3}, {0.5f, 0.5f, -2}), 0) << "in front of it";
    EXPECT_EQ(boxOccluded({-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1}), 1) << "outside the view counts as hidden";
    const kqVec4f hidden[4] = {{-1, -1, -9, 1}, {1, -1, -9, 1}, {1, 1, -9, 1}, {-1, 1, -9, 1}};
    EXPECT_EQ(_data->isQuadVisible(hidden), 0);
    EXPECT_EQ(_data->isQuadOccluded(hidden), 1);
}

TEST_F(Occlusion, ABoxAroundTheEyeIsNeverHidden)
{
    build({square(0, 0, 5, 2)});
    EXPECT_EQ(boxOccluded({-1, -1, -1}, {1, 1, 1}), 0);
    EXPECT_EQ(boxOccluded({0.02f, -1, -1}, {2, 1, 1}), 0) << "within 7.5 % of its size";
    // A box placed by a scaled matrix: (-1..1) x 10, moved to z = -5, holds the eye. Its
    // inverse must undo the scale too, or the eye would land outside and the box be tested.
    kqMatrix44f w = Math::kqMatrix44fIdentity;
    w.at(0, 0) = w.at(1, 1) = w.at(2, 2) = 10;
    w.at(3, 2) = -5;
    EXPECT_EQ(boxOccluded({-1, -1, -1}, {1, 1, 1}, w), 0);
    // The same box placed behind the occluder by the scaled matrix is hidden.
    kqMatrix44f far = Math::kqMatrix44fIdentity;
    far.at(0, 0) = far.at(1, 1) = far.at(2, 2) = 0.5f;
    far.at(3, 2) = -11;
    EXPECT_EQ(boxOccluded({-1, -1, -1}, {1, 1, 1}, far), 1);
}

TEST_F(Occlusion, AScaledBoxAroundTheEyeIsNotHiddenByItsOwnFaces)
{
    // A wall across the whole view at depth 2, and a box scaled by 11 around the eye whose
    // far faces lie in the wall's shadow or behind the eye. Undoing the placement without
    // its scale would put the eye outside the box and hide it by those faces.
    build({square(0, 0, 2, 10)});
    kqMatrix44f w = Math::kqMatrix44fIdentity;
    w.at(0, 0) = w.at(1, 1) = w.at(2, 2) = 11;
    w.at(3, 0) = w.at(3, 1) = w.at(3, 2) = -8;
    EXPECT_EQ(boxOccluded({-1, -1, -1}, {1, 1, 1}, w), 0);
    EXPECT_EQ(boxOccluded({-19, -19, -19}, {3, 3, 3}), 0) << "the same box unscaled";
}

TEST_F(Occlusion, OccludersOutOfViewOrHiddenAreLeftOut)
{
    build({square(0, 0, 5, 2)});
    const int32_t planes = _data->_numPlanes;
    const int32_t nodes = _data->_numNodes;
    const auto outside = square(0, 0, -5, 1); // behind the eye
    EXPECT_EQ(_data->addOccluder(outside.data()), 0);
    const auto hidden = square(0, 0, 9, 1); // wholly in the first one's shadow
    EXPECT_EQ(_data->addOccluder(hidden.data()), 0);
    EXPECT_EQ(_data->_numPlanes, planes);
    EXPECT_EQ(_data->_numNodes, nodes);
    const auto beside = square(6, 0, 8, 1);
    EXPECT_EQ(_data->addOccluder(beside.data()), 1);
    EXPECT_GT(_data->_numPlanes, planes);
}

TEST_F(Occlusion, ManyOccludersStayWithinTheArrays)
{
    std::vector<std::array<kqVec4f, 4>> quads;
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k < 25; ++k)
            quads.push_back(square(float(i - 20) * 0.9f, float(k - 12) * 0.9f, 5.0f + float((i * 7 + k) % 13), 0.6f));
    build(quads);
    EXPECT_LE(_data->_numPlanes, kqOcclusionData::kMaxEntries);
    EXPECT_LT(_data->_numNodes, kqOcclusionData::kMaxEntries);
    EXPECT_TRUE(_data->isWellFormed());
    EXPECT_EQ(boxOccluded({-0.2f, -0.2f, -1.2f}, {0.2f, 0.2f, -1}), 0) << "in front of them all";
}

TEST_F(Occlusion, DepthKeysSortStablyIgnoringTheLowestByte)
{
    uint16_t order[6];
    const float keys[] = {2.0f, 1.0f, 3.0f};
    const uint16_t* r = kqSortDepthKeys(keys, 3, order);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 2);
    // Keys that differ only in their lowest 8 bits keep their input order.
    float close[3];
    uint32_t bits = 0x40000000u;
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t b = bits + uint32_t(2 - i);
        std::memcpy(&close[i], &b, sizeof b);
    }
    r = kqSortDepthKeys(close, 3, order);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 2);
    const float negatives[] = {-1.0f, -3.0f, 0.5f, -2.0f};
    uint16_t order4[8];
    r = kqSortDepthKeys(negatives, 4, order4);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 3);
    EXPECT_EQ(r[2], 0);
    EXPECT_EQ(r[3], 2);
    r = kqSortDepthKeys(keys, 1, order);
    EXPECT_EQ(r[0], 0);
}

TEST_F(Occlusion, StoredTreesThatDoNotHoldTogetherAreEmptiedAtRead)
{
    struct Case
    {
        const char* name;
        void (*spoil)(kqOcclusionData*);
        const char* said;
    };
    const Case cases[] = {
        {"plane count", [](kqOcclusionData* d) { d->_numPlanes = 5000; }, "planes"},
        {"node count", [](kqOcclusionData* d) { d->_numNodes = -3; }, "nodes"},
        {"root", [](kqOcclusionData* d) { d->_rootNode = int16_t(d->_numNodes + 4); }, "root reference"},
        {"leaf plane", [](kqOcclusionData* d) { d->_nodes[0]._back = int16_t(-d->_numPlanes - 10); }, "node 0"},
        {"backward node", [](kqOcclusionData* d) { d->_nodes[1]._front = 0; }, "node 1"},
        {"node plane", [](kqOcclusionData* d) { d->_nodes[0]._plane = 0; }, "plane 0"},
    };
    for (const Case& c : cases)
    {
        build({square(0, 0, 5, 2), square(5, 0, 8, 1)});
        ASSERT_GT(_data->_numNodes, 1);
        ASSERT_TRUE(_data->isWellFormed()) << c.name;
        c.spoil(_data);
        TestFiles::ReportLog log;
        _data->finishRead();
        EXPECT_GE(log.count(c.said), 1) << c.name;
        EXPECT_EQ(_data->_numNodes, 0) << c.name;
        EXPECT_EQ(_data->_rootNode, -1) << c.name;
        EXPECT_EQ(boxOccluded({-0.5f, -0.5f, -12}, {0.5f, 0.5f, -10}), 0) << c.name;
    }
}

TEST_F(Occlusion, CrossingOccludersKeepEveryReferenceForward)
{
    // A slanted quad (depth 3 to 7) and a small wall at depth 5 through it, within its outline: the wall's fragment
    // meets the slanted one's leaf across its plane and is placed behind a split plane.
    // Every node must still refer only to leaves or to nodes after it, or the walks that
    // follow the tree read past the arrays or loop.
    const std::array<kqVec4f, 4> slanted = {kqVec4f{-1, -1, -3, 1}, kqVec4f{1, -1, -7, 1}, kqVec4f{1, 1, -7, 1},
                                            kqVec4f{-1, 1, -3, 1}};
    build({slanted, square(0, 0, 5, 0.5f)});
    char why[200] = "";
    EXPECT_TRUE(_data->isWellFormed(why, int32_t(sizeof why))) << why;
    EXPECT_EQ(_data->_numPlanes, 2 + 5 + 6) << "the wall's planes and one split plane";
    for (int32_t i = 0; i < _data->_numNodes; ++i)
    {
        const kqOcclusionNode& n = _data->_nodes[i];
        for (int16_t ref : {n._front, n._back})
            EXPECT_TRUE(ref > i || (ref < 0 && -ref < _data->_numPlanes)) << "node " << i << " refers to " << ref;
    }
    EXPECT_EQ(boxOccluded({-0.5f, -0.5f, -12}, {0.5f, 0.5f, -10}), 1) << "behind both";
    EXPECT_EQ(boxOccluded({-0.2f, -0.2f, -1.2f}, {0.2f, 0.2f, -1}), 0) << "in front of both";
}

TEST_F(Occlusion, RandomScenesKeepTheTreeWalkable)
{
    // Seeded scenes of facing and slanted quads, merged by build and one by one: after each
    // step the tree holds together as a stored one must, and queries answer within it.
    std::mt19937 rng(20261228);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int scene = 0; scene < 200; ++scene)
    {
        std::vector<std::array<kqVec4f, 4>> quads;
        const int n = 1 + int(rng() % 24);
        for (int i = 0; i < n; ++i)
        {
            const float x = u(-6, 6), y = u(-6, 6), d = u(2, 25), h = u(0.2f, 5), tilt = u(-4, 4);
            quads.push_back({kqVec4f{x - h, y - h, -d, 1}, kqVec4f{x + h, y - h, -d - tilt, 1},
                             kqVec4f{x + h, y + h, -d - tilt, 1}, kqVec4f{x - h, y + h, -d, 1}});
        }
        build(quads);
        char why[200] = "";
        ASSERT_TRUE(_data->isWellFormed(why, int32_t(sizeof why))) << "scene " << scene << ": " << why;
        for (int i = 0; i < 8; ++i)
        {
            const float x = u(-6, 6), y = u(-6, 6), d = u(2, 25), h = u(0.2f, 3), tilt = u(-4, 4);
            const kqVec4f q[4] = {{x - h, y - h, -d, 1}, {x + h, y - h, -d - tilt, 1}, {x + h, y + h, -d - tilt, 1},
                                  {x - h, y + h, -d, 1}};
            _data->addOccluder(q);
            ASSERT_TRUE(_data->isWellFormed(why, int32_t(sizeof why))) << "scene " << scene << ", added " << i << ": "
                                                                        << why;
            const float bx = u(-8, 8), by = u(-8, 8), bz = u(1, 30), bh = u(0.1f, 2);
            const int32_t hidden = boxOccluded({bx - bh, by - bh, -bz - bh}, {bx + bh, by + bh, -bz + bh});
            EXPECT_TRUE(hidden == 0 || hidden == 1);
        }
    }
}

} // namespace Vyx::Sg::OcclusionTests
