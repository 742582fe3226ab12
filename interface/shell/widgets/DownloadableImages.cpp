/*
 * Puts a spinner and an alternative text into a view as subviews and detaches them when the view's
 * picture is set. Both view classes forward to their own DownloadPlaceholder and pass themselves
 * as owner, so the placeholder keeps no pointer to the view. remove() detaches the two subviews
 * but keeps the pointers, so the accessors still return them and a later set call adds nothing
 * new.
 */
#include "interface/shell/widgets/DownloadableImages.h"

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/view/Label.h"

namespace Vyx::Shell {

void DownloadPlaceholder::setActivityIndicatorAt(Kit::View& owner, Kit::Point at)
{
    if (_activityIndicator)
        return;
    _activityIndicator = std::make_shared<Kit::ActivityIndicator>(Kit::ActivityIndicator::Style::WhiteLarge);
    const Kit::Size size = _activityIndicator->sizeThatFits({0, 0});
    _activityIndicator->setFrame({at.x, at.y, size.width, size.height});
    _activityIndicator->startAnimating();
    owner.addSubview(_activityIndicator);
}

void DownloadPlaceholder::setAltText(Kit::View& owner, const std::string& text, Kit::Point at)
{
    if (_altTextLabel)
        return;
    _altTextLabel = std::make_shared<Kit::Label>();
    _altTextLabel->setFont(Kit::Font{"system", kAltTextFontSize});
    _altTextLabel->setText(text);
    _altTextLabel->setTextColour(Kit::Colour::white());
    _altTextLabel->setBackgroundColour(Kit::Colour::clear());
    _altTextLabel->setUserInteractionEnabled(false);
    // Measured after the font is set, because the size is worked out from the label's own style.
    const Kit::Size size = Kit::TextRenderer::current().measure(text, _altTextLabel->style(), 0);
    _altTextLabel->setFrame({at.x, at.y, size.width, size.height});
    owner.addSubview(_altTextLabel);
}

void DownloadPlaceholder::remove()
{
    if (_altTextLabel)
        _altTextLabel->removeFromSuperview();
    if (_activityIndicator)
        _activityIndicator->removeFromSuperview();
}

void DownloadPlaceholder::handleReturnFromBackground()
{
    if (!_activityIndicator)
        return;
    // Once remove() has run the spinner has no superview, so a return from the background does not
    // bring it back over the picture.
    if (Kit::View* parent = _activityIndicator->superview())
    {
        const std::shared_ptr<Kit::ActivityIndicator> keep = _activityIndicator;
        keep->removeFromSuperview();
        parent->addSubview(keep);
    }
}

void DownloadableImageButton::setImage(std::shared_ptr<const Kit::KitImage> image)
{
    setBackgroundImage(std::move(image), Kit::kStateNormal);
    _placeholder.remove();
    // Set without looking at the pointer, so a null image counts as well.
    _imageDownloaded = true;
}

void DownloadableImageView::setImage(std::shared_ptr<const Kit::KitImage> image)
{
    // The base must be named: a bare setImage here would call this method again without end.
    Kit::ImageView::setImage(std::move(image));
    _placeholder.remove();
}

void registerDownloadableViewClasses()
{
    Kit::ClassRegistry& r = Kit::ClassRegistry::shared();
    r.registerView<DownloadableImageButton>("DownloadableImageButton");
    r.registerView<DownloadableImageView>("DownloadableImageView");
}

} // namespace Vyx::Shell
