// The task results the VELT and account screens act on come on the game thread: each handler
// runs on the main thread while the poster waits (the finished task is read before the poster
// goes on), and a result for another task is dropped on the posting thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/online/OrbweaveTask.h"
#include "interface/kit/view/Label.h"
#include "interface/online/community/AccountNamePromptViewController.h"
#include "interface/online/community/VELTAccountViewController.h"
#include "interface/online/tests/support_account_world.h"

namespace Vyx::Online {
namespace {

struct FinishedTask : Game::OrbweaveTask
{
    explicit FinishedTask(int32_t error) { mError = error; }
    void update() override {}
    int start() override { return 1; }
};

struct Threaded : ::testing::Test, Test::AccountWorld
{
    // Posts from another thread and serves the main queue until the post returned.
    void postFromGameThread(const std::string& name, uint32_t task, int32_t error)
    {
        std::atomic<bool> posted{false};
        std::thread game([&] {
            FinishedTask done(error);
            Kit::UserInfo info{{"taskId", int64_t(task)}, {"taskPointer", static_cast<void*>(&done)}};
            Kit::NotificationCentre::defaultCentre().post(name, nullptr, info);
            posted = true;
        });
        while (!posted)
            passes(1);
        game.join();
        passes(2);
    }
};

TEST_F(Threaded, TheCreatedAccountIsHandledOnTheMainThreadWhileThePosterWaits)
{
    auto screen = show(std::make_shared<AccountNamePromptViewController>(), AccountNamePromptViewController::kNib);
    nextTask = 21;
    screen->primaryTextField()->setText("NewPlayer");
    screen->createOrbweaveAccountWithName("NewPlayer");
    postFromGameThread("OrbweaveCreateAccountTaskDone", 22, 700);
    EXPECT_FALSE(account.mValidAccount);
    postFromGameThread("OrbweaveCreateAccountTaskDone", 21, 700);
    EXPECT_TRUE(account.mValidAccount);
    EXPECT_EQ(saves, 1);
    passSeconds(1);
    ASSERT_NE(screen->messageLabel(), nullptr);
    EXPECT_EQ(screen->messageLabel()->text(), Shell::localizedString(AccountNamePromptViewController::kCreatedText));
}

TEST_F(Threaded, TheVELTDoneIsHandledOnTheMainThread)
{
    account.setAccountName("PlayerOne");
    auto screen = show(std::make_shared<VELTAccountViewController>(), "VELTAccount");
    nextTask = 5;
    press("veltRegisterClicked:");
    type(screen->primaryTextField(), "player@example.com");
    press("doneButtonClicked:");
    for (auto [f, t] : {std::pair{screen->monthTextField(), "3"}, {screen->dayTextField(), "7"}, {screen->yearTextField(), "1990"}})
    {
        f->setText(t);
        endEditing(f);
    }
    press("doneButtonClicked:");
    type(screen->primaryTextField(), "password1");
    type(screen->secondaryTextField(), "password1");
    press("doneButtonClicked:");
    ASSERT_EQ(screen->currentTask(), 5u);
    postFromGameThread(VELTAccountViewController::kTaskDone, 5, 0);
    EXPECT_TRUE(account.mVELTRegistered);
}

} // namespace
} // namespace Vyx::Online
