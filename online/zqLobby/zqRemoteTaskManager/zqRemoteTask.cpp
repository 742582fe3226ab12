#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTask.h"

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "remote task";
} // namespace

int32_t zqRemoteTask::getStatus()
{
    if (m_status == ZQ_PENDING && m_timeout > 0.0f && m_timer.getElapsedTimeInS() >= m_timeout)
    {
        m_status = ZQ_TIMED_OUT;
        m_taskReply = nullptr;
        ZQ_LOG_INFO(kChannel, "Remote task timed out after %.3fs.", double(m_timeout));
    }
    return m_status;
}

void zqRemoteTask::setTaskResult(zqResultRecord* results, uint32_t capacity)
{
    m_results = results;
    m_resultList = nullptr;
    m_capacity = results ? capacity : 0;
}

void zqRemoteTask::setTaskResultList(zqResultRecord** results, uint32_t capacity)
{
    m_resultList = results;
    m_results = nullptr;
    m_capacity = results ? capacity : 0;
}

void zqRemoteTask::start(float timeout)
{
    m_timer.start();
    m_timeout = timeout;
    m_status = ZQ_PENDING;
    m_taskReply = nullptr;
}

void zqRemoteTask::fail(uint32_t errorCode)
{
    m_errorCode = errorCode;
    m_status = ZQ_FAILED;
}

void zqRemoteTask::complete(uint32_t numResults)
{
    m_errorCode = 0;
    m_numResults = numResults;
    m_numRead = numResults;
    m_totalResults = numResults;
    m_status = ZQ_DONE;
}

void zqRemoteTask::handleTaskReply(const zqReference<zqByteBuffer>& message)
{
    uint32_t error = 0;
    if (!message->read(m_transactionID))
    {
        ZQ_LOG_ERR(kChannel, "Failed to deserialize task result!");
        fail(ZQ_TASK_ERROR_BAD_REPLY);
        return;
    }
    ZQ_LOG_INFO(kChannel, "Received task reply (transaction ID: %llu).", (unsigned long long)m_transactionID);
    if (!message->read(error))
    {
        ZQ_LOG_ERR(kChannel, "Failed to deserialize task result!");
        fail(ZQ_TASK_ERROR_BAD_REPLY);
        return;
    }
    if (error == ZQ_ASYNCHRONOUS_ERROR)
        return;
    if (error != 0)
    {
        fail(error);
        return;
    }
    m_errorCode = 0;
    unsigned char unused = 0;
    if (message->read(unused) && !deserializeTaskReply(message))
        return;
    m_status = ZQ_DONE;
}

bool zqRemoteTask::deserializeTaskReply(const zqReference<zqByteBuffer>& message)
{
    const unsigned long long id = m_transactionID;
    m_numRead = 0;
    if (!message->read(m_numResults))
    {
        ZQ_LOG_ERR(kChannel, "Failed to deserialize task results (transaction ID: %llu)!", id);
        fail(ZQ_TASK_ERROR_BAD_REPLY);
        return false;
    }
    if (m_numResults == 0)
        return true;
    // Every record takes at least one byte: a count past the bytes left cannot be true, and
    // a failed record leaves the rest unreadable. Either fails the task (the records read
    // before stay counted in getNumRead).
    if (!message->read(m_totalResults) || m_numResults > message->getReadableBytes())
    {
        ZQ_LOG_ERR(kChannel, "Failed to deserialize task results (transaction ID: %llu)!", id);
        fail(ZQ_TASK_ERROR_BAD_REPLY);
        return false;
    }
    const uint32_t n = m_numResults < m_capacity ? m_numResults : m_capacity;
    if (!m_results && !m_resultList)
    {
        ZQ_LOG_WARN(kChannel, "Received task result but have nowhere to deserialize to (transaction ID: %llu).", id);
        return true;
    }
    const uint32_t step = m_results ? m_results->sizeOf() : 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        zqResultRecord* record =
            m_results ? reinterpret_cast<zqResultRecord*>(reinterpret_cast<char*>(m_results) + size_t(i) * step)
                      : m_resultList[i];
        if (!record || !record->deserialize(message))
        {
            ZQ_LOG_ERR(kChannel, "Failed to deserialize task result %u (transaction ID: %llu)!", i, id);
            fail(ZQ_TASK_ERROR_BAD_REPLY);
            return false;
        }
        ++m_numRead;
    }
    return true;
}

void zqRemoteTask::handleAsyncTaskReply(const zqReference<zqByteBuffer>& message)
{
    const unsigned long long id = m_transactionID;
    ZQ_LOG_INFO(kChannel, "Received asynchronous task reply (transaction ID: %llu).", id);
    uint32_t error = 0;
    if (!message->read(error))
    {
        ZQ_LOG_ERR(kChannel, "Failed to deserialize asynchronous task result (transaction ID: %llu)!", id);
        fail(ZQ_TASK_ERROR_BAD_REPLY);
        return;
    }
    if (error == 0)
    {
        m_errorCode = 0;
        if (deserializeTaskReply(message))
            m_status = ZQ_DONE;
        return;
    }
    if (error == ZQ_ASYNCHRONOUS_ERROR)
    {
        ZQ_LOG_ERR(kChannel,
                   "Received ZQ_ASYNCHRONOUS_ERROR in asynchronous reply (transaction ID: %llu).  This should never "
                   "happen!",
                   id);
        fail(ZQ_TASK_ERROR_BAD_REPLY);
        return;
    }
    fail(error);
}

void zqRemoteTask::setLSGReply(uint64_t transactionID, const zqReference<zqByteBuffer>& message)
{
    m_transactionID = transactionID;
    m_taskReply = message;
    m_status = ZQ_DONE;
}
