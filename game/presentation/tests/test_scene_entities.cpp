/*
 * Exercises the entity pool and the fixed-point maths that entities rest on. The pool is one
 * static table, so the fixture resets it around each of its tests and owns most entities they
 * make; a handle joins a tag and an index, and a lookup refuses it once its entity has died. The
 * later tests need no pool: they run small tables of inputs in which 4096 means one unit, with
 * values at the ends of the 32-bit range to catch overflow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "game/presentation/FixedPoint.h"
#include "game/presentation/SceneEntity.h"

using namespace Vyx::Game;

namespace {
struct Pool : ::testing::Test
{
    void SetUp() override { EntityPool::init(); }
    void TearDown() override
    {
        // Entities go before the reset: their destructors give pool entries back, so they have to
        // run while the pool still knows those entries.
        entities.clear();
        EntityPool::init();
    }
    SceneEntity* make()
    {
        entities.push_back(std::make_unique<SceneEntity>(0, 0, 0));
        return entities.back().get();
    }
    std::vector<std::unique_ptr<SceneEntity>> entities;
};

struct Listener : SceneEntity
{
    Listener() : SceneEntity(0, 0, 0) {}
    void receive(const ObjectMessage& m) override { got.push_back(m); }
    std::vector<ObjectMessage> got;
};
} // namespace

TEST_F(Pool, TheFirstEntityTakesIndexZeroWithTag0xBEF0)
{
    SceneEntity* first = make();
    EXPECT_EQ(first->poolIndex(), 0u);
    EXPECT_EQ(EntityPool::makeHandle(first).value, 0xBEF00000u);
    EXPECT_EQ(EntityPool::lookup(EntityPool::makeHandle(first)), first);
    EXPECT_EQ(EntityPool::lookup(EntityHandle{}), nullptr);
    EXPECT_EQ(EntityPool::makeHandle(nullptr).value, EntityHandle::kNull);
    EXPECT_EQ(EntityPool::lookup(EntityHandle::make(320, 0)), nullptr);
}

TEST_F(Pool, AFreedIndexIsReusedOnlyAtTheTailAndItsOldHandleGoesStale)
{
    SceneEntity* first = make();
    EntityHandle old = EntityPool::makeHandle(first);
    entities.clear();
    EXPECT_EQ(EntityPool::lookup(old), nullptr);
    // The freed index 0 joins the end of the free entries, so this entity takes 1. A quick reuse
    // of 0 would leave the old handle's tag as the one thing that tells the two apart.
    SceneEntity* next = make();
    EXPECT_EQ(next->poolIndex(), 1u);
    EXPECT_EQ(EntityPool::lookup(old), nullptr);
}

TEST_F(Pool, The320thEntityHasNoIndexUntilOneOfThe319Dies)
{
    for (int i = 0; i < 319; ++i)
        ASSERT_LT(make()->poolIndex(), EntityPool::kCount) << i;
    SceneEntity* extra = make();
    EXPECT_EQ(extra->poolIndex(), EntityPool::kNoIndex);
    EXPECT_EQ(EntityPool::makeHandle(extra).value, EntityHandle::kNull);
    EXPECT_EQ(EntityPool::usedCount(), 319u);
    entities.pop_back(); // the one without an entry leaves the pool as it was
    EXPECT_EQ(EntityPool::usedCount(), 319u);
    entities.erase(entities.begin() + 5);
    EXPECT_LT(make()->poolIndex(), EntityPool::kCount);
}

TEST_F(Pool, ADyingEntityTellsItsLinkAndPlacesItsMatrix)
{
    // The listener is declared first so that it outlives the dying entity, whose destructor
    // reaches it through the handle in link.
    Listener listener;
    auto dying = std::make_unique<SceneEntity>(4096, -8192, 2048);
    EXPECT_FLOAT_EQ(dying->worldMatrix()->m[12], 1.0f);
    EXPECT_FLOAT_EQ(dying->worldMatrix()->m[13], -2.0f);
    EXPECT_FLOAT_EQ(dying->worldMatrix()->m[14], 0.5f);
    dying->link = EntityPool::makeHandle(&listener);
    // Kept for comparing addresses after the reset; it must not be dereferenced then.
    SceneEntity* raw = dying.get();
    dying.reset();
    ASSERT_EQ(listener.got.size(), 1u);
    EXPECT_EQ(listener.got[0].mType, 7);
    EXPECT_EQ(listener.got[0].mValue, 4);
    EXPECT_EQ(listener.got[0].mpData, raw);
}

TEST(FixedPoint, ARampStepsTowardItsGoalAndStopsOnIt)
{
    // From 10 by 4 to 0: 6, 2, then 0 and not -2, and it stays there. In the last case adding 5
    // would pass INT32_MAX, so the step has to be limited before a 32-bit sum overflows.
    struct Case { int32_t value, step, goal; std::vector<int32_t> seen; } cases[] = {
        {10, 4, 0, {6, 2, 0, 0}}, {0, 4, 10, {4, 8, 10, 10}}, {INT32_MAX - 1, 5, INT32_MAX, {INT32_MAX}}};
    for (const Case& c : cases)
    {
        FixedRamp ramp(c.value, c.step, c.goal);
        for (int32_t want : c.seen)
        {
            ramp.advance();
            EXPECT_EQ(ramp.current().value, want) << c.value;
        }
        ramp.reset();
        EXPECT_EQ(ramp.current().value, c.value);
    }
}

// With 32-bit squares a point 50 000 units off wraps to a negative sum and counts as inside.
TEST(FixedPoint, ASphereSumsItsSquaresIn64Bits)
{
    // The radius is in whole units and the points in 4096ths; a point at exactly 10 units is
    // outside.
    FixedSphere sphere(10);
    struct Case { FixedVector3 p; bool inside; } cases[] = {
        {{9 * 4096, 0, 0}, true}, {{10 * 4096, 0, 0}, false}, {{50000 * 4096, 0, 0}, false},
        {{INT32_MAX, INT32_MAX, INT32_MAX}, false}, {{INT32_MIN, 0, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(sphere.contains(c.p), c.inside) << c.p.x;
}

// A zero vector has no direction: it stays zero and its length is 0 (no division by it).
TEST(FixedPoint, NormalizeScalesToUnitLengthAndLeavesZeroAlone)
{
    // 3/5 of 4096 is 2457.6 and 4/5 is 3276.8, so the expected 2458 and 3277 show rounding to
    // nearest.
    struct Case { FixedVector3 v; FixedVector3 unit; int32_t length; } cases[] = {
        {{3 * 4096, 4 * 4096, 0}, {2458, 3277, 0}, 5 * 4096},
        {{0, 0, 0}, {0, 0, 0}, 0},
        {{INT32_MAX, 0, 0}, {4096, 0, 0}, INT32_MAX}};
    for (const Case& c : cases)
    {
        FixedVector3 v = c.v;
        EXPECT_EQ(v.normalize(), c.length);
        EXPECT_EQ(v.x, c.unit.x);
        EXPECT_EQ(v.y, c.unit.y);
        EXPECT_EQ(v.z, c.unit.z);
    }
}

TEST(FixedPoint, LerpsAndTurns)
{
    FixedVector3 a{0, 4096, -4096}, b{4096, 0, 4096};
    FixedVector3 half = FixedVector3::lerp(a, b, 2048);
    EXPECT_EQ(half.x, 2048);
    EXPECT_EQ(half.y, 2048);
    EXPECT_EQ(half.z, 0);
    PackedVector pa{1, 2, -4, 4}, pb{3, 2, 4, 2};
    FixedVector3 u = pa.unpack();
    EXPECT_EQ(u.x, 16);
    EXPECT_EQ(u.z, -64);
    EXPECT_EQ((PackedVector{1, 1, 1, 40}.unpack().x), 0);
    // x is 1 << 4 = 16 and 3 << 2 = 12, halfway 14; z is -64 and 16, halfway -24.
    FixedVector3 mid = PackedVector::lerpToVector(pa, pb, 2048);
    EXPECT_EQ(mid.x, 14);
    EXPECT_EQ(mid.z, -24);
    PackedVector pm = PackedVector::lerpPacked(pa, pb, 2048);
    EXPECT_EQ(pm.shift, 4);
    EXPECT_EQ(pm.x, 0); // (8 + 6) >> 4
    // Far apart: the direction is taken at once; close: a step toward it.
    FixedVector3 v{4096, 0, 0};
    v.turnToward({0, 4096, 0});
    EXPECT_EQ(v.y, 4096);
    EXPECT_EQ(headingBetween({0, 0, 0}, {0, 4096, 0}), 16384);
    EXPECT_FLOAT_EQ(approach(1.0f, 0.0f, 0.25f), 0.75f);
    EXPECT_FLOAT_EQ(approach(0.9f, 1.0f, 0.25f), 1.0f);
}
