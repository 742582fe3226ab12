#pragma once
// One remote call: a request sent over the lobby connection and the handle its caller polls
// until the reply (or its asynchronous result) arrives. Replies carry no client identifier:
// the manager matches each to the oldest pending request. Results are read into the
// caller's array of result records.
#include <cstdint>

#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqCore/zqMemory/zqReferencable.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"

enum zqRemoteTaskStatus : int32_t
{
    ZQ_NOT_STARTED = 0,
    ZQ_PENDING = 1,
    ZQ_DONE = 2,
    ZQ_FAILED = 3,
    ZQ_TIMED_OUT = 4,
    ZQ_CANCELLED = 5,
};

// The server's "result follows as a push" code.
inline constexpr uint32_t ZQ_ASYNCHRONOUS_ERROR = 200;
// Local error codes: the request could not be queued; the reply could not be read; the
// connection went away while the task was pending.
inline constexpr uint32_t ZQ_TASK_ERROR_NOT_SENT = 3;
inline constexpr uint32_t ZQ_TASK_ERROR_BAD_REPLY = 4;
inline constexpr uint32_t ZQ_TASK_ERROR_DISCONNECTED = 109;

// Base of every result record; sizeOf is the step between records of the caller's array.
class zqResultRecord
{
public:
    virtual ~zqResultRecord() = default;
    virtual bool deserialize(const zqReference<zqByteBuffer>& buffer) = 0;
    virtual uint32_t sizeOf() const = 0;
};

class zqRemoteTask : public zqReferencable
{
public:
    int32_t getStatus();
    void cancel() { m_status = ZQ_CANCELLED; }
    // The count the reply announced, and the records actually read from it (at most the
    // capacity, stopping at the first that failed).
    uint32_t getNumResults() const { return m_numResults; }
    uint32_t getNumRead() const { return m_numRead; }
    uint32_t getTotalNumResults() const { return m_totalResults; }
    uint64_t getTransactionID() const { return m_transactionID; }
    uint32_t getErrorCode() const { return m_errorCode; }
    float getTimeout() const { return m_timeout; }
    void setTimeout(float seconds) { m_timeout = seconds; }
    const zqReference<zqByteBuffer>& getTaskReply() const { return m_taskReply; }
    void setTaskResult(zqResultRecord* results, uint32_t capacity);
    void setTaskResultList(zqResultRecord** results, uint32_t capacity);

    void start(float timeout);
    void fail(uint32_t errorCode);
    // Ends a task its owner completes itself (never sent): done, with numResults read.
    void complete(uint32_t numResults);
    void handleTaskReply(const zqReference<zqByteBuffer>& message);
    bool deserializeTaskReply(const zqReference<zqByteBuffer>& message);
    void handleAsyncTaskReply(const zqReference<zqByteBuffer>& message);
    // LSG replies (message type 5).
    void setLSGReply(uint64_t transactionID, const zqReference<zqByteBuffer>& message);

private:
    zqElapsedTimer m_timer;
    float m_timeout = 0.0f;
    int32_t m_status = ZQ_NOT_STARTED;
    zqReference<zqByteBuffer> m_taskReply;
    zqResultRecord* m_results = nullptr;
    zqResultRecord** m_resultList = nullptr;
    uint32_t m_numResults = 0;
    uint32_t m_numRead = 0;
    uint32_t m_capacity = 0;
    uint32_t m_totalResults = 0;
    uint64_t m_transactionID = 0;
    uint32_t m_errorCode = 0;
};
