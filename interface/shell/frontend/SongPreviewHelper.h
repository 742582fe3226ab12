#pragma once
// The one song-preview helper the delegate opens and closes. A hosted song's preview is asked
// of the publisher-file cache (category 6) and, once its file is there, streamed; an installed
// song's preview is played by the game's song audio controller. Either stops after 20 s, when
// its stream ends, or when stopPreview is called. "SongPreviewStarted" marks a preview that
// begins to sound, "SongPreviewStopped" every end of a fetch or a preview. The stream is the
// program's (Services); without one a delivered file cannot be opened and the preview stops.
// Main thread.
#include <functional>
#include <memory>
#include <string>

#include "game/core/Object.h"

namespace Vyx::Kit {
class Timer;
}

namespace Vyx::Game::Data {
class SongDefinition;
}

namespace Vyx::Shell {

class SongPreviewHelper
{
public:
    static constexpr const char* kStartedNotification = "SongPreviewStarted";
    static constexpr const char* kStoppedNotification = "SongPreviewStopped";
    // How often the timer looks whether the stream is still playing.
    static constexpr double kTimerSeconds = 0.25;
    // The longest a preview sounds.
    static constexpr double kPreviewSeconds = 20.0;
    // Where the cache keeps the previews, as the sound manager opens them.
    static constexpr const char* kStreamFolder = "../../tmp/Cache/SongPreviews";

    struct Services
    {
        // Starts streaming the file; false when it cannot be opened.
        std::function<bool(const std::string& path)> openStream;
        std::function<void()> stopStream;
        std::function<bool()> streamPlaying;
        // The song audio controller's song (none: nothing); the messages to the game (none:
        // the ObjectMessenger).
        std::function<void(Game::Data::SongDefinition* song)> setPreviewSong;
        std::function<void(const Game::ObjectMessage&)> post;
        // Asks the publisher-file cache for a preview file (none: the DownloadableDataManager).
        std::function<void(const std::string& fileName)> requestPreviewFile;
    };
    static Services& services();
    static void resetServices();

    // open makes the helper and takes the cache's preview deliveries; close stops and drops it.
    static void open();
    static void close();
    static SongPreviewHelper* instance();

    // A hosted song's preview by its file name: fetched, then streamed.
    void previewHostedSong(const std::string& fileName);
    // An installed song's preview (null: only the stop).
    void previewLocalSong(Game::Data::SongDefinition* song);
    // A preview's file has been asked of the cache by someone else: the next delivery is
    // streamed whatever its name. A preview still playing is stopped first.
    void awaitPreview();
    void songPreviewDownloaded(const std::string& path);
    void stopPreview();

    bool awaiting() const { return _awaiting; }
    bool loadingSongPreview() const { return _awaiting; }
    bool playing() const { return _playing; }
    bool isPreviewingSong() const { return _awaiting || _playing; }
    bool isPreviewingHostedSong(const std::string& fileName) const;
    bool isPreviewingLocalSong(const Game::Data::SongDefinition* song) const;
    const std::string& currentSongPreview() const { return _current; }

    // The cache file's path as the sound manager opens it: the stream folder, "/", its name.
    static std::string getActualPathForPreview(const std::string& path);

    ~SongPreviewHelper();
    SongPreviewHelper(const SongPreviewHelper&) = delete;
    SongPreviewHelper& operator=(const SongPreviewHelper&) = delete;

private:
    SongPreviewHelper() = default;
    void startPreviewAndTimer();
    void stopTimer();
    void post(const Game::ObjectMessage& message);

    bool _awaiting = false, _playing = false;
    std::string _current;
    std::shared_ptr<Kit::Timer> _timer, _limit;
};

} // namespace Vyx::Shell
