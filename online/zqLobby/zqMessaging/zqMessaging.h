#pragma once
// Mail, team mail and notifications (lobby service 6); chat channels and the block list
// (service 11).
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_MESSAGING = 6;
inline constexpr uint8_t ZQ_SERVICE_CHAT = 11;
inline constexpr uint32_t ZQ_MAX_MAIL_SIZE = 1024;
inline constexpr uint32_t ZQ_MESSAGING_NAME_SIZE = 64;

class zqMailHeader : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqMailHeader)); }

    uint64_t m_senderID = 0;
    char m_senderName[ZQ_MESSAGING_NAME_SIZE] = {};
    uint64_t m_mailID = 0;
    uint32_t m_timeSent = 0;
    uint32_t m_extra = 0;
};

// A mail body into the caller's buffer: the size the reply announced and the bytes stored
// (never above the capacity) are kept apart.
class zqMail : public zqResultRecord
{
public:
    zqMail() = default;
    zqMail(void* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqMail)); }

    uint64_t m_mailID = 0;
    void* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_stored = 0;
};

class zqNotification : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqNotification)); }

    uint32_t m_valueA = 0;
    uint32_t m_valueB = 0;
    uint64_t m_notificationID = 0;
    struct Entry
    {
        uint64_t id = 0;
        char name[ZQ_MESSAGING_NAME_SIZE] = {};
    } m_entries[3];
};

class zqChannelInfo : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqChannelInfo)); }

    uint64_t m_channelID = 0;
    uint32_t m_valueA = 0;
    uint32_t m_valueB = 0;
};

// A user and a name: channel members and blocked users.
class zqNamedUser : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqNamedUser)); }

    uint64_t m_userID = 0;
    char m_name[ZQ_MESSAGING_NAME_SIZE] = {};
};

class zqChannelMember : public zqNamedUser
{
public:
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqChannelMember)); }
};

class zqBlockedUser : public zqNamedUser
{
public:
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqBlockedUser)); }
};

class zqMessaging
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqMessaging(zqRemoteTaskManager* manager) : m_manager(manager) {}

    void getMailHeaders(zqReference<zqRemoteTask>& task, zqMailHeader* results, uint32_t startIndex,
                        uint32_t maxCount);
    void getMails(zqReference<zqRemoteTask>& task, const uint64_t* mailIDs, uint32_t count, zqMail* results,
                  bool flag);
    void deleteMail(zqReference<zqRemoteTask>& task, const uint64_t* mailIDs, uint32_t count);
    // At most 1024 bytes go out; a longer block is cut and the cut logged.
    void sendMail(zqReference<zqRemoteTask>& task, const void* data, uint32_t size, const uint64_t* recipients,
                  uint32_t count);
    void getTeamMailHeaders(zqReference<zqRemoteTask>& task, uint64_t teamID, zqMailHeader* results,
                            uint32_t startIndex, uint32_t maxCount);
    void getTeamMails(zqReference<zqRemoteTask>& task, uint64_t teamID, const uint64_t* mailIDs, uint32_t count,
                      zqMail* results, bool flag);
    void deleteTeamMail(zqReference<zqRemoteTask>& task, uint64_t teamID, const uint64_t* mailIDs, uint32_t count);
    void sendTeamMail(zqReference<zqRemoteTask>& task, const void* data, uint32_t size, uint64_t teamID);
    void getNotifications(zqReference<zqRemoteTask>& task, zqNotification* results, uint32_t startIndex,
                          uint32_t maxCount, bool flag);
    void deleteNotifications(zqReference<zqRemoteTask>& task, const uint64_t* notificationIDs, uint32_t count);

    void createChatChannel(zqReference<zqRemoteTask>& task, zqChannelInfo* result);
    void subscribeToChannel(zqReference<zqRemoteTask>& task, uint64_t channelID);
    void unsubscribeFromChannel(zqReference<zqRemoteTask>& task, uint64_t channelID);
    void getChannelList(zqReference<zqRemoteTask>& task, zqChannelInfo* results, uint32_t maxCount);
    void sendToChannel(zqReference<zqRemoteTask>& task, uint64_t channelID, const void* data, uint32_t size);
    void whisperToChannelMember(zqReference<zqRemoteTask>& task, uint64_t channelID, uint64_t memberID,
                                const void* data, uint32_t size);
    void getChannelMembers(zqReference<zqRemoteTask>& task, uint64_t channelID, zqChannelMember* results,
                           uint32_t maxCount);
    void setBlockStatus(zqReference<zqRemoteTask>& task, uint64_t userID, bool blocked);
    void getBlockedList(zqReference<zqRemoteTask>& task, zqBlockedUser* results, uint32_t startIndex,
                        uint32_t maxCount);

private:
    zqRemoteTaskManager* m_manager;
};
