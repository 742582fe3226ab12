#pragma once
// The media survey: per artist of the device's music library, the summed play counts and the
// latest play date, the 500 most played written as 40-byte records to "mediaTrackInfo.txt" in
// the Documents folder and uploaded to the player's stored files; and its withdrawal.
// Main thread. The library is read on a worker thread while the activity alert shows; the
// records go to the file and the upload on the main thread. A withdrawal leaves a mark beside
// the file that outlives the run: the remove task is asked again at every connection until it
// ends Done, so a consent withdrawn offline still reaches the server.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/vxm.h"

namespace Vyx::Kit {
class RunLoop;
}

namespace Vyx::Game {

class LocalNotificationCentre;
class PopUpHost;

class MediaTrack : public std::enable_shared_from_this<MediaTrack>
{
public:
    static constexpr const char* kFileName = "mediaTrackInfo.txt";
    // Beside the survey file; its presence is the withdrawal still owed to the server.
    static constexpr const char* kRemovalMark = "mediaTrackInfo.removal";
    static constexpr const char* kStoredPathFormat = "../../Documents/%s";
    static constexpr size_t kRecordSize = 40;
    static constexpr size_t kNameField = 32;
    static constexpr size_t kNameLength = 30;
    static constexpr size_t kMaxRecords = 500;
    static constexpr int64_t kSurveyInterval = 604800; // 7 days
    static constexpr double kCollectDelay = 0.01;
    static constexpr double kCloseInterval = 0.25;
    // The storage service's answer for a name it does not hold.
    static constexpr int32_t kStorageFileNotFound = 404;

    struct Settings
    {
        // The Documents folder; empty: the application folder's.
        std::string documentsFolder;
        // The music folder setting (empty: XDG_MUSIC_DIR, else ~/Music); used when no library
        // is given.
        std::string musicFolder;
        std::shared_ptr<vxm::MediaLibrary> library;
        // Seconds since 1970; null: the system clock.
        std::function<int64_t()> clock;
        // The main run loop (null: the installed one) and the pop-up host (null: the services').
        Kit::RunLoop* runLoop = nullptr;
        PopUpHost* popUps = nullptr;
        // Where task and connection notifications arrive (null: no withdrawal retries).
        LocalNotificationCentre* centre = nullptr;
    };

    struct Artist
    {
        std::string name;
        uint32_t playCount = 0;
        int64_t lastPlayed = 0;
    };

    static std::shared_ptr<MediaTrack> create(Settings settings);
    // Launch: when a withdrawal is owed, a survey object that asks it at each connection until
    // it is Done (kept alive by itself until then). Null when none is owed.
    static std::shared_ptr<MediaTrack> resumeWithdrawal(Settings settings);
    // Shut-down: lets go of the objects kept alive for their withdrawals.
    static void releaseAll();
    // The objects kept alive for a withdrawal they still owe.
    static size_t withdrawalsOwed();
    ~MediaTrack();
    MediaTrack(const MediaTrack&) = delete;
    MediaTrack& operator=(const MediaTrack&) = delete;

    // True when the survey file is missing, unreadable or written 7 days or more away from now
    // (either way).
    bool checkTimeElapsed() const;
    // Connected only: the alert, the library read on a worker, the file and the upload.
    void collectData();
    // The local file goes at once; the server's copy by the remove task, now or at the next
    // connections until it is Done.
    void removeData();
    bool isCompiling() const { return _compiling.load(); }
    bool removalOwed() const;
    uint32_t removeTaskId() const { return _removeTask; }

    // The survey of a list of items: artists summed, sorted (most played first, names in byte
    // order on ties), at most 500 records.
    static std::vector<Artist> summarise(const std::vector<vxm::MediaItem>& items);
    static std::vector<uint8_t> records(const std::vector<Artist>& artists);
    // The name field: ASCII, each other character "?", at most 30 characters, zero-filled.
    static std::array<char, kNameField> nameField(const std::string& utf8);

    std::string documentsFolder() const;

private:
    explicit MediaTrack(Settings settings);
    void observe();
    void collectInternal();
    void finishCollect(std::vector<uint8_t> bytes);
    void attemptClosePopup();
    void startRemoval();
    void onConnected();
    void onRemoveEnded(uint32_t id, bool done);
    int64_t now() const;
    Kit::RunLoop* runLoop() const;
    PopUpHost* popUps() const;
    std::string path(const char* name) const;

    Settings _settings;
    std::atomic<bool> _compiling{false};
    std::thread _worker;
    uint32_t _removeTask = 0;
    std::vector<int> _observers;
    std::shared_ptr<MediaTrack> _keepAlive;
};

} // namespace Vyx::Game
