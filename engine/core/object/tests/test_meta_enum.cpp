// Meta enums both ways and meta functions by name.
#include <gtest/gtest.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFunction.h"

using namespace Vyx::Core;

namespace
{

// Converts values of a flag enumeration and a plain one to text and back, and looks up functions
// by name along a parent chain. The getter built from the two parallel tables passes true and
// splits values into named bits; the core tables serve as the plain case. The last test hangs
// function records on a base class and reads them through its child.
const char* const kModeNames[] = {"kModeRead", "kModeWrite", "kModeReadWrite", "kModeAppend"};
const int32_t kModeValues[] = {1, 2, 3, 4};
KQ_META_ENUM_GETTER(getModeEnum, "Mode", kModeNames, kModeValues, true)

TEST(MetaEnum, FlagValuesBecomeNamesAndBack)
{
    kqMetaEnum* mode = getModeEnum();
    struct Case
    {
        int32_t value;
        const char* text;
    };
    // Value 3 comes out as its two bits, although the table also has a name for 3. In 257 the bit
    // 1 is named and the remaining 256 is appended as a number. A value with no bits prints as 0.
    const Case cases[] = {{3, "kModeRead kModeWrite"}, {257, "kModeRead 256"}, {0, "0"}, {4, "kModeAppend"}};
    for (const Case& c : cases)
        EXPECT_STREQ(mode->getValueString(c.value).c_str(), c.text) << c.value;
    int32_t v = 0;
    EXPECT_EQ(mode->getValueFromText("kModeRead kModeWrite", &v), kSuccess);
    EXPECT_EQ(v, 3);
    // Exactly one space separates names; a second one makes the whole text fail.
    EXPECT_EQ(mode->getValueFromText("kModeRead  kModeWrite", &v), kFailure);
    EXPECT_EQ(mode->getValueFromText("", &v), kFailure);
    EXPECT_EQ(mode->getIndexOfName("kModeWrite"), 1);
    EXPECT_EQ(mode->getIndexOfName("nothing"), -1);
    EXPECT_TRUE(mode->getValueName(-1).isNull());
    EXPECT_TRUE(mode->getValueName(4).isNull());
    // The argument is an index, not a value: index 2 holds the entry whose value is 3. With four
    // entries, -1 and 4 are both out of range.
    EXPECT_STREQ(mode->getValueName(2).c_str(), "kModeReadWrite");
}

TEST(MetaEnum, PlainValuesAndTheCoreTables)
{
    kqMetaEnum* reset = kqGetResetTypeEnum();
    EXPECT_STREQ(reset->_name.c_str(), "ResetType");
    EXPECT_STREQ(reset->getValueString(2).c_str(), "kResetByReference");
    EXPECT_STREQ(reset->getValueString(-5).c_str(), "-5");
    int32_t v = 0;
    EXPECT_EQ(reset->getValueFromText("kResetByNoReset", &v), kSuccess);
    EXPECT_EQ(v, 3);
    // Text that is no known name is read as a number, but a leading minus is refused, so -5 prints
    // and does not read back.
    EXPECT_EQ(reset->getValueFromText("42", &v), kSuccess);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(reset->getValueFromText("-5", &v), kFailure);
    EXPECT_EQ(reset->getValueFromText("", &v), kSuccess);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(kqGetCopyTypeEnum()->getCount(), 6);
    EXPECT_STREQ(kqGetCopyTypeEnum()->getValueString(4).c_str(), "kCopyByNoCopy");
    EXPECT_STREQ(kqGetIsAlikeCompareTypeEnum()->getValueString(3).c_str(), "kIsAlikeCompareNoCompare");
    // A plain enumeration: a combined value prints as its number.
    EXPECT_STREQ(kqGetMetaObjectPropertiesEnum()->getValueString(6).c_str(), "6");
    EXPECT_EQ(kqGetMetaEnum(kqGetMetaEnumCount() - 1)->_name.isNull(), false);
}

class FnBase : public kqObject
{
    KQ_DECLARE_CLASS(FnBase, kqObject)
};
class FnLeaf : public FnBase
{
    KQ_DECLARE_CLASS(FnLeaf, FnBase)
};
KQ_IMPLEMENT_CLASS(FnBase)
KQ_NO_FIELDS(FnBase)
KQ_IMPLEMENT_CLASS(FnLeaf)
KQ_NO_FIELDS(FnLeaf)

TEST(MetaFunction, FoundByNameInTheClassOrItsParents)
{
    kqMetaFunctionRecord records[2] = {};
    records[0].bytes[0] = 0xaa;
    records[1].bytes[15] = 0xbb;
    // The list of names ends with a null entry, and each name goes with the record at the same
    // index.
    const char* const names[] = {"convert", "blend", nullptr};
    kqMetaObject* base = FnBase::getClassMetaSafe();
    ASSERT_EQ(base->setMetaFunctions(records, names), kSuccess);
    kqMetaObject* leaf = FnLeaf::getClassMetaSafe();
    kqMetaFunction* f = leaf->findMetaFunction("blend");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->_functionPointer.bytes[15], 0xbb);
    // The own lookup stops at the class itself, while findMetaFunction goes on to the parents.
    EXPECT_EQ(leaf->findOwnMetaFunction("blend"), nullptr);
    EXPECT_EQ(base->findOwnMetaFunction("convert")->_functionPointer.bytes[0], 0xaa);
    EXPECT_EQ(base->getMetaFunction(1), f);
    EXPECT_EQ(leaf->findMetaFunction("missing"), nullptr);
}

} // namespace
