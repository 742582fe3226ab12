#include "game/online/OrbweaveStorageTask.h"

#include <cstdio>

#include "game/core/FileSystem.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqLobby/zqStorage/zqStorage.h"

namespace Vyx::Game {

OrbweaveStorageTask::OrbweaveStorageTask(Kind kind, const char* fileName) : mKind(kind)
{
    std::snprintf(mFileName, sizeof mFileName, "%s", fileName ? fileName : "");
    if (kind == UPLOAD)
        mContents = FileSystem::getInstance().loadRawFile(mFileName, true, &mSize);
}

OrbweaveStorageTask::~OrbweaveStorageTask()
{
    if (mContents)
        FileSystem::getInstance().releaseRawFile(mContents);
}

int OrbweaveStorageTask::start()
{
    if (mKind != UPLOAD && mKind != REMOVE)
        return 0;
    setName(mKind == UPLOAD ? "UploadFileTask" : "RemoveFileTask");
    zqStorage* storage = getOrbweaveLobbyService(&zqLobbyService::getStorage);
    if (!storage)
        return 0;
    zqReference<zqRemoteTask> task;
    if (mKind == UPLOAD)
        storage->uploadFile(task, mFileName, 1, mContents, uint32_t(mSize), 0, nullptr);
    else
        storage->removeFile(task, mFileName, 0);
    return keepRemoteTask(task);
}

} // namespace Vyx::Game
