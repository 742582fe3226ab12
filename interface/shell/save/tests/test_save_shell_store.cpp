// The store as the shell runs it, over its run loop and the delegate's pop-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameServices.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/save/ShellSaveStore.h"
#include "support_save_fixture.h"

using namespace Vyx::Shell;
using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;
namespace Core = Vyx::Core;
namespace Kit = Vyx::Kit;

namespace {

struct RecordingCentre : Vyx::Game::NotificationCentre
{
    std::vector<std::string> events;
    void post(const std::string& name, const std::string& key, const std::string& value) override
    {
        if (name == "gameNotifyXcode" && key == "VQgame_message")
            events.push_back(value);
    }
};

} // namespace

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

// The avatar's game messages go out on the game's channel ("gameNotifyXcode"), as the avatar
// system posts them: the store's own "AvatarCompletelyLoaded" of an outfit of no pieces too
// (the purchase flow waits for it before its saved data count as reloaded).
TEST(ShellSaveStore, TheAvatarsGameMessagesGoOutOnTheGamesChannel)
{
    const std::string dir = makeTempDir();
    Core::kqSetFileAppFolder(dir.c_str());
    RecordingCentre centre;
    Vyx::Game::NotificationCentre* saved = Vyx::Game::gameServices().notifications;
    Vyx::Game::gameServices().notifications = &centre;
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    {
        AppDelegate::Hooks hooks;
        hooks.post = [](const Vyx::Game::ObjectMessage&) {};
        hooks.block = [](int32_t) {};
        AppDelegate delegate(loop, hooks);
        bool blocked = true;
        ShellSaveStore store(loop, delegate, [&blocked](bool on) { blocked = on; });
        store.load(); // a first start: the defaults, then set gender Female
        for (int i = 0; i < 5; ++i)
            loop.runPass();
        EXPECT_FALSE(blocked);
        EXPECT_EQ(centre.events,
                  (std::vector<std::string>{"UpdateDisableCreateDefaultAvatar", "GenderSelected", "AvatarCompletelyLoaded"}));
    }
    Vyx::Game::gameServices().notifications = saved;
    Core::kqSetFileAppFolder(nullptr);
    removeTree(dir);
}

// The photo booth's shot is the interface's currentAvatarShot: the avatar save writes it into
// the avatar settings and the next store's load hands it back.
TEST(ShellSaveStore, TheBoothsShotGoesOutWithTheAvatarAndComesBackOnLoad)
{
    const std::string dir = makeTempDir();
    Core::kqSetFileAppFolder(dir.c_str());
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    {
        AppDelegate::Hooks hooks;
        hooks.post = [](const Vyx::Game::ObjectMessage&) {};
        hooks.block = [](int32_t) {};
        AppDelegate delegate(loop, hooks);
        {
            ShellSaveStore store(loop, delegate, [](bool) {});
            store.load();
            for (int i = 0; i < 5; ++i)
                loop.runPass();
            currentAvatarShot = {2, 1, 1, 40, 300};
            store.saveAvatarData();
            EXPECT_EQ(store.records().shotHeadY, 300);
        }
        currentAvatarShot = {0, 0, 0, 33, 33};
        ShellSaveStore again(loop, delegate, [](bool) {});
        again.load();
        for (int i = 0; i < 5; ++i)
            loop.runPass();
        EXPECT_EQ(currentAvatarShot, (Vyx::Game::Data::AvatarShot{2, 1, 1, 40, 300}));
    }
    currentAvatarShot = {0, 0, 0, 33, 33};
    Core::kqSetFileAppFolder(nullptr);
    removeTree(dir);
}
