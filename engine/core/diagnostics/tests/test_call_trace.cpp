// The call-trace profiler fed through its entry and exit operations (and, for exact times,
// events written into its arrays): coverage, trace capacity, the uncalled list and the
// profile's call tree. Symbols come from a map file named by the configuration.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/diagnostics/kqCallStack.h"
#include "engine/core/diagnostics/kqCallTrace.h"
#include "engine/core/diagnostics/tests/support_diagnostics.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Test;
using Intercept = kqFunctionCallIntercept;

namespace
{

// Four functions at link addresses 0x1000.. with sizes 0x40, 0x40, 0x10, 0x100.
const char kMap[] = "# Symbols:\n# Address\tSize\tFile  Name\n"
                    "0x00001000\t0x00000040\t[  1] alpha\n"
                    "0x00001040\t0x00000040\t[  1] beta\n"
                    "0x00001080\t0x00000010\t[  1] gamma\n"
                    "0x00001100\t0x00000100\t[  1] delta\n";

class CallTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(writeWholeFile("ram:/trace.map", kMap));
        ASSERT_NE(kqCoreGetRegistry(), nullptr);
        ASSERT_EQ(kqCoreGetRegistry()->setString("Core/@symbolsFileName", "ram:/trace.map"), kSuccess);
    }
    void TearDown() override
    {
        kqCallTraceShutdown();
        kqCoreGetRegistry()->setString("Core/@symbolsFileName", ""); // no map for the tests after
    }

    // A running address inside a listed function.
    static uintptr_t at(uintptr_t link) { return link + kqGetProgramLoadOffset(); }

    // One time event written as the hooks write it, at a chosen time.
    static void push(uintptr_t function, uintptr_t site, uint64_t tick, int32_t thread, bool entry)
    {
        int32_t n = Intercept::_eventCount++;
        static_cast<uint64_t*>(Intercept::_calleesStorage)[n] = at(function);
        static_cast<uint64_t*>(Intercept::_callersStorage)[n] = at(site);
        static_cast<uint64_t*>(Intercept::_ticksStorage)[n] = tick;
        static_cast<int32_t*>(Intercept::_threadsStorage)[n] = thread;
        Intercept::_isEntries->setBit(unsigned(n), entry);
    }
};

} // namespace

// Symbols of 0x40 and 0x10 bytes at 0x1000 and 0x1040, and one at 0x1100: the sizes leave
// gaps, which count for the symbol before them.
TEST(CallTraceSymbols, AnAddressMapsToTheSymbolAtOrBeforeIt)
{
    const uint64_t starts[] = {0x1000, 0x1040, 0x1100};
    struct Row
    {
        uint64_t address;
        int32_t index;
    };
    const Row rows[] = {{0x0000, 0},  {0x0fff, 0} /* below the first */, {0x1000, 0}, {0x103f, 0},
                        {0x1040, 1},  {0x104f, 1}, {0x1050, 1} /* past its size */, {0x10ff, 1},
                        {0x1100, 2},  {0x9999, 2}};
    for (const Row& row : rows)
        EXPECT_EQ(kqFindSymbolIndex(starts, 3, row.address), row.index) << std::hex << row.address;
    EXPECT_EQ(kqFindSymbolIndex(starts, 0, 0x1000), -1);
    EXPECT_EQ(kqFindSymbolIndex(nullptr, 3, 0x1000), -1);
}

TEST_F(CallTraceTest, CoverageKeepsEachFunctionOnceInOrder)
{
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeCoverage, 8, nullptr), kSuccess);
    EXPECT_FALSE(Intercept::_recording);
    kqCallTraceEnter(at(0x1000), 0); // not recording yet
    EXPECT_EQ(Intercept::_eventCount, 0);
    ASSERT_EQ(kqCallTraceStart(), kSuccess);
    for (int i = 0; i < 3; ++i)
        kqCallTraceEnter(at(0x1040), 0);
    kqCallTraceEnter(at(0x1000), 0);
    kqCallTraceExit(at(0x1000), 0); // exits count nothing here
    EXPECT_EQ(Intercept::_eventCount, 2);
    EXPECT_EQ((*Intercept::_callees)[0], at(0x1000));
    EXPECT_EQ((*Intercept::_callees)[1], at(0x1040));
    EXPECT_EQ(kqCallTraceInitialize(Intercept::kModeTime, 8, nullptr), kSuccess) << "active: nothing changes";
    EXPECT_EQ(Intercept::_mode, Intercept::kModeCoverage);

    int32_t coverage = -1;
    EXPECT_EQ(kqCallTraceWriteUncalled("ram:/uncalled.txt", &coverage, nullptr, nullptr, 0, 0x1000), kFailure)
        << "refused while recording";
    kqCallTracePause();
    ASSERT_EQ(kqCallTraceWriteUncalled("ram:/uncalled.txt", &coverage, nullptr, nullptr, 0, 0x1000), kSuccess);
    EXPECT_EQ(readWholeFile("ram:/uncalled.txt"), "gamma\ndelta\n");
    EXPECT_EQ(coverage, 50);
    ASSERT_EQ(kqCallTraceWriteUncalled("ram:/uncalled-some.txt", &coverage, "^[a-g]", "^d", 0, 0x1000), kSuccess);
    EXPECT_EQ(readWholeFile("ram:/uncalled-some.txt"), "gamma\n");
    EXPECT_EQ(coverage, 67);
    ASSERT_EQ(kqCallTraceWriteUncalled("ram:/uncalled-none.txt", &coverage, "(", nullptr, 0, 0x1000), kSuccess);
    EXPECT_EQ(coverage, 0) << "a pattern that does not compile matches nothing";
    ASSERT_EQ(kqCallTraceWriteUncalled("ram:/uncalled-none.txt", &coverage, nullptr, nullptr, 0x200, 0x300), kSuccess);
    EXPECT_EQ(coverage, 0) << "nothing in the size range";
    EXPECT_EQ(kqCallTraceWriteProfile("ram:/profile.xml"), kFailure) << "not the time mode";
    // Recording resumes where it stopped.
    ASSERT_EQ(kqCallTraceStart(), kSuccess);
    kqCallTraceEnter(at(0x1080), 0);
    EXPECT_EQ(Intercept::_eventCount, 3);
}

TEST_F(CallTraceTest, TraceDropsEventsBeyondItsCapacity)
{
    EXPECT_EQ(kqCallTraceStart(), kFailure) << "not set up";
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeTrace, 2, nullptr), kSuccess);
    EXPECT_EQ(Intercept::_maxEventCount, 4);
    ASSERT_EQ(kqCallTraceStart(), kSuccess);
    for (int i = 0; i < 5; ++i)
        (i % 2 ? kqCallTraceExit : kqCallTraceEnter)(at(0x1000 + uintptr_t(i)), at(0x1100));
    EXPECT_EQ(Intercept::_eventCount, 4);
    EXPECT_EQ((*Intercept::_callees)[3], at(0x1003));
    EXPECT_EQ((*Intercept::_callers)[3], at(0x1100));
    kqCallTraceShutdown();
    EXPECT_FALSE(Intercept::_active);
    EXPECT_EQ(Intercept::_calleesStorage, nullptr);
    EXPECT_EQ(kqCallTraceInitialize(Intercept::kModeTrace, 0, nullptr), kFailure);
}

TEST_F(CallTraceTest, TheProfileCreditsEachThreadFromItsOwnPreviousEvent)
{
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeTime, 16, nullptr), kSuccess);
    // Thread 1: alpha calls beta (10 ticks inside). Thread 2 runs gamma meanwhile, its
    // events falling between thread 1's.
    push(0x1040, 0x1010, 100, 1, true);
    push(0x1080, 0x1100, 103, 2, true);
    push(0x1080, 0x1100, 105, 2, false);
    push(0x1040, 0x1010, 110, 1, false);
    ASSERT_EQ(kqCallTraceWriteProfile("ram:/threads.xml"), kSuccess);
    std::string text = readWholeFile("ram:/threads.xml");
    // beta's 10 ticks are its own whatever thread 2 did between.
    EXPECT_NE(text.find("calls=\"1\" excl=\"10\" incl=\"10\" name=\"beta\""), std::string::npos) << text;
    EXPECT_NE(text.find("calls=\"1\" excl=\"2\" incl=\"2\" name=\"gamma\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"alpha\""), std::string::npos) << text;
}

TEST_F(CallTraceTest, RecursionIsCreditedPerFrameButItsEdgeOnce)
{
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeTime, 16, nullptr), kSuccess);
    push(0x1000, 0x1100, 0, 7, true);  // delta calls alpha
    push(0x1000, 0x1010, 5, 7, true);  // alpha calls itself
    push(0x1000, 0x1010, 9, 7, false); // 4 ticks with alpha on the stack twice
    push(0x1000, 0x1100, 10, 7, false);
    // A thread whose first event is an exit starts with the exited function.
    push(0x1080, 0x1100, 20, 8, false);
    EXPECT_EQ(kqCallTraceWriteProfile("ram:/busy.xml"), kSuccess);
    std::string text = readWholeFile("ram:/busy.xml");
    // alpha: 5 + 4 + 1 exclusive; inclusive 5 + 4 x 2 + 1; called from delta and itself.
    EXPECT_NE(text.find("calls=\"2\" excl=\"10\" incl=\"14\" name=\"alpha\""), std::string::npos) << text;
    EXPECT_NE(text.find("<child addr=\"4096\" calls=\"1\" time=\"4\"/>"), std::string::npos)
        << "the edge alpha -> alpha once per event\n" << text;
    EXPECT_NE(text.find("calls=\"1\" excl=\"0\" incl=\"10\" name=\"delta\""), std::string::npos) << text;
    EXPECT_NE(text.find("calls=\"1\" excl=\"0\" incl=\"0\" name=\"gamma\""), std::string::npos) << text;
}

TEST_F(CallTraceTest, ReportsRefuseWithoutEventsOrSymbols)
{
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeTime, 4, nullptr), kSuccess);
    EXPECT_EQ(kqCallTraceWriteProfile("ram:/none.xml"), kFailure) << "no events";
    push(0x1000, 0x1100, 0, 1, true);
    ASSERT_EQ(kqCoreGetRegistry()->setString("Core/@symbolsFileName", "ram:/missing.map"), kSuccess);
    EXPECT_EQ(kqCallTraceWriteProfile("ram:/none.xml"), kFailure) << "no symbols";
    EXPECT_EQ(kqCallTraceWriteProfile(nullptr), kFailure);
    kqCallTraceShutdown();
    EXPECT_EQ(kqCallTraceWriteProfile("ram:/none.xml"), kFailure) << "not set up";
}

TEST_F(CallTraceTest, ACallFromOutsideTheSymbolsComesFromTheSymbolBefore)
{
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeTime, 16, nullptr), kSuccess);
    // Called twice from past delta's end, and once from below alpha's start.
    push(0x1000, 0x5000, 0, 3, true);
    push(0x1000, 0x5000, 4, 3, false);
    push(0x1000, 0x5000, 6, 3, true);
    push(0x1000, 0x5000, 9, 3, false);
    push(0x1040, 0x0800, 10, 3, true);
    push(0x1040, 0x0800, 12, 3, false);
    ASSERT_EQ(kqCallTraceWriteProfile("ram:/outside.xml"), kSuccess);
    std::string text = readWholeFile("ram:/outside.xml");
    EXPECT_NE(text.find("calls=\"2\" excl=\"7\" incl=\"7\" name=\"alpha\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"delta\">\n\t\t<child addr=\"4096\" calls=\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"alpha\">\n\t\t<child addr=\"4160\" calls=\"1\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
}
