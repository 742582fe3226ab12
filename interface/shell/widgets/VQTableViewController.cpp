/*
 * Answers a table's questions from a model of sections, titles and active flags held in step by
 * section index. Subclasses fill the entries and then sort them into titled sections; if none were
 * made by the time the screen appears, viewWillAppear shows the entries as one untitled section
 * and reloads the table. Sorting builds new sections that share the entry objects and leaves the
 * entry list in its own order. Rows come from the table's free cells or from the row nib, whose
 * cell arrives through the tvCell outlet. The cell class at the end passes its drawing to a child
 * view that covers it.
 */
#include "interface/shell/widgets/VQTableViewController.h"

#include <algorithm>

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/DrawnView.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Shell {

VQTableViewController::VQTableViewController() = default;

void VQTableViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("tableView", _tableView);
    connections.outlet("tvCell", _tvCell);
}

// Replacing the table installs the callbacks on the new one at once; a null table is accepted and
// leaves the screen without one.
void VQTableViewController::setTableView(std::shared_ptr<Kit::TableView> table)
{
    _tableView = std::move(table);
    installTable();
}

void VQTableViewController::installTable()
{
    if (!_tableView)
        return;
    // The table lives in this screen's view: its questions reach the screen while it lives.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // Each callback locks the weak reference for the length of one question. Holding the screen
    // strongly would make a cycle, since the screen owns the table and the table owns the
    // callbacks. Once the screen is gone, the answers are zero heights, no header and no action.
    auto self = [weak] { return std::dynamic_pointer_cast<VQTableViewController>(weak.lock()); };
    answerTableSource(*_tableView, self);
    Kit::TableViewDelegate& delegate = _tableView->tableDelegate();
    delegate.heightForRow = [self](Kit::TableView&, Kit::IndexPath path) {
        auto s = self();
        return s ? s->heightForRow(path) : 0.0f;
    };
    delegate.heightForHeader = [self](Kit::TableView&, int32_t section) {
        auto s = self();
        return s ? s->heightForHeader(section) : 0.0f;
    };
    delegate.viewForHeader = [self](Kit::TableView&, int32_t section) {
        auto s = self();
        return s ? s->viewForHeader(section) : nullptr;
    };
    delegate.didSelectRow = [self](Kit::TableView& table, Kit::IndexPath path) {
        if (auto s = self())
            s->didSelectRow(table, path);
    };
}

// Puts the model and the look fields back to their defaults, so a subclass calls this first and
// sets its own rowNibName, row height and entries afterwards; values set before the view loads are
// lost.
void VQTableViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    itemCount = 0;
    _sections.clear();
    _titles.clear();
    _active.clear();
    _headers.clear();
    _entries = std::make_shared<Entries>();
    sectionHeaderDisplayType = 0;
    sectionHeaderHeight = kSectionHeaderHeight;
    rowNibName = kRowNibName;
    _rowHeight = kRowHeight;
    showSidebar = showSectionHeaders = true;
    preserveSectionHeaderTextPosition = false;
    sectionHeaderTextMargin = 10;
    installTable();
}

void VQTableViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    _headers.clear();
    _active.clear();
    _tableView.reset();
    _titles.clear();
    _sections.clear();
    // A new empty list rather than a null pointer, as entries() and viewWillAppear dereference it
    // unchecked.
    _entries = std::make_shared<Entries>();
}

void VQTableViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    // Entries with no sections mean that no sort has run, and without this step the table would
    // report no sections and show nothing.
    if (_sections.empty() && !_entries->empty())
        setToDefaultTable();
    if (_tableView)
        _tableView->reloadData();
}

// Scrolling is stopped first, so the list stands still while the screen moves out.
void VQTableViewController::back()
{
    stopScrolling();
    VQViewController::back();
}

// ---- the table's questions ---------------------------------------------------------------

int32_t VQTableViewController::numberOfRows(int32_t section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return int32_t(_sections[size_t(section)]->size());
}

std::string VQTableViewController::titleForHeader(int32_t section) const
{
    // The default table has a section and no titles (decision 1405).
    if (section < 0 || size_t(section) >= _titles.size())
        return {};
    return _titles[size_t(section)];
}

std::vector<std::string> VQTableViewController::sectionIndexTitles() const
{
    return showSidebar ? _titles : std::vector<std::string>();
}

float VQTableViewController::heightForHeader(int32_t section) const
{
    // A header of height 0 hides a section's title. This covers empty sections of the collated
    // model, whose titles stay in the side index, and the default table, whose _active is empty.
    if (!showSectionHeaders || section < 0 || size_t(section) >= _active.size() || !_active[size_t(section)])
        return 0;
    return sectionHeaderHeight;
}

// Header views are cached by title, not by section index, so after a re-sort a title finds its
// earlier view wherever its section now stands. sectionHeaderDisplayType is read only when a view
// is made; changing it later does not alter the cached ones.
std::shared_ptr<Kit::View> VQTableViewController::viewForHeader(int32_t section)
{
    if (section < 0 || size_t(section) >= _titles.size())
        return nullptr;
    const std::string& title = _titles[size_t(section)];
    auto it = _headers.find(title);
    if (it == _headers.end())
    {
        if (size_t(section) >= _active.size() || !_active[size_t(section)])
            return nullptr;
        auto header = std::make_shared<CommonSectionHeaderView>();
        header->setDisplayType(sectionHeaderDisplayType);
        it = _headers.emplace(title, std::move(header)).first;
    }
    it->second->setIndexTitle(title);
    return it->second;
}

std::shared_ptr<Kit::TableViewCell> VQTableViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    (void)path;
    if (std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell(rowNibName))
        return cell;
    ++_rowNibLoads;
    Kit::NibContents contents;
    std::string error;
    std::shared_ptr<Kit::TableViewCell> cell;
    // The nib is loaded with this screen as owner, which connects the new cell to _tvCell. It is
    // moved out at once, and the reset below keeps one row's cell from being taken for the next.
    if (Kit::Nib::load(rowNibName, this, contents, error))
        cell = std::move(_tvCell);
    else
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
    _tvCell.reset();
    // A broken or absent row nib shows an empty row rather than none.
    if (!cell)
        cell = std::make_shared<Kit::TableViewCell>(rowNibName);
    cell->selectedBackgroundColour = Kit::Colour::clear();
    return cell;
}

// ---- the model ---------------------------------------------------------------------------

void VQTableViewController::setToDefaultTable()
{
    // The section is the entry list itself, not a copy, so entries added later count as rows on
    // the next reload. Sections made by a sort are separate lists and need another sort.
    _sections = {_entries};
    _titles.clear();
    _active.clear();
    showSidebar = false;
    showSectionHeaders = false;
}

// Walks the sections, taking each one's size off the index until it falls inside one. With
// sections of 3 and 2 rows, index 4 is past the first, becomes 1 and gives the second row of the
// second section.
VQTableViewController::Entry VQTableViewController::getSortedEntryByGlobalIndex(int32_t index) const
{
    if (index < 0)
        return nullptr;
    for (const auto& section : _sections)
    {
        if (size_t(index) < section->size())
            return (*section)[size_t(index)];
        index -= int32_t(section->size());
    }
    return nullptr;
}

std::optional<int32_t> VQTableViewController::indexPathToGlobalIndex(Kit::IndexPath path) const
{
    if (path.section < 0)
        return 0;
    if (path.section >= numberOfSections())
        return std::nullopt;
    // The reverse of getSortedEntryByGlobalIndex: with sections of 3 and 2 rows, section 1 row 1
    // gives 1 + 3 = 4.
    int32_t index = path.row;
    for (int32_t s = 0; s < path.section; ++s)
        index += int32_t(_sections[size_t(s)]->size());
    return index;
}

// Sections stand in the order their titles are first met, so sectionCompare decides the section
// order and entryCompare the order inside each. Equal entries keep their earlier order, as both
// sorts are stable. With collate and no comparisons, keys Beta, Abba, Bravo give section B with
// Beta and Bravo, then A with Abba. The table is not reloaded here.
void VQTableViewController::sortByKey(const KeyMethod& key, const CompareMethod& sectionCompare,
                                      const CompareMethod& entryCompare, bool collate)
{
    stopScrolling();
    Entries copy = *_entries;
    auto less = [](const CompareMethod& compare) {
        return [&compare](const Entry& a, const Entry& b) { return compare(*a, *b); };
    };
    if (sectionCompare)
        std::stable_sort(copy.begin(), copy.end(), less(sectionCompare));
    std::vector<std::shared_ptr<Entries>> sections;
    std::vector<std::string> titles;
    std::map<std::string, size_t> byTitle;
    for (const Entry& entry : copy)
    {
        const std::string k = key ? key(*entry) : std::string();
        std::string title = k;
        if (collate)
        {
            const unsigned char first = k.empty() ? 0 : static_cast<unsigned char>(k[0]);
            // Only ASCII letters get a section of their own; digits, an empty key and the first
            // byte of an accented UTF-8 letter go under "#".
            const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
            title = letter ? std::string(1, char(first)) : std::string("#");
        }
        auto [it, added] = byTitle.emplace(title, sections.size());
        if (added)
        {
            sections.push_back(std::make_shared<Entries>());
            titles.push_back(title);
        }
        sections[it->second]->push_back(entry);
    }
    if (entryCompare)
        for (auto& section : sections)
            std::stable_sort(section->begin(), section->end(), less(entryCompare));
    // A section is made here only when an entry needs it, so none is empty and all show their
    // headers.
    _active.assign(sections.size(), true);
    _sections = std::move(sections);
    _titles = std::move(titles);
}

// Makes a section for every collation title, even an empty one, so the section numbers match the
// side index; _active then marks which have rows and show a header.
void VQTableViewController::setModelSortedByKey(const KeyMethod& key)
{
    stopScrolling();
    const std::vector<std::string>& titles = Kit::EnglishCollation::sectionTitles();
    std::vector<std::shared_ptr<Entries>> sections;
    for (size_t i = 0; i < titles.size(); ++i)
        sections.push_back(std::make_shared<Entries>());
    for (const Entry& entry : *_entries)
    {
        const int32_t s = Kit::EnglishCollation::sectionForText(key ? key(*entry) : std::string());
        sections[size_t(std::clamp(s, 0, int32_t(sections.size()) - 1))]->push_back(entry);
    }
    _active.clear();
    for (auto& section : sections)
    {
        std::stable_sort(section->begin(), section->end(), [&key](const Entry& a, const Entry& b) {
            // Without a key, all entries compare equal and the stable sort leaves them in entry
            // order.
            return key && Kit::EnglishCollation::compare(key(*a), key(*b)) < 0;
        });
        _active.push_back(!section->empty());
    }
    _sections = std::move(sections);
    _titles = titles;
}

void VQTableViewController::stopScrolling()
{
    // Setting the offset the table already has, without animation, ends a running scroll where it
    // stands.
    if (_tableView)
        _tableView->setContentOffset(_tableView->contentOffset(), false);
}

// ---- cells -------------------------------------------------------------------------------

namespace {
// The drawing view: its drawing is its cell's drawContentView.
class HyperTableViewCellView : public Kit::DrawnView
{
public:
    const char* className() const override { return "HyperTableViewCellView"; }

protected:
    void draw(Kit::DrawContext& context, const Kit::Rect& bounds) const override
    {
        // Looked up at each draw, so the view holds no pointer to its cell; under any other parent
        // it draws nothing.
        if (auto* cell = dynamic_cast<const HyperTableViewCell*>(superview()))
            cell->drawContentView(context, bounds);
    }
};
} // namespace

HyperTableViewCell::HyperTableViewCell(std::string reuseIdentifier)
    : Kit::TableViewCell(std::move(reuseIdentifier)), _drawing(std::make_shared<HyperTableViewCellView>())
{
    _drawing->setFrame(bounds());
    _drawing->setBackgroundColour(Kit::Colour::clear());
    // Touches go to the cell, which selects its row.
    _drawing->setUserInteractionEnabled(false);
    addSubview(_drawing);
    selectedBackgroundColour = Kit::Colour::clear();
}

void HyperTableViewCell::setFrame(const Kit::Rect& frame)
{
    Kit::TableViewCell::setFrame(frame);
    _drawing->setFrame(bounds());
}

void HyperTableViewCell::layoutSubviews()
{
    Kit::TableViewCell::layoutSubviews();
    // Repeated at layout, so the drawing view covers the cell again whatever changed its bounds.
    _drawing->setFrame(bounds());
}

// The row's content is drawn by the child view, so that is the view to mark.
void HyperTableViewCell::setNeedsDisplay() { _drawing->setNeedsDisplay(); }

void HyperTableViewCell::setHighlighted(bool highlighted, bool animated)
{
    (void)animated;
    Kit::TableViewCell::setHighlighted(highlighted);
    // drawContentView may draw the highlighted look, so the picture made before the change is out
    // of date.
    setNeedsDisplay();
}

// Makes these classes available by name through the shared registry, so it has to run before
// anything asks the registry for them.
void registerTableClasses()
{
    Kit::ClassRegistry& r = Kit::ClassRegistry::shared();
    r.registerController<VQViewController>("VQViewController");
    r.registerController<VQTableViewController>("VQTableViewController");
    r.registerView("HyperTableViewCell", [] { return std::make_shared<HyperTableViewCell>(); });
}

} // namespace Vyx::Shell
