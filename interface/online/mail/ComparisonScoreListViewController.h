#pragma once
// The score comparison list: every song of the song list under the English collation's index
// letters, sorted by name, each row the song's name, its artist and the compared instrument's
// icon. Of its five tabs only the first (challenge) acts: it sorts by song name. A plain kit
// screen from the nib "ComparisonScoreList"; nothing in the game opens it. Main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/controller/ViewController.h"

namespace Vyx::Kit {
class Button;
class ImageView;
class TableView;
class TableViewCell;
class View;
struct IndexPath;
} // namespace Vyx::Kit

namespace Vyx::Online {

// One song's row; both scores are carried, neither is shown.
struct HighScoreEntry
{
    std::string songTitle;
    std::string songArtist;
    int32_t playerHighScore = 0;
    int32_t friendHighScore = 0;
};

class ComparisonScoreListViewController : public Kit::ViewController
{
public:
    static constexpr float kRowHeight = 75;
    static constexpr const char* kCellIdentifier = "ComparisonSongListTableCell";
    // Both players' placeholder score until the scores are read from anywhere.
    static constexpr int32_t kPlaceholderScore = 750000;
    enum Tab : int32_t
    {
        kChallengeTab,
        kArtistTab,
        kDifficultyTab,
        kHighScoreTab,
        kRecentTab,
        kTabCount
    };

    const char* className() const override { return "ComparisonScoreListViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

    // One entry per song of the song list, in list order; then the table reloads.
    void loadVQSongs();
    // The tab's item shows selected; the challenge tab sorts by song name, the others change
    // nothing. An item that is none of the five is ignored.
    void tabBarDidSelectItem(Kit::Button* item);
    // Sections by the collation's letter of the key, empty ones dropped, each sorted by it.
    void setModelSortedByKey(const std::string& (*key)(const HighScoreEntry&));

    // 0 guitar, 1 bass; any other value shows no icon.
    void setInstrument(int32_t instrument);
    int32_t instrument() const { return _instrument.load(std::memory_order_seq_cst); }

    // The table's rows.
    int32_t numberOfSections() const { return int32_t(_sections.size()); }
    int32_t numberOfRows(int32_t section) const;
    std::string titleForHeader(int32_t section) const;
    std::vector<std::string> sectionIndexTitles() const { return _sectionTitles; }
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path);

    const std::vector<std::shared_ptr<HighScoreEntry>>& songArray() const { return _songs; }
    void setSongArray(std::vector<std::shared_ptr<HighScoreEntry>> songs) { _songs = std::move(songs); }
    const std::vector<std::vector<std::shared_ptr<HighScoreEntry>>>& sectionsArray() const { return _sections; }
    const std::shared_ptr<Kit::TableView>& scoreTable() const { return _scoreTable; }
    const std::shared_ptr<Kit::View>& tabBar() const { return _tabBar; }
    const std::shared_ptr<Kit::Button>& tabBarItem(int32_t tab) const;
    // The tab whose item shows selected; -1 before any.
    int32_t selectedTab() const { return _selectedTab; }

    // The icon of an instrument: "GuitarIcon.png", "BassIcon.png", else empty.
    static std::string instrumentIconName(int32_t instrument);

private:
    void installTable();
    void reloadTable();

    std::shared_ptr<Kit::TableView> _scoreTable;
    std::shared_ptr<Kit::View> _tabBar;
    std::shared_ptr<Kit::Button> _items[kTabCount];
    std::shared_ptr<Kit::TableViewCell> _tvCell;
    std::vector<std::shared_ptr<HighScoreEntry>> _songs;
    std::vector<std::vector<std::shared_ptr<HighScoreEntry>>> _sections;
    std::vector<std::string> _sectionTitles;
    std::atomic<int32_t> _instrument{0};
    int32_t _selectedTab = -1;
};

} // namespace Vyx::Online
