// The starters of the task manager: readiness, the field limits of each task, then the queue.
#include <cstring>
#include <strings.h>

#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveAccountTasks.h"
#include "game/online/OrbweaveKeyArchiveTask.h"
#include "game/online/OrbweaveMailTask.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveSocialTasks.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "game/online/OrbweaveStorageTask.h"
#include "game/online/OrbweaveTaskManager.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"

namespace Vyx::Game {

uint32_t OrbweaveTaskManager::startCreateAccountTask()
{
    return canStartAccountTasks() ? addTask(new OrbweaveCreateAccountTask()) : 0;
}

uint32_t OrbweaveTaskManager::startWriteToLeaderboardTask(const uint32_t* leaderboardIDs, VQStatInfo* const* rows,
                                                          int32_t count)
{
    const AccountCredentials* account = AccountCredentials::getInstance();
    bool anyRow = false;
    // A null array or a count of 0 or less leaves anyRow false. Null entries are allowed as long
    // as one row is present: {null, row} with a count of 2 goes through.
    for (int32_t i = 0; rows && i < count; ++i)
        anyRow = anyRow || rows[i];
    if (!canStartLobbyTasks() || !account || account->mAnonymousAccount || !leaderboardIDs || !anyRow)
    {
        // Returning without this would leak the rows, since the caller no longer frees them.
        destroyStatRows(rows, count);
        return 0;
    }
    return addTask(new OrbweaveStatsWriteRemoteTask(leaderboardIDs, rows, count,
                                                    zqAuthUtility::getUserID(account->getAccountName())));
}

uint32_t OrbweaveTaskManager::startWriteKeyValuePairsTask()
{
    OrbweaveManager* manager = OrbweaveManager::getInstance();
    if (!canStartLobbyTasks() || !manager)
        return 0;
    return addTask(new OrbweaveKeyArchiveWriteTask(KeyArchiveService::kWriteTaskName, manager->statisticsPairs(),
                                                   KeyArchiveService::kStatisticsPairCount));
}

uint32_t OrbweaveTaskManager::startChangePasswordTask(const char* newPassword)
{
    // Null is ruled out before strlen reads the text. 7 characters fail the first length test, 8
    // to 63 pass, and 64 fail fitsField, which keeps a byte for the terminator.
    if (!canStartAccountTasks() || !newPassword || std::strlen(newPassword) < 8 || !fitsField(newPassword, 64))
        return 0;
    return addTask(new OrbweaveChangePasswordTask(newPassword));
}

uint32_t OrbweaveTaskManager::startDeleteAccountTask(const char* name, const char* password)
{
    if (!canStartAccountTasks() || !fitsField(name, 64) || !fitsField(password, 64))
        return 0;
    return addTask(new OrbweaveDeleteAccountTask(name, password));
}

uint32_t OrbweaveTaskManager::startReadLeaderboardByRankTask(uint32_t leaderboardID, uint32_t firstRank)
{
    if (!canStartLobbyTasks())
        return 0;
    return addTask(new OrbweaveStatsReadLeadersRemoteTask(leaderboardID, OrbweaveStatsReadLeadersRemoteTask::BY_RANK,
                                                          firstRank));
}

uint32_t OrbweaveTaskManager::startReadLeaderboardByRatingTask(uint32_t leaderboardID)
{
    if (!canStartLobbyTasks())
        return 0;
    // The same task type serves both orders; the rating order takes no starting rank from the
    // caller and passes 0.
    return addTask(
        new OrbweaveStatsReadLeadersRemoteTask(leaderboardID, OrbweaveStatsReadLeadersRemoteTask::BY_RATING, 0));
}

uint32_t OrbweaveTaskManager::startReadLeaderboardByPivotTask(uint32_t leaderboardID, const char* userName)
{
    if (!canStartLobbyTasks() || !userName || !*userName)
        return 0;
    // The name is turned into a user ID before queueing, so the task does not keep the caller's
    // pointer.
    return addTask(new OrbweaveStatsReadPivotRemoteTask(leaderboardID, zqAuthUtility::getUserID(userName)));
}

namespace {
bool isReadCount(const void* list, int32_t count)
{
    // Limits a request to the rows the task can hold: 30 entries pass, 31 do not. A null list or a
    // count of 0 or less fails before the cast.
    return list && count > 0 && uint32_t(count) <= OrbweaveStatsReadRemoteTask::kRowCount;
}
} // namespace

uint32_t OrbweaveTaskManager::startReadLeaderboardByNamesTask(uint32_t leaderboardID, const char* const* userNames,
                                                              int32_t count)
{
    if (!canStartLobbyTasks() || !isReadCount(userNames, count))
        return 0;
    std::vector<uint64_t> ids;
    // A null name still adds an ID, so entry i of the list stays name i of the caller's array.
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(zqAuthUtility::getUserID(userNames[i] ? userNames[i] : ""));
    return addTask(new OrbweaveStatsReadByIDRemoteTask(leaderboardID, std::move(ids)));
}

uint32_t OrbweaveTaskManager::startReadLeaderboardByIDsTask(uint32_t leaderboardID, const uint64_t* userIDs,
                                                            int32_t count)
{
    if (!canStartLobbyTasks() || !isReadCount(userIDs, count))
        return 0;
    return addTask(new OrbweaveStatsReadByIDRemoteTask(leaderboardID, std::vector<uint64_t>(userIDs, userIDs + count)));
}

uint32_t OrbweaveTaskManager::startRegisterVELTAccountTask(const char*, const char*, const char*, const char*)
{
    // A task here would never run nor notify, and its screen would wait for ever.
    if (AccountCredentials* account = AccountCredentials::getInstance())
    {
        // explicit_bzero is used because the compiler may not drop it, as it may a memset whose
        // result is never read. Each sizeof covers the whole text only while the field is an
        // array.
        explicit_bzero(account->mVELTEmailAddress, sizeof account->mVELTEmailAddress);
        explicit_bzero(account->mVELTDateOfBirth, sizeof account->mVELTDateOfBirth);
        explicit_bzero(account->mVELTPassword, sizeof account->mVELTPassword);
        explicit_bzero(account->mVELTAccountName, sizeof account->mVELTAccountName);
    }
    return 0;
}

namespace {
bool isLinkToken(const char* token)
{
    // The order matters: null is ruled out before the first character is read. The limit counts
    // the terminator, so the longest token has kLinkTokenSize - 1 characters.
    return token && *token && fitsField(token, kLinkTokenSize);
}
} // namespace

uint32_t OrbweaveTaskManager::startRegisterFacebookAccountTask(const char* linkToken)
{
    if (!canStartLobbyTasks() || !AccountCredentials::getInstance() || !isLinkToken(linkToken))
        return 0;
    auto* task = new OrbweaveFacebookTask(OrbweaveFacebookTask::REGISTER);
    // The + 1 copies the terminator too: a 63-character token takes 64 bytes, a length
    // isLinkToken() has already limited.
    std::memcpy(task->mLinkToken, linkToken, std::strlen(linkToken) + 1);
    return addTask(task);
}

uint32_t OrbweaveTaskManager::startPostFacebookMessageTask(const char* const texts[6])
{
    if (!canStartLobbyTasks() || !texts)
        return 0;
    auto* task = new OrbweaveFacebookTask(OrbweaveFacebookTask::POST);
    // The limits differ by position, so each text is measured against its own entry of kTextSizes.
    // A null or oversized text leaves its slot as constructed, and the post is still queued.
    for (int i = 0; i < 6; ++i)
        if (fitsField(texts[i], OrbweaveFacebookTask::kTextSizes[i]))
            task->mTexts[i] = texts[i];
    return addTask(task);
}

uint32_t OrbweaveTaskManager::startUnregisterFacebookAccountTask()
{
    return canStartLobbyTasks() ? addTask(new OrbweaveFacebookTask(OrbweaveFacebookTask::UNREGISTER)) : 0;
}

uint32_t OrbweaveTaskManager::startUploadPhotoTask(uint64_t photoFileID, const char* caption)
{
    if (!canStartLobbyTasks())
        return 0;
    auto* task = new OrbweaveFacebookTask(OrbweaveFacebookTask::UPLOAD_PHOTO);
    task->mPhotoFileID = photoFileID;
    // Null and 255 or more characters both count as no caption; 254 characters pass. The photo is
    // queued either way, with mHasCaption telling the cases apart.
    task->mHasCaption = fitsField(caption, 255);
    if (task->mHasCaption)
        task->mTexts[0] = caption;
    return addTask(task);
}

// Shared path of the friend and proposal starters. The kind arrives as an int32_t because the
// manager's header does not include the task's Kind; it is cast back here, so callers must pass
// one of its values. The name is null for the three list requests and is not measured here.
uint32_t OrbweaveTaskManager::startFriendsTask(int32_t kind, const char* userName)
{
    if (!canStartLobbyTasks())
        return 0;
    return addTask(new OrbweaveFriendsTask(OrbweaveFriendsTask::Kind(kind), userName));
}

uint32_t OrbweaveTaskManager::startAcceptProposalTask(const char* userName)
{
    return startFriendsTask(OrbweaveFriendsTask::ACCEPT_PROPOSAL, userName);
}
uint32_t OrbweaveTaskManager::startGetFriendsTask() { return startFriendsTask(OrbweaveFriendsTask::GET_FRIENDS, nullptr); }
uint32_t OrbweaveTaskManager::startGetIncomingProposalsTask()
{
    return startFriendsTask(OrbweaveFriendsTask::GET_INCOMING_PROPOSALS, nullptr);
}
uint32_t OrbweaveTaskManager::startGetOutgoingProposalsTask()
{
    return startFriendsTask(OrbweaveFriendsTask::GET_OUTGOING_PROPOSALS, nullptr);
}
uint32_t OrbweaveTaskManager::startProposeFriendshipTask(const char* userName)
{
    return startFriendsTask(OrbweaveFriendsTask::PROPOSE_FRIENDSHIP, userName);
}
uint32_t OrbweaveTaskManager::startRejectProposalTask(const char* userName)
{
    return startFriendsTask(OrbweaveFriendsTask::REJECT_PROPOSAL, userName);
}
uint32_t OrbweaveTaskManager::startRemoveFriendTask(const char* userName)
{
    return startFriendsTask(OrbweaveFriendsTask::REMOVE_FRIEND, userName);
}
uint32_t OrbweaveTaskManager::startWithdrawProposalTask(const char* userName)
{
    return startFriendsTask(OrbweaveFriendsTask::WITHDRAW_PROPOSAL, userName);
}

uint32_t OrbweaveTaskManager::startReadKeyValuePairsTask(const char* userName)
{
    const AccountCredentials* account = AccountCredentials::getInstance();
    // Credentials are needed only when no name is given; the same test keeps a null account from
    // being used below.
    if (!canStartLobbyTasks() || (!userName && !account))
        return 0;
    return addTask(new OrbweaveKeyArchiveReadTask(userName ? userName : account->getAccountName()));
}

uint32_t OrbweaveTaskManager::startSendMailTask(const char* recipientName, const void* mailRecord)
{
    // A record that is no mail (length 0: a plain text in its place) is refused: it went out
    // as an empty mail and its task reported done.
    const uint64_t length = OrbweaveMailTask::recordLength(mailRecord);
    // length is still 64-bit here, so a value beyond kRecordSize is refused before the later cast
    // to uint32_t could cut it down: 4294967297 would become 1.
    if (!canStartLobbyTasks() || !fitsField(recipientName, OrbweaveMailTask::kRecipientSize) || length == 0 ||
        length > OrbweaveMailTask::kRecordSize)
        return 0;
    auto* task = new OrbweaveMailTask(OrbweaveMailTask::SEND);
    std::memcpy(task->mRecipient, recipientName, std::strlen(recipientName) + 1);
    // Reads length bytes from the caller's record, which must really hold as many as its own sizes
    // add up to.
    std::memcpy(task->mRecord, mailRecord, size_t(length));
    task->mRecordLength = uint32_t(length);
    return addTask(task);
}

uint32_t OrbweaveTaskManager::startGetMailHeadersTask()
{
    return canStartLobbyTasks() ? addTask(new OrbweaveMailTask(OrbweaveMailTask::GET_HEADERS)) : 0;
}

// The parameter's address is good only during this call, which suffices because
// startGetMailsTask() copies the IDs before it returns.
uint32_t OrbweaveTaskManager::startGetMailTask(uint64_t mailID) { return startGetMailsTask(&mailID, 1); }

uint32_t OrbweaveTaskManager::startGetMailsTask(const uint64_t* mailIDs, int32_t count)
{
    if (!canStartLobbyTasks() || !mailIDs || count <= 0 || uint32_t(count) > OrbweaveMailTask::kMaxMails)
        return 0;
    auto* task = new OrbweaveMailTask(OrbweaveMailTask::GET_MAILS);
    // The task is given no count: slots past the copied IDs keep the value they were constructed
    // with. 50 IDs fill 400 bytes.
    std::memcpy(task->mMailIDs, mailIDs, size_t(count) * sizeof *mailIDs);
    return addTask(task);
}

uint32_t OrbweaveTaskManager::startDeleteMailTask(uint64_t mailID)
{
    if (!canStartLobbyTasks())
        return 0;
    auto* task = new OrbweaveMailTask(OrbweaveMailTask::DELETE);
    task->mMailIDs[0] = mailID;
    return addTask(task);
}

uint32_t OrbweaveTaskManager::startSendApplePushNotificationTask(const char* message, const uint64_t* recipients,
                                                                 int32_t count)
{
    if (!canStartLobbyTasks() || !fitsField(message, OrbweavePushNotificationTask::kMessageSize) || !recipients ||
        count <= 0)
        return 0;
    // The message length goes without the terminator. At least one recipient is required, and no
    // upper limit is set here.
    return addTask(new OrbweavePushNotificationTask(OrbweavePushNotificationTask::SEND_NOTIFICATION, message,
                                                    uint32_t(std::strlen(message)), recipients, count));
}

uint32_t OrbweaveTaskManager::startSendAppleDeviceTokenTask(const void* token, uint32_t length)
{
    // The token is raw bytes with a length, not text, so fitsField is not used: it may contain
    // zero bytes and may fill all kMessageSize bytes, where a message must leave one for its
    // terminator.
    if (!canStartLobbyTasks() || !token || length == 0 || length > OrbweavePushNotificationTask::kMessageSize)
        return 0;
    return addTask(new OrbweavePushNotificationTask(OrbweavePushNotificationTask::SEND_DEVICE_TOKEN, token, length,
                                                    nullptr, 0));
}

uint32_t OrbweaveTaskManager::startUploadFileTask(const char* fileName)
{
    if (!canStartLobbyTasks() || !fitsField(fileName, OrbweaveStorageTask::kFileNameSize))
        return 0;
    auto* task = new OrbweaveStorageTask(OrbweaveStorageTask::UPLOAD, fileName);
    // The constructor has already tried to load the file, so a missing one is refused now and not
    // after queueing. The size limit protects the cast to uint32_t in start(), where 4294967296
    // bytes would turn into 0.
    if (!task->loaded() || task->mSize > int64_t(UINT32_MAX))
    {
        // The queue never took the task, so it is deleted here, which also releases the loaded
        // bytes.
        delete task;
        return 0;
    }
    return addTask(task);
}

uint32_t OrbweaveTaskManager::startRemoveFileTask(const char* fileName)
{
    if (!canStartLobbyTasks() || !fitsField(fileName, OrbweaveStorageTask::kFileNameSize))
        return 0;
    return addTask(new OrbweaveStorageTask(OrbweaveStorageTask::REMOVE, fileName));
}

uint32_t OrbweaveTaskManager::startRegisterTwitterAccountTask(const char* linkToken)
{
    if (!canStartLobbyTasks() || !AccountCredentials::getInstance() || !isLinkToken(linkToken))
        return 0;
    return addTask(new OrbweaveTwitterTask(OrbweaveTwitterTask::REGISTER, linkToken));
}

uint32_t OrbweaveTaskManager::startPostTwitterMessageTask(const char* message, std::function<void(bool ok)> ended)
{
    if (!canStartLobbyTasks())
        return 0;
    auto* task = new OrbweaveTwitterTask(OrbweaveTwitterTask::POST, message);
    // Set before addTask(), since after that the runner may take the task at once. A refused call
    // drops the callback without calling it.
    task->mEnded = std::move(ended);
    return addTask(task);
}

} // namespace Vyx::Game
