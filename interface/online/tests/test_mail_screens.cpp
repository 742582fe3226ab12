// The mail screens over the sample data: the list's sections and rows, opening a message and
// its counters, the link button by mail type and its actions, the avatar download (its own
// task only, a plain tmp name), the delete, and the compose screen's refused plain text.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "game/core/ModeManager.h"
#include "game/online/OrbweaveDownloadInterceptor.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/control/TextView.h"
#include "interface/kit/view/Label.h"
#include "interface/online/mail/MailSupport.h"
#include "interface/online/store/StoreServices.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/online/tests/support_mail_world.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/WebBrowser.h"

namespace {

using namespace Vyx;
using Online::MailBoxComposeViewController;
using Online::MailBoxViewController;
using Online::MailBoxViewMessageViewController;
using World = Online::Test::MailWorld;

// Fixture for the mail screen tests. GoogleTest builds a new one for each test, so the world's
// counters, recorded calls and navigation stack start afresh and tests can compare absolute
// numbers such as one save or two clicks.
struct MailScreens : ::testing::Test
{
    World world;

    // The list is built from the inbox as it is shown, so tests add their mail first. Mail added
    // later shows after the refresh notification, as the RefreshInboxDisplay test does.
    std::shared_ptr<MailBoxViewController> showList()
    {
        return world.show(std::make_shared<MailBoxViewController>(), MailBoxViewController::kNibName);
    }
    // Opens one message directly, without going through the list, so this path leaves out the row
    // tap. The entry and the delete flag are set before the screen is shown, because tests read
    // the labels, link button and avatar task straight after this returns.
    std::shared_ptr<MailBoxViewMessageViewController> showMessage(const std::shared_ptr<Game::MailBoxEntry>& entry)
    {
        auto screen = std::make_shared<MailBoxViewMessageViewController>();
        screen->setEntry(entry);
        screen->setCanDelete(!entry->isNews());
        return world.show(screen, MailBoxViewMessageViewController::kNibName);
    }
    static std::vector<std::string> titles(const MailBoxViewController& list) { return list.sectionTitleArray(); }
    // One row count per section, in the same order as the titles, so the two vectors can be read
    // side by side.
    static std::vector<size_t> counts(const MailBoxViewController& list)
    {
        std::vector<size_t> n;
        for (const auto& s : list.sectionArray())
            n.push_back(s.size());
        return n;
    }
    // The handle text of an object of the sample data ("namespace.name").
    static std::string handleText(Core::kqObject* object)
    {
        const Core::kqStringRef text = Core::kqObjectHandleManager::getCurrent()->getHandleName(object).getText();
        // An object with no handle may give a null text, and a std::string must not be built from
        // null, so that case becomes an empty string. Callers assert that it isn't empty before
        // using it.
        return text.c_str() ? text.c_str() : "";
    }
};

// Types 0 to 4 go under MAIL, 5 and anything from 8 up under NEWS, 6 and 7 under NEW CONTENT. The
// sections keep the order news, new content, mail whatever order the entries came in, and one
// without entries is left out.
TEST_F(MailScreens, SectionsFileEachTypeAndDropTheEmptyOnes)
{
    const std::string news = Shell::localizedString("NEWS"), fresh = Shell::localizedString("NEW CONTENT"),
                      mail = Shell::localizedString("MAIL");
    struct Row
    {
        const char* name;
        std::vector<uint8_t> types;
        std::vector<std::string> titles;
        std::vector<size_t> counts;
    };
    // Worked example, the last row: types 8 and 200 are news, 7 is new content and 0 is mail,
    // which gives counts of 2, 1 and 1.
    const Row rows[] = {
        {"nothing", {}, {}, {}},
        {"only news", {5}, {news}, {1}},
        {"news and new content", {5, 7, 6}, {news, fresh}, {1, 2}},
        // The mended fault: personal mail had a section index the list never made.
        {"personal mail", {0, 1, 2, 3, 4}, {mail}, {5}},
        {"types 8 and above are news", {8, 200, 7, 0}, {news, fresh, mail}, {2, 1, 1}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // The inbox is made anew for each row, otherwise entries of the row before would be
        // counted too. It also lets the IDs start again at 1.
        Game::InboxManager::destroy();
        world.inbox = Game::InboxManager::create(world.centre);
        uint64_t id = 1;
        for (uint8_t type : r.types)
            world.add(type, id++, "Sender", "Subject");
        auto list = std::make_shared<MailBoxViewController>();
        list->setNibName(MailBoxViewController::kNibName);
        (void)list->view();
        // This list is never put on the navigation stack, so nothing shows it and the rebuild is
        // called by hand. The view is asked for first, so that the table is there to be reloaded.
        list->reloadInterface();
        EXPECT_EQ(titles(*list), r.titles);
        EXPECT_EQ(counts(*list), r.counts);
        // The table has to agree with the arrays behind it. For the row without mail that means
        // zero sections, not one empty section.
        EXPECT_EQ(list->messageTable()->numberOfSections(), int32_t(r.titles.size()));
    }
    // The expectations above use the same localizer as the list and would follow any change of
    // wording. These two pin the words themselves.
    EXPECT_EQ(news, "NEWS");
    EXPECT_EQ(mail, "MAIL");
}

// A restored entry is given no type, sender or subject here, yet it must still get a row, and its
// place is under MAIL.
TEST_F(MailScreens, AnEntryRestoredFromTheSaveStoreIsMail)
{
    world.inbox->addMailData(77, true, 2);
    auto list = showList();
    EXPECT_EQ(titles(*list), std::vector<std::string>{"MAIL"});
    EXPECT_EQ(list->messageTable()->numberOfRows(0), 1);
}

TEST_F(MailScreens, RowsShowSenderSubjectDateAndTheUnreadMarker)
{
    // For news the sender argument holds the link of the page. That is why the row has to show the
    // game's name in the sender column and not this field.
    world.add(5, 1, "http://127.0.0.1/news", "Welcome");
    // The read flag is set before the list is built, so the row is made with its marker already
    // off.
    world.add(0, 2, "PlayerTwo", "High score")->setWasRead(true);
    auto list = showList();
    ASSERT_EQ(titles(*list), (std::vector<std::string>{"NEWS", "MAIL"}));
    auto text = [](Kit::TableViewCell* cell, int32_t tag) {
        auto* label = dynamic_cast<Kit::Label*>(cell ? cell->viewWithTag(tag) : nullptr);
        return label ? label->text() : std::string("<none>");
    };
    // The marker control's enabled state tells unread from read. A missing marker counts as read
    // too, so the check on the news row is what proves that the marker exists.
    auto unread = [](Kit::TableViewCell* cell) {
        auto* marker = dynamic_cast<Kit::Control*>(cell ? cell->viewWithTag(MailBoxViewController::kUnreadTag) : nullptr);
        return marker && marker->isEnabled();
    };
    // Index pairs are section, then row. The assertion on the titles above guarantees that section
    // 0 is news and section 1 mail.
    Kit::TableViewCell* newsRow = list->messageTable()->cellForRow({0, 0});
    Kit::TableViewCell* mailRow = list->messageTable()->cellForRow({1, 0});
    EXPECT_EQ(text(newsRow, MailBoxViewController::kSenderTag), Shell::localizedString("Tunelark"));
    EXPECT_EQ(text(newsRow, MailBoxViewController::kSubjectTag), "Welcome");
    EXPECT_EQ(text(newsRow, MailBoxViewController::kDateTag), "12/24/26");
    EXPECT_TRUE(unread(newsRow));
    EXPECT_EQ(text(mailRow, MailBoxViewController::kSenderTag), "PlayerTwo");
    EXPECT_FALSE(unread(mailRow));
    EXPECT_FALSE(list->activityIndicator()->isAnimating());
}

TEST_F(MailScreens, ATapBeforeTheListIsBuiltDoesNothing)
{
    world.add(5, 1, "http://127.0.0.1/news", "Welcome");
    auto list = std::make_shared<MailBoxViewController>();
    list->setNibName(MailBoxViewController::kNibName);
    (void)list->view();
    // Sorting alone doesn't make the table selectable: the spinner still runs and the rows aren't
    // ready. This holds the list in that in-between state.
    list->sortMessages();
    ASSERT_FALSE(list->tableIsSelectable());
    EXPECT_TRUE(list->activityIndicator()->isAnimating());
    // Calling the handler directly goes past any block in the table, so the controller itself has
    // to ignore the tap. A tap let through would count a read or play a sound.
    list->didSelectRow(*list->messageTable(), {0, 0});
    EXPECT_EQ(world.counter(Online::kMailReadCounter), 0);
    EXPECT_TRUE(world.sounds.empty());
}

TEST_F(MailScreens, OpeningAnUnreadMessageCountsItReadOnce)
{
    auto entry = world.add(7, 1, "Store", "New pack");
    auto list = showList();
    for (int i = 0; i < 2; ++i)
    {
        // Goes through the row handler as a tap does. The second pass opens the same entry, by
        // then already read.
        list->didSelectRow(*list->messageTable(), {0, 0});
        world.passSeconds(1);
        ASSERT_EQ(world.stack().back(), "MailBoxViewMessageViewController");
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    EXPECT_TRUE(entry->wasRead());
    // Two openings, one read counted: the counter moves on the change from unread to read, while
    // the save count reaches two.
    EXPECT_EQ(world.counter(Online::kMailReadCounter), 1);
    EXPECT_EQ(world.saves, 2);
}

TEST_F(MailScreens, RefreshInboxDisplayRebuildsTheList)
{
    auto list = showList();
    EXPECT_TRUE(list->sectionArray().empty());
    world.add(5, 1, "http://127.0.0.1/news", "Welcome");
    // The message is added behind the list's back, so this notification on the default centre is
    // what makes it rebuild.
    Kit::NotificationCentre::defaultCentre().post(Game::InboxManager::kRefreshDisplay);
    EXPECT_EQ(titles(*list), std::vector<std::string>{"NEWS"});
}

TEST_F(MailScreens, NewsHasNoDeleteButtonAndShowsTheGameAsSender)
{
    auto news = showMessage(world.add(5, 1, "http://127.0.0.1/news", "Welcome"));
    EXPECT_FALSE(news->canDelete());
    EXPECT_EQ(news->navigationItem().rightItem, nullptr);
    EXPECT_EQ(news->senderLabel()->text(), "Tunelark");
    EXPECT_EQ(news->subjectLabel()->text(), "Welcome");
    EXPECT_EQ(news->bodyTextView()->text(), "Body of Welcome");
    // Hidden on opening. Starting a delete is what brings it out, as the delete test checks.
    EXPECT_TRUE(news->activityIndicator()->isHidden());
    // The song audio's mode 3 and the crowd loop.
    ASSERT_GE(world.posted.size(), 2u);
    // The size check above must stay ahead of this line: the size is unsigned, so subtracting 2
    // from a shorter list would wrap to a huge index.
    EXPECT_EQ(world.posted[world.posted.size() - 2], "24,0,3");
    EXPECT_EQ(world.posted.back(), "23,2,0");
    world.navigation->popViewController(false);
    world.passSeconds(1);
    auto mail = showMessage(world.add(0, 2, "PlayerTwo", "High score"));
    EXPECT_TRUE(mail->canDelete());
    EXPECT_NE(mail->navigationItem().rightItem, nullptr);
    EXPECT_EQ(mail->senderLabel()->text(), "PlayerTwo");
}

TEST_F(MailScreens, TheLinkButtonFollowsTheMailType)
{
    // A high score names its song by this string, so the first installed song gives a case that is
    // sure to be found.
    const std::string song = world.songs().getSong(0)->_songString.c_str();
    const std::string challenge = handleText(&world.challenge("Two Step"));
    ASSERT_FALSE(challenge.empty());
    // A handle of the data that names something other than a challenge.
    const std::string notAChallenge = handleText(world.songs().getSong(0));
    ASSERT_FALSE(notAChallenge.empty());
    struct Row
    {
        const char* name;
        uint8_t type;
        std::string arg1, title;
    };
    // For types 0 and 1 the argument decides the title: an installed song gives "Play Song", an
    // unknown one falls back to the store. The other types pass "?" because their title comes from
    // the type alone. Type 8 is filed with the news in the list but gets no link, so its title is
    // empty.
    const Row rows[] = {
        {"high score, song installed", 0, song, "Play Song"},
        {"high score, song not installed", 0, "No Such Song", "Go to Store"},
        {"challenge", 1, challenge, "View Challenge"},
        // The mended fault: any object the handle named was made a challenge.
        {"challenge naming a song", 1, notAChallenge, "Go to Store"},
        {"challenge naming nothing", 1, "Challenges.NoSuchOne", "Go to Store"},
        {"guitar level-up", 2, "?", "Compare Stats"},
        {"bass level-up", 3, "?", "Compare Stats"},
        {"avatar update", 4, "?", "View Profile"},
        {"news", 5, "?", "LAUNCH"},
        {"patch", 6, "?", "Go to Store"},
        {"new content", 7, "?", "Go to Store"},
        {"type 8", 8, "?", ""},
    };
    uint64_t id = 1;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto screen = showMessage(world.add(r.type, id++, "PlayerTwo", r.name, r.arg1));
        // The link holds the untranslated key, while the button further down is compared with the
        // localized text.
        EXPECT_EQ(screen->linkFor().titleKey, r.title);
        // An empty title means a hidden button, so its text isn't checked in that case.
        EXPECT_EQ(screen->linkButton()->isHidden(), r.title.empty());
        if (!r.title.empty())
        {
            EXPECT_EQ(screen->linkButton()->titleForState(Kit::kStateNormal), Shell::localizedString(r.title));
        }
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
}

TEST_F(MailScreens, TheStoreLinkCountsItsFirstUsePerMessage)
{
    // The store front opened as a first menu plays its start-up sound as it appears.
    auto startUps = std::make_shared<int>(0); // the world's take-down shows the last store too
    // The counter is captured as a shared pointer because the callback can still run while the
    // fixture is taken down, after the test body's locals are gone.
    Online::storeServices().playSound = [startUps](Online::StoreSound sound) {
        *startUps += sound == Online::StoreSound::StartUp ? 1 : 0;
    };
    auto entry = world.add(7, 1, "Store", "New pack");
    auto screen = showMessage(entry);
    for (int i = 0; i < 2; ++i)
    {
        screen->goToStore();
        world.passSeconds(1);
        ASSERT_EQ(world.stack().back(), "StoreViewController");
        EXPECT_EQ(*startUps, i + 1);
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    // Three counts for the same two visits: the store counter and the entry's clicks rise each
    // time, giving 2, while the link counter takes the first use of a message, giving 1.
    EXPECT_EQ(world.counter(Online::kStoreFromMailCounter), 2);
    EXPECT_EQ(world.counter(Online::kMailStoreLinkCounter), 1);
    EXPECT_EQ(entry->linkClickCount(), 2);
    // Another message counts its own first use.
    auto second = showMessage(world.add(6, 2, "Store", "Patch"));
    second->goToStore();
    EXPECT_EQ(world.counter(Online::kMailStoreLinkCounter), 2);
}

// An empty popUp in a row means the store opens. Otherwise the prompt appears and the message
// screen stays on top.
TEST_F(MailScreens, AClosedOrTooOldStoreOnlyTellsThePlayer)
{
    struct Row
    {
        const char* name;
        bool closed, populated, tooOld;
        std::string popUp;
    };
    // An old version stops the player only once the store is loaded: with populated and tooOld
    // both true the prompt shows, with tooOld alone the store opens.
    const Row rows[] = {
        {"closed", true, false, false, "StoreClosedPrompt"},
        {"too old", false, true, true, "StoreOldVersionPrompt"},
        {"too old, not loaded", false, false, true, ""},
    };
    uint64_t id = 1;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // All three flags are written for each row, since the world is shared by the loop and
        // would carry over the last row's values.
        world.online->isStoreClosed = r.closed;
        world.online->isStorePopulated = r.populated;
        world.online->isVersionTooOld = r.tooOld;
        world.popUps.clear();
        auto screen = showMessage(world.add(7, id++, "Store", r.name));
        screen->goToStore();
        world.passSeconds(1);
        if (r.popUp.empty())
        {
            EXPECT_TRUE(world.popUps.empty());
            EXPECT_EQ(world.stack().back(), "StoreViewController");
            world.navigation->popViewController(false);
        }
        else
        {
            ASSERT_EQ(world.popUps, std::vector<std::string>{Shell::localizedString(r.popUp)});
            EXPECT_EQ(world.stack().back(), "MailBoxViewMessageViewController");
            // The list of actions isn't cleared between rows, so the last one belongs to the
            // prompt just shown. Running it must close that prompt once.
            world.yesActions.back()();
            EXPECT_EQ(world.popUpsClosed, 1);
            world.popUpsClosed = 0;
        }
        // Takes the message screen off in both branches. Where the store opened, it was popped
        // just before.
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    // Of the three rows just the last reaches the store, so visits refused by a prompt aren't
    // counted.
    EXPECT_EQ(world.counter(Online::kStoreFromMailCounter), 1);
}

TEST_F(MailScreens, LaunchOpensTheNewsLinkInTheInAppBrowser)
{
    auto screen = showMessage(world.add(5, 1, "http://127.0.0.1:8080/news", "Welcome"));
    // Sends the button's own action instead of calling a method, so the wiring between button and
    // browser is tested too. The port and path have to arrive unchanged.
    screen->linkButton()->sendActions(Kit::kTouchUpInside);
    world.passSeconds(1);
    auto browser = std::dynamic_pointer_cast<Shell::WebBrowserViewController>(world.top());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->URL(), "http://127.0.0.1:8080/news");
}

TEST_F(MailScreens, PlaySongSetsTheSongAndOpensTheSetUp)
{
    // The last song is used so that a selection left at index 0 can't pass when the data holds
    // more than one song.
    const int32_t index = world.songs().getSongCount() - 1;
    auto entry = world.add(0, 1, "PlayerTwo", "Beat this", world.songs().getSong(index)->_songString.c_str());
    auto screen = showMessage(entry);
    screen->goToPlaySong();
    world.passSeconds(1);
    EXPECT_EQ(world.stack().back(), "GameSettingViewController");
    EXPECT_EQ(world.play().getSongIndex(), index);
    EXPECT_EQ(entry->linkClickCount(), 1);
}

TEST_F(MailScreens, ViewChallengeOpensItsDetailsAndCountsOnce)
{
    Game::Data::ChallengeDesc& desc = world.challenge("Two Step");
    auto entry = world.add(1, 1, "PlayerTwo", "Try this", handleText(&desc));
    auto screen = showMessage(entry);
    for (int i = 0; i < 2; ++i)
    {
        screen->goToChallengeDetails();
        world.passSeconds(1);
        auto details = std::dynamic_pointer_cast<Play::ChallengeDetailsViewController>(world.top());
        ASSERT_NE(details, nullptr);
        // Compared by address: the handle text in the mail must lead back to this very challenge,
        // not to an equal one.
        EXPECT_EQ(details->challenge().mpChallenge(), &desc);
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    // As with the store link, the counter takes a message's first use and the entry keeps the
    // total.
    EXPECT_EQ(world.counter(Online::kMailChallengeLinkCounter), 1);
    EXPECT_EQ(entry->linkClickCount(), 2);
}

TEST_F(MailScreens, TheAvatarComesOnlyFromItsOwnTaskUnderAPlainTmpName)
{
    // A sender name shaped like a path, to show that none of it reaches the target file name.
    const std::string sender = "../../etc/PlayerTwo";
    auto screen = showMessage(world.add(4, 1, sender, "New look"));
    ASSERT_EQ(world.downloads.size(), 1u);
    char expected[64];
    // The name is the sender's 64-bit hash as 16 zero-padded hex digits, so it has no separators
    // or dots from the sender. With prefix and extension that is 36 characters, well within the
    // buffer.
    std::snprintf(expected, sizeof expected, "../tmp/MailHead_%016" PRIx64 ".png", Game::fnv1a64(sender));
    // The mended fault: the target was made of the sender's name.
    EXPECT_EQ(world.downloads[0].destination, expected);
    // The request itself still carries the sender's name unchanged; the hash is for the local
    // file.
    EXPECT_EQ(world.downloads[0].owner, sender);
    EXPECT_EQ(world.downloads[0].slot, 0);
    // The mended fault: another screen's slot download was taken for this avatar.
    World::postTask("OrbweaveDownloadUserFileBySlotTaskDone", screen->avatarTaskId() + 1);
    // Neither another task's Done nor this task's Failed may set the image file. The failure
    // doesn't end the wait either: the Done that follows with the same ID is accepted.
    World::postTask("OrbweaveDownloadUserFileBySlotTaskFailed", screen->avatarTaskId());
    EXPECT_TRUE(screen->strAvatarImgFileName().empty());
    World::postTask("OrbweaveDownloadUserFileBySlotTaskDone", screen->avatarTaskId());
    EXPECT_EQ(screen->strAvatarImgFileName(),
              Game::OrbweaveDownloadInterceptor::resolveDestination(expected, false));
    // Needed beside the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(screen->strAvatarImgFileName().empty());
}

TEST_F(MailScreens, DeleteClosesTheScreenOnItsOwnTasksDone)
{
    // A second entry with another ID, so the recorded 42 shows that the delete was asked for the
    // open message.
    world.add(5, 9, "http://127.0.0.1/news", "Keep");
    auto screen = showMessage(world.add(0, 42, "PlayerTwo", "Old score"));
    screen->deleteMessage();
    ASSERT_EQ(world.deletes, std::vector<uint64_t>{42});
    EXPECT_FALSE(screen->activityIndicator()->isHidden());
    // A Done with a different ID must leave the screen open; the next one, with its own ID, closes
    // it.
    World::postTask("OrbweaveDeleteMailTaskDone", screen->deleteTaskId() + 1);
    world.passSeconds(1);
    EXPECT_EQ(world.stack().back(), "MailBoxViewMessageViewController");
    World::postTask("OrbweaveDeleteMailTaskDone", screen->deleteTaskId());
    world.passSeconds(1);
    EXPECT_NE(world.stack().back(), "MailBoxViewMessageViewController");
}

TEST_F(MailScreens, ComposesPlainTextIsRefusedAndTheScreenKeepsIt)
{
    auto compose = world.show(std::make_shared<MailBoxComposeViewController>(), MailBoxComposeViewController::kNibName);
    EXPECT_EQ(compose->title(), Shell::localizedString("ComposeMessage"));
    compose->recipientTextField()->setText("PlayerTwo");
    compose->bodyTextView()->setText("See you on stage");
    // With the real starter and no connection nothing starts.
    Online::resetMailScreens();
    compose->sendMail();
    EXPECT_EQ(compose->sendTaskId(), 0u);
    // An ID of 0 means no send is running, so a Done carrying 0 must not match the idle screen and
    // close it.
    World::postTask("OrbweaveSendMailTaskDone", 0);
    world.passSeconds(1);
    EXPECT_EQ(world.stack().back(), "MailBoxComposeViewController");
    EXPECT_EQ(compose->bodyTextView()->text(), "See you on stage");
    EXPECT_EQ(compose->recipientTextField()->text(), "PlayerTwo");
}

TEST_F(MailScreens, ComposeClosesOnlyOnItsOwnSendsDone)
{
    world.sendAnswer = 7;
    auto compose = world.show(std::make_shared<MailBoxComposeViewController>(), MailBoxComposeViewController::kNibName);
    compose->recipientTextField()->setText("PlayerTwo");
    compose->bodyTextView()->setText("Hello");
    compose->sendMail();
    EXPECT_EQ(world.sends, std::vector<std::string>{"PlayerTwo|Hello"});
    // A failed send keeps the screen and its text so the player can try again, and 8 belongs to
    // some other task. Only the Done for 7 closes the screen.
    World::postTask("OrbweaveSendMailTaskFailed", 7);
    World::postTask("OrbweaveSendMailTaskDone", 8);
    world.passSeconds(1);
    EXPECT_EQ(world.stack().back(), "MailBoxComposeViewController");
    EXPECT_EQ(compose->bodyTextView()->text(), "Hello");
    World::postTask("OrbweaveSendMailTaskDone", 7);
    world.passSeconds(1);
    EXPECT_NE(world.stack().back(), "MailBoxComposeViewController");
}

// Screens can be asked for by name, so each must be registered under exactly the name its
// className() reports.
TEST_F(MailScreens, TheScreensAreMadeByClassName)
{
    for (const char* name : {"MailBoxViewController", "MailBoxViewMessageViewController", "MailBoxComposeViewController"})
    {
        SCOPED_TRACE(name);
        std::shared_ptr<Kit::ViewController> made = Kit::ClassRegistry::shared().makeController(name);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), name);
    }
}

} // namespace
