#pragma once
// The song statistics: every song of the song list with the player's stars for the instrument
// and difficulty last chosen for play, sorted by title, artist or stars; a song's details are
// its 50 statistics rows for both instruments and every difficulty while its preview plays.
// Main thread; the song list is read between the game thread's passes.
#include <cstdint>
#include <memory>
#include <string>

#include "interface/profile/stats/StatsRows.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class Label;
}

namespace Vyx::Game::Data {
class SongDefinition;
}

namespace Vyx::Play {
class Song;
}

namespace Vyx::Profile {

class SongStatsViewController : public Shell::VQTableViewController
{
public:
    static constexpr float kSongRowHeight = 57;

    const char* className() const override { return "SongStatsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;

    void buildSongList();
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;
    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void VQTabBarButton3Click() override;
    void goBack();

    int32_t instrument() const { return _instrument; }
    int32_t difficulty() const { return _difficulty; }
    int32_t songCount() const { return _songCount; }
    bool playButtonSounds() const { return _playButtonSounds; }
    // The entry of a row of the sorted sections; null outside them.
    std::shared_ptr<const Play::Song> songAt(Kit::IndexPath path) const;

private:
    void addSong(const Game::Data::SongDefinition& song, Entries& into) const;
    void sortTab(int32_t tab);

    int32_t _instrument = 0, _difficulty = 0, _songCount = 0;
    bool _playButtonSounds = true;
    std::shared_ptr<Kit::Label> _playerNameLabel;
};

class SongStatsDetailsViewController : public StatsTableViewController
{
public:
    static constexpr int32_t kRowCount = 50;

    const char* className() const override { return "SongStatsDetailsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;

    void setSong(std::shared_ptr<const Play::Song> song) { _song = std::move(song); }
    const std::shared_ptr<const Play::Song>& song() const { return _song; }

    // The 50 rows of a song definition, in display order.
    static Rows buildRows(const Game::Data::SongDefinition& song);

private:
    // The song definition at the entry's song-list index, read again each time: a pack
    // refresh may have shortened the list since the entry was made (null then).
    Game::Data::SongDefinition* songDefinition() const;

    std::shared_ptr<const Play::Song> _song;
    std::shared_ptr<Kit::Label> _songTitleLabel, _artistNameLabel;
};

} // namespace Vyx::Profile
