#pragma once
// The profiles service (lobby service 8): public and private profile records.
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_PROFILES = 8;

// A title derives its profile from this record and adds its fields after the entity ID.
class zqProfileInfo : public zqResultRecord
{
public:
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqProfileInfo)); }
    virtual bool serialize(zqByteBuffer&) const { return true; }
    uint64_t getEntityID() const { return m_entityID; }

    uint64_t m_entityID = 0;
};

class zqProfiles
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqProfiles(zqRemoteTaskManager* manager) : m_manager(manager) {}

    void getPublicInfos(zqReference<zqRemoteTask>& task, const uint64_t* userIDs, zqProfileInfo* results,
                        uint32_t count);
    void getPrivateInfo(zqReference<zqRemoteTask>& task, zqProfileInfo* result);
    // The profile is sized by a counting pass of its serialize; nothing is sent when it fails.
    void setPublicInfo(zqReference<zqRemoteTask>& task, const zqProfileInfo& profile);
    void setPrivateInfo(zqReference<zqRemoteTask>& task, const zqProfileInfo& profile);
    void deleteProfile(zqReference<zqRemoteTask>& task);

private:
    void setInfo(zqReference<zqRemoteTask>& task, const zqProfileInfo& profile, uint8_t taskID);
    void launch(zqReference<zqRemoteTask>& task, zqByteBuffer& request, zqProfileInfo* results, uint32_t capacity);

    zqRemoteTaskManager* m_manager;
};
