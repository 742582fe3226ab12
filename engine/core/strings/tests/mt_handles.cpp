#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "support_handle_objects.h"

using namespace Vyx::Core;
using VyxTest::HandleObject;

// Unbinding A destroys it, and its destruction drops the last outside reference of B,
// whose release unbinds B through the same thread-safe manager.
TEST(HandleManagerMT, UnbindReleasingAnObjectThatUnbindsAnother)
{
    kqObjectHandleManager manager;
    ASSERT_EQ(manager.setThreadSafe(true), kSuccess);
    bool destroyedA = false, destroyedB = false;
    auto* b = new HandleObject;
    b->onHeap = true;
    b->onDestroy = [&] { destroyedB = true; };
    auto* a = new HandleObject;
    a->onHeap = true;
    a->onDestroy = [&, b]
    {
        destroyedA = true;
        b->release();
    };
    b->addRef(); // A holds B
    kqHandle hb, ha;
    hb.setObject(b);
    ha.setObject(a);
    b->release();
    EXPECT_FALSE(destroyedB);
    a->release();
    EXPECT_TRUE(destroyedA);
    EXPECT_TRUE(destroyedB);
    EXPECT_EQ(manager.getBoundObjectCount(), 0);
}

TEST(HandleManagerMT, ThreadsShareNamesAndRecords)
{
    kqObjectHandleManager manager(16);
    ASSERT_EQ(manager.setThreadSafe(true), kSuccess);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&manager, t]
            {
                for (int i = 0; i < 400; ++i)
                {
                    std::string text = "mt.name" + std::to_string((i + t) % 24);
                    kqHandle h = manager.getHandle(text.c_str());
                    ASSERT_FALSE(h.isNull());
                    kqHandle copy = h;
                    ASSERT_EQ(copy.getKey(), h.getKey());
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(manager._handleTable->getCount(), 0);
    EXPECT_EQ(manager._handlePool->getAllocatedCount(), 0u);
}
