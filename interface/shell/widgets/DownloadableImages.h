#pragma once
// Stand-ins for a picture still being downloaded through the DownloadableDataManager: a
// tappable banner (DownloadableImageButton) and a plain picture (DownloadableImageView). Until
// the picture arrives they may show a spinner and an alternative text; the picture's
// setImage takes both away. Main thread.
//
// They would follow the return from the background to restart the spinner; this host has no
// backgrounding (decision 1343), so they never observe it, and handleReturnFromBackground is
// only called directly.
#include <memory>
#include <string>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"

namespace Vyx::Kit {
class ActivityIndicator;
class Label;
} // namespace Vyx::Kit

namespace Vyx::Shell {

// The spinner and the text both views place, once each.
class DownloadPlaceholder
{
public:
    static constexpr float kAltTextFontSize = 16;
    // A large white spinner at its own size, top-left at the point, started; later calls do nothing.
    void setActivityIndicatorAt(Kit::View& owner, Kit::Point at);
    // A label the size of the text, white on clear, ignoring touches; later calls do nothing.
    void setAltText(Kit::View& owner, const std::string& text, Kit::Point at);
    // Both out of the view (the picture has come).
    void remove();
    // The spinner taken out and put back in its view, which restarts it.
    void handleReturnFromBackground();
    const std::shared_ptr<Kit::Label>& altTextLabel() const { return _altTextLabel; }
    const std::shared_ptr<Kit::ActivityIndicator>& activityIndicator() const { return _activityIndicator; }

private:
    std::shared_ptr<Kit::Label> _altTextLabel;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicator;
};

class DownloadableImageButton : public Kit::Button
{
public:
    using Kit::Button::Button;
    const char* className() const override { return "DownloadableImageButton"; }
    void setActivityIndicatorAt(Kit::Point at) { _placeholder.setActivityIndicatorAt(*this, at); }
    void setAltText(const std::string& text, Kit::Point at) { _placeholder.setAltText(*this, text, at); }
    // The picture as the normal state's background; the spinner and text go.
    void setImage(std::shared_ptr<const Kit::KitImage> image);
    // True once any picture went through setImage, a default one too.
    bool imageHasDownloaded() const { return _imageDownloaded; }
    void handleReturnFromBackground() { _placeholder.handleReturnFromBackground(); }
    const DownloadPlaceholder& placeholder() const { return _placeholder; }

private:
    bool _imageDownloaded = false;
    DownloadPlaceholder _placeholder;
};

class DownloadableImageView : public Kit::ImageView
{
public:
    using Kit::ImageView::ImageView;
    const char* className() const override { return "DownloadableImageView"; }
    void setActivityIndicatorAt(Kit::Point at) { _placeholder.setActivityIndicatorAt(*this, at); }
    void setAltText(const std::string& text, Kit::Point at) { _placeholder.setAltText(*this, text, at); }
    // Shows the picture; the spinner and text go.
    void setImage(std::shared_ptr<const Kit::KitImage> image);
    void handleReturnFromBackground() { _placeholder.handleReturnFromBackground(); }
    const DownloadPlaceholder& placeholder() const { return _placeholder; }

private:
    DownloadPlaceholder _placeholder;
};

// Registers both by class name for the interface files.
void registerDownloadableViewClasses();

} // namespace Vyx::Shell
