/*
 * Drives the app delegate by hand, with hooks that record what it would have done, on a loop whose
 * clock and passes the test controls. Calls go in directly, and what the delegate defers shows up
 * after runPass, so many checks come in pairs: nothing yet before the pass, the effect after it.
 * Later tests cover the touch slots of InputView and the one-argument text formats. Much of the
 * state touched is process-wide (the game flags, the main bundle, the default notification centre,
 * named images), so helpers and tests put back what they changed before the next test runs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/core/GameServices.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/foundation/UserDefaults.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Touch.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/GlView.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/ShellImages.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;

namespace {

using Posted = std::vector<std::pair<int32_t, int32_t>>;

// The loop, the list and the counter stand before the delegate because members are built in order
// and destroyed in reverse: the hooks write to them through the captured this. For the same reason
// a DelegateRun has to stay where it was built; in a copy the hooks would still write to the first
// one.
struct DelegateRun
{
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    Posted posted;
    int32_t blocked = 0;
    AppDelegate delegate{loop, AppDelegate::Hooks{
                                   [this](const Vyx::Game::ObjectMessage& m) { posted.push_back({m.mType, m.mValue}); },
                                   [this](int32_t us) { blocked += us; },
                                   {},
                                   {},
                                   nullptr,
                                   {}}};
    // The flags belong to the process, not to the delegate. A test that ends after a resign would
    // leave them set, and the background test expects its flag to be clear at the start.
    ~DelegateRun()
    {
        Vyx::Game::gameFlags().applicationInactive.store(false);
        Vyx::Game::gameFlags().applicationInBackground.store(false);
    }
    // Hands over what was posted since the last call and leaves the list empty, so each check sees
    // just the messages of the step before it.
    Posted take() { return std::exchange(posted, {}); }
};

} // namespace

// Pairs are message type and value, compared in order. A resign posts (0,6) then (0,9), and a
// second resign posts them again. One activation after two resigns still brings a single restart,
// (0,8) then (0,7), and that comes from the loop's pass, not from the call.
TEST(AppDelegateLifeCycle, ResignPausesAndStopsSoundActiveRestartsItOnceOnTheNextPass)
{
    DelegateRun run;
    run.delegate.willResignActive();
    EXPECT_EQ(run.take(), (Posted{{0, 6}, {0, 9}}));
    // The hook adds up the block times, so the sum equals one resign's constant at this point
    // alone, before the second resign.
    EXPECT_EQ(run.blocked, AppDelegate::kResignBlockMicroseconds);
    EXPECT_TRUE(Vyx::Game::gameFlags().applicationInactive.load());
    run.delegate.willResignActive();
    EXPECT_EQ(run.take(), (Posted{{0, 6}, {0, 9}}));
    run.delegate.didBecomeActive();
    EXPECT_FALSE(Vyx::Game::gameFlags().applicationInactive.load());
    EXPECT_TRUE(run.take().empty()); // not before the next pass
    run.loop.runPass();
    EXPECT_EQ(run.take(), (Posted{{0, 8}, {0, 7}}));
    // The restart has already been delivered, so this pass and the activation after it find no
    // interruption to end, and the list stays empty.
    run.loop.runPass();
    run.delegate.didBecomeActive(); // no interruption: nothing
    run.loop.runPass();
    EXPECT_TRUE(run.take().empty());
}

// The first activation has queued a restart that has not run when the second resign arrives. The
// pass must then see that an interruption is on again and drop it, or sound would restart in an
// inactive program.
TEST(AppDelegateLifeCycle, AResignInTheSamePassAsActivePostsNoRestart)
{
    DelegateRun run;
    run.delegate.willResignActive();
    run.delegate.didBecomeActive();
    run.delegate.willResignActive();
    // Throws away the messages of both resigns, so that the empty list after the pass speaks of
    // the restart alone.
    run.take();
    run.loop.runPass();
    EXPECT_TRUE(run.take().empty());
    EXPECT_TRUE(run.delegate.handlingInterruption());
}

// The two flags end at different calls: the background flag is already clear after
// willEnterForeground, while the inactive flag is checked as clear after didBecomeActive.
TEST(AppDelegateLifeCycle, BackgroundSetsTheBackgroundFlagForegroundClearsIt)
{
    DelegateRun run;
    std::atomic<bool>& background = Vyx::Game::gameFlags().applicationInBackground;
    EXPECT_FALSE(background.load());
    run.delegate.willResignActive();
    run.delegate.didEnterBackground();
    EXPECT_TRUE(background.load());
    EXPECT_TRUE(Vyx::Game::gameFlags().applicationInactive.load());
    run.delegate.willEnterForeground();
    EXPECT_FALSE(background.load());
    run.delegate.didBecomeActive();
    EXPECT_FALSE(background.load());
    EXPECT_FALSE(Vyx::Game::gameFlags().applicationInactive.load());
}

TEST(AppDelegateLifeCycle, NoBackgroundingNoPushLaunch)
{
    DelegateRun run;
    EXPECT_FALSE(run.delegate.supportsBackgrounding());
    EXPECT_FALSE(run.delegate.startedFromPushNotification());
    EXPECT_EQ(run.delegate.urlString(), "");
}

// Whether a view is up is read from its superview: showing a pop-up puts it into a view tree, and
// replacing or closing it takes it out again. The test keeps its own shared pointers, so a removed
// view can still be asked.
TEST(AppDelegatePopUps, ANewPopUpReplacesTheOldAndTheLoadingViewIsKeptApart)
{
    DelegateRun run;
    Kit::Window window(Kit::Rect(0, 0, 320, 480));
    run.delegate.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
    auto first = std::make_shared<Kit::View>(Kit::Rect(10, 10, 100, 100));
    auto second = std::make_shared<Kit::View>(Kit::Rect(20, 20, 100, 100));
    run.delegate.showPopUp(first);
    EXPECT_TRUE(run.delegate.isPopUpShown());
    run.delegate.showPopUp(second);
    EXPECT_EQ(first->superview(), nullptr);
    ASSERT_NE(second->superview(), nullptr);
    run.delegate.showPopUp(nullptr); // logged, nothing changes
    EXPECT_NE(second->superview(), nullptr);
    run.delegate.closePopUp();
    EXPECT_FALSE(run.delegate.isPopUpShown());
    EXPECT_EQ(second->superview(), nullptr);
    // Without a nib loader the loading screen and the pop-ups show nothing.
    run.delegate.setEnableLoadingScreen(true);
    run.delegate.addLoadingScreen();
    run.delegate.showOkPopUp("text", [] {});
    EXPECT_FALSE(run.delegate.isPopUpShown());
    run.delegate.removeLoadingScreen();
    EXPECT_FALSE(run.delegate.isLoading());
}

namespace {

// A main bundle of a string table alone, in a folder of its own.
struct TableBundle
{
    // Declared before the bundle, whose constructor is given this path.
    std::filesystem::path dir;
    Kit::Bundle bundle;
    // The process id in the folder name keeps test programs running at the same time out of each
    // other's files. Within one process the name repeats, which works because the destructor
    // removes the folder before the next table is made.
    explicit TableBundle(const std::string& table)
        : dir(std::filesystem::temp_directory_path() / ("vyx_delegate_" + std::to_string(::getpid()))),
          bundle(dir.string())
    {
        std::filesystem::create_directories(dir / "en.lproj");
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the whole table is on disk before the bundle becomes the main one.
        std::ofstream(dir / "en.lproj" / "Localizable.strings") << table;
        Kit::Bundle::installMain(&bundle);
    }
    // The main bundle is installed as a plain pointer to a member, so it has to be taken out
    // before that member is destroyed.
    ~TableBundle()
    {
        Kit::Bundle::installMain(nullptr);
        std::filesystem::remove_all(dir);
    }
};

// The pop-up and loading-screen nibs as parts made in code.
AppDelegate::NibParts partsOf(const std::string& nib)
{
    // The returned parts share ownership with the root's subviews, so a test can read the label or
    // press the button that the delegate shows. For the loading screen the label and button stay
    // null; for any other nib name the indicator does.
    AppDelegate::NibParts parts;
    parts.root = std::make_shared<Kit::View>(Kit::Rect(0, 0, 320, 480));
    if (nib == "LoadingScreen")
    {
        parts.activityIndicator = std::make_shared<Kit::ActivityIndicator>();
        parts.root->addSubview(parts.activityIndicator);
        return parts;
    }
    parts.popUpLabel = std::make_shared<Kit::Label>(Kit::Rect(0, 0, 200, 40));
    parts.popUpOkButton = std::make_shared<Kit::Button>(Kit::Rect(0, 50, 100, 40));
    parts.root->addSubview(parts.popUpLabel);
    parts.root->addSubview(parts.popUpOkButton);
    return parts;
}

} // namespace

// Sends three game events through the delegate and answers each pop-up. Every event takes the same
// path: gameMessage queues it, the next pass loads the nib and sets the label, and the OK button
// plays the sound and closes the pop-up.
TEST(AppDelegatePopUps, TheDelegatesOwnPopUpsShowTheLocalisedTextAndCloseWithTheSelectSound)
{
    TableBundle table("\"POPUP_bootedFromOnline\" = \"Signed out elsewhere.\";\n"
                      "\"POPUP_tooManyAccountAttempts\" = \"No account now.\";\n");
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    Posted posted;
    int32_t sounds = 0;
    AppDelegate::NibParts shown;
    AppDelegate::Hooks hooks;
    hooks.post = [&](const Vyx::Game::ObjectMessage& m) { posted.push_back({m.mType, m.mValue}); };
    hooks.block = [](int32_t) {};
    // Keeps the parts of the latest nib in shown while handing the delegate a copy, whose pointers
    // lead to the same views.
    hooks.loadNib = [&](const std::string& nib) { return shown = partsOf(nib); };
    hooks.playSelectSound = [&] { ++sounds; };
    AppDelegate delegate(loop, hooks);
    Kit::Window window(Kit::Rect(0, 0, 320, 480));
    delegate.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
    // Event names and table keys need not match: tooManyAnonymousAccountAttempts reads
    // POPUP_tooManyAccountAttempts. The third event's key has no entry in the table, so the label
    // shows the key itself.
    const std::pair<const char*, const char*> cases[] = {
        {"bootedFromOnline", "Signed out elsewhere."},
        {"tooManyAnonymousAccountAttempts", "No account now."},
        {"incorrectOrbweavePasswordCreatingNewAccount", "POPUP_invalidPasswordCreateNewAccount"}, // no entry
    };
    for (const auto& [event, text] : cases)
    {
        posted.clear();
        delegate.gameMessage(event); // on the posting thread: nothing shown yet
        EXPECT_FALSE(delegate.isPopUpShown()) << event;
        loop.runPass();
        ASSERT_TRUE(delegate.isPopUpShown()) << event;
        ASSERT_NE(shown.popUpLabel, nullptr);
        EXPECT_EQ(shown.popUpLabel->text(), text) << event;
        // Being signed out elsewhere also posts (0,6), the first message of a resign; the other
        // two events must post nothing.
        const Posted pause = std::string(event) == "bootedFromOnline" ? Posted{{0, 6}} : Posted{};
        EXPECT_EQ(posted, pause) << event;
        // The sound counter runs on through the loop, so each event is measured against its value
        // just before the press.
        const int32_t before = sounds;
        shown.popUpOkButton->sendActions(Kit::kTouchUpInside);
        EXPECT_EQ(sounds, before + 1) << event;
        EXPECT_FALSE(delegate.isPopUpShown()) << event;
    }
}

// A notice of the game's that comes while a screen's pop-up is shown waits for it: the shown
// pop-up keeps its answer (it replaced it, and the answer was lost), and its close brings the
// notice. A pop-up a screen shows over the notice still replaces it.
TEST(AppDelegatePopUps, TheDelegatesNoticeWaitsForAShownPopUp)
{
    TableBundle table("\"POPUP_bootedFromOnline\" = \"Signed out elsewhere.\";\n");
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    // Grows by one for each nib loaded, so the index is the order of opening and the size shows
    // whether something opened at all. Growth may move the elements, but the delegate was given
    // copies.
    std::vector<AppDelegate::NibParts> opened;
    AppDelegate::Hooks hooks;
    hooks.post = [](const Vyx::Game::ObjectMessage&) {};
    hooks.block = [](int32_t) {};
    hooks.loadNib = [&](const std::string& nib) {
        opened.push_back(partsOf(nib));
        return opened.back();
    };
    hooks.playSelectSound = [] {};
    AppDelegate delegate(loop, hooks);
    Kit::Window window(Kit::Rect(0, 0, 320, 480));
    delegate.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
    int answered = 0;
    // The screen's answer closes the pop-up itself, from within the button's action, so the
    // delegate must cope with closePopUp being called while that button is still sending.
    delegate.showOkPopUp("Connection lost.", [&] {
        ++answered;
        delegate.closePopUp();
    });
    ASSERT_EQ(opened.size(), 1u);
    delegate.gameMessage("bootedFromOnline");
    // The pass delivers the notice, yet no second nib may be loaded while the screen's pop-up is
    // up.
    loop.runPass();
    ASSERT_EQ(opened.size(), 1u) << "the notice replaced the shown pop-up";
    EXPECT_EQ(opened[0].popUpLabel->text(), "Connection lost.");
    ASSERT_NE(opened[0].root->superview(), nullptr);
    // No pass runs between this press and the checks below: closing the pop-up opens the waiting
    // notice at once, within the same call.
    opened[0].popUpOkButton->sendActions(Kit::kTouchUpInside);
    EXPECT_EQ(answered, 1);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].popUpLabel->text(), "Signed out elsewhere.");
    EXPECT_TRUE(delegate.isPopUpShown());
    opened[1].popUpOkButton->sendActions(Kit::kTouchUpInside);
    EXPECT_FALSE(delegate.isPopUpShown());
    // Closing the notice opens no third pop-up, so a notice stops waiting once it is shown.
    EXPECT_EQ(opened.size(), 2u);

    // Over a shown notice a screen's pop-up replaces it, as any pop-up does.
    delegate.gameMessage("bootedFromOnline");
    loop.runPass();
    ASSERT_EQ(opened.size(), 3u);
    delegate.showOkPopUp("Store closed.", [&] { delegate.closePopUp(); });
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[2].root->superview(), nullptr);
    // The replaced notice does not come back when its replacement closes; had it been queued
    // again, a pop-up would still be shown here.
    opened[3].popUpOkButton->sendActions(Kit::kTouchUpInside);
    EXPECT_FALSE(delegate.isPopUpShown());
}

// Follows one delegate from launch to termination. The launch must overwrite the language list and
// save it, open the publisher-file cache and start listening for the loading-screen notifications;
// willTerminate must undo the last two.
TEST(AppDelegateLaunch, TheLaunchForcesEnglishAndTheLoadingScreenFollowsItsNotifications)
{
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vyx_delegate_home_" + std::to_string(::getpid()));
    Kit::UserDefaults defaults(home.string());
    // French stands first, so the later list of English alone can come from nothing but the
    // launch.
    defaults.set("AppleLanguages", std::vector<std::string>{"fr", "en"});
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    AppDelegate::Hooks hooks;
    hooks.post = [](const Vyx::Game::ObjectMessage&) {};
    hooks.block = [](int32_t) {};
    AppDelegate::NibParts loading;
    hooks.loadNib = [&](const std::string& nib) { return loading = partsOf(nib); };
    hooks.defaults = &defaults;
    Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre();
    // The publisher-file cache an earlier launch opened is closed by terminate as well.
    DownloadableDataManager::instance().close();
    // The default centre is shared by the whole process and may hold other observers, so the test
    // compares with this count instead of expecting zero.
    const size_t observersBefore = centre.observerCount();
    {
        AppDelegate delegate(loop, hooks);
        Kit::Window window(Kit::Rect(0, 0, 320, 480));
        delegate.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(DownloadableDataManager::instance().isOpen());
        EXPECT_EQ(defaults.list("AppleLanguages"), (std::vector<std::string>{"en"}));
        // A second object over the same folder has to load from disk, which proves the list was
        // saved and not just changed in memory.
        Kit::UserDefaults stored(home.string());
        std::vector<std::string> errors;
        ASSERT_TRUE(stored.load(errors));
        EXPECT_EQ(stored.list("AppleLanguages"), (std::vector<std::string>{"en"})); // written out
        // Before the promotion screen enables it, the notifications show nothing.
        centre.post("showLoadingScreen");
        EXPECT_FALSE(delegate.isLoading());
        delegate.setEnableLoadingScreen(true);
        centre.post("showLoadingScreen");
        EXPECT_TRUE(delegate.isLoading());
        ASSERT_NE(loading.root, nullptr);
        EXPECT_EQ(loading.root->superview(), &window);
        EXPECT_TRUE(loading.activityIndicator->isAnimating());
        centre.post("hideLoadingScreen");
        EXPECT_FALSE(delegate.isLoading());
        EXPECT_EQ(loading.root->superview(), nullptr);
        // Terminate takes the delegate out of the centre.
        delegate.willTerminate();
        EXPECT_FALSE(DownloadableDataManager::instance().isOpen());
        EXPECT_EQ(centre.observerCount(), observersBefore);
        // The delegate is alive and its loading screen still enabled, so nothing but the missing
        // observer keeps this post from showing it.
        centre.post("showLoadingScreen");
        EXPECT_FALSE(delegate.isLoading());
    }
    // Counted again after the destructor, which runs here after willTerminate: the two together
    // must not remove more than the delegate added.
    EXPECT_EQ(centre.observerCount(), observersBefore);
    std::filesystem::remove_all(home);
}

// The image has to be registered before didFinishLaunching, since the launch looks it up by name
// for the bar.
TEST(AppDelegateLaunch, TheProgramsNavigationBarHasTheHeadersLook)
{
    DelegateRun run;
    // Four bytes a pixel: 320 * 44 * 4 = 56320, all 255. The later check compares pointers, so the
    // bar must hold this very image and not an equal one.
    auto header = std::make_shared<Kit::KitImage>(320, 44, std::vector<uint8_t>(size_t(320) * 44 * 4, 255));
    setNamedImage("BackBtn_Header_BG.png", header);
    Kit::Window window(Kit::Rect(0, 0, 320, 480));
    auto navigation = std::make_shared<Kit::NavigationController>(std::make_shared<Kit::ViewController>());
    run.delegate.didFinishLaunching(window, nullptr, navigation, nullptr, nullptr);
    EXPECT_EQ(navigation->navigationBar().backgroundImage(), header);
    // The name table outlives the test, and a later one would otherwise find this image.
    forgetNamedImages();
}

// The match is exact and sensitive to case: "MainMenu" gives 0 and "mainmenu" gives -1, as do the
// empty name and names without an id. As 0 is a real id, a caller has to test for -1.
TEST(AppDelegateMenus, NibNamesGiveTheirMenuIds)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"MainMenu", 0}, {"SongSelection", 14}, {"GameSetting", 15}, {"SongOver", 17},
        {"GeneralStats", 37}, {"PhotoSelection", 40}, {"Pause", -1}, {"", -1}, {"mainmenu", -1},
    };
    for (const auto& [nib, id] : cases)
        EXPECT_EQ(AppDelegate::getMenuEnum(nib), id) << nib;
}

namespace {

// Records the writes of an input view in order. The writer captures this, so the object must stay
// in place for as long as the view can call it.
struct Writes
{
    std::vector<std::tuple<int32_t, bool, float, float>> list;
    InputView::Writer writer()
    {
        return [this](int32_t slot, bool down, float x, float y) { list.emplace_back(slot, down, x, y); };
    }
};

Kit::Touch touchAt(int64_t id, float x, float y)
{
    Kit::Touch t;
    t.id = id;
    t.location = {x, y};
    return t;
}

} // namespace

// Slots go by what is free, not by touch id. Ids 0 to 4 fill slots 0 to 4 and id 5 gets none;
// after id 0 lifts, the new id 9 lands in slot 0.
TEST(InputViewSlots, FingersTakeTheLowestFreeSlotAndASixthIsIgnored)
{
    InputView view(Kit::Rect(0, 0, 320, 480));
    Writes writes;
    view.setInputContext(writes.writer());
    std::vector<Kit::Touch> fingers;
    for (int64_t id = 0; id < 6; ++id)
        fingers.push_back(touchAt(id, float(10 * id), float(20 * id)));
    Kit::TouchList all;
    // The list holds pointers into the vector, so they are taken after the last push_back; an
    // earlier one could dangle once the vector grows.
    for (auto& f : fingers)
        all.push_back(&f);
    view.touchesBegan(all);
    ASSERT_EQ(writes.list.size(), 5u); // the sixth found no slot
    EXPECT_EQ(writes.list[4], std::make_tuple(4, true, 40.0f, 80.0f));
    // Slot 0 lifts; slot 1 untouched; the next new finger takes slot 0.
    writes.list.clear();
    view.touchesEnded({&fingers[0]});
    EXPECT_EQ(writes.list, (decltype(writes.list){{0, false, 0.0f, 0.0f}}));
    EXPECT_TRUE(view.slotHeld(1));
    Kit::Touch late = touchAt(9, 5, 6);
    writes.list.clear();
    view.touchesBegan({&late});
    EXPECT_EQ(writes.list, (decltype(writes.list){{0, true, 5.0f, 6.0f}}));
    // A touch without a slot changes nothing when it moves or ends.
    writes.list.clear();
    // This is the finger that found no slot. Slot 0 is taken again by now, and a refused touch
    // must not write into another finger's slot.
    view.touchesMoved({&fingers[5]});
    view.touchesEnded({&fingers[5]});
    EXPECT_TRUE(writes.list.empty());
    // Cancelling one clears every slot.
    view.touchesCancelled({&fingers[2]});
    // Slots 0 to 4 are all free although the cancel named a single finger.
    for (int32_t i = 0; i < InputView::kSlots; ++i)
        EXPECT_FALSE(view.slotHeld(i)) << i;
}

// The format comes from data, so it is accepted just when it can be filled with one text: at most
// one string conversion, with "%%" becoming "%". A second conversion, another type or a lone "%"
// refuses the whole format, even when a valid "%@" stands beside it.
TEST(LocalizedFormat, OneStringConversionAndPercentSignsAreExpandedElseTheFormatIsKept)
{
    struct Case
    {
        const char* format;
        bool expanded;
        const char* out;
    };
    const Case cases[] = {
        {"Play %@ now", true, "Play ARG now"},
        {"Play %s now", true, "Play ARG now"},
        {"100%% of %@", true, "100% of ARG"},
        {"no conversion", true, "no conversion"},
        {"%@ and %@", false, "%@ and %@"},
        {"%d points", false, "%d points"},
        {"%@ and %n", false, "%@ and %n"},
        {"trailing %", false, "trailing %"},
        {"%x%@", false, "%x%@"},
    };
    for (const Case& c : cases)
    {
        // Starts out as the format, so a refused case passes if the function leaves the output
        // alone, and a half-expanded text would show.
        std::string out = c.format;
        EXPECT_EQ(expandOneArgument(c.format, "ARG", out), c.expanded) << c.format;
        EXPECT_EQ(out, c.out) << c.format;
    }
}

// No table can be found under this path, so every lookup gives back the key, and that key then
// serves as the format. "%s%s%n" is refused and returned unchanged, while "Hello %@" is filled in.
TEST(LocalizedFormat, AKeyWithoutAnEntryIsItsOwnTextAndAFormatFromDataIsNotAFormatString)
{
    Kit::Bundle bundle("/nonexistent-bundle");
    EXPECT_EQ(localizedString(bundle, "UI:Missing"), "UI:Missing");
    EXPECT_EQ(localizedFormat(bundle, "%s%s%n", "x"), "%s%s%n");
    EXPECT_EQ(localizedFormat(bundle, "Hello %@", "World"), "Hello World");
}
