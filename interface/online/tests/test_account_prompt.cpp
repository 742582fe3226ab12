// The account screen over the sample data: the name page's length rule, account creation and
// its result codes, the name-taken question and its unanswered log-in, the hub's rows and a
// network linked through the provider's token, the VELT forms with the age rule on a given
// day, password recovery, and notifications of other tasks left alone.
#include <gtest/gtest.h>

#include "game/online/OrbweaveTask.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/view/Label.h"
#include "interface/online/community/AccountNamePromptViewController.h"
#include "interface/online/tests/support_account_world.h"

namespace Vyx::Online {
namespace {

using Screen = AccountNamePromptViewController;

// A finished task as a notification carries it.
struct FinishedTask : Game::OrbweaveTask
{
    // The task is not run; it just carries the error code that the screen reads from the
    // notification.
    explicit FinishedTask(int32_t error) { mError = error; }
    void update() override {}
    int start() override { return 1; }
};

// The fixture is itself the world, and the test framework makes a new one for each test, so calls,
// pop-ups and the account start afresh.
struct AccountPrompt : ::testing::Test, Test::AccountWorld
{
    std::shared_ptr<Screen> screen;

    std::shared_ptr<Screen> open()
    {
        screen = show(std::make_shared<Screen>(), Screen::kNib);
        return screen;
    }
    // A missing button also counts as not enabled, so a false result alone does not prove that the
    // button is there.
    bool doneEnabled() { return screen->doneButton() && screen->doneButton()->isEnabled(); }
    // The page the main area shows: the label of its first field or its message.
    std::string message() { return screen->messageLabel() ? screen->messageLabel()->text() : std::string(); }
    // The task lives on the stack for this call, which is enough because the screen handles the
    // notification before post returns.
    void finish(const char* name, uint32_t task, int32_t error)
    {
        FinishedTask done(error);
        post(name, task, &done);
    }
    // Goes from a new screen to a requested creation. The ID must be set before Done is pressed,
    // as that is when the screen asks for its task; passing 0 leaves it with no task held. Ending
    // the edit is what applies the length rule and turns Done on.
    void createAccount(const std::string& name, uint32_t task)
    {
        open();
        nextTask = task;
        screen->primaryTextField()->setText(name);
        endEditing(screen->primaryTextField());
        press("doneFooterButtonHit:");
    }
    // Call this before open: with a valid account the screen starts on the hub, without one on the
    // name entry.
    void makeValid()
    {
        account.setAccountName("PlayerOne");
        account.mValidAccount = true;
    }
};

TEST_F(AccountPrompt, ANewPlayerSeesTheNameEntryAndDoneOff)
{
    open();
    EXPECT_EQ(screen->title(), "Account");
    EXPECT_FALSE(screen->render3DBackground());
    // The number tells which page Done serves. In these tests 0 is the name entry, 1 the hub, 2 a
    // network's form, 3 the password of a taken name, and 4, 5 and 6 the VELT e-mail, birth date
    // and password.
    EXPECT_EQ(screen->doneFooterButtonBehavior(), 0);
    EXPECT_EQ(screen->currOrbweaveTask(), 0u);
    ASSERT_NE(screen->primaryTextField(), nullptr);
    EXPECT_FALSE(doneEnabled());
    EXPECT_TRUE(screen->overlayScrollView()->isHidden());
    EXPECT_TRUE(screen->accountHeaderLabel()->isHidden());
    EXPECT_EQ(screen->footerScrollView()->contentOffset().y, 60);
}

struct NameCase
{
    size_t length;
    bool done;
};

TEST_F(AccountPrompt, NamesOfSixToSixtyFourCharactersEnableDone)
{
    open();
    // All cases run on one screen, and the order makes Done change both ways: on at 6, off again
    // at 65 after 64. Both limits are tested from inside and outside.
    const NameCase cases[] = {{5, false}, {6, true}, {63, true}, {64, true}, {65, false}, {0, false}};
    for (const NameCase& c : cases)
    {
        screen->primaryTextField()->setText(std::string(c.length, 'n'));
        endEditing(screen->primaryTextField());
        EXPECT_EQ(doneEnabled(), c.done) << c.length;
    }
}

TEST_F(AccountPrompt, ACreatedAccountLogsInSavesAndOffersTheNetworks)
{
    createAccount("NewPlayer", 41);
    EXPECT_EQ(calls, std::vector<std::string>({"create NewPlayer"}));
    EXPECT_EQ(screen->currOrbweaveTask(), 41u);
    EXPECT_FALSE(doneEnabled());
    // Task 41 is held, so the same success code under ID 40 must change nothing; the single save
    // checked below confirms that too.
    finish("OrbweaveCreateAccountTaskDone", 40, 700);
    EXPECT_FALSE(account.mValidAccount) << "another task's result";
    finish("OrbweaveCreateAccountTaskDone", 41, 700);
    EXPECT_TRUE(account.mValidAccount);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(calls.back(), "login");
    EXPECT_EQ(message(), Shell::localizedString(Screen::kCreatedText));
    EXPECT_NE(find("noThanksFooterButtonHit:"), nullptr);
    EXPECT_FALSE(screen->accountHeaderLabel()->isHidden());
    EXPECT_EQ(screen->accountHeaderLabel()->text(), "NewPlayer");

    // No thanks → where to add it later → the overview → the screen leaves.
    press("noThanksFooterButtonHit:");
    EXPECT_EQ(message(), Shell::localizedString(Screen::kLaterText));
    press("okFooterButtonHit:");
    EXPECT_EQ(message(), Shell::localizedString(Screen::kOverviewText));
    // The test ends with OK ready to leave; it does not press it again.
    EXPECT_EQ(screen->okFooterButtonBehavior(), 3);
}

struct CodeCase
{
    int32_t error;
    const char* text;
};

TEST_F(AccountPrompt, RefusedNamesLeadBackToTheNameEntry)
{
    // 708 and 709 share one text, and 712 gets the general one. 707, the taken name, asks a
    // question instead and has its own test.
    const CodeCase cases[] = {{708, Screen::kIllegalText}, {709, Screen::kIllegalText}, {712, Screen::kUnknownText}};
    for (const CodeCase& c : cases)
    {
        createAccount("NewPlayer", 5);
        finish("OrbweaveCreateAccountTaskFailed", 5, c.error);
        EXPECT_EQ(message(), Shell::localizedString(c.text)) << c.error;
        EXPECT_FALSE(account.mValidAccount);
        press("okFooterButtonHit:");
        EXPECT_EQ(screen->doneFooterButtonBehavior(), 0);
        EXPECT_NE(find("primaryTextField"), nullptr) << c.error;
        // createAccount opens a new screen each round, so the old one is popped and given a second
        // to go first.
        navigation->popViewController(false);
        passSeconds(1);
    }
}

TEST_F(AccountPrompt, ATakenNameAsksAndItsLogInIsLeftUnanswered)
{
    createAccount("TakenName", 6);
    finish("OrbweaveCreateAccountTaskFailed", 6, 707);
    ASSERT_EQ(popUps.size(), 1u);
    EXPECT_EQ(popUps[0], "Name 'TakenName' is taken.\nAre you 'TakenName'?");
    // Runs the Yes of the first recorded pop-up directly; the second that passes lets the pop-up
    // close before its count is checked.
    yesActions[0]();
    passSeconds(1);
    EXPECT_EQ(popUpsClosed, 1);
    EXPECT_EQ(screen->doneFooterButtonBehavior(), 3);
    screen->primaryTextField()->setText("the password");
    press("doneFooterButtonHit:");
    // Just the last two calls are compared, since the creation request comes before them. The old
    // connection has to be dropped before the log-in with the typed password.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()), std::vector<std::string>({"disconnect", "login"}));
    EXPECT_TRUE(account.hasPassword());
    // The connection's notifications carry no task: the creation's ID is still held.
    post("OrbweaveConnected", 0, nullptr, 2);
    // The notification has ID 0 while 6 is still held, so it is taken for another task's: the
    // account stays invalid and the password entry stays up.
    EXPECT_FALSE(account.mValidAccount);
    EXPECT_NE(find("primaryTextField"), nullptr);
}

TEST_F(AccountPrompt, WithNoTaskHeldTheConnectionCounts)
{
    // With 0 as the creation's ID nothing is held, and the connection's own 0 then matches.
    createAccount("NewPlayer", 0);
    EXPECT_EQ(screen->currOrbweaveTask(), 0u);
    // State 1 is posted first to show that it is not enough; it takes 2 to make the account valid
    // and save it.
    post("OrbweaveConnected", 0, nullptr, 1);
    EXPECT_FALSE(account.mValidAccount);
    post("OrbweaveConnected", 0, nullptr, 2);
    EXPECT_TRUE(account.mValidAccount);
    EXPECT_EQ(saves, 1);
}

TEST_F(AccountPrompt, TheHubShowsItsRowsAndLinksANetworkThroughTheProvidersToken)
{
    makeValid();
    open();
    EXPECT_EQ(screen->doneFooterButtonBehavior(), 1);
    EXPECT_TRUE(doneEnabled());
    EXPECT_FALSE(screen->accountHeaderLabel()->isHidden());
    // The row is hidden through the button's parent view, so the button's own flag would not tell.
    EXPECT_TRUE(find("facebookPublishButtonHit:")->superview()->isHidden());

    press("facebookButton");
    EXPECT_EQ(screen->currSocialNetwork(), SocialNetwork::Facebook);
    EXPECT_EQ(screen->doneFooterButtonBehavior(), 2);
    EXPECT_FALSE(screen->enableMainScrollViewReturn());
    EXPECT_FALSE(screen->overlayScrollView()->isHidden());
    EXPECT_FALSE(doneEnabled());
    Kit::TextField* name = screen->primaryTextField();
    type(name, "player@example.com");
    EXPECT_TRUE(doneEnabled()) << "the network form has no password";
    press("doneFooterButtonHit:");
    // The address is stored and the hub is back as soon as Done is pressed, before the provider
    // has answered.
    EXPECT_STREQ(account.getFacebookAccountName(), "player@example.com");
    EXPECT_EQ(screen->doneFooterButtonBehavior(), 1);
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(tokenRequests[0].first, SocialNetwork::Facebook);
    nextTask = 31;
    // The provider's answer starts the register task, so nextTask is set just before it. The call
    // carries the token and not the address.
    tokenRequests[0].second("one-use-token");
    EXPECT_EQ(calls.back(), "register 2 one-use-token");
    EXPECT_EQ(screen->currOrbweaveTask(), 31u);
    // No task object is passed here: the notification's name and the matching ID 31 are enough to
    // mark the account linked.
    post("OrbweaveRegisterFacebookAccountTaskDone", 31);
    EXPECT_TRUE(account.mValidFacebookAccount);
    ASSERT_EQ(shownPopUps.size(), 1u);
    ASSERT_NE(screen->popUpMessageLabel(), nullptr);
    EXPECT_EQ(screen->popUpMessageLabel()->text(), "Facebook Account Linked!");
    EXPECT_EQ(screen->popUpUserNameLabel()->text(), "player@example.com");
    passSeconds(1);
    EXPECT_FALSE(find("facebookPublishButtonHit:")->superview()->isHidden());
}

TEST_F(AccountPrompt, EndingTheNetworkFormsFirstFieldAppliesTheNameLength)
{
    makeValid();
    open();
    press("facebookButton");
    Kit::TextField* name = screen->primaryTextField();
    type(name, "not an address");
    // Typing checks for an address, which this is not. Ending the edit applies the name's length
    // rule instead, and the text's 14 characters lie within 6 to 64, so Done comes on.
    EXPECT_FALSE(doneEnabled());
    EXPECT_TRUE(screen->usernameCheckImage()->isHidden());
    endEditing(name);
    EXPECT_TRUE(doneEnabled()) << "6 to 64 characters, whatever the marks";
}

TEST_F(AccountPrompt, HiddenRowsSayAddAndLinkedOnesNameTheAccount)
{
    makeValid();
    // Set before open, so that the hub is built with Twitter linked and the other networks not.
    account.setTwitterAccountName("bird@example.com");
    account.mValidTwitterAccount = true;
    open();
    std::vector<std::string> texts;
    // Collects the text of each label under the scroll view, depth first. It is a std::function
    // because a plain lambda cannot call itself by name.
    std::function<void(Kit::View*)> walk = [&](Kit::View* v) {
        if (auto* l = dynamic_cast<Kit::Label*>(v))
            texts.push_back(l->text());
        for (const auto& c : v->subviews())
            walk(c.get());
    };
    walk(screen->mainScrollView());
    auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("ADD ACCOUNT"));
    EXPECT_TRUE(has("To Share With Friends!"));
    EXPECT_TRUE(has("EDIT ACCOUNT"));
    EXPECT_TRUE(has("bird@example.com"));
    EXPECT_FALSE(find("twitterPublishButtonHit:")->superview()->isHidden());
}

TEST_F(AccountPrompt, ACancelledSignInSaysTheAccountIsInvalid)
{
    makeValid();
    // The account starts out valid so that the test can see the cancelled sign-in take that away.
    account.mValidTwitterAccount = true;
    open();
    press("twitterButton");
    type(screen->primaryTextField(), "bird@example.com");
    press("doneFooterButtonHit:");
    ASSERT_EQ(tokenRequests.size(), 1u);
    // An empty token is how a cancelled sign-in arrives.
    tokenRequests[0].second("");
    EXPECT_FALSE(account.mValidTwitterAccount);
    ASSERT_FALSE(popUps.empty());
    EXPECT_EQ(popUps.back(), "Twitter Account Invalid.");
    EXPECT_EQ(calls.size(), 0u) << "no register task without a token";
}

struct AgeCase
{
    CalendarDate birth;
    bool accepted;
};

// Month and day count only when the year alone does not settle it. Born 2012-12-31, a player has
// not had this year's birthday, but 14 years less one is still 13; born 2020-06-01, the day has
// passed but the player is six.
TEST(AgeRule, HoldsOnlyFromTheThirteenthBirthday)
{
    const CalendarDate today{2026, 6, 15};
    const AgeCase cases[] = {
        {{2013, 6, 15}, true},  // thirteen today
        {{2013, 6, 16}, false}, // thirteen tomorrow
        {{2013, 7, 1}, false},  // a later month of that year
        {{2013, 5, 30}, true},
        {{2012, 12, 31}, true},
        {{2020, 6, 1}, false},  // same month, earlier day: six years old
        {{2026, 6, 15}, false}, // born today
        {{1990, 3, 7}, true},
        {{2014, 1, 1}, false},
    };
    for (const AgeCase& c : cases)
        EXPECT_EQ(isAtLeastThirteen(c.birth, today), c.accepted)
            << c.birth.year << "-" << c.birth.month << "-" << c.birth.day;
}

// 15 June 2013 is accepted and 16 June refused, so these cases hold only while the world's day is
// 15 June 2026. A change to that day needs new birth dates here.
TEST_F(AccountPrompt, TheVELTFormsCheckTheAgeOnTheGivenDay)
{
    for (const AgeCase& c : {AgeCase{{2013, 6, 15}, true}, AgeCase{{2013, 6, 16}, false}, AgeCase{{2020, 6, 1}, false}})
    {
        makeValid();
        // The rounds share one world, so what the previous one recorded must go before pop-ups are
        // expected to be empty.
        calls.clear(), popUps.clear();
        open();
        press("veltButton");
        EXPECT_EQ(screen->doneFooterButtonBehavior(), 4);
        type(screen->primaryTextField(), "player@example.com");
        EXPECT_TRUE(doneEnabled());
        press("doneFooterButtonHit:");
        // The screen holds the address across the next two forms; it comes back as the user name
        // in the final pop-up.
        EXPECT_EQ(screen->veltEmail(), "player@example.com");
        EXPECT_EQ(screen->doneFooterButtonBehavior(), 5);
        ASSERT_NE(screen->monthTextField(), nullptr);
        // The first pair fixes the element type of the list and the other two braces convert to
        // it.
        for (auto [f, v] : {std::pair{screen->monthTextField(), c.birth.month}, {screen->dayTextField(), c.birth.day},
                            {screen->yearTextField(), c.birth.year}})
        {
            f->setText(std::to_string(v));
            endEditing(f);
        }
        EXPECT_TRUE(doneEnabled());
        screen->monthTextField()->setText("13");
        endEditing(screen->monthTextField());
        EXPECT_TRUE(doneEnabled()) << "an invalid month after three valid fields leaves Done on";
        // The real month goes back in before Done is pressed, so the age rule judges the birth
        // date of the case and not month 13.
        screen->monthTextField()->setText(std::to_string(c.birth.month));
        endEditing(screen->monthTextField());
        press("doneFooterButtonHit:");
        // Too young closes the forms and returns to the hub (1); old enough goes on to the
        // password form (6).
        if (!c.accepted)
        {
            ASSERT_FALSE(popUps.empty());
            EXPECT_EQ(popUps.back(), Screen::kTooYoungText);
            EXPECT_EQ(screen->doneFooterButtonBehavior(), 1);
        }
        else
        {
            EXPECT_TRUE(popUps.empty());
            EXPECT_EQ(screen->doneFooterButtonBehavior(), 6);
            nextTask = 12;
            // The same password goes into both fields, and the request carries it once.
            type(screen->primaryTextField(), "password1");
            type(screen->secondaryTextField(), "password1");
            press("doneFooterButtonHit:");
            EXPECT_EQ(calls.back(), "password password1");
            finish("OrbweaveChangePasswordTaskDone", 12, 700);
            ASSERT_NE(screen->popUpMessageLabel(), nullptr);
            EXPECT_EQ(screen->popUpMessageLabel()->text(), "VELT Account Linked!");
            EXPECT_EQ(screen->popUpUserNameLabel()->text(), "player@example.com");
        }
        navigation->popViewController(false);
        passSeconds(1);
    }
}

TEST_F(AccountPrompt, PasswordRecoverySaysItIsUnavailableNeverSent)
{
    makeValid();
    open();
    press("confirmRecoverPassword:");
    ASSERT_EQ(popUps.size(), 1u);
    EXPECT_EQ(popUps[0], Screen::kRecoverText);
    EXPECT_EQ(screen->yesPopUpButtonBehavior(), 2);
    // Yes to the question leads to a second pop-up, recorded after the first, and that one holds
    // the outcome.
    yesActions[0]();
    ASSERT_EQ(popUps.size(), 2u);
    EXPECT_EQ(popUps[1], Shell::localizedString(Screen::kRecoveryUnavailableText));
    // Guards the wording as well: the text must not claim that anything was sent.
    EXPECT_EQ(popUps[1].find("sent!"), std::string::npos);
}

} // namespace
} // namespace Vyx::Online
