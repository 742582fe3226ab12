#pragma once
// The challenge list: the general challenges, those of one instrument or those of one song,
// sorted four ways by its tabs, with a bar and a done/total label counting every tier; a row
// opens the challenge's details. Its class methods gather and tally challenges for the viewer
// screens too. Main thread; the rows point into the tracker's descriptions, which the tracker
// keeps (its snapshot is held only while a list is gathered: an unload waits for its readers).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class Label;
}
namespace Vyx::Game::Data {
class SongDefinition;
}
namespace Vyx::Shell {
class UIVQProgressView;
}

namespace Vyx::Play {

class Challenge;

// One row of a challenge list.
class ChallengeEntry : public Shell::TableEntry
{
public:
    explicit ChallengeEntry(std::shared_ptr<Challenge> challenge) : _challenge(std::move(challenge)) {}
    const std::shared_ptr<Challenge>& challenge() const { return _challenge; }

private:
    std::shared_ptr<Challenge> _challenge;
};

class ChallengeListViewController : public Shell::VQTableViewController
{
public:
    using Challenges = std::vector<std::shared_ptr<Challenge>>;
    static constexpr int32_t kGeneral = 1, kInstrument = 2, kSong = 3;
    static constexpr float kTabX = 0, kTabY = 374, kTabWidth = 320, kTabHeight = 100;

    const char* className() const override { return "ChallengeListViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // In the tracker's order, hidden challenges never.
    static Challenges getAllChallenges();
    // No song and no instrument requirement.
    static Challenges getGeneralChallenges();
    // A song set and one of its song conditions names the key (a song's _songString).
    static Challenges getSongChallenges(const std::string& songKey);
    // No song, and the instrument allowed.
    static Challenges getInstrumentChallenges(int32_t instrument);
    // The parts to do: 1 an untiered challenge, plus each hidden challenge its tree reaches.
    static int32_t tallyChallenges(const Challenges& challenges);
    static int32_t tallyCompleted(const Challenges& challenges);
    // Two numbers as integers, ascending with 0 after every other value: -1, 0 or 1 into
    // result (0 for fewer than two numbers). No screen uses it.
    void rewardSectionCompare(const std::vector<int32_t>& numbers, int32_t& result) const;

    // Set before the view loads.
    int32_t type() const { return _type; }
    void setType(int32_t type) { _type = type; }
    int32_t instrument() const { return _instrument; }
    void setInstrument(int32_t instrument) { _instrument = instrument; }
    const Game::Data::SongDefinition* songDef() const { return _songDef; }
    void setSongDef(const Game::Data::SongDefinition* song) { _songDef = song; }

    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void VQTabBarButton3Click() override;
    void VQTabBarButton4Click() override;

    std::shared_ptr<Kit::TableViewCell> makeTableCell(Kit::TableView& table);
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    // The entry at a place of the sorted sections; null outside them.
    std::shared_ptr<Challenge> challengeAt(Kit::IndexPath path) const;
    const std::shared_ptr<Kit::View>& progressView() const { return _progressView; }
    const std::shared_ptr<Kit::Label>& challengeRatioLabel() const { return _challengeRatioLabel; }
    const std::shared_ptr<Kit::View>& tab3View() const { return _tab3View; }
    const std::shared_ptr<Shell::UIVQProgressView>& progressBar() const { return _progressBar; }
    // Shared by the four tabs: set around the first sort, so opening the list plays no sound.
    static bool& suppressTabSound();

private:
    void sortTab(int32_t tab);
    Challenges gatherEntries() const;

    int32_t _type = 0, _instrument = 0;
    const Game::Data::SongDefinition* _songDef = nullptr;
    std::shared_ptr<Kit::View> _progressView, _tab3View, _tab4View;
    std::shared_ptr<Kit::Label> _challengeRatioLabel;
    std::shared_ptr<Shell::UIVQProgressView> _progressBar;
};

// A challenge row drawn whole (the list background, title, type, completion mark and medals);
// without a challenge, only the background under a row nib's own labels.
class ChallengeSelectionCell : public Shell::HyperTableViewCell
{
public:
    static constexpr float kMedalX = 210, kMedalY = 24;

    explicit ChallengeSelectionCell(std::string reuseIdentifier = "Cell");
    const char* className() const override { return "ChallengeSelectionCell"; }
    // Held weakly: the screen's entries own it.
    std::shared_ptr<const Challenge> challenge() const { return _challenge.lock(); }
    void setChallenge(const std::shared_ptr<const Challenge>& challenge);
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;
    void drawCompletionMarker(Kit::DrawContext& context, const Challenge& challenge) const;
    void drawMedals(Kit::DrawContext& context, const Challenge& challenge) const;

    static const Kit::Font& titleFont();
    static const Kit::Font& typeFont();

private:
    std::weak_ptr<const Challenge> _challenge;
};

} // namespace Vyx::Play
