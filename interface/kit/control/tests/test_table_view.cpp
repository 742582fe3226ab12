// The table view: sections and heights, cells only for the rows in view with reuse by
// identifier, floating headers, selection and animated deselection, scrolling to a row and
// the side index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/kit/control/TableView.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

// A table of 320 x 480 in a window, with a data source that counts the cells it makes. The
// handlers capture this, so a Fixture has to stay where it was built: a copy's handlers would
// still write to the first one.
struct Fixture : Test::KitScene
{
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 0, 320, 480});
    int made = 0;
    std::vector<IndexPath> selected;

    Fixture(int sections = 3, int rows = 20)
    {
        window.addSubview(table);
        TableViewDataSource& d = table->dataSource();
        d.numberOfSections = [sections](TableView&) { return sections; };
        d.numberOfRows = [rows](TableView&, int32_t) { return rows; };
        d.titleForHeader = [](TableView&, int32_t s) { return std::string(1, char('A' + s)); };
        // One title for each section, in the same order, so that a title's place in the index is
        // also its section.
        d.sectionIndexTitles = [sections](TableView&)
        {
            std::vector<std::string> t;
            for (int s = 0; s < sections; ++s)
                t.emplace_back(1, char('A' + s));
            return t;
        };
        // Asks the reuse pool first and makes a cell when that gives nothing, so made is the
        // number of cells this data source has ever created. The text is set in both cases because
        // a reused cell still carries the text of its former row.
        d.cellForRow = [this](TableView& t, IndexPath p)
        {
            std::shared_ptr<TableViewCell> cell = t.dequeueReusableCell("row");
            if (!cell)
            {
                cell = std::make_shared<TableViewCell>("row");
                ++made;
            }
            cell->textLabel().setText(std::to_string(p.section) + "." + std::to_string(p.row));
            return cell;
        };
        table->tableDelegate().didSelectRow = [this](TableView&, IndexPath p) { selected.push_back(p); };
        // Lays the table out before the test body runs, so the cells for the first screen already
        // exist there.
        window.layoutPass();
    }
};

} // namespace

TEST(KitTableView, SectionsHeadersAndRowsStackUpIntoTheContent)
{
    Fixture f;
    struct Case
    {
        IndexPath path;
        Rect expected;
    };
    // A header is 22 high and a row 44. Row {1, 0} lies below two headers and 20 rows, at 22 + 880
    // + 22 = 924, and {2, 19} below three headers and 59 rows, at 66 + 2596 = 2662. A path past
    // the last section or row gives an empty rectangle.
    const Case cases[] = {
        {{0, 0}, {0, 22, 320, 44}},
        {{0, 19}, {0, 22 + 19 * 44, 320, 44}},
        {{1, 0}, {0, 22 + 20 * 44 + 22, 320, 44}},
        {{2, 19}, {0, 3 * 22 + 59 * 44, 320, 44}},
        {{3, 0}, {}}, // no such section
        {{0, 20}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.table->rectForRow(c.path), c.expected) << c.path.section << "." << c.path.row;
    EXPECT_EQ(f.table->contentSize().height, 3 * 22 + 60 * 44);
    // y is 155, one point into the row that starts at 22 + 3 x 44 = 154.
    EXPECT_EQ(f.table->indexPathForRowAtPoint({10, 22 + 44 * 3 + 1}), (IndexPath{0, 3}));
    EXPECT_FALSE(f.table->indexPathForRowAtPoint({10, 5}).has_value()); // on the header
}

TEST(KitTableView, OnlyRowsInViewHaveCellsAndScrolledOutCellsAreReused)
{
    Fixture f;
    const size_t first = f.table->indexPathsForVisibleRows().size();
    // Ten rows end at 462, short of the table's 480, so part of an eleventh shows and needs a
    // cell.
    EXPECT_EQ(first, 11u); // 22 + 11 x 44 > 480
    EXPECT_EQ(f.made, 11);
    // Steps of 37 are smaller than a row, so rows come into view one after another and none is
    // jumped over.
    for (float y = 0; y <= 2000; y += 37)
        f.table->setContentOffset({0, y});
    f.passes(1);
    // Scrolling made at most one row's worth more than were ever in view together.
    EXPECT_LE(f.made, 13);
    // A reused cell must have been given both the text and the place of its new row; either one
    // left over from the old row fails here.
    for (IndexPath p : f.table->indexPathsForVisibleRows())
    {
        TableViewCell* c = f.table->cellForRow(p);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->textLabel().text(), std::to_string(p.section) + "." + std::to_string(p.row));
        EXPECT_EQ(c->frame(), f.table->rectForRow(p));
    }
    // The two sides agree only if the cells made are either on a visible row or waiting in the
    // pool, none lost and none counted twice.
    EXPECT_EQ(size_t(f.made), f.table->indexPathsForVisibleRows().size() + f.table->reusePoolSize());
}

TEST(KitTableView, TheTopSectionsHeaderFloatsUntilTheNextPushesItUp)
{
    struct Case
    {
        const char* name;
        float offset;
        float header0, header1;
    };
    const float end0 = 22 + 20 * 44; // section 1 starts here
    // Section 1 starts at 902. At offset 892 there are 10 points left above its header, so the 22
    // high header of section 0 is pushed up to 902 - 22 = 880, partly off the top. It stays at 880
    // from then on, the last place inside its own section, while header 1 is pinned at the offset,
    // 1002.
    const Case cases[] = {
        {"at the top", 0, 0, end0},
        {"inside section 0: pinned", 300, 300, end0},
        {"pushed up by section 1's header", end0 - 10, end0 - 22, end0},
        {"section 1 pinned", end0 + 100, end0 - 22, end0 + 100},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        f.table->setContentOffset({0, c.offset});
        EXPECT_EQ(f.table->rectForHeader(0).origin.y, c.header0) << c.name;
        EXPECT_EQ(f.table->rectForHeader(1).origin.y, c.header1) << c.name;
    }
}

TEST(KitTableView, ATapSelectsItsRowAndADragDoesNot)
{
    Fixture f;
    // y is 120, ten points into row 2, which starts at 110.
    f.window.touchBegan(1, {100, 22 + 44 * 2 + 10});
    f.window.touchEnded(1, {100, 22 + 44 * 2 + 10});
    EXPECT_EQ(f.selected, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(f.table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_TRUE(f.table->cellForRow({0, 2})->isSelected());

    f.window.touchBegan(1, {100, 300});
    // The finger goes up 40 points in five moves, starting on a row. The table must take the touch
    // for scrolling, so the list of selected rows stays at one entry.
    for (int i = 1; i <= 5; ++i)
    {
        f.passes(1);
        f.window.touchMoved(1, {100, 300.0f - 8 * i});
    }
    f.window.touchEnded(1, {100, 260});
    EXPECT_EQ(f.selected.size(), 1u);
    EXPECT_GT(f.table->contentOffset().y, 0);
}

TEST(KitTableView, AnAnimatedDeselectFadesTheSelectionOut)
{
    Fixture f;
    f.table->selectRow({0, 1}, false, ScrollPosition::None);
    // The table does not scroll in this test, so the row keeps its cell and the pointer can be
    // read again after the passes.
    TableViewCell* cell = f.table->cellForRow({0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->selectionAlpha(), 1);
    f.table->deselectRow({0, 1}, true);
    // The selection itself is gone at once; what takes time is the fade, under way after 9 passes
    // and finished by 18.
    EXPECT_FALSE(f.table->indexPathForSelectedRow().has_value());
    f.passes(9);
    EXPECT_GT(cell->selectionAlpha(), 0);
    EXPECT_LT(cell->selectionAlpha(), 1);
    f.passes(9);
    EXPECT_EQ(cell->selectionAlpha(), 0);
}

TEST(KitTableView, ScrollToRowAndTheIndexMoveTheContent)
{
    struct Case
    {
        const char* name;
        IndexPath path;
        ScrollPosition position;
        float expected;
    };
    const float row = 44, header = 22;
    // Row {1, 5} starts at 22 + 880 + 22 + 220 = 1144. Top stops 22 short of that, at 1122, so
    // that the pinned header does not cover the row. Middle puts the row's centre on the table's,
    // 1144 + 22 - 240 = 926, and Bottom puts its end at the lower edge, 1188 - 480 = 708. The last
    // case would go past the end and stops at 2706 - 480 = 2226.
    const Case cases[] = {
        {"top: under its section's header", {1, 5}, ScrollPosition::Top, header + 20 * row + header + 5 * row - header},
        {"middle", {1, 5}, ScrollPosition::Middle, header + 20 * row + header + 5 * row + 22 - 240},
        {"bottom", {1, 5}, ScrollPosition::Bottom, header + 20 * row + header + 6 * row - 480},
        {"none: already in view stays", {0, 2}, ScrollPosition::None, 0},
        {"top of the last rows is clamped", {2, 19}, ScrollPosition::Top, 3 * header + 60 * row - 480},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        f.table->scrollToRow(c.path, c.position, false);
        EXPECT_EQ(f.table->contentOffset().y, c.expected) << c.name;
        // Checked without a pass in between: after a scroll that is not animated, the row has its
        // cell as soon as the call returns.
        EXPECT_NE(f.table->cellForRow(c.path), nullptr) << c.name;
    }
    // Animated: there after the animation, with its end call.
    Fixture f;
    int ends = 0;
    f.table->delegate().didEndScrollingAnimation = [&](ScrollView&) { ++ends; };
    f.table->scrollToRow({1, 0}, ScrollPosition::Top, true);
    f.passes(20);
    EXPECT_EQ(f.table->contentOffset().y, header + 20 * row);
    EXPECT_EQ(ends, 1);
    // The index: a touch on its third title goes to section 2's top.
    f.window.touchBegan(2, {315, 400});
    f.window.touchEnded(2, {315, 400});
    // y 400 is in the lowest third of the table, on the third title. The content goes to the top
    // of section 2's header, 44 + 1760 = 1804.
    EXPECT_EQ(f.table->contentOffset().y, 2 * header + 40 * row);
    EXPECT_EQ(f.selected.size(), 0u);
}

// Pins the division by a zero step: a table of height 0 with an index turned the touch's y
// into no integer.
TEST(KitTableView, TheIndexAnswersNoneWhereNoTitleLeadsToASection)
{
    const float row = 44, header = 22, nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float height;     // the table's
        int sections;     // the data source's (the index keeps three titles)
        int leadsTo;      // the section every title leads to; -2: its own
        float y;
        std::optional<int32_t> expected;
    };
    // An infinite y gives no answer, but 1e30 does: it is finite, though far past what int32_t can
    // hold, so it has to be limited to the last title before it becomes an integer.
    const Case cases[] = {
        {"height 0, at its top", 0, 3, -2, 0, std::nullopt},
        {"height 0, below it", 0, 3, -2, 10, std::nullopt},
        {"titles but no sections", 480, 0, -2, 200, std::nullopt},
        {"a title leading before the sections", 480, 3, -1, 200, std::nullopt},
        {"a title leading past the sections", 480, 3, 3, 200, std::nullopt},
        {"y no number", 480, 3, -2, nan, std::nullopt},
        {"y infinite", 480, 3, -2, inf, std::nullopt},
        {"the middle title", 480, 3, -2, 200, 1},
        {"above the strip: the first title", 480, 3, -2, -50, 0},
        {"far below the strip: the last title", 480, 3, -2, 1e30f, 2},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        f.table->dataSource().numberOfSections = [n = c.sections](TableView&) { return n; };
        // Always three titles, whatever the number of sections, so that a title can exist with no
        // section to lead to.
        f.table->dataSource().sectionIndexTitles = [](TableView&) { return std::vector<std::string>{"A", "B", "C"}; };
        // Set only when the case asks for it; otherwise the table's own rule applies, by which the
        // middle title leads to section 1.
        if (c.leadsTo != -2)
            f.table->dataSource().sectionForIndexTitle = [to = c.leadsTo](TableView&, const std::string&, int32_t) {
                return to;
            };
        f.table->setFrame({0, 0, 320, c.height});
        // The fixture has already laid the table out with three sections, so the changed counts
        // have to be read again.
        f.table->reloadData();
        f.passes(1);
        EXPECT_EQ(f.table->touchIndexAt(c.y), c.expected) << c.name;
        // A section is 902 high, so section 1 is expected at 902 and section 2 at 1804, both below
        // the furthest offset of 2226. With no answer the content must not have moved.
        const float top = c.expected ? std::min(float(*c.expected) * (header + 20 * row),
                                                f.table->contentSize().height - c.height)
                                     : 0;
        EXPECT_EQ(f.table->contentOffset().y, top) << c.name;
    }
    // A touch begun outside the strip is the rows' (it selects one and scrolls to no section);
    // one begun on the strip and dragged off below the table keeps the last title.
    Fixture f;
    f.window.touchBegan(3, {100, 400});
    f.window.touchEnded(3, {100, 400});
    EXPECT_EQ(f.table->contentOffset().y, 0);
    // (400 - 22) / 44 is 8.6, so the touch lies on row 8.
    EXPECT_EQ(f.selected, (std::vector<IndexPath>{{0, 8}}));
    f.window.touchBegan(4, {315, 10});
    f.window.touchMoved(4, {200, 2000});
    f.window.touchEnded(4, {200, 2000});
    EXPECT_EQ(f.table->contentOffset().y, 2 * header + 40 * row);
    EXPECT_EQ(f.selected.size(), 1u);
}
