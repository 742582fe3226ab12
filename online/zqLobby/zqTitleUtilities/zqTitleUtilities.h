/*
 * Declares the request classes of four small lobby services and the records they send or receive.
 * A request method returns nothing: the outcome is in the task reference, which stays empty when
 * the arguments are refused. Reply records read themselves from the buffer and must stay alive
 * until the task is done, since they are filled when the reply arrives. The four request classes
 * hold only a borrowed manager pointer, so they keep no state between calls and the manager must
 * outlive them.
 */
#pragma once
// Title utilities (lobby service 12), Twitter (35), vote rank (55) and push notifications (37).
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"
#include "online/zqLobby/zqStats/zqStats.h"

inline constexpr uint8_t ZQ_SERVICE_TITLE_UTILITIES = 12;
inline constexpr uint8_t ZQ_SERVICE_TWITTER = 35;
inline constexpr uint8_t ZQ_SERVICE_PUSH_NOTIFICATION = 37;
inline constexpr uint8_t ZQ_SERVICE_VOTE_RANK = 55;
// Used for the assertion in submitRating, not as a cap: the count is not reduced to it.
inline constexpr uint32_t ZQ_MAX_NUM_VOTES = 20;
// 64 characters and a terminator.
inline constexpr uint32_t ZQ_RATING_TEXT_SIZE = 65;

class zqVerifyString : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqVerifyString)); }

    // Stays false when the reply cannot be read, so false alone does not separate a rejected text
    // from a failed read.
    bool m_verified = false;
};

class zqTitleStats : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override
    {
        // Read strictly in index order; if the second read fails, m_values[0] has already changed.
        return buffer->read(m_values[0]) && buffer->read(m_values[1]) && buffer->read(m_values[2]);
    }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTitleStats)); }

    uint32_t m_values[3] = {};
};

class zqTimeStamp : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override { return buffer->read(m_time); }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTimeStamp)); }

    uint32_t m_time = 0;
};

// Serves as question and answer at once: the id is set before the request, and the reply brings
// back id and flag.
class zqUserOnlineStatus : public zqResultRecord
{
public:
    zqUserOnlineStatus() = default;
    explicit zqUserOnlineStatus(uint64_t userID) : m_userID(userID) {}
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override
    {
        // The id is overwritten with the one in the reply, so after a successful read the flag
        // belongs to the id now stored, whatever was asked.
        return buffer->read(m_userID) && buffer->read(m_online);
    }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqUserOnlineStatus)); }

    uint64_t m_userID = 0;
    bool m_online = false;
};

class zqTwitterIsRegistered : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override { return buffer->read(m_registered); }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTwitterIsRegistered)); }
    bool serialize(zqByteBuffer& buffer) const { return buffer.write(m_registered); }

    bool m_registered = false;
};

class zqRatingInfo : public zqResultRecord
{
public:
    zqRatingInfo() = default;
    // A rating above 10 is stored as 10 (with a warning).
    zqRatingInfo(uint64_t entityID, uint8_t rating);
    // A rating is only sent, so nothing is read and the call succeeds.
    bool deserialize(const zqReference<zqByteBuffer>&) override { return true; }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqRatingInfo)); }
    bool serialize(zqByteBuffer& buffer) const
    {
        // Id before rating, 11 bytes on the wire with the byte that precedes each value.
        // submitRating relies on this order for every element.
        return buffer.write(m_entityID) && buffer.write(static_cast<unsigned char>(m_rating));
    }

    uint64_t m_entityID = 0;
    // The limit of 10 is applied in the two-argument constructor alone; a value assigned directly
    // is sent as it stands.
    uint8_t m_rating = 0;
};

// Extends a stats row: the base part is read and written first, then the fields below in their
// declared order.
class zqRatingStatsInfo : public zqStatsInfo
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqRatingStatsInfo)); }
    bool serialize(zqByteBuffer& buffer) const override;

    uint64_t m_ratingID = 0;
    char m_text[ZQ_RATING_TEXT_SIZE] = {};
    uint32_t m_valueA = 0;
    uint32_t m_valueB = 0;
};

class zqTitleUtilities
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqTitleUtilities(zqRemoteTaskManager* manager) : m_manager(manager) {}
    // size: the text's buffer size, the String's limit.
    void verifyString(zqReference<zqRemoteTask>& task, const char* text, uint32_t size, zqVerifyString* result);
    void getTitleStats(zqReference<zqRemoteTask>& task, zqTitleStats* result);
    void recordEvent(zqReference<zqRemoteTask>& task, const char* text, uint32_t size, uint32_t value);
    // Every write is checked: a failed one gives no task.
    void recordBinaryEvent(zqReference<zqRemoteTask>& task, const void* data, uint32_t size, uint32_t value);
    void getServerTime(zqReference<zqRemoteTask>& task, zqTimeStamp* result);
    // The replies are read back into the same records.
    void areUsersOnline(zqReference<zqRemoteTask>& task, zqUserOnlineStatus* users, uint32_t count);

private:
    zqRemoteTaskManager* m_manager;
};

class zqTwitter
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqTwitter(zqRemoteTaskManager* manager) : m_manager(manager) {}
    // Refused (no task) unless the lobby is encrypted; the texts are never logged.
    void registerAccount(zqReference<zqRemoteTask>& task, const char* accountName, const char* password);
    // Sends the first 139 characters at most; a null message makes the request fail.
    void post(zqReference<zqRemoteTask>& task, const char* message);
    void unregisterAccount(zqReference<zqRemoteTask>& task);
    void isRegistered(zqReference<zqRemoteTask>& task, zqTwitterIsRegistered* result);

private:
    zqRemoteTaskManager* m_manager;
};

class zqVoteRank
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqVoteRank(zqRemoteTaskManager* manager) : m_manager(manager) {}
    // More than 20 is reported through an assertion and sent all the same.
    void submitRating(zqReference<zqRemoteTask>& task, const zqRatingInfo* ratings, uint32_t count);

private:
    // Not owned. When it is null, submitRating gives a task whose status is already ZQ_FAILED.
    zqRemoteTaskManager* m_manager;
};

class zqApplePushNotification
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqApplePushNotification(zqRemoteTaskManager* manager) : m_manager(manager) {}
    // The token's first length bytes are copied into a terminated buffer before they are sent.
    void setDeviceToken(zqReference<zqRemoteTask>& task, const char* token, uint32_t length);
    // userIDs may be null when count is 0. The message is cut to 254 characters.
    void sendPushNotification(zqReference<zqRemoteTask>& task, const char* message, const uint64_t* userIDs,
                              uint32_t count);

private:
    zqRemoteTaskManager* m_manager;
};
