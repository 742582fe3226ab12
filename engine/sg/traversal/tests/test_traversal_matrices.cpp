/*
 * Checks how a traversal instance builds texture matrix attributes inside a fixed block of memory.
 * Each test makes its own Fixture, whose instance points at the fixture's allocator, prototype and
 * unit matrices, so an attribute must not be used after its fixture is gone. One test follows the
 * matrix product and the fields copied from the prototype. The other fills the block, expects null
 * and a report, then resets the allocator and allocates again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/sg/traversal/kqTraversalMatrices.h"

using namespace Vyx::Sg;
using namespace Vyx::Math;

namespace
{
struct Fixture
{
    alignas(16) unsigned char block[256];
    kqBlockAllocator allocator{block, sizeof(block)};
    kqTextureMatrixAttr prototype{};
    kqMatrix44f units[2];
    kqCommonTraversalInstance instance;
    Fixture()
    {
        prototype._unitID = 7;
        prototype._outputElementCount = 2;
        prototype._isProjective = true;
        units[0] = kqMatrix44fIdentity;
        units[1].makeUniformScale(2);
        instance = {&allocator, &prototype, units, 2};
    }
};
} // namespace

TEST(TextureMatrixAttr, GivenMatrixFirstThenTheUnits)
{
    Fixture f;
    kqMatrix44f m;
    m.makeTranslation(kqVec3f{1, 2, 3});
    kqTextureMatrixAttr* a = f.instance.newTextureMatrixAttr(m, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    kqMatrix44f want;
    multiply(want, m, f.units[1]);
    EXPECT_EQ(std::memcmp(&a->_m, &want, sizeof(want)), 0);
    // The unit's scale acts after the translation: x is 1 * 2 = 2. The opposite order would leave
    // it at 1.
    EXPECT_EQ(a->_m.m[12], 2.0f);
    // The prototype says true here, so this flag is not carried over, unlike the two fields below.
    EXPECT_FALSE(a->_isProjective);
    EXPECT_EQ(a->_cachedUnitID, 1);
    EXPECT_EQ(a->_unitID, 7);
    EXPECT_EQ(a->_outputElementCount, 2);
}

// A full output block used to hand back null to a caller that wrote through it; now the
// call reports and answers null, and the allocator keeps its out-of-memory flag.
TEST(TextureMatrixAttr, FullAllocatorFailsAndReports)
{
    Fixture f;
    int made = 0;
    Vyx::Core::kqReportCapture::start();
    while (f.instance.newTextureMatrixAttr(kqMatrix44fIdentity, 0))
        ++made;
    // A size of 100, for example, would take 112 bytes and fit twice into 256.
    EXPECT_EQ(size_t(made), 256 / ((sizeof(kqTextureMatrixAttr) + 15) & ~size_t(15))); // 16-aligned attributes
    EXPECT_TRUE(f.allocator.isOutOfMemory());
    EXPECT_FALSE(Vyx::Core::kqReportCapture::texts().empty());
    EXPECT_EQ(f.instance.newTextureMatrixAttr(kqMatrix44fIdentity, 5), nullptr);
    f.allocator.reset();
    EXPECT_NE(f.instance.newTextureMatrixAttr(kqMatrix44fIdentity, 0), nullptr);
    Vyx::Core::kqReportHandler::setOutputFunction(Vyx::Core::kqReportHandler::getDefaultOutputFunction());
}
