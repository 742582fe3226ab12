#pragma once
// The song list: the songs the player may play (all of them, or a challenge's), each row with
// the player's stars for the instrument and difficulty chosen; four sort tabs, a random pick,
// and a banner to a featured artist of the song-pack store while the catalogue has one with
// packs for sale. Choosing a song writes its index into the song-play settings and opens the
// game set-up. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class Label;
}

namespace Vyx::Game::Data {
class SongDefinition;
}

namespace Vyx::Shell {
class DownloadableImageButton;
}

namespace Vyx::Play {

class GameRestrictions;
class Song;

// What the song list and the set-up ask of the program; tests replace them. The defaults play
// the global sounds, switch the game thread's mode, draw from the screens' seeded source
// (Shell::ShellRandom) and reach the delegate's pop-ups through the main menu's services.
struct PlayMenuServices
{
    std::function<void()> playSelectSound, playBackSound, playStartSound;
    std::function<void(int32_t mode)> startMode;
    std::function<uint32_t()> random;
    std::function<void(const std::string& text, std::function<void()> action)> showOkPopUp;
    std::function<void(const std::string& text, std::function<void()> yes, std::function<void()> no)> showYesNoPopUp;
    std::function<void()> closePopUp;
};
PlayMenuServices& playMenu();
void resetPlayMenu();

// The localised display name of a SystemData name table's entry (empty outside the table).
std::string instrumentName(int32_t instrument);
std::string difficultyName(int32_t difficulty);

class SongSelectionViewController : public Shell::VQTableViewController
{
public:
    static constexpr float kBannerWidth = 320, kBannerHeight = 57;
    static constexpr int32_t kBannerCategory = 2;

    const char* className() const override { return "SongSelectionViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;

    void setQuickPlay(bool on) { _quickPlay = on; }
    bool quickPlay() const { return _quickPlay; }
    const std::shared_ptr<GameRestrictions>& restrictions() const { return _restrictions; }
    void setRestrictions(std::shared_ptr<GameRestrictions> restrictions) { _restrictions = std::move(restrictions); }

    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void VQTabBarButton3Click() override;
    void VQTabBarButton4Click() override;
    void chooseRandomSong();
    void goBack();
    void bannerClicked();
    void closeStorePopUp();
    void scrollViewWillBeginDragging() { _isScrolling = true; }
    void scrollViewDidEndDecelerating() { _isScrolling = false; }

    void buildSongList();
    void addSong(const Game::Data::SongDefinition& song, int32_t index, Shell::VQTableViewController::Entries& into) const;
    void refreshLabels();
    void updateHeaderImage();

    int32_t songCount() const { return _songCount; }
    int32_t instrument() const { return _instrument; }
    int32_t difficulty() const { return _difficulty; }
    bool isScrolling() const { return _isScrolling; }
    const std::shared_ptr<Shell::DownloadableImageButton>& banner() const { return _banner; }
    // The program-wide banner rotation (tests start it again).
    static int32_t& bannerIndex();

private:
    void sortTab(int32_t tab);
    void openSetUp();

    bool _quickPlay = false;
    std::shared_ptr<GameRestrictions> _restrictions;
    int32_t _instrument = 0, _difficulty = 0, _songCount = 0;
    bool _isScrolling = false, _playButtonSounds = true;
    std::shared_ptr<Kit::Label> _difficultyLabel, _instrumentLabel, _separatorLabel, _songCountLabel;
    std::shared_ptr<Shell::DownloadableImageButton> _banner;
    const void* _bannerArtist = nullptr;
};

// One row, drawn whole: the background, the title and artist, and the stars.
class SongSelectionCell : public Shell::HyperTableViewCell
{
public:
    explicit SongSelectionCell(std::string reuseIdentifier = "Cell");
    const char* className() const override { return "SongSelectionCell"; }
    // Held weakly: the screen's entries own it (a list rebuilt under a cell leaves it empty).
    std::shared_ptr<const Song> song() const { return _song.lock(); }
    void setSong(const std::shared_ptr<const Song>& song);
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;
    // The song's title, artist and star rank, and whether its stars are the perfect ones.
    ShownValues shownValues() const override;

    static const Kit::Font& titleFont();
    static const Kit::Font& artistFont();

private:
    std::weak_ptr<const Song> _song;
};

} // namespace Vyx::Play
