/*
 * Holds the client side of content transfers, with room for one at a time: the operation, its
 * state, the URLs, the buffers and both tasks are single members, not records per transfer. The
 * public upload and download overloads differ in whether the bytes pass through a buffer or an
 * interceptor, and the private startUpload and startDownload accept both kinds. From there pump
 * moves the state forward, between the lobby task and the HTTP wrapper, until the caller's task
 * can be completed. Buffers, interceptors and result records are held through raw pointers, so
 * they have to outlive the transfer.
 */
#pragma once
// User and publisher files on the content servers. Listings and metadata are plain lobby
// tasks (services 50 and 53); a transfer is a lobby step that hands out the URL, the HTTP
// transfer with that step's transaction ID, and for uploads a second lobby step that records
// the file. The caller drives a transfer by calling pump once per frame and polls the one
// task it was given, which this service completes itself.
#include <cstdint>

#include "online/zqLobby/zqContentStreaming/zqContentRecords.h"
#include "online/zqLobby/zqHTTPWrapper/zqHTTPWrapper.h"
#include "online/zqLobby/zqLobbyConnection.h"
#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_CONTENT = 50;
inline constexpr uint8_t ZQ_SERVICE_CONTENT_IDS = 53;
// The limit is inclusive: 8192 bytes are accepted, 8193 are not.
inline constexpr uint32_t ZQ_CONTENT_MAX_THUMBNAIL = 8192;
// Length of m_urls, so m_urlCount may reach 5 while an index into the array must stay at 4 or
// below.
inline constexpr uint32_t ZQ_CONTENT_MAX_URLS = 5;
// Length of m_overrides. The count given to setURLOverrides is a plain 32-bit number, so only 10
// of the records can be kept at once.
inline constexpr uint32_t ZQ_CONTENT_MAX_OVERRIDES = 10;
// The maximum size an interceptor's download announces.
inline constexpr uint32_t ZQ_CONTENT_INTERCEPTOR_MAX_SIZE = 1073741824u;
// Error codes of the caller task: the HTTP transfer failed; it was refused at its start.
inline constexpr uint32_t ZQ_CONTENT_ERROR_TRANSFER = 2020;
// Kept apart from 2020 so that a caller can tell a start that never ran from a transfer that began
// and then broke off.
inline constexpr uint32_t ZQ_CONTENT_ERROR_REFUSED = 2021;

// Zero stands for no operation and is the initial value of m_operation.
enum zqContentOperation : int32_t
{
    ZQ_CONTENT_NONE = 0,
    ZQ_CONTENT_UPLOAD = 101,
    ZQ_CONTENT_DOWNLOAD = 102,
    ZQ_CONTENT_DELETE = 103,
};

// The order follows a transfer: PRE_HTTP is the lobby step that yields the URL, HTTP the transfer
// itself, and POST_HTTP the second lobby step that an upload needs to record its file. DONE and
// FAILED are the two ways to end.
enum zqContentState : int32_t
{
    ZQ_CONTENT_READY = 0,
    ZQ_CONTENT_PRE_HTTP = 1,
    ZQ_CONTENT_HTTP = 2,
    ZQ_CONTENT_POST_HTTP = 3,
    ZQ_CONTENT_DONE = 4,
    ZQ_CONTENT_FAILED = 5,
};

class zqContentStreaming : public zqLobbyLinkListener
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqContentStreaming(zqRemoteTaskManager* manager) : m_manager(manager) {}
    ~zqContentStreaming() override = default;
    // A copy would share the caller's task, buffers and interceptors with the original, and two
    // objects would then drive and complete the same transfer.
    zqContentStreaming(const zqContentStreaming&) = delete;
    zqContentStreaming& operator=(const zqContentStreaming&) = delete;

    // Plain requests. nameFilter null: none is sent.
    void getFilesMetaData(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count,
                          zqFileMetaData* results);
    // The results array comes without a length of its own, so it needs room for maxResults
    // records.
    void listFilesByOwner(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint32_t filterValue,
                          uint16_t maxResults, uint16_t offset, uint16_t category, const char* nameFilter,
                          zqFileMetaData* results);
    void listAllPublisherFiles(zqReference<zqRemoteTask>& task, uint32_t filterValue, uint16_t maxResults,
                               uint16_t offset, uint16_t category, const char* nameFilter, zqFileMetaData* results);
    void listFilesByOwners(zqReference<zqRemoteTask>& task, const uint64_t* ownerIDs, uint32_t count,
                           uint32_t filterValue, uint16_t maxResults, uint16_t offset, uint16_t category,
                           const char* nameFilter, zqFileMetaData* results);
    void getUserFileMetaDataBySlot(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint16_t slot,
                                   uint32_t maxSize, zqFileMetaData* result);
    void getUserFileMetaData(zqReference<zqRemoteTask>& task, uint64_t fileID, uint32_t maxSize,
                             zqFileMetaData* result);
    void getPublisherFileMetaData(zqReference<zqRemoteTask>& task, uint64_t fileID, uint32_t maxSize,
                                  zqFileMetaData* result);
    void getDeleteURL(zqReference<zqRemoteTask>& task, uint16_t slot, zqURL* result);
    void getQuotaUsage(zqReference<zqRemoteTask>& task, zqQuotaUsage* result);
    void sendFileID(zqReference<zqRemoteTask>& task, uint64_t fileID);
    void getFilesByID(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count,
                      zqResultRecord* result);

    // Transfers. A start while a transfer runs gets a failed task (2021) and leaves the
    // running one alone; so do a buffer of capacity 0 and a missing buffer or data. A
    // thumbnail above 8192 bytes or more than 20 tags give a null task.
    void uploadFile(zqReference<zqRemoteTask>& task, uint16_t slot, const void* data, uint32_t size,
                    const char* fileName, uint16_t category, const void* thumbnail, uint32_t thumbnailSize,
                    uint32_t tagCount, const zqTag* tags, zqFileID* result);
    // The size is passed here too, because an interceptor, unlike a data block, says nothing in
    // this call about how much it will supply. Check the task for null before reading its status:
    // an oversized thumbnail or too many tags leave no task to ask.
    void uploadFile(zqReference<zqRemoteTask>& task, uint16_t slot, zqUploadInterceptor* interceptor, uint32_t size,
                    const char* fileName, uint16_t category, const void* thumbnail, uint32_t thumbnailSize,
                    uint32_t tagCount, const zqTag* tags, zqFileID* result);
    void downloadUserFileBySlot(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint16_t slot, void* buffer,
                                uint32_t capacity, zqFileMetaData* result, uint32_t rangeStart = 0,
                                uint32_t rangeEnd = 0);
    // No capacity is passed with an interceptor, so ZQ_CONTENT_INTERCEPTOR_MAX_SIZE, 1024 * 1024 *
    // 1024 bytes or 1 GiB, takes its place as the announced maximum.
    void downloadUserFileBySlot(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint16_t slot,
                                zqDownloadInterceptor* interceptor, zqFileMetaData* result, uint32_t rangeStart = 0,
                                uint32_t rangeEnd = 0);
    void downloadUserFile(zqReference<zqRemoteTask>& task, uint64_t fileID, void* buffer, uint32_t capacity,
                          zqFileMetaData* result, uint32_t rangeStart = 0, uint32_t rangeEnd = 0);
    void downloadUserFile(zqReference<zqRemoteTask>& task, uint64_t fileID, zqDownloadInterceptor* interceptor,
                          zqFileMetaData* result, uint32_t rangeStart = 0, uint32_t rangeEnd = 0);
    void downloadPublisherFile(zqReference<zqRemoteTask>& task, uint64_t fileID, void* buffer, uint32_t capacity,
                               zqFileMetaData* result, uint32_t rangeStart = 0, uint32_t rangeEnd = 0);
    void downloadPublisherFile(zqReference<zqRemoteTask>& task, uint64_t fileID, zqDownloadInterceptor* interceptor,
                               zqFileMetaData* result, uint32_t rangeStart = 0, uint32_t rangeEnd = 0);
    void deleteUserFile(zqReference<zqRemoteTask>& task, uint16_t slot);

    // Without further calls a finished HTTP transfer goes unnoticed and the caller's task stays
    // pending.
    void pump();
    void abortHTTPOperation();
    void getProgress(uint64_t* bytes, float* rate);
    // No transfer's worker runs (one that finished is joined): a download's sink may go.
    bool isHTTPIdle() { return m_http.isIdle(); }
    int32_t getHTTPResponseCode() const { return m_http.getHTTPResponseCode(); }
    void setVerbose(bool verbose) { m_http.setVerbose(verbose); }
    void setShowProgress(bool show) { m_http.setShowProgress(show); }
    void setURLOverrides(const zqURL* records, uint32_t count);

    int32_t getOperation() const { return m_operation; }
    int32_t getState() const { return m_state; }
    // Takes a plain int32_t, as m_state is stored, so values outside the enum can reach it.
    static const char* stateName(int32_t state);

private:
    // One shape for the three kinds of download: by slot needs an owner ID and a slot, by file
    // needs a file ID alone. This lets startDownload serve all of them.
    struct Download
    {
        uint8_t task;
        uint64_t id;
        uint16_t slot;
    };
    bool refuseStart(zqReference<zqRemoteTask>& task);
    void startDownload(zqReference<zqRemoteTask>& task, const Download& what, void* buffer, uint32_t capacity,
                       zqDownloadInterceptor* interceptor, zqFileMetaData* result, uint32_t rangeStart,
                       uint32_t rangeEnd);
    // Gets both the data pointer and the interceptor; each public overload has only one of them to
    // give.
    void startUpload(zqReference<zqRemoteTask>& task, uint16_t slot, const void* data,
                     zqUploadInterceptor* interceptor, uint32_t size, const char* fileName, uint16_t category,
                     const void* thumbnail, uint32_t thumbnailSize, uint32_t tagCount, const zqTag* tags,
                     zqFileID* result);
    void begin(zqReference<zqRemoteTask>& task, int32_t operation);
    void setState(int32_t state);
    void failOperation(uint32_t code);
    void succeed(uint32_t results);
    // There is one step function for each operation other than ZQ_CONTENT_NONE.
    void pumpUpload();
    void pumpDownload();
    void pumpDelete();
    bool httpRunning();
    bool checkURL(const char* url);
    int32_t startPut(const char* url);
    // Works in place and is told no buffer size, so the array behind url must have room for the
    // rewritten text.
    void rewrite(char* url);

    zqRemoteTaskManager* m_manager;
    int32_t m_operation = ZQ_CONTENT_NONE;
    int32_t m_state = ZQ_CONTENT_READY;
    zqUploadInterceptor* m_uploadInterceptor = nullptr;
    zqFileMetaData m_upload;
    // Not owned: the destructor is defaulted and frees none of these raw pointers.
    const void* m_uploadData = nullptr;
    zqFileID* m_uploadResult = nullptr;
    zqURL m_urls[ZQ_CONTENT_MAX_URLS];
    uint32_t m_urlCount = 0;
    const void* m_thumbnail = nullptr;
    uint32_t m_thumbnailSize = 0;
    uint16_t m_urlIndex = 0;
    zqDownloadInterceptor* m_downloadInterceptor = nullptr;
    zqFileMetaData* m_downloadResult = nullptr;
    zqFileMetaData m_ownResult;
    void* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_rangeStart = 0;
    uint32_t m_rangeEnd = 0;
    // The task handed to the caller. It spans the whole transfer, so the end of a single lobby
    // step must not be taken for its end.
    zqReference<zqRemoteTask> m_callerTask;
    // The task of the current lobby step, internal to the service. An upload goes through two such
    // steps under one caller task.
    zqReference<zqRemoteTask> m_lobbyTask;
    // Declared after the URLs and the tasks, so it is destroyed before them. Keep that order,
    // since the wrapper may have a worker running.
    zqHTTPWrapper m_http;
    char m_overrides[ZQ_CONTENT_MAX_OVERRIDES][ZQ_CONTENT_URL_SIZE] = {};
    uint32_t m_overrideCount = 0;
    bool m_overridesOn = false;
};
