/*
 * Reads and writes leaderboard rows through the lobby's statistics service. The three read tasks
 * differ in how they pick rows (by rank or rating, around a user, or by a list of users) and have
 * them delivered into mRows. The write task owns heap rows from construction to destruction and
 * sends copies of them. Without the service, start returns 0.
 */
#include "game/online/OrbweaveStatsTasks.h"

#include "online/zqLobby/zqLobbyService.h"

namespace Vyx::Game {

bool VQStatInfo::serialize(zqByteBuffer& buffer) const
{
    return zqStatsInfo::serialize(buffer) && buffer.write(mTitleValue);
}

// Must read in the order serialize writes: the base fields, then mTitleValue, which is left
// untouched if the base fails.
bool VQStatInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return zqStatsInfo::deserialize(buffer) && buffer->read(mTitleValue);
}

int OrbweaveStatsReadLeadersRemoteTask::start()
{
    setName(mOrder == BY_RANK ? "GetReadLeaderboardByRankTask" : "GetReadLeaderboardByRatingTask");
    zqStats* s = getOrbweaveLobbyService(&zqLobbyService::getStats);
    if (!s)
        return 0;
    zqReference<zqRemoteTask> task;
    // mFirstRank matters only by rank; the rating read passes a fixed 1.
    if (mOrder == BY_RANK)
        s->readStatsByRank(task, mLeaderboardID, uint64_t(mFirstRank), kRowCount, mRows);
    else
        s->readStatsByRating(task, mLeaderboardID, 1, kRowCount, mRows);
    return keepRemoteTask(task);
}

int OrbweaveStatsReadPivotRemoteTask::start()
{
    setName("GetReadLeaderboardByPivotTask");
    zqStats* s = getOrbweaveLobbyService(&zqLobbyService::getStats);
    if (!s)
        return 0;
    zqReference<zqRemoteTask> task;
    s->readStatsByPivot(task, mLeaderboardID, mPivotUserID, kRowCount, mRows);
    return keepRemoteTask(task);
}

int OrbweaveStatsReadByIDRemoteTask::start()
{
    setName("GetReadLeaderboardByIDTask");
    zqStats* s = getOrbweaveLobbyService(&zqLobbyService::getStats);
    if (!s)
        return 0;
    zqReference<zqRemoteTask> task;
    s->readStatsByEntityID(task, mLeaderboardID, mUserIDs.data(), uint32_t(mUserIDs.size()), mRows);
    return keepRemoteTask(task);
}

void destroyStatRows(VQStatInfo* const* rows, int32_t count)
{
    for (int32_t i = 0; rows && i < count; ++i)
        delete rows[i];
}

// Takes ownership of the rows, so the caller must not delete them or list one twice. Null rows are
// skipped without shifting the IDs: rows {a, null, b} with IDs {7, 8, 9} give a 7 and b 9.
OrbweaveStatsWriteRemoteTask::OrbweaveStatsWriteRemoteTask(const uint32_t* leaderboardIDs, VQStatInfo* const* rows,
                                                           int32_t count, uint64_t userID)
    : OrbweaveStatsRemoteTask(count > 0 && leaderboardIDs ? leaderboardIDs[0] : 0)
{
    for (int32_t i = 0; rows && i < count; ++i)
    {
        VQStatInfo* row = rows[i];
        if (!row)
            continue;
        row->m_writeType = 2;
        row->m_leaderboardID = leaderboardIDs[i];
        row->m_entityID = userID;
        mRows.push_back(row);
    }
}

OrbweaveStatsWriteRemoteTask::~OrbweaveStatsWriteRemoteTask() { destroyStatRows(mRows.data(), int32_t(mRows.size())); }

// Answers from the first row kept, so it can differ from leaderboardIDs[0] when the first row was
// null; -1 with no rows.
int64_t OrbweaveStatsWriteRemoteTask::getLeaderboardID() const
{
    return mRows.empty() ? -1 : int64_t(mRows.front()->m_leaderboardID);
}

int OrbweaveStatsWriteRemoteTask::start()
{
    setName("WriteToLeaderboardTask");
    zqStats* s = getOrbweaveLobbyService(&zqLobbyService::getStats);
    if (!s)
        return 0;
    // The service steps through one array of rows; the task's own are scattered.
    std::vector<VQStatInfo> sent;
    sent.reserve(mRows.size());
    for (const VQStatInfo* row : mRows)
        sent.push_back(*row);
    zqReference<zqRemoteTask> task;
    // These are copies: whatever the call changes in them does not reach mRows.
    s->writeStats(task, sent.data(), uint32_t(sent.size()));
    return keepRemoteTask(task);
}

} // namespace Vyx::Game
