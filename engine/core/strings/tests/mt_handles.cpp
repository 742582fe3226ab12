/*
 * Checks that a thread-safe handle manager survives nested release on one thread and shared use
 * from several, and that names and bindings made on the way are gone at the end. The first two
 * tests switch a manager of their own to thread-safe before use, while the third takes the one the
 * running Core provides. Worker threads keep their handles local to one loop round, so the table
 * counts are read only after every thread is joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "support_handle_objects.h"

using namespace Vyx::Core;
using VyxTest::HandleObject;

// Unbinding A destroys it, and its destruction drops the last outside reference of B,
// whose release unbinds B through the same thread-safe manager.
TEST(HandleManagerMT, UnbindReleasingAnObjectThatUnbindsAnother)
{
    kqObjectHandleManager manager;
    ASSERT_EQ(manager.setThreadSafe(true), kSuccess);
    // Declared ahead of the objects because the destroy callbacks write to these flags through
    // references.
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
    // Gives up the creating reference; the one taken for A keeps B alive, so its flag must still
    // be false.
    b->release();
    EXPECT_FALSE(destroyedB);
    // The callback of A runs inside this call and releases B there, so B's destruction is nested
    // in A's on the same thread.
    a->release();
    EXPECT_TRUE(destroyedA);
    EXPECT_TRUE(destroyedB);
    EXPECT_EQ(manager.getBoundObjectCount(), 0);
}

// Threads walk the same 24 names one step apart, so they meet on a name at different rounds:
// thread 0 at i = 5 and thread 3 at i = 2 both ask for mt.name5.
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
                    // A failed assertion here returns from the lambda only, ending this thread's
                    // loop while the others go on.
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

// The manager the Core starts is the one every thread reaches (file reads resolving handle
// fields among them): finding, creating, retiring and binding from several threads at once.
TEST(HandleManagerMT, TheCoresManagerServesThreadsAtOnce)
{
    // The destructor unregisters the Core even when a failed assertion leaves the test early.
    struct CoreRun
    {
        CoreRun() { kqCoreRegister(kqCoreHeaderVersion); }
        ~CoreRun() { kqCoreUnregister(); }
    } core;
    kqObjectHandleManager* manager = kqObjectHandleManager::getCurrent();
    ASSERT_NE(manager, nullptr);
    const kqHandleServices* services = kqGetHandleServices();
    ASSERT_NE(services, nullptr);
    // The Core's manager may already hold entries, so the end of the test compares with these
    // counts and not with zero.
    const int32_t namesBefore = manager->_handleTable->getCount();
    const int32_t boundBefore = manager->getBoundObjectCount();
    constexpr int kThreads = 4;
    // Each thread writes its own element only, so the tallies need no lock and are read after the
    // joins.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [manager, services, t, &wrong]
            {
                HandleObject object; // bound and unbound by this thread alone
                for (int i = 0; i < 300; ++i)
                {
                    // 7 and 19 share no factor, so any 19 consecutive rounds visit each name once.
                    std::string text = "shared.name" + std::to_string((i * 7 + t) % 19);
                    kqHandle h = manager->getHandle(text.c_str());
                    kqHandle again(h.getHandleName());
                    kqHandle found = manager->lookupHandle(h.getHandleName());
                    // A handle field read from a file comes through the handle services.
                    int32_t consumed = 0;
                    void* field = services->fromText(text.c_str(), &consumed);
                    if (h.isNull() || again.getData() != h.getData() || found.getData() != h.getData() ||
                        field != h.getData() || consumed != int32_t(text.size()))
                        ++wrong[size_t(t)];
                    // The service hands back a raw pointer with no handle object to release it, so
                    // this is done by hand.
                    if (field)
                        services->release(field);
                    if (i % 10 == 0)
                    {
                        kqHandle own;
                        own.setObject(&object);
                        if (own.getObject() != &object || manager->getHandleForObject(&object).getData() != own.getData())
                            ++wrong[size_t(t)];
                        // Unbinding in the same round lets the object be bound afresh ten rounds
                        // later and brings the bound count back to its starting value.
                        manager->unbindObject(&object);
                    }
                }
            });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(manager->_handleTable->getCount(), namesBefore);
    EXPECT_EQ(manager->getBoundObjectCount(), boundBefore);
}
