/*
 * Sends content requests to the lobby service and runs one file transfer at a time over HTTP.
 * Plain requests hand their task straight back to the caller. A transfer first asks the lobby for
 * a URL, then pump() moves it through the HTTP step and, for uploads, a closing lobby request. The
 * caller's task spans all these steps, while m_lobbyTask holds the lobby request of the moment.
 * Nothing advances unless pump() is called repeatedly, and the caller's buffers and result records
 * must stay alive until the transfer ends.
 */
#include "online/zqLobby/zqContentStreaming/zqContentStreaming.h"

#include <cinttypes>
#include <cstring>
#include <strings.h>

#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"
#include "online/zqLobby/zqStorage/zqStorage.h"

namespace {
// Names the channel for the service calls and doubles as the log channel.
const char* const kChannel = "sim";

bool header(zqByteBuffer& b, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, ZQ_SERVICE_CONTENT, task);
}

// A null name writes nothing and still succeeds, so the request simply ends earlier. That works
// because every caller writes the name as its last field; a field added after it would be
// misplaced whenever the name is null.
bool optionalName(zqByteBuffer& b, const char* name)
{
    return !name || b.writeString(name, ZQ_CONTENT_NAME_SIZE);
}

// A URL for the log: the query (which may carry a signature) is left out.
struct LoggedURL
{
    explicit LoggedURL(const char* url)
    {
        size_t n = 0;
        // The n + 1 test keeps one byte free for the terminator; longer URLs are cut.
        while (url && url[n] && url[n] != '?' && n + 1 < sizeof text)
        {
            text[n] = url[n];
            ++n;
        }
        text[n] = 0;
    }
    char text[ZQ_CONTENT_URL_SIZE];
};

// The body a GET must bring: the file, or the part of it the range names.
uint64_t announcedBody(const zqFileMetaData& meta, uint32_t rangeStart, uint32_t rangeEnd)
{
    // rangeEnd is inclusive and 0 means up to the end of the file. For a 1000-byte file, the range
    // 200 to 499 gives end = 500 and a body of 300 bytes; 200 to 0 gives 800. The sum is made in
    // 64 bits because rangeEnd + 1 would wrap to 0 at the largest 32-bit value.
    uint64_t end = meta.m_fileSize;
    if (rangeEnd != 0 && uint64_t(rangeEnd) + 1 < end)
        end = uint64_t(rangeEnd) + 1;
    // A start at or past the end gives 0 instead of wrapping below zero.
    return end > rangeStart ? end - rangeStart : 0;
}

// Gives the caller a task that has already failed, so a refusal can be read from the task like any
// other failure.
zqReference<zqRemoteTask> failedTask(uint32_t code)
{
    zqReference<zqRemoteTask> task(new zqRemoteTask());
    task->fail(code);
    return task;
}
} // namespace

const char* zqContentStreaming::stateName(int32_t state)
{
    // Indexed by the state value, so the order here must follow the ZQ_CONTENT_ state constants,
    // and the upper bound below must grow with the list.
    static const char* const names[] = {"READY", "PRE_HTTP_OPERATION", "HTTP_OPERATION", "POST_HTTP_OPERATION",
                                        "DONE", "FAILED"};
    return state >= 0 && state <= 5 ? names[state] : "UNKNOWN";
}

// ---- plain requests ----

void zqContentStreaming::getFilesMetaData(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count,
                                          zqFileMetaData* results)
{
    // The lambda writes the request body and returns false if it cannot. results must have room
    // for count records.
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            // A null list is accepted only together with a count of 0.
            if (count && !fileIDs)
                return false;
            // The count goes first, then the IDs one by one; the loop ends at the first write that
            // fails.
            bool ok = header(b, 1) && b.write(count);
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = b.write(fileIDs[i]);
            return ok;
        },
        results, count);
}

void zqContentStreaming::listFilesByOwner(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint32_t filterValue,
                                          uint16_t maxResults, uint16_t offset, uint16_t category,
                                          const char* nameFilter, zqFileMetaData* results)
{
    // maxResults is both sent to the service and used as the capacity of results, so the array
    // must hold at least that many records.
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return header(b, 2) && b.write(ownerID) && b.write(filterValue) && b.write(maxResults) &&
                   b.write(offset) && b.write(category) && optionalName(b, nameFilter);
        },
        results, maxResults);
}

void zqContentStreaming::listAllPublisherFiles(zqReference<zqRemoteTask>& task, uint32_t filterValue,
                                               uint16_t maxResults, uint16_t offset, uint16_t category,
                                               const char* nameFilter, zqFileMetaData* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            return header(b, 3) && b.write(filterValue) && b.write(maxResults) && b.write(offset) &&
                   b.write(category) && optionalName(b, nameFilter);
        },
        results, maxResults);
}

void zqContentStreaming::listFilesByOwners(zqReference<zqRemoteTask>& task, const uint64_t* ownerIDs, uint32_t count,
                                           uint32_t filterValue, uint16_t maxResults, uint16_t offset,
                                           uint16_t category, const char* nameFilter, zqFileMetaData* results)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) {
            // Here the list of owners takes the place of the single owner ID; the fields after it
            // keep the order used by listFilesByOwner.
            return header(b, 14) && zqWriteIDArray(b, ownerIDs, count) && b.write(filterValue) &&
                   b.write(maxResults) && b.write(offset) && b.write(category) && optionalName(b, nameFilter);
        },
        results, maxResults);
}

void zqContentStreaming::getUserFileMetaDataBySlot(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint16_t slot,
                                                   uint32_t maxSize, zqFileMetaData* result)
{
    // startDownload writes the same body for task 7, so a change of layout has to be made in both
    // places. The same holds for tasks 9 and 10 below.
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, 7) && b.write(ownerID) && b.write(slot) && b.write(maxSize); },
        result, 1);
}

void zqContentStreaming::getUserFileMetaData(zqReference<zqRemoteTask>& task, uint64_t fileID, uint32_t maxSize,
                                             zqFileMetaData* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, 9) && b.write(fileID) && b.write(maxSize); }, result, 1);
}

void zqContentStreaming::getPublisherFileMetaData(zqReference<zqRemoteTask>& task, uint64_t fileID, uint32_t maxSize,
                                                  zqFileMetaData* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, 10) && b.write(fileID) && b.write(maxSize); }, result, 1);
}

void zqContentStreaming::getDeleteURL(zqReference<zqRemoteTask>& task, uint16_t slot, zqURL* result)
{
    // Just fetches the URL; deleteUserFile sends the same request and then carries out the HTTP
    // DELETE as well.
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return header(b, 8) && b.write(slot); },
        result, 1);
}

void zqContentStreaming::getQuotaUsage(zqReference<zqRemoteTask>& task, zqQuotaUsage* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) { return header(b, 11); }, result, 1);
}

void zqContentStreaming::sendFileID(zqReference<zqRemoteTask>& task, uint64_t fileID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        // Uses another service ID than header() writes, hence the direct call. No result array is
        // passed.
        return zqTaskRequestBuffer::writeTaskHeader(b, ZQ_SERVICE_CONTENT_IDS, 12) && b.write(fileID);
    });
}

void zqContentStreaming::getFilesByID(zqReference<zqRemoteTask>& task, const uint64_t* fileIDs, uint32_t count,
                                      zqResultRecord* result)
{
    // Goes through a temporary zqStorage built on the same manager; it lasts only for this
    // statement.
    zqStorage(m_manager).getFilesByID(task, fileIDs, count, result);
}

// ---- transfers ----

bool zqContentStreaming::refuseStart(zqReference<zqRemoteTask>& task)
{
    // A start while a transfer runs used to replace the caller's task (left pending for
    // ever) and mark the running one failed: it is refused and the running one left alone.
    if (m_operation == ZQ_CONTENT_NONE && m_http.isIdle())
        return false;
    // Either condition is enough to refuse: an operation that pump() has not closed yet, or an
    // HTTP worker that is not idle. The caller gets a failed task of its own, and the members of
    // the running transfer are not touched.
    ZQ_LOG_WARN(kChannel, "A transfer is running (state %s): the new one is refused", stateName(m_state));
    task = failedTask(ZQ_CONTENT_ERROR_REFUSED);
    return true;
}

void zqContentStreaming::setState(int32_t state)
{
    // Logged before the assignment, while m_state still holds the old state.
    ZQ_LOG_INFO(kChannel, "state %s -> %s", stateName(m_state), stateName(state));
    m_state = state;
}

// Called once the lobby request exists and m_lobbyTask is set, since the first pump reads that
// task's status. Setting m_operation is what makes pump() work on the transfer and refuseStart
// turn others away.
void zqContentStreaming::begin(zqReference<zqRemoteTask>& task, int32_t operation)
{
    // A new task apart from the lobby's: the lobby task ends when the URL arrives, while this one
    // stays open until succeed() or failOperation() closes it.
    m_callerTask = new zqRemoteTask();
    m_callerTask->start(0.0f);
    setState(ZQ_CONTENT_PRE_HTTP);
    m_operation = operation;
    task = m_callerTask;
}

// A code of 0 asks for the lobby task's own error code. It is looked up only when the failure came
// from a state that waits on the lobby; from the HTTP state the code is passed on as given.
void zqContentStreaming::failOperation(uint32_t code)
{
    // Kept because setState overwrites m_state, and the choice of code below depends on where the
    // failure happened.
    const int32_t from = m_state;
    setState(ZQ_CONTENT_FAILED);
    if (!m_callerTask)
        return;
    if (code == 0 && (from == ZQ_CONTENT_PRE_HTTP || from == ZQ_CONTENT_POST_HTTP) && m_lobbyTask)
        code = m_lobbyTask->getErrorCode();
    m_callerTask->fail(code);
}

// results is the number of records reported to the caller: 1 for a download, 0 for a delete, and
// for an upload what the closing request read.
void zqContentStreaming::succeed(uint32_t results)
{
    setState(ZQ_CONTENT_DONE);
    if (m_callerTask)
        m_callerTask->complete(results);
}

// Common start of all downloads. It checks the arguments, stores what pumpDownload will need and
// asks the lobby for the file's metadata, which brings the URL. The HTTP GET starts in a later
// pump.
void zqContentStreaming::startDownload(zqReference<zqRemoteTask>& task, const Download& what, void* buffer,
                                       uint32_t capacity, zqDownloadInterceptor* interceptor, zqFileMetaData* result,
                                       uint32_t rangeStart, uint32_t rangeEnd)
{
    // Cleared first, so a task left from an earlier call cannot be mistaken for this transfer's.
    task = nullptr;
    if (refuseStart(task))
        return;
    // Capacity 0 once meant a gibibyte written into the caller's buffer: only an interceptor
    // takes that size now.
    if (!interceptor && (!buffer || capacity == 0))
    {
        ZQ_LOG_ERR(kChannel, "A download needs a buffer with room, or an interceptor");
        task = failedTask(ZQ_CONTENT_ERROR_REFUSED);
        return;
    }
    // Comes after the checks, so a refused call leaves the progress figures alone.
    m_http.resetProgress();
    // With an interceptor m_buffer is null, and pumpDownload uses that to tell the two modes
    // apart. A buffer passed along with an interceptor is ignored.
    m_buffer = interceptor ? nullptr : buffer;
    m_capacity = interceptor ? ZQ_CONTENT_INTERCEPTOR_MAX_SIZE : capacity;
    m_downloadInterceptor = interceptor;
    // The metadata is needed even if the caller does not want it, because the URL and file size
    // are read from it later; m_ownResult then takes its place.
    m_downloadResult = result ? result : &m_ownResult;
    m_rangeStart = rangeStart;
    m_rangeEnd = rangeEnd;
    zqReference<zqRemoteTask> lobby;
    const uint32_t maxSize = m_capacity;
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), lobby,
        [&](zqByteBuffer& b) {
            // Task 7 finds a file by owner and slot, so the slot goes between the ID and the size.
            // The other tasks take a file ID and have no slot field.
            if (what.task == 7)
                return header(b, 7) && b.write(what.id) && b.write(what.slot) && b.write(maxSize);
            return header(b, what.task) && b.write(what.id) && b.write(maxSize);
        },
        m_downloadResult, 1);
    // Without a lobby task there is nothing to pump: the caller's task stays null and the
    // operation stays closed, so another start is possible.
    if (!lobby)
    {
        m_operation = ZQ_CONTENT_NONE;
        return;
    }
    m_lobbyTask = lobby;
    begin(task, ZQ_CONTENT_DOWNLOAD);
}

void zqContentStreaming::downloadUserFileBySlot(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint16_t slot,
                                                void* buffer, uint32_t capacity, zqFileMetaData* result,
                                                uint32_t rangeStart, uint32_t rangeEnd)
{
    // The first member is the service task number, which startDownload also uses to choose the
    // body layout.
    startDownload(task, Download{7, ownerID, slot}, buffer, capacity, nullptr, result, rangeStart, rangeEnd);
}

void zqContentStreaming::downloadUserFileBySlot(zqReference<zqRemoteTask>& task, uint64_t ownerID, uint16_t slot,
                                                zqDownloadInterceptor* interceptor, zqFileMetaData* result,
                                                uint32_t rangeStart, uint32_t rangeEnd)
{
    // Null buffer and capacity 0 are accepted here because the interceptor receives the data.
    startDownload(task, Download{7, ownerID, slot}, nullptr, 0, interceptor, result, rangeStart, rangeEnd);
}

void zqContentStreaming::downloadUserFile(zqReference<zqRemoteTask>& task, uint64_t fileID, void* buffer,
                                          uint32_t capacity, zqFileMetaData* result, uint32_t rangeStart,
                                          uint32_t rangeEnd)
{
    startDownload(task, Download{9, fileID, 0}, buffer, capacity, nullptr, result, rangeStart, rangeEnd);
}

void zqContentStreaming::downloadUserFile(zqReference<zqRemoteTask>& task, uint64_t fileID,
                                          zqDownloadInterceptor* interceptor, zqFileMetaData* result,
                                          uint32_t rangeStart, uint32_t rangeEnd)
{
    startDownload(task, Download{9, fileID, 0}, nullptr, 0, interceptor, result, rangeStart, rangeEnd);
}

void zqContentStreaming::downloadPublisherFile(zqReference<zqRemoteTask>& task, uint64_t fileID, void* buffer,
                                               uint32_t capacity, zqFileMetaData* result, uint32_t rangeStart,
                                               uint32_t rangeEnd)
{
    startDownload(task, Download{10, fileID, 0}, buffer, capacity, nullptr, result, rangeStart, rangeEnd);
}

void zqContentStreaming::downloadPublisherFile(zqReference<zqRemoteTask>& task, uint64_t fileID,
                                               zqDownloadInterceptor* interceptor, zqFileMetaData* result,
                                               uint32_t rangeStart, uint32_t rangeEnd)
{
    startDownload(task, Download{10, fileID, 0}, nullptr, 0, interceptor, result, rangeStart, rangeEnd);
}

// Common start of both upload forms. It copies the name and tags into m_upload, keeps only
// pointers to the data and thumbnail, and asks the lobby for a set of URLs to try. Data and
// thumbnail must therefore stay valid until the task ends; the thumbnail is not sent until the
// closing request.
void zqContentStreaming::startUpload(zqReference<zqRemoteTask>& task, uint16_t slot, const void* data,
                                     zqUploadInterceptor* interceptor, uint32_t size, const char* fileName,
                                     uint16_t category, const void* thumbnail, uint32_t thumbnailSize,
                                     uint32_t tagCount, const zqTag* tags, zqFileID* result)
{
    task = nullptr;
    if (refuseStart(task))
        return;
    // Null data is fine for an empty file or when an interceptor supplies the bytes. Tags and
    // thumbnail may be null when their count or size is 0.
    if ((!interceptor && !data && size > 0) || !fileName || (tagCount && !tags) || (thumbnailSize && !thumbnail))
    {
        ZQ_LOG_ERR(kChannel, "An upload without its data, name, tags or thumbnail");
        task = failedTask(ZQ_CONTENT_ERROR_REFUSED);
        return;
    }
    // m_upload.m_tags has ZQ_MAX_FILE_TAGS entries, so this check must come before the copy loop.
    if (tagCount > ZQ_MAX_FILE_TAGS)
    {
        ZQ_LOG_ERR(kChannel, "An upload of %u tags (at most %u)", tagCount, ZQ_MAX_FILE_TAGS);
        return;
    }
    m_http.resetProgress();
    // The fresh record is zero-filled, which gives the name its terminator: strncpy copies at most
    // ZQ_CONTENT_NAME_SIZE - 1 characters, and a longer name is cut.
    m_upload = zqFileMetaData();
    strncpy(m_upload.m_fileName, fileName, ZQ_CONTENT_NAME_SIZE - 1);
    m_upload.m_fileSlot = slot;
    m_upload.m_fileSize = size;
    m_upload.m_category = category;
    m_upload.m_tagCount = tagCount;
    for (uint32_t i = 0; i < tagCount; ++i)
        m_upload.m_tags[i] = tags[i];
    m_uploadData = data;
    m_uploadInterceptor = interceptor;
    m_uploadResult = result;
    m_urlIndex = 0;
    m_urlCount = 0;
    if (thumbnailSize > ZQ_CONTENT_MAX_THUMBNAIL)
    {
        ZQ_LOG_ERR("err", "zqMaxThumbDataSizeExceeded");
        return;
    }
    m_thumbnail = thumbnail;
    m_thumbnailSize = thumbnailSize;
    // The array is shared with deletes and earlier uploads, so old URLs are wiped before the reply
    // fills in new ones.
    for (zqURL& u : m_urls)
        u = zqURL();
    zqReference<zqRemoteTask> lobby;
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), lobby,
        [&](zqByteBuffer& b) {
            // Sends the copied, possibly shortened name, so that this request and the closing one
            // agree on it. Tags and thumbnail wait for the closing request.
            return header(b, 5) && b.writeString(m_upload.m_fileName, ZQ_CONTENT_NAME_SIZE) && b.write(slot) &&
                   b.write(size) && b.write(category);
        },
        m_urls, ZQ_CONTENT_MAX_URLS);
    if (!lobby)
    {
        m_operation = ZQ_CONTENT_NONE;
        return;
    }
    m_lobbyTask = lobby;
    begin(task, ZQ_CONTENT_UPLOAD);
}

void zqContentStreaming::uploadFile(zqReference<zqRemoteTask>& task, uint16_t slot, const void* data, uint32_t size,
                                    const char* fileName, uint16_t category, const void* thumbnail,
                                    uint32_t thumbnailSize, uint32_t tagCount, const zqTag* tags, zqFileID* result)
{
    startUpload(task, slot, data, nullptr, size, fileName, category, thumbnail, thumbnailSize, tagCount, tags,
                result);
}

void zqContentStreaming::uploadFile(zqReference<zqRemoteTask>& task, uint16_t slot, zqUploadInterceptor* interceptor,
                                    uint32_t size, const char* fileName, uint16_t category, const void* thumbnail,
                                    uint32_t thumbnailSize, uint32_t tagCount, const zqTag* tags, zqFileID* result)
{
    startUpload(task, slot, nullptr, interceptor, size, fileName, category, thumbnail, thumbnailSize, tagCount, tags,
                result);
}

void zqContentStreaming::deleteUserFile(zqReference<zqRemoteTask>& task, uint16_t slot)
{
    task = nullptr;
    if (refuseStart(task))
        return;
    // Uses the same m_urls array as an upload. The two cannot overlap, because refuseStart has
    // already turned this call away if an operation is open.
    for (zqURL& u : m_urls)
        u = zqURL();
    zqReference<zqRemoteTask> lobby;
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), lobby, [&](zqByteBuffer& b) { return header(b, 8) && b.write(slot); },
        &m_urls[0], 1);
    if (!lobby)
    {
        m_operation = ZQ_CONTENT_NONE;
        return;
    }
    m_lobbyTask = lobby;
    begin(task, ZQ_CONTENT_DELETE);
}

// ---- the state machine ----

void zqContentStreaming::pump()
{
    // Cancelling the caller's task has no effect on the transfer until this check sees it. The
    // operation stays open after the abort, so the switch below still runs and can wait for the
    // HTTP worker to stop.
    if (m_callerTask && m_callerTask->getStatus() == ZQ_CANCELLED && m_operation != ZQ_CONTENT_NONE)
        abortHTTPOperation();
    switch (m_operation)
    {
    case ZQ_CONTENT_UPLOAD:
        pumpUpload();
        break;
    case ZQ_CONTENT_DOWNLOAD:
        pumpDownload();
        break;
    case ZQ_CONTENT_DELETE:
        pumpDelete();
        break;
    default:
        return;
    }
    // Closing the operation here, after the step, lets the next start through. m_state keeps DONE
    // or FAILED until then.
    if (m_state == ZQ_CONTENT_DONE || m_state == ZQ_CONTENT_FAILED)
        m_operation = ZQ_CONTENT_NONE;
}

// True until the HTTP worker has stopped and been joined: its status may be final a moment
// before, and the next attempt may only start once it is idle.
bool zqContentStreaming::httpRunning()
{
    return !m_http.isIdle();
}

bool zqContentStreaming::checkURL(const char* url)
{
    if (zqGetSettings().requireHttps && strncasecmp(url, "https://", 8) != 0)
    {
        ZQ_LOG_ERR(kChannel, "Refused a content URL that is not https: %s", LoggedURL(url).text);
        return false;
    }
    return true;
}

int32_t zqContentStreaming::startPut(const char* url)
{
    ZQ_LOG_INFO(kChannel, "Starting HTTP PUT using URL %s", LoggedURL(url).text);
    // NOT_STARTED is neither of the two statuses pumpUpload accepts, so a refused URL ends the
    // upload.
    if (!checkURL(url))
        return ZQ_HTTP_NOT_STARTED;
    // Uses the size given at the start and the transaction ID of the lobby request that supplied
    // the URLs.
    return m_http.startUpload(url, m_uploadData, m_uploadInterceptor, m_upload.m_fileSize,
                              m_lobbyTask->getTransactionID());
}

// PRE_HTTP waits for the URLs and starts the first PUT, HTTP waits for it and moves to the next
// URL if it fails, and POST_HTTP waits for the lobby to confirm the stored file. Each call does at
// most one step and returns without blocking on a pending task.
void zqContentStreaming::pumpUpload()
{
    switch (m_state)
    {
    case ZQ_CONTENT_PRE_HTTP: {
        const int32_t status = m_lobbyTask->getStatus();
        if (status == ZQ_PENDING)
            return;
        if (status != ZQ_DONE)
            return failOperation(0);
        // The count bounds the retries below, so it is held to the size of m_urls.
        m_urlCount = m_lobbyTask->getNumRead();
        if (m_urlCount > ZQ_CONTENT_MAX_URLS)
            m_urlCount = ZQ_CONTENT_MAX_URLS;
        // The request can succeed and still bring no URL; m_urls[0] would then be empty.
        if (m_urlCount == 0)
            return failOperation(ZQ_CONTENT_ERROR_TRANSFER);
        if (m_overridesOn)
            rewrite(m_urls[0].m_url);
        const int32_t started = startPut(m_urls[0].m_url);
        // DONE is accepted as well as IN_PROGRESS: the HTTP state handles both, as it looks at the
        // result once the worker is idle.
        if (started == ZQ_HTTP_IN_PROGRESS || started == ZQ_HTTP_DONE)
            return setState(ZQ_CONTENT_HTTP);
        return failOperation(ZQ_CONTENT_ERROR_REFUSED);
    }
    case ZQ_CONTENT_HTTP: {
        if (httpRunning())
            return;
        if (m_http.getStatus() == ZQ_HTTP_DONE)
        {
            ZQ_LOG_INFO(kChannel, "Uploaded: \"%s\" @ %.2f Kbytes/sec", m_upload.m_fileName,
                        double(m_http.getTransferRate()) / 1000.0);
            // m_urlIndex still points at the URL whose PUT succeeded, and its ID and server file
            // name go into the confirmation.
            const zqURL& used = m_urls[m_urlIndex];
            zqReference<zqRemoteTask> lobby;
            // The closing request: it repeats name, slot, size and category, and adds the
            // thumbnail and tags. With no result record from the caller, the capacity is 0.
            zqSendServiceRequest(
                ZQ_SERVICE_CALL(m_manager, kChannel), lobby,
                [&](zqByteBuffer& b) {
                    return header(b, 6) && b.writeString(m_upload.m_fileName, ZQ_CONTENT_NAME_SIZE) &&
                           b.write(m_upload.m_fileSlot) && b.write(used.m_urlID) &&
                           b.writeString(used.m_serverFileName, ZQ_CONTENT_NAME_SIZE) &&
                           b.write(m_upload.m_fileSize) && b.write(m_upload.m_category) &&
                           b.writeBlob(m_thumbnail, m_thumbnailSize) &&
                           zqWriteTagArray(b, m_upload.m_tags, m_upload.m_tagCount);
                },
                m_uploadResult, m_uploadResult ? 1 : 0);
            if (!lobby)
                return failOperation(0);
            // Replaces the finished URL request, because POST_HTTP reads its status from
            // m_lobbyTask.
            m_lobbyTask = lobby;
            return setState(ZQ_CONTENT_POST_HTTP);
        }
        // Tries the next URL after a failed PUT. With 3 URLs the index goes 0, 1, 2, and a third
        // failure makes it 3, which ends the upload.
        ++m_urlIndex;
        if (m_urlIndex >= m_urlCount || m_urlIndex >= ZQ_CONTENT_MAX_URLS)
            return failOperation(ZQ_CONTENT_ERROR_TRANSFER);
        const int32_t started = startPut(m_urls[m_urlIndex].m_url);
        if (started != ZQ_HTTP_IN_PROGRESS && started != ZQ_HTTP_DONE)
            return failOperation(ZQ_CONTENT_ERROR_REFUSED);
        // The state stays HTTP, so the next pump waits for the new attempt.
        return;
    }
    case ZQ_CONTENT_POST_HTTP: {
        const int32_t status = m_lobbyTask->getStatus();
        if (status == ZQ_PENDING)
            return;
        // getNumRead counts only if the caller gave a record to fill; otherwise 0 is reported.
        if (status == ZQ_DONE)
            return succeed(m_uploadResult ? m_lobbyTask->getNumRead() : 0);
        return failOperation(0);
    }
    default:
        return;
    }
}

void zqContentStreaming::pumpDownload()
{
    // Refers to the caller's record or to m_ownResult, as chosen in startDownload. It is read
    // again in later pumps, so the caller must not reuse its record meanwhile.
    zqFileMetaData& meta = *m_downloadResult;
    switch (m_state)
    {
    case ZQ_CONTENT_PRE_HTTP: {
        const int32_t status = m_lobbyTask->getStatus();
        if (status == ZQ_PENDING)
            return;
        if (status != ZQ_DONE)
            return failOperation(0);
        if (m_overridesOn)
            rewrite(meta.m_url);
        // A file that cannot fit its buffer used to fail only after its whole GET.
        if (m_buffer)
        {
            // A 1000-byte file read from 200 to the end needs 800 bytes, so a capacity of 700
            // fails here before any GET. A start equal to the file size passes with a body of 0
            // bytes, while a start beyond it fails. Interceptor downloads skip this test, having
            // no buffer to overrun.
            if (m_rangeStart > meta.m_fileSize || announcedBody(meta, m_rangeStart, m_rangeEnd) > m_capacity)
            {
                ZQ_LOG_ERR(kChannel, "File of %u bytes (from %u) does not fit a buffer of %u bytes", meta.m_fileSize,
                           m_rangeStart, m_capacity);
                return failOperation(ZQ_CONTENT_ERROR_TRANSFER);
            }
        }
        ZQ_LOG_INFO(kChannel, "Got URL for HTTP GET ");
        if (!checkURL(meta.m_url))
            return failOperation(ZQ_CONTENT_ERROR_REFUSED);
        // With an interceptor the buffer is null and the capacity passed is 0.
        const int32_t started = m_http.startDownload(meta.m_url, m_buffer, m_buffer ? m_capacity : 0,
                                                     m_downloadInterceptor, m_lobbyTask->getTransactionID(),
                                                     m_rangeStart, m_rangeEnd);
        if (started == ZQ_HTTP_IN_PROGRESS || started == ZQ_HTTP_DONE)
            return setState(ZQ_CONTENT_HTTP);
        return failOperation(ZQ_CONTENT_ERROR_REFUSED);
    }
    case ZQ_CONTENT_HTTP: {
        if (httpRunning())
            return;
        const uint64_t bytes = m_http.getBytesTransferred();
        // Worked out from the same metadata and range as before the GET, so a ranged download is
        // measured against its range and not the whole file.
        const uint64_t announced = announcedBody(meta, m_rangeStart, m_rangeEnd);
        // A body cut short (the server closed, or its length could not be read) is no file.
        const bool whole = bytes == announced;
        if (m_http.getStatus() == ZQ_HTTP_DONE && !whole)
            ZQ_LOG_ERR(kChannel, "Downloaded %" PRIu64 " bytes of the %" PRIu64 " announced", bytes, announced);
        if (m_http.getStatus() == ZQ_HTTP_DONE && whole)
        {
            // The whole file (or its rest) may be 0 bytes, or the range past it.
            const uint64_t file = meta.m_fileSize > m_rangeStart ? meta.m_fileSize - m_rangeStart : 0;
            // The percentage is of the file from m_rangeStart on, not of the range: 300 bytes from
            // offset 200 of a 1000-byte file give 300 * 100 / 800 = 37.5. The test on file avoids
            // a division by zero.
            const double percent = file ? double(bytes) * 100.0 / double(file) : 100.0;
            ZQ_LOG_INFO(kChannel, "Transfered: %d KB (%.0f%%) @ %0.2f KBytes/sec", int(bytes / 1024), percent,
                        double(m_http.getTransferRate()) / 1024.0);
            ZQ_LOG_INFO(kChannel, "Downloaded file: \n%s", LoggedURL(meta.m_url).text);
            return succeed(1);
        }
        ZQ_LOG_INFO(kChannel, "Failed to download: \n%s", LoggedURL(meta.m_url).text);
        // Reached both when the HTTP status is not DONE and when the byte count differs from the
        // announced one.
        return failOperation(ZQ_CONTENT_ERROR_TRANSFER);
    }
    default:
        return;
    }
}

// Has no closing lobby request: the HTTP result alone decides the outcome.
void zqContentStreaming::pumpDelete()
{
    switch (m_state)
    {
    case ZQ_CONTENT_PRE_HTTP: {
        const int32_t status = m_lobbyTask->getStatus();
        if (status == ZQ_PENDING)
            return;
        if (status != ZQ_DONE)
            return failOperation(0);
        // Must come before checkURL, since an override can change the scheme.
        if (m_overridesOn)
            rewrite(m_urls[0].m_url);
        ZQ_LOG_INFO(kChannel, "Got URL for HTTP DELETE");
        if (!checkURL(m_urls[0].m_url))
            return failOperation(ZQ_CONTENT_ERROR_REFUSED);
        const int32_t started = m_http.startDelete(m_urls[0].m_url, m_lobbyTask->getTransactionID());
        if (started == ZQ_HTTP_IN_PROGRESS || started == ZQ_HTTP_DONE)
            return setState(ZQ_CONTENT_HTTP);
        return failOperation(ZQ_CONTENT_ERROR_REFUSED);
    }
    case ZQ_CONTENT_HTTP:
        if (httpRunning())
            return;
        // Reports 0 records, as a delete returns none to the caller.
        if (m_http.getStatus() == ZQ_HTTP_DONE)
            return succeed(0);
        return failOperation(ZQ_CONTENT_ERROR_TRANSFER);
    default:
        return;
    }
}

void zqContentStreaming::abortHTTPOperation()
{
    if (!m_callerTask)
        return;
    // An HTTP transfer is stopped only in this state; in the others the wait is on the lobby, and
    // cancelling its task below is what ends it.
    if (m_state == ZQ_CONTENT_HTTP)
    {
        ZQ_LOG_WARN(kChannel, "Aborting HTTP operation");
        m_http.abortOperation();
    }
    else
        ZQ_LOG_WARN(kChannel, "Aborting HTTP operation while in state %s", stateName(m_state));
    // Leaves m_operation and m_state as they are; closing the operation is left to pump().
    m_callerTask->cancel();
    if (m_lobbyTask)
        m_lobbyTask->cancel();
}

void zqContentStreaming::getProgress(uint64_t* bytes, float* rate)
{
    // Either pointer may be null if the caller wants just one figure.
    if (bytes)
        *bytes = m_http.getBytesTransferred();
    if (rate)
        *rate = m_http.getTransferRate();
}

void zqContentStreaming::setURLOverrides(const zqURL* records, uint32_t count)
{
    // A null list counts as an empty one. Overrides are still switched on then, but rewrite()
    // finds no pair and leaves URLs unchanged.
    if (count && !records)
        count = 0;
    m_overrideCount = count < ZQ_CONTENT_MAX_OVERRIDES ? count : ZQ_CONTENT_MAX_OVERRIDES;
    for (uint32_t i = 0; i < m_overrideCount; ++i)
    {
        // Copies the text, so the records may be released after the call. strncpy adds no
        // terminator to a text that fills the limit, so the last byte is set by hand.
        strncpy(m_overrides[i], records[i].m_url, ZQ_CONTENT_URL_SIZE - 1);
        m_overrides[i][ZQ_CONTENT_URL_SIZE - 1] = 0;
    }
    m_overridesOn = true;
}

// The part before the first "/" is replaced by the record after the first that matches it;
// the last record in use has none after it and is not compared.
void zqContentStreaming::rewrite(char* url)
{
    const char* slash = strchr(url, '/');
    if (!slash)
        return;
    const size_t head = size_t(slash - url);
    // Written as i + 1 < count because count - 1 would wrap when there are no overrides.
    for (uint32_t i = 0; i + 1 < m_overrideCount; ++i)
    {
        // The equal length makes this a match of the whole part, not of a prefix.
        if (strlen(m_overrides[i]) != head || strncmp(m_overrides[i], url, head) != 0)
            continue;
        char out[ZQ_CONTENT_URL_SIZE];
        const size_t replacement = strlen(m_overrides[i + 1]);
        const size_t rest = strlen(slash);
        // The >= keeps room for the terminator; a result that does not fit leaves the URL
        // unchanged.
        if (replacement + rest >= sizeof out)
        {
            ZQ_LOG_WARN(kChannel, "URL override would pass %u bytes; left as it is", ZQ_CONTENT_URL_SIZE);
            return;
        }
        memcpy(out, m_overrides[i + 1], replacement);
        // rest + 1 takes the terminator along.
        memcpy(out + replacement, slash, rest + 1);
        // url must have room for ZQ_CONTENT_URL_SIZE bytes, as the m_url fields passed in do. The
        // result is built in out first because replacement and remainder may overlap if written in
        // place.
        memcpy(url, out, replacement + rest + 1);
        // Stops at the first match, so a replaced part is not looked up again.
        return;
    }
}
