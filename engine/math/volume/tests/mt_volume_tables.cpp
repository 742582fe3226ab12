/*
 * Checks that a new volume class can be registered while three threads keep running a
 * sphere-sphere test. The main thread notes the type count and the sphere's index, starts the
 * readers, registers the late class, then stops and joins them before it compares anything. Last,
 * it pairs the late class with a sphere to see the default answers: false from intersects and NONE
 * from contains.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"

using namespace Vyx::Core;
using namespace Vyx::Math;

namespace Vyx::Math::Test
{
// A volume class of another library: registered late, it gets the defaults.
class kqLateVolume : public kqVolume
{
    KQ_DECLARE_CLASS(kqLateVolume, kqVolume)
public:
    void transform(const kqMatrix44f&) override {}
    void empty() override {}
    bool isEmpty() const override { return false; }
    bool hasNonzeroVolume() const override { return false; }
    void getCenter(kqVec3f& out) const override { out = {0, 0, 0}; }
};
KQ_IMPLEMENT_CLASS(kqLateVolume)
KQ_NO_FIELDS(kqLateVolume)
} // namespace Vyx::Math::Test

using Vyx::Math::Test::kqLateVolume;

// The tables grow while other threads dispatch through them without locks.
TEST(VolumeTablesConcurrency, GrowWhileRead)
{
    kqCoreRegister(kqCoreHeaderVersion);
    kqMathRegisterMetaObjects();
    const int32_t before = kqVolume::getTypeCount();
    const int32_t sphereIndex = kqSphere::getClassMetaSafe()->_id;
    kqSphere* a = kqSphere::instantiateFromPool(nullptr);
    kqSphere* b = kqSphere::instantiateFromPool(nullptr);
    ASSERT_TRUE(a && b);
    a->_center = {0, 0, 0};
    a->_radius = 1;
    // The centres are 1.5 apart and the radii add up to 2, so each test must answer true; a false
    // is counted in wrong.
    b->_center = {1.5f, 0, 0};
    b->_radius = 1;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load())
                if (!a->intersects(*b))
                    wrong.fetch_add(1);
        });
    // This first request for the meta object registers the class, so the type count rises here,
    // with the readers already started.
    kqLateVolume::getClassMetaSafe();
    // The readers use a and b, so they are stopped and joined before the spheres are released.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(kqVolume::getTypeCount(), before + 1);
    EXPECT_EQ(kqSphere::getClassMetaSafe()->_id, sphereIndex); // existing indexes unmoved
    kqLateVolume* late = kqLateVolume::instantiateFromPool(nullptr);
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->intersects(*a));
    EXPECT_FALSE(a->intersects(*late));
    EXPECT_EQ(late->contains(*a), KQ_MATH_CONTAINMENT_RESULTS_NONE);
    late->release();
    a->release();
    b->release();
    kqCoreUnregister();
}
