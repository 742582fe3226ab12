#pragma once
// The song-preview helper the delegate opens and closes: a preview asked for waits for its
// file from the publisher-file cache (category 6), is then streamed with its timer, and ends
// when the stream ends or stopPreview is called ("SongPreviewStopped" when something was
// stopped). The stream is the program's (Services); without one a delivered file cannot be
// opened and the preview stops. Main thread.
#include <functional>
#include <memory>
#include <string>

namespace Vyx::Kit {
class Timer;
}

namespace Vyx::Shell {

class SongPreviewHelper
{
public:
    static constexpr const char* kStoppedNotification = "SongPreviewStopped";
    // How often the timer looks whether the stream is still playing.
    static constexpr double kTimerSeconds = 0.25;

    struct Services
    {
        // Starts streaming the file; false when it cannot be opened.
        std::function<bool(const std::string& path)> openStream;
        std::function<void()> stopStream;
        std::function<bool()> streamPlaying;
    };
    static Services& services();
    static void resetServices();

    // open makes the helper and takes the cache's preview deliveries; close stops and drops it.
    static void open();
    static void close();
    static SongPreviewHelper* instance();

    // A preview's file has been asked of the cache: the next delivery is streamed. A preview
    // still playing is stopped first.
    void awaitPreview();
    void songPreviewDownloaded(const std::string& path);
    void stopPreview();
    bool awaiting() const { return _awaiting; }
    bool playing() const { return _playing; }

    ~SongPreviewHelper();
    SongPreviewHelper(const SongPreviewHelper&) = delete;
    SongPreviewHelper& operator=(const SongPreviewHelper&) = delete;

private:
    SongPreviewHelper() = default;
    bool _awaiting = false, _playing = false;
    std::shared_ptr<Kit::Timer> _timer;
};

} // namespace Vyx::Shell
