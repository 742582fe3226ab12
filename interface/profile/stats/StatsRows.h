#pragma once
// The statistics screens' rows: one record per row (a caption, one or two numbers, the kind of
// value, the small-caption flag), the cell that draws it whole (background, caption on the
// left, the value ending at x 294 or five stars), and the table pattern the general,
// instrument and song screens share (rows 49 high in one section, cells "Cell"). Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
struct Font;
}

namespace Vyx::Profile {

// A row's number: a 64-bit integer or a single-precision float, as the screens computed it.
class StatsNumber
{
public:
    StatsNumber() = default;
    static StatsNumber integer(int64_t value);
    static StatsNumber real(float value);

    bool isReal() const { return _real; }
    // Truncated toward zero for a float.
    int64_t integerValue() const;
    float floatValue() const;
    // The plain decimal text: an integer's digits; a float in up to seven significant digits,
    // without a fraction when it is whole.
    std::string description() const;
    friend bool operator==(const StatsNumber&, const StatsNumber&) = default;

private:
    bool _real = false;
    int64_t _integer = 0;
    float _float = 0;
};

// The kinds of value a row shows.
enum StatsValueType : int32_t
{
    kStatsNumber = 0,
    kStatsOneDecimal = 1,
    kStatsDuration = 2, // whole seconds
    kStatsPercentage = 3,
    kStatsStarRank = 4,
    kStatsFraction = 5,
};

// The five values a row carries, the record and its cell alike.
struct StatsRowValues
{
    std::string title; // localised already; empty draws no caption
    StatsNumber arg1, arg2;
    int32_t type = kStatsNumber;
    bool useSmallFont = false;
};

// One row of a statistics screen.
class StatsCellInfo : public Shell::TableEntry, public StatsRowValues
{
public:
    StatsCellInfo() = default;
    StatsCellInfo(std::string caption, StatsNumber first, int32_t kind, bool small = false,
                  StatsNumber second = {});
};

class StatsDetailsCell : public Shell::HyperTableViewCell, public StatsRowValues
{
public:
    static constexpr float kValueRight = 294, kTextY = 13;
    static constexpr float kCaptionX = 8, kSmallCaptionY = 16;
    static constexpr float kStarX = 194, kStarY = 13, kPerfectStarX = 189, kPerfectStarY = 8, kStarGap = 2;
    static constexpr int32_t kPerfectRank = 6, kStars = 5;
    // 1000 hours and more show 999h 59m 59s.
    static constexpr int64_t kLongestDuration = 3600000;

    explicit StatsDetailsCell(std::string reuseIdentifier = "Cell");
    const char* className() const override { return "StatsDetailsCell"; }
    void setValues(const StatsRowValues& values);
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;
    ShownValues shownValues() const override;

    // The value's text by kind; none for the star rank and for a kind outside 0 to 5.
    static std::optional<std::string> valueText(int32_t type, const StatsNumber& arg1, const StatsNumber& arg2);
    static std::string durationText(int64_t seconds);

    // Shared by every cell, made with the first.
    static const Kit::Font& captionFont();
    static const Kit::Font& smallCaptionFont();
    static const Kit::Font& valueFont();
    static Kit::Colour valueColour();

private:
    void drawStars(Kit::DrawContext& context) const;
};

// The table pattern of the statistics screens: the rows given once per view load as the
// entries, shown as the default table (one section, no headers, no index).
class StatsTableViewController : public Shell::VQTableViewController
{
public:
    static constexpr float kStatsRowHeight = 49;
    using Rows = std::vector<std::shared_ptr<StatsCellInfo>>;

    const char* className() const override { return "StatsTableViewController"; }
    // Row height 49 and the rows as the entries, in display order.
    void setRows(Rows rows);
    // The row at a place of the table; null outside it.
    std::shared_ptr<const StatsCellInfo> rowAt(Kit::IndexPath path) const;
    // Every row in order (what the screen built at its view load).
    std::vector<std::shared_ptr<const StatsCellInfo>> rows();

    std::shared_ptr<Kit::TableViewCell> makeTableCell(Kit::TableView& table);
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
};

} // namespace Vyx::Profile
