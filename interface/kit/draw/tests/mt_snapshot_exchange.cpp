// Snapshots handed from a publishing thread to a drawing one: the reader always sees a whole
// list, never an older one after a newer, and the last one published in the end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "interface/kit/draw/SnapshotExchange.h"

using namespace Vyx::Kit;

TEST(KitSnapshotExchange, TheDrawingThreadTakesWholeListsNewestFirst)
{
    SnapshotExchange exchange;
    EXPECT_EQ(exchange.take(), nullptr);
    constexpr int kPasses = 2000;
    std::atomic<bool> done{false};
    std::thread drawer(
        [&]
        {
            uint64_t last = 0;
            while (!done.load())
            {
                uint64_t number = 0;
                std::shared_ptr<const DisplayList> list = exchange.take(&number);
                ASSERT_GE(number, last);
                last = number;
                if (list)
                {
                    // Pass n's list holds n fills, each as wide as n.
                    ASSERT_EQ(list->size(), size_t(number));
                    for (const DrawCommand& c : list->commands())
                        ASSERT_EQ(c.rect.size.width, float(number));
                }
            }
        });
    for (int n = 1; n <= kPasses; ++n)
    {
        auto list = std::make_shared<DisplayList>();
        for (int i = 0; i < n; ++i)
            list->fillRect({0, 0, float(n), 1}, Colour::white());
        exchange.publish(std::move(list));
    }
    done = true;
    drawer.join();
    uint64_t number = 0;
    EXPECT_EQ(exchange.take(&number)->size(), size_t(kPasses));
    EXPECT_EQ(number, uint64_t(kPasses));
}
