/*
 * Runs the float slerp on three threads while the main thread keeps rewriting its cut-over, then
 * checks that the default reads back.
 */
#include "engine/math/quaternion/kqQuaternion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Vyx::Math;

// The setting reader writes the cut-over while animation threads slerp.
TEST(SlerpThresholdConcurrency, WrittenWhileRead)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            // 1 - dot is about 0.0835, above both values written below, so each call loads the
            // setting and then runs the series.
            const kqQuaternionf q0{0, 0, 0, 1}, q1{0, 0, 0.4f, 0.9165151f};
            kqQuaternionf r;
            while (!stop.load())
                r.slerp(0.5f, q0, q1);
        });
    for (int i = 0; i < 20000; ++i)
        kqQuaternionf::setSlerpThreshold(i % 2 ? 0.02f : 0.08f);
    stop = true;
    for (auto& t : readers)
        t.join();
    // The cut-over is process-wide, so it is put back for later tests.
    kqQuaternionf::setSlerpThreshold(kqDefaultSlerpThreshold);
    EXPECT_EQ(kqQuaternionf::getSlerpThreshold(), 0.08f);
}
