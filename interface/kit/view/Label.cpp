/*
 * Measures and draws one text through the current TextRenderer, without keeping any measurement
 * between calls.
 */
#include "interface/kit/view/Label.h"

#include <algorithm>

namespace Vyx::Kit
{

Size Label::sizeThatFits(Size size) const
{
    return TextRenderer::current().measure(_text, _style, _style.lines == 1 ? 0 : size.width);
}

void Label::drawContent(DisplayList& list) const
{
    if (_text.empty())
        return;
    Rect b = shownBounds();
    Size used = TextRenderer::current().measure(_text, _style, b.size.width);
    // Clamping keeps the offset from going negative: in a height of 40, text of 20 starts 10 down,
    // text of 60 starts at 0.
    float h = std::min(used.height, b.size.height);
    TextRenderer::current().draw(list, _text, _style, {b.origin.x, b.origin.y + (b.size.height - h) * 0.5f, b.size.width, h});
}

} // namespace Vyx::Kit
