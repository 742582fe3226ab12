/*
 * Turns a stored-file request into one lobby storage call. The constructor settles the bytes of an
 * upload before anything is queued, either through the game's file system or by reading the file
 * itself, and start() later hands them to the storage service; a removal needs only the name. The
 * bytes stay reachable through mContents until the task is destroyed.
 */
#include "game/online/OrbweaveStorageTask.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "game/core/FileSystem.h"
#include "game/online/OrbweaveDownloadInterceptor.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqLobby/zqStorage/zqStorage.h"

namespace Vyx::Game {

OrbweaveStorageTask::OrbweaveStorageTask(Kind kind, const char* fileName) : mKind(kind)
{
    std::snprintf(mFileName, sizeof mFileName, "%s", fileName ? fileName : "");
    if (kind != UPLOAD)
        return;
    if (std::strncmp(mFileName, "../", 3) != 0)
    {
        mContents = FileSystem::getInstance().loadRawFile(mFileName, true, &mSize);
        _fromFileSystem = mContents != nullptr;
        return;
    }
    // The data folder's devices cannot reach Documents: the file is read here, whole.
    const std::string local = OrbweaveDownloadInterceptor::resolveDestination(mFileName, false);
    // Each early return from here on leaves mContents null, so loaded() stays false and the
    // starter deletes the task.
    if (local.empty())
        return;
    std::ifstream in(local, std::ios::binary);
    if (!in)
        return;
    _localBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return;
    mSize = int64_t(_localBytes.size());
    // An empty file still uploads: a survey of an empty library is an empty file.
    static uint8_t empty = 0;
    // loaded() tests the pointer, not the size, and an empty vector's data() may be null.
    mContents = _localBytes.empty() ? static_cast<void*>(&empty) : _localBytes.data();
}

OrbweaveStorageTask::~OrbweaveStorageTask()
{
    // Bytes read locally belong to the vector or to the static placeholder, so they must not go to
    // releaseRawFile().
    if (mContents && _fromFileSystem)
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
