#pragma once
// One service request: its writer runs first on a counting buffer, which sizes the request
// exactly, then on the real one. A write that fails leaves the task null and sends nothing;
// a launch that fails leaves the task the manager made (failed at once).
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"
#include "online/zqPlatform/zqPlatformLog.h"

// Where the request's failures are logged: channel (null: not logged) and the operation.
struct zqServiceCallSite
{
    zqRemoteTaskManager* manager;
    const char* channel;
    const char* function;
    const char* file;
    int line;
};

#define ZQ_SERVICE_CALL(manager, channel) (zqServiceCallSite{(manager), (channel), __func__, __FILE__, __LINE__})

template <typename Writer>
bool zqSendServiceRequest(const zqServiceCallSite& site, zqReference<zqRemoteTask>& task, Writer&& write,
                          zqResultRecord* results = nullptr, uint32_t capacity = 0,
                          zqResultRecord** resultList = nullptr)
{
    task = nullptr;
    zqByteBuffer counter(0, true);
    // One more byte for the closing no-type tag.
    if (!write(counter) || counter.getCapacity() == UINT32_MAX)
    {
        if (site.channel)
            zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", site.channel, site.file, site.function, site.line,
                         "Failed to write param into buffer");
        return false;
    }
    zqByteBuffer request(counter.getCapacity() + 1, true);
    if (!request.getData() || !write(request))
    {
        if (site.channel)
            zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", site.channel, site.file, site.function, site.line,
                         "Failed to write param into buffer");
        return false;
    }
    const int32_t error =
        site.manager ? site.manager->launchTask(task, request) : int32_t(ZQ_TASK_ERROR_NOT_SENT);
    if (error != 0)
    {
        if (!task)
        {
            task = new zqRemoteTask();
            task->fail(ZQ_TASK_ERROR_NOT_SENT);
        }
        if (site.channel)
            zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", site.channel, site.file, site.function, site.line,
                         "Failed to start task: Error %i", error);
        return true;
    }
    if (results)
        task->setTaskResult(results, capacity);
    else if (resultList)
        task->setTaskResultList(resultList, capacity);
    return true;
}

// An array of 64-bit IDs (element type UInt64). The elements go out as raw bytes, so an ID
// equal to a no-value marker is sent as itself.
inline bool zqWriteIDArray(zqByteBuffer& b, const uint64_t* ids, uint32_t count)
{
    if (count && !ids)
        return false;
    bool ok = b.writeArrayStart(ZQ_BUFFER_UINT64, count, 8);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = b.write(&ids[i], 8);
    b.writeArrayEnd();
    return ok;
}
