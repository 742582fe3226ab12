#pragma once
// A button: per state a title, a title colour, an image and a background image; a state
// without its own value shows the selected state's (when selected) and then the normal one's.
// The background image (stretchable ones keep their caps) fills the bounds; the image and the
// title sit side by side, centred; the title draws through the TextRenderer.
#include <map>
#include <memory>
#include <string>

#include "interface/kit/control/Control.h"
#include "interface/kit/draw/TextRenderer.h"

namespace Vyx::Kit
{

class KitImage;

class Button : public Control
{
public:
    using Control::Control;
    const char* className() const override { return "Button"; }

    void setTitle(const std::string& title, uint32_t state);
    void setTitleColour(const Colour& colour, uint32_t state);
    void setImage(std::shared_ptr<const KitImage> image, uint32_t state);
    void setBackgroundImage(std::shared_ptr<const KitImage> image, uint32_t state);

    std::string titleForState(uint32_t state) const;
    Colour titleColourForState(uint32_t state) const;
    std::shared_ptr<const KitImage> imageForState(uint32_t state) const;
    std::shared_ptr<const KitImage> backgroundImageForState(uint32_t state) const;
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<const KitImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const KitImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    TextStyle& titleStyle() { return _style; }

    Size sizeThatFits(Size size) const override;
    void drawContent(DisplayList& list) const override;

private:
    template <class T>
    static const T* pick(const std::map<uint32_t, T>& values, uint32_t state);

    std::map<uint32_t, std::string> _titles;
    std::map<uint32_t, Colour> _colours;
    std::map<uint32_t, std::shared_ptr<const KitImage>> _images, _backgrounds;
    TextStyle _style{{"HelveticaNeue-Bold", 15}, Colour::white(), TextAlignment::Center, LineBreakMode::TruncateMiddle, 1};
};

} // namespace Vyx::Kit
