#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "key archive";

bool skipped(const zqKeyValuePair& p)
{
    return p.m_value == 0 && p.m_operation == 1;
}

// The parameters of a write, into a real or a counting buffer.
bool writeParams(zqByteBuffer& b, uint64_t entityID, bool flag, const zqKeyValuePair* pairs, uint32_t count)
{
    if (!zqTaskRequestBuffer::writeTaskHeader(b, ZQ_SERVICE_KEY_ARCHIVE, 1) || !b.write(entityID) || !b.write(flag))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (skipped(pairs[i]))
            continue;
        if (!b.write(pairs[i].m_key) || !b.write(pairs[i].m_value) ||
            !b.write(static_cast<unsigned char>(pairs[i].m_operation)))
            return false;
    }
    return true;
}

void launch(zqRemoteTaskManager* manager, zqReference<zqRemoteTask>& task, zqByteBuffer& request,
            zqKeyValuePair* results, uint32_t capacity)
{
    const int32_t error = manager ? manager->launchTask(task, request) : int32_t(ZQ_TASK_ERROR_NOT_SENT);
    if (error != 0)
    {
        ZQ_LOG_WARN(kChannel, "Failed to start task: Error %i", error);
        return;
    }
    if (results)
        task->setTaskResult(results, capacity);
}
} // namespace

bool zqKeyValuePair::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return buffer->read(m_key) && buffer->read(m_value);
}

void zqKeyArchive::write(zqReference<zqRemoteTask>& task, uint64_t entityID, bool flag, const zqKeyValuePair* pairs,
                         uint32_t count)
{
    task = nullptr;
    zqByteBuffer counter(0, true);
    if (!writeParams(counter, entityID, flag, pairs, count) || counter.getCapacity() > UINT32_MAX - 64)
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    zqByteBuffer request(counter.getCapacity() + 64, true);
    if (!writeParams(request, entityID, flag, pairs, count))
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    launch(m_manager, task, request, nullptr, 0);
}

void zqKeyArchive::read(zqReference<zqRemoteTask>& task, uint64_t entityID, bool flagA, bool flagB,
                        zqKeyValuePair* pairs, uint32_t count)
{
    task = nullptr;
    if (count > (UINT32_MAX - 77) / 3)
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    zqByteBuffer request(77 + 3 * count, true);
    bool ok = zqTaskRequestBuffer::writeTaskHeader(request, ZQ_SERVICE_KEY_ARCHIVE, 2) && request.write(entityID) &&
              request.write(flagA) && request.write(flagB);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = request.write(pairs[i].m_key);
    if (!ok)
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    launch(m_manager, task, request, pairs, count);
}

void zqKeyArchive::readAll(zqReference<zqRemoteTask>& task, uint64_t entityID, bool flagA, bool flagB,
                           zqKeyValuePair* results, uint32_t capacity)
{
    task = nullptr;
    zqByteBuffer request(77, true);
    if (!zqTaskRequestBuffer::writeTaskHeader(request, ZQ_SERVICE_KEY_ARCHIVE, 3) || !request.write(entityID) ||
        !request.write(flagA) || !request.write(flagB))
    {
        ZQ_LOG_WARN(kChannel, "Failed to write param into buffer");
        return;
    }
    launch(m_manager, task, request, results, capacity);
}
