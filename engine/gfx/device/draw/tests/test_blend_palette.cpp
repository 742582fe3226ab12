// The device's blend palette: its refusals and the programmable path's palette vectors.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Math::kqMatrix44f;

namespace
{

// A device with geometry but no GL context: the tests read the palette memory and the blender's
// choice directly.
class Palette : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        device = kqBaseVisualContext::instantiateFromPool(nullptr);
        ASSERT_EQ(device->instantiateGeometry(8, 8, 0, false), Core::kSuccess);
    }
    void TearDown() override
    {
        device->releaseGeometry();
        device->release();
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
    kqBaseVisualContext* device = nullptr;
};

} // namespace

// A palette of more than 256 matrices overfilled the 768 palette vectors.
TEST_F(Palette, MoreThan256MatricesAreRefused)
{
    // More matrices than the largest count asked for, so the call with 257 is turned down for its
    // count while the memory behind it is still valid.
    std::vector<kqMatrix44f> m(300);
    for (auto& x : m)
        x.makeIdentity();
    ASSERT_EQ(device->setBlendMatrices(256, m.data()), Core::kSuccess);
    // Three vectors for each matrix: 256 * 3 = 768, which fills the palette vectors exactly.
    EXPECT_EQ(device->_blendVectors._count, 768u);
    Core::kqReportCapture::start();
    EXPECT_EQ(device->setBlendMatrices(257, m.data()), Core::kFailure);
    EXPECT_EQ(device->setBlendMatrices(-1, m.data()), Core::kFailure);
    Core::kqReportCapture::stop();
    // One report for each refused call.
    EXPECT_EQ(Core::kqReportCapture::texts().size(), 2u);
    // A refused call changes nothing, so the palette of 256 set before it still stands.
    EXPECT_EQ(device->_blendMatricesCount, 256);
    EXPECT_EQ(device->_blendVectors._count, 768u);
}

TEST_F(Palette, ThePaletteVectorsAreTheFirstThreeColumns)
{
    kqMatrix44f m;
    m.makeIdentity();
    m.setTranslation(Math::kqVec3f{5, 6, 7});
    ASSERT_EQ(device->setBlendMatrices(1, &m), Core::kSuccess);
    // Component r of column c lies at v[4 * c + r]. The translation {5, 6, 7} is row 3 of the
    // matrix, so it lands at v[3], v[7] and v[11].
    const float* v = static_cast<const float*>(device->_blendVectors._storage._block);
    // Column 0 of a row-vector matrix: m00, m10, m20, m30 (the translation's x last).
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 5.0f);
    EXPECT_EQ(v[4 + 1], 1.0f);
    EXPECT_EQ(v[4 + 3], 6.0f);
    EXPECT_EQ(v[8 + 3], 7.0f);
}


TEST_F(Palette, ASkinnedFormatOfThisPlatformGetsTheDefaultBlender)
{
    const kqVertexElement skin[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 4, 6, 0, 0, 0, 0, 0},
                                    {23, 0, 0, 4, 8, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    const kqVertexElement plain[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    kqVertexFormat* f = kqVertexFormat::create(skin);
    kqVertexFormat* g = kqVertexFormat::create(plain);
    ASSERT_TRUE(f && g);
    // The format has its blender as soon as it is created. It comes from the weights and indices:
    // the format with a position alone gets none.
    ASSERT_NE(f->_blender, nullptr);
    EXPECT_STREQ(f->_blender->getName(), "Default");
    EXPECT_EQ(f->_blender->score(f), 1);
    EXPECT_EQ(g->_blender, nullptr);
    // These blenders are made by hand and asked about the same format. A score of 0 declines it,
    // where the default blender answers 1.
    const Core::kqMetaObject* wii[] = {kqVertexBlenderWiiIndexed::getClassMetaSafe(),
                                       kqVertexBlenderWiiIndexed_P16N8W8::getClassMetaSafe(),
                                       kqVertexBlenderWiiIndexed_P16N16W16::getClassMetaSafe(),
                                       kqVertexBlenderWiiIndexed_P32N16W16::getClassMetaSafe()};
    for (const Core::kqMetaObject* meta : wii)
    {
        // createInstance takes a non-const meta object, hence the cast. The instance is the test's
        // own and is released in the loop.
        auto* b = static_cast<kqVertexBlender*>(Core::kqMetaObject::createInstance(const_cast<Core::kqMetaObject*>(meta), nullptr));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->score(f), 0) << b->getName();
        b->release();
    }
    // With no blender that fits, the search answers null and does not fall back on the default
    // one.
    EXPECT_EQ(kqVertexBlender::findBest(g), nullptr);
    f->release();
    g->release();
}
