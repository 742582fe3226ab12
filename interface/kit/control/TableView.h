#pragma once
// A table view: a scroll view of rows in sections, each section under an optional header
// (its title, or a view the delegate gives), with an optional table header and footer view
// and a side index of section titles. Only the rows in view have cells: a cell scrolled out
// goes to the reuse pool of its identifier, and the data source takes it back through
// dequeueReusableCell before making a new one. Section headers float unless a subclass says
// no: the header of the section at the top of the view stays pinned there until the next
// section's header pushes it up. A tap on a cell (a touch that does not turn into a drag) selects its row and tells
// the delegate; deselectRow animated fades the selection out over kDeselectDuration
// (decision 911).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/kit/control/ScrollView.h"
#include "interface/kit/view/Label.h"

namespace Vyx::Kit
{

class TableView;

struct IndexPath
{
    int32_t section = 0, row = 0;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

class TableViewCell : public View
{
public:
    explicit TableViewCell(std::string reuseIdentifier = {});
    const char* className() const override { return "TableViewCell"; }

    const std::string& reuseIdentifier() const { return _reuse; }
    Label& textLabel() { return *_text; }
    View& contentView() { return *_content; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return _highlighted; }
    // A touch on the cell highlights it through here, so a cell that draws itself can redraw.
    virtual void setHighlighted(bool on) { _highlighted = on; }
    Colour selectedBackgroundColour = {0.2f, 0.4f, 0.9f, 1};
    // The selection's shown strength, 0 to 1 (it fades when deselected animated).
    float selectionAlpha() const { return _selectionView->shownAlpha(); }
    // Called before the cell is handed out again.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void touchesBegan(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;

private:
    TableView* table() const;
    std::string _reuse;
    std::shared_ptr<View> _selectionView, _content;
    std::shared_ptr<Label> _text;
    bool _selected = false, _highlighted = false;
};

struct TableViewDataSource
{
    std::function<int32_t(TableView&)> numberOfSections; // 1 when absent
    std::function<int32_t(TableView&, int32_t section)> numberOfRows;
    std::function<std::shared_ptr<TableViewCell>(TableView&, IndexPath)> cellForRow;
    std::function<std::string(TableView&, int32_t section)> titleForHeader;
    std::function<std::vector<std::string>(TableView&)> sectionIndexTitles;
    // The section an index title leads to; the title's position when absent.
    std::function<int32_t(TableView&, const std::string& title, int32_t index)> sectionForIndexTitle;
};

struct TableViewDelegate
{
    std::function<float(TableView&, IndexPath)> heightForRow;
    std::function<float(TableView&, int32_t section)> heightForHeader;
    std::function<std::shared_ptr<View>(TableView&, int32_t section)> viewForHeader;
    std::function<void(TableView&, IndexPath)> didSelectRow;
};

enum class ScrollPosition
{
    None,
    Top,
    Middle,
    Bottom,
};

class TableView : public ScrollView
{
public:
    static constexpr float kRowHeight = 44;
    static constexpr float kHeaderHeight = 22;
    static constexpr float kIndexWidth = 16;
    static constexpr double kDeselectDuration = 0.3;

    using ScrollView::ScrollView;
    const char* className() const override { return "TableView"; }

    TableViewDataSource& dataSource() { return _source; }
    TableViewDelegate& tableDelegate() { return _tableDelegate; }
    void setRowHeight(float h) { _rowHeight = h; }
    void setSectionHeaderHeight(float h) { _headerHeight = h; }
    void setTableHeaderView(std::shared_ptr<View> view);
    void setTableFooterView(std::shared_ptr<View> view);

    // Reads the sections and heights again and lays the rows in view out anew.
    void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    int32_t numberOfSections() const { return int32_t(_sections.size()); }
    int32_t numberOfRows(int32_t section) const;
    Rect rectForRow(IndexPath path) const;
    Rect rectForHeader(int32_t section) const; // where the header sits, floating included
    // Whether section headers stay pinned at the top while their section is in view.
    virtual bool floatsSectionHeaders() const { return true; }
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    TableViewCell* cellForRow(IndexPath path) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    size_t reusePoolSize() const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return _selected; }
    void selectRow(IndexPath path, bool animated, ScrollPosition position);
    void deselectRow(IndexPath path, bool animated);
    void scrollToRow(IndexPath path, ScrollPosition position, bool animated);
    // The index's touch: scrolls to the section of the title at y (the index's own
    // coordinates; past either end, the end's title) and answers it. None without an index, at
    // a height of 0, for a y that is no number, or when the title leads to no section.
    std::optional<int32_t> touchIndexAt(float y);

    void layoutSubviews() override;
    void drawOverlay(DisplayList& list) const override;
    // The index column takes its touches before the rows under it.
    View* hitTest(Point p) override;
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    // From the cells.
    void cellTapped(TableViewCell& cell);

protected:
    void contentOffsetChanged() override { layoutRows(); }

private:
    bool inIndex(Point p) const;
    struct Section
    {
        float top = 0, header = 0;
        std::vector<float> rowTops; // one past the last: the section's end
        std::string title;
        std::shared_ptr<View> headerView;
    };
    void layoutRows();

    TableViewDataSource _source;
    TableViewDelegate _tableDelegate;
    float _rowHeight = kRowHeight, _headerHeight = kHeaderHeight;
    std::shared_ptr<View> _tableHeader, _tableFooter;
    std::vector<Section> _sections;
    std::vector<std::string> _indexTitles;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> _visible;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> _reuse;
    std::optional<IndexPath> _selected;
    bool _loaded = false;
    bool _indexTouch = false;
};

} // namespace Vyx::Kit
