// The mail walk over the sample data's message file (a News entry linking a loopback page, a
// New Content entry) and an "Update" from a player with a slot-0 head shot, as a player taps
// through it: News -> LAUNCH -> the in-app browser on the page; New Content -> "Go to Store" ->
// the store front; under "MAIL" the Update with its sender's avatar and "Go to Store"; each
// message counted read once and the store link once a message.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/online/OrbweaveDownloadInterceptor.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/online/tests/support_mail_world.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/WebBrowser.h"

namespace {

using namespace Vyx;
namespace fs = std::filesystem;
using Online::MailBoxViewController;
using Online::MailBoxViewMessageViewController;

TEST(MailWalk, NewsNewContentAndAPlayersUpdate)
{
    Online::Test::MailWorld world;
    ASSERT_TRUE(world.inbox->parseMotD(Game::InboxManager::kOfflineMotd));
    // A motd entry of another type word reads as type 0: personal mail.
    Game::MotdEntry update = Game::parseMotdText("[Update][12/27/26][PlayerTwo]\n[MOTD_updateSubject]\n[New look.]").at(0);
    ASSERT_EQ(update.type, 0);
    auto updateEntry = world.add(update.type, 3, update.sender, "New look");
    ASSERT_EQ(world.inbox->getNumEntries(), 3);

    auto list = world.show(std::make_shared<MailBoxViewController>(), MailBoxViewController::kNibName);
    ASSERT_EQ(list->sectionTitleArray(), (std::vector<std::string>{"NEWS", "NEW CONTENT", "MAIL"}));
    auto open = [&](int32_t section) {
        list->didSelectRow(*list->messageTable(), {section, 0});
        world.passSeconds(1);
        auto message = std::dynamic_pointer_cast<MailBoxViewMessageViewController>(world.top());
        EXPECT_NE(message, nullptr);
        return message;
    };
    auto back = [&] {
        world.navigation->popViewController(false);
        world.passSeconds(1);
    };
    auto tapLink = [&](const std::shared_ptr<MailBoxViewMessageViewController>& message, const std::string& title) {
        ASSERT_FALSE(message->linkButton()->isHidden());
        EXPECT_EQ(message->linkButton()->titleForState(Kit::kStateNormal), Shell::localizedString(title));
        message->linkButton()->sendActions(Kit::kTouchUpInside);
        world.passSeconds(1);
    };

    // News -> LAUNCH -> the in-app browser on the loopback page.
    auto news = open(0);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->linkButton()->accessibilityLabel(), "goToExternalSite");
    tapLink(news, "LAUNCH");
    auto browser = std::dynamic_pointer_cast<Shell::WebBrowserViewController>(world.top());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->URL(), "http://127.0.0.1/news");
    back();
    back();

    // New Content -> "Go to Store" -> the store front, twice.
    for (int i = 0; i < 2; ++i)
    {
        auto fresh = open(1);
        ASSERT_NE(fresh, nullptr);
        tapLink(fresh, "Go to Store");
        EXPECT_EQ(world.stack().back(), "StoreViewController");
        back();
        back();
    }

    // Under "MAIL" the Update with its sender's avatar (the head shot the download left).
    auto mail = open(2);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->senderLabel()->text(), "PlayerTwo");
    ASSERT_EQ(world.downloads.size(), 4u); // one a message opened
    EXPECT_EQ(world.downloads.back().owner, "PlayerTwo");
    const std::string shot = Game::OrbweaveDownloadInterceptor::resolveDestination(world.downloads.back().destination.c_str(), false);
    ASSERT_FALSE(shot.empty());
    fs::create_directories(fs::path(shot).parent_path());
    fs::copy_file(fs::path(VQ_SAMPLE_DATA) / "Data/Interface/NavBar_DeleteMessage.png", shot, fs::copy_options::overwrite_existing);
    Online::Test::MailWorld::postTask("OrbweaveDownloadUserFileBySlotTaskDone", mail->avatarTaskId());
    ASSERT_NE(mail->avatarImageView()->image(), nullptr);
    EXPECT_EQ(mail->avatarImageView()->image()->pixelWidth(), 44);
    fs::remove(shot);
    tapLink(mail, "Go to Store");
    EXPECT_EQ(world.stack().back(), "StoreViewController");
    back();
    back();

    EXPECT_EQ(world.counter(Online::kMailReadCounter), 3);
    EXPECT_EQ(world.counter(Online::kMailStoreLinkCounter), 2);
    EXPECT_EQ(world.counter(Online::kStoreFromMailCounter), 3);
    EXPECT_EQ(updateEntry->linkClickCount(), 1);
}

} // namespace
