// The leaderboard name screen: which names enable Done, the 64-character cut, the creation's
// success and refusal, the old account retired only once the creation is Done (also when the
// screen went while it was pending), and the player profile.
#include <gtest/gtest.h>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/view/Label.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/online/tests/support_boards.h"

namespace Vyx::Online {
namespace {

constexpr const char* kOldName = "20260101123456";

TEST(LeaderboardNames, WhichNamesAreValid)
{
    struct Case
    {
        const char* name;
        bool valid;
    } cases[] = {
        {"abcde", false},          {"abcdef", true},         {"abc def", false},     {"abc@def", false},
        {"abc+def", false},        {"a_b.c-d", true},        {"\xC3\xA9l\xC3\xA8ve", false}, // 5 characters
        {"\xC3\xA9l\xC3\xA8ves", true}, {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB8", true},
        {"123456", true},          {"", false},              {"abcdef\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidLeaderboardName(c.name), c.valid) << c.name;
}

TEST(LeaderboardNames, NamesAreCutToSixtyFourCharacters)
{
    const std::string s64(64, 'a'), s65(65, 'a'), s70(70, 'b');
    EXPECT_EQ(cutLeaderboardName(s64), s64);
    EXPECT_EQ(cutLeaderboardName(s65), s64);
    EXPECT_EQ(cutLeaderboardName(s70), std::string(64, 'b'));
    std::string accented;
    for (int i = 0; i < 66; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(cutLeaderboardName(accented), accented.substr(0, 128)); // on a character boundary
}

struct LeaderboardName : ::testing::Test
{
    Online::Test::BoardWorld world;
    Online::Test::CredentialsUse credentials;

    std::shared_ptr<LeaderboardNameViewController> open()
    {
        auto screen = std::dynamic_pointer_cast<LeaderboardNameViewController>(
            Kit::ClassRegistry::shared().makeController("LeaderboardNameViewController"));
        EXPECT_NE(screen, nullptr);
        return screen ? world.show(screen, "LeaderboardName") : nullptr;
    }
    // Typed into the field as the keyboard types: one character at a time.
    static void type(LeaderboardNameViewController& s, const std::string& text)
    {
        Kit::TextField& field = *s.accountNameTextField();
        field.becomeFirstResponder();
        for (size_t at = 0; at < text.size();)
        {
            size_t next = at + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                ++next;
            field.insertText(text.substr(at, next - at));
            at = next;
        }
    }
    // A pasted text: the whole at once.
    static void paste(LeaderboardNameViewController& s, const std::string& text)
    {
        s.accountNameTextField()->becomeFirstResponder();
        s.accountNameTextField()->insertText(text);
    }
    static void finish(uint32_t id, bool done)
    {
        Online::Test::BoardWorld::post(done ? "OrbweaveCreateAccountTaskDone" : "OrbweaveCreateAccountTaskFailed", id,
                                       nullptr);
    }
    void leave()
    {
        world.navigation->popViewController(false);
        world.passes(2);
    }
    std::string accountName() const { return credentials.account->getAccountName(); }
};

// Shown: the connection dropped, Done and the check off; a valid name turns both on.
TEST_F(LeaderboardName, AValidNameEnablesDone)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(world.disconnects, 1);
    EXPECT_EQ(screen->title(), "Leaderboards");
    EXPECT_FALSE(screen->doneButton()->isEnabled());
    EXPECT_FALSE(screen->emailCheckImg()->isEnabled());
    type(*screen, "abcde");
    EXPECT_FALSE(screen->doneButton()->isEnabled());
    type(*screen, "f");
    EXPECT_TRUE(screen->doneButton()->isEnabled());
    EXPECT_TRUE(screen->emailCheckImg()->isEnabled());
    type(*screen, " ");
    EXPECT_FALSE(screen->doneButton()->isEnabled());
}

// A 65th character typed goes again; a pasted 70 are cut to 64; 64 characters are valid on
// the screen, but the credentials keep the old name and the request goes out under it.
TEST_F(LeaderboardName, SixtyFourCharacterNames)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    type(*screen, std::string(65, 'n'));
    EXPECT_EQ(screen->accountNameTextField()->text(), std::string(64, 'n'));
    screen->accountNameTextField()->setText("");
    paste(*screen, std::string(70, 'p'));
    EXPECT_EQ(screen->accountNameTextField()->text(), std::string(64, 'p'));
    EXPECT_TRUE(screen->doneButton()->isEnabled());
    screen->doneButton()->sendActions(Kit::kTouchUpInside);
    EXPECT_EQ(world.creates, 1);
    EXPECT_EQ(accountName(), kOldName);
    ASSERT_TRUE(screen->anonymousName());
    EXPECT_EQ(*screen->anonymousName(), kOldName);
}

// A 64-character name is not taken, so the request goes out under the old name; when that
// creation is Done the account it made is the player's, under the old name: nothing is
// retired (the old name's account was deleted, the one just made), now or by the helper.
TEST_F(LeaderboardName, ARequestUnderTheOldNameRetiresNothing)
{
    for (bool leaveFirst : {false, true})
    {
        auto screen = open();
        ASSERT_NE(screen, nullptr);
        paste(*screen, std::string(64, 'q'));
        screen->doneButton()->sendActions(Kit::kTouchUpInside);
        ASSERT_EQ(accountName(), kOldName);
        const uint32_t id = screen->currOrbweaveTask();
        ASSERT_NE(id, 0u);
        if (leaveFirst)
        {
            leave();
            finish(id, true);
            EXPECT_EQ(PendingNameChange::pendingCount(), 0u);
        }
        else
        {
            finish(id, true);
            world.yesActions.back()();
            world.passSeconds(2);
        }
        EXPECT_TRUE(world.deleted.empty()) << leaveFirst;
        EXPECT_EQ(world.reUploads, 0) << leaveFirst;
        EXPECT_EQ(accountName(), kOldName) << leaveFirst;
        world.yesActions.clear();
        world.noActions.clear();
        world.popUps.clear();
    }
}

// Done: the new name in the credentials and the creation started; its Done marks the account
// valid and named, saves it and tells the player; leaving retires the old account and uploads
// every score again, and logs in.
TEST_F(LeaderboardName, ASuccessfulNameRetiresTheOldAccountOnLeaving)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    type(*screen, "Axel_Rock");
    screen->doneButton()->sendActions(Kit::kTouchUpInside);
    EXPECT_EQ(accountName(), "Axel_Rock");
    const uint32_t id = screen->currOrbweaveTask();
    ASSERT_NE(id, 0u);
    finish(id + 100, true); // another task's
    EXPECT_TRUE(world.popUps.empty());
    finish(id, true);
    EXPECT_FALSE(credentials.account->mAnonymousAccount);
    EXPECT_TRUE(credentials.account->mValidAccount);
    EXPECT_EQ(world.saves, 1);
    ASSERT_EQ(world.popUps, std::vector<std::string>{"Successfully registered Leaderboard name."});
    EXPECT_TRUE(world.deleted.empty());
    world.yesActions[0]();
    world.passSeconds(2);
    EXPECT_EQ(world.deleted, std::vector<std::string>{kOldName});
    EXPECT_EQ(world.reUploads, 1);
    EXPECT_EQ(world.logins, 1);
    EXPECT_EQ(world.popUpsClosed, 1);
    EXPECT_EQ(PendingNameChange::pendingCount(), 0u);
}

// A refused name: the old name back, anonymous, the refusal told; leaving deletes nothing.
TEST_F(LeaderboardName, ARefusedNameKeepsTheOldAccount)
{
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    type(*screen, "Taken_Name");
    screen->doneButton()->sendActions(Kit::kTouchUpInside);
    finish(screen->currOrbweaveTask(), false);
    EXPECT_EQ(accountName(), kOldName);
    EXPECT_TRUE(credentials.account->mAnonymousAccount);
    EXPECT_FALSE(credentials.account->mValidAccount);
    EXPECT_FALSE(screen->anonymousName());
    EXPECT_EQ(world.popUps, std::vector<std::string>{"Sorry, that name cannot be used. Please enter a different name."});
    leave();
    EXPECT_TRUE(world.deleted.empty());
    EXPECT_EQ(world.reUploads, 0);
}

// The mend: leaving while the creation is pending deletes nothing yet; a later Done retires
// the old account (the account marked valid and saved), a later failure keeps it, restores
// its name and logs in again. Nothing is shown either way.
TEST_F(LeaderboardName, LeavingWhilePendingWaitsForTheCreation)
{
    for (bool done : {true, false})
    {
        auto screen = open();
        ASSERT_NE(screen, nullptr);
        type(*screen, "Pending_Name");
        screen->doneButton()->sendActions(Kit::kTouchUpInside);
        const uint32_t id = screen->currOrbweaveTask();
        leave();
        EXPECT_TRUE(world.deleted.empty()) << done;
        EXPECT_EQ(world.reUploads, 0) << done;
        EXPECT_EQ(PendingNameChange::pendingCount(), 1u) << done;
        screen.reset(); // the helper outlives the screen
        world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world.passes(2);
        const int logins = world.logins;
        finish(id + 1, done); // another task's
        EXPECT_EQ(PendingNameChange::pendingCount(), 1u) << done;
        finish(id, done);
        EXPECT_EQ(PendingNameChange::pendingCount(), 0u) << done;
        EXPECT_TRUE(world.popUps.empty()) << done;
        if (done)
        {
            EXPECT_EQ(world.deleted, std::vector<std::string>{kOldName});
            EXPECT_EQ(world.reUploads, 1);
            EXPECT_EQ(world.saves, 1);
            EXPECT_EQ(accountName(), "Pending_Name");
            EXPECT_TRUE(credentials.account->mValidAccount);
            EXPECT_FALSE(credentials.account->mAnonymousAccount);
            // Back to the anonymous account for the second round.
            credentials.account->setAccountName(kOldName);
            credentials.account->mAnonymousAccount = true;
            world.deleted.clear();
            world.reUploads = 0;
        }
        else
        {
            EXPECT_TRUE(world.deleted.empty());
            EXPECT_EQ(world.reUploads, 0);
            EXPECT_EQ(accountName(), kOldName);
            EXPECT_TRUE(credentials.account->mAnonymousAccount);
            EXPECT_FALSE(credentials.account->mValidAccount);
            EXPECT_EQ(world.logins, logins + 1);
        }
        finish(id, done); // a second end changes nothing
        EXPECT_EQ(world.deleted.size(), 0u);
    }
}

// Done pressed again while the first creation is pending: the name to go back to, and the
// account to retire, stay the one held before the first attempt (the second press took the
// first attempt's new name for it, so a refusal left a name with no account and the old
// anonymous account was never deleted).
TEST_F(LeaderboardName, ASecondDoneWhilePendingKeepsTheOldAccountsName)
{
    for (bool done : {false, true})
    {
        auto screen = open();
        ASSERT_NE(screen, nullptr);
        type(*screen, "First_Name");
        screen->doneButton()->sendActions(Kit::kTouchUpInside);
        const uint32_t first = screen->currOrbweaveTask();
        screen->accountNameTextField()->setText("");
        type(*screen, "Second_Name");
        screen->doneButton()->sendActions(Kit::kTouchUpInside);
        const uint32_t second = screen->currOrbweaveTask();
        ASSERT_NE(first, second);
        ASSERT_TRUE(screen->anonymousName()) << done;
        EXPECT_EQ(*screen->anonymousName(), kOldName) << done;
        finish(first, false); // the first attempt's end is no longer heard
        EXPECT_TRUE(world.popUps.empty()) << done;
        finish(second, done);
        if (done)
        {
            EXPECT_EQ(accountName(), "Second_Name");
            world.yesActions.back()();
            world.passSeconds(2);
            EXPECT_EQ(world.deleted, std::vector<std::string>{kOldName});
        }
        else
        {
            EXPECT_EQ(accountName(), kOldName);
            EXPECT_TRUE(credentials.account->mAnonymousAccount);
            leave();
            EXPECT_TRUE(world.deleted.empty());
        }
        world.popUps.clear();
        world.yesActions.clear();
        world.noActions.clear();
    }
}

// No creation started (offline): the old name stays, nothing is retired on leaving.
TEST_F(LeaderboardName, NothingStartedKeepsTheOldName)
{
    world.online = false;
    auto screen = open();
    ASSERT_NE(screen, nullptr);
    type(*screen, "Offline_Name");
    screen->doneButton()->sendActions(Kit::kTouchUpInside);
    EXPECT_EQ(screen->currOrbweaveTask(), 0u);
    EXPECT_EQ(accountName(), kOldName);
    leave();
    EXPECT_TRUE(world.deleted.empty());
    EXPECT_EQ(PendingNameChange::pendingCount(), 0u);
}

TEST_F(LeaderboardName, TheProfileShowsThePlayersName)
{
    auto profile = std::make_shared<PlayerProfileViewController>();
    profile->setPlayerName("rival07");
    world.show(profile, "PlayerProfile");
    EXPECT_EQ(profile->playerNameLabel()->text(), "rival07");
    EXPECT_EQ(profile->title(), "Player Profile");
}

} // namespace
} // namespace Vyx::Online
