/*
 * Each task makes one key-archive call in start and passes the resulting remote task to
 * keepRemoteTask. A start that finds no service to call returns 0.
 */
#include "game/online/OrbweaveKeyArchiveTask.h"

#include "game/online/AccountCredentials.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyService.h"

namespace Vyx::Game {

OrbweaveKeyArchiveWriteTask::OrbweaveKeyArchiveWriteTask(const char* name, const KeyValuePair* pairs, int32_t count)
    : _name(name ? name : KeyArchiveService::kWriteTaskName)
{
    // A null array or a count of zero or less leaves the list empty.
    for (int32_t i = 0; pairs && i < count; ++i)
        _pairs.emplace_back(pairs[i].key, pairs[i].value, uint8_t(0));
}

int OrbweaveKeyArchiveWriteTask::start()
{
    setName(_name.c_str());
    zqLobbyService* lobby = getOrbweaveLobbyService();
    if (!lobby)
        return 0;
    zqKeyArchive* archive = lobby->getKeyArchive();
    const AccountCredentials* account = AccountCredentials::getInstance();
    zqReference<zqRemoteTask> task;
    // Without an archive or an account no call is made, and keepRemoteTask receives the empty
    // reference.
    if (archive && account)
        archive->write(task, zqAuthUtility::getUserID(account->getAccountName()), false, _pairs.data(),
                       uint32_t(_pairs.size()));
    return keepRemoteTask(task);
}

OrbweaveKeyArchiveReadTask::OrbweaveKeyArchiveReadTask(const char* userName)
{
    copyUserName(mUserName, userName);
}

int OrbweaveKeyArchiveReadTask::start()
{
    setName("ReadKeyValuePairsTask");
    zqKeyArchive* archive = getOrbweaveLobbyService(&zqLobbyService::getKeyArchive);
    if (!archive)
        return 0;
    zqReference<zqRemoteTask> task;
    // The pointer and kPairCount must agree, so mPairs has to keep the size it was constructed
    // with.
    archive->readAll(task, zqAuthUtility::getUserID(mUserName), false, false, mPairs.data(), kPairCount);
    return keepRemoteTask(task);
}

} // namespace Vyx::Game
