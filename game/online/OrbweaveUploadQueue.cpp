/*
 * Collects upload requests as pending flags and song scores as numbered entries, then starts the
 * matching online tasks from update while the manager reports a connection. A score entry moves
 * from _scores to _inFlight when its write starts. From there writeEnded drops it on success or
 * puts it back on failure, and receive puts back whatever was in flight when the connection ends.
 * Both lists are guarded by _scoresLock, which appendScore expects its caller to hold already.
 * What is sent comes from an UploadSource, so the queue itself reads no player data.
 */
#include "game/online/OrbweaveUploadQueue.h"

#include <algorithm>
#include <cstdio>

#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/OrbweaveTask.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/RockRanks.h"
#include "game/progress/StatisticsUpload.h"

namespace Vyx::Game {

namespace {

OrbweaveUploadQueue* gInstance = nullptr;

constexpr const char* kWriteDone = "OrbweaveWriteToLeaderboardTaskDone";
constexpr const char* kWriteFailed = "OrbweaveWriteToLeaderboardTaskFailed";
constexpr const char* kPictureFolder = "../../Documents";

struct ScoreRow
{
    uint32_t board;
    int64_t rating;
};

// The leaderboard write of these rows: its task ID, 0 when refused.
uint32_t startScoreWrite(const std::vector<ScoreRow>& rows)
{
    // Returns 0 before any VQStatInfo is allocated, so nothing leaks when there is no task manager
    // or no row.
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    if (!tasks || rows.empty())
        return 0;
    // The two arrays run in parallel: records[i] is the rating written to boards[i].
    std::vector<uint32_t> boards;
    std::vector<VQStatInfo*> records;
    for (const ScoreRow& row : rows)
    {
        boards.push_back(row.board);
        records.push_back(new VQStatInfo(row.rating));
    }
    // The rows are the task's from here on, refused or not.
    return tasks->startWriteToLeaderboardTask(boards.data(), records.data(), int32_t(records.size()));
}

uint32_t startPictureUpload(const char* path, const char* name, int32_t slot)
{
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    return tasks ? tasks->startUploadUserFileTask(path, name, slot) : 0;
}

uint32_t taskIdOf(const NotificationInfo& info)
{
    // An info without a taskId gives 0. Only non-zero ids are stored in _inFlight, so writeEnded
    // ignores it.
    const NotificationValue* id = findNotificationValue(info, "taskId");
    return id ? uint32_t(id->number) : 0;
}

class GameUploadSource : public UploadSource
{
public:
    int32_t songCount() const override
    {
        const Data::SongList* list = Data::SongList::getInstanceIfCreated();
        return list ? list->getSongCount() : 0;
    }
    // Fills board and score only when it returns true. The instrument is range-checked before it
    // indexes _scoreBoard, and a board value of 0 counts as having no board.
    bool songScore(int32_t song, int32_t instrument, uint32_t* board, int64_t* score) const override
    {
        const Data::SongList* list = Data::SongList::getInstanceIfCreated();
        const Data::SongDefinition* definition = list ? list->getSong(song) : nullptr;
        if (!definition || instrument < 0 || instrument >= Data::INSTRUMENT_COUNT || !definition->_scoreBoard[instrument])
            return false;
        const Data::HighScoreData* high = definition->getHighScore(instrument);
        if (!high)
            return false;
        *board = uint32_t(definition->_scoreBoard[instrument]);
        *score = high->_highScore;
        return true;
    }
    int64_t rockRank(int32_t instrument) const override
    {
        const Progress::RockRankManager* ranks = Progress::RockRankManager::getInstanceIfCreated();
        const Data::RockRank* rank = ranks ? ranks->getCurrentRank(instrument) : nullptr;
        // A player without a current rank, or a game without a rank manager, reports 0, and
        // uploadRockRanks writes that 0 like any other rank.
        return rank ? rank->_number : 0;
    }
    bool fullBodyShotForFacebook() const override
    {
        const Data::SystemData* system = Data::SystemDataManager::get()->getData();
        return system && system->_uploadFullBodyShotToFacebook;
    }
    void uploadPlayerStats() override
    {
        Progress::StatsUpload upload(OrbweaveManager::getInstance());
        Progress::StatsUpload::GameSources sources;
        // When the progress service is of another type, sources.progress keeps its default and the
        // upload still runs.
        if (auto* progress = dynamic_cast<Progress::PlayerProgressGameService*>(gameServices().progress))
            sources.progress = progress->get();
        upload.gatherAndUpload(sources);
    }
};

} // namespace

std::unique_ptr<UploadSource> makeGameUploadSource() { return std::make_unique<GameUploadSource>(); }

OrbweaveUploadQueue* OrbweaveUploadQueue::create(LocalNotificationCentre* centre, std::unique_ptr<UploadSource> source)
{
    // On a second call both arguments are ignored, and the source passed in is freed with the
    // parameter.
    if (!gInstance)
        gInstance = new OrbweaveUploadQueue(centre, std::move(source));
    return gInstance;
}

void OrbweaveUploadQueue::destroy()
{
    delete gInstance;
    gInstance = nullptr;
}

OrbweaveUploadQueue* OrbweaveUploadQueue::getInstance() { return gInstance; }

OrbweaveUploadQueue::OrbweaveUploadQueue(LocalNotificationCentre* centre, std::unique_ptr<UploadSource> source)
    : _source(source ? std::move(source) : makeGameUploadSource()), _centre(centre)
{
    // All four uploads start out pending, so the first connected frame runs each of them once.
    // With no score queued, the score upload then writes nothing.
    for (std::atomic<bool>& pending : _pending)
        pending = true;
    if (_centre)
    {
        // The callbacks capture this, which is why their ids are kept: the destructor must remove
        // them before the queue goes. The centre is held as a raw pointer and has to outlive the
        // queue.
        _observers.push_back(_centre->addInfoObserver(kWriteDone, [this](const NotificationInfo& info) {
            writeEnded(taskIdOf(info), true);
        }));
        _observers.push_back(_centre->addInfoObserver(kWriteFailed, [this](const NotificationInfo& info) {
            writeEnded(taskIdOf(info), false);
        }));
    }
    ObjectMessenger::getInstance().subscribe(this, OrbweaveManager::kOnlineMessageType);
}

OrbweaveUploadQueue::~OrbweaveUploadQueue()
{
    ObjectMessenger::getInstance().unsubscribe(this, OrbweaveManager::kOnlineMessageType);
    if (_centre)
        for (int id : _observers)
            _centre->removeObserver(id);
    // Only the shared queue clears the global; one built directly through the constructor leaves
    // it alone.
    if (gInstance == this)
        gInstance = nullptr;
}

void OrbweaveUploadQueue::request(int32_t upload)
{
    if (upload >= 0 && upload < UPLOAD_COUNT)
        _pending[upload] = true;
}

// Packs song and instrument into one number, songIndex + instrument * songs. With 50 songs, song 7
// on instrument 1 becomes 57, and uploadSongScores unpacks it as 57 % 50 = 7 and 57 / 50 = 1. The
// song count must therefore be the same when the entry is queued and when it is sent.
void OrbweaveUploadQueue::queueSongScore(int32_t songIndex, int32_t instrument)
{
    const int32_t songs = _source->songCount();
    if (songIndex < 0 || songIndex >= songs || instrument < 0 || instrument > 1)
        return;
    {
        std::lock_guard<std::mutex> hold(_scoresLock);
        appendScore(songIndex + instrument * songs);
    }
    // Set after the entry is in the list. The other way round, update could clear the flag on a
    // list still empty, and the entry would wait without a flag.
    _pending[UPLOAD_SONG_SCORES] = true;
}

void OrbweaveUploadQueue::queueAllSongScores()
{
    const int32_t songs = _source->songCount();
    {
        std::lock_guard<std::mutex> hold(_scoresLock);
        // Entries 0 to songs - 1 are instrument 0, and songs to 2 * songs - 1 are instrument 1.
        for (int32_t entry = 0; entry < 2 * songs; ++entry)
            appendScore(entry);
    }
    for (std::atomic<bool>& pending : _pending)
        pending = true;
}

// The caller holds _scoresLock; the mutex is not recursive, so locking here would deadlock. Only
// _scores is searched: a score queued again while its write is in flight gets a second entry, so a
// newer best is sent by a later write.
void OrbweaveUploadQueue::appendScore(int32_t entry)
{
    if (std::find(_scores.begin(), _scores.end(), entry) == _scores.end())
        _scores.push_back(entry);
}

size_t OrbweaveUploadQueue::queuedScoreCount() const
{
    std::lock_guard<std::mutex> hold(_scoresLock);
    return _scores.size();
}

size_t OrbweaveUploadQueue::scoresInFlight() const
{
    std::lock_guard<std::mutex> hold(_scoresLock);
    size_t count = 0;
    for (const auto& write : _inFlight)
        count += write.second.size();
    return count;
}

void OrbweaveUploadQueue::update()
{
    const OrbweaveManager* manager = OrbweaveManager::getInstance();
    // Returning before the flags are touched keeps every request pending until a connected frame.
    if (!manager || !manager->mConnected.load())
        return;
    using Operation = void (OrbweaveUploadQueue::*)();
    // Indexed by the Upload values, so the order here must follow the enum.
    static constexpr Operation kOperations[UPLOAD_COUNT] = {
        &OrbweaveUploadQueue::uploadSongScores, &OrbweaveUploadQueue::uploadRockRanks,
        &OrbweaveUploadQueue::uploadAvatarPictures, &OrbweaveUploadQueue::uploadPlayerStats};
    // Scores leave the list when their write is done, not when it starts, so what else runs
    // in this frame no longer matters to them.
    for (int32_t i = 0; i < UPLOAD_COUNT; ++i)
        if (_pending[i].exchange(false))
            (this->*kOperations[i])();
}

void OrbweaveUploadQueue::receive(const ObjectMessage& message)
{
    if (message.mType != OrbweaveManager::kOnlineMessageType)
        return;
    if (message.mValue == OrbweaveManager::EVENT_CONNECTED)
    {
        _pending[UPLOAD_PLAYER_STATS] = true;
        // Scores a refused or failed write kept go up on this connection.
        if (queuedScoreCount())
            _pending[UPLOAD_SONG_SCORES] = true;
    }
    else if (message.mValue == OrbweaveManager::EVENT_OFFLINE || message.mValue == OrbweaveManager::EVENT_DISCONNECTED ||
             message.mValue == OrbweaveManager::EVENT_LOBBY_LOST)
    {
        // The lobby's end drops the queued writes without a word: their scores wait again.
        std::lock_guard<std::mutex> hold(_scoresLock);
        for (const auto& write : _inFlight)
            for (int32_t entry : write.second)
                appendScore(entry);
        // With the ids forgotten, a late Done or Failed for one of these writes finds nothing in
        // writeEnded and cannot touch the requeued entries.
        _inFlight.clear();
    }
    else if (message.mValue == kUserFileUploaded)
    {
        const auto* task = message.data<OrbweaveContentStreamingTask>();
        const uint32_t wanted = _avatarTaskId.load();
        // Only the picture chosen in uploadAvatarPictures is matched. A wanted id of 0 means that
        // none is awaited.
        if (task && wanted && task->mTaskId == wanted)
        {
            _avatarFileId = task->mUploadedFileID.m_fileID;
            _avatarTaskId = 0;
        }
    }
}

void OrbweaveUploadQueue::uploadSongScores()
{
    const OrbweaveManager* manager = OrbweaveManager::getInstance();
    if (!manager || !manager->mConnected.load())
        return;
    const int32_t songs = _source->songCount();
    // Held while the writes are started, so a writeEnded on another thread cannot look up an id
    // before it has been stored in _inFlight.
    std::lock_guard<std::mutex> hold(_scoresLock);
    std::vector<int32_t> waiting;
    // Taking the whole list leaves _scores empty, so entries that a refused write puts back are
    // not visited again by this loop.
    waiting.swap(_scores);
    std::vector<ScoreRow> rows;
    std::vector<int32_t> carried;
    // Sends the collected rows as one write and files their entries under its task ID. A refused
    // write puts them back in _scores without setting the pending flag, so they wait for the next
    // connection or score request instead of being retried every frame.
    const auto write = [&] {
        if (rows.empty())
            return;
        const uint32_t id = startScoreWrite(rows);
        if (id)
            _inFlight[id] = carried;
        else
            for (int32_t entry : carried)
                appendScore(entry);
        rows.clear();
        carried.clear();
    };
    for (int32_t entry : waiting)
    {
        if (songs <= 0)
            break;
        uint32_t board = 0;
        int64_t score = 0;
        // Entries without a board or a score have nothing to send: dropped.
        if (!_source->songScore(entry % songs, entry / songs, &board, &score))
            continue;
        rows.push_back({board, score});
        carried.push_back(entry);
        // A full batch goes at once and the call after the loop sends the rest: 100 sendable
        // scores make writes of 40, 40 and 20 rows.
        if (int32_t(rows.size()) == kRowsPerWrite)
            write();
    }
    write();
}

// Each rank goes in a write of its own, and the task IDs are not kept. A refused or failed rank is
// therefore not queued again; it goes up at the next request for this upload.
void OrbweaveUploadQueue::uploadRockRanks()
{
    for (int32_t instrument = 0; instrument < 2; ++instrument)
        startScoreWrite({{kRockRankBoards[instrument], _source->rockRank(instrument)}});
}

void OrbweaveUploadQueue::uploadAvatarPictures()
{
    // Both ids are reset first, so getAvatarFileID gives 0 until the new upload ends, and the end
    // of an earlier one no longer matches.
    _avatarTaskId = 0;
    _avatarFileId = 0;
    char path[256];
    std::snprintf(path, sizeof path, "%s/%s", kPictureFolder, kHeadShotName);
    const uint32_t head = startPictureUpload(path, kHeadShotName, 0);
    std::snprintf(path, sizeof path, "%s/%s", kPictureFolder, kFullBodyName);
    const uint32_t body = startPictureUpload(path, kFullBodyName, 1);
    // Both pictures are uploaded, but only the file ID of the one selected here is recorded by
    // receive. If its start was refused, the id is 0 and nothing is awaited.
    _avatarTaskId = _source->fullBodyShotForFacebook() ? body : head;
}

void OrbweaveUploadQueue::uploadPlayerStats() { _source->uploadPlayerStats(); }

// Leaderboard writes started elsewhere, such as those of uploadRockRanks, can end here too; their
// ids are not in _inFlight and are ignored. On failure the entries go back before the record
// holding them is erased.
void OrbweaveUploadQueue::writeEnded(uint32_t taskId, bool done)
{
    std::lock_guard<std::mutex> hold(_scoresLock);
    const auto it = _inFlight.find(taskId);
    if (it == _inFlight.end())
        return;
    if (!done)
        for (int32_t entry : it->second)
            appendScore(entry);
    _inFlight.erase(it);
}

} // namespace Vyx::Game
