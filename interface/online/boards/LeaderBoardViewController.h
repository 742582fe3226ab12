#pragma once
// The board screen: one online leaderboard, a song's (scores) or an instrument's rock-rank
// board (experience shown as the rank reached), read through the task manager around the
// player (tab 1), from the top (tab 2) or a page from the previous or next ten buttons; ten
// rows at a time, the player's own highlighted; a row opens the player's profile. Only the
// newest read's result is shown. Offline nothing is read and the spinner keeps turning.
// Main thread; the read results arrive on the game thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/play/PlayOnline.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class ActivityIndicator;
class Label;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Online {

class LeaderBoardEntry;
struct BoardRow;

class LeaderBoardViewController : public Shell::VQTableViewController, public Play::LeaderBoardSettings
{
public:
    static constexpr int32_t kAroundPlayer = 1, kFromTop = 2, kPage = 3;
    static constexpr float kRowHeight = 68;
    static constexpr int32_t kNameTag = 1, kRankTag = 2, kScoreTag = 3, kImageTag = 4, kRockRankTag = 5;
    // The rock-rank boards: 1 guitar, 8 bass (0 for another instrument).
    static uint32_t getRockRankBoardIDForInstrument(int32_t instrument);

    LeaderBoardViewController();
    ~LeaderBoardViewController() override;
    const char* className() const override { return "LeaderBoardViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void setTitleOfLeaderBoard(const std::string& title) override { _titleOfLeaderBoard = title; }
    void setSongIndex(int32_t index) override { _songIndex = index; }
    void setInstrument(int32_t instrument) override { _instrument = instrument; }
    void setIsSongLeaderBoard(bool on) override { _isSongLeaderBoard = on; }

    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void loadPreviousEntries();
    void loadNextEntries();
    void resetScrollingPosition();
    // Any thread: a task notification (the read and write handling).
    void receiveOrbweaveMessage(const Kit::Notification& n);
    void refreshTable();
    void showActivityIndicator(bool on);
    void closePopUp();
    void back() override;
    void enterAccountSetup();

    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    // ---- fields --------------------------------------------------------------------------
    std::shared_ptr<LeaderBoardEntry> entryAt(int32_t row) const;
    const std::string& titleOfLeaderBoard() const { return _titleOfLeaderBoard; }
    int32_t songIndex() const { return _songIndex; }
    int32_t instrument() const { return _instrument; }
    bool isSongLeaderBoard() const { return _isSongLeaderBoard; }
    uint32_t boardID() const { return _boardID; }
    int32_t currTab() const { return _currTab; }
    int32_t desiredNumberOfEntries() const { return _desiredNumberOfEntries; }
    int32_t totalEntriesQueried() const { return _totalEntriesQueried; }
    bool showFooter() const { return _showFooter; }
    uint32_t currentTaskId() const { return _currentTaskId; }
    Kit::IndexPath scrollingIndex() const { return _scrollingIndex; }
    int32_t scrollingPosition() const { return _scrollingPosition; }
    const std::shared_ptr<Kit::View>& headerView() const { return _headerView; }
    const std::shared_ptr<Kit::View>& footerView() const { return _footerView; }
    const std::shared_ptr<Kit::View>& footerImageView() const { return _footerImage; }
    // What the last refresh made the table's header and footer.
    const std::shared_ptr<Kit::View>& shownHeader() const { return _shownHeader; }
    const std::shared_ptr<Kit::View>& shownFooter() const { return _shownFooter; }
    const std::shared_ptr<Kit::Label>& boardNameLabel() const { return _boardNameLabel; }
    const std::shared_ptr<Kit::Label>& songHeaderSongLabel() const { return _songHeaderSongLabel; }
    const std::shared_ptr<Kit::Label>& songHeaderArtistLabel() const { return _songHeaderArtistLabel; }
    const std::shared_ptr<Kit::ActivityIndicator>& activityIndicatorView() const { return _activityIndicatorView; }

private:
    void setupSongLeaderboardData();
    // Main thread: a read's rows as the window shows them.
    void showRead(const std::vector<BoardRow>& rows);
    void startTabRead(int32_t tab);
    void startPageRead(int32_t firstRank);
    void showTabTitle(int32_t tab);
    void loadNibPart(const char* nib);
    void observe();

    std::string _titleOfLeaderBoard;
    int32_t _songIndex = -1;
    int32_t _instrument = 0;
    bool _isSongLeaderBoard = true;
    uint32_t _boardID = 0;
    int32_t _currTab = 0;
    int32_t _desiredNumberOfEntries = 0;
    int32_t _totalEntriesQueried = 0;
    bool _showFooter = false;
    // Written on the main thread, read by the game thread's deliveries.
    std::atomic<uint32_t> _currentTaskId{0};
    Kit::IndexPath _scrollingIndex{0, 0};
    int32_t _scrollingPosition = 1;
    bool _playButtonSounds = true;
    // The table was given its header and footer (a new table after an unload was not).
    bool _tableHasParts = false;
    int32_t _observer = 0;
    std::shared_ptr<Kit::View> _headerView, _footerView, _subheaderView, _songHeaderView, _footerImage, _shownHeader,
        _shownFooter;
    std::shared_ptr<Kit::Label> _boardNameLabel, _tab1Label, _tab2Label, _tab3Label, _songHeaderSongLabel,
        _songHeaderArtistLabel;
    std::shared_ptr<Kit::ActivityIndicator> _activityIndicatorView;
};

} // namespace Vyx::Online
