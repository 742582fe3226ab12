// The community hub and the VELT account screen over the sample data: the hub's five entries
// and their counters, the support sheet, the e-mail and date rules, the VELT pages in order,
// what is stored cut to the 33-byte fields, and the registration's outcome (the confirmation
// only on the task's Done).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/online/community/CommunityViewController.h"
#include "interface/online/community/VELTAccountViewController.h"
#include "interface/online/tests/support_account_world.h"

namespace Vyx::Online {
namespace {

using Test::AccountWorld;

// AccountWorld is a second base, so the tests reach its helpers and records (press, sounds,
// openedUrls, popUps) unqualified. GoogleTest builds a new fixture for each test, so nothing
// recorded here carries over between them.
struct Community : ::testing::Test, AccountWorld
{
    std::shared_ptr<CommunityViewController> open() { return show(std::make_shared<CommunityViewController>(), "Community"); }
};

TEST_F(Community, LoadsOverTheSceneInTheFrontEndModeWithTheLogInButtonPlaced)
{
    auto hub = open();
    EXPECT_EQ(hub->title(), "Community");
    EXPECT_TRUE(hub->render3DBackground());
    // The assertion has to stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), 2);
    ASSERT_NE(hub->logInButton(), nullptr);
    const Kit::Rect f = hub->logInButton()->frame();
    EXPECT_EQ(f, Kit::Rect(177, 82, 100, 50));
    press("socialLogIn");
    EXPECT_EQ(online->logInDialogs, 1);
}

TEST_F(Community, EachEntryCountsAndOpensItsScreen)
{
    auto hub = open();
    // Read before the press and compared by difference, so the check holds whatever count the
    // profile starts with.
    const int32_t visits = profile().readCounter(CommunityViewController::kLeaderboardVisits);
    press("gotoLeaderboardList:");
    EXPECT_EQ(stack().back(), "LeaderBoardViewerMainViewController");
    EXPECT_EQ(top()->nibName(), "LeaderBoardViewerMain");
    EXPECT_EQ(profile().readCounter(CommunityViewController::kLeaderboardVisits), visits + 1);
    // The hub has to be on top again for the rest: the later entries are its own, and the Facebook
    // check compares top() with it.
    navigation->popViewController(false);
    passSeconds(1);

    const int32_t tells = profile().readSocial(Game::Progress::SC_TellAFriendCommunity);
    press("gotoEmailTellAFriend:");
    EXPECT_EQ(online->tellAFriendMails, 1);
    EXPECT_EQ(profile().readSocial(Game::Progress::SC_TellAFriendCommunity), tells + 1);

    // This entry is checked by what does not happen: no sound is added and the hub stays on top.
    // The VELT entry below ends with the "select" sound.
    const size_t before = sounds.size();
    press("gotoFacebookRegistry:");
    EXPECT_EQ(sounds.size(), before);
    EXPECT_EQ(top().get(), hub.get());

    press("gotoVELT:");
    EXPECT_EQ(stack().back(), "VELTAccountViewController");
    EXPECT_EQ(top()->nibName(), "VELTAccount");
    EXPECT_EQ(sounds.back(), "select");
}

// The press only raises the sheet and keeps the address in urlString(). Button 0 opens that
// address, button 1 cancels, and the address is dropped only after an open that succeeded.
TEST_F(Community, SupportOpensThePageOnceAndKeepsAnAddressThatCannotOpen)
{
    auto hub = open();
    const int32_t contacts = profile().readSocial(Game::Progress::SC_ContactUsCommunity);
    press("gotoCustomerSupport:");
    EXPECT_EQ(profile().readSocial(Game::Progress::SC_ContactUsCommunity), contacts + 1);
    ASSERT_NE(hub->actionSheet(), nullptr);
    ASSERT_EQ(hub->actionSheet()->numberOfButtons(), 2);
    EXPECT_EQ(hub->actionSheet()->buttonTitle(0), "Open in Browser");
    EXPECT_EQ(hub->actionSheet()->cancelButtonIndex(), 1);
    const std::string address = hub->urlString();
    EXPECT_EQ(address, Shell::localizedString("CustomerSupportURL"));

    // Cancelling opens nothing and leaves the address in place, which the two attempts below rely
    // on.
    hub->actionSheetClickedButtonAtIndex(1);
    EXPECT_TRUE(openedUrls.empty());
    urlOpens = false;
    hub->actionSheetClickedButtonAtIndex(0);
    EXPECT_EQ(hub->urlString(), address) << "an address the platform cannot open stays";
    urlOpens = true;
    hub->actionSheetClickedButtonAtIndex(0);
    // The list records attempts, the refused one included, so one refusal and one success leave
    // the address in it twice.
    EXPECT_EQ(openedUrls, std::vector<std::string>({address, address}));
    EXPECT_TRUE(hub->urlString().empty());
    // With the address already empty this call must add no attempt, so the count stays at two.
    hub->openSafari();
    EXPECT_EQ(openedUrls.size(), 2u) << "cleared after the open";
}

struct EmailCase
{
    const char* text;
    bool accepted;
};

TEST_F(Community, TheEmailRule)
{
    // In the accented case the escape \xA9 ends only because the next letter, y, is no hexadecimal
    // digit. A letter from a to f there would be read as part of the escape.
    const EmailCase cases[] = {
        {"player@example.com", true},
        {"first.last+tag@mail.example.org", true},
        {"a@b.co", true},
        {"a@b.c", false},                  // five characters
        {"pl..ayer@example.com", false},   // two full stops
        {".player@example.com", false},    // begins with one
        {"player.@example.com", false},    // ends with one
        {"pla|yer@example.com", false},    // vertical bar
        {"player@a.b.example.com", false}, // four labels
        {"player@-example.com", false},    // a label begins with a hyphen
        {"player@example-.com", false},
        {"player@example.zzzz", false},    // not a known top-level label
        {"player@example.COM", true},
        {"pl\xC3\xA9yer@example.com", false},
        {"player@sub.example.com", true},
        {"play@er@example.com", false},
        {"player", false},
    };
    for (const EmailCase& c : cases)
        EXPECT_EQ(textIsFormattedLikeEmail(c.text), c.accepted) << c.text;
    // The last-label rule on its own: an empty label and one that begins with a digit are refused.
    EXPECT_TRUE(isValidDomainTId("com"));
    EXPECT_FALSE(isValidDomainTId(""));
    EXPECT_FALSE(isValidDomainTId("1com"));
}

struct DateCase
{
    const char* month;
    const char* day;
    const char* year;
    bool done;
};

// Each field is judged alone, with no look at the others: 2/31/1990 passes because 31 is a
// possible day in some month. The year's lower edge lies between 1900, refused, and 1901, taken.
TEST_F(Community, TheDateRulesIgnoreTheCalendar)
{
    const DateCase cases[] = {
        {"3", "7", "1990", true}, {"13", "7", "1990", false}, {"3", "0", "1990", false}, {"3", "32", "1990", false},
        {"3", "7", "1900", false}, {"3", "7", "199", false}, {"2", "31", "1990", true}, {"12", "1", "1901", true},
    };
    for (const DateCase& c : cases)
    {
        // The three rules are joined in one check, so a failure names the whole date and not the
        // field that caused it.
        EXPECT_EQ(isValidMonthText(c.month) && isValidDayText(c.day) && isValidYearText(c.year), c.done)
            << c.month << "/" << c.day << "/" << c.year;
    }
}

// A value past the 32-bit range reads as the nearest end of it, never wrapped into range:
// 4294967297 was taken for month 1 and 4294967298 for day 2.
TEST_F(Community, ValuesPastTheIntegerRangeAreNoDate)
{
    // -4294967295 would wrap to 1 as well, a valid month, and the twenty-digit value does not even
    // fit 64 bits. "03" and "07" show that leading zeros are read as decimal and accepted.
    const DateCase cases[] = {
        {"4294967297", "7", "1990", false}, {"3", "4294967298", "1990", false}, {"-4294967295", "7", "1990", false},
        {"99999999999999999999", "7", "1990", false}, {"03", "07", "1990", true},
    };
    for (const DateCase& c : cases)
    {
        EXPECT_EQ(isValidMonthText(c.month) && isValidDayText(c.day) && isValidYearText(c.year), c.done)
            << c.month << "/" << c.day << "/" << c.year;
    }
    EXPECT_EQ(fieldInteger("4294967297"), INT32_MAX);
    EXPECT_EQ(fieldInteger("-4294967297"), INT32_MIN);
    // Reading stops at the first character that is no digit, and text without leading digits gives
    // 0, which the month and day rules refuse.
    EXPECT_EQ(fieldInteger("12abc"), 12);
    EXPECT_EQ(fieldInteger("abc"), 0);
}

// The 33 bytes are 32 of text and the terminating zero.
TEST(VELTFields, AreCutToThirtyTwoBytesOnACharacterBoundary)
{
    char field[33];
    // Filled with non-zero bytes, so the terminator the checks depend on must be written by
    // copyVELTField and cannot be left over from a cleared buffer.
    std::memset(field, 'x', sizeof field);
    const std::string forty(40, 'e');
    copyVELTField(field, forty);
    EXPECT_EQ(std::string(field), forty.substr(0, 32));
    // Twenty two-byte characters: 32 bytes hold sixteen whole ones.
    std::string accents;
    for (int i = 0; i < 20; ++i)
        accents += "\xC3\xA9";
    copyVELTField(field, accents);
    EXPECT_EQ(std::string(field), accents.substr(0, 32));
    // One byte, then two-byte characters: the 32nd byte would split one, so it goes.
    copyVELTField(field, "a" + accents);
    // One byte and fifteen two-byte characters make 31; the sixteenth would need bytes 32 and 33.
    EXPECT_EQ(std::strlen(field), 31u);
    EXPECT_EQ(std::string(field), ("a" + accents).substr(0, 31));
    // A short value over a longer one: the text must end after its two bytes, with none of the
    // earlier content showing behind it.
    copyVELTField(field, "\xC3\xA9");
    EXPECT_EQ(std::string(field), "\xC3\xA9");
    // The string version must cut at the same place as the copy into the field.
    EXPECT_EQ(cutToVELTField("a" + accents), ("a" + accents).substr(0, 31));
}

struct VELT : ::testing::Test, AccountWorld
{
    std::shared_ptr<VELTAccountViewController> screen;
    // The account name is set before the screen is shown, because the header shows it and pressing
    // register copies it into the VELT name.
    VELT()
    {
        account.setAccountName("PlayerOne");
        screen = show(std::make_shared<VELTAccountViewController>(), "VELTAccount");
    }
    // Ask for this at each use instead of keeping the pointer: it stands for the address on the
    // e-mail page and for the first password on the password page.
    Kit::TextField* primary() { return screen->primaryTextField(); }
    void done()
    {
        press("doneButtonClicked:");
        passSeconds(1);
    }
    // A missing button counts as disabled, so a check that Done is off also passes when there is
    // no button at all.
    bool doneEnabled() { return screen->doneButton() && screen->doneButton()->isEnabled(); }
    // The three page helpers build on each other, and each must start from the introduction of a
    // newly shown screen. This one ends in state 1, the next in state 2.
    void toDatePage(const std::string& email)
    {
        press("veltRegisterClicked:");
        type(primary(), email);
        done();
    }
    void toPasswordPage()
    {
        toDatePage("player@example.com");
        // Only the first element names std::pair; the list takes its element type from it, and the
        // other two braces are converted to that.
        for (auto [f, t] : {std::pair{screen->monthTextField(), "3"}, {screen->dayTextField(), "7"}, {screen->yearTextField(), "1990"}})
        {
            f->setText(t);
            endEditing(f);
        }
        done();
    }
    // The trailing underscore is needed because register is a C++ keyword. The last done() starts
    // the task, so nextTask has to be set before this call.
    void register_(const std::string& password)
    {
        toPasswordPage();
        type(primary(), password);
        type(screen->secondaryTextField(), password);
        done();
    }
};

TEST_F(VELT, StartsOnTheIntroductionWithDoneHiddenAndTheHeaderNamed)
{
    EXPECT_EQ(screen->title(), "VELT");
    EXPECT_FALSE(screen->render3DBackground());
    EXPECT_EQ(screen->menuState(), 0);
    ASSERT_NE(screen->doneButton(), nullptr);
    EXPECT_TRUE(screen->doneButton()->isHidden());
    EXPECT_TRUE(screen->veltRegisterButton()->isEnabled());
    ASSERT_NE(screen->accountHeaderLabel(), nullptr);
    EXPECT_EQ(screen->accountHeaderLabel()->text(), "PlayerOne");

    press("veltRegisterClicked:");
    EXPECT_FALSE(screen->veltRegisterButton()->isEnabled());
    // The name is stored at this first press, long before anything is registered.
    EXPECT_STREQ(account.mVELTAccountName, "PlayerOne");
    EXPECT_FALSE(screen->doneButton()->isHidden());
    EXPECT_FALSE(screen->mainScrollView()->isHidden());
    // The pages lie one below another, each as high as the scroll view's frame, so the first page
    // after the introduction is at an offset of one height.
    EXPECT_EQ(screen->mainScrollView()->contentOffset().y, screen->mainScrollView()->frame().size.height);
    ASSERT_NE(primary(), nullptr);
}

TEST_F(VELT, TheEmailFieldEnablesDoneOnlyForAnAddressAndTakesNo255thCharacter)
{
    press("veltRegisterClicked:");
    type(primary(), "player@example");
    EXPECT_FALSE(doneEnabled());
    EXPECT_TRUE(screen->usernameCheckImage()->isHidden());
    type(primary(), "player@example.com");
    EXPECT_TRUE(doneEnabled());
    EXPECT_FALSE(screen->usernameCheckImage()->isHidden());
    // 64 + 1 + 189 makes 254, the longest text the field keeps; the "c" typed after it is the
    // 255th and must not appear.
    const std::string long_ = std::string(64, 'a') + "@" + std::string(189, 'b'); // 254 characters
    type(primary(), long_ + "c");
    EXPECT_EQ(primary()->text(), long_);
}

TEST_F(VELT, DatePageDoneFollowsTheThreeFields)
{
    toDatePage("player@example.com");
    EXPECT_EQ(screen->menuState(), 1);
    EXPECT_EQ(screen->email(), "player@example.com");
    EXPECT_STREQ(account.mVELTEmailAddress, "player@example.com");
    ASSERT_NE(screen->monthTextField(), nullptr);
    EXPECT_FALSE(doneEnabled());
    auto set = [&](Kit::TextField* f, const char* t) {
        f->setText(t);
        endEditing(f);
    };
    set(screen->monthTextField(), "2");
    set(screen->dayTextField(), "31");
    // Two valid fields are not enough while the year is still empty.
    EXPECT_FALSE(doneEnabled());
    set(screen->yearTextField(), "199");
    // The year field's tag stays 0 while its text is refused.
    EXPECT_EQ(screen->yearTextField()->tag(), 0);
    EXPECT_FALSE(doneEnabled());
    set(screen->yearTextField(), "1990");
    // Done comes on for 31 February, since the page uses the same field-by-field rules.
    EXPECT_TRUE(doneEnabled());
    set(screen->monthTextField(), "13");
    EXPECT_FALSE(doneEnabled()) << "an invalid value updates Done here";
    set(screen->monthTextField(), "3");
    set(screen->dayTextField(), "7");
    done();
    // Despite its name, age() holds the birth date as year-month-day, built from the typed values
    // without padding. The account gets the same text.
    EXPECT_EQ(screen->age(), "1990-3-7");
    EXPECT_STREQ(account.mVELTDateOfBirth, "1990-3-7");
    EXPECT_EQ(screen->menuState(), 2);
}

TEST_F(VELT, ADifferingEightCharacterVerificationEnablesDone)
{
    toPasswordPage();
    ASSERT_NE(screen->secondaryTextField(), nullptr);
    type(primary(), "short");
    type(screen->secondaryTextField(), "shorter");
    EXPECT_FALSE(doneEnabled());
    EXPECT_TRUE(screen->passwordCheckImage()->isHidden());
    type(screen->secondaryTextField(), "elsewise");
    EXPECT_TRUE(doneEnabled());
    EXPECT_FALSE(screen->passwordCheckImage()->isHidden());
    type(primary(), "password1");
    EXPECT_FALSE(screen->usernameCheckImage()->isHidden());
    // Starting to edit the first field empties the second, so the verification has to be typed
    // again; Done and the first field's tick go with it.
    primary()->sendActions(Kit::kEditingDidBegin);
    EXPECT_TRUE(screen->secondaryTextField()->text().empty());
    EXPECT_FALSE(doneEnabled());
    EXPECT_TRUE(screen->usernameCheckImage()->isHidden());
}

// nextTask is left unset here, so the request is made but yields task 0, which the screen treats
// as unavailable.
TEST_F(VELT, WithNoTaskStartedNothingIsRegistered)
{
    // The screen keeps all 40 characters, while the account field and the request get the first
    // 32: the 28 letters and "@exa".
    const std::string email = std::string(28, 'p') + "@example.com"; // 40 characters
    ASSERT_TRUE(textIsFormattedLikeEmail(email));
    // Set beforehand so that the check for false further down proves the registration attempt
    // clears it.
    account.mVELTRegistered = true;
    toDatePage(email);
    EXPECT_EQ(screen->email(), email);
    EXPECT_EQ(std::string(account.mVELTEmailAddress), email.substr(0, 32));
    // The dates are entered by hand because toPasswordPage() would type its own e-mail address.
    for (auto [f, t] : {std::pair{screen->monthTextField(), "3"}, {screen->dayTextField(), "7"}, {screen->yearTextField(), "1990"}})
    {
        f->setText(t);
        endEditing(f);
    }
    done();
    type(primary(), "password1");
    type(screen->secondaryTextField(), "password1");
    done();
    ASSERT_EQ(veltCalls.size(), 1u);
    EXPECT_EQ(veltCalls[0].email, email.substr(0, 32));
    EXPECT_EQ(veltCalls[0].age, "1990-3-7");
    EXPECT_EQ(veltCalls[0].password, "password1");
    EXPECT_EQ(veltCalls[0].name, "PlayerOne");
    // The state moves on to 4 even though no task was started.
    EXPECT_EQ(screen->menuState(), 4);
    EXPECT_EQ(screen->currentTask(), 0u);
    EXPECT_FALSE(account.mVELTRegistered);
    ASSERT_FALSE(popUps.empty());
    EXPECT_EQ(popUps.back(), Shell::localizedString("VELT_unavailable"));
    // The confirmation must not have been loaded, nor the account saved; both belong to a task's
    // Done.
    EXPECT_EQ(Play::Test::findLabelled(screen->view(), "VELTRegistered"), nullptr);
    EXPECT_EQ(saves, 0);
    done();
    EXPECT_EQ(veltCalls.size(), 1u) << "states 3 and 4 store nothing and start nothing";
}

TEST_F(VELT, TheConfirmationComesWithItsOwnTasksDone)
{
    nextTask = 77;
    register_("password1");
    EXPECT_EQ(screen->currentTask(), 77u);
    EXPECT_FALSE(account.mVELTRegistered);
    // The same notification with a different task number must be ignored; only the number the
    // screen holds counts.
    post(VELTAccountViewController::kTaskDone, 78);
    EXPECT_FALSE(account.mVELTRegistered) << "another task's Done";
    post(VELTAccountViewController::kTaskDone, 77);
    EXPECT_TRUE(account.mVELTRegistered);
    EXPECT_EQ(saves, 1);
    ASSERT_NE(screen->loadedView(), nullptr);
    // The confirmation is placed inside the scroll view and not over the whole screen.
    EXPECT_EQ(screen->loadedView()->superview(), screen->mainScrollView());
    EXPECT_TRUE(popUps.empty());
}

TEST_F(VELT, AFailedTaskSaysUnavailable)
{
    nextTask = 9;
    register_("password1");
    post(VELTAccountViewController::kTaskFailed, 9);
    EXPECT_FALSE(account.mVELTRegistered);
    ASSERT_EQ(popUps.size(), 1u);
    EXPECT_EQ(popUps[0], Shell::localizedString("VELT_unavailable"));
}

// The "VELT_unavailable" notice closes with its OK, whether no task was started or it failed:
// it was shown with no action, and the delegate's OK button does only what it is given, so the
// notice stayed over the screen for good.
TEST_F(VELT, TheUnavailableNoticeClosesWithItsOK)
{
    // Task 0 brings the notice straight from the last done(); task 9 brings it only with the
    // Failed notification.
    for (uint32_t task : {0u, 9u})
    {
        SCOPED_TRACE(task);
        // The second round needs a new screen, because the first one ended in a state where Done
        // starts nothing.
        if (task)
            screen = show(std::make_shared<VELTAccountViewController>(), "VELTAccount");
        nextTask = task;
        register_("password1");
        if (task)
            post(VELTAccountViewController::kTaskFailed, task);
        ASSERT_FALSE(popUps.empty());
        EXPECT_EQ(popUps.back(), Shell::localizedString("VELT_unavailable"));
        ASSERT_TRUE(bool(yesActions.back()));
        // Counted by difference, since both rounds share the same world and its records.
        const int closed = popUpsClosed;
        yesActions.back()();
        EXPECT_EQ(popUpsClosed, closed + 1);
        EXPECT_EQ(sounds.back(), "select");
    }
}

TEST_F(VELT, APasswordOfWideCharactersIsStoredWhole)
{
    std::string accents;
    for (int i = 0; i < 20; ++i)
        accents += "\xC3\xA9";
    register_(accents);
    ASSERT_EQ(veltCalls.size(), 1u);
    // Twenty two-byte characters are 40 bytes; the request gets sixteen whole ones, 32 bytes,
    // while the screen keeps all twenty.
    EXPECT_EQ(veltCalls[0].password, accents.substr(0, 32));
    EXPECT_EQ(screen->password(), accents);
}

} // namespace
} // namespace Vyx::Online
