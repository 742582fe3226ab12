// The registered regular-expression class: registration installs the silent handler, a
// new object matches, a copy compiles its own program, and release frees both.
#include <gtest/gtest.h>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/text/kqRegularExpression.h"

using namespace Vyx::Core;

TEST(RegexCatalogue, RegistrationInstallsTheSilentHandler)
{
    const bool registersNow = kqRegularExpression::getClassMetaBase() == nullptr;
    kqRegexErrorHandler before = regsethandler(nullptr); // the engine's default
    kqMetaObject* meta = kqRegularExpression::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->getName(), "kqRegularExpression");
    EXPECT_STREQ(meta->_parent->getName(), "kqObject");
    const char* const names[] = {"_global", "_regularExpression", "_internalRegularExpression"};
    const char* const kinds[] = {"kqBoolMetaField", "kqStringMetaField", "kqRawRefMetaField"};
    ASSERT_EQ(meta->getMetaFieldCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(meta->getIndexedMetaField(i)->name(), names[i]);
        EXPECT_STREQ(meta->getIndexedMetaField(i)->getClassName(), kinds[i]);
    }
    kqRegexErrorHandler current = regsethandler(before);
    if (registersNow)
    {
        // The hook runs once, at the first registration.
        EXPECT_EQ(current, &kqRegexSilentHandler);
    }
}

TEST(RegexCatalogue, MadeThroughItsMetaObjectMatchesCopiesAndReleases)
{
    auto* re = kqRegularExpression::instantiateFromPool(nullptr);
    ASSERT_NE(re, nullptr);
    EXPECT_FALSE(re->_global);
    EXPECT_EQ(re->_internalRegularExpression, nullptr);
    EXPECT_EQ(re->getMatchCount(), 0);
    re->_global = true;
    re->_regularExpression = "b+";
    ASSERT_NE(re->compile("b+"), nullptr);
    re->match("abbcb");
    EXPECT_EQ(re->getMatchCount(), 2);

    auto* copy = static_cast<kqRegularExpression*>(re->createCopy(1));
    ASSERT_NE(copy, nullptr);
    // Never the same program: each object frees its own.
    ASSERT_NE(copy->_internalRegularExpression, nullptr);
    EXPECT_NE(copy->_internalRegularExpression, re->_internalRegularExpression);
    copy->match("bxb");
    EXPECT_EQ(copy->getMatchCount(), 2);
    copy->release();
    re->release();
    EXPECT_EQ(kqRegularExpression::getClassMetaSafe()->getInstanceCount(false), 0);
}
