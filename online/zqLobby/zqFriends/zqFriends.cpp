#include "online/zqLobby/zqFriends/zqFriends.h"

#include <cstring>

#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"
#include "online/zqLobby/zqRemoteTaskManager/zqServiceWire.h"

namespace {
const char* const kFriends = "lobby/friends";

bool header(zqByteBuffer& b, uint8_t service, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, service, task);
}

// An array of UInt32 (element size 4), raw inside.
bool groupArray(zqByteBuffer& b, const uint32_t* ids, uint32_t count)
{
    if (count && !ids)
        return false;
    bool ok = b.writeArrayStart(ZQ_BUFFER_UINT32, count, 4);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = b.write(&ids[i], 4);
    b.writeArrayEnd();
    return ok;
}

uint32_t cap(uint32_t size, const char* message)
{
    if (size <= ZQ_FRIENDS_DATA_SIZE)
        return size;
    ZQ_LOG_ERR(kFriends, "%s", message);
    return ZQ_FRIENDS_DATA_SIZE;
}

// A text that may be absent goes out as NaN.
bool optionalText(zqByteBuffer& b, const char* text, uint32_t limit)
{
    return text ? b.writeString(text, limit) : b.writeNAN();
}
} // namespace

bool zqRequireEncryptedLobby(zqRemoteTaskManager* manager, const char* channel, const char* operation)
{
    if (manager && manager->isEncrypted())
        return true;
    zqLogMessage(ZQ_LOG_LEVEL_ERROR, "err/", channel, __FILE__, operation, __LINE__,
                 "Refused: account secrets go only over an encrypted lobby");
    return false;
}

// ---- records ----

bool zqFriendInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    unsigned char value = 0;
    const bool ok = buffer->read(m_userID) && buffer->readString(m_userName, ZQ_FRIENDS_NAME_SIZE) &&
                    buffer->read(m_flag) && buffer->read(value);
    m_value = value;
    return ok;
}

bool zqFriendProposal::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    m_announcedSize = 0;
    if (!buffer->read(m_userID) || !buffer->readString(m_userName, ZQ_FRIENDS_NAME_SIZE))
    {
        m_dataSize = ZQ_FRIENDS_DATA_SIZE;
        return false;
    }
    return zqReadCappedBlob(*buffer, m_data, ZQ_FRIENDS_DATA_SIZE, &m_dataSize, &m_announcedSize);
}

bool zqFriendGroupName::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    unsigned char group = 0;
    const bool ok = buffer->read(group) && buffer->readString(m_name, ZQ_FRIEND_GROUP_NAME_SIZE);
    m_group = group;
    return ok;
}

bool zqFriendGroupName::serialize(zqByteBuffer& buffer) const
{
    const size_t length = strnlen(m_name, ZQ_FRIEND_GROUP_NAME_SIZE);
    const uint32_t limit = length + 1 < ZQ_FRIEND_GROUP_NAME_SIZE ? uint32_t(length + 1) : ZQ_FRIEND_GROUP_NAME_SIZE;
    return buffer.write(static_cast<unsigned char>(m_group)) && buffer.writeString(m_name, limit);
}

bool zqRichPresenceInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    return zqReadCappedBlob(*buffer, m_buffer, m_capacity, &m_stored, &m_size);
}

bool zqLink::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    uint32_t length = 0;
    if (!buffer->read(m_entityID) || !buffer->read(m_value) || !buffer->peekStringLength(&length) ||
        !buffer->readString(m_linkCode, ZQ_LINK_CODE_SIZE))
        return false;
    if (length >= ZQ_LINK_CODE_SIZE)
    {
        ZQ_LOG_ERR("linkcode",
                   "Length of received link code (%u) is not less than than length of buffer (%u).  Truncated link "
                   "code: %s",
                   length, ZQ_LINK_CODE_SIZE, m_linkCode);
        return false;
    }
    return true;
}

// ---- friends ----

void zqFriends::byUser(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t userID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FRIENDS, taskID) && b.write(userID);
    });
}

void zqFriends::byUsers(zqReference<zqRemoteTask>& task, uint8_t taskID, const uint64_t* userIDs, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FRIENDS, taskID) && zqWriteRepeatedIDs(b, userIDs, count);
    });
}

void zqFriends::proposeFriendship(zqReference<zqRemoteTask>& task, uint64_t userID, const void* data, uint32_t size)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FRIENDS, 1) && b.write(userID) && (!data || b.writeBlob(data, size));
    });
}

void zqFriends::proposeFriendships(zqReference<zqRemoteTask>& task, const zqFriendProposal* proposals, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        if (count && !proposals)
            return false;
        bool ok = header(b, ZQ_SERVICE_FRIENDS, 18);
        for (uint32_t i = 0; ok && i < count; ++i)
        {
            const zqFriendProposal& p = proposals[i];
            const uint32_t size = p.m_dataSize < ZQ_FRIENDS_DATA_SIZE ? p.m_dataSize : ZQ_FRIENDS_DATA_SIZE;
            ok = b.write(p.m_userID) && (size == 0 || b.writeBlob(p.m_data, size));
        }
        return ok;
    });
}

void zqFriends::withdrawProposal(zqReference<zqRemoteTask>& task, uint64_t userID)
{
    byUser(task, 6, userID);
}
void zqFriends::withdrawProposals(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count)
{
    byUsers(task, 22, userIDs, count);
}
void zqFriends::acceptProposal(zqReference<zqRemoteTask>& task, uint64_t userID)
{
    byUser(task, 2, userID);
}
void zqFriends::acceptProposals(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count)
{
    byUsers(task, 19, userIDs, count);
}
void zqFriends::rejectProposal(zqReference<zqRemoteTask>& task, uint64_t userID)
{
    byUser(task, 3, userID);
}
void zqFriends::rejectProposals(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count)
{
    byUsers(task, 20, userIDs, count);
}
void zqFriends::removeFriend(zqReference<zqRemoteTask>& task, uint64_t userID)
{
    byUser(task, 4, userID);
}
void zqFriends::removeFriends(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, uint32_t count)
{
    byUsers(task, 21, userIDs, count);
}
void zqFriends::removeAllFriends(zqReference<zqRemoteTask>& task)
{
    byUsers(task, 13, nullptr, 0);
}

void zqFriends::getFriends(zqReference<zqRemoteTask>& task, zqFriendInfo* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kFriends), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FRIENDS, 5) && b.write(maxCount); }, results, maxCount);
}

void zqFriends::getOutgoingProposals(zqReference<zqRemoteTask>& task, zqFriendProposal* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kFriends), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FRIENDS, 12) && b.write(maxCount); }, results, maxCount);
}

void zqFriends::getIncomingProposals(zqReference<zqRemoteTask>& task, zqFriendProposal* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kFriends), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FRIENDS, 14) && b.write(maxCount); }, results, maxCount);
}

void zqFriends::setFriendGroup(zqReference<zqRemoteTask>& task, uint64_t userID, uint8_t group)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FRIENDS, 7) && b.write(userID) && b.write(static_cast<unsigned char>(group));
    });
}

void zqFriends::setGroupName(zqReference<zqRemoteTask>& task, const zqFriendGroupName& name)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task,
                         [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FRIENDS, 8) && name.serialize(b); });
}

void zqFriends::getGroupNames(zqReference<zqRemoteTask>& task, zqFriendGroupName* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kFriends), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FRIENDS, 9) && b.write(maxCount); }, results, maxCount);
}

void zqFriends::deleteGroupName(zqReference<zqRemoteTask>& task, uint8_t group)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FRIENDS, 11) && b.write(static_cast<unsigned char>(group));
    });
}

void zqFriends::sendInstantMessage(zqReference<zqRemoteTask>& task, uint64_t userID, const void* data, uint32_t size)
{
    size = cap(size, "Exceeded maximum instant message size, data will be truncated.");
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FRIENDS, 15) && b.write(userID) && b.writeBlob(data, size);
    });
}

void zqFriends::setRichPresence(zqReference<zqRemoteTask>& task, const void* data, uint32_t size)
{
    size = cap(size, "Exceeded maximum rich presence update size, data will be truncated.");
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kFriends), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FRIENDS, 16) && b.writeBlob(data, size);
    });
}

void zqFriends::getRichPresence(zqReference<zqRemoteTask>& task, uint64_t userID, zqRichPresenceInfo* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kFriends), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FRIENDS, 17) && b.write(userID); }, result, 1);
}

// ---- counters ----

void zqCounter::incrementCounters(zqReference<zqRemoteTask>& task, const zqCounterValue* values, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "counters"), task, [&](zqByteBuffer& b) {
        if (count && !values)
            return false;
        bool ok = header(b, ZQ_SERVICE_COUNTER, 1);
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = values[i].serialize(b);
        return ok;
    });
}

void zqCounter::getCounterTotals(zqReference<zqRemoteTask>& task, zqCounterValue* values, uint32_t count)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, "counters"), task,
        [&](zqByteBuffer& b) {
            if (count && !values)
                return false;
            bool ok = header(b, ZQ_SERVICE_COUNTER, 2);
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = b.write(values[i].m_counterID);
            return ok;
        },
        values, count);
}

// ---- VELT ----

void zqVELT::registerAndAuthorize(zqReference<zqRemoteTask>& task, const char* const texts[7])
{
    task = nullptr;
    if (!texts || !zqRequireEncryptedLobby(m_manager, "VELT", __func__))
        return;
    static const uint32_t limits[7] = {1024, 64, 11, 256, 256, 256, 256};
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "VELT"), task, [&](zqByteBuffer& b) {
        bool ok = header(b, ZQ_SERVICE_VELT, 1);
        for (int i = 0; ok && i < 6; ++i)
            ok = optionalText(b, texts[i], limits[i]);
        return ok && (!texts[6] || b.writeString(texts[6], limits[6]));
    });
}

void zqVELT::authorize(zqReference<zqRemoteTask>& task, const char* const texts[5])
{
    task = nullptr;
    if (!texts || !zqRequireEncryptedLobby(m_manager, "VELT", __func__))
        return;
    static const uint32_t limits[5] = {1024, 64, 256, 256, 256};
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "VELT"), task, [&](zqByteBuffer& b) {
        bool ok = header(b, ZQ_SERVICE_VELT, 2);
        for (int i = 0; ok && i < 5; ++i)
            ok = optionalText(b, texts[i], limits[i]);
        return ok;
    });
}

// ---- address records ----

void zqDML::recordIP(zqReference<zqRemoteTask>& task, uint32_t address)
{
    // Its own message in place of the generic one.
    if (!zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, nullptr), task, [&](zqByteBuffer& b) {
            return header(b, ZQ_SERVICE_DML, 1) && b.write(address);
        }))
        ZQ_LOG_WARN("dml", "Failed to write ip addr %u into buffer", address);
}

// ---- Facebook ----

void zqFacebook::registerAccount(zqReference<zqRemoteTask>& task, const char* accountName, const char* password)
{
    task = nullptr;
    if (!accountName || !password || !zqRequireEncryptedLobby(m_manager, "facebook", __func__))
        return;
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "facebook"), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FACEBOOK, 1) && b.writeString(accountName, 1024) && b.writeString(password, 64);
    });
}

void zqFacebook::post(zqReference<zqRemoteTask>& task, const char* const texts[6])
{
    task = nullptr;
    if (!texts)
        return;
    static const uint32_t limits[6] = {255, 255, 255, 4096, 1024, 1024};
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "facebook"), task, [&](zqByteBuffer& b) {
        bool ok = header(b, ZQ_SERVICE_FACEBOOK, 2);
        for (int i = 0; ok && i < 6; ++i)
            ok = optionalText(b, texts[i], limits[i]);
        return ok;
    });
}

void zqFacebook::unregisterAccount(zqReference<zqRemoteTask>& task)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "facebook"), task,
                         [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FACEBOOK, 3); });
}

void zqFacebook::uploadPhoto(zqReference<zqRemoteTask>& task, uint64_t photoFileID, const char* caption)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "facebook"), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FACEBOOK, 4) && b.write(photoFileID) && (!caption || b.writeString(caption, 255));
    });
}

void zqFacebook::isRegistered(zqReference<zqRemoteTask>& task, zqFacebookIsRegistered* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, "facebook"), task, [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FACEBOOK, 5); },
        result, 1);
}

// ---- groups ----

void zqGroup::setGroups(zqReference<zqRemoteTask>& task, const uint32_t* groupIDs, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "groups"), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_GROUP, 1) && groupArray(b, groupIDs, count);
    });
}

void zqGroup::setGroupsForEntity(zqReference<zqRemoteTask>& task, uint64_t entityID, const uint32_t* groupIDs,
                                 uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, "groups"), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_GROUP, 2) && b.write(entityID) && groupArray(b, groupIDs, count);
    });
}

void zqGroup::getEntityGroups(zqReference<zqRemoteTask>& task, uint64_t entityID, zqGroupID* results,
                              uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, "groups"), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_GROUP, 3) && b.write(entityID); }, results, maxCount);
}

void zqGroup::getGroupCounts(zqReference<zqRemoteTask>& task, const uint32_t* groupIDs, uint32_t count,
                             zqGroupCount* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, "groups"), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_GROUP, 4) && groupArray(b, groupIDs, count); }, results,
        maxCount);
}

// ---- link codes ----

void zqLinkCode::getLinkCodes(zqReference<zqRemoteTask>& task, uint64_t entityID, const uint32_t* values,
                              zqLink* results, uint32_t count)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, "linkcode"), task,
        [&](zqByteBuffer& b) {
            if (count && !values)
                return false;
            bool ok = header(b, ZQ_SERVICE_LINK_CODE, 1) && b.write(entityID);
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = b.write(values[i]);
            return ok;
        },
        results, count);
}

void zqLinkCode::getEntityIDsFromLinkCodes(zqReference<zqRemoteTask>& task, uint32_t value,
                                           const char* const* linkCodes, zqLink* results, uint32_t count)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, "linkcode"), task,
        [&](zqByteBuffer& b) {
            if (count && !linkCodes)
                return false;
            bool ok = header(b, ZQ_SERVICE_LINK_CODE, 2) && b.write(value);
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = linkCodes[i] && b.writeString(linkCodes[i], ZQ_LINK_CODE_SIZE);
            return ok;
        },
        results, count);
}
