// The Core enumerations: getters, the register-all entry, and their texts.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/catalogue/kqCoreEnums.h"

using namespace Vyx::Core;

TEST(CoreEnums, GettersCacheAndRegisterAllFillsTheRest)
{
    kqMetaEnum* seek = kqGetSeekEnum();
    EXPECT_EQ(kqGetSeekEnum(), seek);
    int32_t before = kqGetMetaEnumCount();
    kqMetaEnum* last = kqCoreRegisterEnums();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->_name.c_str(), "Flags");
    EXPECT_EQ(kqGetSeekEnum(), seek) << "a created enumeration is left alone";
    int32_t after = kqGetMetaEnumCount();
    EXPECT_LE(after - before, 33);
    EXPECT_EQ(kqCoreRegisterEnums(), last);
    EXPECT_EQ(kqGetMetaEnumCount(), after) << "a second run creates nothing";
}

TEST(CoreEnums, SameNamesStaySeparate)
{
    struct Case
    {
        kqMetaEnum* e;
        const char* name;
        int32_t count;
    } cases[] = {
        {kqGetCallInterceptModeEnum(), "Mode", 3},
        {kqGetFileModeEnum(), "Mode", 7},
        {kqGetFolderModeEnum(), "Mode", 8},
        {kqGetKQZLoaderStateEnum(), "State", 9},
        {kqGetArchiveBlockStateEnum(), "State", 3},
        {kqGetArchiveBlockTaskStateEnum(), "State", 2},
        {kqGetCoreLanguageEnum(), "KQ_CORE_LANGUAGE", 23},
        {kqGetFileStatusEnum(), "Status", 19},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.e, nullptr);
        EXPECT_STREQ(c.e->_name.c_str(), c.name);
        EXPECT_EQ(c.e->getCount(), c.count) << c.name;
    }
    EXPECT_NE(kqGetCallInterceptModeEnum(), kqGetFileModeEnum());
    EXPECT_NE(kqGetFileModeEnum(), kqGetFolderModeEnum());
    EXPECT_NE(kqGetKQZLoaderStateEnum(), kqGetArchiveBlockStateEnum());
}

TEST(CoreEnums, TextsOfValuesAndFlags)
{
    struct FromText
    {
        kqMetaEnum* e;
        const char* text;
        int32_t value;
    } reads[] = {
        {kqGetFileModeEnum(), "kModeReadWriteText", 7},
        {kqGetArchiveBlockStateEnum(), "kStateFull", 2},
        {kqGetReportTypeEnum(), "kWarning", 2},
        {kqGetPriorityEnum(), "kUrgent", 255},
        {kqGetKQXLimitsEnum(), "kKQXBase64LineLimit", 2048},
    };
    for (const FromText& r : reads)
    {
        int32_t value = -1;
        ASSERT_EQ(r.e->getValueFromText(r.text, &value), kSuccess) << r.text;
        EXPECT_EQ(value, r.value) << r.text;
    }
    struct ToText
    {
        kqMetaEnum* e;
        int32_t value;
        const char* text;
    } writes[] = {
        {kqGetFolderFilterEnum(), 3, "kFilterFiles kFilterDirectories"},
        {kqGetPoolOptionFlagsEnum(), 3, "3"},
        {kqGetFormatFlagsEnum(), 6, "6"},
        {kqGetDirectionEnum(), 1, "kTopDown"},
    };
    for (const ToText& w : writes)
        EXPECT_STREQ(w.e->getValueString(w.value).c_str(), w.text) << w.value;
}
