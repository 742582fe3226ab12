/*
 * Builds one row record per song of the song list and shows the rows sorted, under a bar for all
 * song challenges. loadVQSongs makes the rows as the view loads, the first tab's sort arranges
 * them, and cellForRow and didSelectRow find a record through the sorted order with rowAt. Counts
 * come from the challenge tracker and are taken again once the view has appeared, when each Song
 * also gets the progress share used by its small bar. Small bars join the large bar at its current
 * point while that is still filling.
 */
#include "interface/play/challenges/ChallengeViewerSongListViewController.h"

#include "game/data/SongList.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/play/SoundManager.h"
#include "game/progress/ChallengeTracker.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/Song.h"
#include "interface/play/challenges/ChallengeScreenParts.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Play {

namespace {

using ChallengeParts::ratio;
using ChallengeParts::share;

// The cast is unchecked: it relies on entries() holding nothing but the SongChallengeData rows
// that loadVQSongs puts there.
const SongChallengeData& rowOf(const Shell::TableEntry& e) { return static_cast<const SongChallengeData&>(e); }

} // namespace

// ---- the row record ----------------------------------------------------------------------

const std::string& SongChallengeData::songTitle() const { return _song->songTitle(); }
const std::string& SongChallengeData::songArtist() const { return _song->songArtist(); }
const std::string& SongChallengeData::songTitleToCompare() const { return _song->songTitleToCompare(); }
const std::string& SongChallengeData::songArtistToCompare() const { return _song->songArtistToCompare(); }
std::string SongChallengeData::challengeProgressAsString() const { return _song->challengeProgressAsString(); }
// The comparisons, like the getters above, go straight through _song, so setSong must come before
// any sort.
int SongChallengeData::compareByTitle(const SongChallengeData& other) const { return _song->compareByTitle(*other._song); }
int SongChallengeData::compareByArtist(const SongChallengeData& other) const { return _song->compareByArtist(*other._song); }
int SongChallengeData::compareByArtistThenTitle(const SongChallengeData& other) const
{
    return _song->compareByArtistThenTitle(*other._song);
}
int SongChallengeData::compareByProgress(const SongChallengeData& other) const
{
    return _song->compareByProgress(*other._song);
}

// ---- the screen --------------------------------------------------------------------------

bool& ChallengeViewerSongListViewController::suppressTabClickSound()
{
    // One flag shared by all instances and handed out by reference: whoever sets it must clear it
    // again, or later taps pass it to tabSound too.
    static bool suppressed = false;
    return suppressed;
}

ChallengeListViewController::Challenges ChallengeViewerSongListViewController::getAllSongChallenges()
{
    ChallengeListViewController::Challenges all;
    Game::Data::SongList* list = Game::Data::SongList::getInstance();
    // Without a song list the condition fails at once and the result is empty; a null song is
    // skipped.
    for (int32_t i = 0; list && i < list->getSongCount(); ++i)
        if (const Game::Data::SongDefinition* song = list->getSong(i))
            for (auto& c : ChallengeListViewController::getSongChallenges(song->_songString.c_str() ? song->_songString.c_str() : ""))
                all.push_back(std::move(c));
    return all;
}

void ChallengeViewerSongListViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    connections.outlet("challengeRatioLabel", _challengeRatioLabel);
    connections.outlet("progressView", _progressView);
}

void ChallengeViewerSongListViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    rowNibName = kRowNib;
    setRowHeight(57);
    if (tableView())
        tableView()->setRowHeight(57);
    setRender3DBackground(false);
    setTitle(Shell::localizedString("Challenge Viewer"));
    // The rows must exist before the tab click below, which sorts them. Their progress shares are
    // not set yet, but the title order does not need them.
    loadVQSongs();
    // Opening the first tab from code runs the same path as a tap, so the flag is raised just
    // around the call to let tabSound tell the two apart.
    suppressTabClickSound() = true;
    VQTabBarButton1Click();
    suppressTabClickSound() = false;
    // cellForRow tests _progressBar for null, so a cell built before this point gets a small bar
    // that is not started.
    _progressBar = ChallengeParts::addLargeBar(_progressView.get());
}

void ChallengeViewerSongListViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    // All three belong to the loaded view; a later load connects the outlets again and viewDidLoad
    // adds a new bar.
    _challengeRatioLabel.reset();
    _progressView.reset();
    _progressBar.reset();
}

void ChallengeViewerSongListViewController::loadVQSongs()
{
    // Rows are gathered apart and moved in at the end, so a second call replaces the old rows
    // instead of adding duplicates.
    Entries rows;
    Game::Data::SongList* list = Game::Data::SongList::getInstance();
    const Game::Progress::ChallengeTracker* tracker = currentTracker();
    const Shell::Articles articles = Song::localizedArticles();
    for (int32_t i = 0; list && i < list->getSongCount(); ++i)
    {
        const Game::Data::SongDefinition* def = list->getSong(i);
        if (!def)
            continue;
        // The number passed as text is the song-list index, not the row number, and the two part
        // ways after a null song: with index 2 null in a list of five, row 2 carries "3".
        auto song = std::make_shared<Song>(songTitle(def), songArtist(def), "", 0, 0, std::to_string(i),
                                           Shell::localizedString("Easy"), "");
        song->prepareSortKeys(articles);
        auto row = std::make_shared<SongChallengeData>();
        row->setSong(std::move(song));
        row->setSongDef(def);
        row->totalChallenges = tracker ? tracker->countSongChallenges(def) : 0;
        row->challengesComplete = tracker ? tracker->countCompletedSongChallenges(def) : 0;
        rows.push_back(std::move(row));
    }
    entries() = std::move(rows);
}

void ChallengeViewerSongListViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    ChallengeParts::post(24, 0, 0);
    const Game::Data::SystemData* system = systemData();
    ChallengeParts::post(23, 1, system ? system->_crowdSfxVolumePercentSongSelect : 0);
    const Game::Progress::ChallengeTracker* tracker = currentTracker();
    // Without song challenges at all the bar stays empty (no share of 0).
    ChallengeParts::showCounts(_progressBar.get(), _challengeRatioLabel.get(),
                               tracker ? tracker->getCompletedSongChallengeCount() : 0,
                               tracker ? tracker->getSongChallengeCount() : 0);
}

void ChallengeViewerSongListViewController::viewDidAppear(bool animated)
{
    VQTableViewController::viewDidAppear(animated);
    // The large bar starts before the reload at the end, because cellForRow reads its state and
    // position to start the small bars with it.
    if (_progressBar)
        _progressBar->startAnimating();
    const Game::Progress::ChallengeTracker* tracker = currentTracker();
    // Taken afresh on each appearance, so challenges completed while another screen was on top are
    // counted on return. Without a tracker both counts are 0.
    for (const Entry& e : entries())
    {
        auto& row = static_cast<SongChallengeData&>(*e);
        row.totalChallenges = tracker ? tracker->countSongChallenges(row.songDef()) : 0;
        row.challengesComplete = tracker ? tracker->countCompletedSongChallenges(row.songDef()) : 0;
        // loadVQSongs leaves this share unset; until it is set here, cellForRow draws the small
        // bar with 0.
        row.song()->setChallengeProgress(share(row.challengesComplete, row.totalChallenges));
    }
    if (tableView())
        tableView()->reloadData();
}

void ChallengeViewerSongListViewController::viewWillDisappear(bool animated)
{
    if (_progressBar)
        _progressBar->stopAnimating();
    VQTableViewController::viewWillDisappear(animated);
}

// ---- the tabs ----------------------------------------------------------------------------

void ChallengeViewerSongListViewController::sortTab(int32_t tab)
{
    ChallengeParts::tabSound(suppressTabClickSound());
    showSidebar = false;
    using Compare = int (SongChallengeData::*)(const SongChallengeData&) const;
    // Turns a member comparison into an order of table entries; rowOf does the downcast, so the
    // comparisons deal with rows alone.
    auto before = [](Compare compare) { return ChallengeParts::entryOrder(rowOf, compare); };
    switch (tab)
    {
    case 0:
        showSectionHeaders = true;
        sortByKey([](const Shell::TableEntry& e) { return rowOf(e).songTitleToCompare(); },
                  before(&SongChallengeData::compareByTitle), before(&SongChallengeData::compareByTitle), true);
        break;
    case 1:
        showSectionHeaders = true;
        // Two different orders are handed over, artist alone and artist with title as the
        // tie-break, so that songs by one artist still have an order among themselves. The other
        // tabs use one comparison for both.
        sortByKey([](const Shell::TableEntry& e) { return rowOf(e).songArtistToCompare(); },
                  before(&SongChallengeData::compareByArtist), before(&SongChallengeData::compareByArtistThenTitle), true);
        break;
    // Tab 2 and any other number land here.
    default:
        showSectionHeaders = false;
        sortByKey([](const Shell::TableEntry& e) { return rowOf(e).challengeProgressAsString(); },
                  before(&SongChallengeData::compareByProgress), before(&SongChallengeData::compareByProgress), true);
        break;
    }
    if (tableView())
        tableView()->reloadData();
}

void ChallengeViewerSongListViewController::VQTabBarButton1Click()
{
    // The base handles the click before the rows are sorted; the other two tabs keep the same
    // order of calls.
    VQTableViewController::VQTabBarButton1Click();
    sortTab(0);
}
void ChallengeViewerSongListViewController::VQTabBarButton2Click()
{
    VQTableViewController::VQTabBarButton2Click();
    sortTab(1);
}
void ChallengeViewerSongListViewController::VQTabBarButton3Click()
{
    VQTableViewController::VQTabBarButton3Click();
    sortTab(2);
}

// ---- the rows ----------------------------------------------------------------------------

std::shared_ptr<SongChallengeData> ChallengeViewerSongListViewController::rowAt(Kit::IndexPath path) const
{
    // Null comes back in two cases: the path has no global index, or the entry found is not a
    // SongChallengeData. Callers must test for it.
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    return std::dynamic_pointer_cast<SongChallengeData>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
}

std::shared_ptr<Kit::TableViewCell> ChallengeViewerSongListViewController::cellForRow(Kit::TableView& table,
                                                                                      Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell(rowNibName);
    if (!cell)
    {
        // The row nib's cell (the base loads it, takes it from the outlet and clears that); its
        // tagged views move into a row of the list's look.
        std::shared_ptr<Kit::TableViewCell> loaded = VQTableViewController::cellForRow(table, path);
        auto row = std::make_shared<ChallengeSelectionCell>(rowNibName);
        row->setFrame(loaded->frame());
        // Tags with no view are skipped. The views are added in the order written here, not by
        // number, so keep it when adding a tag.
        for (int32_t tag : {1, 3, 4, 5, 2, 6})
            if (Kit::View* tagged = loaded->viewWithTag(tag))
            {
                // Removal may drop the superview's reference, so this one is taken first to keep
                // the view alive until the new row holds it.
                std::shared_ptr<Kit::View> moved = tagged->shared_from_this();
                moved->removeFromSuperview();
                row->addSubview(moved);
            }
        row->selectedBackgroundColour = Kit::Colour::clear();
        cell = row;
    }
    // A path without a row still yields a cell, left with whatever it showed before.
    const std::shared_ptr<SongChallengeData> data = rowAt(path);
    if (!data)
        return cell;
    auto text = [&cell](int32_t tag, const std::string& value) {
        if (auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(tag)))
            label->setText(value);
    };
    text(kTitleTag, data->songTitle());
    text(kArtistTag, data->songArtist());
    text(kCountTag, ratio(data->challengesComplete, data->totalChallenges));
    if (Kit::View* holder = cell->viewWithTag(kBarTag))
    {
        // A reused cell brings along the bar of the row it showed earlier, so the bar is replaced
        // on every call and not just for new cells.
        auto bar = ChallengeParts::replaceSmallBar(*holder, data->song()->challengeProgress().value_or(0.0f));
        // In step with the large bar while it fills; static once it is done.
        if (_progressBar && !_progressBar->animDone())
        {
            bar->setAnimRate(1.0f);
            // A row scrolled into view in mid-fill must not begin from empty: if the large bar is
            // 40 percent through its animation, the small one is set to that same point before it
            // starts.
            bar->setAnimToPercentageDone(_progressBar->percentAnimDone());
            bar->startAnimating();
        }
    }
    return cell;
}

void ChallengeViewerSongListViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    playMenu().playSelectSound();
    table.deselectRow(path, true);
    // The sound and the deselection come first, so a tap is answered even when no row is found.
    const std::shared_ptr<SongChallengeData> data = rowAt(path);
    if (!data)
        return;
    auto list = std::make_shared<ChallengeListViewController>();
    list->setNibName("ChallengeList");
    // The type and song are set before the push, so the list has them by the time it is shown.
    list->setType(ChallengeListViewController::kSong);
    list->setSongDef(data->songDef());
    pushViewControllerWithDelay(list, true);
}

} // namespace Vyx::Play
