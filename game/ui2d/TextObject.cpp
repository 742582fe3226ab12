/*
 * Copies a text into a fixed buffer and measures it with the current font. A change of text or
 * font measures again, and measureHeight() relies on the line height this leaves. Drawing builds a
 * Printer each time from the stored settings.
 */
#include "game/ui2d/TextObject.h"

#include <cstring>

#include "game/ui2d/Font.h"
#include "game/ui2d/Printer.h"

namespace Vyx::Game {

TextObject::TextObject(const char* text, const Position& position, Font* font, const char* prefix)
    : _font(font), _prefix(prefix ? prefix : ""), _rect{position.x, position.y, 320, 480}
{
    if (_font)
        _font->startUse();
    setText(text);
}

TextObject::~TextObject()
{
    if (_font)
        _font->endUse();
}

void TextObject::measure()
{
    _lineHeight = _font ? _font->getLineHeight() : 0;
    _textWidth = 0;
    for (const char* p = _text; *p; ++p)
        _textWidth += _font ? _font->advance(uint8_t(*p)) : 0;
}

void TextObject::setText(const char* text)
{
    // The text may be (part of) this object's own: copied with memmove, the rest cleared after.
    const char* from = text ? text : "";
    size_t length = 0;
    // Stops at 255 at most, so the memset below has at least one byte to clear, the terminator.
    while (length < kTextCapacity - 1 && from[length])
        ++length;
    std::memmove(_text, from, length);
    std::memset(_text + length, 0, kTextCapacity - length);
    measure();
    if (_autoSize)
        _rect.width = -(measureHeight(_rect.height));
}

void TextObject::setFont(Font* font)
{
    // The new font is taken before the old one is let go, so setting the same font again doesn't
    // end its last use in between.
    if (font)
        font->startUse();
    if (_font)
        _font->endUse();
    _font = font;
    measure();
}

void TextObject::shiftX(int d)
{
    const int before = _rect.x;
    _rect.x += d;
    _rect.width = before < 0 ? 480 : 480 - before;
}

void TextObject::shiftY(int d)
{
    const int before = _rect.y;
    _rect.y += d;
    _rect.height = before < 0 ? 320 : 320 - before;
}

// Three lines at a line height of 16 give 48; without a font the result is 0.
int TextObject::measureHeight(int extent) const
{
    Printer p;
    p.setFont(_font);
    return p.countLines(_text, extent) * _lineHeight;
}

void TextObject::draw() const
{
    if (_hidden || !_rect.intersects(Printer::kScreen))
        return;
    Printer p;
    p.setStyle(_style);
    p.setRect(_rect);
    p.setFont(_font);
    p.setNoWrap(_noWrap);
    if (!_prefix.empty())
        p.print(_prefix.c_str());
    p.print(_text);
}

} // namespace Vyx::Game
