/*
 * Drives the report handler and the log handler through their public static and instance calls and
 * checks what they record, print and return. Report settings belong to the process, so the fixture
 * installs a recording output function before a test and puts fixed settings back after it. A
 * report passes the level check, is formatted with its prefix, reaches the recorder and goes on to
 * the default output, so tests can compare the recorded text with the captured standard error. The
 * log handler tests use no fixture: they create the singleton themselves and must release it
 * before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqLogHandler.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;

namespace {
// One report as the output function receives it, already formatted, with prefix and line end.
struct Captured
{
    int severity;
    std::string text;
};
// At namespace scope because the output function is a plain function pointer and carries no
// context.
std::vector<Captured> gCaptured;
// Records first and then forwards without looking at the severity. A report that is recorded but
// not printed was therefore held back by the default output, not by this function.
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
    // SetUp sets no levels, so a test that relies on the defaults needs these values left behind
    // by the test before it.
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
    // Detail is severity 5, above both the error level (1) and the notify level (3), so the output
    // function is not even called.
    EXPECT_EQ(kqReportHandler::reportDetail("x %d", 1), 0);
    EXPECT_TRUE(gCaptured.empty());
}

TEST_F(ReportTest, BreakFollowsErrorLevelAndSetting)
{
    // Raising the error level to 5 makes a detail report count as an error. The result 1 then asks
    // the caller to break, and switching the setting off turns the same report back to 0.
    kqReportHandler::setErrorLevel(kDetail);
    kqReportHandler::setBreakOnError(true);
    EXPECT_EQ(kqReportHandler::reportDetail("deep"), 1);
    kqReportHandler::setBreakOnError(false);
    EXPECT_EQ(kqReportHandler::reportDetail("deep"), 0);
}

TEST_F(ReportTest, LevelsDecideProducedAndPrinted)
{
    // A level of -1 lies below severity 0, so nothing is printed. The error level is still 1,
    // which is enough for the error to be produced and recorded.
    kqReportHandler::setNotifyLevel(-1);
    testing::internal::CaptureStderr();
    kqReportHandler::reportError("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(gCaptured.size(), 1u);
    EXPECT_EQ(gCaptured[0].text, "ERROR: quiet\n");

    // Now both levels are -1 and even severity 0 is not produced: the count stays at the one
    // report recorded above.
    kqReportHandler::setErrorLevel(-1);
    kqReportHandler::reportInternalError("gone");
    EXPECT_EQ(gCaptured.size(), 1u);
}

TEST_F(ReportTest, LongMessageIsCutTo1023Characters)
{
    std::string longText(2000, 'a');
    testing::internal::CaptureStderr();
    kqReportHandler::reportWarning("%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStderr();
    // The limit covers the formatted message alone. The 9 characters of the prefix and the line
    // end are added outside it, so the whole line has 1033 characters.
    EXPECT_EQ(out, "WARNING: " + std::string(1023, 'a') + "\n");
}

// Reports go to the standard error stream, so what a program prints as its result on the
// standard output holds no report line.
TEST_F(ReportTest, PrintedReportsGoToStandardErrorNotStandardOutput)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Severities 1, 2 and 3 all lie within the default notify level of 3, so all three are
    // printed, in call order.
    kqReportHandler::reportError("broken %d", 1);
    kqReportHandler::reportWarning("odd");
    kqReportHandler::reportNotice("note");
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "ERROR: broken 1\nWARNING: odd\nNOTICE: note\n");
}

TEST(ReportNames, TypeNamesAndParsing)
{
    const struct
    {
        int severity;
        // The last two rows sit just outside the valid range 0 to 5 on either side.
        const char* name;
    } rows[] = {{0, "INTERNAL ERROR"}, {1, "ERROR"}, {2, "WARNING"}, {3, "NOTICE"},
                {4, "INFO"},           {5, "DETAIL"}, {6, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& row : rows)
        EXPECT_STREQ(kqReportHandler::getTypeName(row.severity), row.name) << row.severity;
    EXPECT_EQ(kqReportHandler::parseReportType("kNotice"), kNotice);
    EXPECT_EQ(kqReportHandler::parseReportType("kDetail"), kDetail);
    // Text that names no type, and null, both fall back to 1, the error severity.
    EXPECT_EQ(kqReportHandler::parseReportType("loud"), 1);
    EXPECT_EQ(kqReportHandler::parseReportType(nullptr), 1);
}

namespace {
// Attributes put into a Core element, with the settings expected after reading it.
struct ConfigRow
{
    const char* core; // attributes of the Core element
    int errorLevel;
    int notifyLevel;
    bool breakOnError;
};
} // namespace

TEST_F(ReportTest, ConfigurationKeysSetLevelsAndBreak)
{
    // An unknown level name is not the same as a missing key: "kLoud" moves the notify level from
    // kNotice to kError, while an absent key leaves it alone.
    const ConfigRow rows[] = {
        {"", kError, kNotice, false},
        {"errorReportLevel=\"kDetail\" breakOnError=\"true\"", kDetail, kNotice, true},
        {"notifyReportLevel=\"kWarning\"", kError, kWarning, false},
        {"notifyReportLevel=\"kLoud\"", kError, kError, false},
        {"errorReportLevel=\"kInternalError\" notifyReportLevel=\"kInfo\"", kInternalError, kInfo, false},
    };
    for (const ConfigRow& row : rows)
    {
        // Reading leaves a level without a key untouched, so without this reset a row would see
        // the levels of the row before it.
        kqReportHandler::setErrorLevel(kError);
        kqReportHandler::setNotifyLevel(kNotice);
        kqReportHandler::setBreakOnError(true); // cleared unless the key says so
        kqRegistry registry;
        std::string text = std::string("<quorin><Core ") + row.core + "/></quorin>";
        ASSERT_EQ(registry.loadText(text.c_str(), text.size()), kSuccess) << row.core;
        kqReportHandler::readConfiguration(&registry);
        EXPECT_EQ(kqReportHandler::getErrorLevel(), row.errorLevel) << row.core;
        EXPECT_EQ(kqReportHandler::getNotifyLevel(), row.notifyLevel) << row.core;
        EXPECT_EQ(kqReportHandler::getBreakOnError(), row.breakOnError) << row.core;
    }
    // Without a registry nothing changes.
    kqReportHandler::setErrorLevel(kWarning);
    kqReportHandler::readConfiguration(nullptr);
    EXPECT_EQ(kqReportHandler::getErrorLevel(), kWarning);
}

TEST_F(ReportTest, AbsentLevelKeysLeaveTheLevelsAsTheyWere)
{
    struct Row
    {
        const char* document;
        int errorLevel;
        int notifyLevel;
    };
    // The Core element being there does not make its missing attributes present.
    const Row rows[] = {
        {"<quorin><Core/></quorin>", kWarning, kInfo},
        {"<quorin><Core notifyReportLevel=\"kDetail\"/></quorin>", kWarning, kDetail},
        {"<quorin><Core errorReportLevel=\"kNotice\"/></quorin>", kNotice, kInfo},
        {"<quorin><Other/></quorin>", kWarning, kInfo},
    };
    for (const Row& row : rows)
    {
        kqReportHandler::setErrorLevel(kWarning);
        kqReportHandler::setNotifyLevel(kInfo);
        kqRegistry registry;
        ASSERT_EQ(registry.loadText(row.document, strlen(row.document)), kSuccess) << row.document;
        kqReportHandler::readConfiguration(&registry);
        EXPECT_EQ(kqReportHandler::getErrorLevel(), row.errorLevel) << row.document;
        EXPECT_EQ(kqReportHandler::getNotifyLevel(), row.notifyLevel) << row.document;
    }
}

TEST_F(ReportTest, BreakRequestFromTheConfigurationAsksTheCaller)
{
    kqRegistry registry;
    // An array rather than a pointer, so that sizeof gives the length; the 1 taken off is the
    // terminator.
    const char text[] = "<quorin><Core errorReportLevel=\"kWarning\" breakOnError=\"true\"/></quorin>";
    ASSERT_EQ(registry.loadText(text, sizeof text - 1), kSuccess);
    kqReportHandler::readConfiguration(&registry);
    // The error level is now 2: a warning (2) reaches it and asks for a break, a notice (3) does
    // not, although the break setting is on for both.
    EXPECT_EQ(kqReportHandler::reportWarning("stop here"), 1);
    EXPECT_EQ(kqReportHandler::reportNotice("go on"), 0);
    // No debugger and no request: the break is a no-op and the program goes on.
    EXPECT_FALSE(kqReportHandler::getTrapWithoutDebugger());
    if (!kqReportHandler::isDebuggerAttached())
        kqCoreBreak();
}

TEST_F(ReportTest, RegisteredClassWithoutFields)
{
    kqMetaObject* meta = kqReportHandler::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->getName(), "kqReportHandler");
    // The field count includes inherited fields, so equality with the base class means that the
    // handler registers none of its own.
    EXPECT_EQ(meta->getMetaFieldCount(), kqObject::getClassMetaSafe()->getMetaFieldCount());
}

namespace {
std::vector<std::string> gLogLines;
// Joins channel and text so that one comparison checks both.
void captureLog(const char* channel, const char* text)
{
    gLogLines.push_back(std::string(channel) + "|" + text);
}
} // namespace

TEST(LogHandler, ChannelsMuteStatusAndOutput)
{
    gLogLines.clear();
    kqLogHandler* log = kqLogHandler::instantiateFromPool(nullptr);
    ASSERT_NE(log, nullptr);
    // Creating the handler is enough to make it the current one.
    EXPECT_EQ(kqLogHandler::getCurrent(), log);
    EXPECT_EQ(log->_maxChannels, 32u);
    ASSERT_NE(log->_channels, nullptr);
    EXPECT_STREQ(log->_channels->getClassName(), "kqLogChannelHashTable");
    kqMetaObject* meta = kqLogHandler::getClassMetaSafe();
    // Inherited fields come first in the index order, so the handler's own four start at this
    // offset.
    int32_t inherited = meta->_parent->getMetaFieldCount();
    ASSERT_EQ(meta->getMetaFieldCount() - inherited, 4);
    const char* const names[] = {"_mutex", "_channels", "_defaultMuteStatus", "_maxChannels"};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(meta->getIndexedMetaField(inherited + i)->name(), names[i]);
    EXPECT_FALSE(log->_defaultMuteStatus);
    // An empty or null name counts as muted even though the default status is false, and neither
    // is entered as a channel: the count below is 1, for "audio" alone.
    EXPECT_TRUE(log->isMuted(""));
    EXPECT_TRUE(log->isMuted(nullptr));
    EXPECT_FALSE(log->isMuted("audio")); // entered with the default status
    EXPECT_EQ(log->getChannelCount(), 1);
    log->setMuteStatus("audio", true);
    EXPECT_TRUE(log->isMuted("audio"));
    // Setting a known channel again updates its entry and takes no second place.
    log->setMuteStatus("audio", true);
    EXPECT_EQ(log->getChannelCount(), 1);
    log->setDefaultMuteStatus(true);
    EXPECT_TRUE(log->isMuted("render"));
    log->setOutputFunction(&captureLog);
    // Needed because the default is now muted; without it the lines for "game" would be dropped.
    log->setMuteStatus("game", false);
    log->log("game", "frame %d", 7);
    log->log("audio", "muted");
    std::string longText(2000, 'x');
    log->log("game", "%s", longText.c_str());
    // Three calls give two lines, since "audio" is still muted.
    ASSERT_EQ(gLogLines.size(), 2u);
    EXPECT_EQ(gLogLines[0], "game|frame 7");
    EXPECT_EQ(gLogLines[1], "game|" + std::string(1023, 'x'));
    // Null brings back the built-in output, which prints to standard output, unlike the reports.
    log->setOutputFunction(nullptr);
    testing::internal::CaptureStdout();
    log->log("game", "printed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[game]: printed\n");
    // Drops the last reference; the singleton is gone afterwards and the next test can create a
    // fresh one.
    log->release();
    EXPECT_EQ(kqLogHandler::getCurrent(), nullptr);
    EXPECT_EQ(kqTSingleton<kqLogHandler>::getInstanceIfCreated(), nullptr);
}

TEST(LogHandler, NoChannelIsStoredWithZeroMaxChannels)
{
    kqLogHandler* log = kqLogHandler::instantiateFromPool(nullptr);
    ASSERT_NE(log, nullptr);
    log->setMaxChannels(0);
    for (bool defaultStatus : {false, true})
    {
        log->setDefaultMuteStatus(defaultStatus);
        // Asks for the opposite of the default, so a status that was stored in spite of the zero
        // limit would show in the next check.
        log->setMuteStatus("audio", !defaultStatus);
        EXPECT_EQ(log->isMuted("audio"), defaultStatus);
        EXPECT_EQ(log->isMuted("video"), defaultStatus);
        EXPECT_EQ(log->getChannelCount(), 0);
    }
    // The table is still empty here, so "a" and "b" take the two places.
    log->setMaxChannels(2);
    log->setMuteStatus("a", true);
    log->setMuteStatus("b", true);
    log->setMuteStatus("c", true); // full: stays out, the default applies
    EXPECT_EQ(log->getChannelCount(), 2);
    EXPECT_TRUE(log->isMuted("a"));
    EXPECT_EQ(log->isMuted("c"), log->_defaultMuteStatus);
    log->release();
}
