#include "online/zqLobby/zqMatchMaking/zqSessionRecords.h"

#include "online/zqLobby/zqRemoteTaskManager/zqServiceWire.h"
#include "online/zqPlatform/zqPlatformLog.h"

bool zqSessionID::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return buffer && zqReadCappedBlob(*buffer, m_id, ZQ_SESSION_ID_SIZE, nullptr);
}

bool zqSessionID::serialize(zqByteBuffer& buffer) const
{
    return buffer.writeBlob(m_id, ZQ_SESSION_ID_SIZE);
}

bool zqSessionInvite::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    // The announced size may pass the field: the record keeps what it stored.
    const bool ok = buffer && buffer->read(m_senderID) &&
                    buffer->readString(m_senderName, ZQ_SESSION_INVITE_NAME_SIZE) &&
                    m_sessionID.deserialize(buffer) &&
                    zqReadCappedBlob(*buffer, m_attachment, ZQ_SESSION_INVITE_ATTACHMENT_SIZE,
                                     &m_attachmentSize, &m_announcedSize);
    if (!ok)
    {
        m_attachmentSize = ZQ_SESSION_INVITE_ATTACHMENT_SIZE;
        ZQ_LOG_ERR("session invite", "Deserialization failed");
        return false;
    }
    return true;
}
