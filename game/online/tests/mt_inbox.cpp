// The inbox between its two threads: the game thread parses message files and removes stale
// entries while the main thread reads entries, marks them read and saves and loads the mail
// data, as the screens and the save store do.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameServices.h"
#include "game/online/InboxManager.h"
#include "game/online/tests/support_mail.h"
#include "game/online/tests/support_online.h"

using namespace Vyx::Game;
namespace fs = std::filesystem;

TEST(InboxThreads, TheGameThreadsRefreshesAndTheMainThreadsReadsShareTheInbox)
{
    onlinetest::TempFolder app;
    Vyx::Core::kqSetFileAppFolder(app.path.c_str());
    fs::create_directories(fs::path(app.path) / "Data/OfflineDemoMode");
    {
        std::ofstream out(fs::path(app.path) / InboxManager::kOfflineMotd, std::ios::binary);
        for (int i = 0; i < 20; ++i)
            out << "[News][1/" << (i + 1) << "/10][sender" << i << "]\n[MOTD_Key]\n[Body number " << i << ".]\n";
    }
    LocalNotificationCentre centre;
    mailtest::FakeMailText text;
    text.texts = {{"MOTD_Key", "A subject"}};
    std::atomic<int> displays{0};
    const int observer = centre.addInfoObserver(InboxManager::kRefreshDisplay, [&](const NotificationInfo&) { ++displays; });

    // The world makes the inbox on the game thread; the save store finds it from the main one.
    std::thread game([&centre, &text] {
        InboxManager* made = InboxManager::create(centre, &text);
        made->setOfflineDemoQuery([] { return true; });
        for (int i = 0; i < 200; ++i)
            made->refreshInbox();
    });
    InboxManager* inbox = nullptr;
    while (!(inbox = InboxManager::instance()))
        std::this_thread::yield();
    for (int i = 0; i < 2000; ++i)
    {
        const int32_t count = inbox->getNumEntries();
        if (const std::shared_ptr<MailBoxEntry> e = inbox->getEntryAt(i % (count ? count : 1)))
        {
            e->setWasRead(true);
            e->setLinkClickCount(e->linkClickCount() + 1);
            EXPECT_TRUE(e->subjectText().empty() || e->subjectText() == "A subject");
        }
        (void)inbox->getNumEntriesRead();
        for (const InboxManager::SavedMail& m : inbox->mailData())
            (void)m;
        // A saved record the file no longer holds, loaded while the file is parsed.
        if (i % 100 == 0)
            inbox->addMailData(uint64_t(1000 + i), true, 1);
    }
    game.join();
    inbox->refreshInbox();
    EXPECT_EQ(inbox->getNumEntries(), 20) << "only the file's entries stay after a parsed file";
    EXPECT_EQ(displays.load(), 201);
    centre.removeObserver(observer);
    InboxManager::destroy();
    resetGameServices();
    Vyx::Core::kqSetFileAppFolder(nullptr);
}
