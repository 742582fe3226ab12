/*
 * Lists the songs with the player's best results and opens a table of details for the one chosen.
 * Each appearance reads the instrument and difficulty, rebuilds the entries from the song list and
 * presses the last tab again to sort them. An entry carries its song-list index as text, and that
 * number, not the row, links it to its song after sorting. Selecting a row stores the index in the
 * play settings and passes the entry to the details screen. That screen looks the song up again by
 * the index, once for its rows and once for the preview. Reads of the song list are made while a
 * BetweenPasses object is in scope.
 */
#include "interface/profile/stats/SongStatsViewControllers.h"

#include <charconv>

#include "game/core/ModeManager.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/online/AccountCredentials.h"
#include "interface/kit/view/Label.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/Song.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/profile/GamePass.h"
#include "interface/shell/Localization.h"

namespace Vyx::Profile {

namespace {

constexpr int32_t kPlayer = 2; // the local player's slot of the song-play settings
// Used both as the instrument argument of the song's methods and as the first index of
// kDifficultyKeys, so the guitar keys have to stay first in that table.
constexpr int32_t kGuitar = 0, kBass = 1;

void post(int32_t type, int32_t value, intptr_t data = 0)
{
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage::withNumber(type, value, data));
}

// An unchecked cast: it relies on addSong, which fills the list with Play::Song objects. Another
// kind of entry in the list would break the sorting.
const Play::Song& song(const Shell::TableEntry& e) { return static_cast<const Play::Song&>(e); }

// The five rows of one instrument and difficulty, their keys in display order.
const char* const kDifficultyKeys[2][4][5] = {
    {{"STATS_easyGuitarPlayCount", "STATS_bestEasyGuitarScore", "STATS_bestEasyGuitarRanking",
      "STATS_bestEasyGuitarAccuracy", "STATS_bestEasyGuitarStreak"},
     {"STATS_mediumGuitarPlayCount", "STATS_bestMediumGuitarScore", "STATS_bestMediumGuitarRanking",
      "STATS_bestMediumGuitarAccuracy", "STATS_bestMediumGuitarStreak"},
     {"STATS_hardGuitarPlayCount", "STATS_bestHardGuitarScore", "STATS_bestHardGuitarRanking",
      "STATS_bestHardGuitarAccuracy", "STATS_bestHardGuitarStreak"},
     {"STATS_expertGuitarPlayCount", "STATS_bestExpertGuitarScore", "STATS_bestExpertGuitarRanking",
      "STATS_bestExpertGuitarAccuracy", "STATS_bestExpertGuitarStreak"}},
    {{"STATS_easyBassPlayCount", "STATS_bestEasyBassScore", "STATS_bestEasyBassRanking", "STATS_bestEasyBassAccuracy",
      "STATS_bestEasyBassStreak"},
     {"STATS_mediumBassPlayCount", "STATS_bestMediumBassScore", "STATS_bestMediumBassRanking",
      "STATS_bestMediumBassAccuracy", "STATS_bestMediumBassStreak"},
     {"STATS_hardBassPlayCount", "STATS_bestHardBassScore", "STATS_bestHardBassRanking", "STATS_bestHardBassAccuracy",
      "STATS_bestHardBassStreak"},
     {"STATS_expertBassPlayCount", "STATS_bestExpertBassScore", "STATS_bestExpertBassRanking",
      "STATS_bestExpertBassAccuracy", "STATS_bestExpertBassStreak"}}};

// A song-list index as the entry writes it ("%i"); none for any other text.
std::optional<int32_t> songIndex(const std::string& text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be a number that fits: "17" gives 17, while "17a", " 17", the empty
    // text and "99999999999" give nothing. A minus sign is accepted, so "-3" gives -3; the range
    // of the list is not checked here.
    if (error != std::errc() || at != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

// ---- the list ----------------------------------------------------------------------------

void SongStatsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    connections.outlet("playerNameLabel", _playerNameLabel);
    connections.action("goBack", [this](Kit::Control&) { goBack(); });
}

void SongStatsViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    setRowHeight(kSongRowHeight);
    // The height is set on the controller and, when there is a table, on the table view too.
    if (tableView())
        tableView()->setRowHeight(kSongRowHeight);
    setTitle(Shell::localizedString("Song Stats"));
    // The account's name, anonymous or not.
    if (_playerNameLabel)
    {
        const Game::AccountCredentials* account = Game::AccountCredentials::getInstance();
        _playerNameLabel->setText(account ? account->getAccountName() : "");
    }
}

void SongStatsViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    _playerNameLabel.reset();
}

void SongStatsViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    post(24, 0);
    const Game::Data::SystemData* system = Play::systemData();
    post(23, 1, system ? system->_crowdSfxVolumePercentSongSelect : 0);
    if (Game::ModeSettingsTable::exists())
        Game::ModeSettingsTable::currentIndex() = 0;
    Game::ModeSettings* settings = Play::songPlaySettings();
    // Read before buildSongList, because addSong picks the best result by these two numbers.
    // Without settings both fall back to 0.
    _instrument = settings ? settings->getInstrument(kPlayer) : 0;
    _difficulty = settings ? settings->getDifficulty(kPlayer) : 0;
    _songCount = 0;
    // Re-pressing the last tab re-sorts the list without its sound.
    _playButtonSounds = false;
    // The order matters: the tab press sorts the entries that exist at that time, so the list must
    // be built first. Rebuilding on each appearance also brings in results stored since the last
    // one.
    buildSongList();
    pushLastPushedbutton();
    _playButtonSounds = true;
}

void SongStatsViewController::addSong(const Game::Data::SongDefinition& definition, Entries& into) const
{
    // A song without a stored result for this instrument and difficulty is still listed, with the
    // score "0" and star rank 0.
    const Game::Data::PersistentData* best = definition.getPersistentData(_instrument, _difficulty);
    // The range check keeps the index inside the intensity array; an instrument outside it gives
    // -1 instead of a read past the array.
    const int32_t intensity = _instrument >= 0 && _instrument < Game::Data::INSTRUMENT_COUNT
                                  ? int32_t(definition._intensity[_instrument])
                                  : -1;
    // The song number is the count of entries before it, which is the song-list index.
    into.push_back(std::make_shared<Play::Song>(
        definition._songString.c_str() ? definition._songString.c_str() : "",
        definition._artistString.c_str() ? definition._artistString.c_str() : "", std::to_string(best ? best->_score : 0),
        best ? best->_starRank : 0, intensity, std::to_string(into.size()), "Easy", ""));
}

void SongStatsViewController::buildSongList()
{
    Entries built;
    {
        // Covers the reading of the list and ends with the block. The sort keys are then prepared
        // from the entries alone.
        BetweenPasses between;
        Game::Data::SongList* list = Game::Data::SongList::getInstance();
        _songCount = list ? list->getSongCount() : 0;
        // Without a song list the count is 0, so the loop never reaches the null pointer.
        for (int32_t k = 0; k < _songCount; ++k)
            if (const Game::Data::SongDefinition* definition = list->getSong(k))
                addSong(*definition, built);
    }
    const Shell::Articles articles = Play::Song::localizedArticles();
    // The articles are fetched once and given to all entries. The keys have to be ready before
    // sortTab asks for titles and artists to compare.
    for (const Entry& entry : built)
        song(*entry).prepareSortKeys(articles);
    // The list is replaced in one step, after it is complete. It is still in song-list order here;
    // the tab press that follows in viewWillAppear sorts it.
    entries() = std::move(built);
}

void SongStatsViewController::sortTab(int32_t tab)
{
    // False while viewWillAppear presses the tab itself, so that only a press by the player is
    // heard.
    if (_playButtonSounds)
        Play::playMenu().playSelectSound();
    showSidebar = false;
    using Compare = int (Play::Song::*)(const Play::Song&) const;
    // Turns a three-way comparison into the "comes before" test that sorting needs: -1 gives true,
    // 0 and 1 give false. Equal songs must give false both ways round, or the order would
    // contradict itself.
    auto before = [](Compare compare) {
        return [compare](const Shell::TableEntry& a, const Shell::TableEntry& b) {
            return (song(a).*compare)(song(b)) < 0;
        };
    };
    switch (tab)
    {
    case 0:
        sortByKey([](const Shell::TableEntry& e) { return song(e).songTitleToCompare(); },
                  before(&Play::Song::compareByTitle), before(&Play::Song::compareByTitle), true);
        break;
    case 1:
        // Here the second comparison differs from the first and takes the title into account; the
        // title and star tabs pass one comparison twice.
        sortByKey([](const Shell::TableEntry& e) { return song(e).songArtistToCompare(); },
                  before(&Play::Song::compareByArtist), before(&Play::Song::compareByArtistThenTitle), true);
        break;
    // Takes tab 2 and any other number, so an unknown tab sorts by star rank.
    default:
        sortByKey([](const Shell::TableEntry& e) { return song(e).highStarRankAsString(); },
                  before(&Play::Song::compareByStarRank), before(&Play::Song::compareByStarRank), false);
        break;
    }
    // Rows are looked up by position, so the table has to be reloaded after the entries move, or
    // it would go on showing the old order.
    if (tableView())
        tableView()->reloadData();
}

// Buttons count from 1 and tabs from 0: button 1 sorts by tab 0, button 3 by tab 2. The base class
// handles the press before the sort.
void SongStatsViewController::VQTabBarButton1Click()
{
    VQTableViewController::VQTabBarButton1Click();
    sortTab(0);
}
void SongStatsViewController::VQTabBarButton2Click()
{
    VQTableViewController::VQTabBarButton2Click();
    sortTab(1);
}
void SongStatsViewController::VQTabBarButton3Click()
{
    VQTableViewController::VQTabBarButton3Click();
    sortTab(2);
}

std::shared_ptr<const Play::Song> SongStatsViewController::songAt(Kit::IndexPath path) const
{
    // The section is tested before its rows are counted, and both before the vectors are indexed.
    // A path outside the list gives null, as does an entry that is not a Play::Song.
    if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 || path.row >= numberOfRows(path.section))
        return nullptr;
    return std::dynamic_pointer_cast<const Play::Song>((*sections()[size_t(path.section)])[size_t(path.row)]);
}

std::shared_ptr<Kit::TableViewCell> SongStatsViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<Play::SongSelectionCell>(table.dequeueReusableCell("Cell"));
    if (!cell)
        cell = std::make_shared<Play::SongSelectionCell>("Cell");
    // Set on each call, because a reused cell still holds the song of the row it showed before.
    // The pointer may be null when the path has no song.
    cell->setSong(songAt(path));
    return cell;
}

void SongStatsViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    if (_playButtonSounds)
        Play::playMenu().playSelectSound();
    table.deselectRow(path, true);
    std::shared_ptr<const Play::Song> entry = songAt(path);
    // Leaves before the settings are touched, so a row without a song does not change the next
    // song to play.
    if (!entry)
        return;
    // A following play starts with this song.
    if (Game::ModeSettings* settings = Play::songPlaySettings())
        if (const std::optional<int32_t> index = songIndex(entry->songNumber()))
            settings->setSongIndex(*index);
    auto details = std::make_shared<SongStatsDetailsViewController>();
    details->setNibName("SongStatsDetails");
    // The entry is shared, so the details screen keeps it alive when this list is rebuilt. It has
    // to be set before the push, because the rows are made from it while the view loads.
    details->setSong(std::move(entry));
    pushViewController(details, true);
}

void SongStatsViewController::goBack()
{
    if (_playButtonSounds)
        Play::playMenu().playBackSound();
    pop();
}

// ---- the details -------------------------------------------------------------------------

void SongStatsDetailsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    StatsTableViewController::registerNibConnections(connections);
    connections.outlet("songTitleLabel", _songTitleLabel);
    connections.outlet("artistNameLabel", _artistNameLabel);
}

// Looks the song up anew on each call instead of keeping a pointer, as the list may change in
// between. The result is null without an entry, without a readable number or without a list. Both
// callers hold a BetweenPasses during the call.
Game::Data::SongDefinition* SongStatsDetailsViewController::songDefinition() const
{
    const std::optional<int32_t> index = _song ? songIndex(_song->songNumber()) : std::nullopt;
    Game::Data::SongList* list = Game::Data::SongList::getInstance();
    return index && list ? list->getSong(*index) : nullptr;
}

// Builds 50 rows in display order: 7 totals, 20 for guitar and its multiplier, 20 for bass and its
// multiplier, and the times quit.
StatsTableViewController::Rows SongStatsDetailsViewController::buildRows(const Game::Data::SongDefinition& s)
{
    Rows rows;
    auto row = [&rows](const char* key, StatsNumber value, int32_t kind, bool small = false, StatsNumber second = {}) {
        rows.push_back(std::make_shared<StatsCellInfo>(Shell::localizedString(key), value, kind, small, second));
    };
    auto integer = StatsNumber::integer;
    auto difficulties = [&](int32_t instrument) {
        // The number d is both the difficulty asked of the song and the second index of the key
        // table, so the two must keep the same order. For bass, 1, and d = 2 the first row has the
        // key "STATS_hardBassPlayCount".
        for (int32_t d = 0; d < 4; ++d)
        {
            // Null when nothing is stored for this pair; the five rows are still added with 0, so
            // the table has the same length for any song.
            const Game::Data::PersistentData* p = s.getPersistentData(instrument, d);
            const char* const* keys = kDifficultyKeys[instrument][d];
            row(keys[0], integer(p ? p->_timesCompleted : 0), kStatsNumber);
            row(keys[1], integer(p ? p->_score : 0), kStatsNumber);
            row(keys[2], integer(p ? p->_starRank : 0), kStatsStarRank, true);
            row(keys[3], StatsNumber::real(float(p ? p->_accuracy : 0)), kStatsNumber);
            row(keys[4], integer(p ? p->_noteStreak : 0), kStatsNumber);
        }
    };
    // Held as 64-bit numbers so that their sum for the total row cannot pass the 32-bit limit; the
    // times quit are widened for the same reason.
    const int64_t guitarPlays = s.getTimesCompleted(kGuitar), bassPlays = s.getTimesCompleted(kBass);
    row("STATS_totalPlayCount", integer(guitarPlays + bassPlays), kStatsNumber);
    row("STATS_bestGuitarScore", integer(s.getBestScore(kGuitar)), kStatsNumber);
    row("STATS_guitarPlayCount", integer(guitarPlays), kStatsNumber);
    // The stars are the first number and a fixed 20 the second, so 15 stars are stored as 15 and
    // 20. The bass row does the same.
    row("STATS_totalGuitarRank", integer(s.getTotalStars(kGuitar)), kStatsFraction, false, integer(20));
    row("STATS_bestBassScore", integer(s.getBestScore(kBass)), kStatsNumber);
    row("STATS_bassPlayCount", integer(bassPlays), kStatsNumber);
    row("STATS_totalBassRank", integer(s.getTotalStars(kBass)), kStatsFraction, false, integer(20));
    difficulties(kGuitar);
    row("STATS_averageGuitarMultiplier", StatsNumber::real(s.getAverageMultiplier(kGuitar)), kStatsOneDecimal);
    difficulties(kBass);
    row("STATS_averageBassMultiplier", StatsNumber::real(s.getAverageMultiplier(kBass)), kStatsOneDecimal);
    row("STATS_timesQuit", integer(int64_t(s.getTimesQuit(kGuitar)) + s.getTimesQuit(kBass)), kStatsNumber);
    return rows;
}

void SongStatsDetailsViewController::viewDidLoad()
{
    StatsTableViewController::viewDidLoad();
    showSidebar = false;
    setTitle(Shell::localizedString("Song Stats"));
    Rows rows;
    {
        // The mended fault: the index was read unchecked, though a pack refresh (a resumed
        // purchase) may have shortened the list since the entry was made; no song, no rows.
        BetweenPasses between;
        if (const Game::Data::SongDefinition* definition = songDefinition())
            rows = buildRows(*definition);
    }
    // Called with an empty list too, when the song was not found; the labels are filled later, in
    // viewWillAppear.
    setRows(std::move(rows));
}

void SongStatsDetailsViewController::viewDidUnload()
{
    StatsTableViewController::viewDidUnload();
    _songTitleLabel.reset();
    _artistNameLabel.reset();
}

void SongStatsDetailsViewController::viewWillAppear(bool animated)
{
    StatsTableViewController::viewWillAppear(animated);
    // Declared outside the block so that the lookup can be confined to it, while the preview is
    // set up after the BetweenPasses has ended.
    Game::Data::SongDefinition* definition = nullptr;
    {
        BetweenPasses between;
        definition = songDefinition();
    }
    // No song: no preview either.
    if (definition && Play::gameSetting().setPreviewSong)
    {
        // The song is handed over before the two messages are posted. Without a song, or without
        // the setter, neither message is sent.
        Play::gameSetting().setPreviewSong(definition);
        post(24, 0, 4);
        post(23, 3, 0);
    }
    if (_songTitleLabel)
        _songTitleLabel->setText(_song ? _song->songTitle() : "");
    if (_artistNameLabel)
        _artistNameLabel->setText(_song ? _song->songArtist() : "");
}

} // namespace Vyx::Profile
