// Text forms of the kinds read back what they write: special floating values, long string
// lists, flag enumerations in arrays, and words ended by any white space.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/tests/support_directory.h"

using namespace Vyx::Core;

namespace Vyx::Core::Test
{
namespace
{
const char* const kShadeNames[] = {"Light", "Dark", "Glossy"};
const int32_t kShadeValues[] = {1, 2, 4};
} // namespace
KQ_META_ENUM_GETTER(kqGetTextShadeFlags, "kqTextShadeFlags", kShadeNames, kShadeValues, true)

class kqTextHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqTextHolder, kqObject)
public:
    int32_t _shades[3];
    int32_t _shade;
    int32_t _stat;
};

KQ_IMPLEMENT_CLASS(kqTextHolder)
KQ_FIELDS(kqTextHolder)
{
    KQ_FIELD_AS(_shades, kqEnumArrayMetaField).enumType(&kqGetTextShadeFlags);
    KQ_FIELD_AS(_shade, kqEnumMetaField).enumType(&kqGetTextShadeFlags);
    KQ_FIELD_AS(_stat, kqStatHandleMetaField).get()->setDefaultName("frames drawn");
}
} // namespace Vyx::Core::Test

using Vyx::Core::Test::kqTextHolder;

namespace
{

struct FieldTextTest : ::testing::Test
{
    void SetUp() override { kqRegisterMetaFieldKinds(); }
};

template <class K, class V> void expectSpecialValuesRoundTrip()
{
    K* kind = static_cast<K*>(K::getGenericMetaFieldSafe());
    ASSERT_NE(kind, nullptr);
    for (V value : {V(INFINITY), V(-INFINITY), V(NAN)})
    {
        std::string text = kind->toText(&value, nullptr).c_str();
        V back = V(1);
        EXPECT_EQ(kind->fromText(&back, text.c_str(), nullptr), int32_t(text.size())) << text;
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(back)) << text;
        else
            EXPECT_EQ(back, value) << text;
    }
}

TEST_F(FieldTextTest, InfinitiesAndNaNReadBack)
{
    expectSpecialValuesRoundTrip<kqFloatMetaField, float>();
    expectSpecialValuesRoundTrip<kqDoubleMetaField, double>();
}

TEST_F(FieldTextTest, LongStringListsReadEveryElementFromItsOwnPlace)
{
    auto* kind = static_cast<kqStringMetaField*>(kqStringMetaField::getGenericMetaFieldSafe());
    constexpr uint32_t kCount = 70;
    kqStringRef written[kCount], read[kCount];
    for (uint32_t i = 0; i < kCount; ++i)
        written[i] = ("element " + std::to_string(i)).c_str();
    Vyx::Core::Test::kqTestDirectory dir;
    kqStringRef text = kind->arrayToText(written, kCount, &dir, "", 0);
    ASSERT_FALSE(text.isNull());
    EXPECT_GT(kind->arrayFromText(text.c_str(), read, kCount, &dir), 0);
    for (uint32_t i : {0u, 63u, 64u, 65u, 69u})
        EXPECT_STREQ(read[i].c_str(), written[i].c_str()) << i;
}

TEST_F(FieldTextTest, NumbersAndNamesEndAtAnyWhiteSpace)
{
    auto* ints = static_cast<kqIntMetaField*>(kqIntMetaField::getGenericMetaFieldSafe());
    int32_t n = 0;
    EXPECT_EQ(ints->fromText(&n, "\t\n\v\f 42", nullptr), 7);
    EXPECT_EQ(n, 42);
    auto* floats = static_cast<kqFloatMetaField*>(kqFloatMetaField::getGenericMetaFieldSafe());
    float f = 0;
    EXPECT_EQ(floats->fromText(&f, "\f\v2.5", nullptr), 5);
    EXPECT_EQ(f, 2.5f);

    kqTextHolder* o = kqTextHolder::instantiateFromPool(nullptr);
    ASSERT_NE(o, nullptr);
    kqMetaField* shade = o->getMeta()->getField("_shade");
    struct Case
    {
        const char* text;
        int32_t consumed, value;
    } cases[] = {{"\tDark", 5, 2}, {"\n\tGlossy\tLight", 8, 4}, {"Light\nDark", 5, 1}, {"\v7", 2, 7}};
    for (const Case& c : cases)
    {
        o->_shade = 0;
        EXPECT_EQ(shade->fromTextInObject(o, c.text, nullptr), c.consumed) << c.text;
        EXPECT_EQ(o->_shade, c.value) << c.text;
    }
    o->release();
}

TEST_F(FieldTextTest, ArraysOfFlagEnumerationsKeepEveryFlag)
{
    kqTextHolder* o = kqTextHolder::instantiateFromPool(nullptr);
    ASSERT_NE(o, nullptr);
    o->_shades[0] = 1 | 4;
    o->_shades[1] = 2;
    o->_shades[2] = 1 | 2 | 4;
    kqMetaField* shades = o->getMeta()->getField("_shades");
    std::string text = shades->toTextInObject(o, nullptr).c_str();
    kqTextHolder* back = kqTextHolder::instantiateFromPool(nullptr);
    EXPECT_EQ(shades->fromTextInObject(back, text.c_str(), nullptr), int32_t(text.size())) << text;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back->_shades[i], o->_shades[i]) << text;
    back->release();
    o->release();
}

TEST_F(FieldTextTest, CompoundTextThatFailsChangesNothingAndNullStringsStayNull)
{
    struct IntAndText
    {
        int32_t number;
        kqStringRef text;
    };
    auto* compound = kqNewMetaField<kqCompoundMetaField>();
    ASSERT_NE(compound, nullptr);
    compound->addMember(kqNewMetaField<kqIntMetaField>(), "_number", int32_t(offsetof(IntAndText, number)));
    compound->addMember(kqNewMetaField<kqStringMetaField>(), "_text", int32_t(offsetof(IntAndText, text)));
    compound->_size = sizeof(IntAndText);
    IntAndText value{3, kqStringRef("kept text")};
    EXPECT_EQ(compound->fromText(&value, "{ 7 50:too short }", nullptr), 0);
    EXPECT_EQ(value.number, 3);
    EXPECT_STREQ(value.text.c_str(), "kept text");
    EXPECT_GT(compound->fromText(&value, "{ 8 4:read }", nullptr), 0);
    EXPECT_EQ(value.number, 8);
    EXPECT_STREQ(value.text.c_str(), "read");

    IntAndText empty{5, kqStringRef()};
    std::string written = compound->toText(&empty, nullptr).c_str();
    IntAndText back{0, kqStringRef("replaced")};
    EXPECT_GT(compound->fromText(&back, written.c_str(), nullptr), 0) << written;
    EXPECT_EQ(back.number, 5);
    EXPECT_TRUE(back.text.isNull()) << written;
    compound->release();
}

TEST_F(FieldTextTest, StatisticHandleDefaultIsAStoredZero)
{
    kqMetaField* stat = kqTextHolder::getClassMetaSafe()->getField("_stat");
    ASSERT_NE(stat->getDefault(), nullptr);
    int32_t v = -1;
    memcpy(&v, stat->getDefault(), 4);
    EXPECT_EQ(v, 0);
}

TEST_F(FieldTextTest, StaticFieldOverAnEnumerationHoldsItsOnlyReference)
{
    kqStaticMetaField* field = kqTStaticMetaField<kqEnumMetaField>::instantiateFromPool(nullptr);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->_storageMetaField, nullptr);
    EXPECT_STREQ(field->_storageMetaField->getClassName(), "kqEnumMetaField");
    EXPECT_EQ(field->_storageMetaField->getRefCount(), 1u);
    EXPECT_TRUE(field->getStatic());
    field->release();
}

} // namespace

// A number the field cannot hold is refused and leaves the value as it was: a file's
// "4294967297" never becomes 1. The unsigned text of a signed value's bits (and "-1" for an
// unsigned field) still reads, as the writers of either signedness produce them.
TEST_F(FieldTextTest, IntegersTheFieldCannotHoldAreRefused)
{
    struct Case
    {
        kqScalarId id;
        const char* text;
        bool read;
        uint64_t bits;
    } cases[] = {
        {kqScalarId::Int, "2147483647", true, 0x7fffffffu},
        {kqScalarId::Int, "-2147483648", true, 0x80000000u},
        {kqScalarId::Int, "4294967295", true, 0xffffffffu},
        {kqScalarId::Int, "4294967296", false, 0},
        {kqScalarId::Int, "4294967297", false, 0},
        {kqScalarId::Int, "-2147483649", false, 0},
        {kqScalarId::UnsignedInt, "-1", true, 0xffffffffu},
        {kqScalarId::UnsignedInt, "99999999999", false, 0},
        {kqScalarId::Short, "65535", true, 0xffffu},
        {kqScalarId::Short, "65536", false, 0},
        {kqScalarId::UnsignedChar, "256", false, 0},
        {kqScalarId::Char, "-128", true, 0x80u},
        {kqScalarId::Char, "-129", false, 0},
        {kqScalarId::Long, "18446744073709551615", true, ~uint64_t(0)},
        {kqScalarId::Long, "18446744073709551616", false, 0},
        {kqScalarId::Long, "-9223372036854775808", true, uint64_t(1) << 63},
        {kqScalarId::Long, "-9223372036854775809", false, 0},
        {kqScalarId::UnsignedLong, "99999999999999999999999", false, 0},
    };
    for (const Case& c : cases)
    {
        const uint64_t untouched = 0x5a5a5a5a5a5a5a5aull;
        uint64_t value = untouched;
        int32_t used = kqScalarOps::fromText(c.id, &value, c.text);
        EXPECT_EQ(used != 0, c.read) << c.text;
        uint32_t width = kqScalarOps::width(c.id);
        uint64_t mask = width == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1;
        EXPECT_EQ(value & mask, (c.read ? c.bits : untouched) & mask) << c.text;
    }
}
