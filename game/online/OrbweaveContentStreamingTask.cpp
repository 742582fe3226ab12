/*
 * Runs one download, listing or upload on the lobby's content-streaming service. A setter stores
 * checked arguments and the kind, start() picks the service call from that kind, and update()
 * pumps the service, publishes progress and finishes a downloaded file before the base class
 * handles the end. The service's worker writes into an interceptor this object owns, so _sinkInUse
 * tracks whether that may still be happening, and the interceptor is freed only once it is not. A
 * setter must therefore have succeeded before start(), which returns 0 while no kind is set.
 */
#include "game/online/OrbweaveContentStreamingTask.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "game/core/ContentPacks.h"
#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/online/OrbweaveManager.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace Vyx::Game {

namespace {

constexpr const char* kUnspecified = "unspecified file";

// 1 to size - 1 characters: the text fits its field.
bool fits(const char* text, size_t size)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    // One place is kept for the terminating zero: a 128-byte field takes at most 127 characters.
    return length > 0 && length < size;
}

template <size_t N>
void copyText(char (&field)[N], const char* text)
{
    // N is deduced from the field itself, so the bound cannot differ from its real size. The
    // result is terminated, and a longer text would be cut to N - 1 characters.
    std::snprintf(field, N, "%s", text);
}

bool validSlot(int32_t slot) { return slot >= 0 && slot < OrbweaveContentStreamingTask::kSlotCount; }

const char* taskName(int32_t kind)
{
    static const char* const names[] = {"DownloadPublisherFileTask", "DownloadUserFileTask",
                                        "DownloadUserFileBySlotTask", "ListAllPublisherFilesTask",
                                        "ListFilesByOwnerTask",      "UploadUserFileTask"};
    const int32_t first = OrbweaveContentStreamingTask::KIND_DOWNLOAD_PUBLISHER_FILE;
    // The names follow the order of Kind, which starts at 2: kind 4 gives names[2],
    // "DownloadUserFileBySlotTask". Kind 0, 1 or anything above 7 gives null. A new kind needs its
    // name at the matching place.
    return kind >= first && kind <= OrbweaveContentStreamingTask::KIND_UPLOAD_USER_FILE ? names[kind - first]
                                                                                        : nullptr;
}

// An aborted transfer's worker winds down within a poll of its loop; the interceptor it
// writes to must outlive it.
constexpr int kWorkerWaitMs = 5000;

} // namespace

OrbweaveContentStreamingTask::OrbweaveContentStreamingTask()
{
    // These three arrays have no initialiser in the class, so they get readable text here. Whether
    // a filter was given is told by mHasNameFilter, not by the text.
    copyText(mUploadName, kUnspecified);
    copyText(mNameFilter, kUnspecified);
    copyText(mDestination, kUnspecified);
}

OrbweaveContentStreamingTask::~OrbweaveContentStreamingTask() { releaseInterceptor(); }

bool OrbweaveContentStreamingTask::isTransfer() const { return isDownload() || mKind == KIND_UPLOAD_USER_FILE; }

bool OrbweaveContentStreamingTask::isDownload() const
{
    return mKind >= KIND_DOWNLOAD_PUBLISHER_FILE && mKind <= KIND_DOWNLOAD_USER_FILE_BY_SLOT;
}

bool OrbweaveContentStreamingTask::setDownloadPublisherFile(uint64_t fileID, const char* destination,
                                                            const char* baseDirectory, bool moveToDocuments)
{
    // As in the other setters, the checks come before the first write, so a refused call leaves
    // the earlier arguments and kind as they were.
    if (!fits(destination, kNameSize))
        return false;
    mFileID = fileID;
    copyText(mDestination, destination);
    copyText(mBaseDirectory, baseDirectory ? baseDirectory : "");
    mMoveToDocuments = moveToDocuments;
    mKind = KIND_DOWNLOAD_PUBLISHER_FILE;
    return true;
}

int OrbweaveContentStreamingTask::digestFromTags(const zqFileMetaData& listed, uint8_t digest[32])
{
    int seen[8] = {};
    int any = 0;
    // The count is part of the listing's data, so it is capped at the capacity of the tag array
    // before it bounds the loop.
    const uint32_t count = listed.m_tagCount < ZQ_MAX_FILE_TAGS ? listed.m_tagCount : ZQ_MAX_FILE_TAGS;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = listed.m_tags[i].m_key;
        if (key < kDigestTagKey || key > kDigestTagKey + 7)
            continue;
        const uint32_t word = key - kDigestTagKey, value = listed.m_tags[i].m_value;
        ++seen[word];
        ++any;
        // Shifts make the byte order independent of the host: key 0x53484102 is word 2, and its
        // value 0x11223344 fills digest[8] to digest[11] with 0x11, 0x22, 0x33, 0x44.
        for (int b = 0; b < 4; ++b)
            digest[word * 4 + b] = uint8_t(value >> (24 - 8 * b));
    }
    if (!any)
        return 0;
    // Counting per word and not in total matters: eight tags with word 3 twice and word 5 absent
    // would pass a total of 8. On -1 the digest may be partly written, so the caller must go by
    // the result.
    for (int n : seen)
        if (n != 1)
            return -1;
    return 1;
}

void OrbweaveContentStreamingTask::setPackCheck(const zqFileMetaData& listed, int32_t packNumber)
{
    DownloadedPack expected;
    expected.listedSize = listed.m_fileSize;
    expected.packNumber = packNumber;
    const int tags = digestFromTags(listed, expected.listedDigest);
    expected.hasListedDigest = tags == 1;
    const std::string name = listed.m_fileName;
    // The check runs later, when the interceptor has its file, so everything it needs is captured
    // by value and does not depend on the listing still existing.
    _packCheck = [expected, tags, name](const std::string& part, uint64_t bytes, const uint8_t* digest) {
        if (tags < 0)
            return std::string("digest: the listing's SHA-256 tags are incomplete");
        // Having no digest tags differs from having some of them: this case only logs and goes on,
        // with hasListedDigest false, while an incomplete set has already returned its error
        // above.
        if (tags == 0)
            VQ_ERROR("online", "%s: the listing carries no SHA-256; the download is unverified", name.c_str());
        // The captured record is const inside the lambda. Filling a copy keeps the expected values
        // unchanged if the check runs again.
        DownloadedPack arrived = expected;
        arrived.path = part;
        arrived.bytes = bytes;
        std::memcpy(arrived.digest, digest, sizeof arrived.digest);
        return checkDownloadedPack(arrived);
    };
}

bool OrbweaveContentStreamingTask::setDownloadUserFile(uint64_t fileID, const char* destination)
{
    if (!fits(destination, kNameSize))
        return false;
    mFileID = fileID;
    copyText(mDestination, destination);
    mKind = KIND_DOWNLOAD_USER_FILE;
    return true;
}

bool OrbweaveContentStreamingTask::setDownloadUserFileBySlot(const char* ownerName, int32_t slot,
                                                             const char* destination)
{
    if (!fits(ownerName, kOwnerSize) || !validSlot(slot) || !fits(destination, kNameSize))
        return false;
    copyText(mOwnerName, ownerName);
    mSlot = slot;
    copyText(mDestination, destination);
    mKind = KIND_DOWNLOAD_USER_FILE_BY_SLOT;
    return true;
}

bool OrbweaveContentStreamingTask::setListAllPublisherFiles(int32_t category, uint32_t timeValue,
                                                            const char* nameFilter)
{
    // Null means no filter and is accepted; an empty string is refused.
    if (nameFilter && !fits(nameFilter, kNameSize))
        return false;
    // Cut to the 16 bits the service call takes, so a category of -1 is kept as 65535.
    mListCategory = int32_t(uint16_t(category));
    mListTime = timeValue;
    mHasNameFilter = nameFilter != nullptr;
    if (nameFilter)
        copyText(mNameFilter, nameFilter);
    mKind = KIND_LIST_ALL_PUBLISHER_FILES;
    return true;
}

bool OrbweaveContentStreamingTask::setListFilesByOwner(const char* ownerName, uint32_t timeValue)
{
    if (!fits(ownerName, kOwnerSize))
        return false;
    copyText(mOwnerName, ownerName);
    mListTime = timeValue;
    mKind = KIND_LIST_FILES_BY_OWNER;
    return true;
}

bool OrbweaveContentStreamingTask::setUploadUserFile(const char* localPath, const char* uploadName, int32_t slot)
{
    if (!fits(localPath, kNameSize) || !fits(uploadName, kNameSize) || !validSlot(slot))
        return false;
    // The same folders as the downloads' destinations.
    const std::string path = OrbweaveDownloadInterceptor::resolveDestination(localPath, false);
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size must also fit the 32-bit mUploadSize. The data goes into the member only after this
    // test, so a failed read keeps any earlier upload intact.
    if (in.bad() || data.empty() || data.size() > UINT32_MAX)
        return false;
    // start() passes a bare pointer into this vector to the service, so it must not be changed
    // while the upload runs.
    _uploadData = std::move(data);
    mUploadSize = uint32_t(_uploadData.size());
    copyText(mUploadName, uploadName);
    mSlot = slot;
    mKind = KIND_UPLOAD_USER_FILE;
    return true;
}

zqContentStreaming* OrbweaveContentStreamingTask::service()
{
    zqLobbyService* lobby = getOrbweaveLobbyService();
    // Looked up at each use and not kept, so a lobby that has gone shows up as null.
    return lobby ? lobby->getContentStreaming() : nullptr;
}

int OrbweaveContentStreamingTask::start()
{
    const char* name = taskName(mKind);
    if (!name)
        return 0;
    setName(name);
    zqContentStreaming* content = service();
    if (!content)
        return 0;
    zqReference<zqRemoteTask> task;
    if (isDownload())
    {
        // On a repeated start the previous transfer's worker may still hold the old interceptor,
        // so that one is released before a new one takes its place.
        releaseInterceptor();
        _interceptor = std::make_unique<OrbweaveDownloadInterceptor>(
            mDestination, mKind == KIND_DOWNLOAD_PUBLISHER_FILE ? mBaseDirectory : nullptr,
            mKind == KIND_DOWNLOAD_PUBLISHER_FILE && mMoveToDocuments);
        // Only publisher downloads are checked as packs; a check set on a task of another kind is
        // ignored.
        if (mKind == KIND_DOWNLOAD_PUBLISHER_FILE && _packCheck)
            _interceptor->setCheck(_packCheck);
        // A file that did not open takes no download: Started, then Failed.
        if (!_interceptor->isOpen())
            return keepRemoteTask(task);
    }
    switch (mKind)
    {
    case KIND_DOWNLOAD_PUBLISHER_FILE:
        content->downloadPublisherFile(task, mFileID, _interceptor.get(), &mTransfer);
        break;
    case KIND_DOWNLOAD_USER_FILE:
        content->downloadUserFile(task, mFileID, _interceptor.get(), &mTransfer);
        break;
    case KIND_DOWNLOAD_USER_FILE_BY_SLOT:
        content->downloadUserFileBySlot(task, zqAuthUtility::getUserID(mOwnerName), uint16_t(mSlot),
                                        _interceptor.get(), &mTransfer);
        break;
    case KIND_LIST_ALL_PUBLISHER_FILES:
        // The limit passed must not exceed the length of mResults, which the service fills;
        // kMaxResults sizes both.
        content->listAllPublisherFiles(task, mListTime, uint16_t(kMaxResults), 0, uint16_t(mListCategory),
                                       mHasNameFilter ? mNameFilter : nullptr, mResults);
        break;
    case KIND_LIST_FILES_BY_OWNER:
        content->listFilesByOwner(task, zqAuthUtility::getUserID(mOwnerName), mListTime, uint16_t(kMaxResults), 0, 0,
                                  nullptr, mResults);
        break;
    // Only the upload gets here: a kind without a name has already returned at the top.
    default:
        content->uploadFile(task, uint16_t(mSlot), _uploadData.data(), mUploadSize, mUploadName, 0, nullptr, 0, 0,
                            nullptr, &mUploadedFileID);
        break;
    }
    // Only downloads give the service an interceptor to write into. From here on it may be freed
    // only after the transfer has ended or the worker has been seen to stop.
    _sinkInUse = isDownload();
    return keepRemoteTask(task);
}

void OrbweaveContentStreamingTask::update()
{
    zqContentStreaming* content = mKind != KIND_NONE ? service() : nullptr;
    if (content)
    {
        // Pumped before the remote task's status is read below, so an end reached in this pump is
        // handled in the same update.
        content->pump();
        if (isTransfer())
        {
            uint64_t bytes = 0;
            content->getProgress(&bytes, nullptr);
            mBytesTransferred = uint32_t(bytes);
            if (mProgressSink)
                mProgressSink->store(uint32_t(bytes));
        }
    }
    // A transfer that ended well is only Done once its file is complete and in place.
    if (!mDone && _interceptor && mRemoteTask && mRemoteTask->getStatus() == ZQ_DONE &&
        !_interceptor->finish(mTransfer.m_fileSize))
    {
        // The service reported success but the file was not accepted. The task ends as failed, and
        // the return keeps the base class's update from handling that successful status.
        mError = int32_t(ZQ_CONTENT_ERROR_TRANSFER);
        mResultCount = 0;
        finishFailed();
        return;
    }
    OrbweaveRemoteTask::update();
}

void OrbweaveContentStreamingTask::handleDone()
{
    _sinkInUse = false;
    if (_interceptor)
        _interceptor->finish(mTransfer.m_fileSize);
    // The kind is shifted by 5: a publisher download (2) goes out as 7, an upload (7) as 12. The
    // message carries a bare pointer to this task, so it is usable only while the task lives.
    const ObjectMessage message(OrbweaveManager::kOnlineMessageType, mKind + kEventOffset, this);
    // With a manager the message is queued; without one it is broadcast at once, inside this call.
    if (OrbweaveManager* m = OrbweaveManager::getInstance())
        m->queueBroadcast(message);
    else
        ObjectMessenger::getInstance().broadcast(message);
}

void OrbweaveContentStreamingTask::handleFailed()
{
    // A listing has no interceptor to cancel, and without a remote task there is no transfer of
    // this task to abort.
    if (!isTransfer() || !mRemoteTask)
        return;
    zqContentStreaming* content = service();
    // The abort must come before settle, which otherwise would wait for the transfer to run its
    // course. If settle gives up, _sinkInUse stays true and releaseInterceptor waits again later.
    if (content)
        content->abortHTTPOperation();
    // Without a lobby the service and its worker are gone already.
    if (!content || settle(*content))
        _sinkInUse = false;
    if (_interceptor)
        _interceptor->cancel();
}

bool OrbweaveContentStreamingTask::settle(zqContentStreaming& content)
{
    // The service ends an aborted transfer only once its worker has stopped, and refuses
    // the next until then: it is pumped to its end here, since no one else will (decision 1140).
    for (int waited = 0;; ++waited)
    {
        content.pump();
        // Both are needed: the operation may be over while the HTTP worker is still winding down.
        if (content.getOperation() == ZQ_CONTENT_NONE && content.isHTTPIdle())
            return true;
        // The limit is tested after the pump, so the last sleep is followed by one more look: at
        // most 5000 sleeps and 5001 pumps. The calling thread is blocked for all of it.
        if (waited == kWorkerWaitMs)
            return false;
        zqPlatformTime::sleep(1);
    }
}

void OrbweaveContentStreamingTask::releaseInterceptor()
{
    if (!_interceptor)
        return;
    // A transfer that ended no longer writes into it, whatever the service runs now: waiting
    // on the service there waited on the next task's transfer (up to the wait's end, a stalled
    // one, and then leaked this sink). Without a lobby the service and its worker are gone.
    zqContentStreaming* content = _sinkInUse ? service() : nullptr;
    // Skipped when the sink is not in use or the lobby is gone; the interceptor is then freed
    // without waiting.
    if (content)
    {
        // Still ours: the service runs one transfer at a time and ours has not ended.
        if (mRemoteTask && mRemoteTask->getStatus() == ZQ_PENDING)
            content->abortHTTPOperation();
        if (!settle(*content))
        {
            // Still writing into it: leaking it beats freeing it under the worker.
            (void)_interceptor.release();
            return;
        }
    }
    _sinkInUse = false;
    _interceptor.reset();
}

} // namespace Vyx::Game
