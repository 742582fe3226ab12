#include "online/zqLobby/zqTeams/zqTeams.h"

#include <cstring>

#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"
#include "online/zqLobby/zqRemoteTaskManager/zqServiceWire.h"

namespace {
const char* const kChannel = "teams";

bool header(zqByteBuffer& b, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, ZQ_SERVICE_TEAMS, task);
}
} // namespace

bool zqTeamInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    unsigned char flags = 0;
    const bool ok = buffer->read(m_teamID) && buffer->readString(m_teamName, ZQ_TEAM_NAME_SIZE) &&
                    buffer->read(m_value) && buffer->read(flags);
    m_flags = flags;
    if (!ok)
        ZQ_LOG_ERR("teamInfo", "Deserialization failed");
    return ok;
}

bool zqTeamMember::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    unsigned char standing = 0;
    const bool ok = buffer->read(m_teamID) && buffer->read(m_userID) &&
                    buffer->readString(m_userName, ZQ_TEAM_NAME_SIZE) && buffer->read(m_flag) &&
                    buffer->read(standing);
    m_standing = standing;
    return ok;
}

bool zqTeamProposal::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    m_announcedSize = 0;
    if (!buffer->read(m_teamID) || !buffer->read(m_userID) || !buffer->readString(m_teamName, ZQ_TEAM_NAME_SIZE) ||
        !buffer->readString(m_userName, ZQ_TEAM_NAME_SIZE))
    {
        m_dataSize = ZQ_TEAM_DATA_SIZE;
        return false;
    }
    return zqReadCappedBlob(*buffer, m_data, ZQ_TEAM_DATA_SIZE, &m_dataSize, &m_announcedSize);
}

void zqTeams::named(zqReference<zqRemoteTask>& task, uint8_t taskID, const char* name, zqTeamInfo* result)
{
    if (!zqSendServiceRequest(
            ZQ_SERVICE_CALL(m_manager, nullptr), task,
            [&](zqByteBuffer& b) { return name && header(b, taskID) && b.writeString(name, ZQ_TEAM_NAME_SIZE); },
            result, 1))
        ZQ_LOG_WARN(kChannel, "Failed to write string %.*s into buffer",
                    int(name ? strnlen(name, ZQ_TEAM_NAME_SIZE) : 0), name ? name : "");
}

void zqTeams::pair(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t teamID, uint64_t userID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, taskID) && b.write(teamID) && b.write(userID);
    });
}

void zqTeams::one(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t id, zqResultRecord* results,
                  uint32_t capacity)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return header(b, taskID) && b.write(id); },
        results, capacity);
}

void zqTeams::profile(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t teamID,
                      const zqTeamProfileInfo& profile)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, taskID) && b.write(teamID) && profile.serialize(b);
    });
}

void zqTeams::data(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t id, const void* bytes, uint32_t size,
                   const char* message)
{
    if (size > ZQ_TEAM_DATA_SIZE)
    {
        ZQ_LOG_ERR(kChannel, "%s", message);
        size = ZQ_TEAM_DATA_SIZE;
    }
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, taskID) && b.write(id) && b.writeBlob(bytes, size);
    });
}

void zqTeams::createTeam(zqReference<zqRemoteTask>& task, const char* name, zqTeamInfo* result)
{
    named(task, 1, name, result);
}

void zqTeams::getTeamInfo(zqReference<zqRemoteTask>& task, const char* name, zqTeamInfo* result)
{
    named(task, 23, name, result);
}

void zqTeams::updateTeamName(zqReference<zqRemoteTask>& task, uint64_t teamID, const char* name)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return name && header(b, 2) && b.write(teamID) && b.writeString(name, ZQ_TEAM_NAME_SIZE);
    });
}

void zqTeams::promoteMember(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID)
{
    pair(task, 3, teamID, userID);
}
void zqTeams::promoteMemberToOwner(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID)
{
    pair(task, 22, teamID, userID);
}
void zqTeams::demoteMember(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID)
{
    pair(task, 21, teamID, userID);
}
void zqTeams::kickMember(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID)
{
    pair(task, 4, teamID, userID);
}
void zqTeams::leaveTeam(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID)
{
    pair(task, 5, teamID, userID);
}
void zqTeams::withdrawProposal(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID)
{
    pair(task, 20, teamID, userID);
}

void zqTeams::proposeMembership(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID, const void* data,
                                uint32_t size)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, 6) && b.write(teamID) && b.write(userID) && (!data || b.writeBlob(data, size));
    });
}

void zqTeams::rejectMembership(zqReference<zqRemoteTask>& task, uint64_t teamID)
{
    one(task, 7, teamID);
}
void zqTeams::acceptMembership(zqReference<zqRemoteTask>& task, uint64_t teamID)
{
    one(task, 8, teamID);
}

void zqTeams::getOutgoingProposals(zqReference<zqRemoteTask>& task, zqTeamProposal* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return header(b, 19); }, results,
        maxCount);
}

void zqTeams::getIncomingProposals(zqReference<zqRemoteTask>& task, zqTeamProposal* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return header(b, 24); }, results,
        maxCount);
}

void zqTeams::getPublicProfiles(zqReference<zqRemoteTask>& task, const uint64_t* teamIDs, zqTeamProfileInfo* results,
                                uint32_t count)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, 9) && zqWriteRepeatedIDs(b, teamIDs, count); }, results,
        count);
}

void zqTeams::getPrivateProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamProfileInfo* result)
{
    one(task, 10, teamID, result, 1);
}

void zqTeams::setPublicProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, const zqTeamProfileInfo& p)
{
    profile(task, 13, teamID, p);
}
void zqTeams::setPrivateProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, const zqTeamProfileInfo& p)
{
    profile(task, 14, teamID, p);
}
void zqTeams::setPublicMemberProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, const zqTeamProfileInfo& p)
{
    profile(task, 15, teamID, p);
}
void zqTeams::setPrivateMemberProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, const zqTeamProfileInfo& p)
{
    profile(task, 16, teamID, p);
}

void zqTeams::getPublicMemberProfiles(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamProfileInfo* results,
                                      uint32_t maxCount)
{
    one(task, 11, teamID, results, maxCount);
}

void zqTeams::getPrivateMemberProfiles(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamProfileInfo* results,
                                       uint32_t maxCount)
{
    one(task, 12, teamID, results, maxCount);
}

void zqTeams::getMemberships(zqReference<zqRemoteTask>& task, zqTeamMembership* results, uint32_t maxCount)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return header(b, 17); }, results,
        maxCount);
}

void zqTeams::getMembershipsUser(zqReference<zqRemoteTask>& task, uint64_t userID, zqTeamMembership* results,
                                 uint32_t maxCount)
{
    one(task, 27, userID, results, maxCount);
}

void zqTeams::getMembers(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamMember* results, uint32_t maxCount)
{
    one(task, 18, teamID, results, maxCount);
}

void zqTeams::sendInstantMessage(zqReference<zqRemoteTask>& task, uint64_t userID, const void* bytes, uint32_t size)
{
    data(task, 25, userID, bytes, size, "Exceeded maximum message size, message will be truncated.");
}

void zqTeams::setRichPresence(zqReference<zqRemoteTask>& task, uint64_t teamID, const void* bytes, uint32_t size)
{
    data(task, 26, teamID, bytes, size, "Exceeded maximum rich presence size, data will be truncated.");
}

void zqTeams::sendInstantMessageToTeam(zqReference<zqRemoteTask>& task, uint64_t teamID, const void* bytes,
                                       uint32_t size)
{
    data(task, 28, teamID, bytes, size, "Exceeded maximum message size, message will be truncated.");
}
