// The mail screens hear the inbox and their tasks on a game thread: a game thread adds 200
// entries, each followed by "refreshInboxDisplay", while the list is open, then finishes the
// message screen's avatar download; each hand-over waits for the main thread, which keeps
// running its passes (TSan lane).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/online/tests/support_mail_world.h"

namespace Vyx::Online {
namespace {

TEST(MailScreensThreads, TheListAndTheMessageTakeTheGameThreadsNotificationsOnTheMainThread)
{
    Online::Test::MailWorld world;
    auto list = world.show(std::make_shared<MailBoxViewController>(), MailBoxViewController::kNibName);
    constexpr int kEntries = 200;
    std::atomic<bool> done{false};
    std::thread game([&] {
        for (int i = 0; i < kEntries; ++i)
        {
            world.add(uint8_t(i % 8), uint64_t(i + 1), "Sender", "Subject " + std::to_string(i));
            Kit::NotificationCentre::defaultCentre().post(Game::InboxManager::kRefreshDisplay);
        }
        done.store(true);
    });
    while (!done.load())
        world.passes(1);
    game.join();
    size_t listed = 0;
    for (const auto& section : list->sectionArray())
        listed += section.size();
    EXPECT_EQ(listed, size_t(kEntries));
    EXPECT_EQ(list->sectionTitleArray(), (std::vector<std::string>{"NEWS", "NEW CONTENT", "MAIL"}));

    auto message = std::make_shared<MailBoxViewMessageViewController>();
    message->setEntry(world.inbox->getMailForID(1));
    world.show(message, MailBoxViewMessageViewController::kNibName);
    const uint32_t id = message->avatarTaskId();
    done.store(false);
    std::thread downloads([&] {
        Online::Test::MailWorld::postTask("OrbweaveDownloadUserFileBySlotTaskDone", id + 1);
        Online::Test::MailWorld::postTask("OrbweaveDownloadUserFileBySlotTaskDone", id);
        done.store(true);
    });
    while (!done.load())
        world.passes(1);
    downloads.join();
    EXPECT_FALSE(message->strAvatarImgFileName().empty());
}

} // namespace
} // namespace Vyx::Online
