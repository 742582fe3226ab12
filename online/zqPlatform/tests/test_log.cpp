#include <gtest/gtest.h>

#include <string>

#include "online/zqCore/zqCore.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::CaptureOutput;

TEST(PlatformLog, LongMessageWarnsThenGoesOutCut)
{
    CaptureOutput out;
    ASSERT_TRUE(out.addChannel(""));
    const std::string text(300, 'm');
    ZQ_LOG_INFO("core", "%s", text.c_str());
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_EQ(out.lines[0].message, "Message truncated.");
    EXPECT_EQ(out.lines[0].channel, "warn/zqPlatformLog");
    EXPECT_EQ(out.lines[1].message, std::string(255, 'm'));
    EXPECT_EQ(out.lines[1].channel, "info/core");
}

TEST(PlatformLog, FiltersMatchWholeLeadingComponentsIgnoringCase)
{
    struct Case
    {
        const char* filter;
        const char* channel;
        bool matches;
    } cases[] = {
        {"warn", "warn/socket", true},
        {"warn", "WARN/platform/socket", true},
        {"warn/socket/extra", "warn/socket", false},
        {"err/auth service", "err/auth service", true},
        {"err/auth service", "warn/auth service", false},
        {"err/auth", "err/auth service", false}, // whole components only
        {"", "anything/at/all", true},
        {"//err\\\\core", "err/core/sub", true}, // runs of separators are skipped
        {"warn", "warning/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zqLogFilterMatches(c.filter, c.channel), c.matches) << c.filter << " vs " << c.channel;

    // Over-long components: a filter component is skipped, a channel component passes.
    const std::string longPart(64, 'a');
    EXPECT_TRUE(zqLogFilterMatches(("warn/" + longPart + "/x").c_str(), "warn/x"));
    EXPECT_TRUE(zqLogFilterMatches("warn/anything", ("warn/" + longPart).c_str()));
    EXPECT_FALSE(zqLogFilterMatches("warn/anything", ("warn/" + std::string(63, 'a')).c_str()));
}

TEST(PlatformLog, OneLinePerMatchingFilterAndRemovalUnlinks)
{
    CaptureOutput out;
    ASSERT_TRUE(out.addChannel("warn"));
    ASSERT_TRUE(out.addChannel("WARN/socket"));
    ZQ_LOG_WARN("socket", "twice");
    ZQ_LOG_ERR("socket", "never");
    EXPECT_EQ(out.count("twice"), 2u);
    EXPECT_EQ(out.count("never"), 0u);

    EXPECT_TRUE(out.removeChannel("warn/SOCKET"));
    EXPECT_TRUE(out.isRegistered());
    EXPECT_FALSE(out.removeChannel("err"));
    EXPECT_TRUE(out.removeChannel("warn"));
    EXPECT_FALSE(out.isRegistered());

    CaptureOutput full;
    for (int i = 0; i < zqLogOutput::kMaxChannels; ++i)
        EXPECT_TRUE(full.addChannel("x"));
    EXPECT_FALSE(full.addChannel("x"));
}

TEST(PlatformLog, MostRecentOutputFirstAndDestructionUnlinks)
{
    std::vector<int> order;
    struct Tagged : CaptureOutput
    {
        Tagged(std::vector<int>* o, int t) : order(o), tag(t) {}
        void output(int32_t, const char*, const char*, const char*, int32_t, const char*) override
        {
            order->push_back(tag);
        }
        std::vector<int>* order;
        int tag;
    };
    Tagged first(&order, 1);
    first.addChannel("");
    {
        Tagged second(&order, 2);
        second.addChannel("");
        Tagged third(&order, 3);
        third.addChannel("");
        ZQ_LOG_INFO("x", "one");
        EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    }
    order.clear();
    ZQ_LOG_INFO("x", "two");
    EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST(PlatformLog, AssertionsLogOnlyWhenTheyFailAndReturn)
{
    CaptureOutput out;
    out.addChannel("err");
    EXPECT_TRUE(ZQ_ASSERT(1 + 1 == 2, "fine"));
    EXPECT_TRUE(out.lines.empty());
    const int value = 3;
    EXPECT_FALSE(ZQ_ASSERT(value == 4, "value was %d", value));
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].level, ZQ_LOG_LEVEL_ERROR);
    EXPECT_EQ(out.lines[0].channel, "err/");
    EXPECT_EQ(out.lines[0].message, "ZQ_ASSERT(value == 4) failed. \"value was 3\"");

    zqLogContext context{ZQ_LOG_LEVEL_ERROR, "f.cpp", "fn", 7, "err/"};
    EXPECT_FALSE(context.check(false, "%s", "ctx"));
    EXPECT_EQ(out.lines.back().message, "ZQ_ASSERT failed. \"ctx\"");
    context.log("cypher3DES", "%d%%", 5);
    EXPECT_EQ(out.lines.back().channel, "err/cypher3DES");
    EXPECT_EQ(out.lines.back().message, "5%"); // formatted once, never used as a format again
}

TEST(PlatformLog, CompareNoCaseFoldsAsciiOnly)
{
    EXPECT_EQ(zqCompareNoCase("Warn/Socket", "wARN/sOCKET"), 0);
    EXPECT_LT(zqCompareNoCase("abc", "abd"), 0);
    EXPECT_GT(zqCompareNoCase("abc", "AB"), 0);
    // Bytes above 0x7F are not letters here, whatever the C locale says.
    EXPECT_NE(zqCompareNoCase("\xe9", "\xc9"), 0);
}

TEST(PlatformLog, OutsideBytesAreEscaped)
{
    const char wire[] = {'o', 'k', '\n', '\\', char(0xff), 0, 'z'};
    char text[64];
    const size_t n = zqEscapeForLog(wire, sizeof wire, text, sizeof text);
    EXPECT_STREQ(text, "ok\\x0a\\\\\\xff\\x00z");
    EXPECT_EQ(n, strlen(text));
    char small[6];
    zqEscapeForLog(wire, sizeof wire, small, sizeof small);
    EXPECT_STREQ(small, "ok"); // cut before a whole escape
}

TEST(PlatformLog, ProcessNameIsCutAt255WithAWarning)
{
    CaptureOutput out;
    out.addChannel("warn");
    out.setProcessName(std::string(300, 'p').c_str());
    EXPECT_EQ(std::string(out.getProcessName()), std::string(255, 'p'));
    EXPECT_EQ(out.count("Process name truncated"), 1u);
}

TEST(PlatformLog, OutputsCannotBeRegisteredWhileTheSdkRuns)
{
    CaptureOutput early;
    ASSERT_TRUE(early.addChannel(""));
    zqCore::init(1);
    CaptureOutput late;
    EXPECT_FALSE(late.addChannel(""));
    EXPECT_FALSE(early.removeChannel(""));
    zqCore::quit();
    EXPECT_TRUE(early.removeChannel(""));
}

TEST(PlatformLog, DefaultOutputWritesTheSystemLogCopyToStandardError)
{
    zqLogOutput out;
    out.setProcessName("zqtest");
    testing::internal::CaptureStderr();
    out.output(ZQ_LOG_LEVEL_ERROR, "err/core", "dir\\file.cpp", "fn", 12, "broken");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("file.cpp(12):"), std::string::npos) << err;
    EXPECT_EQ(err.find("dir\\"), std::string::npos) << err;
    EXPECT_NE(err.find("ERROR: broken"), std::string::npos) << err;
}
