/*
 * Drives two linked table screens: a menu whose four rows open a rock-rank board or a song list
 * for guitar or bass, and that song list, which opens a song's board. In both, a table path is
 * turned into an index into the sorted rows, and the row found there fills the cell or answers the
 * tap. Each screen hands its instrument and titles to the next one before pushing it. The song
 * list builds its rows when its view loads and sorts them again on each tab press, while song
 * validity is looked up anew in the game's song list for each cell and tap.
 */
#include "interface/online/boards/LeaderBoardViewerViewControllers.h"

#include <algorithm>
#include <cctype>

#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/view/Label.h"
#include "interface/online/boards/BoardParts.h"
#include "interface/online/boards/BoardServices.h"
#include "interface/online/boards/LeaderBoardEntries.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/play/challenges/ChallengeScreenParts.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {

namespace {

// Saved results are read for difficulties 0 to 3 of each song.
constexpr int32_t kDifficulties = 4;

// Gives 0 while there is no system data, so callers need no check of their own.
int32_t crowdPercent()
{
    const Game::Data::SystemData* system = Play::systemData();
    return system ? system->_crowdSfxVolumePercentSongSelect : 0;
}

std::string upperCased(std::string text)
{
    // Works byte by byte. The cast matters because toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Turns a three-way compare method into the "comes before" test the table sorts with: -1 gives
// true, 0 and 1 give false, so equal rows are never before each other. The downcasts are
// unchecked, so it may only be used on a table whose rows are all of type Entry.
template <class Entry> Shell::VQTableViewController::CompareMethod before(int (Entry::*compare)(const Entry&) const)
{
    return [compare](const Shell::TableEntry& a, const Shell::TableEntry& b) {
        return (static_cast<const Entry&>(a).*compare)(static_cast<const Entry&>(b)) < 0;
    };
}

const LeaderBoardViewerSongEntry& songOf(const Shell::TableEntry& e) { return static_cast<const LeaderBoardViewerSongEntry&>(e); }

} // namespace

// ---- the menu ----------------------------------------------------------------------------

void LeaderBoardViewerMainViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    connections.outlet("playerNameLabel", _playerNameLabel);
}

void LeaderBoardViewerMainViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    sectionHeaderDisplayType = 1;
    rowNibName = "LeaderBoardViewerMainTableCell";
    setRowHeight(47);
    sectionHeaderHeight = 40;
    showSidebar = false;
    preserveSectionHeaderTextPosition = true;
    setRender3DBackground(false);
    setTitle(Shell::localizedString("Leaderboards"));
    using Main = LeaderBoardViewerMainViewController;
    // Both arrays are read with the same index, so their orders must match: index 3 pairs "Songs"
    // and "BASS" with goToSongSelectionBass. The first text is the section, the second the row's
    // name.
    const std::pair<const char*, const char*> names[] = {
        {"Rock Ranks", "GUITAR"}, {"Rock Ranks", "BASS"}, {"Songs", "GUITAR"}, {"Songs", "BASS"}};
    void (Main::*actions[])() = {&Main::goToGuitarSkillBoard, &Main::goToBassSkillBoard, &Main::goToSongSelectionGuitar,
                                 &Main::goToSongSelectionBass};
    for (size_t i = 0; i < std::size(names); ++i)
        entries().push_back(std::make_shared<LeaderBoardViewerMainEntry>(
            Shell::localizedString(names[i].first), Shell::localizedString(names[i].second),
            [this, action = actions[i]] { (this->*action)(); }));
    // Sections in the order first met, names descending inside them.
    sortByKey([](const Shell::TableEntry& e) { return static_cast<const LeaderBoardViewerMainEntry&>(e).category; },
              nullptr, before(&LeaderBoardViewerMainEntry::compareNames), false);
    if (tableView())
    {
        // These heights repeat the ones given to the controller above; change both together.
        tableView()->setRowHeight(47);
        tableView()->setSectionHeaderHeight(40);
        tableView()->setTableFooterView(footerImage("ChallengeMain_CellFooter.png"));
    }
}

void LeaderBoardViewerMainViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    // The label belongs to the unloaded view. Code that uses it checks for null, since the screen
    // can outlive its view.
    _playerNameLabel.reset();
}

void LeaderBoardViewerMainViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    Play::ChallengeParts::post(24, 0, 3);
    Play::ChallengeParts::post(23, 1, crowdPercent());
    BoardServices& s = boardServices();
    // Each service is an optional function. Without one that tells anonymous players apart, the
    // player counts as named and no name is asked for.
    if (s.anonymous && s.anonymous())
    {
        askForName([this] { enterAccountSetup(); }, [this] { back(); });
        if (_playerNameLabel)
            _playerNameLabel->setText("");
    }
    else if (_playerNameLabel)
        _playerNameLabel->setText(s.userName ? s.userName() : "");
}

// Null when the path has no row or the row is of another type; callers must check.
std::shared_ptr<LeaderBoardViewerMainEntry> LeaderBoardViewerMainViewController::rowAt(Kit::IndexPath path) const
{
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    return std::dynamic_pointer_cast<LeaderBoardViewerMainEntry>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
}

std::shared_ptr<Kit::TableViewCell> LeaderBoardViewerMainViewController::cellForRow(Kit::TableView& table,
                                                                                    Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = VQTableViewController::cellForRow(table, path);
    if (const std::shared_ptr<LeaderBoardViewerMainEntry> entry = rowAt(path))
        if (auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(1)))
            label->setText(entry->name);
    return cell;
}

void LeaderBoardViewerMainViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    Play::playMenu().playSelectSound();
    table.deselectRow(path, true);
    // The shared pointer lives to the end of the statement, so the row and its action stay alive
    // while the action runs.
    if (const std::shared_ptr<LeaderBoardViewerMainEntry> entry = rowAt(path); entry && entry->tapAction)
        entry->tapAction();
}

// Instrument 0 is guitar, and any other value gets the bass title. No song index is set, so the
// board keeps its default of -1.
void LeaderBoardViewerMainViewController::goToSkillBoard(int32_t instrument)
{
    auto board = std::make_shared<LeaderBoardViewController>();
    board->setNibName("LeaderBoard");
    board->setTitleOfLeaderBoard(Shell::localizedString(instrument == 0 ? "GUITAR RANK" : "BASS RANK"));
    board->setIsSongLeaderBoard(false);
    board->setInstrument(instrument);
    pushViewControllerWithDelay(board, true);
    enableBackButton(false);
}

// The instrument has to be set before the push: the song list reads the scores for it once, when
// its view loads, and setting it later would not rebuild the rows.
void LeaderBoardViewerMainViewController::goToSongSelection(int32_t instrument)
{
    auto songs = std::make_shared<LeaderBoardViewerSongViewController>();
    songs->setNibName("LeaderBoardViewerSong");
    songs->setInstrument(instrument);
    pushViewControllerWithDelay(songs, true);
    enableBackButton(false);
}

void LeaderBoardViewerMainViewController::closePopUp()
{
    Play::playMenu().playSelectSound();
    Play::playMenu().closePopUp();
}

// Serves both the back button and the name question's second answer, so the pop-up is closed first
// and the select sound plays even when none is open.
void LeaderBoardViewerMainViewController::back()
{
    closePopUp();
    VQTableViewController::back();
}

void LeaderBoardViewerMainViewController::enterAccountSetup()
{
    closePopUp();
    pushViewControllerWithDelay(makeNameScreen(), true);
}

// ---- the song list -----------------------------------------------------------------------

void LeaderBoardViewerSongViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    rowNibName = "LeaderBoardViewerSongTableCell";
    setRowHeight(57);
    showSidebar = false;
    showSectionHeaders = true;
    setRender3DBackground(false);
    setTitle(Shell::localizedString("Song"));
    // The rows are still in song list order here; a tab press sorts them.
    loadSongList();
    if (tableView())
    {
        tableView()->setRowHeight(57);
        tableView()->setTableFooterView(footerImage("ChallengeMain_CellFooter.png"));
    }
}

void LeaderBoardViewerSongViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    Play::ChallengeParts::post(24, 0, 0);
    Play::ChallengeParts::post(23, 1, crowdPercent());
    // The last used tab is pressed again from code, and the flag keeps sortTab silent meanwhile.
    // It must go back to true, or later tab presses and row taps would make no sound either.
    _playButtonSounds = false;
    pushLastPushedbutton();
    _playButtonSounds = true;
}

void LeaderBoardViewerSongViewController::loadSongList()
{
    // Rows are gathered apart and then replace the old ones, so loading twice gives no duplicates.
    // Without a song list the table ends up empty.
    Entries rows;
    Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated();
    for (int32_t i = 0; list && i < list->getSongCount(); ++i)
    {
        const Game::Data::SongDefinition* song = list->getSong(i);
        if (!song)
            continue;
        // The best score is the highest over the difficulties, while plays are added up. With
        // scores 0, 12000 and 9500 from 0, 2 and 1 plays and no data for the fourth, best is 12000
        // and played is 3.
        int32_t best = 0, played = 0;
        for (int32_t d = 0; d < kDifficulties; ++d)
            if (const Game::Data::PersistentData* data = song->getPersistentData(_instrument, d))
                best = std::max(best, data->_score), played += data->_timesPlayed;
        auto entry = std::make_shared<LeaderBoardViewerSongEntry>(Play::songTitle(song), Play::songArtist(song), best);
        entry->timesPlayed = played;
        // This is the place in the song list, not the row number: if song 1 of songs 0 to 2 is
        // null, the two rows carry 0 and 2.
        entry->songIndex = i;
        rows.push_back(std::move(entry));
    }
    entries() = std::move(rows);
}

// Each case passes a section key, an order for sections and an order for rows inside them.
// showSectionHeaders is set in every case because the previous tab's value would otherwise remain.
void LeaderBoardViewerSongViewController::sortTab(int32_t tab)
{
    if (_playButtonSounds)
        Play::playMenu().playSelectSound();
    showSidebar = false;
    using E = LeaderBoardViewerSongEntry;
    switch (tab)
    {
    case 0:
        showSectionHeaders = true;
        sortByKey([](const Shell::TableEntry& e) { return songOf(e).songToCompare(); }, before(&E::compareNames),
                  before(&E::compareNames), true);
        break;
    case 1:
        showSectionHeaders = true;
        // Sections are artists, so rows inside one need the title as second criterion.
        sortByKey([](const Shell::TableEntry& e) { return songOf(e).artistToCompare(); },
                  before(&E::compareArtistNames), before(&E::compareArtistNamesThenSong), true);
        break;
    default:
        showSectionHeaders = false;
        // Songs with equal scores share a key. With the headers hidden, the sections read as one
        // list ordered by score.
        sortByKey([](const Shell::TableEntry& e) { return songOf(e).scoreAsString(); }, before(&E::compareScores),
                  before(&E::compareScores), true);
        break;
    }
    if (tableView())
        tableView()->reloadData();
}

// Tab buttons count from 1 and sortTab from 0, so each handler passes its number less one.
void LeaderBoardViewerSongViewController::VQTabBarButton1Click()
{
    VQTableViewController::VQTabBarButton1Click();
    sortTab(0);
}

void LeaderBoardViewerSongViewController::VQTabBarButton2Click()
{
    VQTableViewController::VQTabBarButton2Click();
    sortTab(1);
}

void LeaderBoardViewerSongViewController::VQTabBarButton3Click()
{
    VQTableViewController::VQTabBarButton3Click();
    sortTab(2);
}

// The entry's own song: by its place in the list while that song still has the entry's title
// (two songs may share a title, and a lookup by title found the first), else by the title.
int32_t LeaderBoardViewerSongViewController::songIndexOf(const LeaderBoardViewerSongEntry& entry)
{
    Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated();
    if (!list)
        return -1;
    // The index was stored when the rows were built, so the range is checked before the song is
    // fetched and its title compared.
    if (entry.songIndex >= 0 && entry.songIndex < list->getSongCount())
        if (const Game::Data::SongDefinition* song = list->getSong(entry.songIndex); song && Play::songTitle(song) == entry.song())
            return entry.songIndex;
    return list->findSongIndex(entry.song().c_str());
}

bool LeaderBoardViewerSongViewController::songEntryHasValidLeaderBoards(const LeaderBoardViewerSongEntry& entry)
{
    Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated();
    const int32_t index = songIndexOf(entry);
    const Game::Data::SongDefinition* song = list && index >= 0 ? list->getSong(index) : nullptr;
    // Both boards are required whichever instrument the list shows: a song with 7 and 0 fails on
    // the guitar and the bass list alike.
    return song && song->_scoreBoard[0] > 0 && song->_scoreBoard[1] > 0;
}

std::shared_ptr<LeaderBoardViewerSongEntry> LeaderBoardViewerSongViewController::rowAt(Kit::IndexPath path) const
{
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    return std::dynamic_pointer_cast<LeaderBoardViewerSongEntry>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
}

std::shared_ptr<Kit::TableViewCell> LeaderBoardViewerSongViewController::cellForRow(Kit::TableView& table,
                                                                                    Kit::IndexPath path)
{
    std::shared_ptr<LeaderBoardCell> cell = std::dynamic_pointer_cast<LeaderBoardCell>(table.dequeueReusableCell(rowNibName));
    // With no cell to reuse, the base class's cell is wrapped in a LeaderBoardCell, whose texts
    // are then set by tags 1 to 3.
    if (!cell)
        cell = LeaderBoardCell::fromRowNib(VQTableViewController::cellForRow(table, path), rowNibName, {1, 2, 3});
    const std::shared_ptr<LeaderBoardViewerSongEntry> entry = rowAt(path);
    if (!entry)
        return cell;
    cell->setText(1, entry->song());
    cell->setText(2, entry->artist());
    // The order of the tests counts. Missing boards win over any score, and plays decide the rest,
    // so a song played with a score of 0 shows "0" and not the unplayed text.
    cell->setText(3, !songEntryHasValidLeaderBoards(*entry) ? "INVALID LB"
                     : entry->timesPlayed != 0          ? std::to_string(entry->score)
                                                        : Shell::localizedString("UNPLAYED"));
    return cell;
}

void LeaderBoardViewerSongViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    const std::shared_ptr<LeaderBoardViewerSongEntry> entry = rowAt(path);
    // A song without boards stays selected and opens nothing.
    if (!entry || !songEntryHasValidLeaderBoards(*entry))
        return;
    if (_playButtonSounds)
        Play::playMenu().playSelectSound();
    table.deselectRow(path, true);
    auto board = std::make_shared<LeaderBoardViewController>();
    board->setNibName("LeaderBoard");
    board->setTitleOfLeaderBoard(upperCased(Play::instrumentName(_instrument)) + " " + Shell::localizedString("Score"));
    // Looked up again so the board gets the song's current index. It cannot be -1 here, as the
    // validity check above has just found the song by the same lookup.
    board->setSongIndex(songIndexOf(*entry));
    board->setInstrument(_instrument);
    board->setIsSongLeaderBoard(true);
    pushViewControllerWithDelay(board, true);
    enableBackButton(false);
}

} // namespace Vyx::Online
