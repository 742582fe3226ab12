#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;

namespace {
struct Captured
{
    int severity;
    std::string text;
};
std::vector<Captured> gCaptured;
int capture(int severity, const char* text)
{
    gCaptured.push_back({severity, text});
    return kqReportHandler::defaultOutput(severity, text);
}

// Restores the process-wide settings so tests do not leak into one another.
class ReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCaptured.clear();
        kqReportHandler::setOutputFunction(&capture);
    }
    void TearDown() override
    {
        kqReportHandler::setOutputFunction(nullptr);
        kqReportHandler::setErrorLevel(kError);
        kqReportHandler::setNotifyLevel(kNotice);
        kqReportHandler::setBreakOnError(false);
    }
};
} // namespace

TEST_F(ReportTest, DetailWithDefaultsIsNotProduced)
{
    EXPECT_EQ(kqReportHandler::reportDetail("x %d", 1), 0);
    EXPECT_TRUE(gCaptured.empty());
}

TEST_F(ReportTest, BreakFollowsErrorLevelAndSetting)
{
    kqReportHandler::setErrorLevel(kDetail);
    kqReportHandler::setBreakOnError(true);
    EXPECT_EQ(kqReportHandler::reportDetail("deep"), 1);
    kqReportHandler::setBreakOnError(false);
    EXPECT_EQ(kqReportHandler::reportDetail("deep"), 0);
}

TEST_F(ReportTest, LevelsDecideProducedAndPrinted)
{
    kqReportHandler::setNotifyLevel(-1);
    testing::internal::CaptureStdout();
    kqReportHandler::reportError("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(gCaptured.size(), 1u);
    EXPECT_EQ(gCaptured[0].text, "ERROR: quiet\n");

    kqReportHandler::setErrorLevel(-1);
    kqReportHandler::reportInternalError("gone");
    EXPECT_EQ(gCaptured.size(), 1u);
}

TEST_F(ReportTest, LongMessageIsCutTo1023Characters)
{
    std::string longText(2000, 'a');
    testing::internal::CaptureStdout();
    kqReportHandler::reportWarning("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "WARNING: " + std::string(1023, 'a') + "\n");
}

TEST(ReportNames, TypeNamesAndParsing)
{
    const struct
    {
        int severity;
        const char* name;
    } rows[] = {{0, "INTERNAL ERROR"}, {1, "ERROR"}, {2, "WARNING"}, {3, "NOTICE"},
                {4, "INFO"},           {5, "DETAIL"}, {6, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& row : rows)
        EXPECT_STREQ(kqReportHandler::getTypeName(row.severity), row.name) << row.severity;
    EXPECT_EQ(kqReportHandler::parseReportType("kNotice"), kNotice);
    EXPECT_EQ(kqReportHandler::parseReportType("kDetail"), kDetail);
    EXPECT_EQ(kqReportHandler::parseReportType("loud"), 1);
    EXPECT_EQ(kqReportHandler::parseReportType(nullptr), 1);
}
