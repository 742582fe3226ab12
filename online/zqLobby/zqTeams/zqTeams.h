/*
 * Declares the client side of the teams service: one class of requests and the records that hold
 * replies. Each request takes the caller's task reference and, where it fetches something, a
 * record or array that the caller supplies with its capacity. The private helpers group requests
 * by the shape of their arguments, so calls that differ mainly in task number can share one path.
 * The records inherit a common base and read themselves from a reply buffer, reporting failure
 * through a bool. The request class holds nothing but the manager pointer, so its calls share no
 * other state.
 */
#pragma once
// Teams (lobby service 3): named teams, membership proposals, standing, profiles and messages.
#include <cstdint>

#include "online/zqLobby/zqProfiles/zqProfiles.h"
#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_TEAMS = 3;
inline constexpr uint32_t ZQ_TEAM_NAME_SIZE = 64;
inline constexpr uint32_t ZQ_TEAM_DATA_SIZE = 1024;

// Every record starts with all its fields zero.
class zqTeamInfo : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    // The in-memory size, with the base part and padding included, not the number of bytes on the
    // wire. A derived record needs its own override, or it would report the size of its parent.
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTeamInfo)); }

    uint64_t m_teamID = 0;
    uint64_t m_value = 0;
    // 64 bytes with the terminator counted, so a terminated name has at most 63 characters.
    char m_teamName[ZQ_TEAM_NAME_SIZE] = {};
    uint8_t m_flags = 0;
};

class zqTeamMember : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTeamMember)); }

    uint64_t m_teamID = 0;
    uint64_t m_userID = 0;
    char m_userName[ZQ_TEAM_NAME_SIZE] = {};
    bool m_flag = false;
    uint8_t m_standing = 0;
};

class zqTeamMembership : public zqResultRecord
{
public:
    // The id is all that is taken from the buffer; a failed read is passed on as false.
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override { return buffer->read(m_teamID); }
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTeamMembership)); }
    // Leaves the buffer untouched and reports success, so the id is not written out here.
    bool serialize(zqByteBuffer&) const { return true; }

    uint64_t m_teamID = 0;
};

class zqTeamProposal : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTeamProposal)); }

    uint64_t m_teamID = 0;
    uint64_t m_userID = 0;
    char m_teamName[ZQ_TEAM_NAME_SIZE] = {};
    char m_userName[ZQ_TEAM_NAME_SIZE] = {};
    // Held inline rather than allocated, so one proposal takes more than 1 KB. An array of 50
    // needs over 50 KB, which matters when it is placed on the stack.
    uint8_t m_data[ZQ_TEAM_DATA_SIZE] = {};
    // Bytes held (never above 1024), and the size the reply announced.
    uint32_t m_dataSize = 0;
    // Kept apart from m_dataSize so that a cut blob can be recognised: an announced 1500 cannot
    // fit in the 1024 bytes held.
    uint32_t m_announcedSize = 0;
};

// Adds no fields to zqProfileInfo and inherits its reading; just the reported size is its own.
class zqTeamProfileInfo : public zqProfileInfo
{
public:
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqTeamProfileInfo)); }
};

// The manager is borrowed: there is no destructor here that releases it, so it has to outlive this
// object. Copies would share the same manager.
class zqTeams
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqTeams(zqRemoteTaskManager* manager) : m_manager(manager) {}

    void createTeam(zqReference<zqRemoteTask>& task, const char* name, zqTeamInfo* result);
    void getTeamInfo(zqReference<zqRemoteTask>& task, const char* name, zqTeamInfo* result);
    void updateTeamName(zqReference<zqRemoteTask>& task, uint64_t teamID, const char* name);
    void promoteMember(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID);
    void promoteMemberToOwner(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID);
    void demoteMember(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID);
    void kickMember(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID);
    void leaveTeam(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID);
    // data null: no Blob.
    void proposeMembership(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID, const void* data,
                           uint32_t size);
    void withdrawProposal(zqReference<zqRemoteTask>& task, uint64_t teamID, uint64_t userID);
    void rejectMembership(zqReference<zqRemoteTask>& task, uint64_t teamID);
    void acceptMembership(zqReference<zqRemoteTask>& task, uint64_t teamID);
    // maxCount is the number of elements in results, not a byte size.
    void getOutgoingProposals(zqReference<zqRemoteTask>& task, zqTeamProposal* results, uint32_t maxCount);
    void getIncomingProposals(zqReference<zqRemoteTask>& task, zqTeamProposal* results, uint32_t maxCount);
    // A single count covers both arrays, so teamIDs and results must each have at least count
    // elements.
    void getPublicProfiles(zqReference<zqRemoteTask>& task, const uint64_t* teamIDs, zqTeamProfileInfo* results,
                           uint32_t count);
    void getPrivateProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamProfileInfo* result);
    void setPublicProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, const zqTeamProfileInfo& profile);
    void setPrivateProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, const zqTeamProfileInfo& profile);
    void setPublicMemberProfile(zqReference<zqRemoteTask>& task, uint64_t teamID, const zqTeamProfileInfo& profile);
    void setPrivateMemberProfile(zqReference<zqRemoteTask>& task, uint64_t teamID,
                                 const zqTeamProfileInfo& profile);
    // Unlike getPublicProfiles, this takes one team, so the caller cannot know the number of
    // members beforehand and passes the capacity instead.
    void getPublicMemberProfiles(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamProfileInfo* results,
                                 uint32_t maxCount);
    void getPrivateMemberProfiles(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamProfileInfo* results,
                                  uint32_t maxCount);
    // Takes no user id, whereas getMembershipsUser names the user to ask about.
    void getMemberships(zqReference<zqRemoteTask>& task, zqTeamMembership* results, uint32_t maxCount);
    void getMembershipsUser(zqReference<zqRemoteTask>& task, uint64_t userID, zqTeamMembership* results,
                            uint32_t maxCount);
    void getMembers(zqReference<zqRemoteTask>& task, uint64_t teamID, zqTeamMember* results, uint32_t maxCount);
    void sendInstantMessage(zqReference<zqRemoteTask>& task, uint64_t userID, const void* data, uint32_t size);
    void setRichPresence(zqReference<zqRemoteTask>& task, uint64_t teamID, const void* data, uint32_t size);
    void sendInstantMessageToTeam(zqReference<zqRemoteTask>& task, uint64_t teamID, const void* data, uint32_t size);

private:
    void named(zqReference<zqRemoteTask>& task, uint8_t taskID, const char* name, zqTeamInfo* result);
    void pair(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t teamID, uint64_t userID);
    // The defaults serve requests that expect no records. With an array, results points to the
    // first element of a derived type. Stepping that base pointer with results[1] would land
    // inside the first record, so the distance between elements has to come from sizeOf().
    void one(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t id, zqResultRecord* results = nullptr,
             uint32_t capacity = 0);
    void profile(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t teamID, const zqTeamProfileInfo& profile);
    void data(zqReference<zqRemoteTask>& task, uint8_t taskID, uint64_t id, const void* bytes, uint32_t size,
              const char* message);
    zqRemoteTaskManager* m_manager;
};
