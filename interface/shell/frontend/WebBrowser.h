#pragma once
// One web page inside the game over the kit's web view: back, forward, reload and the offer
// to open the page in the system's browser, a spinner while a page loads, the menu music
// silenced while shown, and navigation limited to a list of allowed hosts when one is given
// (other web links go to the system; nothing else does). Main thread.
#include <memory>
#include <string>
#include <vector>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class ActionSheet;
class ActivityIndicator;
class Button;
class WebView;
enum class WebNavigationType;
} // namespace Vyx::Kit

namespace Vyx::Shell {

// The host of a web address in lower case; empty when it has none.
std::string webAddressHost(const std::string& url);
// Whether a host is one of the allowed ones: equal to it, or below it ("." + allowed at the
// end), both in lower case; a leading "." of an allowed host is the same host.
bool isAllowedHost(const std::string& host, const std::vector<std::string>& allowedHosts);

class WebBrowserViewController : public VQViewController
{
public:
    static constexpr const char* kOpenTitle = "Open in Browser";
    static constexpr const char* kCancelTitle = "Cancel";

    ~WebBrowserViewController() override;
    const char* className() const override { return "WebBrowserViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::string& URL() const { return _url; }
    void setURL(std::string url) { _url = std::move(url); }
    const std::vector<std::string>& allowedHosts() const { return _allowedHosts; }
    void setAllowedHosts(std::vector<std::string> hosts) { _allowedHosts = std::move(hosts); }

    void goBack();
    void goForward();
    void refresh();
    void stop();
    void tryOpenInSystemBrowser();
    void actionSheetClickedButtonAtIndex(int32_t index);
    void openInSystemBrowser();
    void handleReturnFromBackground();

    // The web view's delegate.
    bool shouldStartLoad(const std::string& url, Kit::WebNavigationType type);
    void webViewDidStartLoad();
    void webViewDidFinishLoad();
    void webViewDidFailLoad();

    Kit::WebView* webView() const { return _webView.get(); }
    Kit::ActivityIndicator* activityIndicator() const { return _activityIndicator.get(); }
    Kit::Button* historyBackButton() const { return _backButton.get(); }
    Kit::Button* historyForwardButton() const { return _forwardButton.get(); }
    Kit::Button* refreshButton() const { return _refreshButton.get(); }
    Kit::Button* openButton() const { return _openButton.get(); }
    Kit::ActionSheet* actionSheet() const { return _actionSheet.get(); }

private:
    void updateButtons();
    void detachWebView();

    std::string _url;
    std::shared_ptr<Kit::WebView> _webView;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
    std::shared_ptr<Kit::Button> _backButton, _forwardButton, _refreshButton, _openButton;
    std::shared_ptr<Kit::ActionSheet> _actionSheet;
    std::vector<std::string> _allowedHosts;
};

} // namespace Vyx::Shell
