// The render-state factory: each keyword's parameter and default text, and what setting it
// from effect-file text writes into the factory's output attributes.
#include <gtest/gtest.h>

#include <string>

#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/sg/material/kqRenderStateFactory.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using Utils::kqObjectFactory;

namespace
{

// Each test gets a fresh factory filled from the render-state info tree. It is released before the
// base teardown runs, so nothing the base does then meets a factory the fixture still holds.
class RenderStateFactory : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::RegisteredSgTest>
{
protected:
    void SetUp() override
    {
        RegisteredSgTest::SetUp();
        _factory = kqObjectFactory::instantiateFromPool(nullptr);
        ASSERT_NE(_factory, nullptr);
        _factory->addInfoTree(kqRenderStateFactoryInfo::getClassMetaSafe());
    }
    void TearDown() override
    {
        _factory->release();
        NoBlockLeft::TearDown();
    }
    // Looks a parameter up by its exact long name. Entries without name text are skipped first,
    // because building a std::string from a null pointer is undefined. The answer can be null, so
    // the tests assert on it before reading through it.
    Utils::kqObjectFactoryParameter* find(const char* name)
    {
        for (Utils::kqObjectFactoryParameter* p : _factory->parameters())
            if (p && p->_longName.c_str() && std::string(p->_longName.c_str()) == name)
                return p;
        return nullptr;
    }
    // Finds the first output whose class is exactly A. Comparing the meta objects for equality,
    // not by derivation, is what makes the static_cast valid; null means the factory holds no such
    // output.
    template <class A>
    A* out()
    {
        for (Core::kqObject* o : _factory->outputs())
            if (o && o->getMeta() == A::getClassMetaSafe())
                return static_cast<A*>(o);
        return nullptr;
    }
    kqObjectFactory* _factory = nullptr;
};

TEST_F(RenderStateFactory, EveryKeywordWithItsKindShortNameAndDefaultText)
{
    struct Row
    {
        const char* longName;
        const char* shortName;
        Core::kqMetaObject* kind;
        const char* defaultText;
    };
    const Row rows[] = {
        {"ALPHAREF", "ar", Utils::kqObjectFactoryParameterFloatMinMax::getClassMetaSafe(), "0.000000"},
        {"ALPHAFUNC", "af", kqObjectFactoryParameterAlphaFunction::getClassMetaSafe(), "ALWAYS"},
        {"ALPHATESTENABLE", "ate", Utils::kqObjectFactoryParameterBool::getClassMetaSafe(), "FALSE"},
        {"SRCBLEND", "as", kqObjectFactoryParameterBlendModeFunction::getClassMetaSafe(), "ONE"},
        {"DESTBLEND", "ad", kqObjectFactoryParameterBlendModeFunction::getClassMetaSafe(), "ZERO"},
        {"ALPHABLENDENABLE", "ab", Utils::kqObjectFactoryParameterBool::getClassMetaSafe(), "FALSE"},
        {"CULLMODE", "cm", kqObjectFactoryParameterCullFaceMode::getClassMetaSafe(), "CCW"},
        {"ADDRESSU", "wu", kqObjectFactoryParameterWrapMode::getClassMetaSafe(), "WRAP"},
        {"ADDRESSV", "wv", kqObjectFactoryParameterWrapMode::getClassMetaSafe(), "WRAP"},
        {"DEPTHBIAS", "db", Utils::kqObjectFactoryParameterFloat::getClassMetaSafe(), "0.000000"},
        {"ZWRITEENABLE", "zw", Utils::kqObjectFactoryParameterBool::getClassMetaSafe(), "TRUE"},
    };
    // The table has eleven rows too, so this count together with the lookups below rules out a
    // keyword the table does not list.
    EXPECT_EQ(_factory->parameters().count(), 11);
    for (const Row& row : rows)
    {
        Utils::kqObjectFactoryParameter* p = find(row.longName);
        ASSERT_NE(p, nullptr) << row.longName;
        EXPECT_STREQ(p->_shortName.c_str(), row.shortName) << row.longName;
        EXPECT_EQ(p->getMeta(), row.kind) << row.longName;
        EXPECT_STREQ(p->_defaultValue.c_str(), row.defaultText) << row.longName;
    }
}

// The return value of 1 does not mean that a text was understood: MIRROR matches no wrap value and
// still gives 1. The attributes read back below are the real check.
TEST_F(RenderStateFactory, TextsWriteTheirAttributes)
{
    EXPECT_EQ(_factory->setParameter("ALPHAREF", "0.25"), 1);
    // Lower case on purpose: enum names match whatever their case, while the boolean text "true"
    // further down does not count as TRUE.
    EXPECT_EQ(_factory->setParameter("ALPHAFUNC", "greater"), 1);
    EXPECT_EQ(_factory->setParameter("ALPHATESTENABLE", "TRUE"), 1);
    EXPECT_EQ(_factory->setParameter("SRCBLEND", "DESTALPHA"), 1);
    EXPECT_EQ(_factory->setParameter("DESTBLEND", "7"), 1) << "a number that is one of the values";
    EXPECT_EQ(_factory->setParameter("ALPHABLENDENABLE", "true"), 1);
    EXPECT_EQ(_factory->setParameter("ADDRESSU", "CLAMP"), 1);
    EXPECT_EQ(_factory->setParameter("ADDRESSV", "MIRROR"), 1);
    EXPECT_EQ(_factory->setParameter("DEPTHBIAS", "0.5"), 1);
    EXPECT_EQ(_factory->setParameter("ZWRITEENABLE", "FALSE"), 1);

    auto* alpha = out<Attrs::kqAlphaFunctionAttr>();
    ASSERT_NE(alpha, nullptr);
    // 0.25 and the 0.5 used for the depth bias are exact in binary, so plain equality is enough.
    EXPECT_EQ(alpha->_refValue, 0.25f);
    EXPECT_EQ(alpha->_func, Gfx::KQ_GFX_COMPARE_GREATER);
    ASSERT_NE(out<Attrs::kqAlphaStateAttr>(), nullptr);
    EXPECT_TRUE(out<Attrs::kqAlphaStateAttr>()->_enabled);
    auto* blend = out<Attrs::kqBlendFunctionAttr>();
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->_src, Gfx::KQ_GFX_BLENDING_FUNCTION_DESTINATION_ALPHA);
    EXPECT_EQ(blend->_dst, Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_DESTINATION_COLOR);
    ASSERT_NE(out<Attrs::kqBlendStateAttr>(), nullptr);
    EXPECT_FALSE(out<Attrs::kqBlendStateAttr>()->_enabled) << "only the exact text TRUE is true";
    auto* wrap = out<Attrs::kqTextureWrapAttr>();
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->_wrapU, Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP);
    EXPECT_EQ(wrap->_wrapV, Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP) << "no match writes 0";
    ASSERT_NE(out<Attrs::kqDecalAttr>(), nullptr);
    EXPECT_EQ(out<Attrs::kqDecalAttr>()->_decalOffset, 0.5f);
    ASSERT_NE(out<Attrs::kqDepthWriteStateAttr>(), nullptr);
    EXPECT_FALSE(out<Attrs::kqDepthWriteStateAttr>()->_enabled);
    // One output attribute per class however many keywords write it.
    EXPECT_EQ(_factory->outputs().count(), 7);
}

TEST_F(RenderStateFactory, CullModeTexts)
{
    struct Case
    {
        const char* text;
        bool enabled;
        int32_t mode;
    };
    // The cases run in order on one factory, so each starts from the state the previous one left.
    // Both rows that switch culling off follow a row with mode 1 and expect mode 1; keep that in
    // mind when reordering. "7" and "x" match nothing and end like "ccw", enabled with mode 0.
    const Case cases[] = {
        {"CW", true, 1}, {"none", false, 1}, {"ccw", true, 0}, {"1", true, 1}, {"2", false, 1}, {"7", true, 0}, {"x", true, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(_factory->setParameter("CULLMODE", c.text), 1);
        auto* cull = out<Attrs::kqCullFaceAttr>();
        ASSERT_NE(cull, nullptr);
        EXPECT_EQ(cull->_enabled, c.enabled) << c.text;
        EXPECT_EQ(int32_t(cull->_mode), c.mode) << c.text;
    }
}

TEST_F(RenderStateFactory, NumbersOutsideTheTablesAndJunkAreNoValue)
{
    // Starts at a value that is not in the table, so the 10 read back must have come from the
    // call.
    int32_t v = -1;
    Utils::kqObjectFactoryParameter* blend = find("SRCBLEND");
    ASSERT_NE(blend, nullptr);
    // The conversion is called directly because setParameter would not show a rejected text in its
    // result.
    EXPECT_TRUE(kqRenderStateFactoryInfo::textToEnum(blend, "10", &v));
    EXPECT_EQ(v, 10);
    // 11 lies just past the accepted 10, "4x" has trailing text after a valid digit, and the last
    // number is too large even for 64 bits.
    for (const char* bad : {"11", "-1", "4x", "", "99999999999999999999"})
        EXPECT_FALSE(kqRenderStateFactoryInfo::textToEnum(blend, bad, &v)) << bad;
    EXPECT_FALSE(kqRenderStateFactoryInfo::textToEnum(nullptr, "1", &v));
    EXPECT_FALSE(kqRenderStateFactoryInfo::textToEnum(blend, nullptr, &v));
}

} // namespace
