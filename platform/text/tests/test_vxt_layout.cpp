// Line layout: a table of texts, widths and modes against the lines they give; widths are
// written as the advance of a text (plus half a pixel), so the cases hold for any face.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/tests/support_vxt.h"

using namespace vxt;
using vxt::test::sans;

namespace
{

// U+2026 and a decomposed e-acute.
#define ELL "\xE2\x80\xA6"
#define E_ACUTE "e\xCC\x81"

struct LayoutCase
{
    const char* name;
    const char* text;
    const char* widthOf; // null: no limit
    LineBreak mode;
    int maxLines;
    std::vector<std::string> lines;
    bool truncated;
};

float widthOf(const char* text)
{
    return text ? advanceWidth(sans(), text) + 0.5f : 0.0f;
}

std::vector<std::string> textsOf(const Layout& l)
{
    std::vector<std::string> out;
    for (const Line& line : l.lines)
        out.push_back(line.text);
    return out;
}

const LayoutCase kCases[] = {
    {"empty text", "", "abc", LineBreak::WordWrap, 0, {}, false},
    {"one line without a limit", "hello world", nullptr, LineBreak::WordWrap, 0, {"hello world"}, false},
    {"word wrap", "hello world", "hello worl", LineBreak::WordWrap, 0, {"hello", "world"}, false},
    {"character wrap", "hello world", "hello wo", LineBreak::CharWrap, 0, {"hello wo", "rld"}, false},
    {"one over-long word breaks between characters", "abcdefghij", "abcd", LineBreak::WordWrap, 0,
     {"abcd", "efgh", "ij"}, false},
    {"a long word moves to its own line first", "ab cdefghij", "abcd", LineBreak::WordWrap, 0,
     {"ab", "cdef", "ghij"}, false},
    {"blanks hang at a break", "hello      world", "world", LineBreak::WordWrap, 0, {"hello", "world"}, false},
    {"line feeds", "a\nb\r\nc\rd", nullptr, LineBreak::WordWrap, 0, {"a", "b", "c", "d"}, false},
    {"an empty paragraph is a line", "a\n\nb", nullptr, LineBreak::WordWrap, 0, {"a", "", "b"}, false},
    {"a line count drops lines (wrap)", "one two three", "one two", LineBreak::WordWrap, 1, {"one two"}, true},
    {"a line count of two", "one two three four", "one two", LineBreak::CharWrap, 2, {"one two", "three fo"}, true},
    {"all lines within the count", "one two three", "one two", LineBreak::TruncateTail, 2, {"one two", "three"}, false},
    {"tail truncation", "one two three", "one t" ELL, LineBreak::TruncateTail, 1, {"one t" ELL}, true},
    {"tail truncation drops the blank before the ellipsis", "one two three", "one" ELL, LineBreak::TruncateTail, 1,
     {"one" ELL}, true},
    {"head truncation", "one two three", ELL "three", LineBreak::TruncateHead, 1, {ELL "three"}, true},
    {"middle truncation", "abcdefghij", "abc" ELL "hij", LineBreak::TruncateMiddle, 1, {"abc" ELL "hij"}, true},
    {"the last line takes the rest, truncated", "aa bb cc dd ee", "cc d" ELL, LineBreak::TruncateTail, 2,
     {"aa bb", "cc d" ELL}, true},
    {"a truncated last line joins later paragraphs", "ab\ncd\nef", "ab cd ef", LineBreak::TruncateTail, 1,
     {"ab cd ef"}, false},
    {"nothing but the ellipsis fits", "hello", ELL, LineBreak::TruncateTail, 1, {ELL}, true},
    {"clip keeps the line whole", "hello world", "hello w", LineBreak::Clip, 1, {"hello world"}, true},
    {"combining marks stay with their letter", E_ACUTE E_ACUTE E_ACUTE, E_ACUTE, LineBreak::CharWrap, 0,
     {E_ACUTE, E_ACUTE, E_ACUTE}, false},
    {"bad UTF-8 is replaced", "a\xFF" "b\xE2\x82", nullptr, LineBreak::WordWrap, 0,
     {"a\xEF\xBF\xBD" "b\xEF\xBF\xBD"}, false},
};

} // namespace

TEST(VxtLayout, TableOfCases)
{
    for (const LayoutCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LayoutParams p;
        p.width = widthOf(c.widthOf);
        p.mode = c.mode;
        p.maxLines = c.maxLines;
        const Layout l = layoutText(sans(), c.text, p);
        EXPECT_EQ(textsOf(l), c.lines);
        EXPECT_EQ(l.truncated, c.truncated);
        EXPECT_FLOAT_EQ(l.size.height, float(c.lines.size()) * sans().lineHeight());
        for (size_t i = 0; i < l.lines.size(); ++i)
        {
            EXPECT_FLOAT_EQ(l.lines[i].baseline, sans().ascent() + float(i) * sans().lineHeight());
            if (p.width > 0 && c.mode != LineBreak::Clip && l.lines[i].text.size() > 2)
            {
                EXPECT_LE(l.lines[i].width, p.width) << l.lines[i].text;
            }
        }
    }
}

TEST(VxtLayout, ClipDropsTheGlyphsThatBeginPastTheWidth)
{
    LayoutParams p;
    p.width = widthOf("hello w");
    p.mode = LineBreak::Clip;
    p.maxLines = 1;
    const Layout l = layoutText(sans(), "hello world", p);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_TRUE(l.lines[0].cut);
    // "hello w" and the "o" that begins half a pixel inside the width.
    EXPECT_EQ(l.lines[0].glyphCount, 8u);
}

TEST(VxtLayout, LinesAlignInTheirBox)
{
    const float w = advanceWidth(sans(), "ab");
    struct
    {
        Align align;
        float x;
    } cases[] = {{Align::Left, 0.0f}, {Align::Center, (100.0f - w) * 0.5f}, {Align::Right, 100.0f - w}};
    for (const auto& c : cases)
    {
        LayoutParams p;
        p.width = 100;
        p.align = c.align;
        const Layout l = layoutText(sans(), "ab", p);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_FLOAT_EQ(l.lines[0].x, c.x);
        EXPECT_FLOAT_EQ(l.boxWidth, 100.0f);
        EXPECT_FLOAT_EQ(l.glyphs[0].x, c.x);
    }
    // Without a width the box is the widest line: a shorter one centres in it.
    LayoutParams p;
    p.align = Align::Center;
    const Layout l = layoutText(sans(), "abcd\nab", p);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_FLOAT_EQ(l.boxWidth, advanceWidth(sans(), "abcd"));
    EXPECT_FLOAT_EQ(l.lines[1].x, (l.boxWidth - w) * 0.5f);
}

TEST(VxtLayout, AHeightAllowsTheLinesThatFit)
{
    LayoutParams p;
    p.width = widthOf("one");
    p.height = sans().lineHeight() * 2.5f;
    p.mode = LineBreak::TruncateTail;
    const Layout l = layoutText(sans(), "one two three four", p);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_TRUE(l.truncated);
    // A height below one line still shows one.
    p.height = 1;
    EXPECT_EQ(layoutText(sans(), "one two", p).lines.size(), 1u);
}

TEST(VxtLayout, LinesKnowTheirSourceBytes)
{
    LayoutParams p;
    p.width = widthOf("world");
    p.mode = LineBreak::WordWrap;
    const Layout l = layoutText(sans(), "hello  world\nx", p);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].begin, 0u);
    EXPECT_EQ(l.lines[0].end, 5u);
    EXPECT_EQ(l.lines[1].begin, 7u);
    EXPECT_EQ(l.lines[1].end, 12u);
    EXPECT_EQ(l.lines[2].begin, 13u);
    EXPECT_EQ(l.lines[2].end, 14u);
}

TEST(VxtLayout, GlyphsFollowThePen)
{
    const Layout l = layoutText(sans(), "AVA", {});
    ASSERT_EQ(l.glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(l.glyphs[0].x, 0.0f);
    EXPECT_GT(l.glyphs[1].x, 0.0f);
    EXPECT_GT(l.glyphs[2].x, l.glyphs[1].x);
    // Kerning is shaped: the run is narrower than its letters apart.
    EXPECT_LE(l.size.width, advanceWidth(sans(), "A") * 2 + advanceWidth(sans(), "V"));
}

TEST(VxtMeasure, OneLineAndIntoAWidth)
{
    Font& f = sans();
    const Size one = measure(f, "hello world");
    EXPECT_FLOAT_EQ(one.width, advanceWidth(f, "hello world"));
    EXPECT_FLOAT_EQ(one.height, f.lineHeight());
    EXPECT_FLOAT_EQ(measure(f, "").width, 0.0f);
    EXPECT_FLOAT_EQ(measure(f, "").height, 0.0f);
    EXPECT_FLOAT_EQ(measure(f, "a\nbb").height, 2 * f.lineHeight());

    const Size wrapped = sizeForWidth(f, "hello world", widthOf("world"));
    EXPECT_FLOAT_EQ(wrapped.width, std::max(advanceWidth(f, "hello"), advanceWidth(f, "world")));
    EXPECT_FLOAT_EQ(wrapped.height, 2 * f.lineHeight());
    EXPECT_FLOAT_EQ(sizeForWidth(f, "hello world", widthOf("world"), LineBreak::WordWrap, 1).height,
                    f.lineHeight());
    // A bigger size measures wider.
    EXPECT_GT(measure(*vxt::test::library().font("HelveticaNeue", 32), "hello").width, one.width * 0.4f);
    EXPECT_GT(measure(*vxt::test::library().font("HelveticaNeue", 32), "hello").height, one.height);
}

TEST(VxtTruncate, DropsWholeCodePointsAndAppendsThreeDots)
{
    Font& f = sans();
    struct
    {
        const char* text;
        int width; // -1: the advance of `want`, rounded up
        const char* want;
    } cases[] = {
        {"Hello", 1000, "Hello"},
        {"Hello world", -1, "Hello w..."},
        {"Hello", 0, "..."},
        {"h\xC3\xA9llo", -1, "h\xC3\xA9..."},    // a two-byte letter is kept or dropped whole
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", -1, "\xE2\x82\xAC..."},
        {"", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const int width = c.width >= 0 ? c.width : int(std::ceil(advanceWidth(f, c.want)));
        const std::string got = truncateToWidth(f, c.text, width);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(isValidUtf8(got));
    }
    // A text exactly its own width fits.
    const int exact = int(std::ceil(advanceWidth(f, "Hello")));
    EXPECT_EQ(truncateToWidth(f, "Hello", exact), "Hello");
}
