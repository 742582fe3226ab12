/*
 * Checks how a statistics value becomes text, how a cell draws it, and how the table screen hands
 * its rows to cells. The first test calls valueText alone; the cell tests go through setValues and
 * then record the drawn images and texts; the last one opens a small screen whose rows are set in
 * viewDidLoad. The cell tests share one cell per test, so each draw also shows that nothing stays
 * from the values before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "interface/kit/control/TableView.h"
#include "interface/profile/tests/support_stats_world.h"

namespace Vyx::Profile {
namespace {

using Test::DrawnRow;
using N = StatsNumber;

// Handed to DrawnRow::of with the cell; the expected images below are written with these names.
const std::vector<std::string> kRowImages = {"CareerStats_StatList_BG.png", "Star_Fill.png", "Star_Empty.png",
                                             "Star_Fill_Perfect_Small.png"};

// Builds the values of one row with defaults for what a test does not care about. The order
// differs from the StatsCellInfo constructor, which takes the caption first and the second
// argument last.
StatsRowValues row(int32_t type, N arg1, N arg2 = {}, const char* title = "Plays", bool small = false)
{
    StatsRowValues v;
    v.title = title;
    v.arg1 = arg1;
    v.arg2 = arg2;
    v.type = type;
    v.useSmallFont = small;
    return v;
}

// Each kind's text; the star rank and kinds outside 0 to 5 have none.
TEST(StatsRows, EachKindOfValueHasItsText)
{
    // The edges matter here. 9000000000 does not fit in 32 bits; 3.46 rounds up to 3.5; 3599999
    // seconds is 999 * 3600 + 59 * 60 + 59, the last duration that is computed, and longer ones
    // keep that text. Percentages are already scaled, so 50 means 50%, and they may pass 100.
    struct Case
    {
        int32_t type;
        N arg1, arg2;
        const char* expected; // null: no text
    } cases[] = {
        {kStatsNumber, N::integer(42), {}, "42"},
        {kStatsNumber, N::integer(0), {}, "0"},
        {kStatsNumber, N::integer(-7), {}, "-7"},
        {kStatsNumber, N::integer(9000000000), {}, "9000000000"},
        // A whole float prints without a fraction.
        {kStatsNumber, N::real(3.0f), {}, "3"},
        {kStatsNumber, N::real(2.5f), {}, "2.5"},
        {kStatsOneDecimal, N::real(3.46f), {}, "3.5"},
        {kStatsOneDecimal, N::real(0.0f), {}, "0.0"},
        {kStatsOneDecimal, N::integer(4), {}, "4.0"},
        {kStatsDuration, N::integer(0), {}, "0h 0m 0s"},
        {kStatsDuration, N::integer(3661), {}, "1h 1m 1s"},
        {kStatsDuration, N::integer(3599999), {}, "999h 59m 59s"}, // computed
        {kStatsDuration, N::integer(3600000), {}, "999h 59m 59s"}, // fixed from 1000 hours
        {kStatsDuration, N::integer(3600001), {}, "999h 59m 59s"},
        {kStatsDuration, N::integer(8640000000), {}, "999h 59m 59s"},
        {kStatsPercentage, N::real(0.0f), {}, "0.00%"},
        {kStatsPercentage, N::real(50.0f), {}, "50.00%"},
        {kStatsPercentage, N::real(133.333f), {}, "133.33%"},
        {kStatsFraction, N::integer(3), N::integer(7), "3/7"},
        {kStatsFraction, N::integer(0), N::integer(12), "0/12"},
        {kStatsStarRank, N::integer(3), {}, nullptr},
        {6, N::integer(3), {}, nullptr},
        {9, N::integer(3), {}, nullptr},
        {-1, N::integer(3), {}, nullptr},
    };
    for (const Case& c : cases)
    {
        const std::optional<std::string> text = StatsDetailsCell::valueText(c.type, c.arg1, c.arg2);
        // The message reads *text only when the check fails, which is when there is a text, so the
        // empty optional is not dereferenced.
        if (c.expected)
            EXPECT_EQ(text.value_or("(none)"), c.expected) << "type " << c.type << " " << c.arg1.description();
        else
            EXPECT_FALSE(text) << "type " << c.type << " drew " << *text;
    }
}

struct StatsCell : ::testing::Test
{
    Profile::Test::StatsWorld world;
    StatsDetailsCell cell;

    DrawnRow draw(const StatsRowValues& values)
    {
        // The same cell takes new values again and again, so setValues has to replace the caption,
        // kind and font size of the last draw.
        cell.setValues(values);
        return DrawnRow::of(cell, kRowImages);
    }
    // Measures with the current renderer, so the expected position of a right-aligned value
    // follows the real text width and no pixel counts are written down.
    static float width(const std::string& text, const Kit::Font& font)
    {
        return Kit::TextRenderer::current().measure(text, Kit::TextStyle{font}, 0).width;
    }
};

TEST_F(StatsCell, ANewCellHasTheLargeCaption)
{
    EXPECT_FALSE(cell.useSmallFont);
    EXPECT_EQ(cell.reuseIdentifier(), "Cell");
    EXPECT_EQ(StatsDetailsCell::captionFont().size, 15);
    EXPECT_EQ(StatsDetailsCell::smallCaptionFont().size, 12);
    EXPECT_EQ(StatsDetailsCell::valueFont().size, 15);
}

// Background at (0, 0), the caption white at (8, 13) or small at (8, 16), the value orange
// ending at x 294, 13 down.
TEST_F(StatsCell, TextKindsEndAt294)
{
    struct Case
    {
        StatsRowValues values;
        const char* text;
    } cases[] = {
        {row(kStatsNumber, N::integer(1234)), "1234"},
        {row(kStatsOneDecimal, N::real(4.5f), {}, "Average", true), "4.5"},
        {row(kStatsDuration, N::integer(90061)), "25h 1m 1s"},
        {row(kStatsPercentage, N::real(99.5f)), "99.50%"},
        {row(kStatsFraction, N::integer(2), N::integer(9)), "2/9"},
    };
    for (const Case& c : cases)
    {
        // The counts are asserted before images[0] and texts[1] are read, so a cell that draws too
        // little ends the test there and not in an index out of range.
        const DrawnRow drawn = draw(c.values);
        ASSERT_EQ(drawn.images.size(), 1u) << c.text;
        EXPECT_EQ(drawn.images[0], (DrawnRow::Image{"CareerStats_StatList_BG.png", {0, 0}}));
        ASSERT_EQ(drawn.texts.size(), 2u) << c.text;
        const auto& caption = drawn.texts[0];
        EXPECT_EQ(caption.text, c.values.title);
        EXPECT_EQ(caption.style.colour, Kit::Colour::white());
        const bool small = c.values.useSmallFont;
        EXPECT_EQ(caption.style.font, small ? StatsDetailsCell::smallCaptionFont() : StatsDetailsCell::captionFont());
        // The small caption starts 3 lower than the large one, while the value stays at 13 for
        // both.
        EXPECT_EQ(caption.rect.origin, (Kit::Point{8, small ? 16.0f : 13.0f}));
        const auto& value = drawn.texts[1];
        EXPECT_EQ(value.text, c.text);
        EXPECT_EQ(value.style.colour, StatsDetailsCell::valueColour());
        EXPECT_EQ(value.style.font, StatsDetailsCell::valueFont());
        // The value is right-aligned: its left edge is 294 minus its own width. The float
        // comparison allows for rounding in that sum.
        EXPECT_FLOAT_EQ(value.rect.origin.x + width(c.text, StatsDetailsCell::valueFont()), 294) << c.text;
        EXPECT_EQ(value.rect.origin.y, 13);
    }
}

// Stars 0, 5 and 6: five empty, five filled, five perfect (5 up and 5 left of the normal ones).
TEST_F(StatsCell, StarRanksDrawFiveStars)
{
    // The widths come from the images, so the star positions follow the artwork if it changes
    // size.
    const float e = Shell::imageNamed("Star_Empty.png")->size().width;
    const float f = Shell::imageNamed("Star_Fill.png")->size().width;
    struct Case
    {
        int64_t rank;
        std::vector<DrawnRow::Image> stars;
    } cases[] = {
        {0, {}},
        {2, {}},
        {5, {}},
        {6, {}},
        {7, {}}, // not perfect: five filled
    };
    // Star i is placed by the width of its own kind. With rank 2, stars 0 and 1 are filled at 194
    // and 194 + f + 2, and star 2 is empty at 194 + 2 * (e + 2). Perfect stars step by the empty
    // star's width. The test for 6 comes first, since 6 would also pass i < c.rank and count as
    // filled.
    for (Case& c : cases)
        for (int32_t i = 0; i < 5; ++i)
        {
            if (c.rank == 6)
                c.stars.push_back({"Star_Fill_Perfect_Small.png", {189 + float(i) * (e + 2), 8}});
            else if (i < c.rank)
                c.stars.push_back({"Star_Fill.png", {194 + float(i) * (f + 2), 13}});
            else
                c.stars.push_back({"Star_Empty.png", {194 + float(i) * (e + 2), 13}});
        }
    for (const Case& c : cases)
    {
        const DrawnRow drawn = draw(row(kStatsStarRank, N::integer(c.rank)));
        ASSERT_FALSE(drawn.images.empty());
        // The first image is the background, so the comparison starts at the second; the check
        // above makes sure there is one to skip.
        EXPECT_EQ(std::vector<DrawnRow::Image>(drawn.images.begin() + 1, drawn.images.end()), c.stars) << c.rank;
        EXPECT_EQ(drawn.texts.size(), 1u) << "the caption only";
    }
}

// A kind outside 0 to 5 (type 9) draws the background and the caption only; no caption, none.
TEST_F(StatsCell, AnUnknownKindDrawsTheBackgroundAndCaptionOnly)
{
    DrawnRow drawn = draw(row(9, N::integer(123)));
    EXPECT_EQ(drawn.images, (std::vector<DrawnRow::Image>{{"CareerStats_StatList_BG.png", {0, 0}}}));
    ASSERT_EQ(drawn.texts.size(), 1u);
    EXPECT_EQ(drawn.texts[0].text, "Plays");
    // An empty caption draws no text at all, so the value becomes the first text and the "Plays"
    // of the draw before must be gone.
    drawn = draw(row(kStatsNumber, N::integer(5), {}, ""));
    ASSERT_EQ(drawn.texts.size(), 1u);
    EXPECT_EQ(drawn.texts[0].text, "5");
}

// A screen of the pattern over three rows.
class ThreeRows : public StatsTableViewController
{
public:
    void viewDidLoad() override
    {
        StatsTableViewController::viewDidLoad();
        // Arguments are caption, value, kind, small font and second value. Only "Two" asks for the
        // small font, and only "Three" has a second value, the 4 of "3/4".
        setRows({std::make_shared<StatsCellInfo>("One", N::integer(1), kStatsNumber),
                 std::make_shared<StatsCellInfo>("Two", N::real(2.5f), kStatsOneDecimal, true),
                 std::make_shared<StatsCellInfo>("Three", N::integer(3), kStatsFraction, false, N::integer(4))});
    }
};

TEST_F(StatsCell, TheTablePatternShowsTheRowsInOneSectionOfRows49High)
{
    auto screen = world.show(std::make_shared<ThreeRows>(), "GeneralStats");
    ASSERT_NE(screen->tableView(), nullptr);
    EXPECT_EQ(screen->rowHeight(), 49);
    EXPECT_EQ(screen->numberOfSections(), 1);
    EXPECT_EQ(screen->numberOfRows(0), 3);
    EXPECT_EQ(screen->titleForHeader(0), "");
    EXPECT_TRUE(screen->sectionIndexTitles().empty());
    EXPECT_EQ(screen->heightForHeader(0), 0);
    const char* titles[] = {"One", "Two", "Three"};
    const char* values[] = {"1", "2.5", "3/4"};
    std::shared_ptr<Kit::TableViewCell> first;
    for (int32_t r = 0; r < 3; ++r)
    {
        // Asks the screen for each cell as the table would, then reads the values the cell was
        // given; nothing is drawn.
        std::shared_ptr<Kit::TableViewCell> made = screen->cellForRow(*screen->tableView(), {0, r});
        auto* cell = dynamic_cast<StatsDetailsCell*>(made.get());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "Cell");
        EXPECT_EQ(cell->title, titles[r]);
        EXPECT_EQ(cell->useSmallFont, r == 1);
        EXPECT_EQ(StatsDetailsCell::valueText(cell->type, cell->arg1, cell->arg2).value_or(""), values[r]);
    }
    // One row past the end and a section that does not exist both give null, so a stale index path
    // reads no row.
    EXPECT_EQ(screen->rowAt({0, 3}), nullptr);
    EXPECT_EQ(screen->rowAt({1, 0}), nullptr);
}

} // namespace
} // namespace Vyx::Profile
