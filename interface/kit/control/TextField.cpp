#include "interface/kit/control/TextField.h"

#include <algorithm>

#include "interface/kit/draw/DisplayList.h"

namespace Vyx::Kit
{

namespace
{
const char* const kBullet = "\xE2\x80\xA2"; // U+2022
const Colour kPlaceholderColour{0.7f, 0.7f, 0.7f, 1};

float alignShare(TextAlignment a)
{
    return a == TextAlignment::Center ? 0.5f : a == TextAlignment::Right ? 1.0f : 0.0f;
}
} // namespace

std::string TextField::shownText() const
{
    if (!_secure)
        return text();
    std::string dots;
    for (size_t n = utf8Length(text()); n > 0; --n)
        dots += kBullet;
    return dots;
}

size_t TextField::shownCaret() const
{
    return _secure ? utf8Length(text().substr(0, caret())) * std::char_traits<char>::length(kBullet) : caret();
}

std::string TextField::filterTyped(const std::string& typed) const
{
    std::string one = typed;
    std::erase_if(one, [](char c) { return c == '\n' || c == '\r'; });
    return one;
}

void TextField::returnPressed()
{
    if (_delegate && !_delegate->textFieldShouldReturn(*this))
        return;
    sendActions(kEditingDidEndOnExit);
    resignFirstResponder();
}

Size TextField::sizeThatFits(Size size) const
{
    TextRenderer& r = TextRenderer::current();
    const std::string shown = text().empty() ? _placeholder : shownText();
    Size s = r.measure(shown, style(), 0);
    s.height = std::max(s.height, r.caretRect(shown, style(), 0, 0).size.height);
    s.width = std::max(s.width, size.width);
    return s;
}

void TextField::drawContent(DisplayList& list) const
{
    TextRenderer& r = TextRenderer::current();
    const Rect b = shownBounds();
    TextStyle s = style();
    s.lines = 1;
    const bool empty = text().empty();
    const std::string shown = empty ? _placeholder : shownText();
    if (empty)
        s.colour = kPlaceholderColour;
    const float line = r.caretRect(shown, s, 0, 0).size.height;
    const float y = b.origin.y + (b.size.height - line) * 0.5f;
    if (empty || !isEditing())
    {
        if (!shown.empty())
            r.draw(list, shown, s, {b.origin.x, y, b.size.width, line});
        if (isEditing())
            list.fillRect({b.origin.x + (b.size.width - kCaretWidth) * alignShare(s.alignment), y, kCaretWidth, line},
                          style().colour);
        return;
    }
    // Editing: the whole line, moved so the caret stays inside, cut at the bounds.
    const float width = r.measure(shown, s, 0).width;
    const float caretX = r.caretRect(shown, s, 0, shownCaret()).origin.x;
    float x = b.origin.x + std::max(0.0f, b.size.width - width) * alignShare(s.alignment);
    x -= std::max(0.0f, caretX + kCaretWidth - b.size.width);
    const DisplayList::State before = list.clipTo(b);
    s.alignment = TextAlignment::Left;
    s.lineBreak = LineBreakMode::Clip;
    r.draw(list, shown, s, {x, y, width + 1, line});
    list.fillRect({x + caretX, y, kCaretWidth, line}, style().colour);
    list.setState(before);
}

} // namespace Vyx::Kit
