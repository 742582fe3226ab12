// Built with function instrumentation: the profiler records this program's own functions
// and names them from the program's symbol map.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/diagnostics/kqCallTrace.h"
#include "engine/core/diagnostics/tests/support_diagnostics.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Test;
using Intercept = kqFunctionCallIntercept;

// Volatile, so the writes count as side effects and the calls that make them cannot be dropped as
// useless.
volatile int gSink = 0;

// Inlining would remove the separate call that the profile test counts.
__attribute__((noinline)) void traceInner(int x)
{
    gSink = gSink + x;
}

__attribute__((noinline)) void traceOuter()
{
    traceInner(1);
    traceInner(2);
}

// Shares the "trace" prefix with the two functions above but is called by neither test, which
// makes it the one expected entry in the uncalled list.
__attribute__((noinline)) void traceNeverCalled()
{
    gSink = 0;
}

namespace
{

class InstrumentedTest : public ::testing::Test
{
protected:
    // The map is copied to the ram: path and the registry pointed at it before a test starts the
    // profiler. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        std::ifstream in(VYX_INSTRUMENTED_MAP, std::ios::binary);
        std::stringstream map;
        map << in.rdbuf();
        ASSERT_FALSE(map.str().empty()) << "the program's symbol map";
        ASSERT_TRUE(writeWholeFile("ram:/program.map", map.str()));
        ASSERT_EQ(kqCoreGetRegistry()->setString("Core/@symbolsFileName", "ram:/program.map"), kSuccess);
    }
    void TearDown() override
    {
        // Runs after a failed test too, so the next test can initialise the profiler in its own
        // mode.
        kqCallTraceShutdown();
        kqCoreGetRegistry()->setString("Core/@symbolsFileName", "");
    }
};

} // namespace

TEST_F(InstrumentedTest, TheCoverageListNamesWhatNeverRan)
{
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeCoverage, 4096, nullptr), kSuccess);
    ASSERT_EQ(kqCallTraceStart(), kSuccess);
    traceOuter();
    kqCallTracePause();
    // A lower bound, because other instrumented functions may be recorded besides traceOuter and
    // traceInner.
    EXPECT_GE(Intercept::_eventCount, 2);
    int32_t coverage = -1;
    ASSERT_EQ(kqCallTraceWriteUncalled("ram:/uncalled.txt", &coverage, "^trace", nullptr, 0, 1u << 20), kSuccess);
    EXPECT_EQ(readWholeFile("ram:/uncalled.txt"), "traceNeverCalled()\n");
    // The filter "^trace" leaves three functions, one of them uncalled: 100 / 3 is 33 in whole
    // numbers, so the coverage is 67.
    EXPECT_EQ(coverage, 100 - 100 / 3);
}

TEST_F(InstrumentedTest, TheProfileNamesTheCallTree)
{
    ASSERT_EQ(kqCallTraceInitialize(Intercept::kModeTime, 4096, nullptr), kSuccess);
    ASSERT_EQ(kqCallTraceStart(), kSuccess);
    traceOuter();
    kqCallTracePause();
    ASSERT_EQ(kqCallTraceWriteProfile("ram:/calls.xml"), kSuccess);
    std::string text = readWholeFile("ram:/calls.xml");
    EXPECT_NE(text.find("calls=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"traceOuter()\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"traceInner(int)\""), std::string::npos) << text;
    // traceOuter's edge to traceInner carries both calls.
    size_t outer = text.find("name=\"traceOuter()\"");
    // The search for the two calls starts at this position, so a match earlier in the text cannot
    // satisfy it.
    ASSERT_NE(outer, std::string::npos);
    EXPECT_NE(text.find("calls=\"2\" time=", outer), std::string::npos) << text;
}
