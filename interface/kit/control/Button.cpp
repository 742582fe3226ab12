/*
 * Keeps a button's looks in one map per property, keyed by the control's state bits. Sizing and
 * drawing both ask for the current state's values, which go through pick() for the fallback. Text
 * is measured and drawn by the current TextRenderer using _style.
 */
#include "interface/kit/control/Button.h"

#include <algorithm>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"

namespace Vyx::Kit
{

template <class T>
const T* Button::pick(const std::map<uint32_t, T>& values, uint32_t state)
{
    // Highlighted and selected together (5) tries 5, then 4, then 0. A stored null image counts as
    // found and ends the search, so it shows no image in that state.
    for (uint32_t s : {state, state & kStateSelected, uint32_t(kStateNormal)})
        if (auto it = values.find(s); it != values.end())
            return &it->second;
    return nullptr;
}

void Button::setTitle(const std::string& title, uint32_t state) { _titles[state] = title; }
void Button::setTitleColour(const Colour& colour, uint32_t state) { _colours[state] = colour; }
void Button::setImage(std::shared_ptr<const KitImage> image, uint32_t state) { _images[state] = std::move(image); }
void Button::setBackgroundImage(std::shared_ptr<const KitImage> image, uint32_t state)
{
    _backgrounds[state] = std::move(image);
}

std::string Button::titleForState(uint32_t state) const
{
    const std::string* t = pick(_titles, state);
    return t ? *t : std::string();
}

Colour Button::titleColourForState(uint32_t state) const
{
    const Colour* c = pick(_colours, state);
    // With no colour set for any state tried, the one in titleStyle() applies.
    return c ? *c : _style.colour;
}

std::shared_ptr<const KitImage> Button::imageForState(uint32_t state) const
{
    const auto* i = pick(_images, state);
    return i ? *i : nullptr;
}

std::shared_ptr<const KitImage> Button::backgroundImageForState(uint32_t state) const
{
    const auto* i = pick(_backgrounds, state);
    return i ? *i : nullptr;
}

Size Button::sizeThatFits(Size size) const
{
    (void)size;
    Size text = TextRenderer::current().measure(currentTitle(), _style, 0);
    Size image = currentImage() ? currentImage()->size() : Size{};
    Size back = currentBackgroundImage() ? currentBackgroundImage()->size() : Size{};
    // Text 60 wide beside an image 20 wide needs 80, but a background 100 wide raises the result
    // to 100.
    return {std::max(text.width + image.width, back.width), std::max({text.height, image.height, back.height})};
}

void Button::drawContent(DisplayList& list) const
{
    const Rect b = shownBounds();
    if (auto back = currentBackgroundImage())
        list.drawImage(back, b);
    std::string title = currentTitle();
    std::shared_ptr<const KitImage> image = currentImage();
    TextStyle style = _style;
    style.colour = titleColourForState(state());
    Size text = title.empty() ? Size{} : TextRenderer::current().measure(title, style, 0);
    Size pic = image ? image->size() : Size{};
    // The title gives way to the image, and the max stops its width going negative when the image
    // is wider than the button.
    text.width = std::min(text.width, std::max(0.0f, b.size.width - pic.width));
    // In a button 100 wide, an image of 20 and a title of 60 start at x 10, which puts the title
    // at 30.
    float x = b.origin.x + (b.size.width - pic.width - text.width) * 0.5f;
    if (image)
        list.drawImage(image, {x, b.origin.y + (b.size.height - pic.height) * 0.5f, pic.width, pic.height});
    if (!title.empty())
        TextRenderer::current().draw(list, title, style,
                                     {x + pic.width, b.origin.y + (b.size.height - text.height) * 0.5f, text.width, text.height});
}

} // namespace Vyx::Kit
