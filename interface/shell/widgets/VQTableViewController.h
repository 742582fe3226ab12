#pragma once
// The base of the list screens: the data source and delegate of one table, a model of
// entries split into titled sections with a side index, one header view per title (kept
// across re-sorts), and rows loaded from a row nib by name when no cell is free. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/kit/control/TableView.h"
#include "interface/kit/view/DrawnView.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class DrawContext;
}

namespace Vyx::Shell {

class CommonSectionHeaderView;

// A row of a list screen's model; subclasses carry the row's data.
class TableEntry
{
public:
    virtual ~TableEntry() = default;
};

// A table's data-source questions asked of the screen SELF answers while it lives (none: an
// empty table): a Screen of numberOfSections, numberOfRows, cellForRow, titleForHeader and
// sectionIndexTitles.
template <class SelfFn>
void answerTableSource(Kit::TableView& tableView, SelfFn self)
{
    Kit::TableViewDataSource& source = tableView.dataSource();
    source.numberOfSections = [self](Kit::TableView&) {
        auto s = self();
        return s ? s->numberOfSections() : 0;
    };
    source.numberOfRows = [self](Kit::TableView&, int32_t section) {
        auto s = self();
        return s ? s->numberOfRows(section) : 0;
    };
    source.cellForRow = [self](Kit::TableView& table, Kit::IndexPath path) {
        auto s = self();
        return s ? s->cellForRow(table, path) : std::make_shared<Kit::TableViewCell>();
    };
    source.titleForHeader = [self](Kit::TableView&, int32_t section) {
        auto s = self();
        return s ? s->titleForHeader(section) : std::string();
    };
    source.sectionIndexTitles = [self](Kit::TableView&) {
        auto s = self();
        return s ? s->sectionIndexTitles() : std::vector<std::string>();
    };
}

class VQTableViewController : public VQViewController
{
public:
    using Entry = std::shared_ptr<TableEntry>;
    using Entries = std::vector<Entry>;
    using KeyMethod = std::function<std::string(const TableEntry&)>;
    // Ordering: true when the first goes before the second.
    using CompareMethod = std::function<bool(const TableEntry&, const TableEntry&)>;

    static constexpr float kSectionHeaderHeight = 31, kRowHeight = 57;
    static constexpr const char* kRowNibName = "SongSelectionCell";

    VQTableViewController();
    const char* className() const override { return "VQTableViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void back() override;

    // The table's questions, as the table asks them (installed on the table in viewDidLoad).
    int32_t numberOfSections() const { return int32_t(_sections.size()); }
    int32_t numberOfRows(int32_t section) const;
    // None (empty) past the titles.
    std::string titleForHeader(int32_t section) const;
    std::vector<std::string> sectionIndexTitles() const;
    virtual float heightForHeader(int32_t section) const;
    virtual std::shared_ptr<Kit::View> viewForHeader(int32_t section);
    virtual std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path);
    virtual float heightForRow(Kit::IndexPath path) const { (void)path; return _rowHeight; }
    virtual void didSelectRow(Kit::TableView& table, Kit::IndexPath path) { (void)table, (void)path; }

    void setToDefaultTable();
    // Null past the end or for a negative index.
    Entry getSortedEntryByGlobalIndex(int32_t index) const;
    // None past the sections; 0 for a negative section.
    std::optional<int32_t> indexPathToGlobalIndex(Kit::IndexPath path) const;
    void sortByKey(const KeyMethod& key, const CompareMethod& sectionCompare, const CompareMethod& entryCompare,
                   bool collate);
    // The English collation's sections (A-Z, "#"), each sorted by the key.
    void setModelSortedByKey(const KeyMethod& key);
    void stopScrolling();

    // ---- fields --------------------------------------------------------------------------
    const std::shared_ptr<Kit::TableView>& tableView() const { return _tableView; }
    void setTableView(std::shared_ptr<Kit::TableView> table);
    const std::shared_ptr<Kit::TableViewCell>& tvCell() const { return _tvCell; }
    Entries& entries() { return *_entries; }
    const std::vector<std::shared_ptr<Entries>>& sections() const { return _sections; }
    const std::vector<std::string>& sectionTitles() const { return _titles; }
    const std::vector<bool>& sidebarIndexActive() const { return _active; }
    int32_t itemCount = 0;
    int32_t sectionHeaderDisplayType = 0;
    float sectionHeaderHeight = kSectionHeaderHeight;
    std::string rowNibName = kRowNibName;
    bool showSidebar = true;
    bool showSectionHeaders = true;
    bool preserveSectionHeaderTextPosition = false;
    int32_t sectionHeaderTextMargin = 10;
    void setRowHeight(float height) { _rowHeight = height; }
    float rowHeight() const { return _rowHeight; }
    // How many times a row nib was loaded (a cell was made, none being free).
    int32_t rowNibLoads() const { return _rowNibLoads; }
    size_t headerViewCount() const { return _headers.size(); }

private:
    void installTable();

    std::shared_ptr<Kit::TableView> _tableView;
    std::shared_ptr<Kit::TableViewCell> _tvCell;
    std::shared_ptr<Entries> _entries = std::make_shared<Entries>();
    std::vector<std::shared_ptr<Entries>> _sections;
    std::vector<std::string> _titles;
    std::vector<bool> _active;
    std::map<std::string, std::shared_ptr<CommonSectionHeaderView>> _headers;
    float _rowHeight = kRowHeight;
    int32_t _rowNibLoads = 0;
};

// A list cell that draws its whole row in one drawContentView; its drawing view covers it.
class HyperTableViewCell : public Kit::TableViewCell
{
public:
    explicit HyperTableViewCell(std::string reuseIdentifier = {});
    const char* className() const override { return "HyperTableViewCell"; }
    // Draws the row in the drawing view's bounds; nothing in the base.
    virtual void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const { (void)context, (void)rect; }
    void setFrame(const Kit::Rect& frame);
    void setNeedsDisplay();
    void setHighlighted(bool highlighted, bool animated);
    // The table's touches come through here: the row redraws in its highlighted look.
    void setHighlighted(bool highlighted) override { setHighlighted(highlighted, false); }
    Kit::DrawnView& drawingView() { return *_drawing; }
    void layoutSubviews() override;

private:
    std::shared_ptr<Kit::DrawnView> _drawing;
};

void registerTableClasses();

} // namespace Vyx::Shell
