#pragma once
// Matchmaking (lobby service 21): game sessions registered by their host, searched, looked
// up and invited to, and per-user performance values.
#include <cstdint>

#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqLobby/zqMatchMaking/zqSessionRecords.h"
#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_MATCHMAKING = 21;
inline constexpr uint32_t ZQ_MAX_HOST_ADDR_SIZE = 255;

class zqMatchMakingInfo : public zqResultRecord
{
public:
    zqMatchMakingInfo();
    zqMatchMakingInfo(const zqCommonAddr& host, uint32_t attributeA, uint32_t attributeB);
    // A null or longer-than-255-byte address is refused (the record keeps an empty one).
    zqMatchMakingInfo(const uint8_t* hostAddr, uint32_t hostAddrSize, uint32_t attributeA, uint32_t attributeB);
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqMatchMakingInfo)); }
    // The host address (the bytes held), then the two attributes.
    virtual bool serialize(zqByteBuffer& buffer) const;
    uint32_t setHostAddr(const zqCommonAddr& host);
    // Null unless the host address is a common address's 25 bytes.
    zqReference<zqCommonAddr> getHostAddrAsCommonAddr(const zqReference<zqCommonAddr>& local) const;

    zqSessionID m_sessionID;
    uint8_t m_hostAddr[ZQ_MAX_HOST_ADDR_SIZE + 1] = {};
    // The bytes held in m_hostAddr (never above 255), and the size a reply announced.
    uint32_t m_hostAddrSize = 0;
    uint32_t m_announcedHostAddrSize = 0;
    uint32_t m_attributeA = 0;
    uint32_t m_attributeB = 0;
    uint32_t m_value = 0;
};

class zqPerformanceValue : public zqResultRecord
{
public:
    zqPerformanceValue() = default;
    zqPerformanceValue(uint64_t entityID, int64_t value) : m_entityID(entityID), m_value(value) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqPerformanceValue)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_entityID) && buffer.write(m_value); }

    uint64_t m_entityID = 0;
    int64_t m_value = 0;
};

// The empty base of search criteria: derived searches write theirs in serialize.
class zqSessionParams
{
public:
    virtual ~zqSessionParams() = default;
    virtual bool serialize(zqByteBuffer&) const { return true; }
    virtual uint32_t sizeOf() const { return uint32_t(sizeof(zqSessionParams)); }
};

class zqMatchMaking
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqMatchMaking(zqRemoteTaskManager* manager) : m_manager(manager) {}

    void createSession(zqReference<zqRemoteTask>& task, const zqMatchMakingInfo& session, zqSessionID* result);
    void updateSession(zqReference<zqRemoteTask>& task, const zqSessionID& id, const zqMatchMakingInfo& session);
    void deleteSession(zqReference<zqRemoteTask>& task, const zqSessionID& id);
    void findSessionFromID(zqReference<zqRemoteTask>& task, const zqSessionID& id, zqMatchMakingInfo* result);
    void findSessions(zqReference<zqRemoteTask>& task, uint32_t valueA, uint32_t valueB, uint32_t maxCount,
                      const zqSessionParams& params, zqMatchMakingInfo* results);
    void startNotifyTask6(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                          uint32_t count);
    void startNotifyTask7(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                          uint32_t count);
    // At most 1024 bytes of attachment go out.
    void inviteToSession(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                         uint32_t count, const void* attachment, uint32_t size);
    void submitPerformance(zqReference<zqRemoteTask>& task, uint32_t value, const zqPerformanceValue* values,
                           uint32_t count);
    void getPerformanceValues(zqReference<zqRemoteTask>& task, const uint64_t* entityIDs, uint32_t count,
                              uint32_t value, zqPerformanceValue* results);
    void getSessionInvites(zqReference<zqRemoteTask>& task, uint32_t startIndex, uint32_t maxCount,
                           zqSessionInvite* results);

private:
    void startNotifyTask(zqReference<zqRemoteTask>& task, const zqSessionID& id, const uint64_t* userIDs,
                         uint32_t count, uint8_t taskID);
    zqRemoteTaskManager* m_manager;
};
