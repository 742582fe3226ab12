#pragma once
// A web view: pages fetched over http(s), laid out by litehtml and shown in a scroll view, with
// a history (back, forward), reload and stop, link taps, and a delegate asked before each load
// and told when one starts, finishes (the page and its images are in) or fails. A page is
// shown, and enters the history, when its document arrives; a stop or a failure before then
// leaves the page that was shown (decision 1442). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/web/WebFetcher.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class ClassRegistry;
class ScrollView;
class WebPage;
class WebPageView;
class WebView;

enum class WebNavigationType
{
    LinkClicked,
    BackForward,
    Reload,
    Other,
};

enum class WebErrorCode
{
    UnsupportedURL,  // not http or https, or not an address at all
    CannotConnect,   // no answer: the host, the connection or the transfer failed
    HTTPStatus,      // an answer of 400 or more
    Cancelled,       // stopped
};

struct WebError
{
    WebErrorCode code = WebErrorCode::CannotConnect;
    long status = 0;
    std::string url;
    std::string message;
};

struct WebViewDelegate
{
    // False: the load does not happen (nothing else is called).
    std::function<bool(WebView&, const std::string& url, WebNavigationType)> shouldStartLoad;
    std::function<void(WebView&)> didStartLoad;
    std::function<void(WebView&)> didFinishLoad;
    std::function<void(WebView&, const WebError&)> didFailLoad;
};

class WebView : public View
{
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;
    const char* className() const override { return "WebView"; }
    static void registerClass(ClassRegistry& registry);

    WebViewDelegate& delegate() { return _delegate; }

    void loadRequest(const std::string& url);
    void goBack();
    void goForward();
    void reload();
    void stopLoading();

    bool canGoBack() const { return _index > 0; }
    bool canGoForward() const { return _index + 1 < _history.size(); }
    bool isLoading() const { return _main != 0 || !_images.empty(); }
    // The shown page's address (after redirects) and title; empty before the first page.
    std::string url() const;
    std::string title() const;
    // A view dump names the shown page: its address and title (none before the first page).
    ShownValues shownValues() const override;
    const std::vector<std::string>& history() const { return _history; }

    ScrollView& scrollView() { return *_scroll; }
    void layoutSubviews() override;

    // A tap on the page at a point of its content: follows the link there, if any.
    void tapPage(Point contentPoint);

private:
    enum class Commit
    {
        Push,
        Move,
        Replace,
    };
    void start(const std::string& url, WebNavigationType type, Commit commit, size_t target);
    void documentArrived(WebResponse& response, Commit commit, size_t target);
    void imageArrived(const std::string& url, WebResponse& response);
    void fail(WebErrorCode code, const std::string& url, std::string message, long status = 0);
    void finishIfDone();
    void showPage();
    void watchNetwork();
    void unwatchNetwork();

    WebViewDelegate _delegate;
    WebFetcher _fetcher;
    std::shared_ptr<ScrollView> _scroll;
    std::shared_ptr<WebPageView> _pageView;
    std::shared_ptr<WebPage> _page;
    std::vector<std::string> _history;
    size_t _index = 0; // of the shown page; meaningless while the history is empty
    uint64_t _main = 0; // the document's transfer
    std::string _requested;
    std::vector<uint64_t> _images; // the shown page's image transfers
    int32_t _observer = 0;
    Size _laidOut;
};

} // namespace Vyx::Kit
