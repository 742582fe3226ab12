// Getters asked first by several threads at once publish one enumeration.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

using namespace Vyx;

namespace
{

TEST(GfxEnumsThreads, FirstCallsAtOnceMakeOneEnumeration)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    int32_t count = 0;
    const Core::kqMetaEnumGetter* order = Gfx::kqGetGfxEnumOrder(&count);
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round)
    {
        // The release must come before the count is taken, so that before leaves out the graphics
        // enumerations of the previous round.
        Core::kqReleaseMetaEnums(); // every getter's next call is a first call again
        const int32_t before = Core::kqGetMetaEnumCount();
        std::atomic<int> waiting{kThreads};
        std::vector<std::vector<Core::kqMetaEnum*>> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    waiting.fetch_sub(1);
                    // Threads spin here until the last one has counted itself down, which makes
                    // their first getter calls overlap as closely as possible.
                    while (waiting.load() > 0)
                    {
                    }
                    // Each thread starts 7 places further on, thread 1 at place 7 and thread 2 at
                    // 14, and wraps round, so both equal and different getters meet.
                    for (int32_t i = 0; i < count; ++i)
                        seen[t].push_back(order[(i + t * 7) % count]());
                });
        for (std::thread& thread : threads)
            thread.join();
        // A getter that created its enumeration twice would push the count above before + count.
        ASSERT_EQ(Core::kqGetMetaEnumCount(), before + count) << "round " << round;
        for (int t = 0; t < kThreads; ++t)
            for (int32_t i = 0; i < count; ++i)
                EXPECT_EQ(seen[t][i], order[(i + t * 7) % count]()) << "round " << round;
    }
    Core::kqCoreUnregister();
}

} // namespace
