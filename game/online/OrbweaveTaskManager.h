#pragma once
// The queue of online tasks waiting to run, oldest first. Each queued task gets a 32-bit ID
// that is never 0 ("not started") and never one a queued or the current task holds (a screen
// acts only on its own ID). Tasks are handed out at least 0.1 s apart on the game clock's
// ticks. Its pumpTasks is the task runner of the connection manager's frame step.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "game/core/GameClock.h"
#include "game/core/OnlineServices.h"

class zqFileMetaData;

namespace Vyx::Game {

class OrbweaveTask;
class VQStatInfo;

class OrbweaveTaskManager : public OnlineTaskService
{
public:
    // 0.1 s in ticks of 2^-18 s, rounded up: a task is due when (now - last - this) mod 2^32
    // is below 2^31, which holds across the clock's wrap.
    static constexpr GameTicks kStartSpacingTicks = 26215;
    using IdSource = std::function<uint32_t()>;

    // The manager of the run, put in force as gameServices().onlineTasks; a second create
    // answers the one there is.
    static OrbweaveTaskManager* create();
    // Destroys the queued tasks (no notifications) and puts the null service back.
    static void destroy();
    static OrbweaveTaskManager* getInstance();

    OrbweaveTaskManager();
    ~OrbweaveTaskManager() override;
    OrbweaveTaskManager(const OrbweaveTaskManager&) = delete;
    OrbweaveTaskManager& operator=(const OrbweaveTaskManager&) = delete;

    // Any thread. Queues the task and answers its ID; 0 (nothing queued) without one.
    uint32_t addTask(OrbweaveTask* task);
    // Game thread: the front task when 0.1 s passed since the last one was handed out, with
    // the time recorded and its ID kept as the current task's; else null.
    OrbweaveTask* popNextTask();
    // Destroys every queued task without notifications.
    void clear();
    size_t queuedCount() const;
    // The current task ended (its ID may be given again).
    void currentTaskEnded();

    bool canStartAccountTasks() const;
    bool canStartLobbyTasks() const;

    // The starters of the account, leaderboard, key-archive, social, mail, push and storage
    // tasks (OrbweaveTaskStarters.cpp). Each answers the queued task's ID, or 0 when it was
    // refused (not ready, or an argument outside its field) and nothing was queued.
    uint32_t startCreateAccountTask();
    // The rows are the task's from this call on, whatever it answers: a refused write
    // destroys them at once. Refused for an anonymous account.
    uint32_t startWriteToLeaderboardTask(const uint32_t* leaderboardIDs, VQStatInfo* const* rows, int32_t count);
    // The connection manager's statistics pairs, copied when queued.
    uint32_t startWriteKeyValuePairsTask();
    // Content streaming (each 0 when refused: not connected, or an argument outside its
    // limits). Destinations and the upload's local path are "../Documents/<path>",
    // "../../Documents/<path>" or "../tmp/<path>" of 1 to 127 characters; names 1 to 63;
    // slots 0 and 1. The publisher download's move flag lands a tmp destination in Documents.
    uint32_t startDownloadPublisherFileTask(uint64_t fileID, const char* destination, const char* baseDirectory,
                                            bool moveToDocuments);
    // A content pack's file as listed, downloaded to the tmp destination, checked there and
    // only then moved over the same name in Documents (OrbweaveContentStreamingTask::setPackCheck).
    // The bytes so far go to the sink each frame as well, when there is one.
    uint32_t startDownloadContentPackTask(const zqFileMetaData& listed, const char* destination,
                                          const char* baseDirectory, int32_t packNumber,
                                          std::shared_ptr<std::atomic<uint32_t>> progressSink = nullptr);
    uint32_t startDownloadUserFileTask(uint64_t fileID, const char* destination);
    uint32_t startDownloadUserFileBySlotTask(const char* ownerName, int32_t slot, const char* destination);
    uint32_t startListAllPublisherFilesTask(int32_t category, uint32_t timeValue, const char* nameFilter = nullptr);
    uint32_t startListFilesByOwnerTask(const char* ownerName, uint32_t timeValue);
    uint32_t startUploadUserFileTask(const char* localPath, const char* uploadName, int32_t slot);
    // 8 to 63 characters, what the credentials keep once the server took it.
    uint32_t startChangePasswordTask(const char* newPassword);
    // Name and password of at most 63 characters.
    uint32_t startDeleteAccountTask(const char* name, const char* password);
    uint32_t startReadLeaderboardByRankTask(uint32_t leaderboardID, uint32_t firstRank);
    uint32_t startReadLeaderboardByRatingTask(uint32_t leaderboardID);
    uint32_t startReadLeaderboardByPivotTask(uint32_t leaderboardID, const char* userName);
    // 1 to 30 players (a read's rows); the IDs are copied.
    uint32_t startReadLeaderboardByNamesTask(uint32_t leaderboardID, const char* const* userNames, int32_t count);
    uint32_t startReadLeaderboardByIDsTask(uint32_t leaderboardID, const uint64_t* userIDs, int32_t count);
    // No request carries a VELT registration: always 0, and the credentials' VELT texts (the
    // screen's copy of what it was given) are wiped.
    uint32_t startRegisterVELTAccountTask(const char* emailAddress, const char* age, const char* password,
                                          const char* accountName);
    // The link token of the sign-in provider (1 to 63 characters) for the credentials' social
    // account name; never stored or logged.
    uint32_t startRegisterFacebookAccountTask(const char* linkToken);
    // A text too long for its field (255, 255, 255, 4096, 1024, 1024 with the terminator)
    // goes empty.
    uint32_t startPostFacebookMessageTask(const char* const texts[6]);
    uint32_t startUnregisterFacebookAccountTask();
    // A caption over 254 characters is left out.
    uint32_t startUploadPhotoTask(uint64_t photoFileID, const char* caption);
    uint32_t startAcceptProposalTask(const char* userName);
    uint32_t startGetFriendsTask();
    uint32_t startGetIncomingProposalsTask();
    uint32_t startGetOutgoingProposalsTask();
    uint32_t startProposeFriendshipTask(const char* userName);
    uint32_t startRejectProposalTask(const char* userName);
    uint32_t startRemoveFriendTask(const char* userName);
    uint32_t startWithdrawProposalTask(const char* userName);
    // The credentials' account name without one.
    uint32_t startReadKeyValuePairsTask(const char* userName = nullptr);
    // The recipient: at most 31 characters. The record is sent as the length its header and
    // body sizes add up to (at most 1024), or empty when it does not start with the mail magic.
    uint32_t startSendMailTask(const char* recipientName, const void* mailRecord);
    uint32_t startGetMailHeadersTask();
    uint32_t startGetMailTask(uint64_t mailID);
    // 1 to 50 IDs.
    uint32_t startGetMailsTask(const uint64_t* mailIDs, int32_t count);
    uint32_t startDeleteMailTask(uint64_t mailID);
    // A message of at most 255 characters to 1 or more players (the IDs are copied).
    uint32_t startSendApplePushNotificationTask(const char* message, const uint64_t* recipients, int32_t count);
    // 1 to 256 bytes.
    uint32_t startSendAppleDeviceTokenTask(const void* token, uint32_t length);
    // A file name under 128 characters; the upload's file must load.
    uint32_t startUploadFileTask(const char* fileName);
    uint32_t startRemoveFileTask(const char* fileName);
    uint32_t startRegisterTwitterAccountTask(const char* linkToken);
    // Over 140 characters is posted as "Invalid Post". ENDED hears, on the pumping thread,
    // whether a started post went through.
    uint32_t startPostTwitterMessageTask(const char* message, std::function<void(bool ok)> ended = {});

    // The runner of the connection manager (OrbweaveManager::updateTasks); nothing without one.
    void pumpTasks() override;

    // Tests: the ID generator (empty: the seeded Mersenne twister again).
    void setIdSource(IdSource source);

private:
    uint32_t drawId() const;
    uint32_t startFriendsTask(int32_t kind, const char* userName);

    mutable std::mutex _lock;
    std::vector<OrbweaveTask*> _queue;
    GameTicks _lastStart = 0;
    // The spacing since the last start was seen to have passed: due until the next start,
    // however long the quiet spell (decision 1382). True before the first start: with
    // _lastStart 0, a manager made late in the clock's round read its first task as early.
    bool _spacingPassed = true;
    uint32_t _currentId = 0;
    mutable std::mt19937 _random;
    IdSource _idSource;
};

} // namespace Vyx::Game
