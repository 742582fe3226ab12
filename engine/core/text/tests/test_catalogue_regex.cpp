// The registered regular-expression class: registration installs the silent handler, a
// new object matches, a copy compiles its own program, and release frees both.
#include <gtest/gtest.h>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/tests/support_pools.h"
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
    EXPECT_EQ(meta->getMetaFieldCount(), 7); // the rows themselves: test_catalogue_text.cpp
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
    // The match lists are registered int lists made with the object.
    for (kqIntList* list : {re->_matchStartIndexList, re->_matchLengthList, re->_submatchStartIndexList,
                            re->_submatchLengthList})
    {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getMeta(), kqIntList::getClassMetaSafe());
    }
    int lists = kqIntList::getClassMetaSafe()->getInstanceCount(false);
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
    EXPECT_NE(copy->_matchStartIndexList, re->_matchStartIndexList);
    copy->release();
    re->release();
    EXPECT_EQ(kqRegularExpression::getClassMetaSafe()->getInstanceCount(false), 0);
    EXPECT_EQ(kqIntList::getClassMetaSafe()->getInstanceCount(false), lists - 4);
}

// The class ensures its list class, and a compiled program lives in the object's own pool.
TEST(RegexCatalogue, TheProgramComesFromTheObjectsOwnPool)
{
    kqMetaObject* meta = kqRegularExpression::getClassMetaSafe();
    ASSERT_NE(meta->_dependencies, nullptr);
    bool ensuresIntList = false;
    for (int32_t i = 0; i < meta->_dependencies->count; ++i)
        ensuresIntList |= meta->_dependencies->items[i].get == &kqIntList::getClassMetaSafe;
    EXPECT_TRUE(ensuresIntList);

    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    {
        test::PoolOver<kqHeapMemoryPool> own(256 << 10);
        ASSERT_EQ(own.pool.activate(), kSuccess);
        auto* re = kqRegularExpression::instantiateFromPool(&own.pool);
        ASSERT_NE(re, nullptr);
        ASSERT_NE(re->compile("0x(.+)\t0x(.+)"), nullptr);
        EXPECT_EQ(kqGetOwningMemoryPool(re->_internalRegularExpression), &own.pool);
        re->release();
        EXPECT_EQ(own.pool.getBlocksAllocated(), 0u) << "the program went back with the object";
    }
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
}
