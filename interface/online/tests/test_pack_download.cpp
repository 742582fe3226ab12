#include <gtest/gtest.h>

#include <cmath>

#include "interface/kit/control/ScrollView.h"
#include "interface/kit/view/Label.h"
#include "interface/online/store/ContentPackBrowserViewController.h"
#include "interface/online/store/DownloadProgressViewController.h"
#include "interface/online/tests/support_artist_world.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Online {
namespace {

using Test::ArtistWorld;
namespace Data = Game::Data;

// The bar and the label of a download: a size of 0 gave a quotient that is no number, a
// negative size or bytes past the size a bar outside its track.
TEST(DownloadFraction, IsHeldToItsTrackAndASizeOfNothingReadsNoProgress)
{
    struct Case
    {
        uint32_t bytes;
        int32_t size;
        float fraction;
        const char* label;
    } cases[] = {
        {426000, 1000000, 0.426f, "43%"},
        {0, 1000000, 0.0f, "0%"},
        {1000000, 1000000, 1.0f, "100%"},
        {4250, 10000, 0.425f, "43%"}, // half up
        {4249, 10000, 0.4249f, "42%"},
        {0, 0, 0.0f, "0%"},
        {500, 0, 0.0f, "0%"},
        {500, -1000, 0.0f, "0%"},
        {3000, 1000, 1.0f, "100%"},
        {0xffffffffu, 0x7fffffff, 1.0f, "100%"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bytes) + " of " + std::to_string(c.size));
        const float fraction = downloadFraction(c.bytes, c.size);
        EXPECT_FALSE(std::isnan(fraction));
        EXPECT_NEAR(fraction, c.fraction, 1e-6f);
        EXPECT_EQ(percentText(fraction), c.label);
    }
}

struct ProgressScreen : ::testing::Test, ArtistWorld
{
    std::shared_ptr<DownloadProgressViewController> open()
    {
        return show(std::make_shared<DownloadProgressViewController>(), "DownloadProgress");
    }
};

TEST_F(ProgressScreen, ShowsTheRunningDownloadEachTwentiethOfASecond)
{
    auto screen = open();
    ASSERT_NE(screen->percentCompleteLabel(), nullptr);
    ASSERT_NE(screen->progressBar(), nullptr);
    EXPECT_EQ(screen->title(), Shell::localizedString("Downloading..."));
    EXPECT_EQ(screen->percentCompleteLabel()->text(), "0%");
    EXPECT_TRUE(screen->timerRunning());
    EXPECT_TRUE(idleDisabled);
    EXPECT_EQ(storeMenuPushes, 1);
    // Nothing runs yet: the label stays.
    size = 1000000, bytes = 426000;
    passSeconds(0.1);
    EXPECT_EQ(screen->percentCompleteLabel()->text(), "0%");
    running = true;
    passSeconds(0.1);
    EXPECT_EQ(screen->percentCompleteLabel()->text(), "43%");
    EXPECT_NEAR(screen->progressBar()->progress(), 0.426f, 1e-6f);
    // A listed size of 0 reads no progress, never a quotient that is no number.
    size = 0;
    passSeconds(0.1);
    EXPECT_EQ(screen->percentCompleteLabel()->text(), "0%");
    EXPECT_EQ(screen->progressBar()->progress(), 0.0f);
}

// An end before it is on screen: the details screen makes it as the download starts and
// pushes it once it has moved out, and a download that ended in between left it on 0% for
// good, its cancel doing nothing. It is acted on as the screen appears.
TEST_F(ProgressScreen, EachEndPopsItAndOnlyAFailedDownloadNotCancelledTellsThePlayer)
{
    struct Case
    {
        const char* notification;
        bool cancel, beforeShown;
        std::vector<std::string> popUps;
    } cases[] = {
        {"ReloadedSaveData", false, false, {}},
        {"ContentPackDownloadFailed", false, false, {"POPUP_failedToDownload"}},
        {"ContentPackDownloadFailed", true, false, {}},
        // The failed payment has the purchase manager's own pop-up.
        {"TransactionFailed", false, false, {}},
        {"ContentPackDownloadFailed", false, true, {"POPUP_failedToDownload"}},
        {"ReloadedSaveData", false, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.notification) + (c.cancel ? " after cancel" : "") +
                     (c.beforeShown ? " before it shows" : ""));
        popUps.clear();
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        storeMenuPushes = storeMenuPops = cancels = 0;
        std::shared_ptr<DownloadProgressViewController> screen;
        if (c.beforeShown)
        {
            screen = std::make_shared<DownloadProgressViewController>();
            post(c.notification);
            post(c.notification);
            EXPECT_TRUE(popUps.empty());
            show(screen, "DownloadProgress");
        }
        else
            screen = open();
        if (c.cancel)
        {
            screen->cancelDownload();
            EXPECT_EQ(cancels, 1);
            EXPECT_EQ(played.back(), "_UISelect");
            // The screen stays until the download's end takes it away.
            passSeconds(0.5);
            EXPECT_EQ(top(), screen);
        }
        if (!c.beforeShown)
        {
            post(c.notification);
            post(c.notification); // a second end does nothing more
        }
        passSeconds(1);
        std::vector<std::string> expected;
        for (const std::string& key : c.popUps)
            expected.push_back(Shell::localizedString(key));
        EXPECT_EQ(popUps, expected);
        EXPECT_NE(top(), screen);
        EXPECT_FALSE(screen->timerRunning());
        EXPECT_FALSE(idleDisabled);
        EXPECT_EQ(storeMenuPops, storeMenuPushes);
    }
}

TEST_F(ProgressScreen, ALostConnectionAsksOnceThenReturnsToTheStoreFront)
{
    registerStandIn("StoreViewController");
    auto store = Play::PlayOnline::screenByClass("StoreViewController", "Store", "test");
    navigation->pushViewController(store, false);
    // A screen titled like the store front is not taken for it.
    auto lookalike = std::make_shared<Play::Test::StandInScreen>("PopularArtistListViewController");
    lookalike->setTitle(Shell::localizedString("Store"));
    navigation->pushViewController(lookalike, false);
    passes(2);
    auto screen = open();
    post("OrbweaveDisconnected");
    passes(2);
    ASSERT_EQ(popUps, std::vector<std::string>{Shell::localizedString("POPUP_lostInternetConnection")});
    EXPECT_EQ(top(), screen);
    yesActions.back()();
    passSeconds(1);
    EXPECT_EQ(top(), store);
    EXPECT_EQ(popUpsClosed, 1);
}

// The purchase manager hears of a closed lobby first and fails the download: the screen
// popped with "failed to download" and the lost connection's pop-up was left to the screen
// below; heard the other way round, an end popped the screen under the lost connection's
// pop-up, whose OK then called the screen gone.
TEST_F(ProgressScreen, ALostConnectionIsOnePopUpWhicheverEndComesWithIt)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> posts;
    } cases[] = {
        {"failed, then lost", {"ContentPackDownloadFailed", "OrbweaveDisconnected", "OrbweaveOffline"}},
        {"lost, then failed", {"OrbweaveDisconnected", "ContentPackDownloadFailed"}},
        {"lost, then installed", {"OrbweaveOffline", "ReloadedSaveData"}},
        {"payment failed, then lost", {"TransactionFailed", "OrbweaveDisconnected"}},
    };
    registerStandIn("StoreViewController");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        popUps.clear();
        yesActions.clear();
        noActions.clear();
        popUpsClosed = 0;
        isConnected = true;
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        auto store = Play::PlayOnline::screenByClass("StoreViewController", "Store", "test");
        navigation->pushViewController(store, false);
        navigation->pushViewController(std::make_shared<Play::Test::StandInScreen>("FeaturedArtistDetailsViewController"),
                                       false);
        passes(2);
        std::weak_ptr<DownloadProgressViewController> screen = open();
        isConnected = false;
        for (const std::string& name : c.posts)
            post(name);
        passSeconds(1);
        ASSERT_EQ(popUps, std::vector<std::string>{Shell::localizedString("POPUP_lostInternetConnection")});
        EXPECT_EQ(top(), screen.lock());
        yesActions.back()();
        passSeconds(1);
        EXPECT_EQ(top(), store);
        EXPECT_EQ(popUpsClosed, 1);
    }
}

TEST_F(ProgressScreen, ALostConnectionWithNoStoreFrontBelowPopsTheScreenItself)
{
    auto under = std::make_shared<Play::Test::StandInScreen>("Under");
    navigation->pushViewController(under, false);
    auto screen = open();
    post("OrbweaveOffline");
    ASSERT_EQ(yesActions.size(), 1u);
    yesActions.back()();
    passSeconds(1);
    EXPECT_EQ(top(), under);
}

// ---- the pack browser ---------------------------------------------------------------------

struct PackBrowser : ::testing::Test, ArtistWorld
{
    std::shared_ptr<ContentPackBrowserViewController> open()
    {
        return show(std::make_shared<ContentPackBrowserViewController>(), "ContentPackBrowser");
    }
};

TEST_F(PackBrowser, ListsTheInstalledPacksThatFitACardElseSaysThereAreNone)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> cards; // per installed pack: its card, -1 none fits
        int32_t height;
    } cases[] = {
        {"no packs", {}, 52 + 75},
        {"none fits a card", {-1, -1}, 52 + 75},
        {"two cards", {1, 2}, 52 + 2 * int32_t(kCardHeight)},
        {"one of two", {-1, 2}, 52 + int32_t(kCardHeight)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        installedCards = c.cards;
        Game::gameServices().contentPacks = nullptr;
        struct Packs : Game::ContentPackManager
        {
            size_t count = 0;
            std::shared_ptr<const Game::ContentPackList> packList() const override
            {
                auto list = std::make_shared<Game::ContentPackList>();
                list->resize(count);
                return list;
            }
        } packs;
        packs.count = c.cards.size();
        Game::gameServices().contentPacks = &packs;
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        auto screen = open();
        ASSERT_NE(screen->scrollView(), nullptr);
        EXPECT_EQ(screen->height(), c.height);
        EXPECT_EQ(screen->scrollView()->contentSize().height, float(c.height));
        EXPECT_EQ(screen->scrollView()->contentSize().width, 320.0f);
        EXPECT_EQ(Play::Test::findLabelled(screen->view(), "noInstalledContent") != nullptr,
                  c.height == 52 + 75);
        EXPECT_EQ(screen->title(), Shell::localizedString("Content Packs"));
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        Game::gameServices().contentPacks = nullptr;
    }
}

TEST_F(PackBrowser, LocksWhileAPackChangesAndFollowsTheOutcome)
{
    auto screen = open();
    ASSERT_NE(screen->overlay(), nullptr);
    EXPECT_TRUE(screen->overlay()->isHidden());
    post("DeletingContentPack");
    EXPECT_FALSE(screen->overlay()->isHidden());
    EXPECT_TRUE(screen->hidesBackButton());
    gameMessage("contentPackDeleted");
    passes(2);
    EXPECT_EQ(inboxRefreshes, 1);
    gameMessage("AvatarCompletelyLoaded");
    EXPECT_EQ(fadeIns, 1); // at once, on the posting thread
    passes(2);
    EXPECT_TRUE(screen->overlay()->isHidden());
    EXPECT_FALSE(screen->hidesBackButton());
    post("DownloadingContentPack");
    EXPECT_FALSE(screen->overlay()->isHidden());
    post("ContentPackDownloadFailed");
    EXPECT_TRUE(screen->overlay()->isHidden());
    // A download started here continues on the progress screen; its end pops it and the
    // browser below rebuilds when it hears the same notification.
    post("ContentPackDownloadStarted");
    passSeconds(1);
    ASSERT_NE(std::dynamic_pointer_cast<DownloadProgressViewController>(top()), nullptr);
    post("ReloadedSaveData");
    passSeconds(1);
    EXPECT_EQ(top(), screen);
}

} // namespace
} // namespace Vyx::Online
