#include "online/zqLobby/zqProfiles/zqProfiles.h"

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "profiles";
} // namespace

bool zqProfileInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    if (buffer->read(m_entityID))
        return true;
    ZQ_LOG_ERR("profilesInfo", "Deserialization failed");
    return false;
}

void zqProfiles::launch(zqReference<zqRemoteTask>& task, zqByteBuffer& request, zqProfileInfo* results,
                        uint32_t capacity)
{
    const int32_t error = m_manager ? m_manager->launchTask(task, request) : int32_t(ZQ_TASK_ERROR_NOT_SENT);
    if (error != 0)
    {
        ZQ_LOG_WARN(kChannel, "Failed to start task: Error %i", error);
        return;
    }
    if (results)
        task->setTaskResult(results, capacity);
}

void zqProfiles::getPublicInfos(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, zqProfileInfo* results,
                                uint32_t count)
{
    task = nullptr;
    if (count > (UINT32_MAX - 64) / 9)
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    zqByteBuffer request(64 + 9 * count, true);
    bool ok = zqTaskRequestBuffer::writeTaskHeader(request, ZQ_SERVICE_PROFILES, 1);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = request.write(userIDs[i]);
    if (!ok)
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    launch(task, request, results, count);
}

void zqProfiles::getPrivateInfo(zqReference<zqRemoteTask>& task, zqProfileInfo* result)
{
    task = nullptr;
    zqByteBuffer request(64, true);
    if (!zqTaskRequestBuffer::writeTaskHeader(request, ZQ_SERVICE_PROFILES, 2))
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    launch(task, request, result, 1);
}

void zqProfiles::setInfo(zqReference<zqRemoteTask>& task, const zqProfileInfo& profile, uint8_t taskID)
{
    task = nullptr;
    // Sized from what serialize really writes (a fixed sizeOf + 65 cut longer profiles), and
    // a profile that cannot be written sends nothing.
    zqByteBuffer counter(0, true);
    if (!zqTaskRequestBuffer::writeTaskHeader(counter, ZQ_SERVICE_PROFILES, taskID) || !profile.serialize(counter) ||
        !counter.writeNoType() || counter.getCapacity() > UINT32_MAX - 64)
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    zqByteBuffer request(counter.getCapacity() + 64, true);
    if (!zqTaskRequestBuffer::writeTaskHeader(request, ZQ_SERVICE_PROFILES, taskID) || !profile.serialize(request))
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    launch(task, request, nullptr, 0);
}

void zqProfiles::setPublicInfo(zqReference<zqRemoteTask>& task, const zqProfileInfo& profile)
{
    setInfo(task, profile, 3);
}

void zqProfiles::setPrivateInfo(zqReference<zqRemoteTask>& task, const zqProfileInfo& profile)
{
    setInfo(task, profile, 4);
}

void zqProfiles::deleteProfile(zqReference<zqRemoteTask>& task)
{
    task = nullptr;
    zqByteBuffer request(64, true);
    if (!zqTaskRequestBuffer::writeTaskHeader(request, ZQ_SERVICE_PROFILES, 5))
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    launch(task, request, nullptr, 0);
}
