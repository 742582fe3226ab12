#include "online/zqLobby/zqMatchMaking/zqMatchMaking.h"

#include <cstring>

#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"
#include "online/zqLobby/zqRemoteTaskManager/zqServiceWire.h"

namespace {
const char* const kChannel = "matchmaking";

bool header(zqByteBuffer& b, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, ZQ_SERVICE_MATCHMAKING, task);
}

} // namespace

zqMatchMakingInfo::zqMatchMakingInfo()
{
    memset(m_sessionID.m_id, 1, sizeof m_sessionID.m_id);
}

zqMatchMakingInfo::zqMatchMakingInfo(const zqCommonAddr& host, uint32_t attributeA, uint32_t attributeB)
    : zqMatchMakingInfo()
{
    m_attributeA = attributeA;
    m_attributeB = attributeB;
    setHostAddr(host);
}

zqMatchMakingInfo::zqMatchMakingInfo(const uint8_t* hostAddr, uint32_t hostAddrSize, uint32_t attributeA,
                                     uint32_t attributeB)
    : zqMatchMakingInfo()
{
    m_attributeA = attributeA;
    m_attributeB = attributeB;
    if (!ZQ_ASSERT(hostAddr != nullptr, "No valid host address specified") ||
        !ZQ_ASSERT(hostAddrSize <= ZQ_MAX_HOST_ADDR_SIZE, "Size of host address exceeds ZQ_MAX_HOST_ADDR_SIZE"))
        return;
    memcpy(m_hostAddr, hostAddr, hostAddrSize);
    m_hostAddrSize = hostAddrSize;
}

bool zqMatchMakingInfo::serialize(zqByteBuffer& buffer) const
{
    const uint32_t size = m_hostAddrSize < ZQ_MAX_HOST_ADDR_SIZE ? m_hostAddrSize : ZQ_MAX_HOST_ADDR_SIZE;
    return buffer.writeBlob(m_hostAddr, size) && buffer.write(m_attributeA) && buffer.write(m_attributeB);
}

bool zqMatchMakingInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    const bool ok = zqReadCappedBlob(*buffer, m_hostAddr, ZQ_MAX_HOST_ADDR_SIZE, &m_hostAddrSize,
                                     &m_announcedHostAddrSize) &&
                    m_sessionID.deserialize(buffer) && buffer->read(m_attributeA) &&
                    buffer->read(m_attributeB) && buffer->read(m_value);
    if (ok)
        return true;
    m_attributeA = m_attributeB = m_value = 0;
    ZQ_LOG_ERR("match making info", "Deserialization failed");
    return false;
}

uint32_t zqMatchMakingInfo::setHostAddr(const zqCommonAddr& host)
{
    m_hostAddrSize = host.serialize(m_hostAddr, ZQ_COMMON_ADDR_SERIALIZED_SIZE) ? ZQ_COMMON_ADDR_SERIALIZED_SIZE : 0;
    return m_hostAddrSize;
}

zqReference<zqCommonAddr> zqMatchMakingInfo::getHostAddrAsCommonAddr(const zqReference<zqCommonAddr>& local) const
{
    if (m_hostAddrSize != ZQ_COMMON_ADDR_SERIALIZED_SIZE)
    {
        ZQ_LOG_ERR("match making info", "m_hostAddrSize != ZQ_COMMON_ADDR_SERIALIZED_SIZE, ");
        return zqReference<zqCommonAddr>();
    }
    if (!local)
        ZQ_LOG_WARN("match making info", "localCommonAddr not set. ");
    zqReference<zqCommonAddr> addr(new zqCommonAddr());
    if (!addr->deserialize(m_hostAddr, ZQ_COMMON_ADDR_SERIALIZED_SIZE, local))
        return zqReference<zqCommonAddr>();
    return addr;
}

bool zqPerformanceValue::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    if (buffer->read(m_entityID) && buffer->read(m_value))
        return true;
    m_value = 0;
    ZQ_LOG_ERR("performance value", "Deserialization failed");
    return false;
}

void zqMatchMaking::createSession(zqReference<zqRemoteTask>& task, const zqMatchMakingInfo& session,
                                  zqSessionID* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, 1) && session.serialize(b); }, result, 1);
}

void zqMatchMaking::updateSession(zqReference<zqRemoteTask>& task, const zqSessionID& id,
                                  const zqMatchMakingInfo& session)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, 2) && id.serialize(b) && session.serialize(b);
    });
}

void zqMatchMaking::deleteSession(zqReference<zqRemoteTask>& task, const zqSessionID& id)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         [&](zqByteBuffer& b) { return header(b, 3) && id.serialize(b); });
}

void zqMatchMaking::findSessionFromID(zqReference<zqRemoteTask>& task, const zqSessionID& id,
                                      zqMatchMakingInfo* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return header(b, 4) && id.serialize(b); },
        result, 1);
}

void zqMatchMaking::findSessions(zqReference<zqRemoteTask>& task, uint32_t valueA, uint32_t valueB, uint32_t maxCount,
                                 const zqSessionParams& params, zqMatchMakingInfo* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return header(b, 5) && b.write(valueA) && b.write(valueB) && b.write(maxCount) && params.serialize(b);
        },
        results, maxCount);
}

void zqMatchMaking::startNotifyTask(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                                    uint32_t count, uint8_t taskID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, taskID) && id.serialize(b) && zqWriteRepeatedIDs(b, userIDs, count);
    });
}

void zqMatchMaking::startNotifyTask6(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                                     uint32_t count)
{
    startNotifyTask(task, id, userIDs, count, 6);
}

void zqMatchMaking::startNotifyTask7(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                                     uint32_t count)
{
    startNotifyTask(task, id, userIDs, count, 7);
}

void zqMatchMaking::inviteToSession(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                                    uint32_t count, const void* attachment, uint32_t size)
{
    if (size > ZQ_SESSION_INVITE_ATTACHMENT_SIZE)
    {
        ZQ_LOG_ERR(kChannel, "Exceeded maximum invite attachment size, data will be truncated.");
        size = ZQ_SESSION_INVITE_ATTACHMENT_SIZE;
    }
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, 8) && id.serialize(b) && b.writeBlob(attachment, size) &&
               zqWriteRepeatedIDs(b, userIDs, count);
    });
}

void zqMatchMaking::submitPerformance(zqReference<zqRemoteTask>& task, uint32_t value, const zqPerformanceValue* values,
                                      uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        if (count && !values)
            return false;
        bool ok = header(b, 9) && b.write(value);
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = values[i].serialize(b);
        return ok;
    });
}

void zqMatchMaking::getPerformanceValues(zqReference<zqRemoteTask>& task, const uint64_t* entityIDs, uint32_t count,
                                         uint32_t value, zqPerformanceValue* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, 10) && b.write(value) && zqWriteRepeatedIDs(b, entityIDs, count); },
        results, count);
}

void zqMatchMaking::getSessionInvites(zqReference<zqRemoteTask>& task, uint32_t startIndex, uint32_t maxCount,
                                      zqSessionInvite* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, 11) && b.write(startIndex) && b.write(maxCount); }, results,
        maxCount);
}
