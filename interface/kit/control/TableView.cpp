/*
 * Lays out rows of cells in a scroll view, keeping cells only for the rows in sight. reloadData
 * asks the source for counts and heights and stores the top of each row; layoutRows then works
 * from those stored positions, returns cells that left the view to pools by identifier and asks
 * the source for the missing ones. A tap travels from the cell to the table, which updates the
 * selection and tells the delegate. A strip of index titles on the right edge takes touches ahead
 * of the rows and jumps between sections.
 */
#include "interface/kit/control/TableView.h"

#include <algorithm>
#include <cmath>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Kit
{

// ---- the cell ------------------------------------------------------------------------------

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, TableView::kRowHeight}), _reuse(std::move(reuseIdentifier)),
      _selectionView(std::make_shared<View>()), _content(std::make_shared<View>()), _text(std::make_shared<Label>())
{
    setBackgroundColour(Colour::white());
    _selectionView->setAlpha(0);
    // With interaction off for both the selection view and the content, touches land on the cell,
    // whose handlers drive the highlight.
    _selectionView->setUserInteractionEnabled(false);
    _content->setUserInteractionEnabled(false);
    _text->setFont({"HelveticaNeue-Bold", 20});
    // Added first, so the selection colour lies beneath the content and shows through its alpha
    // alone.
    addSubview(_selectionView);
    addSubview(_content);
    _content->addSubview(_text);
}

TableView* TableViewCell::table() const
{
    // Climbs past any views in between. A cell waiting in a pool has no superview and gets null.
    for (View* up = superview(); up; up = up->superview())
        if (auto* t = dynamic_cast<TableView*>(up))
            return t;
    return nullptr;
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    _selectionView->setFrame(b);
    // Applied on layout, so a changed selection colour shows from the next layout on.
    _selectionView->setBackgroundColour(selectedBackgroundColour);
    _content->setFrame(b);
    _text->setFrame(b.inset(10, 0));
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    _selected = selected;
    RunLoop* loop = RunLoop::main();
    if (animated && loop)
    {
        AnimationOptions o;
        o.duration = TableView::kDeselectDuration;
        o.beginFromCurrentState = true;
        loop->animate(o, [&] { _selectionView->setAlpha(selected ? 1.0f : 0.0f); });
    }
    else
        _selectionView->setAlpha(selected || _highlighted ? 1.0f : 0.0f);
}

void TableViewCell::prepareForReuse()
{
    // The highlight must go first: setSelected(false) would otherwise find it set and leave the
    // colour visible on the reused cell.
    setHighlighted(false);
    setSelected(false);
}

void TableViewCell::touchesBegan(const TouchList&)
{
    setHighlighted(true);
    _selectionView->setAlpha(1);
}

void TableViewCell::touchesEnded(const TouchList& touches)
{
    setHighlighted(false);
    TableView* t = table();
    bool inside = !touches.empty() && bounds().contains(touches[0]->locationInView(this));
    // The table then sets the selected state. With the finger lifted outside, or with no table,
    // the else branch restores the look the cell had before the touch.
    if (t && inside)
        t->cellTapped(*this);
    else
        setSelected(_selected);
}

void TableViewCell::touchesCancelled(const TouchList&)
{
    setHighlighted(false);
    setSelected(_selected);
}

// ---- the table -----------------------------------------------------------------------------

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (_tableHeader)
        _tableHeader->removeFromSuperview();
    _tableHeader = std::move(view);
    if (_tableHeader)
        addSubview(_tableHeader);
    // The header's height shifts every section and row below it, so the stored positions are
    // rebuilt.
    reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (_tableFooter)
        _tableFooter->removeFromSuperview();
    _tableFooter = std::move(view);
    if (_tableFooter)
        addSubview(_tableFooter);
    reloadData();
}

// Rebuilds the stored layout from top to bottom with a running y, which ends as the content
// height. Row heights are asked for all rows here, while cells are asked for only in layoutRows.
void TableView::reloadData()
{
    for (auto& [path, cell] : _visible)
    {
        cell->removeFromSuperview();
        // Pooled before the rows are laid out again, so the source can dequeue these same cells.
        _reuse[cell->reuseIdentifier()].push_back(cell);
    }
    _visible.clear();
    for (auto& s : _sections)
        if (s.headerView)
            s.headerView->removeFromSuperview();
    _sections.clear();
    // From now on layoutSubviews lays out rows without loading the data again.
    _loaded = true;
    const float width = bounds().size.width;
    float y = 0;
    if (_tableHeader)
    {
        _tableHeader->setFrame({0, 0, width, _tableHeader->frame().size.height});
        y += _tableHeader->frame().size.height;
    }
    // A source without a section callback has one section, and negative counts are taken as zero.
    const int32_t count = _source.numberOfSections ? std::max(0, _source.numberOfSections(*this)) : 1;
    for (int32_t s = 0; s < count; ++s)
    {
        Section sec;
        sec.top = y;
        sec.title = _source.titleForHeader ? _source.titleForHeader(*this, s) : std::string();
        sec.headerView = _tableDelegate.viewForHeader ? _tableDelegate.viewForHeader(*this, s) : nullptr;
        if (!sec.headerView && !sec.title.empty())
        {
            auto label = std::make_shared<Label>();
            label->setText(sec.title);
            label->setFont({"HelveticaNeue-Bold", 17});
            label->setTextColour(Colour::white());
            label->setBackgroundColour({0.45f, 0.5f, 0.55f, 0.9f});
            sec.headerView = label;
        }
        // The delegate's height wins even without a header view, which then leaves an empty gap.
        // Without the callback only a section with a view or title gets header room.
        if (_tableDelegate.heightForHeader)
            sec.header = std::max(0.0f, _tableDelegate.heightForHeader(*this, s));
        else
            sec.header = sec.headerView ? _headerHeight : 0;
        y += sec.header;
        const int32_t rows = _source.numberOfRows ? std::max(0, _source.numberOfRows(*this, s)) : 0;
        for (int32_t r = 0; r < rows; ++r)
        {
            sec.rowTops.push_back(y);
            y += _tableDelegate.heightForRow ? std::max(0.0f, _tableDelegate.heightForRow(*this, {s, r})) : _rowHeight;
        }
        // One entry more than there are rows, marking the section's end. A section at 0 with a
        // 22-point header and three 44-point rows stores 22, 66, 110, 154, so a row's height is
        // the next entry less its own.
        sec.rowTops.push_back(y);
        _sections.push_back(std::move(sec));
    }
    if (_tableFooter)
    {
        _tableFooter->setFrame({0, y, width, _tableFooter->frame().size.height});
        y += _tableFooter->frame().size.height;
    }
    setContentSize({width, y});
    _indexTitles = _source.sectionIndexTitles ? _source.sectionIndexTitles(*this) : std::vector<std::string>{};
    // The selection is kept by position, and dropped only when that section or row no longer
    // exists.
    if (_selected && (_selected->section >= numberOfSections() || _selected->row >= numberOfRows(_selected->section)))
        _selected.reset();
    layoutRows();
}

int32_t TableView::numberOfRows(int32_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    // The end entry is always stored, so an empty section gives 1 - 1 = 0.
    return int32_t(_sections[size_t(section)].rowTops.size()) - 1;
}

Rect TableView::rectForRow(IndexPath path) const
{
    // An unknown path gives an empty rectangle, which layoutRows and scrollToRow test for.
    if (path.row < 0 || path.row >= numberOfRows(path.section))
        return {};
    const Section& s = _sections[size_t(path.section)];
    float top = s.rowTops[size_t(path.row)], bottom = s.rowTops[size_t(path.row) + 1];
    return {0, top, bounds().size.width, bottom - top};
}

Rect TableView::rectForHeader(int32_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return {};
    const Section& s = _sections[size_t(section)];
    // With the section from 100 to 300 and a 22-point header, offset 150 puts the header at 150,
    // offset 290 holds it at 278 so it ends with its section, and offset 50 leaves it at 100.
    const float end = s.rowTops.back();
    if (!floatsSectionHeaders())
        return {0, s.top, bounds().size.width, s.header};
    // Pinned at the top of the view while the section is in it, pushed up by the next one.
    float y = std::clamp(bounds().origin.y, s.top, std::max(s.top, end - s.header));
    return {0, y, bounds().size.width, s.header};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const
{
    for (int32_t s = 0; s < numberOfSections(); ++s)
    {
        const auto& tops = _sections[size_t(s)].rowTops;
        // Points on a header, or in a section without rows, match nothing. The x coordinate plays
        // no part.
        if (tops.size() < 2 || p.y < tops.front() || p.y >= tops.back())
            continue;
        // Finds the first top beyond the point; the row is the one before. With tops 22, 66, 110,
        // a y of 66 finds index 2 and so row 1: a shared edge belongs to the lower row.
        auto it = std::upper_bound(tops.begin(), tops.end(), p.y);
        return IndexPath{s, int32_t(it - tops.begin()) - 1};
    }
    return std::nullopt;
}

TableViewCell* TableView::cellForRow(IndexPath path) const
{
    auto it = _visible.find(path);
    return it == _visible.end() ? nullptr : it->second.get();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : _visible)
        paths.push_back(path);
    return paths;
}

size_t TableView::reusePoolSize() const
{
    size_t n = 0;
    for (const auto& [id, cells] : _reuse)
        n += cells.size();
    return n;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    auto it = _reuse.find(identifier);
    if (it == _reuse.end() || it->second.empty())
        return nullptr;
    std::shared_ptr<TableViewCell> cell = it->second.back();
    it->second.pop_back();
    // Clears highlight and selection left from the cell's former row before the source fills it.
    cell->prepareForReuse();
    return cell;
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!_loaded)
        reloadData();
    else
        layoutRows();
}

void TableView::layoutRows()
{
    const Rect b = bounds();
    const float top = b.minY(), bottom = b.maxY();
    // Cells that left the view go to their pool first, so the new rows can take them.
    for (auto it = _visible.begin(); it != _visible.end();)
    {
        Rect r = rectForRow(it->first);
        // The rectangle is also empty when the row no longer exists. A row that merely touches an
        // edge of the view counts as out of sight.
        if (r.empty() || r.maxY() <= top || r.minY() >= bottom)
        {
            it->second->removeFromSuperview();
            // The pool takes its own reference before the erase, so the cell stays alive.
            _reuse[it->second->reuseIdentifier()].push_back(it->second);
            it = _visible.erase(it);
        }
        else
            ++it;
    }
    if (_source.cellForRow)
        for (int32_t s = 0; s < numberOfSections(); ++s)
        {
            const auto& tops = _sections[size_t(s)].rowTops;
            // Skips a section that is wholly out of sight without looking at its rows.
            if (tops.back() <= top || tops.front() >= bottom)
                continue;
            for (int32_t r = 0; r + 1 < int32_t(tops.size()); ++r)
            {
                // Rows that already have a cell are skipped, so the source is asked only for rows
                // newly in view.
                if (tops[size_t(r) + 1] <= top || tops[size_t(r)] >= bottom || _visible.count({s, r}))
                    continue;
                std::shared_ptr<TableViewCell> cell = _source.cellForRow(*this, {s, r});
                if (!cell)
                    continue;
                cell->setFrame(rectForRow({s, r}));
                // A cell carries no selection from its pool, so the state is set from the table's
                // record. With nothing selected the comparison is false.
                cell->setSelected(_selected == IndexPath{s, r});
                // Inserted at the back, so new cells stay beneath the section headers.
                insertSubview(cell, 0);
                _visible[{s, r}] = cell;
            }
        }
    // Headers over the rows, the floating one at the top.
    for (int32_t s = 0; s < numberOfSections(); ++s)
    {
        Section& sec = _sections[size_t(s)];
        if (!sec.headerView || sec.header <= 0)
            continue;
        sec.headerView->setFrame(rectForHeader(s));
        // Headers are attached on their first layout and afterwards raised, in section order, so a
        // later header lies over an earlier one.
        if (sec.headerView->superview() != this)
            addSubview(sec.headerView);
        else
            bringSubviewToFront(sec.headerView.get());
    }
}

void TableView::cellTapped(TableViewCell& cell)
{
    for (auto& [path, c] : _visible)
        if (c.get() == &cell)
        {
            // Copied because the delegate may reload the table, which empties the map and would
            // leave the reference dangling. For the same reason the loop is left straight after
            // the callback.
            IndexPath p = path;
            selectRow(p, false, ScrollPosition::None);
            if (_tableDelegate.didSelectRow)
                _tableDelegate.didSelectRow(*this, p);
            return;
        }
}

void TableView::selectRow(IndexPath path, bool animated, ScrollPosition position)
{
    if (path.row < 0 || path.row >= numberOfRows(path.section))
        return;
    // A selected row out of sight has no cell to repaint; layoutRows sets the state when it
    // returns.
    if (_selected)
        if (TableViewCell* old = cellForRow(*_selected))
            old->setSelected(false);
    _selected = path;
    if (TableViewCell* cell = cellForRow(path))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToRow(path, position, animated);
}

void TableView::deselectRow(IndexPath path, bool animated)
{
    // Deselecting some other row leaves the recorded selection alone, though that row's cell is
    // still repainted.
    if (_selected == path)
        _selected.reset();
    if (TableViewCell* cell = cellForRow(path))
        cell->setSelected(false, animated);
}

void TableView::scrollToRow(IndexPath path, ScrollPosition position, bool animated)
{
    Rect r = rectForRow(path);
    if (r.empty())
        return;
    const float h = bounds().size.height, at = contentOffset().y;
    // Rows under a pinned header: the section's header covers the top.
    const float header = floatsSectionHeaders() ? _sections[size_t(path.section)].header : 0.0f;
    // Stays the current offset when the row is already fully in view and no position was asked
    // for.
    float y = at;
    switch (position)
    {
    case ScrollPosition::Top:
        y = r.minY() - header;
        break;
    case ScrollPosition::Middle:
        y = r.midY() - h * 0.5f;
        break;
    case ScrollPosition::Bottom:
        y = r.maxY() - h;
        break;
    case ScrollPosition::None:
        // Scrolls as little as possible. With offset 100, height 400 and a 22-point header, a row
        // from 110 to 154 moves the offset to 88, and one from 490 to 534 moves it to 134.
        if (r.minY() - header < at)
            y = r.minY() - header;
        else if (r.maxY() > at + h)
            y = r.maxY() - h;
        break;
    }
    // Rows near either end of the content cannot always reach the place asked for.
    y = std::clamp(y, 0.0f, maximumOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

std::optional<int32_t> TableView::touchIndexAt(float y)
{
    if (_indexTitles.empty())
        return std::nullopt;
    const int32_t count = int32_t(_indexTitles.size());
    const float step = bounds().size.height / float(count);
    // A zero-height strip (or a y that is no number) has no title under any touch: the step
    // would divide by zero and the index turn into no integer.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(y))
        return std::nullopt;
    // Clamped before the conversion, since the finger may slide beyond the strip. With 20 titles
    // over 400 points the step is 20: y = 130 gives title 6, y = -5 gives 0 and y = 400 gives 19.
    const int32_t i = int32_t(std::clamp(y / step, 0.0f, float(count - 1)));
    // Without a mapping callback title i stands for section i. A result outside the sections
    // scrolls nothing.
    const int32_t section =
        _source.sectionForIndexTitle ? _source.sectionForIndexTitle(*this, _indexTitles[size_t(i)], i) : i;
    if (section < 0 || section >= numberOfSections())
        return std::nullopt;
    const Section& s = _sections[size_t(section)];
    float to = std::clamp(s.top, 0.0f, maximumOffset().y);
    setContentOffset({contentOffset().x, to}, false);
    return section;
}

bool TableView::inIndex(Point p) const
{
    // The bounds move with the content offset, so the strip stays at the view's right edge in the
    // same coordinates as the point.
    const Rect b = bounds();
    return !_indexTitles.empty() && p.x >= b.maxX() - kIndexWidth && b.contains(p);
}

View* TableView::hitTest(Point p)
{
    View* hit = ScrollView::hitTest(p);
    // Within the strip the table answers in place of the cell beneath, so its own touch handlers
    // run.
    return hit && inIndex(p) ? this : hit;
}

void TableView::touchesBegan(const TouchList& touches)
{
    // Decided once, when the touch begins: a finger that later slides off the strip goes on
    // choosing titles, and one that slides onto it goes on scrolling.
    _indexTouch = !touches.empty() && inIndex(touches[0]->locationInView(this));
    if (!_indexTouch)
        return ScrollView::touchesBegan(touches);
    // Takes the content offset out of the position: at offset 500 a touch at 630 is 130 points
    // down the strip.
    touchIndexAt(touches[0]->locationInView(this).y - bounds().origin.y);
}

void TableView::touchesMoved(const TouchList& touches)
{
    if (!_indexTouch)
        return ScrollView::touchesMoved(touches);
    if (!touches.empty())
        touchIndexAt(touches[0]->locationInView(this).y - bounds().origin.y);
}

void TableView::touchesEnded(const TouchList& touches)
{
    if (!_indexTouch)
        return ScrollView::touchesEnded(touches);
    // The scroll view was not told of this touch's start, so it is not told of its end either.
    _indexTouch = false;
}

void TableView::drawOverlay(DisplayList& list) const
{
    ScrollView::drawOverlay(list);
    // The index: its titles down the right edge, over the rows.
    if (_indexTitles.empty())
        return;
    const Rect b = shownBounds();
    // The same division of the height as in touchIndexAt, so a touch picks the title drawn under
    // it.
    const float step = b.size.height / float(_indexTitles.size());
    TextStyle style{{"HelveticaNeue-Bold", 12}, {0.3f, 0.3f, 0.3f, 1}, TextAlignment::Center, LineBreakMode::Clip, 1};
    for (size_t i = 0; i < _indexTitles.size(); ++i)
        TextRenderer::current().draw(list, _indexTitles[i], style,
                                     {b.maxX() - kIndexWidth, b.minY() + step * float(i), kIndexWidth, step});
}

} // namespace Vyx::Kit
