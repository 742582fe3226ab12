#include "interface/kit/control/TextView.h"

#include <algorithm>

#include "interface/kit/draw/DisplayList.h"

namespace Vyx::Kit
{

TextView::TextView(const Rect& frame) : EditableText(frame)
{
    mutableStyle().lines = 0;
    mutableStyle().lineBreak = LineBreakMode::WordWrap;
}

void TextView::drawContent(DisplayList& list) const
{
    TextRenderer& r = TextRenderer::current();
    const Rect b = shownBounds();
    const TextStyle& s = style();
    const Rect at = r.caretRect(text(), s, b.size.width, caret());
    const float scroll = isEditing() ? std::max(0.0f, at.maxY() - b.size.height) : 0.0f;
    const DisplayList::State before = list.clipTo(b);
    if (!text().empty())
    {
        const Size used = r.measure(text(), s, b.size.width);
        r.draw(list, text(), s, {b.origin.x, b.origin.y - scroll, b.size.width, used.height});
    }
    if (isEditing())
        list.fillRect({b.origin.x + std::min(at.origin.x, b.size.width - kCaretWidth), b.origin.y + at.origin.y - scroll,
                       kCaretWidth, at.size.height},
                      s.colour);
    list.setState(before);
}

} // namespace Vyx::Kit
