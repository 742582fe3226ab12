/*
 * Runs a leaderboard screen, for one song or for an instrument's rock rank. A tab press or a page
 * button starts a read and records its task ID; the notification carrying that ID brings the rows,
 * which are copied, cut to a window on the main thread and put into the table. The recorded ID
 * ties these steps together: a newer read replaces it, and results of older ones are then dropped.
 * The board ID must be settled at load, before the first tab press reads it.
 */
#include "interface/online/boards/LeaderBoardViewController.h"

#include <algorithm>
#include <cctype>

#include "engine/core/system/kqReportHandler.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "game/progress/RockRanks.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/online/boards/BoardParts.h"
#include "interface/online/boards/BoardServices.h"
#include "interface/online/boards/LeaderBoardEntries.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/play/challenges/ChallengeScreenParts.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Online {

namespace {

constexpr const char* kReadNames[] = {"OrbweaveGetReadLeaderboardByIDTaskDone",
                                      "OrbweaveGetReadLeaderboardByPivotTaskDone",
                                      "OrbweaveGetReadLeaderboardByRankTaskDone"};
constexpr const char* kWriteDone = "OrbweaveWriteToLeaderboardTaskDone";
constexpr const char* kWriteFailed = "OrbweaveWriteToLeaderboardTaskFailed";

// Each word with a leading capital, the rest lower case.
std::string capitalised(const std::string& text)
{
    std::string out = text;
    bool start = true;
    for (char& c : out)
    {
        // toupper, tolower and isspace are undefined for negative values, which a plain char can
        // hold in non-ASCII text.
        const auto u = static_cast<unsigned char>(c);
        c = char(start ? std::toupper(u) : std::tolower(u));
        // Judged on the original character, so any run of white space leads to a capital: "TOP
        // scores" becomes "Top  Scores".
        start = std::isspace(u) != 0;
    }
    return out;
}

Game::Data::SongDefinition* songAt(int32_t index)
{
    // Uses the list only if it already exists, and turns any index outside it, such as -1, into
    // null.
    Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated();
    return list && index >= 0 && index < list->getSongCount() ? list->getSong(index) : nullptr;
}

int32_t crowdPercent()
{
    const Game::Data::SystemData* system = Play::systemData();
    return system ? system->_crowdSfxVolumePercentSongSelect : 0;
}

} // namespace

uint32_t LeaderBoardViewController::getRockRankBoardIDForInstrument(int32_t instrument)
{
    return instrument == 0 ? 1 : instrument == 1 ? 8 : 0;
}

LeaderBoardViewController::LeaderBoardViewController() = default;

LeaderBoardViewController::~LeaderBoardViewController()
{
    // The observer's callback holds a bare this, so it must be gone before the object is.
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
}

void LeaderBoardViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    connections.outlet("headerView", _headerView);
    connections.outlet("footerView", _footerView);
    connections.outlet("subheaderView", _subheaderView);
    connections.outlet("boardNameLabel", _boardNameLabel);
    connections.outlet("tab1Label", _tab1Label);
    connections.outlet("tab2Label", _tab2Label);
    connections.outlet("tab3Label", _tab3Label);
    connections.outlet("songHeaderView", _songHeaderView);
    connections.outlet("songHeaderSongLabel", _songHeaderSongLabel);
    connections.outlet("songHeaderArtistLabel", _songHeaderArtistLabel);
    connections.outlet("activityIndicatorView", _activityIndicatorView);
    connections.action("loadPreviousEntries", [this](Kit::Control&) { loadPreviousEntries(); });
    connections.action("loadNextEntries", [this](Kit::Control&) { loadNextEntries(); });
}

void LeaderBoardViewController::observe()
{
    // From the load until the screen goes: results also arrive under a pushed profile.
    _observer = Kit::NotificationCentre::defaultCentre().addObserver(
        std::string(), [this](const Kit::Notification& n) { receiveOrbweaveMessage(n); });
}

// Loads with this screen as the nib's owner, so the views arrive through the outlets registered
// above. A failure is only reported and leaves those outlets unset, hence the null checks wherever
// they are used.
void LeaderBoardViewController::loadNibPart(const char* nib)
{
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(nib, this, contents, error))
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
}

void LeaderBoardViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    setRender3DBackground(false);
    setTitle(capitalised(_titleOfLeaderBoard));
    // viewDidUnload leaves the observer in place, so a view loaded a second time must not register
    // another and handle each result twice.
    if (!_observer)
        observe();
    loadNibPart("LeaderBoardHeader");
    loadNibPart("LeaderBoardFooter");
    for (const std::shared_ptr<Kit::View>& part : {_headerView, _footerView})
        if (part)
            translateView(&Kit::Bundle::main(), part.get());
    _desiredNumberOfEntries = 10;
    showSidebar = false;
    showSectionHeaders = false;
    // This name also serves as the reuse identifier in cellForRow.
    rowNibName = _isSongLeaderBoard ? "LeaderBoardTableCell" : "LeaderBoardRockRankTableCell";
    setRowHeight(kRowHeight);
    if (tableView())
        tableView()->setRowHeight(kRowHeight);
    if (_isSongLeaderBoard)
        setupSongLeaderboardData();
    else
        _boardID = getRockRankBoardIDForInstrument(_instrument);
}

void LeaderBoardViewController::setupSongLeaderboardData()
{
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load("LeaderBoardSongHeader", this, contents, error) || !_songHeaderView)
    {
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
        return;
    }
    // Everything below the song header moves down by its height less 20: a header 80 high moves it
    // by 60. The table also loses that much height, so its bottom edge stays where it was.
    const float by = _songHeaderView->frame().size.height - 20;
    for (Kit::View* moved : {static_cast<Kit::View*>(_subheaderView.get()), static_cast<Kit::View*>(_boardNameLabel.get()),
                             static_cast<Kit::View*>(tableView().get())})
        if (moved)
        {
            Kit::Rect f = moved->frame();
            f.origin.y += by;
            if (moved == tableView().get())
                f.size.height -= by;
            moved->setFrame(f);
        }
    if (view())
        view()->addSubview(_songHeaderView);
    if (const Game::Data::SongDefinition* song = songAt(_songIndex))
    {
        // The song's board IDs are read for instruments 0 and 1 only; for others, or without a
        // song, _boardID keeps its value.
        if (_instrument >= 0 && _instrument < 2)
            _boardID = uint32_t(song->_scoreBoard[_instrument]);
        if (_songHeaderSongLabel)
            _songHeaderSongLabel->setText(Play::songTitle(song));
        if (_songHeaderArtistLabel)
            _songHeaderArtistLabel->setText(Play::songArtist(song));
    }
}

void LeaderBoardViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    _headerView.reset(), _footerView.reset(), _subheaderView.reset(), _songHeaderView.reset(), _footerImage.reset();
    _shownHeader.reset(), _shownFooter.reset();
    // The next table starts without header and footer, so refreshTable has to set both again even
    // where they compare equal to the ones remembered here.
    _tableHasParts = false;
    _boardNameLabel.reset(), _tab1Label.reset(), _tab2Label.reset(), _tab3Label.reset();
    _songHeaderSongLabel.reset(), _songHeaderArtistLabel.reset();
    _activityIndicatorView.reset();
}

void LeaderBoardViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    // The last tab is pressed again by code to start a fresh read; the flag keeps startTabRead
    // from playing the select sound for a press the player did not make.
    _playButtonSounds = false;
    pushLastPushedbutton();
    _playButtonSounds = true;
    if (_isSongLeaderBoard)
        if (Game::Data::SongDefinition* song = songAt(_songIndex))
        {
            if (Play::gameSetting().setPreviewSong)
                Play::gameSetting().setPreviewSong(song);
            Play::ChallengeParts::post(24, 0, 4);
            Play::ChallengeParts::post(23, 3, 0);
        }
    // Yes leads to the name screen, no leaves the board.
    if (boardServices().anonymous && boardServices().anonymous())
        askForName([this] { enterAccountSetup(); }, [this] { back(); });
    // Hides the table until refreshTable has rows to show and turns the indicator off.
    showActivityIndicator(true);
}

void LeaderBoardViewController::viewWillDisappear(bool animated)
{
    // Sends the same 24 and 23 messages as viewWillAppear with other arguments, the second
    // carrying the stored crowd volume percentage.
    Play::ChallengeParts::post(24, 0, 0);
    Play::ChallengeParts::post(23, 1, crowdPercent());
    VQTableViewController::viewWillDisappear(animated);
}

// ---- reads -------------------------------------------------------------------------------

void LeaderBoardViewController::showTabTitle(int32_t tab)
{
    std::shared_ptr<Shell::StickyButton> button = tabBarButton(tab);
    if (!_boardNameLabel || !button)
        return;
    _boardNameLabel->setText(button->titleForState(0));
    fitLabelWidth(*_boardNameLabel, 20);
}

// Shared by both tabs: the first reads around the player, the second from rank 1. Storing the new
// task ID is what makes receiveOrbweaveMessage ignore an earlier read that finishes late.
void LeaderBoardViewController::startTabRead(int32_t tab)
{
    if (_playButtonSounds)
        Play::playMenu().playSelectSound();
    _currTab = tab == 0 ? kAroundPlayer : kFromTop;
    showTabTitle(tab);
    // Must come before the around-player branch, which replaces the position with 2 so that the
    // player's row is scrolled to the middle.
    resetScrollingPosition();
    BoardServices& s = boardServices();
    if (_currTab == kAroundPlayer)
    {
        _scrollingPosition = 2;
        _currentTaskId = s.readAroundPlayer ? s.readAroundPlayer(_boardID, s.userName ? s.userName() : "") : 0;
    }
    else
        _currentTaskId = s.readFromRank ? s.readFromRank(_boardID, 1) : 0;
}

void LeaderBoardViewController::VQTabBarButton1Click()
{
    VQTableViewController::VQTabBarButton1Click();
    startTabRead(0);
}

void LeaderBoardViewController::VQTabBarButton2Click()
{
    VQTableViewController::VQTabBarButton2Click();
    startTabRead(1);
}

// The rank is cast to unsigned, so callers must pass 1 or more. Marking the read as kPage makes
// showRead take the rows from the first one instead of centring on the player.
void LeaderBoardViewController::startPageRead(int32_t firstRank)
{
    if (_playButtonSounds)
        Play::playMenu().playSelectSound();
    resetScrollingPosition();
    _currTab = kPage;
    BoardServices& s = boardServices();
    _currentTaskId = s.readFromRank ? s.readFromRank(_boardID, uint32_t(firstRank)) : 0;
}

void LeaderBoardViewController::loadPreviousEntries()
{
    const std::shared_ptr<LeaderBoardEntry> first = entryAt(0);
    // A page starting at rank 14 goes back to 4; one starting at 7 would give -3 and is held at 1,
    // as is a list without a first entry.
    const int32_t from = (first ? first->rank : 0) - _desiredNumberOfEntries;
    startPageRead(from > 0 ? from : 1);
}

void LeaderBoardViewController::loadNextEntries()
{
    const std::shared_ptr<LeaderBoardEntry> last = entryAt(int32_t(entries().size()) - 1);
    // A page ending at rank 20 continues at 21; without a last entry the read starts at rank 1.
    startPageRead((last ? last->rank : 0) + 1);
}

void LeaderBoardViewController::resetScrollingPosition()
{
    _scrollingIndex = {0, 0};
    _scrollingPosition = 1;
}

// Can be called off the main thread, so it takes the task ID once, copies what it needs from the
// task and leaves the screen's state to the main thread. While a read ID is recorded, only that
// read's result is handled; write results count only when there is none.
void LeaderBoardViewController::receiveOrbweaveMessage(const Kit::Notification& n)
{
    auto* record = static_cast<Game::OrbweaveTask*>(n.userInfo.pointer("taskPointer"));
    const uint32_t current = _currentTaskId.load();
    if (current)
    {
        // A message without a task ID reads as -1, which no unsigned 32-bit ID equals.
        if (n.userInfo.integer("taskId", -1) != int64_t(current) ||
            std::none_of(std::begin(kReadNames), std::end(kReadNames), [&n](const char* name) { return n.name == name; }))
            return;
        auto* read = dynamic_cast<Game::OrbweaveStatsReadRemoteTask*>(record);
        if (!read)
            return;
        // The task lives only while this delivery runs: its rows are copied here; the main
        // thread alone reads the screen's state and builds the window.
        std::vector<BoardRow> rows;
        // The reported count is capped at the size of the task's row array, so the loop cannot run
        // past it.
        const uint32_t count = std::min(read->mResultCount, Game::OrbweaveStatsReadRemoteTask::kRowCount);
        for (uint32_t i = 0; i < count; ++i)
        {
            const Game::VQStatInfo& r = read->mRows[i];
            // strnlen stops at the field's size, because a name that fills the field has no
            // terminator.
            rows.push_back({std::string(r.m_entityName, strnlen(r.m_entityName, sizeof r.m_entityName)),
                            int32_t(r.m_rank), int32_t(r.m_rating)});
        }
        // Capturing rows by reference works only because this call waits for the work to finish.
        onMainAndWait([this, current, &rows] {
            // Checked again on the main thread: another tab or page may have been chosen between
            // the first check and this point, and its read must not be overwritten.
            if (_currentTaskId.load() != current)
                return;
            showRead(rows);
        });
        return;
    }
    const bool writeDone = n.name == kWriteDone;
    if (!writeDone && n.name != kWriteFailed)
        return;
    auto* write = dynamic_cast<Game::OrbweaveStatsWriteRemoteTask*>(record);
    // Without a write task the board is -1, which no board ID matches once widened to 64 bits.
    const int64_t board = write ? write->getLeaderboardID() : -1;
    onMainAndWait([this, board, writeDone] {
        if (_currentTaskId.load() != 0 || board != int64_t(_boardID))
            return;
        if (writeDone)
        {
            // A finished write to this board can change its rows, so the last tab is pressed
            // again, silently, to read them anew.
            _playButtonSounds = false;
            pushLastPushedbutton();
            _playButtonSounds = true;
        }
        else
            Play::playMenu().showOkPopUp(Shell::localizedString("Failed to write to Leader Board."),
                                         [this] { closePopUp(); });
    });
}

// Cuts the rows to the window and hands them to the table. The player is looked for only when the
// read was around the player.
void LeaderBoardViewController::showRead(const std::vector<BoardRow>& rows)
{
    std::vector<std::string> names;
    for (const BoardRow& r : rows)
        names.push_back(r.name);
    const std::string user = boardServices().userName ? boardServices().userName() : "";
    const BoardWindow w = boardWindow(names, _desiredNumberOfEntries, _currTab == kAroundPlayer, user);
    _totalEntriesQueried = int32_t(rows.size());
    Entries shown;
    // The second bound matters near the end of a read: a window starting at 17 with size 10 over
    // 25 rows shows only 8.
    for (int32_t i = w.first; i < w.first + w.size && i < int32_t(rows.size()); ++i)
        shown.push_back(std::make_shared<LeaderBoardEntry>(rows[size_t(i)].name, rows[size_t(i)].rank, rows[size_t(i)].score));
    // ownRow counts from the window's start, so it indexes the shown entries directly. Without it
    // the scroll target stays at the first row.
    if (w.ownRow)
        _scrollingIndex = {0, *w.ownRow};
    _showFooter = w.showFooter;
    // An empty result leaves the previous entries and the table as they are.
    if (shown.empty())
        return;
    entries() = std::move(shown);
    refreshTable();
}

void LeaderBoardViewController::refreshTable()
{
    if (entries().empty())
        return;
    setToDefaultTable();
    if (const std::shared_ptr<Kit::TableView>& table = tableView())
    {
        const std::shared_ptr<LeaderBoardEntry> first = entryAt(0);
        if (!_footerImage)
            _footerImage = footerImage("ChallengeMain_CellFooter.png");
        // A first row with a rank other than 1 has ranks before it, so the header with the
        // previous-page action appears. The footer view takes the bottom while rows remain;
        // otherwise the plain picture closes the table.
        std::shared_ptr<Kit::View> header = first && first->rank != 1 ? _headerView : nullptr;
        std::shared_ptr<Kit::View> footer = _showFooter ? _footerView : _footerImage;
        // Each of the table's header and footer setters reloads it: set only what changed,
        // and reload once when nothing did.
        bool reloaded = false;
        // _tableHasParts covers a new table, where a null header would equal the remembered null
        // and never be set. The local pointer is empty after the move, so the remembered member is
        // what reaches the table.
        if (header != _shownHeader || !_tableHasParts)
            table->setTableHeaderView(_shownHeader = std::move(header)), reloaded = true;
        if (footer != _shownFooter || !_tableHasParts)
            table->setTableFooterView(_shownFooter = std::move(footer)), reloaded = true;
        _tableHasParts = true;
        if (!reloaded)
            table->reloadData();
        // Comes after the reload, so that the target row belongs to the new entries.
        table->scrollToRow(_scrollingIndex, _scrollingPosition == 2 ? Kit::ScrollPosition::Middle : Kit::ScrollPosition::Top,
                           false);
    }
    showActivityIndicator(false);
}

void LeaderBoardViewController::showActivityIndicator(bool on)
{
    if (_activityIndicatorView)
        on ? _activityIndicatorView->startAnimating() : _activityIndicatorView->stopAnimating();
    if (tableView())
        tableView()->setHidden(on);
}

// ---- rows --------------------------------------------------------------------------------

std::shared_ptr<LeaderBoardEntry> LeaderBoardViewController::entryAt(int32_t row) const
{
    return std::dynamic_pointer_cast<LeaderBoardEntry>(getSortedEntryByGlobalIndex(row));
}

// Fills a recycled or newly built cell. Each value is set again on every pass, since a recycled
// cell still holds the texts and pictures of the row it showed before.
std::shared_ptr<Kit::TableViewCell> LeaderBoardViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    std::shared_ptr<LeaderBoardCell> cell = std::dynamic_pointer_cast<LeaderBoardCell>(table.dequeueReusableCell(rowNibName));
    // The base class supplies the cell loaded from the row nib, and fromRowNib moves the views
    // with these tags into a LeaderBoardCell.
    if (!cell)
        cell = LeaderBoardCell::fromRowNib(VQTableViewController::cellForRow(table, path), rowNibName, {1, 2, 3, 4, 5});
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    const std::shared_ptr<LeaderBoardEntry> entry = index ? entryAt(*index) : nullptr;
    if (!entry)
        return cell;
    cell->setText(kNameTag, entry->name);
    cell->setText(kRankTag, std::to_string(entry->rank));
    cell->setText(kScoreTag, std::to_string(entry->score));
    // Ownership is an exact match of names, the same test boardWindow uses.
    const bool own = boardServices().userName && entry->name == boardServices().userName();
    if (_isSongLeaderBoard)
        cell->setImages(kImageTag, "EasyBtn.png", "EasyBtnOn.png");
    else
    {
        cell->setImages(kImageTag, "", "SongSettings_RankLeft_TabON.png");
        Game::Progress::RockRankManager* ranks = Game::Progress::RockRankManager::getInstanceIfCreated();
        // On a rock rank board the score is the experience from which the rank number is looked
        // up; without a rank the label reads "NULL".
        const Game::Data::RockRank* rank = ranks ? ranks->findRankForExperience(_instrument, entry->score) : nullptr;
        cell->setText(kRockRankTag, rank ? std::to_string(rank->_number) : "NULL");
    }
    // Called for other players' rows too, because a recycled cell may last have been the player's
    // own.
    cell->setOwnRow(own, kNameTag, kScoreTag, kImageTag);
    return cell;
}

void LeaderBoardViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    // Deselected before the entry is looked up, so the highlight also clears on a row without one.
    table.deselectRow(path, true);
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    const std::shared_ptr<LeaderBoardEntry> entry = index ? entryAt(*index) : nullptr;
    if (!entry)
        return;
    auto profile = std::make_shared<PlayerProfileViewController>();
    profile->setNibName("PlayerProfile");
    profile->setPlayerName(entry->name);
    pushViewControllerWithDelay(profile, true);
    enableBackButton(false);
}

// ---- pop-ups -----------------------------------------------------------------------------

void LeaderBoardViewController::closePopUp()
{
    Play::playMenu().playSelectSound();
    Play::playMenu().closePopUp();
}

// Also the answer "no" to the name question, so the pop-up is closed before the screen is left.
void LeaderBoardViewController::back()
{
    closePopUp();
    VQTableViewController::back();
}

// The "yes" answer: the pop-up goes first, then the name screen is pushed over the board, and
// viewWillAppear asks again on return if the account is still anonymous.
void LeaderBoardViewController::enterAccountSetup()
{
    closePopUp();
    pushViewControllerWithDelay(makeNameScreen(), true);
}

} // namespace Vyx::Online
