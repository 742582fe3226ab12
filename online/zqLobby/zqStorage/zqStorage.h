#pragma once
// Small user and publisher files kept inside the lobby (service 10), and the tags attached to
// files (service 52).
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"
#include "online/zqLobby/zqStorage/zqStorageRecords.h"

inline constexpr uint8_t ZQ_SERVICE_STORAGE = 10;
inline constexpr uint8_t ZQ_SERVICE_FILE_TAGS = 52;

class zqStorage
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqStorage(zqRemoteTaskManager* manager) : m_manager(manager) {}

    // flag: true only when exactly 1. ownerID 0 sends no owner. result may be null.
    void uploadFile(zqReference<zqRemoteTask>& task, const char* fileName, int32_t flag, const void* data,
                    uint32_t size, uint64_t ownerID, zqFileID* result);
    void removeFile(zqReference<zqRemoteTask>& task, const char* fileName, uint64_t ownerID);
    void getFile(zqReference<zqRemoteTask>& task, const char* fileName, uint64_t ownerID, zqFileData* result);
    void getFileByID(zqReference<zqRemoteTask>& task, uint64_t fileID, zqFileData* result);
    // nameFilter null: no filter is sent.
    void listFilesByOwner(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint32_t filterValue,
                          uint16_t maxResults, uint16_t offset, const char* nameFilter, zqFileInfo* results);
    void listAllPublisherFiles(zqReference<zqRemoteTask>& task, uint32_t filterValue, uint16_t maxResults,
                               uint16_t offset, const char* nameFilter, zqFileInfo* results);
    void getPublisherFile(zqReference<zqRemoteTask>& task, const char* fileName, zqFileData* result);
    void uploadFileByID(zqReference<zqRemoteTask>& task, uint64_t fileID, const void* data, uint32_t size);
    // One record, whatever the number of IDs.
    void getFilesByID(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count,
                      zqResultRecord* result);

private:
    zqRemoteTaskManager* m_manager;
};

class zqFileTagging
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqFileTagging(zqRemoteTaskManager* manager) : m_manager(manager) {}

    // Up to one record per ID.
    void getTags(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count, zqFileTags* results);
    void addTags(zqReference<zqRemoteTask>& task, uint64_t fileID, const zqTag* tags, uint32_t count);
    void removeTags(zqReference<zqRemoteTask>& task, uint64_t fileID, const zqTag* tags, uint32_t count);
    void removeAllTags(zqReference<zqRemoteTask>& task, uint64_t fileID);
    void searchByTags(zqReference<zqRemoteTask>& task, uint32_t valueA, uint32_t maxResults, const zqTag* tags,
                      uint32_t count, zqFileTags* results);

private:
    zqRemoteTaskManager* m_manager;
};
