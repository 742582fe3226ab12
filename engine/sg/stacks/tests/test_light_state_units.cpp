/*
 * Checks how render package builders assign light-state units to lights. Builders over one manager
 * must agree on a light's unit, because the table, counter and unit defaults belong to the
 * manager. Units go out in order of first request and start over once the manager's frame and the
 * builders' caches are reset. A light number outside the table, or a light for which no unit is
 * left, gets -1 and a report.
 */
#include <gtest/gtest.h>

#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/sg/stacks/tests/support_stack_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Sg::Test;
using Attrs::kqLightAttr;
using Attrs::kqLightStateAttr;

namespace
{
class LightStateUnits : public StackTest
{
protected:
    // Makes a light with a chosen number and a state that points to it. The extra addRef is the
    // state's own hold on the light, apart from the entry in _made.
    kqLightStateAttr* stateFor(uint32_t globalId)
    {
        kqLightAttr* l = kqLightAttr::instantiateFromPool(nullptr);
        _numbers.push_back({l, l->_globalId});
        l->_globalId = globalId;
        _made.push_back(l);
        kqLightStateAttr* s = kqLightStateAttr::instantiateFromPool(nullptr);
        l->addRef();
        s->_light = l;
        _made.push_back(s);
        return s;
    }
    // The lights give their own numbers back.
    void TearDown() override
    {
        for (auto& [light, number] : _numbers)
            light->_globalId = number;
        StackTest::TearDown();
    }
    // Lights with the numbers they had before stateFor changed them. The pointers carry no
    // reference, so TearDown uses them before the base class teardown runs.
    std::vector<std::pair<kqLightAttr*, uint32_t>> _numbers;
    kqAttrStackManager* lightManager()
    {
        return manager({kqLightStateAttr::getClassMetaSafe(), kqLightAttr::getClassMetaSafe()});
    }
};
} // namespace

TEST_F(LightStateUnits, SlotsPerFrameSharedByInstances)
{
    kqAttrStackManager* m = lightManager();
    const int32_t base = m->getClassBase(kqLightStateAttr::getClassMetaSafe()->_id);
    EXPECT_EQ(m->getClassUnitCount(kqLightStateAttr::getClassMetaSafe()->_id), 256);
    EXPECT_EQ(m->getClassUnitCount(kqLightAttr::getClassMetaSafe()->_id), 1);
    ASSERT_TRUE(initBuilder(m));
    Core::kqStream attrs2, packages2;
    attrs2.init(&_heap, 2048);
    packages2.init(&_heap, 1024);
    kqRenderPackageBuilder second{};
    ASSERT_TRUE(second.init(m, &attrs2, &packages2, &_heap));

    kqLightStateAttr* a = stateFor(9);
    kqLightStateAttr* b = stateFor(5);
    // Light 9 is asked for first and takes the first unit, though 5 is the lower number.
    EXPECT_EQ(_builder.getLightStateUnit(a), base);
    EXPECT_EQ(second.getLightStateUnit(a), base); // the other instance finds the same slot
    EXPECT_EQ(second.getLightStateUnit(b), base + 1);
    EXPECT_EQ(_builder.getLightStateUnit(b), base + 1);
    EXPECT_EQ(static_cast<kqLightStateAttr*>(m->getUnitDefaults()[base])->_light, a->_light);
    EXPECT_EQ(static_cast<kqLightStateAttr*>(m->getUnitDefaults()[base + 1])->_light, b->_light);

    // Next frame: slots from 0 again, to whichever light comes first.
    m->resetFrame();
    _builder.resetLightStateCache();
    second.resetLightStateCache();
    EXPECT_EQ(_builder.getLightStateUnit(b), base);
    EXPECT_EQ(second.getLightStateUnit(a), base + 1);
    EXPECT_EQ(_builder.getLightStateUnit(nullptr), -1);

    second.release();
    attrs2.reset();
    packages2.reset();
}

// Issue fault: a _globalId past the table read past it; more lights than units did too.
TEST_F(LightStateUnits, LightsBeyondTheTableOrTheUnitsAreRefused)
{
    // Set before lightManager() so that the table is sized by it, as the assertion on its size
    // confirms.
    Core::kqCoreGetRegistry()->setInt("Sg/@maxLightStateCount", 2);
    kqAttrStackManager::forgetSettings();
    kqAttrStackManager* m = lightManager();
    ASSERT_EQ(m->getLightStateTableSize(), 2);
    ASSERT_TRUE(initBuilder(m));
    // A table of 2 covers numbers 0 and 1, so 2 is the first number refused.
    EXPECT_EQ(_builder.getLightStateUnit(stateFor(2)), -1);
    EXPECT_EQ(_builder.getLightStateUnit(stateFor(100000)), -1);
    EXPECT_EQ(_builder.getLightStateUnit(stateFor(Attrs::kqNoLightNumber)), -1);
    // Three refusals above, but a single report.
    EXPECT_EQ(reportCount("light-state entries"), 1);
    // Two slots for the two lights the table holds.
    const int32_t base = m->getClassBase(kqLightStateAttr::getClassMetaSafe()->_id);
    EXPECT_EQ(_builder.getLightStateUnit(stateFor(1)), base);
    EXPECT_EQ(_builder.getLightStateUnit(stateFor(0)), base + 1);
    // A third light in the frame finds no unit: refused, the counter is not a unit.
    *m->_lightAttrCountPtr = 2;
    // With entry 1 cleared and the builder's cache reset, light 1 looks new, while the counter of
    // 2 says both units are taken.
    m->getLightStateTable()[1] = -1;
    _builder.resetLightStateCache();
    EXPECT_EQ(_builder.getLightStateUnit(stateFor(1)), -1);
    EXPECT_TRUE(reported("light-state units"));
}
