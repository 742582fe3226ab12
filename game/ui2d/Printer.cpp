#include "game/ui2d/Printer.h"

#include "game/ui2d/Font.h"

#include <array>
#include <cstddef>
#include <limits>

namespace Vyx::Game {

namespace {

constexpr uint8_t kNoAdvances[256] = {};

bool isCode(uint8_t c)
{
    return kTextKinds.kind[c] == kTextControl;
}

// A font's advances by the byte; all 0 without a font.
const uint8_t* advancesOf(const Font* font)
{
    return font ? font->advances() : kNoAdvances;
}

int advanceOf(const Font* font, uint8_t c)
{
    return advancesOf(font)[c];
}

} // namespace

Printer::Printer()
{
    setRect(kScreen);
}

void Printer::setRect(const ScreenRect& rect)
{
    _rect = rect;
    _cursor = {rect.x, rect.y};
}

void Printer::setFont(Font* font)
{
    _previousFont = _font;
    _font = font;
}

void Printer::setState(const State& s)
{
    _rect = s.rect;
    _font = s.font;
    _previousFont = s.previousFont;
    _alignment = s.alignment;
    _direction = s.direction;
}

int Printer::lineHeight() const
{
    return _font ? _font->getLineHeight() : 0;
}

int Printer::applyCode(State& s, Position& cursor, const uint8_t* q)
{
    const int lh = s.font ? s.font->getLineHeight() : 0;
    switch (q[0])
    {
    case kFont:
        if (q[1] == 0)
            return 0; // the text ends here; its terminator is no argument
        // A number no font was entered under keeps the current font.
        if (Font* f = Font::globalFont(q[1]))
            s.previousFont = s.font, s.font = f;
        return 1;
    case kPreviousFont:
        // Without a previous font the current one stays.
        if (s.previousFont)
            s.font = s.previousFont, s.previousFont = nullptr;
        return 0;
    case kAlignLeft: s.alignment = kLeft; return 0;
    case kAlignCentre: s.alignment = kCentred; return 0;
    case kAlignRight: s.alignment = kRight; return 0;
    case kIndent:
        if (s.direction == kVertical)
            s.rect.height -= cursor.y - s.rect.y, s.rect.y = cursor.y;
        else
            s.rect.width -= cursor.x - s.rect.x, s.rect.x = cursor.x;
        return 0;
    case kEndRoom:
        if (s.direction == kVertical)
            s.rect.height = cursor.y - s.rect.y;
        else
            s.rect.width = cursor.x - s.rect.x;
        return 0;
    case kVerticalLeft:
        s.direction = kVertical, s.alignment = kLeft;
        cursor = {s.rect.x - lh, s.rect.y};
        return 0;
    case kVerticalCentre:
        s.direction = kVertical, s.alignment = kCentred;
        cursor = {s.rect.x - lh, s.rect.y - advanceOf(s.font, kVerticalCentre)};
        return 0;
    case kVerticalRight:
        s.direction = kVertical, s.alignment = kRight;
        cursor = {s.rect.x - lh, s.rect.y - advanceOf(s.font, kVerticalRight)};
        return 0;
    default: return 0;
    }
}

Printer::Line Printer::measureLine(const uint8_t* p) const
{
    State s = state();
    const uint8_t* advances = advancesOf(s.font);
    // 64 bits: the bound below may pass int.
    int64_t width = 0, indent = 0, spaceWidth = 0;
    // The line breaks where width - indent reaches the room; kept as one bound on the width,
    // renewed by the codes that move the room, the indent or the font.
    auto bound = [&] {
        if (_noWrap)
            return std::numeric_limits<int64_t>::max();
        return int64_t(s.direction == kVertical ? s.rect.height : s.rect.width) + indent;
    };
    int64_t limit = bound();
    const uint8_t* space = nullptr;
    const uint8_t* firstCode = nullptr;
    bool drawn = false;
    for (const uint8_t* q = p;; ++q)
    {
        const uint8_t c = *q;
        if (const uint8_t kind = kTextKinds.kind[c]) [[unlikely]]
        {
            if (kind == kTextControl)
            {
                if (c == kEnd || c == kNewLine || c == kNewPage)
                    return {q, q + (c != kEnd), int(width), s.alignment, c == kEnd, c == kNewPage, firstCode};
                if (!firstCode)
                    firstCode = q;
                // The measure's own cursor: the rectangle's start plus the width so far.
                const int along = (s.direction == kVertical ? s.rect.y : s.rect.x) + int(width - indent);
                Position at = s.direction == kVertical ? Position{s.rect.x, along} : Position{along, s.rect.y};
                if (c == kIndent)
                    indent = width;
                q += applyCode(s, at, q);
                advances = advancesOf(s.font);
                limit = bound();
                continue;
            }
            // A space is a break point unless a '!' or '?' follows it (the byte after a
            // character is always there, at worst the terminator).
            if (q[1] != '!' && q[1] != '?')
                space = q, spaceWidth = width;
        }
        const int a = advances[c];
        width += a;
        if (width >= limit) [[unlikely]]
        {
            if (space)
                return {space, space + 1, int(spaceWidth), s.alignment, false, false, firstCode};
            // No break point: the line ends before this character, which starts the next line;
            // a line's first character is always drawn, so the layout moves on.
            if (drawn)
                return {q, q, int(width - a), s.alignment, false, false, firstCode};
            return {q + 1, q + 1, int(width), s.alignment, q[1] == kEnd, false, firstCode};
        }
        drawn = true;
    }
}

Printer::Line Printer::measureAndDraw(const uint8_t* p, Mode mode)
{
    const Line line = measureLine(p);
    // Place the line start by the alignment in force at the line's end.
    if (_direction == kVertical)
    {
        if (line.alignment == kRight)
            _cursor.y = _rect.y + _rect.height - line.width - _rect.height / 2;
        else if (line.alignment == kCentred)
            _cursor.y = _rect.center().y - line.width / 2 - _rect.height / 2;
        else
            _cursor.y = _rect.y;
    }
    else
    {
        if (line.alignment == kRight)
            _cursor.x = _rect.x + _rect.width - line.width;
        else if (line.alignment == kCentred)
            _cursor.x = _rect.center().x - line.width / 2;
        else
            _cursor.x = _rect.x;
    }
    // Draw: runs of characters to the font, codes applied to the printer.
    const uint8_t* run = p;
    auto flush = [&](const uint8_t* to) {
        if (mode == Mode::Draw && _font && to > run)
        {
            _font->usePrinted();
            _font->printRange(reinterpret_cast<const char*>(run), reinterpret_cast<const char*>(to), _cursor,
                              _direction);
        }
        else if (to > run)
        {
            const uint8_t* advances = advancesOf(_font);
            int along = 0;
            for (const uint8_t* r = run; r < to; ++r)
                along += advances[*r];
            (_direction == kVertical ? _cursor.y : _cursor.x) += along;
        }
    };
    // Before the first code the measure met the line is one plain run.
    for (const uint8_t* q = line.firstCode && line.firstCode < line.end ? line.firstCode : line.end;
         q < line.end; ++q)
    {
        if (!isCode(*q))
            continue;
        flush(q);
        State s = state();
        q += applyCode(s, _cursor, q);
        setState(s);
        run = q + 1;
    }
    flush(line.end);
    return line;
}

// A left-aligned line starts where it is known before it is measured, so the font writes its
// quads in the measure's pass, and the lines it wraps to after it (decisions 784, 830). p moves
// to the start of the line the pass stopped on, the cursor with it; false where that line holds
// a code that is no line end or the font has no such pass: nothing of it is left drawn and the
// two passes take it.
bool Printer::fillLines(const uint8_t*& p, Line& line)
{
    if (!_font || _alignment != kLeft)
        return false;
    const bool vertical = _direction == kVertical;
    Position start = _cursor;
    (vertical ? start.y : start.x) = vertical ? _rect.y : _rect.x;
    const int lh = lineHeight();
    const Position lineStep = vertical ? Position{-lh, 0} : Position{0, lh};
    const int64_t limit =
        _noWrap ? std::numeric_limits<int64_t>::max() : int64_t(vertical ? _rect.height : _rect.width);
    LineFill f;
    if (!_font->fillLines(p, limit, start, lineStep, _direction, f))
        return false;
    if (f.drawn)
        _font->usePrinted();
    p = f.line;
    _cursor = f.start;
    const uint8_t* q = f.stop;
    if (kTextKinds.kind[*q] == kTextControl)
    {
        if (*q != kEnd && *q != kNewLine && *q != kNewPage)
        {
            _font->rewindFill(f.startFill);
            return false;
        }
        line = {q, q + (*q != kEnd), int(f.width), kLeft, *q == kEnd, *q == kNewPage, nullptr};
    }
    else // the text's last character, alone on its line
        line = {q + 1, q + 1, int(f.width), kLeft, true, false, nullptr};
    if (line.end > p)
        _font->usePrinted();
    (vertical ? _cursor.y : _cursor.x) += int(f.width);
    return true;
}

const uint8_t* Printer::layout(const uint8_t* text, Mode mode, int* lines)
{
    const uint8_t* p = text;
    for (;;)
    {
        if (mode == Mode::Fit)
        {
            const int lh = lineHeight();
            const bool fits = _direction == kVertical ? !(_rect.x >= _cursor.x - lh) : _cursor.y + lh < _rect.bottom();
            if (!fits)
                return p;
        }
        if (lines)
            ++*lines;
        Line line;
        if (mode != Mode::Draw || !fillLines(p, line))
            line = measureAndDraw(p, mode);
        if (line.endOfText)
            return line.end[0] == kEnd ? line.end : line.resume;
        if (line.newPage)
        {
            if (_direction == kVertical)
                _cursor.x = _rect.x;
            else
                _cursor.y = _rect.y + _rect.height;
        }
        else if (_direction == kVertical)
            _cursor.x -= lineHeight(), _cursor.y = _rect.y;
        else
            _cursor.y += lineHeight(), _cursor.x = _rect.x;
        const bool wrapped = line.end[0] != kNewLine && !line.newPage;
        p = line.resume;
        if (*p == kEnd && wrapped)
            return p; // a break right before the end leaves no further line
    }
}

void Printer::print(const char* text)
{
    if (text)
        layout(reinterpret_cast<const uint8_t*>(text), Mode::Draw, nullptr);
}

const char* Printer::fitText(const char* text)
{
    if (!text)
        return text;
    const State saved = state();
    const Position cursor = _cursor;
    const uint8_t* stop = layout(reinterpret_cast<const uint8_t*>(text), Mode::Fit, nullptr);
    setState(saved);
    _cursor = cursor;
    return reinterpret_cast<const char*>(stop);
}

int Printer::countLines(const char* text, int extent)
{
    if (!text)
        return 1;
    const State saved = state();
    const Position cursor = _cursor;
    _rect.width = extent, _rect.height = extent;
    int lines = 0;
    layout(reinterpret_cast<const uint8_t*>(text), Mode::Count, &lines);
    setState(saved);
    _cursor = cursor;
    return lines < 1 ? 1 : lines;
}

} // namespace Vyx::Game
