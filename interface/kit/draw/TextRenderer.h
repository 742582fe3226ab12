#pragma once
// The hook through which the kit measures and draws text: the text engine fills it (fonts by
// name, shaping, line layout, a glyph atlas) by adding image quads to the display list; the
// window made key installs the vxt renderer when none is installed. Until one is installed
// the null form answers: it measures every code point as half the font size wide and lines
// as 1.2 font sizes high, and draws nothing, keeping what it was asked to draw.
#include <cstdint>
#include <string>
#include <vector>

#include "interface/kit/base/KitGeometry.h"

namespace Vyx::Kit
{

class DisplayList;

struct Font
{
    std::string name;
    float size = 17;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment
{
    Left,
    Center,
    Right,
};

enum class LineBreakMode
{
    WordWrap,
    CharacterWrap,
    Clip,
    TruncateHead,
    TruncateTail,
    TruncateMiddle,
};

struct TextStyle
{
    Font font;
    Colour colour = Colour::black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::TruncateTail;
    int32_t lines = 1; // 0: as many as it takes
};

class TextRenderer
{
public:
    virtual ~TextRenderer() = default;
    // The size the text takes laid out in at most `width` (0: unbounded).
    virtual Size measure(const std::string& text, const TextStyle& style, float width) = 0;
    // Draws the text laid out in `rect` (bounds coordinates of the drawing view).
    virtual void draw(DisplayList& list, const std::string& text, const TextStyle& style, const Rect& rect) = 0;
    // Where a caret before byte `offset` stands in the text laid out as draw lays it out in a
    // box `width` wide (0: unbounded) from its top: x, the line's top, 0 wide, the line's
    // height. The base form takes the null form's metrics on one line.
    virtual Rect caretRect(const std::string& text, const TextStyle& style, float width, size_t offset);

    // The renderer in use: the installed one, else the null form. Main thread.
    static TextRenderer& current();
    static void install(TextRenderer* renderer);
    static TextRenderer* installed();
};

class NullTextRenderer : public TextRenderer
{
public:
    struct Drawn
    {
        std::string text;
        Rect rect;
        TextStyle style;
        Point offset; // the list's bounds-to-window offset at the call
    };
    Size measure(const std::string& text, const TextStyle& style, float width) override;
    void draw(DisplayList& list, const std::string& text, const TextStyle& style, const Rect& rect) override;
    std::vector<Drawn> drawn;
};

// Code points of a UTF-8 text (a broken sequence counts one a byte).
size_t utf8Length(const std::string& text);

} // namespace Vyx::Kit
