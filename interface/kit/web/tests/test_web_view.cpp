// The web view against pages of the online test server: history and its delegate calls,
// refused and failed loads, a stop mid-load, images and URL handling.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/web/WebFetcher.h"
#include "interface/kit/web/tests/support_web.h"

using namespace Vyx::Kit;
using Vyx::Kit::Test::WebStage;

namespace
{

// A link filling the top of the page: a tap at (50, 50) lands on it.
std::string linkPage(const std::string& title, const std::string& href)
{
    // The zero margin and fixed height put the link at 0 to 100 from the top whatever the fonts
    // measure. The title is repeated below it as body text.
    return "<html><head><title>" + title + "</title></head><body style=\"margin:0\"><a href=\"" + href +
           "\" style=\"display:block;height:100px\">go</a><p>" + title + "</p></body></html>";
}

// A port nothing listens on: bound, then closed.
uint16_t closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the system to pick a free one; getsockname then reads back
    // the number chosen.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

} // namespace

// Walks the history with links, back, forward and reload, then checks how a redirect and a fresh
// load from the middle change it.
TEST(KitWebView, LinksBackAndForwardFollowTheHistory)
{
    WebStage s;
    // One page links with a relative address and the other with a rooted one, so both forms are
    // resolved against the shown page.
    s.put("/one.html", linkPage("One", "two.html"));
    s.put("/two.html", linkPage("Two", "/one.html"));
    EXPECT_FALSE(s.web->canGoBack());
    s.web->loadRequest(s.server.url("/one.html"));
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.web->title(), "One");
    EXPECT_FALSE(s.web->canGoBack());
    EXPECT_FALSE(s.web->canGoForward());

    s.tap({50, 50});
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.web->url(), s.server.url("/two.html")); // the relative link resolved
    EXPECT_EQ(s.web->title(), "Two");
    EXPECT_TRUE(s.web->canGoBack());
    EXPECT_FALSE(s.web->canGoForward());

    s.web->goBack();
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.web->title(), "One");
    EXPECT_FALSE(s.web->canGoBack());
    EXPECT_TRUE(s.web->canGoForward());

    s.web->goForward();
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.web->title(), "Two");
    s.web->reload();
    ASSERT_TRUE(s.settle());
    // Going back and forward only moves the index, and a reload rewrites the entry in place, so
    // five loads leave two entries.
    EXPECT_EQ(s.web->history().size(), 2u);

    const std::string one = s.server.url("/one.html"), two = s.server.url("/two.html");
    // Each load gives the same three calls. No cancel appears between them because every load has
    // settled before the next begins.
    EXPECT_EQ(s.calls, (std::vector<std::string>{"should " + one, "start", "finish", "should " + two, "start", "finish",
                                                 "should " + one, "start", "finish", "should " + two, "start", "finish",
                                                 "should " + two, "start", "finish"}));

    // A redirect is followed and its end is what the history keeps.
    s.server.setFault("/moved.html", zqtest::HTTPFault::Redirect, one);
    // The server answers /moved.html with a redirect to page one. The load is a push, so page one
    // is entered a second time, under its own address.
    s.web->loadRequest(s.server.url("/moved.html"));
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.web->url(), one);
    EXPECT_EQ(s.web->history(), (std::vector<std::string>{one, two, one}));

    // A new page from the middle of the history drops what lay ahead.
    s.web->goBack();
    // Settling between the two steps matters: the index changes only on arrival, so a second
    // goBack before that would aim at the same entry again. Here it goes from 2 to 1 to 0.
    ASSERT_TRUE(s.settle());
    s.web->goBack();
    ASSERT_TRUE(s.settle());
    s.web->loadRequest(s.server.url("/two.html"));
    ASSERT_TRUE(s.settle());
    // The push at index 0 cuts {one, two, one} down to {one} and then appends two.
    EXPECT_EQ(s.web->history(), (std::vector<std::string>{one, two}));
    EXPECT_FALSE(s.web->canGoForward());
}

TEST(KitWebView, TheDelegateCanRefuseALoad)
{
    WebStage s;
    s.put("/one.html", linkPage("One", "/two.html"));
    // Makes shouldStartLoad return false, which ends start before any fetch or other delegate
    // call.
    s.allow = false;
    s.web->loadRequest(s.server.url("/one.html"));
    EXPECT_FALSE(s.web->isLoading());
    // Passes give a transfer begun by mistake the chance to reach the server and show up in the
    // request count.
    s.scene.passes(3);
    EXPECT_EQ(s.server.requestCount(), 0u);
    EXPECT_EQ(s.calls, (std::vector<std::string>{"should " + s.server.url("/one.html")}));
    EXPECT_TRUE(s.web->url().empty());
}

// Each link is tapped on a page that has already loaded, to show that a refusal changes neither
// the page nor the history.
TEST(KitWebView, LinksOtherThanHttpAreRefusedAndThePageStays)
{
    const char* links[] = {"ftp://127.0.0.1/file", "file:///etc/passwd", "mailto:someone@example.org",
                           "javascript:alert(1)", "data:text/html,hello"};
    for (const char* link : links)
    {
        SCOPED_TRACE(link);
        WebStage s;
        s.put("/one.html", linkPage("One", link));
        s.web->loadRequest(s.server.url("/one.html"));
        ASSERT_TRUE(s.settle());
        // Drops the three calls of the first page, so only those caused by the tap are compared.
        s.calls.clear();
        s.tap({50, 50});
        ASSERT_TRUE(s.settle());
        // The first 0 is the value of UnsupportedURL and the second the HTTP status. There is no
        // "start" because the scheme is checked before any fetch.
        EXPECT_EQ(s.calls, (std::vector<std::string>{std::string("should ") + link, "fail 0 0"}));
        ASSERT_EQ(s.errors.size(), 1u);
        EXPECT_EQ(s.errors[0].code, WebErrorCode::UnsupportedURL);
        EXPECT_EQ(s.errors[0].url, link);
        // The one request is the page itself; the tapped link sent nothing to the server.
        EXPECT_EQ(s.server.requestCount(), 1u);
        EXPECT_EQ(s.web->title(), "One");
        EXPECT_EQ(s.web->history().size(), 1u);
    }
}

TEST(KitWebView, FailedLoadsReachTheDelegateAndLeaveThePage)
{
    enum class Target
    {
        // Never put on the server, so the answer is a 404.
        Missing,
        ClosedPort,
        // The address asked for is http and passes the scheme check in start. The transfer fails
        // at the redirect instead, hence CannotConnect and not UnsupportedURL.
        RedirectToFile,
    };
    struct Case
    {
        const char* name;
        Target target;
        WebErrorCode code;
        long status;
    };
    const Case cases[] = {
        {"missing page", Target::Missing, WebErrorCode::HTTPStatus, 404},
        {"unreachable host", Target::ClosedPort, WebErrorCode::CannotConnect, 0},
        {"redirect to a file", Target::RedirectToFile, WebErrorCode::CannotConnect, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebStage s;
        s.put("/one.html", linkPage("One", "/two.html"));
        s.web->loadRequest(s.server.url("/one.html"));
        ASSERT_TRUE(s.settle());
        s.calls.clear();
        s.server.setFault("/jump.html", zqtest::HTTPFault::Redirect, "file:///etc/hostname");
        const std::string url = c.target == Target::ClosedPort
                                    ? "http://127.0.0.1:" + std::to_string(closedPort()) + "/x.html"
                                    : s.server.url(c.target == Target::Missing ? "/missing.html" : "/jump.html");
        s.web->loadRequest(url);
        ASSERT_TRUE(s.settle());
        EXPECT_EQ(s.calls, (std::vector<std::string>{"should " + url, "start",
                                                     "fail " + std::to_string(int(c.code)) + " " +
                                                         std::to_string(c.status)}));
        ASSERT_EQ(s.errors.size(), 1u);
        // The error names the address that was asked for, also when the failure came from where a
        // redirect led.
        EXPECT_EQ(s.errors[0].url, url);
        // Page one counts as one request and the failed load as the second, except for the closed
        // port, where the test server is never contacted.
        EXPECT_EQ(s.server.requestCount(), c.target == Target::ClosedPort ? 1u : 2u);
        EXPECT_FALSE(s.errors[0].message.empty());
        EXPECT_EQ(s.web->title(), "One");
        // A failed document returns before the history is touched, so the failed address is not
        // entered.
        EXPECT_EQ(s.web->history().size(), 1u);
        EXPECT_FALSE(s.web->canGoBack());
    }
}

// Covers a stop at three moments: before the document has arrived, with nothing loading, and after
// the document but before its image.
TEST(KitWebView, StopMidLoadCancelsAndKeepsThePage)
{
    WebStage s;
    s.put("/one.html", linkPage("One", "/two.html"));
    s.put("/slow.html", linkPage("Slow", "/one.html") + std::string(4096, ' '));
    s.server.setFault("/slow.html", zqtest::HTTPFault::Stall);
    s.web->loadRequest(s.server.url("/one.html"));
    ASSERT_TRUE(s.settle());
    s.calls.clear();

    s.web->loadRequest(s.server.url("/slow.html"));
    // Waits for the second request, after page one's, so that the stop hits a transfer the server
    // has already seen.
    ASSERT_TRUE(s.awaitRequests(2));
    s.scene.passes(5);
    EXPECT_TRUE(s.web->isLoading());
    s.web->stopLoading();
    EXPECT_FALSE(s.web->isLoading());
    EXPECT_EQ(s.calls, (std::vector<std::string>{"should " + s.server.url("/slow.html"), "start",
                                                 "fail " + std::to_string(int(WebErrorCode::Cancelled)) + " 0"}));
    // Further passes would bring out a late callback if the cancelled transfer were still being
    // polled.
    s.scene.passes(5);
    EXPECT_EQ(s.calls.size(), 3u) << "nothing comes after the stop";
    EXPECT_EQ(s.web->title(), "One");
    EXPECT_EQ(s.web->history().size(), 1u);

    // A stop with nothing loading says nothing.
    s.web->stopLoading();
    EXPECT_EQ(s.calls.size(), 3u);

    // Stopped while its image still comes, a page whose document arrived stays shown.
    s.server.putFile("/stuck.png", Vyx::Kit::Test::solidPng(4, 4, 0, 0, 255));
    s.server.setFault("/stuck.png", zqtest::HTTPFault::Stall);
    s.put("/framed.html", "<html><head><title>Framed</title></head><body><img src=\"stuck.png\"></body></html>");
    s.calls.clear();
    s.web->loadRequest(s.server.url("/framed.html"));
    // The four requests so far are page one, the slow page, the framed page and its image.
    ASSERT_TRUE(s.awaitRequests(4));
    s.scene.passes(5);
    EXPECT_TRUE(s.web->isLoading());
    // The title is already the new one while the load still runs, because a page is shown as soon
    // as its document is in.
    EXPECT_EQ(s.web->title(), "Framed");
    s.web->stopLoading();
    EXPECT_EQ(s.calls.back(), "fail " + std::to_string(int(WebErrorCode::Cancelled)) + " 0");
    EXPECT_EQ(s.web->title(), "Framed");
    // Holds page one and the framed page; the slow page was stopped before its document arrived
    // and never entered.
    EXPECT_EQ(s.web->history().size(), 2u);
    EXPECT_TRUE(s.web->canGoBack());
}

// Feeds empty, unclosed, binary, deeply nested and badly styled pages through loading, tapping and
// drawing. The load must finish; how the page looks is not checked.
TEST(KitWebView, BrokenPagesLoadWithoutHarm)
{
    // The binary sample is built with an explicit length, since its leading zero byte would
    // otherwise end the string at once.
    const std::string pages[] = {
        "",
        "<html><body><p>unclosed <b>bold <i>and <table><tr><td>cell",
        std::string("\0\xff\xfe<p>\x80\x81 bytes</p>", 16),
        std::string(2000, '<') + "div>" + std::string(2000, '>'),
        [] {
            // Builds 500 nested blocks that are never closed, each adding a pixel of padding.
            std::string deep;
            for (int i = 0; i < 500; ++i)
                deep += "<div style=\"padding-left:1px\">";
            return deep + "deep";
        }(),
        "<style>p { color: ; width: -99999999999px; font-size: 1e40px } @media (</style><p>odd styles</p>",
        "<img src=\"\"><img src=\"::\"><a href=\"\">empty</a><a href=\"http://[bad\">bad</a>",
    };
    for (const std::string& page : pages)
    {
        SCOPED_TRACE(page.substr(0, 40));
        WebStage s;
        s.put("/p.html", page);
        s.web->loadRequest(s.server.url("/p.html"));
        ASSERT_TRUE(s.settle());
        // Holds for the page with unusable image addresses too, since images that fail do not fail
        // the load.
        EXPECT_EQ(s.calls.back(), "finish");
        s.tap({20, 20});
        // The tap may hit a link that is refused or fails, so the result of settling is left
        // unchecked.
        s.settle();
        DisplayList list;
        // Records the whole window into a display list, which makes the page draw without a
        // graphics device.
        snapshotViewTree(s.scene.window, list);
    }
}

TEST(KitWebView, ALoadFinishesWhenItsImagesAreIn)
{
    WebStage s;
    // Taller than the 480 of the view, so the page has to scroll once this image has been laid
    // out.
    s.server.putFile("/red.png", Vyx::Kit::Test::solidPng(40, 600, 255, 0, 0));
    s.put("/broken.png", "not a png");
    s.put("/pic.html", "<html><body style=\"margin:0\"><a href=\"/gone.html\"><img src=\"red.png\"><img "
                       "src=\"broken.png\"></a></body></html>");
    s.web->loadRequest(s.server.url("/pic.html"));
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.calls.back(), "finish");
    // The page and its two images. The broken one is fetched like the other and only fails to
    // decode.
    EXPECT_EQ(s.server.requestCount(), 3u);
    // The image's height made the page taller than the view: it scrolls.
    EXPECT_GE(s.web->scrollView().contentSize().height, 600.f);
    // At least 600 of content in a view 480 high leaves 120 or more to scroll.
    EXPECT_GT(s.web->scrollView().maximumOffset().y, 0.f);

    // A drag that starts on the link scrolls the page and follows nothing.
    const size_t calls = s.calls.size();
    // The point lies inside the 40 by 600 image, which is part of the link, so a plain tap here
    // would follow it.
    s.scene.window.touchBegan(1, {20, 300});
    // Ten moves of 10 carry the finger from 300 up to 200, with a pass before each so that the
    // drag is spread over time.
    for (float y = 290; y >= 200; y -= 10)
    {
        s.scene.passes(1);
        s.scene.window.touchMoved(1, {20, y});
    }
    s.scene.window.touchEnded(1, {20, 200});
    s.scene.passes(2);
    // Asks for only half of the 100 travelled, which leaves room for the distance a touch may
    // cover before it counts as a drag.
    EXPECT_GT(s.web->scrollView().contentOffset().y, 50.f);
    // A followed link would have added at least a "should" call, even if its load then failed.
    EXPECT_EQ(s.calls.size(), calls);
    EXPECT_EQ(s.server.requestCount(), 3u);
}

TEST(KitWebView, AddressesResolveAndSchemesRead)
{
    // A relative address replaces what follows the last slash of the base, a rooted one the whole
    // path, and a full address ignores the base.
    EXPECT_EQ(resolveWebUrl("http://h:1/a/b.html", "c.html"), "http://h:1/a/c.html");
    EXPECT_EQ(resolveWebUrl("http://h/a/b.html", "/c"), "http://h/c");
    EXPECT_EQ(resolveWebUrl("http://h/a/", "https://k/x"), "https://k/x");
    // The scheme comes back in lower case, so an address typed in capitals still passes the check
    // in start.
    EXPECT_EQ(webUrlScheme("HTTPS://x"), "https");
    // The colon comes after a slash and so belongs to the path; it does not mark a scheme.
    EXPECT_EQ(webUrlScheme("/relative:path"), "");
    EXPECT_EQ(webUrlScheme("no-scheme"), "");
    EXPECT_TRUE(isWebScheme("http"));
    EXPECT_FALSE(isWebScheme("ftp"));
}

TEST(KitWebView, PngBytesDecodeOrSayWhy)
{
    // The PNG reader allocates from the engine's pools, and no WebStage is here to keep the Core
    // registered.
    Vyx::Core::Test::CoreUse core;
    std::string error;
    auto image = KitImage::decodePng(Vyx::Kit::Test::solidPng(3, 2, 1, 2, 3), error);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    // The first byte is the red channel of the first pixel, which solidPng was given as 1.
    EXPECT_EQ(image->pixels()[0], 1);
    // Two bytes cannot form a PNG; the result is empty and the reason is left in error.
    EXPECT_FALSE(KitImage::decodePng({'x', 'y'}, error));
    EXPECT_FALSE(error.empty());
}

TEST(KitWebView, IsMadeByClassName)
{
    ClassRegistry registry;
    // Makes the name known to the registry, which is what lets makeView build the view from a
    // string alone.
    WebView::registerClass(registry);
    auto view = registry.makeView("WebView");
    ASSERT_TRUE(view);
    EXPECT_STREQ(view->className(), "WebView");
}
