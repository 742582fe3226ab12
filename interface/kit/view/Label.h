#pragma once
// A label: a text in a font by name, colour, alignment, line-break mode and line count,
// measured and drawn through the installed TextRenderer; the laid-out text is centred
// vertically in the bounds.
#include <string>

#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class Label : public View
{
public:
    using View::View;
    const char* className() const override { return "Label"; }

    const std::string& text() const { return _text; }
    void setText(std::string text) { _text = std::move(text); }
    const TextStyle& style() const { return _style; }
    void setFont(Font font) { _style.font = std::move(font); }
    void setTextColour(Colour colour) { _style.colour = colour; }
    void setTextAlignment(TextAlignment alignment) { _style.alignment = alignment; }
    void setLineBreakMode(LineBreakMode mode) { _style.lineBreak = mode; }
    void setNumberOfLines(int32_t lines) { _style.lines = lines < 0 ? 0 : lines; }

    Size sizeThatFits(Size size) const override;
    void drawContent(DisplayList& list) const override;

private:
    std::string _text;
    TextStyle _style;
};

} // namespace Vyx::Kit
