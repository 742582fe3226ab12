/*
 * Tests that zqCore shuts down in order and reports misuse: singletons are destroyed in reverse
 * order of first use, a repeated init or quit warns, and quit prints the bytes still allocated.
 * Each test runs inside an SdkScope, whose stop is expected to return 0 at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
// Filled by the destructors below; a test clears it first, as entries from an earlier test would
// remain.
std::vector<std::string> gDestroyed;
struct First
{
    ~First() { gDestroyed.push_back("first"); }
};
struct Second
{
    ~Second() { gDestroyed.push_back("second"); }
};
} // namespace

TEST(Core, SingletonsGoInReverseOrderOfFirstUseAndTheRegistryLast)
{
    SdkScope sdk;
    gDestroyed.clear();
    zqSingleton<First>::getInstance();
    zqSingleton<Second>::getInstance();
    EXPECT_EQ(zqSingleton<First>::getInstance(), zqSingleton<First>::getInstance());
    EXPECT_EQ(zqSingleton<zqSingletonRegistryImpl>::getInstance()->getCount(), 3u);
    EXPECT_EQ(sdk.stop(), 0u);
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"second", "first"}));
    EXPECT_FALSE(zqSingleton<First>::exists());
    EXPECT_FALSE(zqSingleton<zqSingletonRegistryImpl>::exists());
}

TEST(Core, InitAndQuitTwiceWarnOnceEach)
{
    SdkScope sdk;
    gDestroyed.clear();
    zqSingleton<First>::getInstance();
    // The scope has already called init, so this second call is the one that warns.
    zqCore::init(1);
    EXPECT_EQ(sdk.log.count("init() has been called twice without an intermediate quit()"), 1u);
    zqCore::quit();
    zqCore::quit();
    EXPECT_EQ(sdk.log.count("quit() has been called twice without an intermediate init()"), 1u);
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"first"}));
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Core, QuitWithBytesOutstandingPrintsTheBanner)
{
    SdkScope sdk;
    ASSERT_EQ(sdk.bytesBefore, 0u) << "the test expects a process without earlier leaks";
    // 50 + 30 + 20 gives the 100 bytes in 3 allocations expected in the report.
    void* blocks[3] = {zqMemory::allocate(50), zqMemory::allocate(30), zqMemory::allocate(20)};
    testing::internal::CaptureStderr();
    zqCore::quit();
    const std::string report = testing::internal::GetCapturedStderr();
    const std::string stars(44, '*');
    EXPECT_EQ(report, stars + "\n*      HALVORIK MEMORY LEAKS DETECTED      *\n" + stars + "\n" +
                          "100 Bytes leaked in 3 allocation(s)\n" + stars + "\n");
    EXPECT_EQ(zqMemory::allocate(1), nullptr); // hooks are empty after quit
    // With the hooks gone, the blocks go straight back to zqMallocMemory, before stop is expected
    // to return 0.
    for (void* b : blocks)
        zqMallocMemory::deallocate(b);
    EXPECT_EQ(sdk.stop(), 0u);
}
