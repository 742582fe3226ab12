#include "online/zqLobby/zqMatchMaking/zqSessionRecords.h"

#include "online/zqPlatform/zqPlatformLog.h"

bool zqSessionID::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    uint32_t length = ZQ_SESSION_ID_SIZE;
    return buffer && buffer->readBlob(m_id, &length);
}

bool zqSessionID::serialize(zqByteBuffer& buffer) const
{
    return buffer.writeBlob(m_id, ZQ_SESSION_ID_SIZE);
}

bool zqSessionInvite::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    uint32_t announced = ZQ_SESSION_INVITE_ATTACHMENT_SIZE;
    uint32_t stored = 0;
    // The announced size may pass the buffer: the record keeps what it stored.
    const bool ok = buffer && buffer->read(m_senderID) &&
                    buffer->readString(m_senderName, ZQ_SESSION_INVITE_NAME_SIZE) &&
                    m_sessionID.deserialize(buffer) && buffer->readBlob(m_attachment, &announced, &stored);
    if (!ok)
    {
        m_attachmentSize = ZQ_SESSION_INVITE_ATTACHMENT_SIZE;
        ZQ_LOG_ERR("session invite", "Deserialization failed");
        return false;
    }
    m_attachmentSize = stored;
    return true;
}
