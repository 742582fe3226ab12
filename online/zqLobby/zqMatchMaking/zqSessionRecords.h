#pragma once
// The matchmaking records that session invitations arrive in (push kinds 6 and 17): a
// session's 8-byte ID and an invitation with its sender and attachment.
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTask.h"

inline constexpr uint32_t ZQ_SESSION_ID_SIZE = 8;
inline constexpr uint32_t ZQ_SESSION_INVITE_NAME_SIZE = 64;
inline constexpr uint32_t ZQ_SESSION_INVITE_ATTACHMENT_SIZE = 1024;

class zqSessionID : public zqResultRecord
{
public:
    zqSessionID() = default;
    zqSessionID(const zqSessionID&) = default;
    zqSessionID& operator=(const zqSessionID&) = default;
    // A Blob into the 8 bytes; a longer one fills them and the rest is passed over.
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqSessionID)); }
    // Exactly 8 bytes, as a Blob.
    bool serialize(zqByteBuffer& buffer) const;
    const uint8_t* getBytes() const { return m_id; }

    uint8_t m_id[ZQ_SESSION_ID_SIZE] = {};
};

class zqSessionInvite : public zqResultRecord
{
public:
    // Sender user ID, sender name, session ID, attachment, in that order. On a failure the
    // attachment size becomes 1024 and the record reports it.
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqSessionInvite)); }

    uint64_t m_senderID = 0;
    char m_senderName[ZQ_SESSION_INVITE_NAME_SIZE] = {};
    zqSessionID m_sessionID;
    uint8_t m_attachment[ZQ_SESSION_INVITE_ATTACHMENT_SIZE] = {};
    // The bytes held in m_attachment (never above 1024), and the size the reply announced.
    uint32_t m_attachmentSize = 0;
    uint32_t m_announcedSize = 0;
};
