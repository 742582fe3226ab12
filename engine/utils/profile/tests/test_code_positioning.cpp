// Chains from calls: the heaviest edges join first, self-calls and callers that are never
// callees add nothing, names are written one a line, and nothing is written without calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/utils/profile/kqProfileGuidedCodePositioning.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace
{

void put(const char* path, const std::string& text)
{
    kqFile file;
    ASSERT_EQ(file.open(path, kqFile::kModeWriteText), kSuccess);
    file.write(text.data(), int64_t(text.size()));
}

std::string get(const char* path)
{
    kqFile file;
    if (file.open(path, kqFile::kModeReadText) != kSuccess)
        return "<none>";
    std::string text(size_t(file.getSize()), '\0');
    file.read(text.data(), int64_t(text.size()));
    return text;
}

// f at 0x1000, g at 0x1100, h at 0x1200, k at 0x1300 (each 0x100 long).
const char* const kMap = "# Symbols:\n"
                         "# Address\tSize    \tFile  Name\n"
                         "0x00001000\t0x00000100\t[  1] f\n"
                         "0x00001100\t0x00000100\t[  1] g\n"
                         "0x00001200\t0x00000100\t[  1] h\n"
                         "0x00001300\t0x00000100\t[  1] k\n";

class CodePositioning : public ::testing::Test
{
protected:
    void SetUp() override { put("ram:/program.map", kMap); }
    void TearDown() override { kqFileContext::destroyInstance(); }
    std::string order(const std::vector<std::pair<uint64_t, uint64_t>>& calls)
    {
        std::vector<uint64_t> callees, callers;
        for (auto [callee, caller] : calls)
            callees.push_back(callee), callers.push_back(caller);
        kqProfileGuidedCodePositioning* p = kqProfileGuidedCodePositioning::instantiateFromPool(nullptr);
        p->_uniqueFunctionCapacity = 16;
        kqResult r = p->generateOrderFromCalls(callees.data(), callers.data(), int32_t(callees.size()),
                                              "ram:/program.map", "ram:/order.txt");
        p->release();
        return r == kSuccess ? get("ram:/order.txt") : "<failed>";
    }
};

} // namespace

TEST_F(CodePositioning, TheHeaviestEdgesJoinFirst)
{
    // f is called first (from outside the map), f calls g three times, g calls h once.
    EXPECT_EQ(order({{0x1000, 0x9000}, {0x1100, 0x1010}, {0x1100, 0x1020}, {0x1100, 0x1030}, {0x1200, 0x1150}}),
              "f\ng\nh\n");
}

TEST_F(CodePositioning, SelfCallsAndCallersThatAreNeverCalleesAddNothing)
{
    // h calls itself; k calls g but is never called: k has no node and its name is not written.
    EXPECT_EQ(order({{0x1100, 0x9000}, {0x1200, 0x1250}, {0x1100, 0x1310}}), "g\nh\n");
}

TEST_F(CodePositioning, NothingRecordedOrNotSetUpWritesNothing)
{
    put("ram:/order.txt", "old");
    kqProfileGuidedCodePositioning* p = kqProfileGuidedCodePositioning::instantiateFromPool(nullptr);
    EXPECT_EQ(p->generateOrder("ram:/program.map", "ram:/order.txt"), kFailure) << "never set up";
    EXPECT_EQ(p->beginProfiling(), kFailure);
    EXPECT_EQ(p->endProfiling(), kFailure);
    ASSERT_EQ(p->initialize(64, 8), kSuccess);
    EXPECT_EQ(p->initialize(64, 8), kFailure) << "set up once";
    EXPECT_EQ(p->beginProfiling(), kSuccess);
    EXPECT_EQ(p->beginProfiling(), kFailure) << "already recording";
    EXPECT_EQ(p->generateOrder("ram:/program.map", "ram:/order.txt"), kFailure) << "nothing recorded";
    EXPECT_EQ(get("ram:/order.txt"), "old");
    p->release(); // shuts the profiler down
    EXPECT_EQ(order({}), "<failed>");
    uint64_t one = 0x1000;
    kqProfileGuidedCodePositioning* q = kqProfileGuidedCodePositioning::instantiateFromPool(nullptr);
    q->_uniqueFunctionCapacity = 4;
    EXPECT_EQ(q->generateOrderFromCalls(&one, &one, 1, "ram:/missing.map", "ram:/order.txt"), kFailure);
    q->release();
}
