#pragma once
// The vxg test fixture: skips without a surfaceless display, and records vxg's reports and
// notes (from any thread) for the test to look at.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/vxg.h"

namespace vxg::test
{

inline std::mutex gReportsLock;
inline std::vector<std::string> gReports;
inline std::vector<std::string> gNotes;

inline void record(const char* text)
{
    std::lock_guard<std::mutex> hold(gReportsLock);
    gReports.emplace_back(text);
}
inline void recordNote(const char* text)
{
    std::lock_guard<std::mutex> hold(gReportsLock);
    gNotes.emplace_back(text);
}

// The context's destruction succeeds, and nothing was reported since the set-up.
inline void expectDestroyedWithoutReports(vxg::Context* c)
{
    EXPECT_EQ(vxg::contextDestroy(c), vxg::kOk);
    std::lock_guard<std::mutex> hold(gReportsLock);
    EXPECT_TRUE(gReports.empty()) << gReports.front();
}

class VxgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!vxg::displayAvailable())
            GTEST_SKIP() << "no surfaceless EGL display here";
        vxg::setReportFunction(&record);
        vxg::setNoteFunction(&recordNote);
        gReports.clear();
        gNotes.clear();
    }
    void TearDown() override
    {
        vxg::setReportFunction(nullptr);
        vxg::setNoteFunction(nullptr);
    }
};

} // namespace vxg::test
