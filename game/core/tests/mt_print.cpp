#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "game/data/TextData.h"

using Vyx::Game::Data::PrintHandler;

TEST(PrintHandlerThreads, FormattingOnTwoThreadsKeepsEachText)
{
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i)
            {
                std::string want = "thread " + std::to_string(t) + " line " + std::to_string(i);
                if (PrintHandler::formatMessage("thread %d line %d", t, i) != want)
                    ++wrong[size_t(t)];
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}
