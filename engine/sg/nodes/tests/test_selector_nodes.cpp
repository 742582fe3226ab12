// Switches, time switches, levels of detail and the billboard frame.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/sg/nodes/kqBillboardNode.h"
#include "engine/sg/nodes/kqSelectorNodes.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using Math::kqMatrix44f;
using Math::kqVec3f;

namespace
{

class SelectorNodes : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::SgNodeTest>
{
protected:
    void TearDown() override
    {
        for (kqNode* n : _nodes)
            n->release();
        _nodes.clear();
        NoBlockLeft::TearDown();
    }
    kqNode* leaf()
    {
        kqNode* n = kqNode::instantiateFromPool(nullptr);
        _nodes.push_back(n);
        return n;
    }
    template <class T> T* group()
    {
        T* g = T::instantiateFromPool(nullptr);
        _nodes.push_back(g);
        return g;
    }
    // A level of detail over near and far, its second band starting at far.
    kqLod* twoBands(kqNode*& near, kqNode*& far, float farFrom)
    {
        auto* l = group<kqLod>();
        near = leaf();
        far = leaf();
        l->appendChild(near);
        l->appendChild(far);
        l->_rangeList->append(0.0f);
        l->_rangeList->append(farFrom);
        return l;
    }
    std::vector<kqNode*> _nodes;
};

TEST_F(SelectorNodes, SwitchMaskFollowsTheChildCountAndKeepsItsBits)
{
    auto* s = group<kqSwitch>();
    for (int i = 0; i < 3; ++i)
        s->appendChild(leaf());
    ASSERT_EQ(s->_childMask->getBitCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s->isChildEnabled(i));
    EXPECT_TRUE(s->enableChild(1));
    kqNode* first = leaf();
    EXPECT_TRUE(s->insertChild(0, first));
    EXPECT_EQ(s->_childMask->getBitCount(), 4u);
    EXPECT_TRUE(s->isChildEnabled(1)) << "the bit stays; it now belongs to the old child 0";
    EXPECT_FALSE(s->isChildEnabled(3));
    // A refused insertion still sizes the mask to the children.
    EXPECT_FALSE(s->insertChild(9, leaf()));
    EXPECT_EQ(s->_childMask->getBitCount(), 4u);
    EXPECT_EQ(s->removeChild(first), 0);
    EXPECT_EQ(s->_childMask->getBitCount(), 3u);
    s->enableAllChildren();
    EXPECT_TRUE(s->isChildEnabled(2));
    s->disableAllChildren();
    EXPECT_FALSE(s->isChildEnabled(1));
}

TEST_F(SelectorNodes, SwitchRefusesIndicesPastItsMaskAndReadsMissingBitsClear)
{
    auto* s = group<kqSwitch>();
    for (int i = 0; i < 3; ++i)
        s->appendChild(leaf());
    for (int32_t bad : {3, 4, 64, -1})
    {
        EXPECT_FALSE(s->enableChild(bad)) << bad;
        EXPECT_FALSE(s->disableChild(bad)) << bad;
        EXPECT_FALSE(s->isChildEnabled(bad)) << bad;
    }
    // A mask shorter than the children, as a file may hold: the bits past it are clear.
    Core::kqBitMask* shortMask = Core::kqBitMask::instantiateFromPool(nullptr);
    shortMask->setBitCount(1);
    shortMask->setAll();
    s->setChildMask(shortMask);
    shortMask->release();
    EXPECT_TRUE(s->isChildEnabled(0));
    EXPECT_FALSE(s->isChildEnabled(2));
    EXPECT_FALSE(s->enableChild(2));
    s->setChildMask(nullptr);
    EXPECT_FALSE(s->isChildEnabled(0));
    EXPECT_FALSE(s->enableChild(0));
}

TEST_F(SelectorNodes, TimeSwitchTakesTheBandOfThePosition)
{
    struct Case
    {
        Utils::KQ_UTILS_PLAY_MODE mode;
        float elapsed;
        int child; // -1: none
    };
    // Times (1, 2): child 0 up to 1 s, child 1 up to the period of 2 s.
    const Case cases[] = {
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 0.0f, 0},  {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 0.5f, 0},
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 1.0f, 0},  {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 1.5f, 1},
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 2.5f, 0},  {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 3.25f, 1},
        {Utils::KQ_UTILS_PLAY_MODE_LOOP, 3.25f, 1},   {Utils::KQ_UTILS_PLAY_MODE_BOUNCE, 3.0f, 0},
        {Utils::KQ_UTILS_PLAY_MODE_BOUNCE, 2.5f, 1},  {Utils::KQ_UTILS_PLAY_MODE_BOUNCE, 5.0f, 0},
        {Utils::KQ_UTILS_PLAY_MODE_CLAMP, 5.0f, 1},   {Utils::KQ_UTILS_PLAY_MODE_CLAMP, 0.25f, 0},
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, -0.5f, 1}, // before the start: wrapped into the period
    };
    for (const Case& c : cases)
    {
        auto* s = group<kqTimeSwitch>();
        kqNode* a = leaf();
        kqNode* b = leaf();
        ASSERT_TRUE(s->addChild(b, 2.0f));
        ASSERT_TRUE(s->addChild(a, 1.0f)) << "inserted before the later time";
        s->_playMode = c.mode;
        s->_startTime = 100.0f;
        kqNode* got = s->getChildAtTime(100.0f + c.elapsed);
        EXPECT_EQ(got, c.child < 0 ? nullptr : c.child == 0 ? a : b) << c.mode << " at " << c.elapsed;
    }
}

TEST_F(SelectorNodes, TimeSwitchLatchesItsStartAndRefusesWhatHasNoPeriod)
{
    auto* s = group<kqTimeSwitch>();
    EXPECT_EQ(s->getChildAtTime(3.0f), nullptr) << "no children";
    EXPECT_EQ(s->_startTime, 3.0f);
    kqNode* a = leaf();
    kqNode* b = leaf();
    // A period of 0.
    ASSERT_TRUE(s->addChild(a, 0.0f));
    ASSERT_TRUE(s->addChild(b, 0.0f));
    EXPECT_EQ(s->getChildAtTime(4.0f), nullptr);
    // Fewer times than children, as a file may hold.
    s->_timeList->setCount(1);
    (*s->_timeList)[0] = 1.0f;
    EXPECT_EQ(s->getChildAtTime(4.0f), nullptr);
    // A negative or non-finite period.
    s->_timeList->setCount(2);
    (*s->_timeList)[0] = -2.0f;
    (*s->_timeList)[1] = -1.0f;
    EXPECT_EQ(s->getChildAtTime(4.0f), nullptr);
    (*s->_timeList)[1] = INFINITY;
    EXPECT_EQ(s->getChildAtTime(4.0f), nullptr);
    // Far more periods than an int holds.
    (*s->_timeList)[0] = 5e-7f;
    (*s->_timeList)[1] = 1e-6f;
    s->_startTime = 0.0f;
    EXPECT_NE(s->getChildAtTime(8000.125f), nullptr);
}

TEST_F(SelectorNodes, LodBandsFromTheRanges)
{
    auto* l = group<kqLod>();
    kqNode* kids[3] = {leaf(), leaf(), leaf()};
    for (kqNode* k : kids)
        l->appendChild(k);
    for (float r : {0.0f, 100.0f, 400.0f})
        l->_rangeList->append(r);
    EXPECT_EQ(l->selectChild(50), kids[0]);
    EXPECT_EQ(l->selectChild(100), kids[0]);
    EXPECT_EQ(l->selectChild(101), kids[1]);
    EXPECT_EQ(l->getLastSelectedLod(), 1);
    EXPECT_EQ(l->selectChild(10000), kids[2]);
    EXPECT_EQ(l->_lastUpper, FLT_MAX);
    l->resetAttributes();
    EXPECT_EQ(l->getLastSelectedLod(), -1);
    EXPECT_EQ(l->_lastRange, nullptr);
    // A band without a child selects none.
    l->removeChild(2);
    EXPECT_EQ(l->selectChild(10000), nullptr);
    EXPECT_EQ(l->getLastSelectedLod(), -1);
}

TEST_F(SelectorNodes, LodHysteresisWidensTheCachedBand)
{
    for (bool widened : {false, true})
    {
        kqNode *near = nullptr, *far = nullptr;
        kqLod* l = twoBands(near, far, 100.0f);
        if (widened)
        {
            l->_hysteresisList = Core::kqFloatList::instantiateFromPool(nullptr);
            l->_hysteresisList->append(0.0f);
            l->_hysteresisList->append(2.0f);
        }
        EXPECT_EQ(l->selectChild(144), far);
        EXPECT_EQ(l->_lastLower, widened ? 64.0f : 100.0f);
        EXPECT_EQ(l->selectChild(81), widened ? far : near) << widened;
    }
}

// A width larger than the distance it widens ends the band at 0: squared, it would come back
// as a bound on the other side.
TEST_F(SelectorNodes, LodHysteresisPastTheDistanceClampsAtZero)
{
    kqNode *near = nullptr, *far = nullptr;
    kqLod* l = twoBands(near, far, 4.0f);
    l->_hysteresisList = Core::kqFloatList::instantiateFromPool(nullptr);
    l->_hysteresisList->append(-3.0f); // narrows the upper bound of band 0 past 0
    l->_hysteresisList->append(5.0f);  // widens the lower bound of band 1 past 0
    EXPECT_EQ(l->selectChild(9), far);
    EXPECT_EQ(l->_lastLower, 0.0f);
    EXPECT_EQ(l->selectChild(1), far) << "inside the widened band";
    l->resetAttributes();
    EXPECT_EQ(l->selectChild(0), near);
    EXPECT_EQ(l->_lastUpper, 0.0f) << "sqrt(4) - 3 clamps at 0";
}

// The cached band answers only while its child is still the child of that band: a child
// removed or replaced under the level of detail is never drawn from the cache.
TEST_F(SelectorNodes, LodCacheFollowsChildEdits)
{
    kqNode *near = nullptr, *far = nullptr;
    kqLod* l = twoBands(near, far, 100.0f);
    ASSERT_EQ(l->selectChild(144), far);
    kqNode* other = leaf();
    ASSERT_TRUE(l->replaceChild(1, other));
    EXPECT_EQ(l->selectChild(144), other) << "the replacement, not the removed child";
    EXPECT_EQ(l->getLastSelectedLod(), 1);
    l->removeChild(other);
    EXPECT_EQ(l->selectChild(144), nullptr) << "the band has no child now";
    EXPECT_EQ(l->getLastSelectedLod(), -1);
    EXPECT_EQ(l->_lastRange, nullptr) << "no reference kept to a removed child";
    // A child appended later fills the band the cache had found empty.
    l->appendChild(far);
    EXPECT_EQ(l->selectChild(144), far);
    // An insertion in front moves the bands' children up one.
    l->insertChild(0, other);
    EXPECT_EQ(l->selectChild(144), near);
}

// A deep copy made while a band is cached draws its own children, not the original's.
TEST_F(SelectorNodes, LodCopySelectsItsOwnChildren)
{
    kqNode *near = nullptr, *far = nullptr;
    kqLod* l = twoBands(near, far, 100.0f);
    ASSERT_EQ(l->selectChild(144), far);
    auto* copy = static_cast<kqLod*>(l->createCopy(1));
    ASSERT_NE(copy, nullptr);
    _nodes.push_back(copy);
    ASSERT_EQ(copy->getChildCount(), 2);
    ASSERT_NE(copy->getChild(1), far);
    EXPECT_EQ(copy->selectChild(144), copy->getChild(1));
}

TEST_F(SelectorNodes, LodWithoutRangesSelectsNothing)
{
    auto* l = group<kqLod>();
    l->appendChild(leaf());
    EXPECT_EQ(l->selectChild(0), nullptr);
    EXPECT_EQ(l->selectChild(1e6f), nullptr);
    EXPECT_EQ(l->getLastSelectedLod(), -1);
}

TEST_F(SelectorNodes, LodTransformMovesItsCentre)
{
    auto* l = group<kqLod>();
    l->_center = {1, 2, 3};
    kqMatrix44f m = Math::kqMatrix44fIdentity;
    m[12] = 10;
    l->transform(m);
    EXPECT_EQ(l->_center.x, 11.0f);
    EXPECT_EQ(l->_center.z, 3.0f);
}

// ---- billboards ----

void expectRows(const kqMatrix44f& b, const kqVec3f (&rows)[3], const char* what)
{
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_NEAR(b[r * 4 + 0], rows[r].x, 1e-6f) << what << " row " << r;
        EXPECT_NEAR(b[r * 4 + 1], rows[r].y, 1e-6f) << what << " row " << r;
        EXPECT_NEAR(b[r * 4 + 2], rows[r].z, 1e-6f) << what << " row " << r;
    }
}
void expectOrthonormal(const kqMatrix44f& b, const char* what)
{
    for (int r = 0; r < 3; ++r)
    {
        const kqVec3f v{b[r * 4], b[r * 4 + 1], b[r * 4 + 2]};
        EXPECT_NEAR(v.length(), 1.0f, 1e-5f) << what << " row " << r;
        const kqVec3f w{b[(r + 1) % 3 * 4], b[(r + 1) % 3 * 4 + 1], b[(r + 1) % 3 * 4 + 2]};
        EXPECT_NEAR(v.dot(w), 0.0f, 1e-5f) << what << " rows " << r;
    }
}

kqMatrix44f translation(float x, float y, float z)
{
    kqMatrix44f m = Math::kqMatrix44fIdentity;
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

TEST_F(SelectorNodes, BillboardFramesFaceTheEye)
{
    auto* b = group<kqBillboard>();
    const kqVec3f identity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The eye on +z of an unrotated billboard at the origin.
    expectRows(b->computeMatrix(Math::kqMatrix44fIdentity, translation(0, 0, 5)), identity, "eye on +z");
    // The eye straight above: up along the eye direction, the first branch, no zero row.
    const kqMatrix44f above = b->computeMatrix(Math::kqMatrix44fIdentity, translation(0, 5, 0));
    const kqVec3f aboveRows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    expectRows(above, aboveRows, "eye above");
    // Mode 7 acts as ABOUT_UP.
    b->_mode = kqBillboard::Mode(7);
    expectRows(b->computeMatrix(Math::kqMatrix44fIdentity, translation(0, 0, 5)), identity, "mode 7");
    // A scaled and turned parent: the rows stay unit length, only the origin moves.
    b->_mode = kqBillboard::ABOUT_UP;
    b->_origin = {1, 0, 0};
    kqMatrix44f parent = Math::kqMatrix44fIdentity;
    parent[0] = 0, parent[1] = 3, parent[4] = -3, parent[5] = 0, parent[10] = 3; // a quarter turn, times 3
    parent[14] = -2;
    const kqMatrix44f scaled = b->computeMatrix(parent, translation(0, 0, 5));
    expectOrthonormal(scaled, "scaled parent");
    EXPECT_NEAR(scaled[12], 0.0f, 1e-6f);
    EXPECT_NEAR(scaled[13], 3.0f, 1e-6f);
    EXPECT_NEAR(scaled[14], -2.0f, 1e-6f);
    EXPECT_EQ(scaled[15], 1.0f);
}

// With the eye at the billboard's origin there is no direction to face: the frame faces the
// camera's plane instead of collapsing to zero rows.
TEST_F(SelectorNodes, BillboardWithTheEyeAtItsOriginFacesTheCameraPlane)
{
    auto* b = group<kqBillboard>();
    for (auto mode : {kqBillboard::ABOUT_UP, kqBillboard::ABOUT_AXIS, kqBillboard::ABOUT_POINT_WORLD_UP,
                      kqBillboard::ABOUT_POINT_EYE_UP, kqBillboard::Mode(7)})
    {
        b->_mode = mode;
        const kqMatrix44f f = b->computeMatrix(translation(1, 2, 3), translation(1, 2, 3));
        expectOrthonormal(f, "eye at the origin");
        if (mode != kqBillboard::ABOUT_AXIS) // its default axis is the camera's back axis itself
        {
            EXPECT_NEAR(f[10], 1.0f, 1e-6f) << mode;
        }
    }
}

// An up that cannot be normalised (the world's or the camera's up along the eye direction, a
// zero axis, an eye a few millimetres off) would leave zero rows and the children would
// collapse: the mode's own up is taken instead.
TEST_F(SelectorNodes, BillboardWhoseUpVanishesKeepsAFrame)
{
    auto* b = group<kqBillboard>();
    kqMatrix44f cameraUpAlongEye = translation(0, 0, 0.01f);
    cameraUpAlongEye[4] = 0, cameraUpAlongEye[5] = 0, cameraUpAlongEye[6] = 1;
    const struct
    {
        kqBillboard::Mode mode;
        kqVec3f axis;
        kqMatrix44f camera;
        const char* what;
    } cases[] = {
        {kqBillboard::ABOUT_POINT_WORLD_UP, {0, 0, 1}, translation(0, 5, 0), "world up, eye straight above"},
        {kqBillboard::ABOUT_POINT_WORLD_UP, {0, 0, 1}, translation(0.01f, 0, 0.01f), "world up, eye close by"},
        {kqBillboard::ABOUT_POINT_EYE_UP, {0, 0, 1}, cameraUpAlongEye, "eye up along the eye direction"},
        {kqBillboard::ABOUT_AXIS, {0, 0, 0}, translation(0, 0, 5), "zero axis"},
    };
    for (const auto& c : cases)
    {
        b->_mode = c.mode;
        b->_axis = c.axis;
        expectOrthonormal(b->computeMatrix(Math::kqMatrix44fIdentity, c.camera), c.what);
    }
    // World up with the eye level: the spherical frame faces the eye with +y up.
    b->_mode = kqBillboard::ABOUT_POINT_WORLD_UP;
    const kqVec3f level[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    expectRows(b->computeMatrix(Math::kqMatrix44fIdentity, translation(0, 0, 0.01f)), level, "eye close by, level");
}

TEST_F(SelectorNodes, BillboardModesChooseTheirUp)
{
    auto* b = group<kqBillboard>();
    b->_origin = {2, 0, 0};
    // The eye at (0, 3, 5), its up axis tilted towards x.
    kqMatrix44f camera = translation(0, 3, 5);
    camera[4] = 0.6f, camera[5] = 0.8f, camera[6] = 0;
    camera[0] = 0.8f, camera[1] = -0.6f;
    for (auto mode : {kqBillboard::ABOUT_UP, kqBillboard::ABOUT_AXIS, kqBillboard::ABOUT_POINT_WORLD_UP,
                      kqBillboard::ABOUT_POINT_EYE_UP})
    {
        b->_mode = mode;
        b->_axis = {0, 1, 0};
        const kqMatrix44f f = b->computeMatrix(Math::kqMatrix44fIdentity, camera);
        expectOrthonormal(f, "mode");
        const float l = kqVec3f{-2, 3, 5}.length();
        const kqVec3f e{-2 / l, 3 / l, 5 / l};
        const kqVec3f z{f[8], f[9], f[10]};
        if (mode == kqBillboard::ABOUT_POINT_WORLD_UP || mode == kqBillboard::ABOUT_POINT_EYE_UP)
            EXPECT_NEAR(z.dot(e), 1.0f, 1e-5f) << "points at the eye, mode " << mode;
        else
        {
            EXPECT_NEAR(f[5], 1.0f, 1e-6f) << "turns about y, mode " << mode;
            EXPECT_NEAR(f[9], 0.0f, 1e-6f) << mode;
        }
        if (mode == kqBillboard::ABOUT_POINT_EYE_UP)
        {
            EXPECT_GT(f[4], 0.1f) << "the frame's up leans with the camera's";
        }
        if (mode == kqBillboard::ABOUT_POINT_WORLD_UP)
        {
            EXPECT_NEAR(f[1], 0.0f, 1e-5f) << "its x stays level";
        }
    }
}

} // namespace
