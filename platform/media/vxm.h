#pragma once
// vxm: the music library on this host. The music folder is a setting, else XDG_MUSIC_DIR
// (the environment, then the user-dirs file), else ~/Music; every file below it that TagLib
// opens is one item: its artist, play count (Vorbis/FLAC PLAYCOUNT or FMPS_PLAYCOUNT, ID3v2
// PCNT or POPM) and last-played date (LASTPLAYED: seconds since 1970 or an ISO 8601 UTC time).
// A query reads files and may take long: callers run it off the main thread. A library object
// is used by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace vxm
{

struct MediaItem
{
    std::string artist; // UTF-8; empty when the file names none
    uint32_t playCount = 0;
    // Seconds since 1 January 1970; hasLastPlayed false when the file gives no date.
    int64_t lastPlayed = 0;
    bool hasLastPlayed = false;
};

// The folder a query reads: `setting` when not empty; else XDG_MUSIC_DIR from the environment,
// else from $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs), "$HOME/" expanded;
// else $HOME/Music. Empty when none can be formed.
std::string musicFolder(const std::string& setting = {});

// One file's item; false when TagLib does not open it as media.
bool readItem(const std::string& path, MediaItem* item);

// "1234", "12.0" (FMPS), or an ISO 8601 time "YYYY-MM-DD[THH:MM[:SS]][Z]" read as UTC;
// false for anything else.
bool parsePlayCount(const std::string& text, uint32_t* count);
bool parseDate(const std::string& text, int64_t* seconds);

class MediaLibrary
{
public:
    virtual ~MediaLibrary() = default;
    // Every item of the library (the artists query, all its items).
    virtual std::vector<MediaItem> artistsQuery() = 0;
};

// The files below a folder, read in path order; files TagLib does not open are skipped.
class FolderLibrary : public MediaLibrary
{
public:
    explicit FolderLibrary(std::string folder) : _folder(std::move(folder)) {}
    std::vector<MediaItem> artistsQuery() override;
    const std::string& folder() const { return _folder; }

private:
    std::string _folder;
};

// The null back end: the items it was given.
class NullLibrary : public MediaLibrary
{
public:
    explicit NullLibrary(std::vector<MediaItem> items = {}) : _items(std::move(items)) {}
    std::vector<MediaItem> artistsQuery() override { return _items; }

private:
    std::vector<MediaItem> _items;
};

} // namespace vxm
