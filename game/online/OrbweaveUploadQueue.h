#pragma once
// Defers the game's four uploads until the lobby connection is up: song scores (0), the
// rock-rank boards (1), the avatar pictures (2) and the player statistics (3). Requests set a
// pending flag at any time; each connected frame runs what is pending through the online
// tasks. A queued score stays queued, once, until the write that carries it posts Done: a
// write the starter refused (offline, an anonymous account) or that failed is sent again
// with the next score upload (decision 1172).
//
// update and receive run on the game thread; request, queueSongScore and
// queueAllSongScores may come from the main thread (flags are atomic, the score lists have
// their own lock).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "game/core/Object.h"

namespace Vyx::Game {

class LocalNotificationCentre;
class UploadSource;

class OrbweaveUploadQueue : public Object
{
public:
    enum Upload : int32_t
    {
        UPLOAD_SONG_SCORES = 0,
        UPLOAD_ROCK_RANKS = 1,
        UPLOAD_AVATAR_PICTURES = 2,
        UPLOAD_PLAYER_STATS = 3,
        UPLOAD_COUNT = 4,
    };
    static constexpr int32_t kRowsPerWrite = 40;
    // The rock-rank boards of guitar and bass.
    static constexpr uint32_t kRockRankBoards[2] = {1, 8};
    // ObjectMessage type 9's value of a finished user-file upload (its task as the data).
    static constexpr int32_t kUserFileUploaded = 12;
    static constexpr const char* kHeadShotName = "avatarHeadShot.png";
    static constexpr const char* kFullBodyName = "avatarFullBody.png";

    // The queue of the run; a second create answers the one there is. The centre (may be
    // null) tells it which score writes ended; the source (null: the game's) what to send.
    static OrbweaveUploadQueue* create(LocalNotificationCentre* centre, std::unique_ptr<UploadSource> source = {});
    static void destroy();
    static OrbweaveUploadQueue* getInstance();

    OrbweaveUploadQueue(LocalNotificationCentre* centre, std::unique_ptr<UploadSource> source);
    ~OrbweaveUploadQueue() override;
    OrbweaveUploadQueue(const OrbweaveUploadQueue&) = delete;
    OrbweaveUploadQueue& operator=(const OrbweaveUploadQueue&) = delete;

    // Any thread. An index outside 0 to 3 is ignored.
    void request(int32_t upload);
    void queueSongScore(int32_t songIndex, int32_t instrument);
    // Every song on both instruments, and all four uploads (the account was just named).
    void queueAllSongScores();
    uint64_t getAvatarFileID() const { return _avatarFileId.load(); }

    void update() override;
    void receive(const ObjectMessage& message) override;

    bool isPending(int32_t upload) const { return upload >= 0 && upload < UPLOAD_COUNT && _pending[upload].load(); }
    // Entries waiting for a write, and entries whose write is running.
    size_t queuedScoreCount() const;
    size_t scoresInFlight() const;

private:
    void uploadSongScores();
    void uploadRockRanks();
    void uploadAvatarPictures();
    void uploadPlayerStats();
    void appendScore(int32_t entry);
    void writeEnded(uint32_t taskId, bool done);

    std::atomic<bool> _pending[UPLOAD_COUNT];
    std::atomic<uint32_t> _avatarTaskId{0};
    std::atomic<uint64_t> _avatarFileId{0};
    mutable std::mutex _scoresLock;
    std::vector<int32_t> _scores;
    std::map<uint32_t, std::vector<int32_t>> _inFlight;
    std::unique_ptr<UploadSource> _source;
    LocalNotificationCentre* _centre;
    std::vector<int> _observers;
};

// What the queue reads of the player at the moment of an upload.
class UploadSource
{
public:
    virtual ~UploadSource() = default;
    virtual int32_t songCount() const = 0;
    // The song's board on the instrument and its best score; false when it has no board or
    // no high-score record.
    virtual bool songScore(int32_t song, int32_t instrument, uint32_t* board, int64_t* score) const = 0;
    virtual int64_t rockRank(int32_t instrument) const = 0;
    // The system data's _uploadFullBodyShotToFacebook.
    virtual bool fullBodyShotForFacebook() const = 0;
    // The player's statistics into the connection manager's pairs and their write.
    virtual void uploadPlayerStats() = 0;
};

// The game's: the song list, the rock ranks, the system data and the statistics upload.
std::unique_ptr<UploadSource> makeGameUploadSource();

} // namespace Vyx::Game
