#pragma once
// The leaderboard menu (per instrument, the song boards and the rock-rank board) and the song
// list (every song with the player's best score on one instrument, by title, artist or
// score), which opens a song's board. Main thread.
#include <cstdint>
#include <memory>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class Label;
}

namespace Vyx::Online {

class LeaderBoardViewerMainEntry;
class LeaderBoardViewerSongEntry;

class LeaderBoardViewerMainViewController : public Shell::VQTableViewController
{
public:
    const char* className() const override { return "LeaderBoardViewerMainViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    void goToGuitarSkillBoard() { goToSkillBoard(0); }
    void goToBassSkillBoard() { goToSkillBoard(1); }
    void goToSongSelectionGuitar() { goToSongSelection(0); }
    void goToSongSelectionBass() { goToSongSelection(1); }
    void closePopUp();
    void back() override;
    void enterAccountSetup();

    std::shared_ptr<LeaderBoardViewerMainEntry> rowAt(Kit::IndexPath path) const;
    const std::shared_ptr<Kit::Label>& playerNameLabel() const { return _playerNameLabel; }

private:
    void goToSkillBoard(int32_t instrument);
    void goToSongSelection(int32_t instrument);

    std::shared_ptr<Kit::Label> _playerNameLabel;
};

class LeaderBoardViewerSongViewController : public Shell::VQTableViewController
{
public:
    const char* className() const override { return "LeaderBoardViewerSongViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadSongList();
    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void VQTabBarButton3Click() override;
    // The song list's song of the entry's title exists and has both boards above 0.
    static bool songEntryHasValidLeaderBoards(const LeaderBoardViewerSongEntry& entry);
    // The song list index of the entry's song (-1: none).
    static int32_t songIndexOf(const LeaderBoardViewerSongEntry& entry);
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    std::shared_ptr<LeaderBoardViewerSongEntry> rowAt(Kit::IndexPath path) const;
    int32_t instrument() const { return _instrument; }
    void setInstrument(int32_t instrument) { _instrument = instrument; }

private:
    void sortTab(int32_t tab);

    int32_t _instrument = 0;
    bool _playButtonSounds = true;
};

} // namespace Vyx::Online
