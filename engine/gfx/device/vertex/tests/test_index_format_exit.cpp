// The shared index formats at process exit: a program that starts the Core, has it stopped by
// an exit handler and only then makes the formats (as the benchmark programs do) lets go of
// them in the Core's shut-down and exits cleanly.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"

namespace Vyx::Gfx::Test
{

namespace
{

// Runs in a fresh process: the index-format bookkeeping is first touched after the exit
// handler is in place, so anything it keeps in a static ends before the Core's shut-down.
[[noreturn]] void startStopTheWayABenchmarkDoes(bool releaseEarly)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    std::atexit(Core::kqCoreUnregister);
    kqGfxRegister(); // the class hook makes every shared format
    if (!kqIndexFormat::find("i16_zorva"))
        std::exit(3);
    if (releaseEarly)
    {
        // Let go by hand, then made again: still one release each at the shut-down.
        kqIndexFormat::releaseAll();
        if (kqIndexFormat::find("i16_zorva") || kqIndexFormat::createAll() != Core::kSuccess)
            std::exit(4);
    }
    std::exit(0);
}

} // namespace

TEST(IndexFormatExit, TheCoreStoppedAtExitReleasesTheFormatsOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startStopTheWayABenchmarkDoes(false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(startStopTheWayABenchmarkDoes(true), ::testing::ExitedWithCode(0), "");
}

} // namespace Vyx::Gfx::Test
