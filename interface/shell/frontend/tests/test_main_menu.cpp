/*
 * Checks the main menu twice over: its free functions (ticker step, launch URL parsing, name
 * cutting, artist date comparison) through tables of cases, and the screen itself through a stage
 * whose services are lambdas. The stage puts its lambdas into the shared `mainMenu()` services and
 * records messages, pop-ups and calls in its own fields. A test sets those fields or replaces
 * further services, calls `show()` to make the menu the root and run a second of time, then
 * presses buttons and reads the records. Inputs such as the run count, the launch URL and the
 * subjects have to be in place before `show()`, because the menu acts on them as it appears. Time
 * advances through `passSeconds`, so slides and pushes are complete when their results are
 * checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "game/online/MailBoxEntry.h"
#include "game/online/MailHeader.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/MailMessageSettings.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/frontend/tests/support_frontend.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Shell::Test {
namespace {

TEST(MainMenuTicker, OffsetsRunPastTheContentWidthThenStartAgainFrom300Left)
{
    // With a content width of 500 the offsets shown run ..., 500, 501, -299, -298, ...
    float x = 499;
    std::vector<float> shown;
    // Each result is fed back as the next input, the way a ticker uses the function: 499 gives
    // 500, 500 gives 501, 501 is past the width and gives -299, then -298. Whole numbers of this
    // size are exact in a float, so plain equality is enough.
    for (int i = 0; i < 4; ++i)
        shown.push_back(x = nextTickerOffset(x, 500));
    EXPECT_EQ(shown, (std::vector<float>{500, 501, -299, -298}));
    struct Case
    {
        // The wrap depends on the offset passed in, not on the one returned. With a width of 500,
        // an offset of exactly 500 is not yet past it and still steps to 501, while 500.5 is past
        // it and restarts at -299, which is -300 plus one step. An empty strip follows the same
        // rule: 0 steps to 1, and 1 restarts.
        float x, width, next;
    } cases[] = {
        {-300, 500, -299}, {500, 500, 501}, {500.5f, 500, -299}, {0, 0, 1}, {1, 0, -299}, {-300, 0, -299},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextTickerOffset(c.x, c.width), c.next) << c.x << " in " << c.width;
}

TEST(MainMenuLaunchURL, SongAndArtistAreThePartsAfterTheirKeys)
{
    using O = std::optional<std::string>;
    struct Case
    {
        const char* url;
        // An absent value and an empty one are different results: `song=` gives an empty string,
        // while a key with nothing after it, as in `artist=Copper,song`, gives nullopt.
        O song, artist;
    } cases[] = {
        {"tunelark://song=Night bus,artist=Copper", "Night bus", "Copper"},
        {"tunelark://artist=Copper,song=Night bus", "Night bus", "Copper"},
        {"tunelark://artist=Copper", std::nullopt, "Copper"},
        {"tunelark://artist=Copper,song", std::nullopt, "Copper"},
        {"tunelark://song=Tide", "Tide", std::nullopt},
        {"tunelark://song=,artist=", "", ""},
        {"tunelark://song=A,song=B", "A", std::nullopt},
        {"tunelark://x=song,song=C", "song", std::nullopt},
        {"tunelark://", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    // The expected values fit a split at both `=` and `,`, where a value is the part following the
    // first part equal to its key. So `song=A,song=B` gives A, and `x=song,song=C` splits into x,
    // song, song, C and gives "song", because the first match is the value of x.
    for (const Case& c : cases)
    {
        const LaunchParts parts = parseLaunchParts(c.url);
        EXPECT_EQ(parts.song, c.song) << c.url;
        EXPECT_EQ(parts.artist, c.artist) << c.url;
    }
}

TEST(MainMenuLaunchURL, ANameCutAt127BytesStopsAtACharacterBoundary)
{
    const std::string e = "\xC3\xA9"; // two bytes
    const std::string three = "\xE2\x82\xAC";
    struct Case
    {
        std::string text;
        // A character that does not fit whole is dropped whole. 126 letters and a two-byte
        // character make 128 bytes; a cut at 127 would leave half of it, so 126 bytes are kept.
        // 124 letters and a three-byte character fill 127 exactly, so the character stays and the
        // z goes.
        std::string kept;
    } cases[] = {
        {"Tide", "Tide"},
        {std::string(127, 'a') + "b", std::string(127, 'a')},
        {std::string(125, 'a') + e, std::string(125, 'a') + e},
        {std::string(126, 'a') + e, std::string(126, 'a')},
        {std::string(125, 'a') + three, std::string(125, 'a')},
        {std::string(124, 'a') + three + "z", std::string(124, 'a') + three},
    };
    for (const Case& c : cases)
    {
        char out[LaunchRequest::kNameSize];
        // The buffer is filled with a non-zero byte so that a terminator the copy failed to write
        // cannot be hidden by a zero that happened to be there.
        std::memset(out, 'x', sizeof out);
        copyLaunchName(out, sizeof out, c.text);
        EXPECT_EQ(std::string(out), c.kept) << c.text.size();
    }
}

// A destination screen built for the test.
class StandInChallenges : public VQViewController
{
public:
    // Must equal the name the class is registered under and the name the test expects in the
    // navigation stack.
    const char* className() const override { return "ChallengeViewerMainViewController"; }
};

// The main menu as the root, over faked connection, inbox and profile.
struct MenuStage : FrontEndStage
{
    struct Message
    {
        int32_t type, value;
        std::string text; // a C string's, or the number
    };
    // Kept in posting order and never emptied by the stage; a test that looks at one step clears
    // the list just before it.
    std::vector<Message> messages;
    std::vector<std::string> popUps;
    // The actions are stored, not run, so a test answers a pop-up by calling one. `popUps`
    // collects the texts of both kinds while these lists are split by kind, so equal indexes match
    // only as long as one kind has been shown.
    std::vector<std::function<void()>> yes, ok;
    bool connected = false;
    std::vector<std::string> subjects;
    // A run count of 1 makes the menu show its first-run welcome. Tests about other things set it
    // to 2 so that this pop-up does not get into their records.
    int refreshes = 0, runCount = 1, closed = 0;
    std::string url;
    // Built before the constructor body runs, so the menu object exists before the fakes are
    // installed; it meets them when it is shown.
    std::shared_ptr<MainMenuViewController> menu = std::make_shared<MainMenuViewController>();

    MenuStage()
    {
        registerCommonViewClasses();
        Kit::ClassRegistry::shared().registerController<MainMenuViewController>("MainMenuViewController");
        VQViewController::services().post = [this](const Game::ObjectMessage& m) {
            // Tells from type and value whether the payload is text: type 31, or type 30 with
            // value 16. The rest is read as a number and stored in decimal, so an expected payload
            // of 29 is written "29". A new message carrying text has to be added here, or its
            // payload is read as a number.
            const bool text = (m.mType == 31) || (m.mType == 30 && m.mValue == 16);
            messages.push_back({m.mType, m.mValue, text ? std::string(m.data<const char>()) : std::to_string(m.number())});
        };
        MainMenuServices& s = mainMenu();
        // One lambda answers both questions, so the two cannot differ unless a test replaces one.
        // It reads the field at each call, so a test can drop the connection after `show()`.
        s.online = s.connected = [this] { return connected; };
        // True as soon as there is an entry, even one with an empty subject. An inbox of two empty
        // subjects therefore counts as populated, a case tested on its own below.
        s.inboxPopulated = [this] { return !subjects.empty(); };
        s.inboxCount = [this] { return int32_t(subjects.size()); };
        s.inboxSubject = [this](int32_t i) -> std::optional<std::string> {
            // An index out of range gives nullopt rather than an empty string, which keeps a
            // missing entry apart from an entry whose subject is empty.
            if (i < 0 || size_t(i) >= subjects.size())
                return std::nullopt;
            return subjects[size_t(i)];
        };
        s.refreshInbox = [this] { ++refreshes; };
        // Returns the count as set, without raising it, so this and the "gameRunCount" counter
        // below agree however often they are asked.
        s.startRun = [this] { return runCount; };
        s.counter = [this](const std::string& name) { return name == "gameRunCount" ? runCount : 0; };
        s.memoryLow = [] { return false; };
        // A fixed result makes the menu's random choice repeatable; the first-appearance test
        // relies on it for the idle animation it expects.
        s.random = [] { return 0u; };
        s.launchURL = [this] { return url; };
        s.showOkPopUp = [this](const std::string& text, std::function<void()> action) {
            popUps.push_back(text);
            ok.push_back(std::move(action));
        };
        // The third parameter, the action for "no", is dropped, so a test can answer these pop-ups
        // with yes only.
        s.showYesNoPopUp = [this](const std::string& text, std::function<void()> y, std::function<void()>) {
            popUps.push_back(text);
            yes.push_back(std::move(y));
        };
        s.closePopUp = [this] { ++closed; };
        menu->setNibName("MainMenu");
    }
    ~MenuStage()
    {
        // The order matters: the lambdas hold `this`, so the screens go while the stage's fields
        // still exist, and then the shared services are reset so that the next test does not call
        // into a destroyed stage.
        takeDownScreens();
        resetMainMenu();
    }
    void show()
    {
        // Set without animation; the second that follows is for the menu's own slide-in, which
        // ends with the panel at y 285.
        navigation->setViewControllers({menu}, false);
        passSeconds(1.0);
    }
    // Type, value and payload must all match, but position and number of occurrences are not
    // looked at. To prove that a message belongs to a certain step, clear `messages` before that
    // step.
    bool posted(int32_t type, int32_t value, const std::string& text) const
    {
        for (const Message& m : messages)
            if (m.type == type && m.value == value && m.text == text)
                return true;
        return false;
    }
};

TEST(MainMenu, TheFirstAppearanceSlidesThePanelInStartsTheMusicAndWelcomesTheFirstRun)
{
    MenuStage stage;
    stage.show();
    // Fatal on failure, since the lines below dereference the view.
    ASSERT_NE(stage.menu->mainMenuView(), nullptr);
    EXPECT_FLOAT_EQ(stage.menu->mainMenuView()->frame().origin.y, 285);
    EXPECT_TRUE(stage.posted(24, 0, "3"));
    EXPECT_TRUE(stage.posted(23, 2, "0"));
    EXPECT_TRUE(stage.posted(30, 8, "29")); // idle animation 0
    ASSERT_EQ(stage.popUps.size(), 1u);
    EXPECT_EQ(stage.popUps[0], "Welcome! Would you like to see how to play?");
    EXPECT_EQ(stage.menu->feedLabel()->titleForState(Kit::kStateNormal), "News: offline");
    EXPECT_TRUE(stage.menu->timerRunning());
}

TEST(MainMenu, TheSecondRunShowsNoWelcomeAndALaunchSongSkipsIt)
{
    {
        // The inner block ends this stage before the next is built. Both write to the same shared
        // services, and this one's destructor resets them, which must not happen under a second
        // live stage.
        MenuStage stage;
        stage.runCount = 2;
        stage.show();
        EXPECT_TRUE(stage.popUps.empty());
    }
    // The run count stays 1 here, so the welcome would be due; that is what gives the empty pop-up
    // list below its meaning.
    MenuStage stage;
    stage.url = "tunelark://song=Night bus,artist=Copper";
    stage.show();
    EXPECT_TRUE(stage.popUps.empty()) << "a launch URL acted on skips the first-run prompts";
    EXPECT_TRUE(launchRequest().pending);
    EXPECT_STREQ(launchRequest().song, "Night bus");
    EXPECT_STREQ(launchRequest().artist, "Copper");
}

TEST(MainMenu, WelcomeYesWithNoTutorialOnlyClosesThePopUp)
{
    MenuStage stage;
    stage.show();
    ASSERT_EQ(stage.yes.size(), 1u);
    // Runs the stored answer as a tap on yes would. The second that follows gives a slide-out or a
    // push time to happen, so an unwanted one would show in the stack or the panel's position.
    stage.yes[0]();
    stage.passSeconds(1.0);
    EXPECT_EQ(stage.closed, 1);
    EXPECT_EQ(stage.menu->selectedMenuType(), MainMenuViewController::kNone);
    EXPECT_EQ(stage.stack(), std::vector<std::string>{"MainMenuViewController"});
    EXPECT_FLOAT_EQ(stage.menu->mainMenuView()->frame().origin.y, 285);
}

TEST(MainMenu, ADestinationNotBuiltIsLoggedAndTheMenuTakesInputAgain)
{
    MenuStage stage;
    stage.show();
    // The stage registers no class for this destination, so the press starts a departure that
    // cannot be completed. The checks cover the way back: input allowed, selection cleared, the
    // menu still alone in the stack and the panel at 285 again.
    stage.menu->quickPlayPressed();
    stage.passSeconds(1.0);
    EXPECT_TRUE(stage.menu->allowInput());
    EXPECT_EQ(stage.menu->selectedMenuType(), MainMenuViewController::kNone);
    EXPECT_EQ(stage.stack(), std::vector<std::string>{"MainMenuViewController"});
    EXPECT_FLOAT_EQ(stage.menu->mainMenuView()->frame().origin.y, 285);
}

TEST(MainMenu, OfflineCommunityAndTickerShowTheConnectPopUp)
{
    MenuStage stage;
    stage.runCount = 2;
    stage.show();
    stage.menu->communityPressed();
    stage.menu->newsButtonTouched();
    // Two equal texts, one for each press. The second appears because the first press left the
    // menu taking input.
    EXPECT_EQ(stage.popUps, (std::vector<std::string>(2, MainMenuViewController::kOfflineText)));
    EXPECT_TRUE(stage.menu->allowInput());
}

TEST(MainMenu, TheTickerShowsSubjectsLongerThanFourCharactersAndScrolls)
{
    MenuStage stage;
    stage.runCount = 2;
    stage.connected = true;
    stage.subjects = {"Hi", "", "abc"}; // " Hi " is 4 characters: no item; " abc " is shown
    stage.show();
    const auto& objects = stage.menu->feedObjects();
    // The count fits one divider for each entry after the first, whether or not the entry gets an
    // item: three entries give two dividers, and only "abc" gives an item. The item comes after
    // the dividers in the list.
    ASSERT_EQ(objects.size(), 3u); // two dividers and one item
    auto* item = dynamic_cast<Kit::Button*>(objects[2].get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->titleForState(Kit::kStateNormal), " abc ");
    // The tag is the entry's index in the inbox, not its place among the shown items; opening a
    // message depends on this when earlier subjects were skipped.
    EXPECT_EQ(item->tag(), 2);
    EXPECT_FLOAT_EQ(objects[1]->frame().origin.x, 11);
    EXPECT_TRUE(stage.menu->isScrollingMessages());
    EXPECT_TRUE(stage.menu->feedLabel()->isHidden());
    const float before = stage.menu->savedScrollPt().x;
    stage.passSeconds(0.5);
    EXPECT_GT(stage.menu->savedScrollPt().x, before);

    // The inbox changed under the items: a tap on a missing entry does nothing.
    stage.subjects.resize(1);
    // The item still carries tag 2 while only entry 0 is left. This is the last use of `item`: the
    // disconnect below empties the list it was taken from.
    stage.menu->goToMail(*item);
    EXPECT_TRUE(stage.menu->allowInput());
    EXPECT_EQ(stage.menu->selectedMenuType(), MainMenuViewController::kNone);

    // Disconnected: the status text comes back and the timer stops.
    stage.connected = false;
    // The connection is dropped first, so the fake agrees with the notification if the menu asks
    // while handling it.
    Kit::Notification lost;
    lost.name = "OrbweaveDisconnected";
    stage.menu->handleNotification(lost);
    EXPECT_FALSE(stage.menu->feedTimerRunning());
    EXPECT_FALSE(stage.menu->feedLabel()->isHidden());
    EXPECT_TRUE(stage.menu->feedObjects().empty());
}

// The message screen a ticker item opens, as the online screens' one takes its settings.
class MessageStandIn : public VQViewController, public MailMessageSettings
{
public:
    // The menu finds its destination by this name, so it has to match the registration in the test
    // below.
    const char* className() const override { return "MailBoxViewMessageViewController"; }
    void setEntry(std::shared_ptr<Game::MailBoxEntry> e) override { entry = std::move(e); }
    void setCanDelete(bool on) override { canDelete = on; }
    std::shared_ptr<Game::MailBoxEntry> entry;
    // Starts true, so the false expected later can only come from a call to `setCanDelete`.
    bool canDelete = true;
};

TEST(MainMenu, ATickerItemOpensItsEntrysMessage)
{
    MenuStage stage;
    stage.runCount = 2;
    stage.connected = true;
    stage.subjects = {"Welcome to the demo"};
    auto news = std::make_shared<Game::MailBoxEntry>();
    news->setHeader(Game::MailHeader::make(Game::MAIL_NEWS, "MOTD_welcomeSubject", "MOTD_body"));
    // Answers for index 0 alone, the tag of the single subject's item; other indexes have no
    // entry.
    mainMenu().inboxEntry = [&news](int32_t i) { return i == 0 ? news : nullptr; };
    // Registered before the tap, because the screen is created by class name when the menu leaves.
    Kit::ClassRegistry::shared().registerController<MessageStandIn>("MailBoxViewMessageViewController");
    stage.show();
    auto* item = dynamic_cast<Kit::Button*>(stage.menu->feedObjects().back().get());
    ASSERT_NE(item, nullptr);
    stage.menu->goToMail(*item);
    stage.passSeconds(1);
    // The cast fails unless the top screen is the test's own class, so it confirms which screen
    // was opened and also gives access to what was set on it.
    auto message = std::dynamic_pointer_cast<MessageStandIn>(stage.navigation->viewControllers().back());
    ASSERT_NE(message, nullptr);
    // Compares pointers: the screen must hold this very entry, not an equal one.
    EXPECT_EQ(message->entry, news);
    EXPECT_FALSE(message->canDelete); // news is not deleted
    EXPECT_EQ(stage.menu->selectedMenuType(), MainMenuViewController::kMail);
}

// The mail list a tap on the ticker area opens.
class MailListStandIn : public VQViewController
{
public:
    const char* className() const override { return "MailBoxViewController"; }
};

// While messages scroll, a tap on the strip beside its items reaches the ticker area and opens
// the mail list; a tap on an item stays the item's. The strip took them all before: the list
// never opened.
TEST(MainMenu, TheTickerAreaBesideTheScrollingItemsOpensTheMailList)
{
    MenuStage stage;
    stage.runCount = 2;
    stage.connected = true;
    stage.subjects = {"Welcome to the demo"};
    Kit::ClassRegistry::shared().registerController<MailListStandIn>("MailBoxViewController");
    stage.show();
    // Both conditions have to hold before the touches mean anything: the strip must be up and the
    // status text out of the way.
    ASSERT_TRUE(stage.menu->isScrollingMessages());
    ASSERT_TRUE(stage.menu->feedLabel()->isHidden());
    auto* item = dynamic_cast<Kit::Button*>(stage.menu->feedObjects().back().get());
    ASSERT_NE(item, nullptr);
    const Kit::Rect b = item->bounds();
    // The items come in from the right, 300 points in: the item's start is on the screen, the
    // strip's left part empty.
    const Kit::Point onItem = item->convertToWindow({b.origin.x + 4, b.origin.y + b.size.height / 2});
    // Guards the hit test below: a point at 320 or beyond would lie off the screen, and the next
    // check would fail for the wrong reason.
    ASSERT_LT(onItem.x, 320);
    EXPECT_EQ(stage.window.hitTest(onItem), item);
    // Same height as the item, so the point is on the strip too, but at x 20, where no item has
    // arrived yet.
    const Kit::Point beside{20, onItem.y};
    auto* area = dynamic_cast<Kit::Button*>(stage.window.hitTest(beside));
    ASSERT_NE(area, nullptr) << "the strip took the touch";
    // The label carries the name of the button's action, which tells the ticker area apart from
    // another button at that point.
    EXPECT_EQ(area->accessibilityLabel(), "newsButtonTouched");
    area->sendActions(Kit::kTouchUpInside);
    // Long enough for the panel to slide out and the list to be pushed.
    stage.passSeconds(2.0);
    EXPECT_EQ(stage.stack(), (std::vector<std::string>{"MainMenuViewController", "MailBoxViewController"}));
}

// The four-character rule counts characters, not bytes: two accented letters are two.
TEST(MainMenu, TheTickerCountsASubjectsCharactersNotItsBytes)
{
    MenuStage stage;
    stage.runCount = 2;
    stage.connected = true;
    // Counted with the space added on each side, the first has 4 characters and gets no item, the
    // second 5 and is shown. Counted in bytes they would have 6 and 7, and both would be shown.
    stage.subjects = {"\xC3\xA9\xC3\xA9", "\xC3\xA9t\xC3\xA9"}; // 2 and 3 characters, 4 and 5 bytes
    stage.show();
    const auto& objects = stage.menu->feedObjects();
    ASSERT_EQ(objects.size(), 2u); // a divider and the second subject's item
    auto* item = dynamic_cast<Kit::Button*>(objects[1].get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->tag(), 1);
}

TEST(MainMenu, SubjectsAllEmptyRefreshTheInboxAndKeepTheStatusText)
{
    MenuStage stage;
    stage.runCount = 2;
    stage.connected = true;
    stage.subjects = {"", ""};
    stage.show();
    // At least one, not exactly one: the menu may ask again while the second in `show()` passes.
    EXPECT_GE(stage.refreshes, 1);
    EXPECT_FALSE(stage.menu->isScrollingMessages());
    EXPECT_FALSE(stage.menu->feedLabel()->isHidden());
}

TEST(MainMenu, LeavingForChallengesAndComingBackDrivesTheScene)
{
    MenuStage stage;
    Kit::ClassRegistry::shared().registerController<StandInChallenges>("ChallengeViewerMainViewController");
    stage.runCount = 2;
    stage.show();
    // Drops what the appearance posted, so the checks below see only the messages of leaving.
    stage.messages.clear();
    stage.menu->challengePressed();
    stage.menu->challengePressed(); // a second tap during the slide-out does nothing
    EXPECT_FALSE(stage.menu->allowInput());
    EXPECT_EQ(stage.menu->selectedMenuType(), MainMenuViewController::kChallenges);
    // Checked before time passes: the exit messages go out with the press itself, not at the end
    // of the slide.
    EXPECT_TRUE(stage.posted(31, 0, "BaseExit"));
    EXPECT_TRUE(stage.posted(30, 6, "27"));
    stage.passSeconds(2.0);
    // One challenges screen despite two presses, which confirms that the second was ignored.
    ASSERT_EQ(stage.stack(), (std::vector<std::string>{"MainMenuViewController", "ChallengeViewerMainViewController"}));
    EXPECT_TRUE(stage.posted(30, 21, "0"));
    // Off the stage the panel rests at 370, 85 points below its shown position of 285.
    EXPECT_FLOAT_EQ(stage.menu->mainMenuView()->frame().origin.y, 370);
    // Cleared again so that the idle animation message expected below must come from the return,
    // not from the first appearance.
    stage.messages.clear();
    stage.navigation->popViewController(false);
    stage.passSeconds(1.0);
    EXPECT_TRUE(stage.menu->allowInput());
    EXPECT_TRUE(stage.posted(30, 6, "31"));
    EXPECT_TRUE(stage.posted(31, 0, "BaseEnter"));
    EXPECT_TRUE(stage.posted(30, 8, "29"));
    EXPECT_FLOAT_EQ(stage.menu->mainMenuView()->frame().origin.y, 285);
}

// The store pulse's walk: field by field, year first, against the stamp as a local date.
TEST(MainMenuStorePulse, AnArtistDatedAfterTheStampIsAHit)
{
    const time_t stamp = 1268000000; // early March 2010
    auto at = [](time_t when) {
        Core::kqTimeOfDay d;
        d.setFromTime(when);
        return d;
    };
    // A December of 2009 against a stamp in March 2010: the month is larger, but the year has
    // already decided. A comparison that let a later month count by itself would report a hit
    // here.
    Core::kqTimeOfDay laterMonthEarlierYear = at(stamp);
    laterMonthEarlierYear.year -= 1;
    laterMonthEarlierYear.month = 12;
    struct Case
    {
        const char* what;
        std::vector<Core::kqTimeOfDay> dates;
        bool hit;
    } cases[] = {
        {"no artists", {}, false},
        {"the stamp's own second", {at(stamp)}, false},
        {"a second later", {at(stamp + 1)}, true},
        {"earlier ones, then a later one", {at(stamp - 86400), at(stamp), at(stamp + 3600)}, true},
        {"a later month of an earlier year", {laterMonthEarlierYear}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasArtistDateAfter(c.dates, uint64_t(stamp)), c.hit) << c.what;
    // A stamp of 0 is the start of 1970, so an artist dated 2010 is later.
    EXPECT_TRUE(hasArtistDateAfter({at(stamp)}, 0)) << "a profile that never saw the lists";
}

// The stamp at the ends of its range: past 2^31 it is still a date; past the calendar's reach
// (a stored -1 among them) no artist is later, as none can be.
TEST(MainMenuStorePulse, AStampPastTheCalendarIsLaterThanEveryArtist)
{
    Core::kqTimeOfDay in2038, lastYear;
    // One second past the largest signed 32-bit time, so this needs a `time_t` wider than 32 bits.
    in2038.setFromTime(time_t(1) << 31);
    lastYear.year = 9999, lastYear.month = 6, lastYear.day = 1;
    struct Case
    {
        const char* what;
        // Kept unsigned, so a stored -1 arrives as the largest value. Read as a signed time it
        // would be a second before 1970 and make every artist look new; the expected result is the
        // opposite, no hit. Against 2^31 - 1 the date at 2^31 is one second later and hits;
        // against 2^31 it is equal and does not.
        uint64_t stamp;
        std::vector<Core::kqTimeOfDay> dates;
        bool hit;
    } cases[] = {
        {"just before 2^31", (uint64_t(1) << 31) - 1, {in2038}, true},
        {"at 2^31", uint64_t(1) << 31, {in2038}, false},
        {"the largest signed stamp", uint64_t(INT64_MAX), {in2038, lastYear}, false},
        {"a stored -1", UINT64_MAX, {in2038, lastYear}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasArtistDateAfter(c.dates, c.stamp), c.hit) << c.what;
}

// The catalogue double: loaded or not, with its two artist lists; connected, the store button
// pulses only for an artist newer than the profile's stamp of its list.
TEST(MainMenu, TheStoreButtonPulsesForANewArtistOfALoadedCatalogue)
{
    // A constant, so the time stamp lambda below can use it without capturing it.
    constexpr time_t seen = 1268000000;
    Core::kqTimeOfDay older, newer;
    older.setFromTime(seen - 60);
    newer.setFromTime(seen + 60);
    using Dates = std::vector<Core::kqTimeOfDay>;
    struct Case
    {
        const char* what;
        bool populated;
        Dates featured, popular;
        bool pulses;
    } cases[] = {
        {"no catalogue", false, {newer}, {newer}, false},
        {"a loaded catalogue without artists", true, {}, {}, false},
        {"only artists already seen", true, {older}, {older}, false},
        {"a new featured artist", true, {older, newer}, {}, true},
        {"a new popular artist", true, {older}, {newer}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MenuStage stage;
        stage.runCount = 2;
        stage.connected = true;
        MainMenuServices& s = mainMenu();
        // Capturing `c` by reference is sound because the stage ends with the same pass of the
        // loop, before the next case takes its place.
        s.storePopulated = [&c] { return c.populated; };
        s.featuredArtistDates = [&c] { return c.populated ? c.featured : Dates(); };
        s.popularArtistDates = [&c] { return c.populated ? c.popular : Dates(); };
        // Both lists get the same stamp, so the dates alone decide which list causes the pulse.
        s.featuredArtistTimeStamp = s.popularArtistTimeStamp = [] { return uint64_t(seen); };
        stage.show();
        ASSERT_NE(stage.menu->blinkingStoreImg(), nullptr);
        EXPECT_EQ(stage.menu->shouldPulseStoreButton(), c.pulses);
        // The flag and the image are checked separately: the decision must also reach the screen,
        // where the blinking image is hidden unless the button pulses.
        EXPECT_EQ(!stage.menu->blinkingStoreImg()->isHidden(), c.pulses);
    }
}

// The push prompt: registration on every call; the account's state 0 becomes 1 and the
// account is saved once; then it is not asked again.
TEST(MainMenu, ThePushPromptStateIsSetOnceAndTheAccountSaved)
{
    MenuStage stage;
    int32_t state = 0;
    int saves = 0, registrations = 0;
    // Replaced before `show()`, since the first appearance already runs the prompt. The stage is
    // offline here, so the survey prompt adds nothing to `saves`.
    MainMenuServices& s = mainMenu();
    s.pushPromptState = [&state] { return state; };
    s.setPushPromptState = [&state](int32_t to) { state = to; };
    s.saveAccount = [&saves] { ++saves; };
    s.registerForPush = [&registrations] { ++registrations; };
    stage.show(); // the first appearance asks
    EXPECT_EQ(state, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(registrations, 1);
    // With the state at 1 a further call saves nothing and returns false, yet registers again: the
    // count goes from 1 to 2.
    EXPECT_FALSE(stage.menu->attemptShowPushNotificationPopup());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(registrations, 2);
}

// The music-library survey prompt: asked only while connected with the state 0 and the survey
// due; afterwards the consent alone moves the state between declined (2) and allowed (3).
struct SurveyStage : MenuStage
{
    int32_t state = 0;
    bool consent = false, due = true;
    int collects = 0, removes = 0, saves = 0;
    std::vector<std::string> prompts;
    std::function<void(int32_t)> answer;

    SurveyStage()
    {
        MainMenuServices& s = mainMenu();
        s.surveyPromptState = [this] { return state; };
        s.setSurveyPromptState = [this](int32_t to) { state = to; };
        s.surveyConsent = [this] { return consent; };
        s.setSurveyConsent = [this](bool on) { consent = on; };
        s.surveyDue = [this] { return due; };
        s.collectSurvey = [this] { ++collects; };
        s.removeSurvey = [this] { ++removes; };
        // Counts each save of the account, not just the survey's; the push prompt saves through
        // the same service. A test that shows the menu must therefore compare with the count taken
        // before its step.
        s.saveAccount = [this] { ++saves; };
        s.showSurveyPrompt = [this](const std::string& title, const std::string& cancel, const std::string& other,
                                    std::function<void(int32_t)> a) {
            // The order fixes the meaning of the answer's number: 0 is the cancel button, 1 the
            // other.
            prompts = {title, cancel, other};
            answer = std::move(a);
        };
    }
};

TEST(MainMenuSurvey, ThePromptStateAndTheConsentDecideWhatTheMenuDoes)
{
    struct Case
    {
        const char* what;
        bool connected;
        int32_t state;
        bool consent, due;
        bool shown;
        int32_t stateAfter;
        // `saves` is 1 exactly in the rows where the state changes, 2 to 3 or 3 to 2. Collecting
        // again in state 3 leaves the state alone and saves nothing. Moving from declined to
        // allowed collects even when the survey is not due.
        int collects, removes, saves;
    } cases[] = {
        {"offline: nothing", false, 0, true, true, false, 0, 0, 0, 0},
        {"never asked, due: the prompt", true, 0, false, true, true, 0, 0, 0, 0},
        {"never asked, not due: nothing", true, 0, true, false, false, 0, 0, 0, 0},
        {"declined, consent given since: allowed and collected", true, 2, true, false, false, 3, 1, 0, 1},
        {"allowed, consent, due: collected again", true, 3, true, true, false, 3, 1, 0, 0},
        {"allowed, consent, not due: nothing", true, 3, true, false, false, 3, 0, 0, 0},
        {"allowed, consent taken back: declined and removed", true, 3, false, true, false, 2, 0, 1, 1},
        {"declined, no consent: nothing", true, 2, false, true, false, 2, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The stage is not shown, so the call below is the menu's single attempt and the counts
        // are exact.
        SurveyStage stage;
        stage.connected = c.connected;
        stage.state = c.state;
        stage.consent = c.consent;
        stage.due = c.due;
        EXPECT_EQ(stage.menu->attemptShowCollectIPodDataPopup(), c.shown);
        EXPECT_EQ(!stage.prompts.empty(), c.shown);
        // Showing the prompt leaves the state at 0; it moves when the prompt is answered.
        EXPECT_EQ(stage.state, c.stateAfter);
        EXPECT_EQ(stage.collects, c.collects);
        EXPECT_EQ(stage.removes, c.removes);
        EXPECT_EQ(stage.saves, c.saves);
    }
}

// The prompt's answer, then consent given in the settings: collected at the next appearance.
TEST(MainMenuSurvey, DeclinedThenAllowedInTheSettingsCollectsAtTheNextAppearance)
{
    SurveyStage stage;
    stage.connected = true;
    stage.show();
    // Fatal, because calling an empty `std::function` throws.
    ASSERT_TRUE(stage.answer) << "the first appearance while connected shows the survey prompt";
    EXPECT_EQ(stage.prompts, (std::vector<std::string>{localizedString("POPUP_IPOD_message"),
                                                        localizedString("POPUP_dontallow"),
                                                        localizedString("POPUP_allow")}));
    const int savesBefore = stage.saves;
    stage.answer(0); // "POPUP_dontallow"
    EXPECT_EQ(stage.state, 2);
    EXPECT_FALSE(stage.consent);
    EXPECT_EQ(stage.removes, 1);
    EXPECT_EQ(stage.saves, savesBefore + 1);
    stage.consent = true; // "ipod_var" switched on in the settings
    // Called directly in place of leaving and coming back. State 2 with consent given is the
    // table's "declined, consent given since" row: the state becomes 3 and the survey is collected
    // once.
    stage.menu->viewWillAppear(false);
    EXPECT_EQ(stage.state, 3);
    EXPECT_EQ(stage.collects, 1);

    // The stored answer is called a second time, now from state 3. Allowing keeps the state and
    // the consent and collects again, so the count goes from 1 to 2.
    stage.answer(1); // "POPUP_allow"
    EXPECT_EQ(stage.state, 3);
    EXPECT_TRUE(stage.consent);
    EXPECT_EQ(stage.collects, 2);
}

} // namespace
} // namespace Vyx::Shell::Test
