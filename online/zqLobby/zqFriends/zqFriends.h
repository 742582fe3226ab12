#pragma once
// Friends (lobby service 9) and the small lobby services: counters (23), the VELT account
// (39), address records (27), Facebook (36), entity groups (28) and link codes (57).
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_FRIENDS = 9;
inline constexpr uint8_t ZQ_SERVICE_COUNTER = 23;
inline constexpr uint8_t ZQ_SERVICE_DML = 27;
inline constexpr uint8_t ZQ_SERVICE_GROUP = 28;
inline constexpr uint8_t ZQ_SERVICE_FACEBOOK = 36;
inline constexpr uint8_t ZQ_SERVICE_VELT = 39;
inline constexpr uint8_t ZQ_SERVICE_LINK_CODE = 57;
inline constexpr uint32_t ZQ_FRIENDS_NAME_SIZE = 64;
inline constexpr uint32_t ZQ_FRIENDS_DATA_SIZE = 1024;
inline constexpr uint32_t ZQ_FRIEND_GROUP_NAME_SIZE = 32;
inline constexpr uint32_t ZQ_LINK_CODE_SIZE = 64;

class zqFriendInfo : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFriendInfo)); }

    uint64_t m_userID = 0;
    char m_userName[ZQ_FRIENDS_NAME_SIZE] = {};
    bool m_flag = false;
    uint8_t m_value = 0;
};

// The attached data lives in the record; m_dataSize is what it holds (never above 1024), the
// size the reply announced is kept apart.
class zqFriendProposal : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFriendProposal)); }

    uint64_t m_userID = 0;
    char m_userName[ZQ_FRIENDS_NAME_SIZE] = {};
    uint8_t m_data[ZQ_FRIENDS_DATA_SIZE] = {};
    uint32_t m_dataSize = 0;
    uint32_t m_announcedSize = 0;
};

class zqFriendGroupName : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFriendGroupName)); }
    bool serialize(zqByteBuffer& buffer) const;

    uint8_t m_group = 0;
    char m_name[ZQ_FRIEND_GROUP_NAME_SIZE] = {};
};

class zqRichPresenceInfo : public zqResultRecord
{
public:
    zqRichPresenceInfo() = default;
    zqRichPresenceInfo(void* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqRichPresenceInfo)); }

    void* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_stored = 0;
};

class zqCounterValue : public zqResultRecord
{
public:
    zqCounterValue() = default;
    zqCounterValue(uint32_t id, int64_t value) : m_counterID(id), m_value(value) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override
    {
        return buffer->read(m_counterID) && buffer->read(m_value);
    }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqCounterValue)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_counterID) && buffer.write(m_value); }

    uint32_t m_counterID = 0;
    int64_t m_value = 0;
};

class zqFacebookIsRegistered : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override { return buffer->read(m_registered); }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqFacebookIsRegistered)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_registered); }

    bool m_registered = false;
};

class zqGroupCount : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override
    {
        return buffer->read(m_groupID) && buffer->read(m_count);
    }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqGroupCount)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_groupID) && buffer.write(m_count); }

    uint32_t m_groupID = 0;
    uint32_t m_count = 0;
};

class zqGroupID : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override { return buffer->read(m_groupID); }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqGroupID)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_groupID); }

    uint32_t m_groupID = 0;
};

class zqLink : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqLink)); }

    uint64_t m_entityID = 0;
    uint32_t m_value = 0;
    char m_linkCode[ZQ_LINK_CODE_SIZE] = {};
};

class zqFriends
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqFriends(zqRemoteTaskManager* manager) : m_manager(manager) {}

    // data null: no Blob is sent.
    void proposeFriendship(zqReference<zqRemoteTask>& task, uint64_t userID, const void* data, uint32_t size);
    void proposeFriendships(zqReference<zqRemoteTask>& task, const zqFriendProposal* proposals, uint32_t count);
    void withdrawProposal(zqReference<zqRemoteTask>& task, uint64_t userID);
    void withdrawProposals(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count);
    void acceptProposal(zqReference<zqRemoteTask>& task, uint64_t userID);
    void acceptProposals(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count);
    void rejectProposal(zqReference<zqRemoteTask>& task, uint64_t userID);
    void rejectProposals(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count);
    void removeFriend(zqReference<zqRemoteTask>& task, uint64_t userID);
    void removeFriends(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count);
    void removeAllFriends(zqReference<zqRemoteTask>& task);
    void getFriends(zqReference<zqRemoteTask>& task, zqFriendInfo* results, uint32_t maxCount);
    void getOutgoingProposals(zqReference<zqRemoteTask>& task, zqFriendProposal* results, uint32_t maxCount);
    void getIncomingProposals(zqReference<zqRemoteTask>& task, zqFriendProposal* results, uint32_t maxCount);
    void setFriendGroup(zqReference<zqRemoteTask>& task, uint64_t userID, uint8_t group);
    void setGroupName(zqReference<zqRemoteTask>& task, const zqFriendGroupName& name);
    void getGroupNames(zqReference<zqRemoteTask>& task, zqFriendGroupName* results, uint32_t maxCount);
    void deleteGroupName(zqReference<zqRemoteTask>& task, uint8_t group);
    void sendInstantMessage(zqReference<zqRemoteTask>& task, uint64_t userID, const void* data, uint32_t size);
    void setRichPresence(zqReference<zqRemoteTask>& task, const void* data, uint32_t size);
    void getRichPresence(zqReference<zqRemoteTask>& task, uint64_t userID, zqRichPresenceInfo* result);

private:
    void byUser(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t userID);
    void byUsers(zqReference<zqRemoteTask>& task, uint8_t taskID, const uint64_t* userIDs, uint32_t count);
    zqRemoteTaskManager* m_manager;
};

class zqCounter
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqCounter(zqRemoteTaskManager* manager) : m_manager(manager) {}
    void incrementCounters(zqReference<zqRemoteTask>& task, const zqCounterValue* values, uint32_t count);
    // The totals are read back into the same array.
    void getCounterTotals(zqReference<zqRemoteTask>& task, zqCounterValue* values, uint32_t count);

private:
    zqRemoteTaskManager* m_manager;
};

// Account texts go out only over an encrypted lobby and are never logged.
class zqVELT
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqVELT(zqRemoteTaskManager* manager) : m_manager(manager) {}
    // texts: seven, the last may be null (left out); the others null go out as NaN.
    void registerAndAuthorize(zqReference<zqRemoteTask>& task, const char* const texts[7]);
    void authorize(zqReference<zqRemoteTask>& task, const char* const texts[5]);

private:
    zqRemoteTaskManager* m_manager;
};

class zqDML
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqDML(zqRemoteTaskManager* manager) : m_manager(manager) {}
    void recordIP(zqReference<zqRemoteTask>& task, uint32_t address);

private:
    zqRemoteTaskManager* m_manager;
};

class zqFacebook
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqFacebook(zqRemoteTaskManager* manager) : m_manager(manager) {}
    // Refused (no task) unless the lobby is encrypted; the texts are never logged.
    void registerAccount(zqReference<zqRemoteTask>& task, const char* accountName, const char* password);
    void post(zqReference<zqRemoteTask>& task, const char* const texts[6]);
    void unregisterAccount(zqReference<zqRemoteTask>& task);
    void uploadPhoto(zqReference<zqRemoteTask>& task, uint64_t photoFileID, const char* caption);
    void isRegistered(zqReference<zqRemoteTask>& task, zqFacebookIsRegistered* result);

private:
    zqRemoteTaskManager* m_manager;
};

class zqGroup
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqGroup(zqRemoteTaskManager* manager) : m_manager(manager) {}
    void setGroups(zqReference<zqRemoteTask>& task, const uint32_t* groupIDs, uint32_t count);
    void setGroupsForEntity(zqReference<zqRemoteTask>& task, uint64_t entityID, const uint32_t* groupIDs,
                            uint32_t count);
    void getEntityGroups(zqReference<zqRemoteTask>& task, uint64_t entityID, zqGroupID* results, uint32_t maxCount);
    void getGroupCounts(zqReference<zqRemoteTask>& task, const uint32_t* groupIDs, uint32_t count,
                        zqGroupCount* results, uint32_t maxCount);

private:
    zqRemoteTaskManager* m_manager;
};

class zqLinkCode
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqLinkCode(zqRemoteTaskManager* manager) : m_manager(manager) {}
    void getLinkCodes(zqReference<zqRemoteTask>& task, uint64_t entityID, const uint32_t* values, zqLink* results,
                      uint32_t count);
    void getEntityIDsFromLinkCodes(zqReference<zqRemoteTask>& task, uint32_t value, const char* const* linkCodes,
                                   zqLink* results, uint32_t count);

private:
    zqRemoteTaskManager* m_manager;
};

// True when the manager sends encrypted; otherwise logs (without the texts) and returns false.
bool zqRequireEncryptedLobby(zqRemoteTaskManager* manager, const char* channel, const char* operation);
