/*
 * Keeps the one renderer in use and the fallback that stands in while none is installed. The
 * fallback's measure() and the base caretRect() share the same simple metrics, both counting code
 * points through utf8Length().
 */
#include "interface/kit/draw/TextRenderer.h"

#include <algorithm>
#include <cmath>

#include "interface/kit/draw/DisplayList.h"

namespace Vyx::Kit
{

namespace
{
// Not owned: an installed renderer must be uninstalled, by installing null or another, before it
// is destroyed.
TextRenderer* active = nullptr;
} // namespace

TextRenderer& TextRenderer::current()
{
    static NullTextRenderer fallback;
    return active ? *active : fallback;
}

void TextRenderer::install(TextRenderer* renderer) { active = renderer; }
TextRenderer* TextRenderer::installed() { return active; }

Rect TextRenderer::caretRect(const std::string& text, const TextStyle& style, float width, size_t offset)
{
    float x = style.font.size * 0.5f * float(utf8Length(text.substr(0, std::min(offset, text.size()))));
    float full = style.font.size * 0.5f * float(utf8Length(text));
    // Shifts by the free space: 40 wide text in a box of 100 moves 30 when centred, 60 at the
    // right.
    if (width > 0 && style.alignment != TextAlignment::Left)
        x += (width - full) * (style.alignment == TextAlignment::Center ? 0.5f : 1.0f);
    return {x, 0, 0, style.font.size * 1.2f};
}

size_t utf8Length(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

Size NullTextRenderer::measure(const std::string& text, const TextStyle& style, float width)
{
    float one = style.font.size * 0.5f;
    float full = one * float(utf8Length(text));
    float line = style.font.size * 1.2f;
    if (width <= 0 || full <= width)
        return {full, text.empty() ? 0 : line};
    // At size 10, 30 code points are 150 wide, so a width of 100 takes 2 rows, 24 high.
    float rows = std::ceil(full / width);
    if (style.lines > 0)
        rows = std::min(rows, float(style.lines));
    return {width, rows * line};
}

void NullTextRenderer::draw(DisplayList& list, const std::string& text, const TextStyle& style, const Rect& rect)
{
    drawn.push_back({text, rect, style, list.state().offset});
}

} // namespace Vyx::Kit
