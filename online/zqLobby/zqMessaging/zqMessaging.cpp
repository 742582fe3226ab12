#include "online/zqLobby/zqMessaging/zqMessaging.h"

#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"
#include "online/zqLobby/zqRemoteTaskManager/zqServiceWire.h"

namespace {
const char* const kChannel = "messaging";

bool mail(zqByteBuffer& b, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, ZQ_SERVICE_MESSAGING, task);
}

bool chat(zqByteBuffer& b, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, ZQ_SERVICE_CHAT, task);
}

uint32_t cutMail(uint32_t size)
{
    if (size <= ZQ_MAX_MAIL_SIZE)
        return size;
    ZQ_LOG_ERR(kChannel, "Exceeded maximum mail size, data will be truncated.");
    return ZQ_MAX_MAIL_SIZE;
}
} // namespace

bool zqMailHeader::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return buffer->read(m_senderID) && buffer->readString(m_senderName, ZQ_MESSAGING_NAME_SIZE) &&
           buffer->read(m_mailID) && buffer->read(m_timeSent) && buffer->read(m_extra);
}

bool zqMail::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    m_size = 0;
    m_stored = 0;
    // The rest of a body longer than the buffer is consumed, so the next record reads.
    return buffer->read(m_mailID) && zqReadCappedBlob(*buffer, m_buffer, m_capacity, &m_stored, &m_size);
}

bool zqNotification::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    if (!buffer->read(m_valueA) || !buffer->read(m_valueB) || !buffer->read(m_notificationID))
        return false;
    for (Entry& e : m_entries)
        if (!buffer->read(e.id) || !buffer->readString(e.name, ZQ_MESSAGING_NAME_SIZE))
            return false;
    return true;
}

bool zqChannelInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return buffer->read(m_channelID) && buffer->read(m_valueA) && buffer->read(m_valueB);
}

bool zqNamedUser::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return buffer->read(m_userID) && buffer->readString(m_name, ZQ_MESSAGING_NAME_SIZE);
}

void zqMessaging::getMailHeaders(zqReference<zqRemoteTask>& task, zqMailHeader* results, uint32_t startIndex,
                                 uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return mail(b, 1) && b.write(startIndex) && b.write(maxCount); }, results, maxCount);
}

void zqMessaging::getMails(zqReference<zqRemoteTask>& task, const uint64_t* mailIDs, uint32_t count, zqMail* results,
                           bool flag)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return mail(b, 9) && b.write(flag) && zqWriteRepeatedIDs(b, mailIDs, count); }, results, count);
}

void zqMessaging::deleteMail(zqReference<zqRemoteTask>& task, const uint64_t* mailIDs, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         [&](zqByteBuffer& b) { return mail(b, 3) && zqWriteRepeatedIDs(b, mailIDs, count); });
}

void zqMessaging::sendMail(zqReference<zqRemoteTask>& task, const void* data, uint32_t size,
                           const uint64_t* recipients, uint32_t count)
{
    size = cutMail(size);
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return mail(b, 4) && b.writeBlob(data, size) && zqWriteRepeatedIDs(b, recipients, count);
    });
}

void zqMessaging::getTeamMailHeaders(zqReference<zqRemoteTask>& task, uint64_t teamID, zqMailHeader* results,
                                     uint32_t startIndex, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return mail(b, 11) && b.write(teamID) && b.write(startIndex) && b.write(maxCount);
        },
        results, maxCount);
}

void zqMessaging::getTeamMails(zqReference<zqRemoteTask>& task, uint64_t teamID, const uint64_t* mailIDs,
                               uint32_t count, zqMail* results, bool flag)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return mail(b, 12) && b.write(teamID) && zqWriteIDArray(b, mailIDs, count) && b.write(flag);
        },
        results, count);
}

void zqMessaging::deleteTeamMail(zqReference<zqRemoteTask>& task, uint64_t teamID, const uint64_t* mailIDs,
                                 uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return mail(b, 13) && b.write(teamID) && zqWriteIDArray(b, mailIDs, count);
    });
}

void zqMessaging::sendTeamMail(zqReference<zqRemoteTask>& task, const void* data, uint32_t size, uint64_t teamID)
{
    size = cutMail(size);
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return mail(b, 10) && b.writeBlob(data, size) && b.write(teamID);
    });
}

void zqMessaging::getNotifications(zqReference<zqRemoteTask>& task, zqNotification* results, uint32_t startIndex,
                                   uint32_t maxCount, bool flag)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return mail(b, 5) && b.write(startIndex) && b.write(maxCount) && b.write(flag); },
        results, maxCount);
}

void zqMessaging::deleteNotifications(zqReference<zqRemoteTask>& task, const uint64_t* notificationIDs,
                                      uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         [&](zqByteBuffer& b) { return mail(b, 6) && zqWriteRepeatedIDs(b, notificationIDs, count); });
}

void zqMessaging::createChatChannel(zqReference<zqRemoteTask>& task, zqChannelInfo* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return chat(b, 7); }, result, 1);
}

void zqMessaging::subscribeToChannel(zqReference<zqRemoteTask>& task, uint64_t channelID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         [&](zqByteBuffer& b) { return chat(b, 1) && b.write(channelID); });
}

void zqMessaging::unsubscribeFromChannel(zqReference<zqRemoteTask>& task, uint64_t channelID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         [&](zqByteBuffer& b) { return chat(b, 2) && b.write(channelID); });
}

void zqMessaging::getChannelList(zqReference<zqRemoteTask>& task, zqChannelInfo* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return chat(b, 3) && b.write(maxCount); }, results, maxCount);
}

void zqMessaging::sendToChannel(zqReference<zqRemoteTask>& task, uint64_t channelID, const void* data, uint32_t size)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return chat(b, 4) && b.write(channelID) && b.writeBlob(data, size);
    });
}

void zqMessaging::whisperToChannelMember(zqReference<zqRemoteTask>& task, uint64_t channelID, uint64_t memberID,
                                         const void* data, uint32_t size)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return chat(b, 5) && b.write(channelID) && b.write(memberID) && b.writeBlob(data, size);
    });
}

void zqMessaging::getChannelMembers(zqReference<zqRemoteTask>& task, uint64_t channelID, zqChannelMember* results,
                                    uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return chat(b, 6) && b.write(channelID) && b.write(maxCount); }, results, maxCount);
}

void zqMessaging::setBlockStatus(zqReference<zqRemoteTask>& task, uint64_t userID, bool blocked)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         [&](zqByteBuffer& b) { return chat(b, 7) && b.write(userID) && b.write(blocked); });
}

void zqMessaging::getBlockedList(zqReference<zqRemoteTask>& task, zqBlockedUser* results, uint32_t startIndex,
                                 uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return chat(b, 8) && b.write(startIndex) && b.write(maxCount); }, results, maxCount);
}
