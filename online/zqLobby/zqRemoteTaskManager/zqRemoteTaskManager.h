#pragma once
// The remote tasks of one lobby connection: requests in sending order, tasks waiting for
// their asynchronous result by transaction ID, and asynchronous results that came before
// their reply (a bounded number, the oldest dropped first).
#include <cstdint>

#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqContainers/zqLinkedList.h"
#include "online/zqLobby/zqLobbyConnection.h"
#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTask.h"

namespace zqTaskRequestBuffer {
// The service byte raw, then the task ID as UChar8.
bool writeTaskHeader(zqByteBuffer& buffer, uint8_t serviceID, uint8_t taskID);
} // namespace zqTaskRequestBuffer

class zqRemoteTaskManager
{
public:
    ZQ_MEMORY_OPERATORS
    zqRemoteTaskManager(const zqReference<zqLobbyConnection>& connection, bool encrypt,
                        uint32_t maxEarlyResults = zqGetSettings().maxEarlyResults);
    // Fails every task still pending (error 109): no reply can reach it any more.
    virtual ~zqRemoteTaskManager();
    zqRemoteTaskManager(const zqRemoteTaskManager&) = delete;
    zqRemoteTaskManager& operator=(const zqRemoteTaskManager&) = delete;

    // 0 sent; 3 not sent (the task is then failed with error 3).
    int32_t launchTask(zqReference<zqRemoteTask>& task, zqByteBuffer& request);
    // An untyped LSG request: sent as it is, with no closing tag.
    int32_t launchRawTask(zqReference<zqRemoteTask>& task, zqByteBuffer& request);
    void handleLobbyTaskReply(const zqReference<zqByteBuffer>& message);
    void handleTaskReply(const zqReference<zqByteBuffer>& message);
    void handleAsyncResult(const zqReference<zqByteBuffer>& message);
    void cleanUpAsyncState();
    // Fails every task still pending or waiting with the error; the lists are emptied.
    void failAll(uint32_t errorCode);
    uint64_t getConnectionID() const { return m_connectionID; }
    // Whether requests go out encrypted (services that carry secrets ask).
    bool isEncrypted() const { return m_encrypt; }
    void setConnectionID(uint64_t id) { m_connectionID = id; }

    uint32_t getPendingCount() const { return m_pending.getCount(); }
    uint32_t getAsyncCount() const { return m_asyncTasks.getSize(); }
    uint32_t getEarlyResultCount() const { return m_earlyResults.getSize(); }
    uint32_t getMaxEarlyResults() const { return m_maxEarlyResults; }

private:
    int32_t launch(zqReference<zqRemoteTask>& task, zqByteBuffer& request, bool terminate);
    void storeEarlyResult(uint64_t transactionID, const zqReference<zqByteBuffer>& message);
    bool takeEarlyResult(uint64_t transactionID, zqReference<zqByteBuffer>* message);
    void forgetEarlyOrder(uint64_t transactionID);
    void clearEarlyResults();

    zqLinkedList<zqReference<zqRemoteTask>> m_pending;
    zqHashMap<uint64_t, zqReference<zqRemoteTask>> m_asyncTasks{4, 0.75f};
    zqHashMap<uint64_t, zqReference<zqByteBuffer>> m_earlyResults{4, 0.75f};
    // Transaction IDs of the early results, oldest first.
    uint64_t* m_earlyOrder = nullptr;
    uint32_t m_maxEarlyResults;
    uint32_t m_earlyOrderCount = 0;
    bool m_earlyDropReported = false;
    zqReference<zqLobbyConnection> m_connection;
    bool m_encrypt;
    uint64_t m_connectionID = 0;
};
