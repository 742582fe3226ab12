#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "lobby/remotetaskmanager";
} // namespace

bool zqTaskRequestBuffer::writeTaskHeader(zqByteBuffer& buffer, uint8_t serviceID, uint8_t taskID)
{
    const bool typeChecked = buffer.isTypeChecked();
    buffer.setTypeCheck(false);
    const bool ok = buffer.write(&serviceID, 1);
    buffer.setTypeCheck(typeChecked);
    return ok && buffer.write(static_cast<unsigned char>(taskID));
}

zqRemoteTaskManager::zqRemoteTaskManager(const zqReference<zqLobbyConnection>& connection, bool encrypt,
                                         uint32_t maxEarlyResults)
    : m_maxEarlyResults(maxEarlyResults ? maxEarlyResults : 1), m_connection(connection), m_encrypt(encrypt)
{
    m_earlyOrder = static_cast<uint64_t*>(zqMemory::allocateZeroed(m_maxEarlyResults, sizeof(uint64_t)));
    if (!m_earlyOrder)
        m_maxEarlyResults = 0;
}

zqRemoteTaskManager::~zqRemoteTaskManager()
{
    failAll(ZQ_TASK_ERROR_DISCONNECTED);
    zqMemory::deallocate(m_earlyOrder);
}

void zqRemoteTaskManager::failAll(uint32_t errorCode)
{
    zqReference<zqRemoteTask> task;
    while (m_pending.removeHead(&task))
        if (task->getStatus() == ZQ_PENDING)
            task->fail(errorCode);
    m_asyncTasks.forEach([&](const uint64_t&, const zqReference<zqRemoteTask>& t) {
        if (t->getStatus() == ZQ_PENDING)
            t->fail(errorCode);
    });
    m_asyncTasks.clear();
    clearEarlyResults();
}

int32_t zqRemoteTaskManager::launchTask(zqReference<zqRemoteTask>& task, zqByteBuffer& request)
{
    return launch(task, request, true);
}

int32_t zqRemoteTaskManager::launchRawTask(zqReference<zqRemoteTask>& task, zqByteBuffer& request)
{
    return launch(task, request, false);
}

int32_t zqRemoteTaskManager::launch(zqReference<zqRemoteTask>& task, zqByteBuffer& request, bool terminate)
{
    task = new zqRemoteTask();
    // A task that never went out is failed at once: left at status 0 nothing would ever end it.
    if ((terminate && !request.writeNoType()) || !m_connection ||
        !m_connection->send(request.getData(), request.getDataSize(), m_encrypt))
    {
        task->fail(ZQ_TASK_ERROR_NOT_SENT);
        return int32_t(ZQ_TASK_ERROR_NOT_SENT);
    }
    if (!m_pending.append(task))
    {
        task->fail(ZQ_TASK_ERROR_NOT_SENT);
        return int32_t(ZQ_TASK_ERROR_NOT_SENT);
    }
    task->start(0.0f);
    return 0;
}

void zqRemoteTaskManager::handleLobbyTaskReply(const zqReference<zqByteBuffer>& message)
{
    zqReference<zqRemoteTask> head;
    if (!ZQ_ASSERT_TEXT(m_pending.removeHead(&head), "m_head != ZQ_NULL",
                        "zqLinkedList::GetHead, list is empty so has no head."))
        return;
    if (head->getStatus() != ZQ_PENDING)
        return; // timed out or cancelled: its reply is dropped
    head->handleTaskReply(message);
    if (head->getStatus() != ZQ_PENDING)
        return;
    const uint64_t id = head->getTransactionID();
    zqReference<zqByteBuffer> early;
    if (takeEarlyResult(id, &early))
    {
        head->handleAsyncTaskReply(early);
        return;
    }
    if (!m_asyncTasks.put(id, head))
    {
        // A second task under the ID of one already waiting could never be told apart.
        ZQ_LOG_ERR(kChannel, "Duplicate asynchronous transaction ID %llu: task failed.", (unsigned long long)id);
        head->fail(ZQ_TASK_ERROR_BAD_REPLY);
    }
}

void zqRemoteTaskManager::handleTaskReply(const zqReference<zqByteBuffer>& message)
{
    zqReference<zqRemoteTask> head;
    if (!ZQ_ASSERT_TEXT(m_pending.removeHead(&head), "m_head != ZQ_NULL",
                        "zqLinkedList::GetHead, list is empty so has no head."))
        return;
    if (head->getStatus() != ZQ_PENDING)
        return;
    uint64_t id = 0;
    const bool typeChecked = message->isTypeChecked();
    message->setTypeCheck(false);
    const bool ok = message->read(&id, 8);
    message->setTypeCheck(typeChecked);
    if (!ok)
    {
        // Taken off the list, it could never end: it fails like any unreadable reply.
        ZQ_LOG_WARN(kChannel, "Failed to retrieve transaction ID");
        head->fail(ZQ_TASK_ERROR_BAD_REPLY);
        return;
    }
    head->setLSGReply(id, message);
    ZQ_LOG_INFO(kChannel, "Received reply on\nconnection ID : %llu\ntransaction ID: %llu",
                (unsigned long long)m_connectionID, (unsigned long long)id);
}

void zqRemoteTaskManager::handleAsyncResult(const zqReference<zqByteBuffer>& message)
{
    uint64_t id = 0;
    if (!message->read(id))
    {
        ZQ_LOG_ERR(kChannel, "Failed to deserialize asynchronous task result!");
        return;
    }
    zqReference<zqRemoteTask> task;
    if (m_asyncTasks.remove(id, &task))
    {
        const int32_t status = task->getStatus();
        if (status == ZQ_PENDING)
            task->handleAsyncTaskReply(message);
        else
            ZQ_LOG_INFO(kChannel,
                        "Discarding asynchronous result for zqRemoteTask that is no longer in ZQ_PENDING (status: %i).",
                        status);
        return;
    }
    if (m_pending.getCount() > 0)
    {
        storeEarlyResult(id, message);
        return;
    }
    ZQ_LOG_WARN(kChannel, "Received asynchronous result for unknown task (transactionID: %llu)",
                (unsigned long long)id);
}

void zqRemoteTaskManager::storeEarlyResult(uint64_t id, const zqReference<zqByteBuffer>& message)
{
    if (m_earlyResults.contains(id))
    {
        ZQ_LOG_WARN(kChannel, "Duplicate early asynchronous result dropped (transaction ID: %llu).",
                    (unsigned long long)id);
        return;
    }
    if (m_maxEarlyResults == 0)
        return;
    if (m_earlyOrderCount == m_maxEarlyResults)
    {
        // Bounded: a server that floods results loses its oldest ones, reported once per flood.
        if (!m_earlyDropReported)
            ZQ_LOG_WARN(kChannel, "More than %u early asynchronous results: dropping the oldest.", m_maxEarlyResults);
        m_earlyDropReported = true;
        m_earlyResults.remove(m_earlyOrder[0]);
        memmove(m_earlyOrder, m_earlyOrder + 1, sizeof(uint64_t) * (m_earlyOrderCount - 1));
        --m_earlyOrderCount;
    }
    else
    {
        ZQ_LOG_WARN(kChannel,
                    "Received asynchronous result for task that might not be complete yet.  Storing for later "
                    "(transaction ID: %llu)",
                    (unsigned long long)id);
    }
    if (m_earlyResults.put(id, message))
        m_earlyOrder[m_earlyOrderCount++] = id;
}

bool zqRemoteTaskManager::takeEarlyResult(uint64_t id, zqReference<zqByteBuffer>* message)
{
    if (!m_earlyResults.remove(id, message))
        return false;
    forgetEarlyOrder(id);
    return true;
}

void zqRemoteTaskManager::forgetEarlyOrder(uint64_t id)
{
    for (uint32_t i = 0; i < m_earlyOrderCount; ++i)
    {
        if (m_earlyOrder[i] == id)
        {
            memmove(m_earlyOrder + i, m_earlyOrder + i + 1, sizeof(uint64_t) * (m_earlyOrderCount - i - 1));
            --m_earlyOrderCount;
            break;
        }
    }
    if (m_earlyOrderCount == 0)
        m_earlyDropReported = false;
}

void zqRemoteTaskManager::clearEarlyResults()
{
    m_earlyResults.clear();
    m_earlyOrderCount = 0;
    m_earlyDropReported = false;
}

void zqRemoteTaskManager::cleanUpAsyncState()
{
    if (m_asyncTasks.getSize() > 0)
    {
        // Collected first: the map is not changed while it is walked.
        uint64_t done[16];
        uint32_t n;
        do
        {
            n = 0;
            m_asyncTasks.forEach([&](const uint64_t& id, const zqReference<zqRemoteTask>& t) {
                if (n < 16 && t->getStatus() != ZQ_PENDING)
                    done[n++] = id;
            });
            for (uint32_t i = 0; i < n; ++i)
            {
                ZQ_LOG_INFO(kChannel, "Removing asynchronous task that is no longer ZQ_PENDING (transaction ID: %llu).",
                            (unsigned long long)done[i]);
                m_asyncTasks.remove(done[i]);
            }
        } while (n == 16);
    }
    if (m_pending.getCount() == 0 && m_asyncTasks.getSize() == 0 && m_earlyResults.getSize() > 0)
    {
        for (uint32_t i = 0; i < m_earlyOrderCount; ++i)
            ZQ_LOG_INFO(kChannel, "Detected orphaned asynchronous result (transaction ID: %llu).  Discarding.",
                        (unsigned long long)m_earlyOrder[i]);
        clearEarlyResults();
    }
}
