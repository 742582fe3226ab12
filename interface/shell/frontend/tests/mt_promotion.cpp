// The encoded-link picture's transfer (a worker thread) and the promotion screen over it,
// against the online test server.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/shell/frontend/EncodedURLImageView.h"
#include "interface/shell/frontend/PromotionScreen.h"
#include "interface/shell/frontend/WebBrowser.h"
#include "interface/shell/frontend/tests/support_frontend.h"

using namespace Vyx;
using namespace Vyx::Shell;
using namespace Vyx::Shell::Test;

namespace {

// The path the tests serve the picture under, and the name the settings test expects behind the
// server's address.
const char* kPicture = "/RZVQ_01_injected.png";

// A picture of w x h random colours (it hardly compresses) carrying the link.
std::vector<uint8_t> noisyLinkedPng(int w, int h, const std::string& link)
{
    // Starts from the plain linked picture and overwrites all but the alpha bytes that carry the
    // message. With a 22-character link, pixels 0 to 29 keep their alpha (8 + 22), so byte 119
    // stays and byte 123, the alpha of pixel 30, becomes random.
    std::vector<uint8_t> rgba = alphaPixels(w, h, hiddenLayout(uint32_t(link.size()), link));
    // A fixed seed gives the same bytes, and so the same PNG size, on each run; the size limit
    // test depends on that.
    std::mt19937 random(7);
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3 || i / 4 >= 8 + link.size())
            rgba[i] = uint8_t(random());
    return pngOf(w, h, rgba);
}

// One view fetching from the stage's server, with no screen around it. The view is declared after
// the stage, so it is destroyed first, while the server it may still be talking to is alive.
struct Fetch
{
    FrontEndStage stage;
    std::shared_ptr<VQEncodedURLImageView> view = std::make_shared<VQEncodedURLImageView>();

    // Starts the transfer and runs passes until one of the two end flags is set. False means
    // neither was set within the 10 s of passUntil, so a test's time-out has to stay below that.
    bool run(const std::string& path, double timeout = 3.0)
    {
        view->initWithURL(stage.server.url(path), timeout);
        return stage.passUntil([&] { return view->isLoaded() || view->didFail(); });
    }
};

} // namespace

TEST(EncodedURLImageFetch, APictureWithItsLinkLoadsOnTheMainThread)
{
    Fetch f;
    // 40 x 10 gives 400 alpha bytes, and the message needs 30: 8 for signature and length, 22 for
    // the link.
    f.stage.server.putFile(kPicture, linkedPng(40, 10, "https://promo.test/new"));
    ASSERT_TRUE(f.run(kPicture));
    EXPECT_TRUE(f.view->isLoaded());
    EXPECT_FALSE(f.view->didFail());
    EXPECT_EQ(f.view->message(), std::string("https://promo.test/new"));
    EXPECT_EQ(f.view->url(), f.stage.server.url(kPicture));
    EXPECT_EQ(f.view->frame().size.width, 40);
    EXPECT_EQ(f.stage.server.requestCount(), 1u) << "no retries";
}

TEST(EncodedURLImageFetch, FailuresOfTheTransferEndAsFailed)
{
    struct Case
    {
        const char* name;
        zqtest::HTTPFault fault;
        bool put;
    } cases[] = {
        {"no such file", zqtest::HTTPFault::None, false},
        {"a server error", zqtest::HTTPFault::ServerError, true},
        {"a short body", zqtest::HTTPFault::ShortBody, true},
    };
    for (const Case& c : cases)
    {
        // A new view for each case, because the end flags never change once set.
        Fetch f;
        if (c.put)
            f.stage.server.putFile(kPicture, linkedPng(40, 10, "https://promo.test/new"));
        f.stage.server.setFault(kPicture, c.fault);
        ASSERT_TRUE(f.run(kPicture)) << c.name;
        EXPECT_TRUE(f.view->didFail()) << c.name;
        EXPECT_FALSE(f.view->isLoaded()) << c.name;
        // A failed transfer leaves no image, unlike a picture that decodes but carries no link,
        // which fails and still keeps its image.
        EXPECT_FALSE(f.view->image()) << c.name;
    }
}

// The mended fault: the body grew without limit; past 16 MB the transfer fails.
TEST(EncodedURLImageFetch, ABodyOver16MBFailsAndOneUnderItLoads)
{
    const std::string link = "https://promo.test/big";
    // Random bytes keep the PNG close to its raw size: 2040 x 2040 x 4 is 16,646,400 bytes and
    // 2100 x 2100 x 4 is 17,640,000. The two asserts below make sure that the files really lie on
    // either side of the limit.
    const std::vector<uint8_t> under = noisyLinkedPng(2040, 2040, link);
    const std::vector<uint8_t> over = noisyLinkedPng(2100, 2100, link);
    ASSERT_LT(under.size(), VQEncodedURLImageView::kMaxBodyBytes);
    ASSERT_GT(over.size(), VQEncodedURLImageView::kMaxBodyBytes);
    {
        Fetch f;
        f.stage.server.putFile("/under.png", under);
        ASSERT_TRUE(f.run("/under.png"));
        EXPECT_TRUE(f.view->isLoaded());
        EXPECT_EQ(f.view->message(), link);
    }
    {
        Fetch f;
        f.stage.server.putFile("/over.png", over);
        ASSERT_TRUE(f.run("/over.png"));
        EXPECT_TRUE(f.view->didFail());
        EXPECT_FALSE(f.view->image());
    }
}

TEST(EncodedURLImageFetch, AStallEndsAsFailedAfterTheTimeOut)
{
    Fetch f;
    f.stage.server.putFile(kPicture, linkedPng(64, 64, "https://promo.test/new"));
    f.stage.server.setFault(kPicture, zqtest::HTTPFault::Stall);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.run(kPicture, 0.5));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(f.view->didFail());
    // Only the lower bound is checked here, showing that the view waited for the time-out; the
    // upper one is the 10 s limit inside run.
    EXPECT_GE(seconds, 0.5);
}

TEST(EncodedURLImageFetch, DroppingTheViewEndsItsTransfer)
{
    Fetch f;
    f.stage.server.putFile(kPicture, linkedPng(64, 64, "https://promo.test/new"));
    f.stage.server.setFault(kPicture, zqtest::HTTPFault::Stall);
    f.view->initWithURL(f.stage.server.url(kPicture), 30.0);
    // Waits for the request to reach the server, so that the view is dropped in the middle of a
    // transfer and not before it began.
    ASSERT_TRUE(f.stage.passUntil([&] { return f.stage.server.requestCount() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    // Drops the test's reference. The limit of 5 s is far below the 30 s time-out, so a view that
    // sat out its stalled transfer on the way down would fail here.
    f.view.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    f.stage.passes(3); // nothing arrives for the dropped view
}

namespace {

// The promotion screen as the start-up screen hands over to it.
struct Promotion
{
    FrontEndStage stage;
    // The navigation controller holds the screen too; that reference goes when the stage's
    // destructor replaces the stack.
    std::shared_ptr<PromotionViewController> screen = std::make_shared<PromotionViewController>();

    // An empty link leaves imageURL as it is, so a test can set a picture of its own before
    // calling this. Only one pass runs, which lets the test look at the screen while it is still
    // loading.
    void show(const std::string& link)
    {
        if (!link.empty())
        {
            stage.server.putFile(kPicture, linkedPng(320, 400, link));
            stage.imageURL = stage.server.url(kPicture);
        }
        screen->setNibName("PromotionScreen");
        stage.navigation->setViewControllers({screen}, false);
        stage.passes(1);
    }
    // Until the picture is in (or failed) and the fades after it have run.
    bool settle()
    {
        // The result is taken before the fades run, so a wait that ran out is still reported as
        // false.
        const bool done = stage.passUntil([&] { return screen->promoImage() == nullptr; });
        stage.passSeconds(1.2);
        return done;
    }
};

} // namespace

TEST(PromotionScreen, NoServerSetGoesOnToTheMainMenuAtOnce)
{
    Promotion p;
    p.show("");
    ASSERT_NE(p.screen->loadingView(), nullptr);
    EXPECT_FALSE(p.screen->loadingView()->isHidden());
    EXPECT_TRUE(p.screen->activityIndicator()->isAnimating());
    EXPECT_TRUE(p.settle());
    // The stack lists class names; this one belongs to the stage's StandInMainMenu, which is
    // registered under the real menu's name.
    EXPECT_EQ(p.stage.stack(), std::vector<std::string>{"MainMenuViewController"});
    EXPECT_EQ(p.stage.loadingScreen, std::vector<bool>{true});
    EXPECT_EQ(p.stage.fadeIns, 1);
    EXPECT_EQ(p.stage.server.requestCount(), 0u);
}

TEST(PromotionScreen, APictureWithALinkFadesInAndATapOpensTheBrowserOverTheMenu)
{
    Promotion p;
    // Nothing is served at this address: the test only compares the URL handed to the browser.
    const std::string link = p.stage.server.url("/page.html");
    p.show(link);
    ASSERT_TRUE(p.settle());
    EXPECT_EQ(p.screen->promoUrl(), link);
    EXPECT_EQ(p.stage.stack(), std::vector<std::string>{"PromotionViewController"});
    EXPECT_TRUE(p.screen->loadingView()->isHidden());
    EXPECT_FALSE(p.screen->activityIndicator()->isAnimating());
    EXPECT_FLOAT_EQ(p.screen->theBlackness()->alpha(), 0);
    ASSERT_EQ(p.screen->promoImageView()->subviews().size(), 1u);
    EXPECT_STREQ(p.screen->promoImageView()->subviews()[0]->className(), "VQEncodedURLImageView");

    p.stage.tap({160, 200}); // the picture
    EXPECT_EQ(p.stage.stack(), (std::vector<std::string>{"MainMenuViewController", "WebBrowserViewController"}));
    auto* browser = static_cast<WebBrowserViewController*>(p.stage.navigation->topViewController());
    EXPECT_EQ(browser->URL(), link);
    EXPECT_EQ(p.stage.selectSounds, 1);
    EXPECT_EQ(p.stage.loadingScreen, std::vector<bool>{true});
    EXPECT_TRUE(p.stage.declined.empty()) << "the toggle is clear: nothing declined";
    EXPECT_TRUE(p.stage.opened.empty()) << "no multitasking: the link stays in the game";
}

TEST(PromotionScreen, TheToggleDeclinesTheLinkOnCloseAndTheNextLaunchGoesStraightOn)
{
    struct Case
    {
        int presses;
        bool declined;
    } cases[] = {{1, true}, {2, false}, {3, true}};
    for (const Case& c : cases)
    {
        Promotion p;
        const std::string link = "https://promo.test/a";
        p.show(link);
        ASSERT_TRUE(p.settle());
        for (int i = 0; i < c.presses; ++i)
            p.screen->dontAskPressed();
        // Each press flips the toggle, so an odd number leaves it selected: after 3 presses it is
        // on, after 2 it is off.
        EXPECT_EQ(p.screen->dontAskButton()->isSelected(), c.presses % 2 == 1);
        p.screen->fadeOutToMainMenu();
        p.stage.passSeconds(0.6);
        EXPECT_EQ(p.stage.stack(), std::vector<std::string>{"MainMenuViewController"}) << c.presses;
        // The link is recorded on closing and not per press: 3 presses still give a single entry.
        EXPECT_EQ(p.stage.declined, c.declined ? std::vector<std::string>{link} : std::vector<std::string>{})
            << c.presses;
        // One sound for each press and one for the close, so 1 press gives 2.
        EXPECT_EQ(p.stage.selectSounds, c.presses + 1);

        // The next launch with the same player: a declined link is not shown, another is.
        const std::vector<std::string> kept = p.stage.declined;
        for (const std::string& next : {link, std::string("https://promo.test/b")})
        {
            // The new stage installs its own recorders in the shared front-end services and resets
            // them when it goes, so p no longer receives the calls. What the loop needs from p was
            // copied to kept beforehand.
            Promotion again;
            // Has to be set before show, since isPromoAllowed looks the link up in this list.
            again.stage.declined = kept;
            again.show(next);
            ASSERT_TRUE(again.settle());
            // With 1 press, /a was declined and leads to the menu while /b is shown; with 2
            // presses nothing was declined and both are shown.
            const bool shown = !c.declined || next != link;
            EXPECT_EQ(again.screen->promoUrl(), shown ? next : "") << next;
            EXPECT_EQ(again.stage.stack(), std::vector<std::string>{shown ? "PromotionViewController" : "MainMenuViewController"})
                << next;
        }
    }
}

// The mended fault: a link of any scheme was offered; only web addresses count.
TEST(PromotionScreen, ALinkThatIsNoWebAddressIsNeverShown)
{
    // Each text is stored with a valid signature and length, so the picture itself is sound and
    // only the kind of link can turn it away.
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "tunelark://song=a", "not a link"})
    {
        Promotion p;
        p.show(link);
        ASSERT_TRUE(p.settle()) << link;
        EXPECT_EQ(p.screen->promoUrl(), "") << link;
        EXPECT_TRUE(p.screen->promoImageView()->subviews().empty()) << link;
        EXPECT_EQ(p.stage.stack(), std::vector<std::string>{"MainMenuViewController"}) << link;
        EXPECT_TRUE(p.stage.opened.empty()) << link;
    }
}

TEST(PromotionScreen, APictureWithoutALinkOrAStallGoesOnToTheMenu)
{
    {
        Promotion p;
        // With no alpha bytes given, all 16 are 255. There is room for the 8 header bytes, so it
        // is the missing signature that makes the view fail.
        p.stage.server.putFile(kPicture, pngOf(4, 4, alphaPixels(4, 4, {})));
        p.stage.imageURL = p.stage.server.url(kPicture);
        p.show("");
        ASSERT_TRUE(p.settle());
        EXPECT_EQ(p.stage.stack(), std::vector<std::string>{"MainMenuViewController"});
    }
    {
        Promotion p;
        p.stage.server.putFile(kPicture, linkedPng(64, 64, "https://promo.test/a"));
        p.stage.server.setFault(kPicture, zqtest::HTTPFault::Stall);
        p.stage.imageURL = p.stage.server.url(kPicture);
        p.show("");
        // Still polling while the picture stalls.
        p.stage.passUntil([&] { return p.stage.server.requestCount() == 1; });
        // These seconds pass on the virtual kit clock, so the transfer's time-out on the wall
        // clock is still ahead and the screen must still hold its picture.
        p.stage.passSeconds(1.0);
        EXPECT_NE(p.screen->promoImage(), nullptr);
        EXPECT_EQ(p.stage.stack(), std::vector<std::string>{"PromotionViewController"});
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(p.settle());
        // More than a second of real time shows that the screen stayed until the transfer gave up,
        // and did not leave on its own clock.
        EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        EXPECT_EQ(p.stage.stack(), std::vector<std::string>{"MainMenuViewController"});
    }
}
