#pragma once
// The challenge viewer's song list: every song with its song challenges done and in all and a
// small bar, under a large bar for all song challenges; three tabs order it by title, artist or
// progress, and a song opens its challenge list. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "interface/play/challenges/ChallengeListViewController.h"

namespace Vyx::Play {

class Song;

// One row: the song's list entry (title, artist, progress) and the game's song with its counts.
class SongChallengeData : public Shell::TableEntry
{
public:
    const std::shared_ptr<Song>& song() const { return _song; }
    void setSong(std::shared_ptr<Song> song) { _song = std::move(song); }
    const Game::Data::SongDefinition* songDef() const { return _songDef; }
    void setSongDef(const Game::Data::SongDefinition* song) { _songDef = song; }
    int32_t totalChallenges = 0;    // untiered challenges of the song
    int32_t challengesComplete = 0; // of those, the completed ones

    const std::string& songTitle() const;
    const std::string& songArtist() const;
    const std::string& songTitleToCompare() const;
    const std::string& songArtistToCompare() const;
    std::string challengeProgressAsString() const;
    // Through the songs: by title key; artist key; artist then title; progress then title.
    int compareByTitle(const SongChallengeData& other) const;
    int compareByArtist(const SongChallengeData& other) const;
    int compareByArtistThenTitle(const SongChallengeData& other) const;
    int compareByProgress(const SongChallengeData& other) const;

private:
    std::shared_ptr<Song> _song;
    const Game::Data::SongDefinition* _songDef = nullptr;
};

class ChallengeViewerSongListViewController : public Shell::VQTableViewController
{
public:
    static constexpr const char* kRowNib = "ChallengeSongSelectionCell";
    static constexpr int32_t kTitleTag = 1, kBarTag = 2, kArtistTag = 3, kCountTag = 4;

    const char* className() const override { return "ChallengeViewerSongListViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // One row a song of the song list, in its order.
    void loadVQSongs();
    // The challenges of every song, in song-list order.
    static ChallengeListViewController::Challenges getAllSongChallenges();

    void VQTabBarButton1Click() override;
    void VQTabBarButton2Click() override;
    void VQTabBarButton3Click() override;

    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    // The row at a place of the sorted sections; null outside them.
    std::shared_ptr<SongChallengeData> rowAt(Kit::IndexPath path) const;
    const std::shared_ptr<Kit::Label>& challengeRatioLabel() const { return _challengeRatioLabel; }
    const std::shared_ptr<Kit::View>& progressView() const { return _progressView; }
    const std::shared_ptr<Shell::UIVQProgressView>& progressBar() const { return _progressBar; }
    static bool& suppressTabClickSound();

private:
    void sortTab(int32_t tab);

    std::shared_ptr<Kit::Label> _challengeRatioLabel;
    std::shared_ptr<Kit::View> _progressView;
    std::shared_ptr<Shell::UIVQProgressView> _progressBar;
};

} // namespace Vyx::Play
