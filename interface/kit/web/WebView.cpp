/*
 * Loads web pages into a scrollable view and keeps a linear history of the addresses shown. Every
 * load, whether asked for, tapped or taken from the history, passes through start, which asks the
 * delegate, cancels a running load and begins a fetch. While a load runs, a run loop observer
 * polls the fetcher; the arrived document then updates the history, replaces the page and may ask
 * for images. A load counts as running while _main or _images holds a transfer, so the last of
 * them to end reports the finish. Failures and stops share one exit that cancels everything but
 * leaves page and history alone.
 */
#include "interface/kit/web/WebView.h"

#include <algorithm>

#include "interface/kit/control/ScrollView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/DrawnView.h"
#include "interface/kit/web/WebPage.h"

namespace Vyx::Kit
{

// The page's content: drawn by the page, a tap (a touch the scroll view did not take over)
// follows the link under it.
class WebPageView : public DrawnView
{
public:
    explicit WebPageView(WebView& owner) : _owner(owner) {}
    const char* className() const override { return "WebPageView"; }
    void setPage(std::shared_ptr<WebPage> page)
    {
        _page = std::move(page);
        setNeedsDisplay();
    }
    void touchesBegan(const TouchList&) override {}
    void touchesMoved(const TouchList&) override {}
    void touchesCancelled(const TouchList&) override {}
    void touchesEnded(const TouchList& touches) override
    {
        // The point is taken in this view's own space, which is the page's content space, so it
        // stays right when the page is scrolled.
        if (!touches.empty())
            _owner.tapPage(touches.front()->locationInView(this));
    }

protected:
    void draw(DrawContext& context, const Rect& bounds) const override
    {
        if (_page)
            _page->draw(context, bounds);
    }

private:
    // A plain reference, because the owner holds this view through a shared pointer and a shared
    // one back would form a cycle.
    WebView& _owner;
    std::shared_ptr<WebPage> _page;
};

WebView::WebView(const Rect& frame) : View(frame)
{
    setBackgroundColour(Colour::white());
    _scroll = std::make_shared<ScrollView>(Rect{0, 0, frame.size.width, frame.size.height});
    _pageView = std::make_shared<WebPageView>(*this);
    _scroll->addSubview(_pageView);
    addSubview(_scroll);
}

WebView::~WebView()
{
    // The observer and the transfer callbacks capture this, so both are ended before the members
    // go.
    unwatchNetwork();
    _fetcher.cancelAll();
}

void WebView::registerClass(ClassRegistry& registry) { registry.registerView<WebView>("WebView"); }

std::string WebView::url() const { return _page ? _page->baseUrl() : std::string(); }
std::string WebView::title() const { return _page ? _page->title() : std::string(); }

View::ShownValues WebView::shownValues() const
{
    if (!_page)
        return {};
    return {{"url", url()}, {"title", title()}};
}

void WebView::loadRequest(const std::string& url) { start(url, WebNavigationType::Other, Commit::Push, 0); }

void WebView::goBack()
{
    // Without the check, index 0 minus 1 would wrap to a huge position. The index itself moves
    // only when the document arrives.
    if (canGoBack())
        start(_history[_index - 1], WebNavigationType::BackForward, Commit::Move, _index - 1);
}

void WebView::goForward()
{
    if (canGoForward())
        start(_history[_index + 1], WebNavigationType::BackForward, Commit::Move, _index + 1);
}

void WebView::reload()
{
    if (!_history.empty())
        start(_history[_index], WebNavigationType::Reload, Commit::Replace, _index);
}

void WebView::stopLoading()
{
    if (isLoading())
        fail(WebErrorCode::Cancelled, _requested, "stopped");
}

void WebView::tapPage(Point contentPoint)
{
    if (!_page)
        return;
    const std::string link = _page->linkAt(contentPoint);
    if (!link.empty())
        start(link, WebNavigationType::LinkClicked, Commit::Push, 0);
}

void WebView::start(const std::string& url, WebNavigationType type, Commit commit, size_t target)
{
    if (_delegate.shouldStartLoad && !_delegate.shouldStartLoad(*this, url, type))
        return;
    // Only http and https load; anything else is refused before the page in view is touched
    // (decision 1443).
    if (!isWebScheme(webUrlScheme(url)))
    {
        WebError e{WebErrorCode::UnsupportedURL, 0, url, "only http and https addresses load: " + url};
        if (_delegate.didFailLoad)
            _delegate.didFailLoad(*this, e);
        return;
    }
    // Comes after both refusals, so a refused address does not disturb a load already running. A
    // load cut short here reports Cancelled before the new one reports its start.
    stopLoading();
    // Set only after the stop above, which names the previous address in its error.
    _requested = url;
    _main = _fetcher.fetch(url, [this, commit, target](WebResponse& r) { documentArrived(r, commit, target); });
    if (_main == 0)
    {
        fail(WebErrorCode::UnsupportedURL, url, "the address cannot be fetched: " + url);
        return;
    }
    watchNetwork();
    if (_delegate.didStartLoad)
        _delegate.didStartLoad(*this);
}

void WebView::documentArrived(WebResponse& r, Commit commit, size_t target)
{
    // The transfer is over; from here on only image transfers can keep isLoading() true.
    _main = 0;
    if (!r.transferred)
        return fail(WebErrorCode::CannotConnect, _requested, r.error);
    if (r.status >= 400)
        return fail(WebErrorCode::HTTPStatus, r.url, "HTTP status " + std::to_string(r.status), r.status);
    // After redirects the response carries the final address. It is what the history stores and
    // what the page takes as its base.
    const std::string address = r.url.empty() ? _requested : r.url;
    // An empty history always takes the push, since the other branch would compute size() - 1 from
    // zero. With {one, two, one} and index 0, pushing two first cuts the list to {one} and leaves
    // {one, two} with index 1.
    if (commit == Commit::Push || _history.empty())
    {
        if (!_history.empty())
            _history.resize(_index + 1);
        _history.push_back(address);
        _index = _history.size() - 1;
    }
    else
    {
        _index = std::min(target, _history.size() - 1);
        _history[_index] = address;
    }
    _page = std::make_shared<WebPage>(r.body, address, bounds().size,
                                      [this](const std::string& imageUrl)
                                      {
                                          // The callback needs the transfer's number, which is
                                          // known only once fetch returns, so both share it
                                          // through this pointer.
                                          auto id = std::make_shared<uint64_t>(0);
                                          *id = _fetcher.fetch(imageUrl,
                                                               [this, id, imageUrl](WebResponse& ir)
                                                               {
                                                                   std::erase(_images, *id);
                                                                   imageArrived(imageUrl, ir);
                                                               });
                                          // Zero means no transfer began. Keeping it in the list
                                          // would leave the load unfinished for good, as no
                                          // callback would remove it.
                                          if (*id)
                                              _images.push_back(*id);
                                      });
    _laidOut = bounds().size;
    _scroll->setContentOffset({0, 0});
    showPage();
    // A page that asked for no images finishes here; otherwise the last imageArrived does it.
    finishIfDone();
}

void WebView::imageArrived(const std::string& imageUrl, WebResponse& r)
{
    if (_page && r.transferred && r.status < 400)
    {
        std::string error;
        const std::vector<uint8_t> bytes(r.body.begin(), r.body.end());
        // An image that is not a readable PNG stays an empty box.
        if (auto image = KitImage::decodePng(bytes, error))
        {
            _page->setImage(imageUrl, std::move(image));
            // The picture's own size can change the height of the page, so layout runs again
            // before the views are resized.
            _page->layout(bounds().size);
            showPage();
        }
    }
    // Reached for failed and unreadable images too: a bad image does not fail the page.
    finishIfDone();
}

void WebView::fail(WebErrorCode code, const std::string& url, std::string message, long status)
{
    // All loading state is cleared before the delegate hears of it, so isLoading() is already
    // false inside didFailLoad.
    _fetcher.cancelAll();
    _main = 0;
    _images.clear();
    unwatchNetwork();
    if (_delegate.didFailLoad)
        _delegate.didFailLoad(*this, WebError{code, status, url, std::move(message)});
}

void WebView::finishIfDone()
{
    if (isLoading())
        return;
    unwatchNetwork();
    if (_delegate.didFinishLoad)
        _delegate.didFinishLoad(*this);
}

void WebView::showPage()
{
    const Size view = bounds().size;
    const Size content = _page ? _page->contentSize() : Size{};
    // At least as large as the view, so a short page still fills it and takes touches everywhere:
    // 320x100 of content in a 320x480 view gives 320x480.
    const Size shown{std::max(view.width, content.width), std::max(view.height, content.height)};
    _pageView->setFrame({0, 0, shown.width, shown.height});
    _pageView->setPage(_page);
    _scroll->setContentSize(shown);
}

void WebView::layoutSubviews()
{
    const Size size = bounds().size;
    _scroll->setFrame({0, 0, size.width, size.height});
    // A layout pass at an unchanged size keeps the existing page layout.
    if (_page && !(size == _laidOut))
    {
        _laidOut = size;
        _page->layout(size);
        showPage();
    }
}

void WebView::watchNetwork()
{
    RunLoop* loop = RunLoop::main();
    // One observer serves the document and its images; zero in _observer means none is registered.
    if (_observer || !loop)
        return;
    _observer = loop->addPassObserver(
        [this](double)
        {
            // A delegate call may let the view go: it stays until the pass is over.
            std::shared_ptr<View> keep = weak_from_this().lock();
            _fetcher.poll();
        });
}

void WebView::unwatchNetwork()
{
    if (!_observer)
        return;
    if (RunLoop* loop = RunLoop::main())
        loop->removePassObserver(_observer);
    _observer = 0;
}

} // namespace Vyx::Kit
