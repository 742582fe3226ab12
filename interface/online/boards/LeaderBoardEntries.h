#pragma once
// The leaderboard screens' rows: a board's row (name, rank, score), a menu entry (name,
// instrument category, action) and a song of the song list with the player's best score, and
// the window of ten rows a board read shows. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/play/Song.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Online {

class LeaderBoardEntry : public Shell::TableEntry
{
public:
    LeaderBoardEntry(std::string name, int32_t rank, int32_t score) : name(std::move(name)), rank(rank), score(score) {}
    std::string name;
    int32_t rank = 0;
    int32_t score = 0;
};

class LeaderBoardViewerMainEntry : public Shell::TableEntry
{
public:
    LeaderBoardViewerMainEntry(std::string name, std::string category, std::function<void()> tapAction)
        : name(std::move(name)), category(std::move(category)), tapAction(std::move(tapAction))
    {
    }
    // Names in descending order: the opposite of the ascending comparison.
    int compareNames(const LeaderBoardViewerMainEntry& other) const;
    std::string name, category;
    std::function<void()> tapAction;
};

class LeaderBoardViewerSongEntry : public Shell::TableEntry
{
public:
    LeaderBoardViewerSongEntry(std::string song, std::string artist, int32_t score);
    const std::string& song() const { return _song.songTitle(); }
    const std::string& artist() const { return _song.songArtist(); }
    // Upper case, without a leading localised article.
    const std::string& songToCompare() const { return _song.songTitleToCompare(); }
    const std::string& artistToCompare() const { return _song.songArtistToCompare(); }
    std::string scoreAsString() const { return std::to_string(score); }
    // Negative, zero or positive as this entry goes before, with or after the other.
    int compareNames(const LeaderBoardViewerSongEntry& other) const;
    int compareArtistNames(const LeaderBoardViewerSongEntry& other) const;
    int compareArtistNamesThenSong(const LeaderBoardViewerSongEntry& other) const;
    // The higher score first; both 0: the more often played first.
    int compareScores(const LeaderBoardViewerSongEntry& other) const;

    int32_t score = 0;
    int32_t timesPlayed = 0;
    // The song's place in the song list (-1: found by its title): titles need not be unique.
    int32_t songIndex = -1;

private:
    Play::Song _song;
};

// One row of a read as the task returned it.
struct BoardRow
{
    std::string name;
    int32_t rank = 0;
    int32_t score = 0;
};

// The rows of one read that a board shows: at most `desired` from `first` (those below the
// count exist), the player's row in the window (around the player only) and whether rows
// remain after the window.
struct BoardWindow
{
    int32_t first = 0;
    int32_t size = 0;
    std::optional<int32_t> ownRow;
    bool showFooter = false;
};
// Around the player the window starts half of `desired` before the first row of that exact
// name (0 when negative; 0 without such a row); otherwise at row 0.
BoardWindow boardWindow(const std::vector<std::string>& names, int32_t desired, bool aroundPlayer,
                        const std::string& userName);

} // namespace Vyx::Online
