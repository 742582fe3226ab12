// Line layout: a table of texts, widths and modes against the lines they give; widths are
// written as the advance of a text (plus half a pixel), so the cases hold for any face.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/tests/support_vxt.h"
#include "platform/text/vxtInternal.h"

using namespace vxt;
using vxt::test::sans;

namespace
{

// U+2026 and a decomposed e-acute.
#define ELL "\xE2\x80\xA6"
// Two code points in three bytes, an e and the combining acute U+0301, which no cut may separate.
#define E_ACUTE "e\xCC\x81"

// One row of the table: the input, the limits set on it and the exact lines expected back.
struct LayoutCase
{
    const char* name;
    const char* text;
    // Need not be part of the text: "hello      world" is laid out in the width of "world".
    const char* widthOf; // null: no limit
    LineBreak mode;
    // 0 sets no limit on the number of lines.
    int maxLines;
    // As the layout reports them: with the ellipsis where one was put in, and without the blanks
    // that hang at a break.
    std::vector<std::string> lines;
    // True when some of the text is dropped or clipped, with or without an ellipsis.
    bool truncated;
};

// The half pixel lets the text itself fit despite rounding in the sums, yet is too little for
// another letter. Null gives 0, which layoutText takes as no width limit.
float widthOf(const char* text)
{
    return text ? advanceWidth(sans(), text) + 0.5f : 0.0f;
}

// Gathers the lines into one list, so that a failed comparison prints the whole expected and
// actual layouts.
std::vector<std::string> textsOf(const Layout& l)
{
    std::vector<std::string> out;
    for (const Line& line : l.lines)
        out.push_back(line.text);
    return out;
}

// When lines are limited, the mode decides what becomes of the last one. Wrapping modes break as
// usual and drop the rest: "one two three four" in two lines by character gives "one two" and
// "three fo", losing "ur". Truncating modes give the last line all the remaining text and then cut
// it: "aa bb cc dd ee" leaves "cc dd ee" for line two, which becomes "cc d" and the ellipsis.
// Later paragraphs join that line with blanks for their line feeds, so "ab\ncd\nef" fits whole as
// "ab cd ef" and doesn't count as truncated.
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
        // Empty text has no lines, so its height is 0 and not one line height.
        EXPECT_FLOAT_EQ(l.size.height, float(c.lines.size()) * sans().lineHeight());
        // Runs over the lines that came back, not the expected ones, so a wrong line count fails
        // above without reading past the end here.
        for (size_t i = 0; i < l.lines.size(); ++i)
        {
            // The first baseline lies one ascent below the top, and the others follow at whole
            // line heights.
            EXPECT_FLOAT_EQ(l.lines[i].baseline, sans().ascent() + float(i) * sans().lineHeight());
            // The width check leaves out rows without a limit, Clip, whose line keeps its full
            // width, and lines of one or two bytes.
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
    // The cut is marked on the line, whose text stays whole; what shrinks is the glyph count, here
    // to 8 of the 11 letters.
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
        // Glyph positions already include the line's offset, so whoever draws them must not add it
        // a second time.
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
    // Room for two and a half lines: the half line isn't used, and the odd half keeps the result
    // clear of rounding. The second line is then the last and is truncated, as it would be under a
    // line count of two.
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
    // Offsets count bytes of the source, with the end one past the last byte. "hello" is 0 to 5,
    // the two blanks at 5 and 6 hang at the break and belong to neither line, "world" is 7 to 12,
    // the line feed is byte 12, and "x" is 13 to 14.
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
    // Without a width or an alignment the line starts at the left edge, so the first pen position
    // is exactly 0.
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
    // Empty text measures nothing in both directions; a caller that wants room for an empty line
    // has to add the line height itself.
    EXPECT_FLOAT_EQ(measure(f, "").width, 0.0f);
    EXPECT_FLOAT_EQ(measure(f, "").height, 0.0f);
    EXPECT_FLOAT_EQ(measure(f, "a\nbb").height, 2 * f.lineHeight());

    // The size reported is that of the widest line, not the width that was offered, so a box can
    // shrink to its text.
    const Size wrapped = sizeForWidth(f, "hello world", widthOf("world"));
    EXPECT_FLOAT_EQ(wrapped.width, std::max(advanceWidth(f, "hello"), advanceWidth(f, "world")));
    EXPECT_FLOAT_EQ(wrapped.height, 2 * f.lineHeight());
    // The line limit caps the height as well: the same text that wrapped to two lines now measures
    // one.
    EXPECT_FLOAT_EQ(sizeForWidth(f, "hello world", widthOf("world"), LineBreak::WordWrap, 1).height,
                    f.lineHeight());
    // A bigger size measures wider.
    EXPECT_GT(measure(*vxt::test::library().font("HelveticaNeue", 32), "hello").width, one.width * 0.4f);
    EXPECT_GT(measure(*vxt::test::library().font("HelveticaNeue", 32), "hello").height, one.height);
}

TEST(VxtTruncate, DropsWholeCodePointsAndAppendsThreeDots)
{
    // truncateToWidth takes whole pixels and appends three full stops, where the layout modes put
    // the single character U+2026. At width 0 a text still gives the three dots, although they
    // don't fit, while an empty text stays empty.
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
        // Rounded up, because a width rounded down could be too small for the wanted result: an
        // advance of 52.3 needs 53 pixels, and at 52 one more letter would be lost.
        const int width = c.width >= 0 ? c.width : int(std::ceil(advanceWidth(f, c.want)));
        const std::string got = truncateToWidth(f, c.text, width);
        EXPECT_EQ(got, c.want);
        // A cut inside a letter of several bytes, such as the three of the euro sign, would leave
        // a broken sequence at the end.
        EXPECT_TRUE(isValidUtf8(got));
    }
    // A text exactly its own width fits.
    const int exact = int(std::ceil(advanceWidth(f, "Hello")));
    EXPECT_EQ(truncateToWidth(f, "Hello", exact), "Hello");
}

namespace
{

// The truncations find their cut by a binary search (decision 1670); these are the results the
// old step-by-step search gave, on texts with kerning pairs at the cut, combining marks and bad
// UTF-8, at widths in fractions of the whole text's advance.
struct CutCase
{
    // Both are positions in the arrays below, so those may be added to at the end but not
    // reordered without renumbering the rows.
    int text, share; // indices into kCutTexts and kCutShares
    const char* tail;
    const char* head;
    const char* middle;
    // What truncateToWidth gives. It can differ from the tail column by more than the dots: at
    // text 4, share 2 it keeps the blank in "one two ...", which the layout drops before its
    // ellipsis.
    const char* dots;
};

// The third text holds four broken sequences, each of which becomes one replacement character. The
// fourth puts two marks on one e and has "ffi", inside which some cuts fall, as in the head cut
// that leaves "i fl".
const char* const kCutTexts[] = {
    "AVAVAVAVAV To Wa Yo",
    "caf" E_ACUTE " r" E_ACUTE "sum" E_ACUTE " na" E_ACUTE "ve",
    "ab\xFF\xC3(cd\xE2\x82xyz\x80 tail",
    "Wo" E_ACUTE "\xCC\x88LTAVA" E_ACUTE "ffi fl",
    "one two three four five six seven",
    "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. AWAY",
};
// Share 0 is a case of its own: the layout takes width 0 as no limit and returns the whole text,
// while truncateToWidth takes it as no room and returns the dots.
const float kCutShares[] = {0.0f, 0.1f, 0.33f, 0.5f, 0.71f, 0.9f, 0.99f};

// With one line allowed, that line takes the whole text and the mode alone decides where it is
// cut. A layout without lines gives an empty string.
std::string truncatedLine(const char* text, float width, LineBreak mode)
{
    LayoutParams p;
    p.width = width;
    p.mode = mode;
    p.maxLines = 1;
    const Layout l = layoutText(sans(), text, p);
    return l.lines.empty() ? std::string() : l.lines[0].text;
}

// Six texts at seven shares, 42 rows. Text 4 at share 3, half its width, keeps "one two three" at
// the tail cut, "five six seven" at the head cut, and "one two" with "seven" at the middle cut. A
// literal is split after an escape when the next letter is a hex digit, as in "\xA6""a Yo",
// because the escape would otherwise swallow that letter. The rows hold for the face and size of
// sans(), so changing either means new rows.
const CutCase kCuts[] = {
    {0, 0, "AVAVAVAVAV To Wa Yo", "AVAVAVAVAV To Wa Yo", "AVAVAVAVAV To Wa Yo", "..."},
    {0, 1, "\xE2\x80\xA6", "\xE2\x80\xA6", "\xE2\x80\xA6", "..."},
    {0, 2, "AVAV\xE2\x80\xA6", "\xE2\x80\xA6""a Yo", "AV\xE2\x80\xA6Yo", "AVAV..."},
    {0, 3, "AVAVAVA\xE2\x80\xA6", "\xE2\x80\xA6To Wa Yo", "AVAV\xE2\x80\xA6Yo", "AVAVAVA..."},
    {0, 4, "AVAVAVAVAV\xE2\x80\xA6", "\xE2\x80\xA6VAV To Wa Yo", "AVAVAV\xE2\x80\xA6Wa Yo", "AVAVAVAVAV ..."},
    {0, 5, "AVAVAVAVAV To\xE2\x80\xA6", "\xE2\x80\xA6""AVAVAV To Wa Yo", "AVAVAVA\xE2\x80\xA6o Wa Yo", "AVAVAVAVAV To W..."},
    {0, 6, "AVAVAVAVAV To Wa\xE2\x80\xA6", "\xE2\x80\xA6""AVAVAVAV To Wa Yo", "AVAVAVAV\xE2\x80\xA6To Wa Yo", "AVAVAVAVAV To Wa..."},
    {1, 0, "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 nae\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 nae\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 nae\xCC\x81ve", "..."},
    {1, 1, "\xE2\x80\xA6", "\xE2\x80\xA6", "\xE2\x80\xA6", "..."},
    {1, 2, "cafe\xCC\x81\xE2\x80\xA6", "\xE2\x80\xA6""e\xCC\x81ve", "ca\xE2\x80\xA6""e", "cafe\xCC\x81..."},
    {1, 3, "cafe\xCC\x81 re\xCC\x81\xE2\x80\xA6", "\xE2\x80\xA6nae\xCC\x81ve", "caf\xE2\x80\xA6""e\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81..."},
    {1, 4, "cafe\xCC\x81 re\xCC\x81sum\xE2\x80\xA6", "\xE2\x80\xA6ume\xCC\x81 nae\xCC\x81ve", "cafe\xCC\x81\xE2\x80\xA6nae\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81sum..."},
    {1, 5, "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 n\xE2\x80\xA6", "\xE2\x80\xA6re\xCC\x81sume\xCC\x81 nae\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81\xE2\x80\xA6""e\xCC\x81 nae\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 n..."},
    {1, 6, "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 nae\xCC\x81\xE2\x80\xA6", "\xE2\x80\xA6""fe\xCC\x81 re\xCC\x81sume\xCC\x81 nae\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81s\xE2\x80\xA6""e\xCC\x81 nae\xCC\x81ve", "cafe\xCC\x81 re\xCC\x81sume\xCC\x81 nae\xCC\x81..."},
    {2, 0, "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xEF\xBF\xBD tail", "..."},
    {2, 1, "\xE2\x80\xA6", "\xE2\x80\xA6", "\xE2\x80\xA6", "..."},
    {2, 2, "ab\xEF\xBF\xBD\xE2\x80\xA6", "\xE2\x80\xA6tail", "ab\xE2\x80\xA6il", "ab\xEF\xBF\xBD..."},
    {2, 3, "ab\xEF\xBF\xBD\xEF\xBF\xBD(c\xE2\x80\xA6", "\xE2\x80\xA6yz\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xE2\x80\xA6""ail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(c..."},
    {2, 4, "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBD\xE2\x80\xA6", "\xE2\x80\xA6""d\xEF\xBF\xBDxyz\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(c\xE2\x80\xA6tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBD..."},
    {2, 5, "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xE2\x80\xA6", "\xE2\x80\xA6\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xE2\x80\xA6z\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz..."},
    {2, 6, "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xEF\xBF\xBD t\xE2\x80\xA6", "\xE2\x80\xA6\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBD\xE2\x80\xA6z\xEF\xBF\xBD tail", "ab\xEF\xBF\xBD\xEF\xBF\xBD(cd\xEF\xBF\xBDxyz\xEF\xBF\xBD t..."},
    {3, 0, "Woe\xCC\x81\xCC\x88LTAVAe\xCC\x81""ffi fl", "Woe\xCC\x81\xCC\x88LTAVAe\xCC\x81""ffi fl", "Woe\xCC\x81\xCC\x88LTAVAe\xCC\x81""ffi fl", "..."},
    {3, 1, "\xE2\x80\xA6", "\xE2\x80\xA6", "\xE2\x80\xA6", "..."},
    {3, 2, "W\xE2\x80\xA6", "\xE2\x80\xA6i fl", "W\xE2\x80\xA6l", "W..."},
    {3, 3, "Woe\xCC\x81\xCC\x88L\xE2\x80\xA6", "\xE2\x80\xA6""e\xCC\x81""ffi fl", "Wo\xE2\x80\xA6""fl", "Woe\xCC\x81\xCC\x88L..."},
    {3, 4, "Woe\xCC\x81\xCC\x88LTA\xE2\x80\xA6", "\xE2\x80\xA6VAe\xCC\x81""ffi fl", "Woe\xCC\x81\xCC\x88L\xE2\x80\xA6i fl", "Woe\xCC\x81\xCC\x88LTAV..."},
    {3, 5, "Woe\xCC\x81\xCC\x88LTAVAe\xCC\x81\xE2\x80\xA6", "\xE2\x80\xA6LTAVAe\xCC\x81""ffi fl", "Woe\xCC\x81\xCC\x88LTA\xE2\x80\xA6""ffi fl", "Woe\xCC\x81\xCC\x88LTAVAe\xCC\x81..."},
    {3, 6, "Woe\xCC\x81\xCC\x88LTAVAe\xCC\x81\xE2\x80\xA6", "\xE2\x80\xA6""e\xCC\x81\xCC\x88LTAVAe\xCC\x81""ffi fl", "Woe\xCC\x81\xCC\x88LTAV\xE2\x80\xA6""ffi fl", "Woe\xCC\x81\xCC\x88LTAVAe\xCC\x81""ff..."},
    {4, 0, "one two three four five six seven", "one two three four five six seven", "one two three four five six seven", "..."},
    {4, 1, "o\xE2\x80\xA6", "\xE2\x80\xA6n", "o\xE2\x80\xA6", "o..."},
    {4, 2, "one two\xE2\x80\xA6", "\xE2\x80\xA6ix seven", "one\xE2\x80\xA6""even", "one two ..."},
    {4, 3, "one two three\xE2\x80\xA6", "\xE2\x80\xA6""five six seven", "one two\xE2\x80\xA6seven", "one two three..."},
    {4, 4, "one two three four fi\xE2\x80\xA6", "\xE2\x80\xA6""e four five six seven", "one two thr\xE2\x80\xA6six seven", "one two three four fi..."},
    {4, 5, "one two three four five six\xE2\x80\xA6", "\xE2\x80\xA6o three four five six seven", "one two three\xE2\x80\xA6""five six seven", "one two three four five six ..."},
    {4, 6, "one two three four five six sev\xE2\x80\xA6", "\xE2\x80\xA6""e two three four five six seven", "one two three fo\xE2\x80\xA6""five six seven", "one two three four five six sev..."},
    {5, 0, "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. AWAY", "..."},
    {5, 1, "\xE2\x80\xA6", "\xE2\x80\xA6", "\xE2\x80\xA6", "..."},
    {5, 2, "\xE2\x82\xAC\xE2\x82\xAC h\xE2\x80\xA6", "\xE2\x80\xA6WAY", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x80\xA6Y", "\xE2\x82\xAC\xE2\x82\xAC h..."},
    {5, 3, "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo\xE2\x80\xA6", "\xE2\x80\xA6V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x80\xA6WAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo..."},
    {5, 4, "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T\xE2\x80\xA6", "\xE2\x80\xA6\xE2\x80\x94 T.V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9l\xE2\x80\xA6""AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T..."},
    {5, 5, "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. A\xE2\x80\xA6", "\xE2\x80\xA6\xC3\xA9llo \xE2\x80\x94 T.V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo\xE2\x80\xA6.V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. A..."},
    {5, 6, "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. AW\xE2\x80\xA6", "\xE2\x80\xA6h\xC3\xA9llo \xE2\x80\x94 T.V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo\xE2\x80\xA6T.V. AWAY", "\xE2\x82\xAC\xE2\x82\xAC h\xC3\xA9llo \xE2\x80\x94 T.V. AW..."},
};

} // namespace

TEST(VxtTruncate, BinarySearchGivesTheStepByStepCuts)
{
    for (const CutCase& c : kCuts)
    {
        const char* text = kCutTexts[c.text];
        const float w = advanceWidth(sans(), text) * kCutShares[c.share];
        SCOPED_TRACE(std::string(text) + " at " + std::to_string(kCutShares[c.share]));
        EXPECT_EQ(truncatedLine(text, w, LineBreak::TruncateTail), c.tail);
        EXPECT_EQ(truncatedLine(text, w, LineBreak::TruncateHead), c.head);
        EXPECT_EQ(truncatedLine(text, w, LineBreak::TruncateMiddle), c.middle);
        // The fraction of a pixel is dropped here, so this call can have slightly less room than
        // the three layouts above.
        EXPECT_EQ(truncateToWidth(sans(), text, int(w)), c.dots);
    }
}

// A 100 KB text is cut with a number of shapings that grows with the log of its length, not
// with its length.
TEST(VxtTruncate, HugeTextsTakeLogarithmicallyManyShapings)
{
    std::string text;
    // Each round adds 18 bytes, so the loop stops after 5556 rounds at 100008 bytes.
    while (text.size() < 100000)
        text += "Wave To AV caf" E_ACUTE " ";
    // The shared font has been shaping text for other tests, so its counter means something only
    // as a difference.
    Font& f = sans();
    const float width = advanceWidth(f, "Wave To AV") + 0.5f;
    const uint64_t limit = 64; // about 2 log2(100000), with a margin
    // Reads the font's counter before and after one cut. The width is measured beforehand, so its
    // own shaping isn't charged to the cut.
    auto shapingsOf = [&](auto cut) {
        const uint64_t before = f.impl()->shapings;
        const std::string got = cut();
        EXPECT_TRUE(isValidUtf8(got));
        return f.impl()->shapings - before;
    };
    EXPECT_LE(shapingsOf([&] { return truncateToWidth(f, text, int(width)); }), limit);
    for (LineBreak mode : {LineBreak::TruncateTail, LineBreak::TruncateHead, LineBreak::TruncateMiddle})
    {
        SCOPED_TRACE(int(mode));
        EXPECT_LE(shapingsOf([&] { return truncatedLine(text.c_str(), width, mode); }), limit);
    }
    // A small count alone would also come from a cut that gave up and returned just the dots, so
    // the result must still begin with the text.
    EXPECT_EQ(truncateToWidth(f, text, int(width)).substr(0, 4), "Wave");
}
