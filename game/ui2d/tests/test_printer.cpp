/*
 * Checks text output from the font block up to the text object: which blocks are accepted, how the
 * printer cuts text into runs, and how a text object holds and draws its text. Blocks come from
 * FontBlock with chosen advances, so expected widths can be worked out by hand. A recording font
 * stands between the printer and the real Font, noting each run's text and start before passing it
 * on. The same font counts uses, which shows who holds it and for how long. Fonts keep pointers
 * into their block, so each block is declared before the font that reads it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/GameLog.h"
#include "game/ui2d/Printer.h"
#include "game/ui2d/TextObject.h"

#include <cstring>
#include "game/ui2d/tests/support_font.h"

using namespace Vyx::Game;
using Vyx::Game::Test::FontBlock;
using Vyx::Game::Test::asciiAdvances;

namespace {

// Records every run the printer hands over.
class RecordingFont : public Font
{
public:
    // The text is copied, so a run can be compared after the printed string is gone.
    struct Run
    {
        std::string text;
        Position at;
        int direction;
    };
    // The number is what font code 1 looks up; most tests leave it at 0.
    RecordingFont(const FontBlock& b, int number = 0)
        : Font(b.data.data(), b.data.size(), b.palette.data(), 0, 0, number)
    {
    }
    void printRange(const char* first, const char* end, Position& cursor, int direction) override
    {
        // Recorded before the base call, because the cursor is a reference that printing may move;
        // taken afterwards, it might no longer be the run's start.
        runs.push_back({std::string(first, end), cursor, direction});
        Font::printRange(first, end, cursor, direction);
    }
    // The base is not called, so these only count: uses is the balance of starts and ends, while
    // starts never goes down.
    void startUse() override { ++uses, ++starts; }
    void endUse() override { --uses; }
    std::vector<Run> runs;
    int uses = 0, starts = 0;
};

struct Errors
{
    // The sink holds this object's address, so the destructor must take it out again; otherwise a
    // later log line would write to a dead vector.
    Errors() { setGameLogSink([this](const std::string& l) { lines.push_back(l); }); }
    ~Errors() { setGameLogSink({}); }
    std::vector<std::string> lines;
};

} // namespace

TEST(FontData, TheBlockIsCheckedAgainstItsHeader)
{
    // Blocks are sized at 32 bytes a tile: 16 by 8 needs 64, and 8 by 16 given 32 is refused.
    // FontBlock writes 512 bytes a glyph as 0 because the size field is one byte.
    struct Case
    {
        const char* name;
        uint32_t shapeBits;
        int bytesPerGlyph;
        int badIndex;  // a character given a glyph index past the count (-1 none)
        int cut;       // bytes cut off the end
        bool ok;
        const char* says;
    } cases[] = {
        {"8 by 8", 0, 32, -1, 0, true, ""},
        {"32 by 32, 0 meaning 512", 2u << 30, 512, -1, 0, true, ""},
        {"16 by 8", 1u << 14, 64, -1, 0, true, ""},
        {"8 by 16 given one tile", 2u << 14, 32, -1, 0, false, "needs 64"},
        {"shape class 3", 3u << 14, 32, -1, 0, false, "shape class 3"},
        {"glyph index past the count", 0, 32, 'A', 0, false, "glyph 200"},
        {"tiles cut short", 0, 32, -1, 1, false, "cannot hold"},
    };
    for (const Case& c : cases)
    {
        FontBlock b({{'-', 6}, {'A', 7}, {'B', 8}}, 8, c.shapeBits, c.bytesPerGlyph);
        // The block has three glyphs, numbered 0 to 2, so 200 lies past the count.
        if (c.badIndex >= 0)
            b.data[FontDataLayout::kGlyphIndexOffset + c.badIndex] = 200;
        b.data.resize(b.data.size() - size_t(c.cut));
        std::string error;
        EXPECT_EQ(checkFontData(b.data.data(), b.data.size(), &error), c.ok) << c.name;
        // An empty text is found in any string, so for the good cases this line passes whatever
        // the error holds; the result above is their real check.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(checkFontData(nullptr, 0, &error));
    // The temporary block lives until the end of the full expression, so its pointer stays valid
    // during the check.
    EXPECT_FALSE(checkFontData(FontBlock({}).data.data(), 519, &error));
    EXPECT_NE(error.find("header"), std::string::npos);
}

TEST(FontData, AFontOverBadDataHasNoGlyphsAndIsNotEntered)
{
    FontBlock b({{'-', 6}, {'A', 7}});
    // Only glyphs 0 and 1 exist.
    b.data[FontDataLayout::kGlyphIndexOffset + 'A'] = 9;
    Errors errors;
    Font f(b.data.data(), b.data.size(), b.palette.data(), 0, 0, 77);
    EXPECT_FALSE(f.isValid());
    EXPECT_EQ(f.advance('A'), 0);
    EXPECT_EQ(f.glyph('A'), -1);
    EXPECT_EQ(Font::globalFont(77), nullptr);
    // Stops the test here if nothing was logged, since the next line reads the first entry.
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find("character 65 glyph 9"), std::string::npos) << errors.lines[0];
}

TEST(FontData, AMissingGlyphIsTheDash)
{
    FontBlock b({{'-', 6}, {'A', 7}}, 9);
    Font f(b.data.data(), b.data.size(), b.palette.data(), 0, 0, 5);
    EXPECT_EQ(Font::globalFont(5), &f);
    EXPECT_EQ(f.getLineHeight(), 9);
    EXPECT_EQ(f.advance('A'), 7);
    EXPECT_EQ(f.glyph('A'), 1);
    // FontBlock leaves index 0 and advance 0 for characters it is not given, so the advance of 6
    // is what proves the dash was used; glyph 0 alone would not.
    EXPECT_EQ(f.advance('Z'), 6);
    EXPECT_EQ(f.glyph('Z'), 0);
    // A line height given to the constructor wins over the block's 9; the font above passed 0 and
    // took the block's.
    Font over(b.data.data(), b.data.size(), b.palette.data(), 20);
    EXPECT_EQ(over.getLineHeight(), 20);
    FontBlock noDash({{'A', 7}});
    Font bare(noDash.data.data(), noDash.data.size(), noDash.palette.data());
    EXPECT_EQ(bare.advance('Z'), 0);
    EXPECT_EQ(bare.glyph('Z'), -1);
}

TEST(Printer, Defaults)
{
    Printer p;
    EXPECT_EQ(p.rect(), (ScreenRect{0, 0, 320, 480}));
    EXPECT_EQ(p.cursor(), Position(0, 0));
    EXPECT_EQ(p.font(), nullptr);
    EXPECT_EQ(p.alignment(), Printer::kLeft);
    EXPECT_EQ(p.direction(), Printer::kHorizontal);
    EXPECT_FALSE(p.noWrap());
    // Setting the rectangle also moves the cursor to its top left corner.
    p.setRect({5, 6, 10, 10});
    EXPECT_EQ(p.cursor(), Position(5, 6));
}

// Lines as the printer hands them to the font: text and start.
struct LayoutCase
{
    const char* name;
    const char* text;
    ScreenRect rect;
    bool noWrap;
    std::vector<std::pair<std::string, Position>> runs;
};

// A line must stay narrower than its room: AB CD is 50 wide, fits in 60 and breaks in 50. Right
// alignment starts at 10 + 100 - 40 = 70, centring at 10 + (100 - 40) / 2 = 40. A vertical line is
// limited by the rectangle's height and starts one line height left of its x, 100 - 8 = 92, the
// next at 84. A new page starts one rectangle height down, 4 + 50 = 54. Literals are split after a
// code because a hex escape would swallow a following letter from A to F.
TEST(Printer, LinesBreakAlignAndFollowTheCodes)
{
    // Every character 10 pixels wide, lines 8 high.
    const LayoutCase cases[] = {
        {"fits", "AB CD", {0, 0, 60, 50}, false, {{"AB CD", {0, 0}}}},
        {"breaks at the space", "AB CD", {0, 0, 45, 50}, false, {{"AB", {0, 0}}, {"CD", {0, 8}}}},
        {"width reaching the room breaks", "AB CD", {0, 0, 50, 50}, false, {{"AB", {0, 0}}, {"CD", {0, 8}}}},
        {"a mark stays with its word", "CD AB !", {0, 0, 55, 50}, false, {{"CD", {0, 0}}, {"AB !", {0, 8}}}},
        {"no break before ?", "AB CD ?", {0, 0, 65, 50}, false, {{"AB", {0, 0}}, {"CD ?", {0, 8}}}},
        {"a long word breaks inside it", "ABCDE", {0, 0, 30, 50}, false, {{"AB", {0, 0}}, {"CD", {0, 8}}, {"E", {0, 16}}}},
        {"no-wrap runs past", "ABCDE", {0, 0, 30, 50}, true, {{"ABCDE", {0, 0}}}},
        {"right", "\x05" "ABCD", {10, 0, 100, 50}, false, {{"ABCD", {70, 0}}}},
        {"centred", "\x04" "ABCD", {10, 0, 100, 50}, false, {{"ABCD", {40, 0}}}},
        {"alignment at the line's end", "AB\x05", {0, 0, 100, 50}, false, {{"AB", {80, 0}}}},
        {"new line", "AB\nC", {3, 4, 100, 50}, false, {{"AB", {3, 4}}, {"C", {3, 12}}}},
        {"new page", "AB\x0c" "C", {3, 4, 100, 50}, false, {{"AB", {3, 4}}, {"C", {3, 54}}}},
        {"code 8 is a character", "A\x08", {0, 0, 100, 50}, false, {{"A\x08", {0, 0}}}},
        {"vertical left", "\x09" "AB", {100, 20, 100, 300}, false, {{"AB", {92, 20}}}},
        {"vertical lines move left", "\x09" "ABCD", {100, 20, 100, 30}, false, {{"AB", {92, 20}}, {"CD", {84, 20}}}},
        {"indent", "AB\x06" "CD", {0, 0, 100, 50}, false, {{"AB", {0, 0}}, {"CD", {20, 0}}}},
    };
    FontBlock b(asciiAdvances(10), 8);
    for (const LayoutCase& c : cases)
    {
        // A fresh font and printer for each case, so an alignment or direction set by a code
        // cannot leak into the next one.
        RecordingFont f(b);
        Printer p;
        p.setRect(c.rect);
        p.setFont(&f);
        p.setNoWrap(c.noWrap);
        p.print(c.text);
        // The counts must agree before the loop indexes both lists.
        ASSERT_EQ(f.runs.size(), c.runs.size()) << c.name;
        for (size_t i = 0; i < c.runs.size(); ++i)
        {
            EXPECT_EQ(f.runs[i].text, c.runs[i].first) << c.name << " run " << i;
            EXPECT_EQ(f.runs[i].at, c.runs[i].second) << c.name << " run " << i;
        }
        EXPECT_EQ(f.starts, 1) << c.name << ": a font printed with takes one lasting use";
    }
}

TEST(Printer, FontCodesKeepAFontWhereTheyNameNone)
{
    // In the text below, \x2b is 43 and \x2a is 42, the number given to the second font. Only E
    // falls between the switch to 42 and the code 2 that returns to the first font.
    FontBlock narrow(asciiAdvances(5), 8), wide(asciiAdvances(12), 16);
    RecordingFont a(narrow), other(wide, 42);
    Printer p;
    p.setFont(&a);
    // Font 43 was never entered and there is no previous font after the first code 2: both keep
    // the current one (before, the next glyph went to no font at all).
    p.print("A\x01\x2b" "B\x02" "C\x02" "D\x01\x2a" "E\x02" "F");
    EXPECT_EQ(p.font(), &a);
    std::string onA, onOther;
    for (const auto& r : a.runs)
        onA += r.text;
    for (const auto& r : other.runs)
        onOther += r.text;
    EXPECT_EQ(onA, "ABCDF");
    EXPECT_EQ(onOther, "E");
    Printer q;
    q.setFont(&a);
    q.print("A\x01"); // a code 1 at the very end takes no argument past the text
    EXPECT_EQ(q.font(), &a);
}

TEST(Printer, FitAndCount)
{
    FontBlock b(asciiAdvances(10), 8);
    Font f(b.data.data(), b.data.size(), b.palette.data());
    Printer p;
    p.setFont(&f);
    p.setRect({0, 0, 45, 20});
    const char* text = "AB CD EF GH";
    // Lines end at 8, 16 and 24, and 24 passes the height of 20. The result points at the E of EF:
    // the space at the break is skipped.
    EXPECT_EQ(p.fitText(text), text + 6) << "two lines of 8 fit in 20, the third reaches the bottom";
    EXPECT_EQ(p.cursor(), Position(0, 0)) << "fitting leaves the printer as it was";
    EXPECT_EQ(p.fitText("AB"), std::string_view("AB").end());
    // The width argument replaces the rectangle's own: each pair gets its line at 45, and all 110
    // pixels fit in one at 1000.
    EXPECT_EQ(p.countLines(text, 45), 4);
    EXPECT_EQ(p.countLines(text, 1000), 1);
    EXPECT_EQ(p.countLines("", 10), 1);
    // A newline at the end opens one more, empty line.
    EXPECT_EQ(p.countLines("A\nB\n", 100), 3);
    EXPECT_EQ(p.rect(), (ScreenRect{0, 0, 45, 20}));
}

TEST(Printer, WithoutAFontNothingIsDrawnAndNothingHangs)
{
    Printer p;
    p.setRect({0, 0, 0, 0});
    p.print("A long text \x01\x05 with codes \x02\x09\x0b\x0d\x06\x07 and breaks\n\x0c");
    // With no room at all, a line still takes one character, which is what lets the loop end.
    EXPECT_EQ(p.countLines("ABC", 0), 3);
}

TEST(TextObject, TextWidthsUsesAndDrawing)
{
    FontBlock b(asciiAdvances(10), 8);
    RecordingFont f(b);
    {
        // The text is cut to 255 characters, so the width is 255 * 10. The prefix is kept apart
        // and counts in neither.
        TextObject t(std::string(300, 'A').c_str(), {5, 6}, &f, "\x05");
        EXPECT_EQ(f.uses, 1);
        EXPECT_EQ(std::strlen(t.getText()), 255u);
        EXPECT_EQ(t.getTextWidth(), 2550);
        EXPECT_EQ(t.getLineHeight(), 8);
        EXPECT_EQ(t.getRect(), (ScreenRect{5, 6, 320, 480}));
        t.setText("AB");
        t.setRect({10, 0, 100, 50});
        t.draw();
        ASSERT_EQ(f.runs.size(), 1u);
        EXPECT_EQ(f.runs[0].text, "AB");
        EXPECT_EQ(f.runs[0].at, Position(90, 0)) << "the prefix's code right-aligns the text";
        // The right edge is at -200 + 100 = -100, left of the screen.
        t.setRect({-200, 0, 100, 50});
        t.draw();
        EXPECT_EQ(f.runs.size(), 1u) << "off the screen nothing is printed";
        // The size does not survive the shifts: after both, the rectangle is 480 by 320 instead of
        // 100 by 50.
        t.shiftX(30);
        EXPECT_EQ(t.getRect().x, -170);
        EXPECT_EQ(t.getRect().width, 480);
        t.shiftY(10);
        EXPECT_EQ(t.getRect().height, 320);
        EXPECT_EQ(t.measureHeight(15), 16) << "AB in 15 pixels takes two lines";
        t.setAutoSize(true);
        t.setRect({0, 0, 100, 15});
        t.setText("AB");
        EXPECT_EQ(t.getRect().width, -16);
    }
    EXPECT_EQ(f.uses, 1) << "the printer's lasting use stays, the object's use ended";
}

TEST(TextObject, SetTextTakesPartOfItsOwnText)
{
    FontBlock b(asciiAdvances(10), 8);
    Font f(b.data.data(), b.data.size(), b.palette.data());
    TextObject t("SCORE 1200", {0, 0}, &f);
    // The source lies inside the object's own buffer, so setText has to cope with overlapping
    // memory and must not clear the old text before reading it.
    t.setText(t.getText() + 6);
    EXPECT_STREQ(t.getText(), "1200");
    EXPECT_EQ(t.getTextWidth(), 40);
    t.setText(t.getText());
    EXPECT_STREQ(t.getText(), "1200");
    const std::string full(255, 'B');
    t.setText(full.c_str());
    // The longest overlap: 254 characters move down by one place in a full buffer.
    t.setText(t.getText() + 1);
    EXPECT_EQ(std::string(t.getText()), std::string(254, 'B'));
}
