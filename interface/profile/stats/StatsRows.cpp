/*
 * Turns statistics records into table cells and into the text or stars those cells show. A
 * controller's setRows stores the records as table entries; for a path, cellForRow takes a cell,
 * looks up the record through rowAt and copies its values into the cell, which then asks to be
 * redrawn. Drawing happens later and reads only the cell's own copy. Drawn text and reported
 * values both come from valueText, so the two agree, while star ranks take a separate branch in
 * each.
 */
#include "interface/profile/stats/StatsRows.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Profile {

namespace {

template <class... A> std::string format(const char* pattern, A... args)
{
    // snprintf cuts text that does not fit. The longest floats here, near 3.4e38 with sign, two
    // decimals and a percent sign, need 44 characters.
    char text[96];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

} // namespace

// ---- the number --------------------------------------------------------------------------

StatsNumber StatsNumber::integer(int64_t value)
{
    StatsNumber n;
    // Only the field matching the flag is set and the other stays 0. Equality compares the flag
    // too, so integer(3) and real(3) differ.
    n._integer = value;
    return n;
}

StatsNumber StatsNumber::real(float value)
{
    StatsNumber n;
    n._real = true;
    n._float = value;
    return n;
}

int64_t StatsNumber::integerValue() const
{
    if (!_real)
        return _integer;
    // Outside the 64-bit range (or not a number) a float has no integer: the nearest end, 0.
    if (!(std::fabs(_float) < 9.2e18f))
        return std::isnan(_float) ? 0 : _float < 0 ? INT64_MIN : INT64_MAX;
    // Converting an out-of-range float is undefined, so the bound above sits just under 2^63
    // (about 9.223e18). What is left truncates: 2.9 gives 2 and -2.9 gives -2.
    return int64_t(_float);
}

// Integers beyond 2^24 may be rounded here: 16777217 becomes 16777216.
float StatsNumber::floatValue() const { return _real ? _float : float(_integer); }

std::string StatsNumber::description() const
{
    // %g drops trailing zeros, so 12.50 reads 12.5 and 3.0 reads 3; from 1e7 on it switches to an
    // exponent.
    return _real ? format("%.7g", double(_float)) : format("%" PRId64, _integer);
}

// ---- the row -----------------------------------------------------------------------------

StatsCellInfo::StatsCellInfo(std::string caption, StatsNumber first, int32_t kind, bool small, StatsNumber second)
{
    // Assigned in the body because these members belong to the StatsRowValues base, which an
    // initialiser list cannot name one by one.
    title = std::move(caption);
    arg1 = first;
    arg2 = second;
    type = kind;
    useSmallFont = small;
}

// ---- the cell ----------------------------------------------------------------------------

StatsDetailsCell::StatsDetailsCell(std::string reuseIdentifier) : HyperTableViewCell(std::move(reuseIdentifier))
{
    // Called only for their effect: the function-local fonts are built now instead of during the
    // first draw.
    captionFont(), smallCaptionFont(), valueFont();
}

const Kit::Font& StatsDetailsCell::captionFont()
{
    static const Kit::Font font{"system", 15};
    return font;
}

const Kit::Font& StatsDetailsCell::smallCaptionFont()
{
    static const Kit::Font font{"system", 12};
    return font;
}

const Kit::Font& StatsDetailsCell::valueFont()
{
    static const Kit::Font font{"system", 15};
    return font;
}

Kit::Colour StatsDetailsCell::valueColour() { return Kit::Colour::rgb(1.0f, 0.5f, 0.0f); }

void StatsDetailsCell::setValues(const StatsRowValues& values)
{
    // The cast limits the assignment to the row values and leaves the cell's view state alone.
    static_cast<StatsRowValues&>(*this) = values;
    setNeedsDisplay();
}

std::string StatsDetailsCell::durationText(int64_t seconds)
{
    if (seconds >= kLongestDuration)
        return "999h 59m 59s";
    // Parts are not zero-padded: 3725 gives 1h 2m 5s. The last value to get here from below the
    // cap, 3599999, gives the same text as the cap itself.
    return format("%" PRId64 "h %" PRId64 "m %" PRId64 "s", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::optional<std::string> StatsDetailsCell::valueText(int32_t type, const StatsNumber& arg1, const StatsNumber& arg2)
{
    switch (type)
    {
    case kStatsNumber: return arg1.description();
    case kStatsOneDecimal: return format("%.1f", double(arg1.floatValue()));
    case kStatsDuration: return durationText(arg1.integerValue());
    case kStatsPercentage: return format("%.2f%%", double(arg1.floatValue()));
    // The only kind that reads arg2; integers 12 and 50 give 12/50.
    case kStatsFraction: return arg1.description() + "/" + arg2.description();
    default: return std::nullopt;
    }
}

void StatsDetailsCell::drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const
{
    (void)rect;
    if (auto background = Shell::imageNamed("CareerStats_StatList_BG.png"))
        context.drawImage(background, Kit::Point{0, 0});
    if (!title.empty())
        context.drawText(title, Kit::Point{kCaptionX, useSmallFont ? kSmallCaptionY : kTextY},
                         useSmallFont ? smallCaptionFont() : captionFont(), Kit::Colour::white());
    if (type == kStatsStarRank)
        return drawStars(context);
    if (const std::optional<std::string> text = valueText(type, arg1, arg2))
    {
        // Measured first so that the text ends at kValueRight whatever its length: a text 40 wide
        // starts at x 254.
        const float width = context.measureText(*text, valueFont()).width;
        context.drawText(*text, Kit::Point{kValueRight - width, kTextY}, valueFont(), valueColour());
    }
}

void StatsDetailsCell::drawStars(Kit::DrawContext& context) const
{
    const std::shared_ptr<const Kit::KitImage> empty = Shell::imageNamed("Star_Empty.png");
    const int64_t rank = arg1.integerValue();
    if (rank == kPerfectRank)
    {
        // The step comes from the empty star's width, not the perfect star's. With an empty star
        // 18 wide, the perfect ones stand at x 189, 209, 229, 249 and 269.
        const float step = (empty ? empty->size().width : 0) + kStarGap;
        const std::shared_ptr<const Kit::KitImage> perfect = Shell::imageNamed("Star_Fill_Perfect_Small.png");
        for (int32_t i = 0; perfect && i < kStars; ++i)
            context.drawImage(perfect, Kit::Point{kPerfectStarX + float(i) * step, kPerfectStarY});
        return;
    }
    const std::shared_ptr<const Kit::KitImage> fill = Shell::imageNamed("Star_Fill.png");
    // Rank 3 fills stars 0 to 2 and leaves two empty; 0 or less fills none, 5 fills all. A star
    // whose image is missing is skipped.
    for (int32_t i = 0; i < kStars; ++i)
        if (const std::shared_ptr<const Kit::KitImage>& star = i < rank ? fill : empty)
            context.drawImage(star, Kit::Point{kStarX + float(i) * (star->size().width + kStarGap), kStarY});
}

Kit::View::ShownValues StatsDetailsCell::shownValues() const
{
    ShownValues shown{{"title", title}, {"type", int64_t(type)}};
    // valueText gives nothing for a star rank, so the number itself is reported.
    if (type == kStatsStarRank)
        shown.push_back({"starRank", arg1.integerValue()});
    else if (const std::optional<std::string> text = valueText(type, arg1, arg2))
        shown.push_back({"value", *text});
    return shown;
}

// ---- the table pattern -------------------------------------------------------------------

void StatsTableViewController::setRows(Rows rows)
{
    setRowHeight(kStatsRowHeight);
    // The table may not exist yet, so the height is kept on the controller as well.
    if (tableView())
        tableView()->setRowHeight(kStatsRowHeight);
    // Converts the pointers to the base entry type; the records are shared with the caller, not
    // copied.
    Entries made(rows.begin(), rows.end());
    entries() = std::move(made);
}

std::shared_ptr<const StatsCellInfo> StatsTableViewController::rowAt(Kit::IndexPath path) const
{
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    // An entry of another type also gives null, so callers need only one check.
    return std::dynamic_pointer_cast<const StatsCellInfo>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
}

std::vector<std::shared_ptr<const StatsCellInfo>> StatsTableViewController::rows()
{
    std::vector<std::shared_ptr<const StatsCellInfo>> out;
    for (const Entry& e : entries())
        if (auto row = std::dynamic_pointer_cast<const StatsCellInfo>(e))
            out.push_back(row);
    return out;
}

std::shared_ptr<Kit::TableViewCell> StatsTableViewController::makeTableCell(Kit::TableView& table)
{
    // The identifier must equal the one given to new cells below, or no cell would be found for
    // reuse.
    if (std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell("Cell"))
        return cell;
    return std::make_shared<StatsDetailsCell>("Cell");
}

std::shared_ptr<Kit::TableViewCell> StatsTableViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = makeTableCell(table);
    if (auto* row = dynamic_cast<StatsDetailsCell*>(cell.get()))
        if (std::shared_ptr<const StatsCellInfo> info = rowAt(path))
            row->setValues(*info);
    return cell;
}

} // namespace Vyx::Profile
