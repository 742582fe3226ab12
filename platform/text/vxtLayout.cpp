// Line layout (decision 952): paragraphs at line feeds, lines broken by word or character
// within a width, the last allowed line clipped or shortened with "…", lines aligned in their
// box; and the shell's truncation (decision 953).
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/text/vxtInternal.h"

namespace vxt
{

namespace
{

constexpr float kSlack = 1e-3f; // float noise in a sum of advances is no overflow
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kThreeDots = "...";

bool isBlank(char32_t cp)
{
    return cp == ' ' || cp == '\t' || cp == 0x3000;
}

// A code point that belongs to the character before it: a combining mark, a joiner, a
// variation selector.
bool attaches(char32_t cp)
{
    if (cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF))
        return true;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp))
    {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

} // namespace

bool isAlphanumeric(char32_t cp)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp))
    {
    case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
    case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

namespace
{

// One character of a run: its bytes, whether it is a blank, its advance as shaped in the run.
struct Unit
{
    size_t begin = 0, end = 0;
    bool blank = false;
    float advance = 0;
};

// The characters of valid UTF-8 with their advances from one shaping of the whole run (its
// glyphs kept in `shaped` when asked for).
std::vector<Unit> unitsOf(Font& font, std::string_view text, std::vector<ShapedGlyph>* shaped = nullptr)
{
    std::vector<Unit> units;
    for (size_t pos = 0; pos < text.size();)
    {
        const size_t begin = pos;
        const char32_t cp = nextCodePoint(text, pos);
        if (!units.empty() && attaches(cp) && !units.back().blank)
            units.back().end = pos;
        else
            units.push_back({begin, pos, isBlank(cp), 0.0f});
    }
    std::vector<ShapedGlyph> own;
    std::vector<ShapedGlyph>& glyphs = shaped ? *shaped : own;
    shapeRun(font, text, &glyphs);
    for (const ShapedGlyph& g : glyphs)
    {
        auto it = std::upper_bound(units.begin(), units.end(), size_t(g.cluster),
                                   [](size_t c, const Unit& u) { return c < u.begin; });
        if (it != units.begin())
            std::prev(it)->advance += g.advance;
    }
    return units;
}

float sum(const std::vector<Unit>& u, size_t from, size_t to)
{
    float w = 0;
    for (size_t i = from; i < to; ++i)
        w += u[i].advance;
    return w;
}

// Line feeds (LF, CR LF, CR) split paragraphs; tabs are blanks.
std::vector<std::pair<size_t, size_t>> paragraphsOf(std::string_view text)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' || text[i] == '\r')
        {
            out.emplace_back(start, i);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    out.emplace_back(start, text.size());
    return out;
}

std::string flattened(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return s;
}

// Where lines of one paragraph end, as unit ranges; bounded by the width when it is above 0.
std::vector<std::pair<size_t, size_t>> breakLines(const std::vector<Unit>& u, float width, bool byWord)
{
    std::vector<std::pair<size_t, size_t>> lines;
    const size_t n = u.size();
    if (width <= 0.0f || n == 0)
    {
        lines.emplace_back(0, n);
        return lines;
    }
    size_t s = 0;
    while (s < n)
    {
        float w = 0;
        size_t wordStart = s; // the first character after the line's last blank run
        bool afterBlank = false;
        size_t i = s, e = n;
        for (; i < n; ++i)
        {
            if (u[i].blank)
            {
                w += u[i].advance; // blanks hang past the width
                afterBlank = true;
                continue;
            }
            if (afterBlank)
            {
                wordStart = i;
                afterBlank = false;
            }
            if (i > s && w + u[i].advance > width + kSlack)
            {
                e = byWord && wordStart > s ? wordStart : i;
                break;
            }
            w += u[i].advance;
        }
        lines.emplace_back(s, e);
        s = e;
    }
    return lines;
}

size_t trimEnd(const std::vector<Unit>& u, size_t from, size_t to)
{
    while (to > from && u[to - 1].blank)
        --to;
    return to;
}

size_t trimStart(const std::vector<Unit>& u, size_t from, size_t to)
{
    while (from < to && u[from].blank)
        ++from;
    return from;
}

// The first index in [from, to) whose candidate fits, or `to`: a binary search, since a
// shorter candidate never measures wider (decision 1670).
template <class Fits>
size_t firstFitting(size_t from, size_t to, Fits fits)
{
    while (from < to)
    {
        const size_t mid = from + (to - from) / 2;
        if (fits(mid))
            to = mid;
        else
            from = mid + 1;
    }
    return from;
}

std::string bytes(std::string_view text, const std::vector<Unit>& u, size_t from, size_t to)
{
    if (from >= to)
        return {};
    return std::string(text.substr(u[from].begin, u[to - 1].end - u[from].begin));
}

// The run shortened with an ellipsis at its start, end or middle to fit the width: the
// longest that fits by the characters' advances, then checked as shaped (kerning may differ).
std::string shortened(Font& font, std::string_view text, const std::vector<Unit>& u, LineBreak mode, float width)
{
    const size_t n = u.size();
    Font::Impl& impl = *font.impl();
    if (impl.ellipsisWidth < 0.0f)
        impl.ellipsisWidth = advanceWidth(font, kEllipsis);
    const float ellipsis = impl.ellipsisWidth;
    // Candidate k keeps n - k characters; the first that fits wins.
    auto form = [&](size_t dropped) {
        const size_t keep = n - dropped;
        if (mode == LineBreak::TruncateHead)
        {
            const size_t from = trimStart(u, n - keep, n);
            return std::string(kEllipsis) + bytes(text, u, from, n);
        }
        if (mode == LineBreak::TruncateMiddle)
        {
            const size_t head = (keep + 1) / 2, tail = keep - head;
            return bytes(text, u, 0, trimEnd(u, 0, head)) + std::string(kEllipsis) +
                   bytes(text, u, trimStart(u, n - tail, n), n);
        }
        return bytes(text, u, 0, trimEnd(u, 0, keep)) + std::string(kEllipsis);
    };
    auto estimate = [&](size_t dropped) {
        const size_t keep = n - dropped;
        if (mode == LineBreak::TruncateHead)
            return ellipsis + sum(u, trimStart(u, n - keep, n), n);
        if (mode == LineBreak::TruncateMiddle)
        {
            const size_t head = (keep + 1) / 2, tail = keep - head;
            return sum(u, 0, trimEnd(u, 0, head)) + ellipsis + sum(u, trimStart(u, n - tail, n), n);
        }
        return sum(u, 0, trimEnd(u, 0, keep)) + ellipsis;
    };
    const size_t start = firstFitting(1, n, [&](size_t d) { return estimate(d) <= width + kSlack; });
    const size_t dropped =
        firstFitting(start, n, [&](size_t d) { return advanceWidth(font, form(d)) <= width + kSlack; });
    return dropped < n ? form(dropped) : std::string(kEllipsis);
}

} // namespace

float advanceWidth(Font& font, std::string_view text)
{
    const std::string s = flattened(sanitizeUtf8(text));
    std::vector<ShapedGlyph> glyphs;
    shapeRun(font, s, &glyphs);
    float w = 0;
    for (const ShapedGlyph& g : glyphs)
        w += g.advance;
    return w;
}

Layout layoutText(Font& font, std::string_view source, const LayoutParams& params)
{
    Layout layout;
    layout.font = &font;
    const std::string text = sanitizeUtf8(source);
    if (text.empty())
        return layout;
    const float width = params.width > 0.0f ? params.width : 0.0f; // NaN: no limit
    size_t allowed = params.maxLines > 0 ? size_t(params.maxLines) : SIZE_MAX;
    if (params.height > 0.0f && font.lineHeight() > 0.0f)
    {
        const float fit = std::floor(params.height / font.lineHeight() + kSlack);
        allowed = std::min(allowed, size_t(std::max(1.0f, std::min(fit, float(INT_MAX)))));
    }
    const bool byWord = params.mode != LineBreak::CharWrap;

    // Every line as the source byte range it shows and its text.
    struct Placed
    {
        size_t begin, end;
        std::string text;
        bool cut;
        std::vector<ShapedGlyph> glyphs; // a line cut from its paragraph keeps its shaping
        bool shaped = false;
    };
    std::vector<Placed> placed;
    const auto paragraphs = paragraphsOf(text);
    bool full = false;
    for (size_t p = 0; p < paragraphs.size() && !full; ++p)
    {
        const auto [pBegin, pEnd] = paragraphs[p];
        const std::string_view para = std::string_view(text).substr(pBegin, pEnd - pBegin);
        const std::string flat = flattened(para);
        std::vector<ShapedGlyph> paraGlyphs;
        const std::vector<Unit> u = unitsOf(font, flat, &paraGlyphs);
        const auto ranges = breakLines(u, width, byWord);
        size_t nextGlyph = 0;
        // A line's glyphs from the paragraph's shaping: those of its clusters, moved to start
        // at the line's first byte (kerning across a break is not kept).
        auto sliced = [&](size_t s, size_t te) {
            std::vector<ShapedGlyph> out;
            if (s >= te)
                return out;
            const size_t from = u[s].begin, to = u[te - 1].end;
            while (nextGlyph < paraGlyphs.size() && paraGlyphs[nextGlyph].cluster < from)
                ++nextGlyph;
            for (; nextGlyph < paraGlyphs.size() && paraGlyphs[nextGlyph].cluster < to; ++nextGlyph)
            {
                out.push_back(paraGlyphs[nextGlyph]);
                out.back().cluster -= uint32_t(from);
            }
            return out;
        };
        for (size_t l = 0; l < ranges.size(); ++l)
        {
            const auto [s, e] = ranges[l];
            const size_t te = trimEnd(u, s, e);
            const size_t begin = pBegin + (s < u.size() ? u[s].begin : 0);
            const size_t end = te > s ? pBegin + u[te - 1].end : begin;
            const bool more = l + 1 < ranges.size() || p + 1 < paragraphs.size();
            if (placed.size() + 1 < allowed || !more)
            {
                placed.push_back({begin, end, bytes(flat, u, s, te), false, sliced(s, te), true});
                continue;
            }
            // The last line allowed, with text after it.
            full = true;
            if (params.mode == LineBreak::WordWrap || params.mode == LineBreak::CharWrap)
            {
                layout.truncated = true;
                placed.push_back({begin, end, bytes(flat, u, s, te), false, sliced(s, te), true});
                break;
            }
            std::string rest = flattened(std::string_view(text).substr(begin));
            while (!rest.empty() && rest.back() == ' ')
                rest.pop_back();
            // In the last paragraph the rest is this one's characters from the line on.
            std::vector<Unit> restUnits;
            if (p + 1 == paragraphs.size())
            {
                restUnits.assign(u.begin() + long(s), u.begin() + long(trimEnd(u, s, u.size())));
                for (Unit& unit : restUnits)
                {
                    unit.begin -= u[s].begin;
                    unit.end -= u[s].begin;
                }
            }
            else
                restUnits = unitsOf(font, rest);
            const bool over = width > 0.0f && sum(restUnits, 0, restUnits.size()) > width + kSlack;
            if (over && params.mode != LineBreak::Clip)
                rest = shortened(font, rest, restUnits, params.mode, width);
            layout.truncated = over;
            placed.push_back({begin, text.size(), std::move(rest), over, {}, false});
            break;
        }
    }

    std::vector<ShapedGlyph> glyphs;
    float widest = 0;
    for (size_t i = 0; i < placed.size(); ++i)
    {
        Line line;
        line.text = std::move(placed[i].text);
        line.begin = placed[i].begin;
        line.end = placed[i].end;
        line.cut = placed[i].cut;
        line.baseline = font.ascent() + float(i) * font.lineHeight();
        line.firstGlyph = uint32_t(layout.glyphs.size());
        if (placed[i].shaped)
            glyphs = std::move(placed[i].glyphs);
        else
            shapeRun(font, line.text, &glyphs);
        float pen = 0;
        for (const ShapedGlyph& g : glyphs)
        {
            // Clip: a glyph that begins past the width is not drawn at all.
            if (line.cut && params.mode == LineBreak::Clip && width > 0.0f && pen >= width)
                break;
            layout.glyphs.push_back({g.index, pen + g.dx, line.baseline + g.dy});
            pen += g.advance;
        }
        line.glyphCount = uint32_t(layout.glyphs.size()) - line.firstGlyph;
        line.width = pen;
        widest = std::max(widest, pen);
        layout.lines.push_back(std::move(line));
    }
    layout.boxWidth = width > 0.0f ? width : widest;
    for (Line& line : layout.lines)
    {
        const float room = layout.boxWidth - line.width;
        line.x = params.align == Align::Left ? 0.0f : std::max(0.0f, params.align == Align::Center ? room * 0.5f : room);
        for (uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g)
            layout.glyphs[g].x += line.x;
    }
    layout.size = {widest, float(layout.lines.size()) * font.lineHeight()};
    return layout;
}

Size measure(Font& font, std::string_view text)
{
    LayoutParams p;
    p.mode = LineBreak::WordWrap;
    return layoutText(font, text, p).size;
}

Size sizeForWidth(Font& font, std::string_view text, float width, LineBreak mode, int maxLines)
{
    LayoutParams p;
    p.width = width;
    p.mode = mode;
    p.maxLines = maxLines;
    return layoutText(font, text, p).size;
}

std::string truncateToWidth(Font& font, std::string_view source, int width)
{
    const std::string text = sanitizeUtf8(source);
    if (float(width) >= advanceWidth(font, text))
        return text;
    // Candidates drop whole code points from the end.
    std::vector<size_t> starts;
    for (size_t pos = 0; pos < text.size();)
    {
        starts.push_back(pos);
        nextCodePoint(text, pos);
    }
    const size_t m = starts.size();
    auto form = [&](size_t dropped) { return text.substr(0, starts[m - 1 - dropped]) + std::string(kThreeDots); };
    const size_t dropped =
        firstFitting(0, m, [&](size_t d) { return advanceWidth(font, form(d)) <= float(width); });
    return dropped < m ? form(dropped) : std::string(kThreeDots);
}

} // namespace vxt
