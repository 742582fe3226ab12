/*
 * Builds a sectioned table of songs from the game's song list. Data moves in two steps:
 * loadVQSongs fills the flat _songs, and setModelSortedByKey distributes those entries into
 * _sections and _sectionTitles, which the row and header methods read. viewDidLoad therefore
 * installs the table source, loads the songs and only then selects the challenge tab, the step
 * that produces the sections. Loading alone leaves the visible rows as they were. The compared
 * instrument is separate state, read each time a cell is filled, so changing it needs only a table
 * reload.
 */
#include "interface/online/mail/ComparisonScoreListViewController.h"

#include <algorithm>

#include "engine/core/system/kqReportHandler.h"
#include "game/data/SongList.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/profile/GamePass.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Online {

namespace {

// Each tab's outlet, action (its button's accessibility label) and title key.
struct TabNames
{
    const char* outlet;
    const char* action;
    const char* title;
};
// The rows are indexed with the Tab values, so their order must follow that enum: row 0 belongs to
// kChallengeTab and row 4 to kRecentTab.
constexpr TabNames kTabs[ComparisonScoreListViewController::kTabCount] = {
    {"challengeTabBarItem", "selectChallengeTab", "UI:Challenge"},
    {"artistTabBarItem", "selectArtistTab", "UI:Artist"},
    {"difficultyTabBarItem", "selectDifficultyTab", "UI:Difficulty"},
    {"highScoreTabBarItem", "selectHighScoreTab", "UI:High Score"},
    {"recentTabBarItem", "selectRecentTab", "UI:Recent"},
};

const std::string& songTitleOf(const HighScoreEntry& entry) { return entry.songTitle; }

// Turns a null C string into an empty one, since building a std::string from null is undefined.
std::string text(const char* s) { return s ? s : ""; }

} // namespace

void ComparisonScoreListViewController::registerNibConnections(Kit::NibConnections& connections)
{
    Kit::ViewController::registerNibConnections(connections);
    connections.outlet("scoreTable", _scoreTable);
    connections.outlet("tabBar", _tabBar);
    connections.outlet("tvCell", _tvCell);
    for (int32_t tab = 0; tab < kTabCount; ++tab)
    {
        connections.outlet(kTabs[tab].outlet, _items[tab]);
        // All five actions share one handler, which works out the tab from the sender itself. A
        // sender that is not a button becomes null in the cast and is ignored there.
        connections.action(kTabs[tab].action, [this](Kit::Control& sender) {
            tabBarDidSelectItem(dynamic_cast<Kit::Button*>(&sender));
        });
    }
}

void ComparisonScoreListViewController::viewDidLoad()
{
    Kit::ViewController::viewDidLoad();
    for (int32_t tab = 0; tab < kTabCount; ++tab)
        if (_items[tab])
            _items[tab]->setTitle(Shell::localizedString(kTabs[tab].title), Kit::kStateNormal);
    installTable();
    loadVQSongs();
    tabBarDidSelectItem(_items[kChallengeTab].get());
}

void ComparisonScoreListViewController::viewDidUnload()
{
    _songs.clear();
    _sections.clear();
    _sectionTitles.clear();
    _scoreTable.reset();
    _tabBar.reset();
    _tvCell.reset();
    for (auto& item : _items)
        item.reset();
    // Back to the value for no tab, so a later viewDidLoad starts from the same state as the
    // first.
    _selectedTab = -1;
    Kit::ViewController::viewDidUnload();
}

const std::shared_ptr<Kit::Button>& ComparisonScoreListViewController::tabBarItem(int32_t tab) const
{
    // The method returns a reference, so an index out of range needs an empty pointer that
    // outlives the call; a temporary would dangle.
    static const std::shared_ptr<Kit::Button> none;
    return tab >= 0 && tab < kTabCount ? _items[tab] : none;
}

void ComparisonScoreListViewController::loadVQSongs()
{
    _songs.clear();
    {
        // The guard lasts for this inner block only, so the list is read under it and the table
        // reloads after it is released.
        Profile::BetweenPasses between; // the song list, as the game thread uses it
        Game::Data::SongList* list = Game::Data::SongList::getInstance();
        // A missing list ends the loop at once and leaves _songs empty, and a null song is
        // skipped. The titles are copied into the entry, so rows do not depend on the song list
        // once the guard has gone.
        for (int32_t i = 0; list && i < list->getSongCount(); ++i)
            if (const Game::Data::SongDefinition* song = list->getSong(i))
                _songs.push_back(std::make_shared<HighScoreEntry>(HighScoreEntry{
                    text(song->_songString.c_str()), text(song->_artistString.c_str()), kPlaceholderScore,
                    kPlaceholderScore}));
    }
    reloadTable();
}

void ComparisonScoreListViewController::tabBarDidSelectItem(Kit::Button* item)
{
    // The test on item matters when an outlet is unset: without it a null item would equal the
    // first empty entry and count as that tab.
    const auto found = std::find_if(std::begin(_items), std::end(_items),
                                    [item](const std::shared_ptr<Kit::Button>& b) { return item && b.get() == item; });
    if (found == std::end(_items))
        return;
    // The position in _items is the tab number, so a match on the third button gives 2,
    // kDifficultyTab.
    _selectedTab = int32_t(found - std::begin(_items));
    for (const auto& b : _items)
        if (b)
            b->setSelected(b.get() == item);
    // The other four tabs stop here with only their highlight changed; the sections keep the order
    // they had.
    if (_selectedTab != kChallengeTab)
        return;
    setModelSortedByKey(songTitleOf);
    reloadTable();
}

// Rebuilds both section lists from _songs and leaves the reload to the caller. With the titles
// "Beta", "Atlas" and "Alpha" the result is section A with Alpha and Atlas, then section B with
// Beta, and no section for the other letters.
void ComparisonScoreListViewController::setModelSortedByKey(const std::string& (*key)(const HighScoreEntry&))
{
    const std::vector<std::string>& titles = Kit::EnglishCollation::sectionTitles();
    // One bucket per collation title, so the number from sectionForText picks both the bucket here
    // and its heading below.
    std::vector<std::vector<std::shared_ptr<HighScoreEntry>>> sections(titles.size());
    for (const auto& entry : _songs)
        if (entry)
            sections[size_t(Kit::EnglishCollation::sectionForText(key(*entry)))].push_back(entry);
    _sections.clear();
    _sectionTitles.clear();
    for (size_t s = 0; s < sections.size(); ++s)
    {
        if (sections[s].empty())
            continue;
        // The stable sort leaves songs whose keys compare equal in the order of _songs.
        std::stable_sort(sections[s].begin(), sections[s].end(), [key](const auto& a, const auto& b) {
            return Kit::EnglishCollation::compare(key(*a), key(*b)) < 0;
        });
        // Section and title are added together, after empty buckets are skipped. This keeps both
        // vectors the same length, so one section number serves for rows and heading alike.
        _sections.push_back(std::move(sections[s]));
        _sectionTitles.push_back(titles[s]);
    }
}

void ComparisonScoreListViewController::setInstrument(int32_t instrument)
{
    // The value is stored before the reload, because cellForRow reads it while filling the rows.
    _instrument.store(instrument, std::memory_order_seq_cst);
    reloadTable();
}

std::string ComparisonScoreListViewController::instrumentIconName(int32_t instrument)
{
    // The icon table has two entries (guitar and bass): any other instrument shows none.
    return instrument == 0 ? "GuitarIcon.png" : instrument == 1 ? "BassIcon.png" : "";
}

int32_t ComparisonScoreListViewController::numberOfRows(int32_t section) const
{
    // The sign is tested before the cast, since -1 as size_t would become a huge number. An
    // unknown section counts as having no rows.
    return section >= 0 && size_t(section) < _sections.size() ? int32_t(_sections[size_t(section)].size()) : 0;
}

std::string ComparisonScoreListViewController::titleForHeader(int32_t section) const
{
    return section >= 0 && size_t(section) < _sectionTitles.size() ? _sectionTitles[size_t(section)] : "";
}

void ComparisonScoreListViewController::reloadTable()
{
    if (_scoreTable)
        _scoreTable->reloadData();
}

void ComparisonScoreListViewController::installTable()
{
    if (!_scoreTable)
        return;
    // The screen holds the table and the table holds these closures, so they keep a weak pointer;
    // a strong one would be a cycle that never frees either. Callers of self must expect null once
    // the screen is gone.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ComparisonScoreListViewController>(weak.lock()); };
    _scoreTable->setRowHeight(kRowHeight);
    Shell::answerTableSource(*_scoreTable, self);
    Kit::TableViewDelegate& delegate = _scoreTable->tableDelegate();
    delegate.heightForRow = [](Kit::TableView&, Kit::IndexPath) { return kRowHeight; };
    delegate.didSelectRow = [](Kit::TableView&, Kit::IndexPath) {}; // a row does nothing
}

std::shared_ptr<Kit::TableViewCell> ComparisonScoreListViewController::cellForRow(Kit::TableView& table,
                                                                                  Kit::IndexPath path)
{
    // A cell the table hands back already has its parts, so the nib is loaded only when there is
    // none to reuse.
    std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
    {
        // The row nib's title, artist and icon moved into a challenge-list row (its background).
        Kit::NibContents contents;
        std::string error;
        // Loading with this screen as owner fills _tvCell through the "tvCell" outlet. After a
        // failure the error is logged and a row without parts is still returned, so the table gets
        // a cell either way.
        if (!Kit::Nib::load(kCellIdentifier, this, contents, error))
            Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
        auto made = std::make_shared<Play::ChallengeSelectionCell>(kCellIdentifier);
        if (_tvCell)
        {
            made->setFrame(Kit::Rect(0, 0, _tvCell->frame().size.width, kRowHeight));
            // Tags 1, 2 and 3 are the title, artist and icon. They keep their tags in the new row,
            // which is how the code below finds them again.
            for (int32_t tag : {1, 2, 3})
                if (Kit::View* part = _tvCell->viewWithTag(tag))
                    if (std::shared_ptr<Kit::View> kept = part->shared_from_this())
                    {
                        kept->removeFromSuperview();
                        made->addSubview(kept);
                    }
        }
        // The nib row has now given up its parts; dropping it means that a failed load next time
        // cannot pick up this emptied one.
        _tvCell.reset();
        made->selectedBackgroundColour = Kit::Colour::clear();
        cell = made;
    }
    // Section and row are both checked, so a path that no longer fits the model gives a null entry
    // and blank texts. Writing the blanks matters for a reused cell, which would otherwise keep
    // its former song.
    const std::shared_ptr<HighScoreEntry> entry =
        path.section >= 0 && size_t(path.section) < _sections.size() && path.row >= 0 &&
                size_t(path.row) < _sections[size_t(path.section)].size()
            ? _sections[size_t(path.section)][size_t(path.row)]
            : nullptr;
    if (auto* title = dynamic_cast<Kit::Label*>(cell->viewWithTag(1)))
        title->setText(entry ? entry->songTitle : "");
    if (auto* artist = dynamic_cast<Kit::Label*>(cell->viewWithTag(2)))
        artist->setText(entry ? entry->songArtist : "");
    // Read once, so the icon and the log line agree even if the instrument is changed meanwhile.
    const int32_t shown = instrument();
    if (auto* icon = dynamic_cast<Kit::ImageView*>(cell->viewWithTag(3)))
    {
        const std::string name = instrumentIconName(shown);
        // An instrument without an icon sets a null image, which removes the one a reused cell may
        // still show.
        icon->setImage(name.empty() ? nullptr : Shell::imageNamed(name));
    }
    Core::kqPrintf("<ComparisonScoreListViewController> Instrument on Load: %d\n", int(shown));
    return cell;
}

} // namespace Vyx::Online
