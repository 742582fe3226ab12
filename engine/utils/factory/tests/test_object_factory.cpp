// Parameters shared between infos, setters in declaration order, the conversions of each
// parameter kind, and output objects one per class.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/utils/factory/kqObjectFactory.h"
#include "engine/utils/time/kqFrameTime.h"
#include "engine/utils/random/kqRandomNumber.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace Vyx::Utils::Test
{
// The log of setter calls, shared by the info classes and the tests. It outlives a test, so a test
// that compares it clears it first.
std::vector<std::string>& calls()
{
    static std::vector<std::string> list;
    return list;
}

// Two infos that both declare "Speed" (in other letter case) and write a frame time.
class kqSpeedInfo : public kqObjectFactoryInfo
{
    KQ_DECLARE_CLASS(kqSpeedInfo, kqObjectFactoryInfo)
public:
    void setUp() override
    {
        // 2.0 lies outside the 0 to 1 range a new ranged parameter has, and the kept default goes
        // through valueToString, so its text is "1.000000" and not "2.000000".
        addParameter<kqObjectFactoryParameterFloatMinMax>("Speed", "s", 2.0f, &kqSpeedInfo::setSpeed);
        addParameter<kqObjectFactoryParameterBool>("Active", "a", true, &kqSpeedInfo::setActive);
    }
    void setSpeed(kqObjectFactoryParameter* p, const char* text)
    {
        // The raw text is logged before any conversion: "1.5" shows up as "first 1.5" though the
        // value stored is 1.
        calls().push_back(std::string("first ") + text);
        auto* out = static_cast<kqFrameTime*>(getOutputObject(kqFrameTime::getClassMetaSafe()));
        // The cast holds only while the shared parameter is of the class the first declaration
        // asked for. kqSecondSpeedInfo asks for a plain float under the same name, so this info
        // has to be added before it.
        out->_scale = static_cast<kqObjectFactoryParameterFloatMinMax*>(p)->stringToValue(text);
    }
    void setActive(kqObjectFactoryParameter* p, const char* text)
    {
        auto* out = static_cast<kqFrameTime*>(getOutputObject(kqFrameTime::getClassMetaSafe()));
        out->_active = static_cast<kqObjectFactoryParameterBool*>(p)->stringToValue(text);
    }
};
// Derives from kqSpeedInfo so that adding that class's tree reaches it too.
class kqSecondSpeedInfo : public kqSpeedInfo
{
    KQ_DECLARE_CLASS(kqSecondSpeedInfo, kqSpeedInfo)
public:
    // The base's setUp is not called: it would declare "Speed" and "Active" for this info as well,
    // while the test below counts on one speed setter per info.
    void setUp() override
    {
        addParameter<kqObjectFactoryParameterFloat>("SPEED", "sp", 0.5f, &kqSecondSpeedInfo::setOther);
    }
    void setOther(kqObjectFactoryParameter*, const char* text)
    {
        calls().push_back(std::string("second ") + text);
        // The returned object is not used; asking for it is what makes the second entry of
        // outputs().
        getOutputObject(kqMersenneTwisterRandomNumber::getClassMetaSafe());
    }
};
KQ_IMPLEMENT_CLASS(kqSpeedInfo)
KQ_NO_FIELDS(kqSpeedInfo)
KQ_IMPLEMENT_CLASS(kqSecondSpeedInfo)
KQ_NO_FIELDS(kqSecondSpeedInfo)
} // namespace Vyx::Utils::Test

using Vyx::Utils::Test::calls;
using Vyx::Utils::Test::kqSecondSpeedInfo;
using Vyx::Utils::Test::kqSpeedInfo;

TEST(ObjectFactory, OneParameterPerNameSettersInDeclarationOrder)
{
    calls().clear();
    kqObjectFactory* f = kqObjectFactory::instantiateFromPool(nullptr);
    ASSERT_NE(f, nullptr);
    kqSecondSpeedInfo::getClassMetaSafe(); // the tree holds registered classes
    f->addInfoTree(kqSpeedInfo::getClassMetaSafe());
    EXPECT_EQ(f->infos().count(), 2);
    ASSERT_EQ(f->parameters().count(), 2) << "Speed and SPEED are one parameter";
    // A later declaration changes the name but not the place: "Speed" was declared before "Active"
    // and stays first.
    kqObjectFactoryParameter* speed = f->parameters()[0];
    EXPECT_STREQ(speed->_longName.c_str(), "SPEED") << "the latest declaration names it";
    EXPECT_STREQ(speed->_shortName.c_str(), "sp");
    EXPECT_EQ(speed->getCallbackCount(), 2);
    EXPECT_EQ(speed->updateInfo().count(), 2);

    EXPECT_EQ(f->setParameter("speed", "1.5"), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"first 1.5", "second 1.5"}));
    EXPECT_EQ(f->setParameter("nothing", "1"), 0);
    EXPECT_EQ(calls().size(), 2u);
    ASSERT_EQ(f->outputs().count(), 2) << "one output object per class";
    // setSpeed of the first info runs before setOther, so its kqFrameTime is made first and sits
    // at index 0.
    auto* out = static_cast<kqFrameTime*>(f->outputs()[0]);
    EXPECT_EQ(out->getMeta(), kqFrameTime::getClassMetaSafe());
    EXPECT_EQ(out->_scale, 1.0f) << "clamped to the range";
    EXPECT_EQ(f->setParameter("Active", false), 1);
    EXPECT_FALSE(out->_active);
    EXPECT_EQ(f->setParameter("active", true), 1);
    EXPECT_TRUE(out->_active);
    EXPECT_EQ(f->setParameter("Speed", -2.0f), 1);
    EXPECT_EQ(out->_scale, 0.0f);
    // The int overload hands on "1", with no decimals, as the log shows.
    EXPECT_EQ(f->setParameter("Speed", 1), 1);
    EXPECT_EQ(calls().back(), "second 1");
    f->release();
}

TEST(ObjectFactory, ParameterKindsConvertTheirTexts)
{
    auto* range = kqObjectFactoryParameterFloatMinMax::instantiateFromPool(nullptr);
    auto* plain = kqObjectFactoryParameterFloat::instantiateFromPool(nullptr);
    auto* flag = kqObjectFactoryParameterBool::instantiateFromPool(nullptr);
    auto* names = kqObjectFactoryParameterEnum::instantiateFromPool(nullptr);
    ASSERT_TRUE(range && plain && flag && names);
    EXPECT_EQ(range->_minValue, 0.0f);
    EXPECT_EQ(range->_maxValue, 1.0f);
    EXPECT_EQ(range->stringToValue("1.5"), 1.0f);
    EXPECT_EQ(range->stringToValue("-2"), 0.0f);
    EXPECT_STREQ(range->valueToString(2.0f).c_str(), "1.000000");
    EXPECT_STREQ(plain->valueToString(0.5f).c_str(), "0.500000");
    for (const char* yes : {"true", "True", "TRUE"})
        EXPECT_TRUE(flag->stringToValue(yes)) << yes;
    for (const char* no : {"false", "1", "yes", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(flag->stringToValue(no));
    EXPECT_TRUE(names->valueToString(3).isNull()) << "the base has no names";
    int32_t v = 7;
    EXPECT_FALSE(names->stringToValue("x", &v));
    // A name that is not found leaves the caller's value alone: v keeps its 7.
    EXPECT_EQ(v, 7);
    // The decimal point whatever the locale.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    {
        // Runs where one of the two comma locales is installed; otherwise the block is skipped.
        EXPECT_STREQ(plain->valueToString(0.5f).c_str(), "0.500000");
        EXPECT_EQ(plain->stringToValue("0.25"), 0.25f);
        // The locale belongs to the whole process, so it goes back to "C" before other tests run.
        setlocale(LC_NUMERIC, "C");
    }
    range->release();
    plain->release();
    flag->release();
    names->release();
}

TEST(ObjectFactory, InfosThatCannotBeMadeAreRefused)
{
    kqObjectFactory* f = kqObjectFactory::instantiateFromPool(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->addInfo(kqFrameTime::getClassMetaSafe()), nullptr) << "not an info class";
    EXPECT_EQ(f->addInfo(nullptr), nullptr);
    // The two refusals before leave the factory usable: a proper info class is still accepted.
    kqObjectFactoryInfo* info = f->addInfo(kqSpeedInfo::getClassMetaSafe());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->addParameterOfType("X", "x", kqFrameTime::getClassMetaSafe(), nullptr), nullptr)
        << "not a parameter class";
    f->release();
}
