// The first thread manager and memory-handle context may be made by any thread: before the
// Core starts, or by the Core's start-up while it holds class registration's lock. Both
// orders take the locks in one order, so a thread making either while another starts the
// Core never waits on it in a cycle (the thread sanitizer checks the order).
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqThreadManager.h"

namespace Vyx::Core
{
namespace
{

TEST(CoreStartUpLocks, ManagerAndHandleContextMadeBeforeAndByTheCoresStartUp)
{
    // Made outside any Core, on a thread of their own: their creation registers their classes.
    std::thread first(
        []
        {
            EXPECT_EQ(kqThreadManager::startUp(), kSuccess);
            EXPECT_NE(kqMemoryHandleContext::get(), nullptr);
        });
    first.join();
    ASSERT_NE(kqGetThreadManager(), nullptr);
    kqMemoryHandleContext::destroy();
    kqThreadManager::shutDown();

    // Made again by the Core's start-up, under registration's lock.
    kqCoreRegister(kqCoreHeaderVersion);
    EXPECT_NE(kqGetThreadManager(), nullptr);
    std::thread user([] { EXPECT_NE(kqMemoryHandleContext::get(), nullptr); });
    user.join();
    kqCoreUnregister();
}

} // namespace
} // namespace Vyx::Core
