#pragma once
// The text printer: lays text out inside a rectangle (breaking lines at spaces, left, right or
// centred lines, a vertical mode) and draws it with the current font. One-byte control codes
// inside the text switch fonts, alignment and direction.
#include <cstdint>

#include "game/core/Object.h"
#include "game/ui2d/Geometry.h"

namespace Vyx::Game {

class Font;

class Printer : public Object
{
public:
    enum Alignment : int { kLeft = 0, kRight = 1, kCentred = 2 };
    static constexpr int kHorizontal = 0;
    static constexpr int kVertical = 16384;
    static constexpr ScreenRect kScreen{0, 0, 320, 480};

    // Control codes.
    enum Code : uint8_t {
        kEnd = 0, kFont = 1, kPreviousFont = 2, kAlignLeft = 3, kAlignCentre = 4, kAlignRight = 5,
        kIndent = 6, kEndRoom = 7, kVerticalLeft = 9, kNewLine = 10, kVerticalCentre = 11, kNewPage = 12,
        kVerticalRight = 13,
    };

    Printer();

    void setRect(const ScreenRect& rect);
    void setFont(Font* font);
    void setNoWrap(bool noWrap) { _noWrap = noWrap; }
    void setCursor(int x, int y) { _cursor = {x, y}; }
    void setCursor(Position p) { _cursor = p; }
    void setAlignment(int alignment) { _alignment = alignment; }
    void setDirection(int direction) { _direction = direction; }
    void setStyle(int style) { _style = style; }

    void print(const char* text);
    // Where the layout of print stops without drawing: the end of the text, or the start of the
    // first line that does not fit. The printer is left as it was.
    const char* fitText(const char* text);
    // Lines the text needs in a square of the given extent (at least 1); the printer is left
    // as it was.
    int countLines(const char* text, int extent);

    Position cursor() const { return _cursor; }
    const ScreenRect& rect() const { return _rect; }
    Font* font() const { return _font; }
    Font* previousFont() const { return _previousFont; }
    int alignment() const { return _alignment; }
    int direction() const { return _direction; }
    int style() const { return _style; }
    bool noWrap() const { return _noWrap; }

private:
    struct State
    {
        ScreenRect rect;
        Font* font;
        Font* previousFont;
        int alignment;
        int direction;
    };
    struct Line
    {
        const uint8_t* end;    // the character the line ended at (not drawn unless resume == end)
        const uint8_t* resume; // where the next line starts
        int width;
        int alignment;
        bool endOfText;
        bool newPage;
        const uint8_t* firstCode; // the first code the measure met (null: none), so drawing skips the plain run before it
    };
    enum class Mode { Draw, Fit, Count };

    Line measureLine(const uint8_t* p) const;
    // The two passes over a line: measured, placed by its alignment, its runs drawn.
    Line measureAndDraw(const uint8_t* p, Mode mode);
    bool fillLines(const uint8_t*& p, Line& line);
    // Codes shared by the measure and the drawing; answers how many argument bytes it used.
    static int applyCode(State& s, Position& cursor, const uint8_t* q);
    const uint8_t* layout(const uint8_t* text, Mode mode, int* lines);
    State state() const { return {_rect, _font, _previousFont, _alignment, _direction}; }
    void setState(const State& s);
    int lineHeight() const;

    Position _cursor;
    ScreenRect _rect = kScreen;
    Font* _font = nullptr;
    Font* _previousFont = nullptr;
    int _alignment = kLeft;
    int _direction = kHorizontal;
    int _style = 0;
    bool _noWrap = false;
};

} // namespace Vyx::Game
