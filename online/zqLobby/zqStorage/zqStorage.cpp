#include "online/zqLobby/zqStorage/zqStorage.h"

#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"

namespace {
const char* const kChannel = "storage";

bool header(zqByteBuffer& b, uint8_t service, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, service, task);
}

// A file name goes out cut to 127 characters.
bool name(zqByteBuffer& b, const char* text)
{
    return text && b.writeString(text, ZQ_STORAGE_NAME_SIZE);
}
} // namespace

void zqStorage::uploadFile(zqReference<zqRemoteTask>& task, const char* fileName, int32_t flag, const void* data,
                           uint32_t size, uint64_t ownerID, zqFileID* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return header(b, ZQ_SERVICE_STORAGE, 1) && name(b, fileName) && b.write(flag == 1) &&
                   b.writeBlob(data, size) && (ownerID == 0 || b.write(ownerID));
        },
        result, result ? 1 : 0);
}

void zqStorage::removeFile(zqReference<zqRemoteTask>& task, const char* fileName, uint64_t ownerID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_STORAGE, 2) && name(b, fileName) && (ownerID == 0 || b.write(ownerID));
    });
}

void zqStorage::getFile(zqReference<zqRemoteTask>& task, const char* fileName, uint64_t ownerID, zqFileData* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_STORAGE, 3) && name(b, fileName) && b.write(ownerID); },
        result, 1);
}

void zqStorage::getFileByID(zqReference<zqRemoteTask>& task, uint64_t fileID, zqFileData* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_STORAGE, 4) && b.write(fileID); }, result, 1);
}

void zqStorage::listFilesByOwner(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint32_t filterValue,
                                 uint16_t maxResults, uint16_t offset, const char* nameFilter, zqFileInfo* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return header(b, ZQ_SERVICE_STORAGE, 5) && b.write(ownerID) && b.write(filterValue) &&
                   b.write(maxResults) && b.write(offset) && (!nameFilter || name(b, nameFilter));
        },
        results, maxResults);
}

void zqStorage::listAllPublisherFiles(zqReference<zqRemoteTask>& task, uint32_t filterValue, uint16_t maxResults,
                                      uint16_t offset, const char* nameFilter, zqFileInfo* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return header(b, ZQ_SERVICE_STORAGE, 6) && b.write(filterValue) && b.write(maxResults) &&
                   b.write(offset) && (!nameFilter || name(b, nameFilter));
        },
        results, maxResults);
}

void zqStorage::getPublisherFile(zqReference<zqRemoteTask>& task, const char* fileName, zqFileData* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_STORAGE, 7) && name(b, fileName); }, result, 1);
}

void zqStorage::uploadFileByID(zqReference<zqRemoteTask>& task, uint64_t fileID, const void* data, uint32_t size)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_STORAGE, 8) && b.write(fileID) && b.writeBlob(data, size);
    });
}

void zqStorage::getFilesByID(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count,
                             zqResultRecord* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_STORAGE, 9) && zqWriteIDArray(b, fileIDs, count); },
        result, 1);
}

void zqFileTagging::getTags(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count,
                            zqFileTags* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, nullptr), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_FILE_TAGS, 1) && zqWriteIDArray(b, fileIDs, count); },
        results, count);
}

void zqFileTagging::addTags(zqReference<zqRemoteTask>& task, uint64_t fileID, const zqTag* tags, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, nullptr), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FILE_TAGS, 2) && b.write(fileID) && zqWriteTagArray(b, tags, count);
    });
}

void zqFileTagging::removeTags(zqReference<zqRemoteTask>& task, uint64_t fileID, const zqTag* tags, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, nullptr), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FILE_TAGS, 3) && b.write(fileID) && zqWriteTagArray(b, tags, count);
    });
}

void zqFileTagging::removeAllTags(zqReference<zqRemoteTask>& task, uint64_t fileID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, nullptr), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FILE_TAGS, 4) && b.write(fileID);
    });
}

void zqFileTagging::searchByTags(zqReference<zqRemoteTask>& task, uint32_t valueA, uint32_t maxResults,
                                 const zqTag* tags, uint32_t count, zqFileTags* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, nullptr), task,
        [&](zqByteBuffer& b) {
            return header(b, ZQ_SERVICE_FILE_TAGS, 5) && b.write(valueA) && b.write(maxResults) &&
                   zqWriteTagArray(b, tags, count);
        },
        results, maxResults);
}
