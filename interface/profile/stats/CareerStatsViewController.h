#pragma once
// The career statistics, the entry to all statistics: eight headline values of the career in
// the nib's labels (read once per view load), the player's online name when there is one, and
// the buttons to the song, guitar, bass and general statistics. Main thread.
#include <memory>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Label;
}

namespace Vyx::Profile {

class CareerStatsViewController : public Shell::VQViewController
{
public:
    const char* className() const override { return "CareerStatsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    // The back button: a plain animated pop.
    void back() override { goBack(); }

    void initStats();
    void goBack();
    void gotoSongStats();
    void gotoGuitarStats() { gotoInstrumentStats(0); }
    void gotoBassStats() { gotoInstrumentStats(1); }
    void gotoGeneralStats();

    const std::shared_ptr<Kit::Label>& songsCompleted() const { return _songsCompleted; }
    const std::shared_ptr<Kit::Label>& totalNotesHit() const { return _totalNotesHit; }
    const std::shared_ptr<Kit::Label>& gameplayTime() const { return _gameplayTime; }
    const std::shared_ptr<Kit::Label>& avatarCustomizationTime() const { return _avatarCustomizationTime; }
    const std::shared_ptr<Kit::Label>& avatarPiecesAvailable() const { return _avatarPiecesAvailable; }
    const std::shared_ptr<Kit::Label>& avatarPiecesTotal() const { return _avatarPiecesTotal; }
    const std::shared_ptr<Kit::Label>& challengesCompleted() const { return _challengesCompleted; }
    const std::shared_ptr<Kit::Label>& challengesTotal() const { return _challengesTotal; }
    const std::shared_ptr<Kit::Label>& playerNameLabel() const { return _playerNameLabel; }

private:
    void gotoInstrumentStats(int32_t instrument);

    std::shared_ptr<Kit::Label> _songsCompleted, _totalNotesHit, _gameplayTime, _avatarCustomizationTime,
        _avatarPiecesAvailable, _avatarPiecesTotal, _challengesCompleted, _challengesTotal, _playerNameLabel;
};

} // namespace Vyx::Profile
