/*
 * Wraps the kit's web view in a screen with history buttons, a spinner and an optional host limit.
 * setURL and setAllowedHosts come first; viewDidLoad then ties the web view's delegate to this
 * screen and viewWillAppear starts the load. From there the delegate calls drive the state:
 * shouldStartLoad decides each navigation, and the start, finish and fail calls update the spinner
 * and buttons. detachWebView cuts the tie on unload and destruction.
 */
#include "interface/shell/frontend/WebBrowser.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/view/Window.h"
#include "interface/kit/web/WebView.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"

namespace Vyx::Shell {

namespace {

std::string lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

std::string webAddressHost(const std::string& url)
{
    CURLU* u = curl_url();
    if (!u)
        return {};
    std::string host;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        char* text = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &text, 0) == CURLUE_OK && text)
            host = lower(text);
        // libcurl allocated the text, so curl_free must release it. After a failed get it is still
        // null, which curl_free accepts.
        curl_free(text);
    }
    curl_url_cleanup(u);
    return host;
}

bool isAllowedHost(const std::string& host, const std::vector<std::string>& allowedHosts)
{
    const std::string h = lower(host);
    if (h.empty())
        return false;
    for (const std::string& entry : allowedHosts)
    {
        std::string allowed = lower(entry);
        if (!allowed.empty() && allowed.front() == '.')
            allowed.erase(0, 1);
        // An entry of "" or "." ends up empty here. Left in, it would match every host that ends
        // in a dot.
        if (allowed.empty())
            continue;
        // The mended fault: a plain "ends with" let "evilexample.com" pass for "example.com".
        if (h == allowed)
            return true;
        // For "shop.example.com" (16) against "example.com" (11) the tail from 5 matches and the
        // character at 4 is the dot, so it passes; in "evilexample.com" (15) the character at 3 is
        // "l", so it does not. The strict size test comes first because it keeps both subtractions
        // from wrapping below zero.
        if (h.size() > allowed.size() && h.compare(h.size() - allowed.size(), allowed.size(), allowed) == 0 &&
            h[h.size() - allowed.size() - 1] == '.')
            return true;
    }
    return false;
}

WebBrowserViewController::~WebBrowserViewController() { detachWebView(); }

void WebBrowserViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("webView", _webView);
    connections.outlet("activityIndicator", _activityIndicator);
    connections.outlet("backButton", _backButton);
    connections.outlet("forwardButton", _forwardButton);
    connections.outlet("refreshButton", _refreshButton);
    connections.outlet("openButton", _openButton);
    connections.action("goBack", [this](Kit::Control&) { goBack(); });
    connections.action("goForward", [this](Kit::Control&) { goForward(); });
    connections.action("refresh", [this](Kit::Control&) { refresh(); });
    connections.action("tryOpenInSystemBrowser", [this](Kit::Control&) { tryOpenInSystemBrowser(); });
}

void WebBrowserViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(localizedString("Web Browser"));
    if (!_webView)
        return;
    // The screen may go before its web view's last call: the calls hold it weakly.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    // The cast is sound because the weak pointer was taken from this very object. It yields null
    // once the screen is gone, and then a navigation is refused and the other calls do nothing.
    auto screen = [self] { return std::static_pointer_cast<WebBrowserViewController>(self.lock()); };
    Kit::WebViewDelegate& d = _webView->delegate();
    d.shouldStartLoad = [screen](Kit::WebView&, const std::string& url, Kit::WebNavigationType type) {
        auto s = screen();
        return s ? s->shouldStartLoad(url, type) : false;
    };
    d.didStartLoad = [screen](Kit::WebView&) {
        if (auto s = screen())
            s->webViewDidStartLoad();
    };
    d.didFinishLoad = [screen](Kit::WebView&) {
        if (auto s = screen())
            s->webViewDidFinishLoad();
    };
    d.didFailLoad = [screen](Kit::WebView&, const Kit::WebError&) {
        if (auto s = screen())
            s->webViewDidFailLoad();
    };
}

// Called from viewDidUnload and again from the destructor; after an unload _webView is null and
// the second call returns at once.
void WebBrowserViewController::detachWebView()
{
    if (!_webView)
        return;
    _webView->stopLoading();
    _webView->delegate() = {};
}

void WebBrowserViewController::viewDidUnload()
{
    // The address goes with the view, so a later viewWillAppear loads nothing until setURL is
    // called again.
    _url.clear();
    detachWebView();
    _webView.reset();
    _activityIndicator.reset();
    _backButton.reset();
    _forwardButton.reset();
    _refreshButton.reset();
    _openButton.reset();
    _actionSheet.reset();
    _allowedHosts.clear();
    VQViewController::viewDidUnload();
}

void WebBrowserViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    // The song audio to mode 0, then the crowd ambience out.
    services().post({24, 0});
    services().post({23, 3});
    // Each appearance loads the address given to setURL, not the page the player had last reached.
    if (_webView && !_url.empty())
        _webView->loadRequest(_url);
    updateButtons();
    // No multitasking on this host: no foreground observer.
}

void WebBrowserViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    stop();
}

// Without a web view both buttons are disabled. It is called again when a load starts, finishes or
// fails, since the history can have changed by then.
void WebBrowserViewController::updateButtons()
{
    if (_backButton)
        _backButton->setEnabled(_webView && _webView->canGoBack());
    if (_forwardButton)
        _forwardButton->setEnabled(_webView && _webView->canGoForward());
}

void WebBrowserViewController::stop()
{
    if (_webView && _webView->isLoading())
        _webView->stopLoading();
}

// Here, as in goForward and refresh, a load still running is stopped before the new navigation
// begins.
void WebBrowserViewController::goBack()
{
    stop();
    if (_webView)
        _webView->goBack();
}

void WebBrowserViewController::goForward()
{
    stop();
    if (_webView)
        _webView->goForward();
}

void WebBrowserViewController::refresh()
{
    stop();
    if (_webView)
        _webView->reload();
}

bool WebBrowserViewController::shouldStartLoad(const std::string& url, Kit::WebNavigationType type)
{
    (void)type;
    if (_allowedHosts.empty())
        return true;
    if (isAllowedHost(webAddressHost(url), _allowedHosts))
        return true;
    // Only web addresses leave for the system; any other scheme goes nowhere.
    if (isWebAddress(url))
        frontEnd().openURL(url);
    return false;
}

void WebBrowserViewController::webViewDidStartLoad()
{
    if (_activityIndicator)
    {
        _activityIndicator->setHidden(false);
        _activityIndicator->startAnimating();
    }
    updateButtons();
}

// Also serves a failed load, so the spinner stops either way.
void WebBrowserViewController::webViewDidFinishLoad()
{
    updateButtons();
    if (_activityIndicator)
        _activityIndicator->stopAnimating();
}

void WebBrowserViewController::webViewDidFailLoad() { webViewDidFinishLoad(); }

void WebBrowserViewController::tryOpenInSystemBrowser()
{
    _actionSheet = std::make_shared<Kit::ActionSheet>("");
    _actionSheet->addButton(kOpenTitle);
    // addButton returns the new button's index: the open button is 0 and cancel is 1.
    // actionSheetClickedButtonAtIndex relies on that order.
    _actionSheet->setCancelButtonIndex(_actionSheet->addButton(kCancelTitle));
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    _actionSheet->delegate().clickedButtonAtIndex = [self](int32_t index) {
        if (auto s = std::static_pointer_cast<WebBrowserViewController>(self.lock()))
            s->actionSheetClickedButtonAtIndex(index);
    };
    Kit::Window* window = view() ? view()->window() : nullptr;
    _actionSheet->show(window);
}

void WebBrowserViewController::actionSheetClickedButtonAtIndex(int32_t index)
{
    if (index == 0)
        openInSystemBrowser();
}

void WebBrowserViewController::openInSystemBrowser()
{
    // Takes the page now shown, which can differ from _url after links were followed. It is a
    // copy, made before the pop-up closes.
    const std::string url = _webView ? _webView->url() : std::string();
    frontEnd().closePopUp();
    if (isWebAddress(url))
        frontEnd().openURL(url);
}

void WebBrowserViewController::handleReturnFromBackground() { readdToSuperview(_activityIndicator); }

} // namespace Vyx::Shell
