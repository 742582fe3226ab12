// The store as the shell runs it, over its run loop and the delegate's pop-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/files/kqPathSeam.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/save/ShellSaveStore.h"
#include "support_save_fixture.h"

using namespace Vyx::Shell;
using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;
namespace Core = Vyx::Core;
namespace Kit = Vyx::Kit;

// A store that cannot be opened waits 0.5 s between tries on the run loop; a store that goes
// first takes its waiting try with it (the run loop would have called into the freed store).
TEST(ShellSaveStore, AStoreThatGoesTakesItsPendingRetryWithIt)
{
    const std::string dir = makeTempDir();
    mkdir((dir + "/Documents").c_str(), 0700);
    mkdir((dir + "/Documents/" + kStoreName).c_str(), 0700); // a folder in its place
    Core::kqSetFileAppFolder(dir.c_str());
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    {
        AppDelegate::Hooks hooks;
        hooks.post = [](const Vyx::Game::ObjectMessage&) {};
        hooks.block = [](int32_t) {};
        AppDelegate delegate(loop, hooks);
        const size_t before = loop.liveTimers();
        {
            ShellSaveStore store(loop, delegate, [](bool) {});
            store.load();
            EXPECT_TRUE(store.isLoading());
            EXPECT_EQ(store.failCount(), 1);
            EXPECT_GT(loop.liveTimers(), before); // the next try waits
        }
        EXPECT_EQ(loop.liveTimers(), before);
        loop.clock().advance(1.0);
        loop.runPass();
    }
    Core::kqSetFileAppFolder(nullptr);
    removeTree(dir);
}
