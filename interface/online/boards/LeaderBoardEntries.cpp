/*
 * Orders the menu and song rows and works out which slice of a board read is shown. The
 * comparisons return the sign that a sort expects, and boardWindow is plain arithmetic on the
 * names, with no screen state.
 */
#include "interface/online/boards/LeaderBoardEntries.h"

#include <algorithm>

namespace Vyx::Online {

int LeaderBoardViewerMainEntry::compareNames(const LeaderBoardViewerMainEntry& other) const
{
    return -name.compare(other.name);
}

// Only the title and artist matter here: the song is held so that its own title and artist
// comparisons can order the rows.
LeaderBoardViewerSongEntry::LeaderBoardViewerSongEntry(std::string song, std::string artist, int32_t score)
    : score(score), _song(std::move(song), std::move(artist), "", 0, 0, "", "", "")
{
}

int LeaderBoardViewerSongEntry::compareNames(const LeaderBoardViewerSongEntry& other) const
{
    return _song.compareByTitle(other._song);
}

int LeaderBoardViewerSongEntry::compareArtistNames(const LeaderBoardViewerSongEntry& other) const
{
    return _song.compareByArtist(other._song);
}

int LeaderBoardViewerSongEntry::compareArtistNamesThenSong(const LeaderBoardViewerSongEntry& other) const
{
    const int byArtist = compareArtistNames(other);
    return byArtist ? byArtist : compareNames(other);
}

int LeaderBoardViewerSongEntry::compareScores(const LeaderBoardViewerSongEntry& other) const
{
    if (score != other.score)
        return score > other.score ? -1 : 1;
    // The play count breaks ties only among unplayed scores of 0; two equal scores above 0 compare
    // as equal.
    if (score == 0 && timesPlayed != other.timesPlayed)
        return timesPlayed > other.timesPlayed ? -1 : 1;
    return 0;
}

BoardWindow boardWindow(const std::vector<std::string>& names, int32_t desired, bool aroundPlayer,
                        const std::string& userName)
{
    const int32_t count = int32_t(names.size());
    BoardWindow w;
    w.size = std::min(count, std::max(desired, 0));
    if (aroundPlayer)
    {
        const auto own = std::find(names.begin(), names.end(), userName);
        // With 25 names, 10 desired and the player at index 12, first is 7, ownRow becomes 5 and
        // the footer shows because 17 < 25. At index 22, first is 17 and the window runs past the
        // end, so callers must also stop at the count.
        if (own != names.end())
            w.first = std::max(int32_t(own - names.begin()) - desired / 2, 0);
        for (int32_t i = w.first; i < w.first + w.size && i < count; ++i)
            if (names[size_t(i)] == userName)
            {
                w.ownRow = i - w.first;
                break;
            }
    }
    w.showFooter = w.first + w.size < count;
    return w;
}

} // namespace Vyx::Online
