// The starters of the task manager: readiness, the field limits of each task, then the queue.
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveAccountTasks.h"
#include "game/online/OrbweaveKeyArchiveTask.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveStatsTasks.h"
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
    for (int32_t i = 0; rows && i < count; ++i)
        anyRow = anyRow || rows[i];
    if (!canStartLobbyTasks() || !account || account->mAnonymousAccount || !leaderboardIDs || !anyRow)
    {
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

} // namespace Vyx::Game
