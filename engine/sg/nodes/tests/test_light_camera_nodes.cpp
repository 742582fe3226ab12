// Light sets, light-state sets and the projection and view matrix builders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using Attrs::kqLightAttr;
using Attrs::kqLightStateAttr;
using Math::kqMatrix44f;
using Math::kqVec3f;

namespace
{

// Exercises light sets, light-state sets and the two matrix builders by direct calls on hand-built
// objects, without a traversal. The fixture's helpers return objects with one reference that
// belongs to the test. A light starts with its changed mark cleared, so a mark found later comes
// from the call under test. A state set comes with one state that shares its light by reference.
// The matrix tests compare single elements against values worked out by hand, and the refusal test
// also checks that the output matrix is left as it was.
class LightCameraNodes : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::SgNodeTest>
{
protected:
    kqLightAttr* newLight(const kqVec3f& position, const kqVec3f& direction)
    {
        kqLightAttr* light = kqLightAttr::instantiateFromPool(nullptr);
        light->_position = position;
        light->_direction = direction;
        // Cleared last, so that a test which later finds the mark set knows that the set's own
        // call put it there.
        light->_changed = false;
        return light;
    }
    // A state set whose one state switches light.
    kqLightStateSet* newStateSet(kqLightAttr* light, bool enabled)
    {
        kqLightStateSet* set = kqLightStateSet::instantiateFromPool(nullptr);
        kqLightStateAttr* state = kqLightStateAttr::instantiateFromPool(nullptr);
        state->_light = light;
        // The state's field counts as a holder of the light, so the raw store needs its own
        // addRef. A null light gives a state with nothing to count.
        if (light)
            light->addRef();
        state->_enabled = enabled;
        set->_lightEnables->append(state);
        // The list took a reference on append. Dropping the creating one leaves the list as the
        // state's holder, so the state goes with the set.
        state->release();
        return set;
    }
};

// Compares by component with EXPECT_FLOAT_EQ, which allows a few units in the last place, so
// rounding in the transforms does not fail a test. The text in what tells which case failed.
void expectVec(const kqVec3f& got, const kqVec3f& want, const char* what)
{
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.z, want.z) << what;
}

TEST_F(LightCameraNodes, TransformMovesPositionsAsPointsAndDirectionsByTheUpper3x3)
{
    kqLightSet* set = kqLightSet::instantiateFromPool(nullptr);
    kqLightAttr* a = newLight({1, 2, 3}, {0, 0, 1});
    kqLightAttr* b = newLight({0, 0, 0}, {1, 0, 0});
    set->_lights->append(a);
    set->_lights->append(b);

    kqMatrix44f move = Math::kqMatrix44fIdentity;
    move.setTranslation({10, 20, 30});
    set->transform(move);
    expectVec(a->_position, {11, 22, 33}, "translated position");
    expectVec(a->_direction, {0, 0, 1}, "a translation leaves directions");
    expectVec(b->_position, {10, 20, 30}, "every light in order");
    EXPECT_TRUE(a->_changed && b->_changed) << "through the setters";

    // Rotation by 90 degrees about z with a scale of 2: the direction is not renormalised.
    kqMatrix44f turn = Math::kqMatrix44fIdentity;
    // Elements 0 to 2 hold the image of the x axis, 4 to 6 that of y and 8 to 10 that of z. So x
    // goes to (0, 2, 0), y to (-2, 0, 0) and z to (0, 0, 2).
    turn[0] = 0, turn[1] = 2, turn[4] = -2, turn[5] = 0, turn[10] = 2;
    turn.setTranslation({5, 0, 0});
    set->transform(turn);
    expectVec(b->_direction, {0, 2, 0}, "upper 3x3, length kept");
    // b stands at (10, 20, 30) after the first transform. The turn gives x = 20 * -2 + 5 = -35, y
    // = 10 * 2 = 20 and z = 30 * 2 = 60, with the translation added after the turn and scale.
    expectVec(b->_position, {5 - 40, 20, 60}, "point transform");

    set->_lights->append(nullptr);
    set->transform(move); // an empty entry is passed over
    a->release();
    b->release();
    set->release();
}

TEST_F(LightCameraNodes, ResetReachesEveryLightAndEveryState)
{
    kqLightSet* set = kqLightSet::instantiateFromPool(nullptr);
    kqLightAttr* a = newLight({}, {0, 0, 1});
    kqLightAttr* b = newLight({}, {0, 0, 1});
    set->_lights->append(a);
    set->_lights->append(b);
    set->resetAttributes();
    EXPECT_TRUE(a->_changed && b->_changed) << "each light's own reset marks it for re-sending";
    EXPECT_EQ(a->_lightId, -1);

    set->_lights->append(nullptr);
    set->resetAttributes(); // an empty entry is passed over
    // The state adds its own reference to a, so the light stays alive for it after the light set
    // and the test have let go.
    kqLightStateSet* states = newStateSet(a, true);
    states->_lightEnables->append(nullptr);
    states->resetAttributes();
    EXPECT_TRUE((*states->_lightEnables)[0]->_enabled) << "a light state's reset keeps its switch";

    a->release();
    b->release();
    set->release();
    states->release();
}

TEST_F(LightCameraNodes, SetLightEnablesSwapsReferences)
{
    kqLightStateSet* set = kqLightStateSet::instantiateFromPool(nullptr);
    Attrs::kqLightStateAttrList* first = set->_lightEnables;
    // The extra reference keeps the set's first list alive after the swap, so that its count can
    // still be read.
    first->addRef();
    auto* list = Attrs::kqLightStateAttrList::instantiateFromPool(nullptr);
    set->setLightEnables(list);
    EXPECT_EQ(set->_lightEnables, list);
    // One reference comes from instantiateFromPool and one from the set.
    EXPECT_EQ(list->getRefCount(), 2u);
    EXPECT_EQ(first->getRefCount(), 1u) << "the previous list released";
    set->setLightEnables(list); // the same list again keeps its one reference
    EXPECT_EQ(list->getRefCount(), 2u);
    list->release();
    first->release();
    set->release();
}

TEST_F(LightCameraNodes, FindEnabledLightTakesTheNearestEnabledState)
{
    kqLightAttr* outerLight = newLight({}, {0, 0, 1});
    kqLightAttr* innerLight = newLight({}, {0, 0, 1});
    kqLightStateSet* outer = newStateSet(outerLight, true);
    kqLightStateSet* inner = newStateSet(innerLight, true);
    kqGroup* group = kqGroup::instantiateFromPool(nullptr);
    kqNode* leaf = kqNode::instantiateFromPool(nullptr);
    // Builds outer > group > inner > leaf. A climb from leaf meets inner before outer, while a
    // climb from group passes outer alone.
    outer->appendChild(group);
    group->appendChild(inner);
    inner->appendChild(leaf);

    EXPECT_EQ(kqLightStateSet::findEnabledLight(leaf), innerLight) << "the nearer set";
    EXPECT_EQ(kqLightStateSet::findEnabledLight(inner), innerLight) << "the start node counts";
    EXPECT_EQ(kqLightStateSet::findEnabledLight(group), outerLight);

    (*inner->_lightEnables)[0]->_enabled = false;
    EXPECT_EQ(kqLightStateSet::findEnabledLight(leaf), outerLight) << "a disabled state is skipped";

    // inner now holds a disabled state with a light and an enabled state without one. Neither may
    // end the climb, so outer's light is still the answer.
    kqLightStateAttr* lightless = kqLightStateAttr::instantiateFromPool(nullptr);
    lightless->_enabled = true;
    inner->_lightEnables->append(lightless);
    lightless->release();
    EXPECT_EQ(kqLightStateSet::findEnabledLight(leaf), outerLight) << "an enabled state without a light";

    (*outer->_lightEnables)[0]->_enabled = false;
    EXPECT_EQ(kqLightStateSet::findEnabledLight(leaf), nullptr) << "the climb ends at the root";

    // Emptying the child lists first drops the references they hold, so the loop below lets the
    // four nodes go whatever their order.
    inner->removeAllChildren();
    group->removeAllChildren();
    outer->removeAllChildren();
    // A braced list in a range-for needs elements of one type, hence the casts of the derived
    // pointers to kqNode*.
    for (kqNode* n : {static_cast<kqNode*>(outer), static_cast<kqNode*>(inner), static_cast<kqNode*>(group), leaf})
        n->release();
    outerLight->release();
    innerLight->release();
}

// The matrix builders take radians. 90 * kDeg is a right angle, and the tangent of its half is 1,
// which gives the round numbers below.
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

TEST_F(LightCameraNodes, PerspectiveMatrices)
{
    kqMatrix44f m = Math::kqMatrix44fIdentity;
    ASSERT_TRUE(kqMakePerspectiveMatrix(m, 90 * kDeg, -kDeg, 1.0f, 1.0f, 3.0f));
    // Elements 0 and 5 are 1 / tan(45 degrees) = 1. With near 1 and far 3, element 10 is -(3 + 1)
    // / (3 - 1) = -2 and element 14 is -2 * 3 * 1 / (3 - 1) = -3. The -1 in element 11 makes w
    // equal to -z.
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(m[k], want[k], 1e-6f) << "element " << k;

    // The horizontal angle governs: the vertical one comes from the aspect.
    ASSERT_TRUE(kqMakePerspectiveMatrix(m, 90 * kDeg, 10 * kDeg, 2.0f, 1.0f, 3.0f));
    // Element 5 is element 0 times the aspect, 1 * 2 = 2. Had the passed 10 degrees been used, it
    // would be about 11.4.
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 2.0f, 1e-5f);
    // A negative horizontal angle hands over to the vertical one.
    ASSERT_TRUE(kqMakePerspectiveMatrix(m, -1.0f, 90 * kDeg, 2.0f, 1.0f, 3.0f));
    // The vertical scale is 1 / tan(45 degrees) = 1, and the horizontal one is that divided by the
    // aspect, 1 / 2 = 0.5.
    EXPECT_NEAR(m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
}

TEST_F(LightCameraNodes, PerspectiveRefusesInputsWithoutAFrustumAndKeepsTheLastMatrix)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float pi = std::numbers::pi_v<float>;
    // Rows with h below zero test the vertical angle, the others the horizontal one. An h of 0 or
    // NaN is refused although the vertical angle of 1 would do, because the hand-over needs a
    // negative h. In the tiny aspect row tan(0.5) / 1e-38 is about 5.5e37, still finite, but its
    // arctangent rounds to half of pi, so the derived full angle reaches pi.
    struct Row
    {
        const char* what;
        float h, v, aspect, n, f;
    } rows[] = {
        {"far equal to near", 1.0f, -1.0f, 1.0f, 2.0f, 2.0f},
        {"aspect 0", 1.0f, -1.0f, 0.0f, 1.0f, 3.0f},
        {"aspect 0 with the vertical angle", -1.0f, 1.0f, 0.0f, 1.0f, 3.0f},
        {"negative aspect", 1.0f, -1.0f, -1.0f, 1.0f, 3.0f},
        {"horizontal angle pi", pi, -1.0f, 1.0f, 1.0f, 3.0f},
        {"horizontal angle above pi", 4.0f, -1.0f, 1.0f, 1.0f, 3.0f},
        {"vertical angle pi", -1.0f, pi, 1.0f, 1.0f, 3.0f},
        {"horizontal angle 0", 0.0f, 1.0f, 1.0f, 1.0f, 3.0f},
        {"both angles negative", -1.0f, -1.0f, 1.0f, 1.0f, 3.0f},
        {"near 0", 1.0f, -1.0f, 1.0f, 0.0f, 3.0f},
        {"NaN angle", nan, 1.0f, 1.0f, 1.0f, 3.0f},
        {"NaN far", 1.0f, -1.0f, 1.0f, 1.0f, nan},
        {"infinite aspect", 1.0f, -1.0f, inf, 1.0f, 3.0f},
        {"tiny aspect deriving a vertical angle of pi", 1.0f, -1.0f, 1e-38f, 1.0f, 3.0f},
        {"NaN vertical angle when it governs", -1.0f, nan, 1.0f, 1.0f, 3.0f},
    };
    for (const Row& row : rows)
    {
        kqMatrix44f m = Math::kqMatrix44fIdentity;
        // A refusal that reset the matrix to the identity would go unnoticed without this value at
        // a place where the identity has 0.
        m[3] = 7.0f; // a mark of the last matrix
        EXPECT_FALSE(kqMakePerspectiveMatrix(m, row.h, row.v, row.aspect, row.n, row.f)) << row.what;
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(m[k], k == 3 ? 7.0f : Math::kqMatrix44fIdentity[k]) << row.what << ", element " << k;
    }
}

TEST_F(LightCameraNodes, LookAtMatrices)
{
    kqMatrix44f m;
    kqMakeLookAtMatrix(m, {0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    // Looking down -z keeps the world's axes, so the upper 3x3 is the identity. Element 14 is
    // minus the dot product of the forward axis (0, 0, 1) and the eye (0, 0, 5), which is -5.
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(m[k], want[k]) << "element " << k;

    // A zero up vector leaves the side axis zero instead of failing.
    kqMakeLookAtMatrix(m, {0, 0, 5}, {0, 0, 0}, {0, 0, 0});
    // The side axis sits in elements 0, 4 and 8. The exact comparison with 0 also catches a NaN,
    // which dividing by a zero length would give.
    EXPECT_EQ(m[0], 0.0f);
    EXPECT_EQ(m[4], 0.0f);
    EXPECT_EQ(m[8], 0.0f);
    EXPECT_FLOAT_EQ(m[10], 1.0f) << "the forward axis still normalised";
    EXPECT_FLOAT_EQ(m[14], -5.0f);

    // Eye off the axis: the forward axis is the normalised eye - target.
    kqMakeLookAtMatrix(m, {3, 0, 4}, {0, 0, 0}, {0, 1, 0});
    // Eye minus target is (3, 0, 4) with length 5, so the forward axis is (0.6, 0, 0.8) in
    // elements 2, 6 and 10. Element 14 is -(0.6 * 3 + 0.8 * 4) = -5.
    EXPECT_FLOAT_EQ(m[2], 0.6f);
    EXPECT_FLOAT_EQ(m[10], 0.8f);
    EXPECT_FLOAT_EQ(m[14], -5.0f);
}

} // namespace
