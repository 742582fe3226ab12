// The main menu's hand-off of the game thread's notifications: the connection and inbox
// notifications are posted on another thread, the menu's work runs on the main thread while
// the poster waits, and a menu taken down while a poster is delivering neither deadlocks nor
// handles anything afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "interface/kit/control/Button.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/frontend/tests/support_frontend.h"
#include "interface/shell/widgets/CommonViews.h"

using namespace Vyx;
using namespace Vyx::Shell;
using namespace Vyx::Shell::Test;

namespace {

// The menu as the root over a connection flag and an inbox the "game" thread changes; every
// service the menu asks notes whether it was asked on the main thread.
struct MenuOverGame : FrontEndStage
{
    std::atomic<bool> connected{false};
    std::atomic<int> subjects{0}; // that many entries "Subject N"
    std::atomic<int> offMainAsks{0}, updates{0};
    const std::thread::id mainThread = std::this_thread::get_id();
    std::shared_ptr<MainMenuViewController> menu = std::make_shared<MainMenuViewController>();

    void ask()
    {
        if (std::this_thread::get_id() != mainThread)
            ++offMainAsks;
    }

    MenuOverGame()
    {
        registerCommonViewClasses();
        Kit::ClassRegistry::shared().registerController<MainMenuViewController>("MainMenuViewController");
        MainMenuServices& s = mainMenu();
        s.online = s.connected = [this] {
            ask();
            return connected.load();
        };
        s.connectionPhase = [this] {
            ask();
            return 0;
        };
        s.inboxPopulated = [this] {
            ask();
            return subjects.load() > 0;
        };
        s.inboxCount = [this] {
            ask();
            return subjects.load();
        };
        s.inboxSubject = [this](int32_t i) -> std::optional<std::string> {
            ask();
            if (i < 0 || i >= subjects.load())
                return std::nullopt;
            return "Subject " + std::to_string(i);
        };
        s.storePopulated = [this] {
            ask();
            ++updates; // once per store-button update
            return false;
        };
        s.startRun = [] { return 2; };
        s.counter = [](const std::string&) { return 2; };
        s.memoryLow = [] { return false; };
        s.random = [] { return 0u; };
        s.launchURL = [] { return std::string(); };
        s.showOkPopUp = [](const std::string&, std::function<void()>) {};
        s.showYesNoPopUp = [](const std::string&, std::function<void()>, std::function<void()>) {};
        menu->setNibName("MainMenu");
        navigation->setViewControllers({menu}, false);
        passSeconds(1.0);
    }
    ~MenuOverGame()
    {
        takeDownScreens();
        resetMainMenu();
    }
    std::string feedText() const { return menu->feedLabel()->titleForState(Kit::kStateNormal); }
};

void post(const char* name) { Kit::NotificationCentre::defaultCentre().post(name); }

} // namespace

// Step by step: the game thread changes the connection or the inbox, posts, and goes on only
// once the menu has updated on the main thread; the main thread then sees the result.
TEST(MainMenuHandOff, EachNotificationIsHandledOnTheMainThreadWhileThePosterWaits)
{
    MenuOverGame stage;
    ASSERT_NE(stage.menu->feedLabel(), nullptr);
    EXPECT_EQ(stage.feedText(), "News: offline");
    std::atomic<int> go{0}, done{0};
    std::thread game([&] {
        auto step = [&](int n, const std::function<void()>& change, const char* name) {
            while (go.load() < n)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            change();
            post(name); // returns once the menu's work ran
            done.store(n);
        };
        step(1, [&] { stage.connected = true; }, "OrbweaveConnected");
        step(2, [&] { stage.subjects = 3; }, "refreshInboxDisplay");
        step(3, [&] { stage.connected = false; }, "OrbweaveDisconnected");
        step(4, [] {}, "SomethingElse"); // ignored: handled at once, nothing changes
    });
    struct Expect
    {
        std::string feed;
        bool scrolling;
        size_t items; // ticker buttons and dividers
    } expected[] = {{"News: connecting...", false, 0}, {"News: connecting...", true, 5},
                    {"News: offline", false, 0}, {"News: offline", false, 0}};
    for (int n = 1; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        go.store(n);
        ASSERT_TRUE(stage.passUntil([&] { return done.load() == n; })) << "the poster never came back";
        const Expect& e = expected[n - 1];
        EXPECT_EQ(stage.feedText(), e.feed);
        EXPECT_EQ(stage.menu->isScrollingMessages(), e.scrolling);
        EXPECT_EQ(stage.menu->feedObjects().size(), e.items);
        EXPECT_EQ(stage.menu->feedLabel()->isHidden(), e.scrolling);
    }
    game.join();
    EXPECT_EQ(stage.offMainAsks.load(), 0) << "the menu asked its services off the main thread";
}

// The game thread posts without pause while the main thread runs the menu, then takes it
// down: every post comes back, and once the menu is gone nothing more is handled.
TEST(MainMenuHandOff, AMenuTakenDownWhileTheGamePostsNeitherBlocksNorHandlesMore)
{
    MenuOverGame stage;
    std::atomic<bool> stop{false}, ended{false};
    std::atomic<int> posts{0};
    std::thread game([&] {
        const char* names[] = {"OrbweaveConnected", "OrbweaveConnecting", "StoreManagerPopulated",
                               "OrbweaveDisconnected", "OrbweaveOffline", "OrbweaveOnline"};
        for (int i = 0; !stop.load(); ++i)
        {
            stage.connected = (i % 2) == 0;
            post(names[i % 6]);
            ++posts;
        }
        ended = true;
    });
    ASSERT_TRUE(stage.passUntil([&] { return posts.load() >= 200; }));
    // Down while a post may be delivering: the removal runs the work the poster waits for.
    stage.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
    stage.passes(2);
    const int handled = stage.updates.load();
    const int before = posts.load();
    ASSERT_TRUE(stage.passUntil([&] { return posts.load() >= before + 200; })) << "a post blocked after the menu left";
    stop = true;
    EXPECT_TRUE(stage.passUntil([&] { return ended.load(); }));
    game.join();
    EXPECT_GT(handled, 0);
    EXPECT_EQ(stage.updates.load(), handled) << "the menu handled notifications after it left";
    EXPECT_EQ(stage.offMainAsks.load(), 0);
}
