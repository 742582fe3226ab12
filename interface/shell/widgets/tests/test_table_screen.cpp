/*
 * Drives a list controller and its table through sorting, section lookup, headers, row loading and
 * scrolling, then checks when a self-drawing row cell redraws. Entries go into the model first; a
 * sort or the default table turns them into sections, which the tests read back directly or
 * through the table. The table shows a change only after reloadData, and cells are made when it is
 * laid out, so the order add, sort, reload, layout matters. Tests that load row cells from a nib
 * also need a main bundle that holds it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/VQTableViewController.h"
#include "interface/shell/widgets/tests/support_widgets.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;
namespace ST = Vyx::Shell::Test;

namespace {

struct Named : TableEntry
{
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string name;
};

// The cast is unchecked, so every entry in the model must be a Named; add() puts in nothing else.
std::string nameOf(const TableEntry& e) { return static_cast<const Named&>(e).name; }
// Compares bytes, so digits come before capitals and capitals before small letters: "42", "Apple",
// "apple".
bool byName(const TableEntry& a, const TableEntry& b) { return nameOf(a) < nameOf(b); }

// A list screen with its table, its view loaded (no nib).
class List : public VQTableViewController
{
public:
    // The base runs first because view() is used right after it to hold the table. The frame of
    // 320 by 480 is what the scrolling tests count on.
    void loadView() override
    {
        VQTableViewController::loadView();
        auto table = std::make_shared<Kit::TableView>(Kit::Rect(0, 0, 320, 480));
        view()->addSubview(table);
        setTableView(table);
    }
    // Changes the model only. Sections made by a sort stay as they were until the next sort.
    void add(std::vector<std::string> names)
    {
        for (auto& n : names)
            entries().push_back(std::make_shared<Named>(n));
    }
    // Copies the names out section by section, keeping empty sections as empty lists so that
    // positions match the section numbers.
    std::vector<std::vector<std::string>> shown() const
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& section : sections())
        {
            out.emplace_back();
            for (const auto& e : *section)
                out.back().push_back(nameOf(*e));
        }
        return out;
    }
};

// Asking for the view is what runs loadView(), so tableView() is set when the list is handed back.
std::shared_ptr<List> loadedList()
{
    auto list = std::make_shared<List>();
    list->view();
    return list;
}

} // namespace

TEST(TableScreen, CollatedTitlesKeepTheLettersCaseAndPutTheRestUnderHash)
{
    auto list = loadedList();
    list->add({"apple", "Apple", "42", ""});
    // The section letter is the key's first character as it stands, so "apple" and "Apple" part.
    // "42" and the empty name have no letter and share "#", which comes last; inside it byName
    // puts "" before "42".
    list->sortByKey(nameOf, nullptr, byName, true);
    EXPECT_EQ(list->sectionTitles(), (std::vector<std::string>{"a", "A", "#"}));
    EXPECT_EQ(list->shown(), (std::vector<std::vector<std::string>>{{"apple"}, {"Apple"}, {"", "42"}}));
    EXPECT_EQ(list->sidebarIndexActive(), (std::vector<bool>{true, true, true}));
    // No key: everything under "#"; collate off: the key itself.
    list->sortByKey(nullptr, nullptr, byName, true);
    EXPECT_EQ(list->sectionTitles(), (std::vector<std::string>{"#"}));
    // With collation off each distinct key is a section of its own, the empty key included, in
    // byName's order.
    list->sortByKey(nameOf, byName, byName, false);
    EXPECT_EQ(list->sectionTitles(), (std::vector<std::string>{"", "42", "Apple", "apple"}));
}

TEST(TableScreen, GlobalIndexesRunThroughTheSections)
{
    auto list = loadedList();
    list->add({"a1", "a2", "a3", "a4", "a5", "b1", "b2", "b3", "b4", "c1", "c2", "c3", "c4"});
    // The first letter as key gives sections of 5, 4 and 4 rows.
    list->sortByKey([](const TableEntry& e) { return nameOf(e).substr(0, 1); }, nullptr, byName, false);
    ASSERT_EQ(list->numberOfSections(), 3);
    // A global index is the rows of all earlier sections plus the row: {2, 3} is 5 + 4 + 3 = 12
    // and {1, 0} is 5. A negative section gives 0, while a section past the last gives no index.
    struct Case
    {
        Kit::IndexPath path;
        std::optional<int32_t> global;
    } cases[] = {
        {{2, 3}, 12}, {{0, 0}, 0}, {{1, 0}, 5}, {{-1, 4}, 0}, {{3, 0}, std::nullopt}, {{9, 1}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list->indexPathToGlobalIndex(c.path), c.global) << c.path.section << "," << c.path.row;
    // The 13 entries have indexes 0 to 12, so 12 is the last one; an index outside that range on
    // either side gives null.
    EXPECT_EQ(nameOf(*list->getSortedEntryByGlobalIndex(12)), "c4");
    EXPECT_EQ(list->getSortedEntryByGlobalIndex(100), nullptr);
    EXPECT_EQ(list->getSortedEntryByGlobalIndex(-1), nullptr);
}

// Past the default table's one section's titles and flags the queries read out of range.
TEST(TableScreen, TheDefaultTableAnswersNoneForTitlesItHasNot)
{
    auto list = loadedList();
    list->add({"one", "two"});
    list->setToDefaultTable();
    ASSERT_EQ(list->numberOfSections(), 1);
    EXPECT_TRUE(list->sectionTitles().empty());
    EXPECT_EQ(list->titleForHeader(0), "");
    EXPECT_EQ(list->viewForHeader(0), nullptr);
    EXPECT_EQ(list->heightForHeader(0), 0);
    // Switching headers on changes nothing here: a section without a title keeps a height of 0.
    list->showSectionHeaders = true;
    EXPECT_EQ(list->heightForHeader(0), 0);
    EXPECT_TRUE(list->sectionIndexTitles().empty());
    EXPECT_EQ(list->indexPathToGlobalIndex({1, 0}), std::nullopt);
    EXPECT_EQ(list->numberOfRows(1), 0);
    // The section is the model itself: an addition shows without a re-sort.
    list->add({"three"});
    EXPECT_EQ(list->numberOfRows(0), 3);
    list->tableView()->reloadData();
    EXPECT_EQ(list->tableView()->numberOfRows(0), 3);
}

TEST(TableScreen, CollationSortingLeavesEmptySectionsWithoutHeaders)
{
    auto list = loadedList();
    list->add({"banana", "apple", "Avocado", "7up"});
    list->setModelSortedByKey(nameOf);
    // One section for each of the 26 letters, present even when empty, and a last one for names
    // that start with none, such as "7up".
    ASSERT_EQ(list->numberOfSections(), 27);
    // This sort ignores case: by bytes "Avocado" would come before "apple".
    EXPECT_EQ(list->shown()[0], (std::vector<std::string>{"apple", "Avocado"}));
    EXPECT_EQ(list->shown()[26], (std::vector<std::string>{"7up"}));
    EXPECT_EQ(list->heightForHeader(0), 31);
    // Section 2 is the letter c, which no name starts with, so it gets neither height nor header
    // view.
    EXPECT_EQ(list->heightForHeader(2), 0);
    EXPECT_EQ(list->viewForHeader(2), nullptr);
    // One header a title, kept across re-sorts.
    std::shared_ptr<Kit::View> header = list->viewForHeader(0);
    ASSERT_NE(header, nullptr);
    list->setModelSortedByKey(nameOf);
    EXPECT_EQ(list->viewForHeader(0), header);
    EXPECT_EQ(static_cast<CommonSectionHeaderView&>(*header).indexTitle(), list->sectionTitles()[0]);
    // Only section 0 was asked for a header it could have, and the second sort reused that one, so
    // the count stays at 1.
    EXPECT_EQ(list->headerViewCount(), 1u);
    EXPECT_EQ(list->viewForHeader(27), nullptr);
}

TEST(TableScreen, AppearingMakesTheDefaultTableOnlyForAModelWithoutSections)
{
    ST::VirtualLoop run;
    Kit::Window window{Kit::Rect(0, 0, 320, 480)};
    auto empty = std::make_shared<List>();
    auto navigation = std::make_shared<Kit::NavigationController>(empty);
    Kit::setRootViewController(window, navigation);
    EXPECT_EQ(empty->numberOfSections(), 0);
    auto filled = std::make_shared<List>();
    // The view is loaded and an entry added, but nothing is sorted, so the one section found below
    // was made when the list appeared.
    filled->view();
    filled->add({"x"});
    navigation->pushViewController(filled, false);
    EXPECT_EQ(filled->numberOfSections(), 1);
    EXPECT_FALSE(filled->showSidebar);
    VQViewController::resetServices();
}

namespace {
// A bundle in a temporary folder holding the row nib.
struct RowNibBundle
{
    // The process id keeps test runs at the same time out of each other's folder. It is declared
    // before the bundle, which is built from it.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vq_rows_" + std::to_string(::getpid()));
    Kit::Bundle bundle{dir.string()};
    // Read while the members are initialised, before the constructor's body installs the new
    // bundle, so it is the one to put back.
    Kit::Bundle* before = &Kit::Bundle::main();
    RowNibBundle()
    {
        std::filesystem::create_directories(dir);
        // The nib hands its cell over through the outlet "tvCell" on its owner. The stream is a
        // temporary, so the file is written and closed by the end of this statement.
        std::ofstream(dir / "SongSelectionCell.kqx")
            << "<kqx>\n"
               "\t<object refname=\"cell\" type=\"NibTableViewCell\" root=\"true\">\n"
               "\t\t<var name=\"_reuseIdentifier\" value=\"SongSelectionCell\"/>\n"
               "\t</object>\n"
               "\t<object refname=\"out\" type=\"NibOutlet\" root=\"true\">\n"
               "\t\t<var name=\"_name\" value=\"tvCell\"/>\n"
               "\t\t<var name=\"_destination\" ref=\"this.cell\"/>\n"
               "\t</object>\n"
               "</kqx>\n";
        Kit::Bundle::installMain(&bundle);
    }
    // The old bundle goes back first; the member bundle is destroyed after this body, when nothing
    // installed points to it.
    ~RowNibBundle()
    {
        Kit::Bundle::installMain(before);
        std::filesystem::remove_all(dir);
    }
};
} // namespace

TEST(TableScreen, TheRowNibIsLoadedOnlyWhenNoCellIsFree)
{
    // Declared first and so destroyed last: the list and its table are gone before the bundle is
    // replaced.
    RowNibBundle nibs;
    ST::VirtualLoop run;
    auto list = loadedList();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("row" + std::to_string(i));
    list->add(names);
    list->setToDefaultTable();
    list->tableView()->reloadData();
    list->tableView()->layoutIfNeeded();
    const int32_t visible = int32_t(list->tableView()->indexPathsForVisibleRows().size());
    ASSERT_GT(visible, 0);
    // No cell has been freed yet, so each visible row costs one load.
    EXPECT_EQ(list->rowNibLoads(), visible);
    Kit::TableViewCell* first = list->tableView()->cellForRow({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->reuseIdentifier(), "SongSelectionCell");
    EXPECT_EQ(first->selectedBackgroundColour, Kit::Colour::clear());
    // The outlet only passes the cell from the nib to the table and is empty again afterwards.
    EXPECT_EQ(list->tvCell(), nullptr);
    // Scrolled by a screen: cells scrolled out come back, the nib is loaded for few if any.
    list->tableView()->setContentOffset({0, 480}, false);
    list->tableView()->layoutIfNeeded();
    // The two extra loads leave room for rows cut by the top and bottom edges, where more rows can
    // be in view than at the start.
    EXPECT_LE(list->rowNibLoads(), visible + 2);
    const int32_t loads = list->rowNibLoads();
    list->tableView()->setContentOffset({0, 0}, false);
    list->tableView()->layoutIfNeeded();
    EXPECT_EQ(list->rowNibLoads(), loads);
}

TEST(TableScreen, AMissingRowNibGivesAnEmptyRow)
{
    auto list = loadedList();
    list->rowNibName = "NoSuchRow";
    list->add({"a"});
    list->setToDefaultTable();
    // Asks the controller directly, with no layout. The table needs a cell for every row, so a nib
    // that cannot be found still gives one, marked with the nib's name for reuse.
    std::shared_ptr<Kit::TableViewCell> cell = list->cellForRow(*list->tableView(), {0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "NoSuchRow");
}

namespace {
// Counts the real drawings. The counter is mutable because drawContentView is const.
class CountingCell : public HyperTableViewCell
{
public:
    CountingCell() : HyperTableViewCell("Cell") {}
    mutable int draws = 0;
    void drawContentView(Kit::DrawContext&, const Kit::Rect&) const override { ++draws; }
};
} // namespace

TEST(HyperTableViewCell, HighlightingRedrawsOnceAndTheDrawingViewCoversTheCell)
{
    auto cell = std::make_shared<CountingCell>();
    cell->setFrame({0, 0, 320, 57});
    EXPECT_EQ(cell->drawingView().frame(), Kit::Rect(0, 0, 320, 57));
    // Moving the cell down a row leaves the drawing view at 0, 0, as its frame is in the cell's
    // own coordinates.
    cell->setFrame({0, 57, 320, 57});
    EXPECT_EQ(cell->drawingView().frame(), Kit::Rect(0, 0, 320, 57));
    Kit::DisplayList list;
    cell->drawingView().drawContent(list);
    // Nothing changed since the first call, so the kept drawing is used and the count stays at 1.
    cell->drawingView().drawContent(list);
    EXPECT_EQ(cell->draws, 1);
    cell->setHighlighted(true, false);
    cell->drawingView().drawContent(list);
    EXPECT_EQ(cell->draws, 2);
    EXPECT_TRUE(cell->isHighlighted());
    // The base draws nothing: an empty transparent row.
    HyperTableViewCell plain;
    Kit::DisplayList none;
    plain.drawingView().drawContent(none);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_FALSE(plain.drawingView().isUserInteractionEnabled());
}

TEST(TableScreen, EmptyAndHugeModelsKeepTheTableInRange)
{
    ST::VirtualLoop run;
    auto list = loadedList();
    Kit::TableView& table = *list->tableView();
    // Nothing at all, then every collation section empty: no rows, no headers, no index hit.
    list->sortByKey(nameOf, byName, byName, true);
    table.reloadData();
    EXPECT_EQ(table.numberOfSections(), 0);
    EXPECT_EQ(list->getSortedEntryByGlobalIndex(0), nullptr);
    table.touchIndexAt(100);
    list->setModelSortedByKey(nameOf);
    table.reloadData();
    table.layoutIfNeeded();
    EXPECT_EQ(table.numberOfSections(), 27);
    EXPECT_TRUE(table.indexPathsForVisibleRows().empty());
    // 479 is the last point of the 480 high table, so this touches the index at its very end; the
    // sections are empty and the table must not scroll.
    table.touchIndexAt(479);
    EXPECT_EQ(table.contentOffset().y, 0);
    // A hundred thousand rows: only those in view get cells, the last one reachable.
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i)
        names.push_back("n" + std::to_string(i));
    list->add(names);
    // Without a key everything lands in the single "#" section, so row numbers and global indexes
    // are the same.
    list->sortByKey(nullptr, nullptr, byName, true);
    table.reloadData();
    table.scrollToRow({0, 99999}, Kit::ScrollPosition::Bottom, false);
    table.layoutIfNeeded();
    const std::vector<Kit::IndexPath> shown = table.indexPathsForVisibleRows();
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.size(), 10u);
    EXPECT_EQ(shown.back().row, 99999);
    EXPECT_EQ(list->indexPathToGlobalIndex(shown.back()), 99999);
    // The order is by text, not number, but "n99999" is the greatest in both.
    EXPECT_EQ(nameOf(*list->getSortedEntryByGlobalIndex(99999)), "n99999");
}

TEST(HyperTableViewCell, ATouchedRowRedrawsInItsHighlightedLook)
{
    auto cell = std::make_shared<CountingCell>();
    cell->setFrame({0, 0, 320, 57});
    Kit::DisplayList list;
    cell->drawingView().drawContent(list);
    ASSERT_EQ(cell->draws, 1);
    // The table's own touch handling highlights the row, as a finger on it does.
    cell->touchesBegan({});
    EXPECT_TRUE(cell->isHighlighted());
    cell->drawingView().drawContent(list);
    EXPECT_EQ(cell->draws, 2);
    // Going back to the plain look is a new drawing too, not the first one kept: plain,
    // highlighted, plain makes 3.
    cell->touchesCancelled({});
    EXPECT_FALSE(cell->isHighlighted());
    cell->drawingView().drawContent(list);
    EXPECT_EQ(cell->draws, 3);
}

