// The in-app web browser over the kit's web view, its pages from the online test server.
#include <gtest/gtest.h>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/web/WebView.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/frontend/WebBrowser.h"
#include "interface/shell/frontend/tests/support_frontend.h"

using namespace Vyx;
using namespace Vyx::Shell;
using namespace Vyx::Shell::Test;

namespace {

// Each test builds its own Browser, so the server's request count, the history and the list of
// opened addresses start fresh. The stage is declared before the screen and so destroyed after the
// fixture lets go of its hold on the screen.
struct Browser
{
    FrontEndStage stage;
    std::shared_ptr<WebBrowserViewController> screen = std::make_shared<WebBrowserViewController>();

    Browser()
    {
        put("/one.html", "<html><body><p>One</p><a href=\"two.html\">next</a></body></html>");
        put("/two.html", "<html><body><p>Two</p></body></html>");
        screen->setNibName("WebBrowser");
    }
    void put(const std::string& path, const std::string& text)
    {
        stage.server.putFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The address is set before the push, so it is there when the screen comes up. The result of
    // settle is dropped because some cases expect no page to load at all.
    void open(const std::string& url)
    {
        screen->setURL(url);
        stage.navigation->pushViewController(screen, false);
        settle();
    }
    // The pass before the wait gives a load just asked for a chance to begin; without it isLoading
    // could still read false from the page before and the wait would end at once. The web view
    // must exist by then, as the wait reads it unchecked.
    bool settle()
    {
        stage.passes(1);
        const bool done = stage.passUntil([&] { return !screen->webView()->isLoading(); });
        stage.passes(1);
        return done;
    }
};

} // namespace

TEST(WebBrowser, ThePageLoadsAndTheHistoryButtonsFollowIt)
{
    Browser b;
    b.open(b.stage.server.url("/one.html"));
    ASSERT_NE(b.screen->webView(), nullptr);
    EXPECT_EQ(b.screen->webView()->url(), b.stage.server.url("/one.html"));
    EXPECT_EQ(b.screen->title(), "Web Browser");
    // The music and the crowd are silenced as it appears.
    EXPECT_EQ(b.stage.posted, (std::vector<std::string>{"24,0", "23,3"}));
    EXPECT_FALSE(b.screen->historyBackButton()->isEnabled());
    EXPECT_FALSE(b.screen->historyForwardButton()->isEnabled());
    EXPECT_FALSE(b.screen->activityIndicator()->isAnimating());

    // This load goes to the web view directly, not through the screen's setURL. The history
    // becomes one, two with two current, so only back is enabled.
    b.screen->webView()->loadRequest(b.stage.server.url("/two.html"));
    ASSERT_TRUE(b.settle());
    EXPECT_TRUE(b.screen->historyBackButton()->isEnabled());
    EXPECT_FALSE(b.screen->historyForwardButton()->isEnabled());
    // Going back moves within the history and keeps the later page: one is current and two lies
    // ahead, so the buttons swap states.
    b.screen->goBack();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.screen->webView()->url(), b.stage.server.url("/one.html"));
    EXPECT_FALSE(b.screen->historyBackButton()->isEnabled());
    EXPECT_TRUE(b.screen->historyForwardButton()->isEnabled());
    b.screen->goForward();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.screen->webView()->url(), b.stage.server.url("/two.html"));
    // No allowed hosts were set, so none of the four loads was handed to the system.
    EXPECT_TRUE(b.stage.opened.empty());
}

TEST(WebBrowser, BackWhileAPageLoadsStopsTheLoadFirst)
{
    Browser b;
    b.open(b.stage.server.url("/one.html"));
    b.screen->webView()->loadRequest(b.stage.server.url("/two.html"));
    ASSERT_TRUE(b.settle());
    // The stall is set before the request goes out, so the load of the third page is still open
    // when back is pressed.
    b.stage.server.setFault("/three.html", zqtest::HTTPFault::Stall);
    b.put("/three.html", std::string(4096, 'x'));
    b.screen->webView()->loadRequest(b.stage.server.url("/three.html"));
    // A fixed number of passes, not settle, because this load is not expected to finish.
    b.stage.passes(2);
    EXPECT_TRUE(b.screen->webView()->isLoading());
    b.screen->goBack();
    ASSERT_TRUE(b.settle());
    // Page one is the proof of the order: three never joined the history, so back from two lands
    // on one. Had three been entered first, back would have landed on two.
    EXPECT_EQ(b.screen->webView()->url(), b.stage.server.url("/one.html"));
}

TEST(WebBrowser, AllowedHostsKeepNavigationInsideAndSendOnlyWebLinksToTheSystem)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> allowed;
        bool inside;
        bool toSystem;
    };
    std::vector<Case> cases = {
        {"no list: every link loads inside", {}, true, false},
        {"the host itself", {"127.0.0.1"}, true, false},
        {"another host goes to the system", {"promo.test"}, false, true},
    };
    for (Case& c : cases)
    {
        Browser b;
        // The list is set before open because the first load is itself checked against it.
        b.screen->setAllowedHosts(c.allowed);
        const std::string url = b.stage.server.url("/one.html");
        b.open(url);
        // When the host is not on the list the load is refused, and the web view's address stays
        // empty.
        EXPECT_EQ(b.screen->webView()->url(), c.inside ? url : "") << c.name;
        EXPECT_EQ(b.stage.opened, c.toSystem ? std::vector<std::string>{url} : std::vector<std::string>{}) << c.name;
    }
    // Only web addresses leave for the system.
    Browser b;
    b.screen->setAllowedHosts({"promo.test"});
    b.screen->view();
    // These are refused twice over: they neither load inside nor reach the system, which the empty
    // list below confirms.
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "tunelark://song=a"})
        EXPECT_FALSE(b.screen->shouldStartLoad(link, Kit::WebNavigationType::LinkClicked)) << link;
    EXPECT_TRUE(b.stage.opened.empty());
    EXPECT_TRUE(b.screen->shouldStartLoad("https://WWW.Promo.Test/a", Kit::WebNavigationType::LinkClicked));
    // A matching ending is not enough, the match must start at a dot: evilpromo.test ends in
    // promo.test yet is another host, so it goes to the system.
    EXPECT_FALSE(b.screen->shouldStartLoad("https://evilpromo.test/a", Kit::WebNavigationType::LinkClicked));
    EXPECT_EQ(b.stage.opened, std::vector<std::string>{"https://evilpromo.test/a"});
}

TEST(WebBrowser, TheSheetOpensThePageInTheSystemAndItsCancelDoesNothing)
{
    Browser b;
    b.open(b.stage.server.url("/one.html"));
    b.screen->tryOpenInSystemBrowser();
    Kit::ActionSheet* sheet = b.screen->actionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitle(0), WebBrowserViewController::kOpenTitle);
    EXPECT_EQ(sheet->buttonTitle(sheet->cancelButtonIndex()), WebBrowserViewController::kCancelTitle);
    // The click is fed in by hand. Cancel must leave both the opened list and the pop-up count
    // alone, so the figures after button 0 belong to that button only.
    b.screen->actionSheetClickedButtonAtIndex(sheet->cancelButtonIndex());
    EXPECT_TRUE(b.stage.opened.empty());
    EXPECT_EQ(b.stage.popUpsClosed, 0);
    b.screen->actionSheetClickedButtonAtIndex(0);
    EXPECT_EQ(b.stage.opened, std::vector<std::string>{b.stage.server.url("/one.html")});
    EXPECT_EQ(b.stage.popUpsClosed, 1);
}

TEST(WebBrowser, AfterAMemoryWarningTheAddressIsGoneAndNothingLoads)
{
    Browser b;
    b.open(b.stage.server.url("/one.html"));
    // The warning comes once the screen is off the stack; the fixture's shared pointer keeps it
    // alive for the second push.
    b.stage.navigation->popViewController(false);
    b.stage.passSeconds(1);
    b.screen->didReceiveMemoryWarning();
    EXPECT_EQ(b.screen->URL(), "");
    EXPECT_EQ(b.screen->webView(), nullptr);
    // The count is taken after the warning, so an equal count later means the second push asked
    // the server for nothing.
    const size_t requests = b.stage.server.requestCount();
    b.stage.navigation->pushViewController(b.screen, false);
    b.stage.passSeconds(0.5);
    EXPECT_EQ(b.stage.server.requestCount(), requests);
}

TEST(LaunchURL, TheLaunchURLKeepsItsTextWithPercentEscapesReplaced)
{
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    AppDelegate delegate(loop);
    // Decoding is all or nothing: %20 becomes a space and %25 a percent sign, but one bad escape
    // or non-ASCII byte empties the whole text, the readable part included.
    const std::pair<std::string, std::string> cases[] = {
        {"tunelark://song=Night%20bus,artist=Copper", "tunelark://song=Night bus,artist=Copper"},
        {"tunelark://song=100%25", "tunelark://song=100%"},
        {"", ""},
        {"tunelark://song=%zz", ""},      // no escape
        {"tunelark://song=%2", ""},       // cut short
        {"tunelark://song=%C3%A9", ""},   // not ASCII
        {"tunelark://song=\xC3\xA9", ""}, // not ASCII either
    };
    for (const auto& [given, kept] : cases)
    {
        // One delegate serves all the cases, so an empty result also shows that the text from the
        // case before was replaced.
        delegate.setLaunchURL(given);
        EXPECT_EQ(delegate.urlString(), kept) << given;
    }
}
