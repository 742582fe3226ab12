#pragma once
// The content-streaming tasks: publisher and user file downloads (through an
// OrbweaveDownloadInterceptor), the two listings and the user-file upload. A setter checks
// its kind's arguments and sets the kind; the starters of OrbweaveTaskManager destroy a task
// whose setter refused. Each end of a kind is also broadcast (type 9, mValue 7 to 12, the
// task as data).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/online/OrbweaveDownloadInterceptor.h"
#include "game/online/OrbweaveTask.h"
#include "online/zqLobby/zqContentStreaming/zqContentStreaming.h"

namespace Vyx::Game {

class OrbweaveContentStreamingTask : public OrbweaveRemoteTask
{
public:
    enum Kind : int32_t
    {
        KIND_NONE = 0,
        KIND_DOWNLOAD_PUBLISHER_FILE = 2,
        KIND_DOWNLOAD_USER_FILE = 3,
        KIND_DOWNLOAD_USER_FILE_BY_SLOT = 4,
        KIND_LIST_ALL_PUBLISHER_FILES = 5,
        KIND_LIST_FILES_BY_OWNER = 6,
        KIND_UPLOAD_USER_FILE = 7,
    };
    // The broadcast's mValue is the kind plus this (7 to 12).
    static constexpr int32_t kEventOffset = 5;
    static constexpr uint32_t kMaxResults = 16;
    static constexpr size_t kNameSize = 128;
    static constexpr size_t kOwnerSize = 64;
    // The user-file slots are 0 and 1.
    static constexpr int32_t kSlotCount = 2;

    OrbweaveContentStreamingTask();
    ~OrbweaveContentStreamingTask() override;

    // True when the arguments are taken (the kind is then set).
    bool setDownloadPublisherFile(uint64_t fileID, const char* destination, const char* baseDirectory,
                                  bool moveToDocuments);
    bool setDownloadUserFile(uint64_t fileID, const char* destination);
    bool setDownloadUserFileBySlot(const char* ownerName, int32_t slot, const char* destination);
    bool setListAllPublisherFiles(int32_t category, uint32_t timeValue, const char* nameFilter);
    bool setListFilesByOwner(const char* ownerName, uint32_t timeValue);
    // A content pack's download: the file is checked in tmp (size and SHA-256 against the
    // listing's, the archive, the description of packNumber) before it replaces the installed
    // pack. The listing's digest is its 8 tags; without them that check is skipped (logged).
    void setPackCheck(const zqFileMetaData& listed, int32_t packNumber);
    // The listed SHA-256 from the 8 tags 0x53484100 to 0x53484107 (each a big-endian word of
    // the digest): 1 when all are there, 0 when none is, -1 when some are missing or doubled.
    static int digestFromTags(const zqFileMetaData& listed, uint8_t digest[32]);
    static constexpr uint32_t kDigestTagKey = 0x53484100;
    // The file is read whole now; a missing or empty file refuses.
    bool setUploadUserFile(const char* localPath, const char* uploadName, int32_t slot);

    int start() override;
    void update() override;
    void handleDone() override;
    void handleFailed() override;

    bool isTransfer() const;
    bool isDownload() const;
    const OrbweaveDownloadInterceptor* interceptor() const { return _interceptor.get(); }

    zqFileMetaData mResults[kMaxResults];
    zqFileMetaData mTransfer;
    // Written each frame on the game thread; the download progress screen reads it on the main one.
    std::atomic<uint32_t> mBytesTransferred{0};
    // Shared with whoever watches the download (the purchase manager's count): written with
    // mBytesTransferred, it outlives this task, so no reader holds a task pointer.
    std::shared_ptr<std::atomic<uint32_t>> mProgressSink;
    uint32_t mUploadSize = 0;
    uint64_t mFileID = 0;
    zqFileID mUploadedFileID;
    char mUploadName[kNameSize];
    uint32_t mListTime = 0;
    bool mMoveToDocuments = false;
    bool mHasNameFilter = false;
    char mNameFilter[kNameSize];
    char mDestination[kNameSize];
    char mBaseDirectory[kNameSize] = {};
    char mOwnerName[kOwnerSize] = {};
    int32_t mListCategory = -1;
    int32_t mKind = KIND_NONE;
    int32_t mSlot = -1;

private:
    static zqContentStreaming* service();
    // Pumps the service until no transfer runs; false when its worker did not stop in time.
    static bool settle(zqContentStreaming& content);
    void releaseInterceptor();

    std::unique_ptr<OrbweaveDownloadInterceptor> _interceptor;
    // The service's worker may still write into the interceptor: from the download's start
    // until the service ended it (it ends a transfer only once its worker stopped) or a
    // settle after an abort saw the worker stop.
    bool _sinkInUse = false;
    std::vector<uint8_t> _uploadData;
    OrbweaveDownloadInterceptor::Check _packCheck;
};

} // namespace Vyx::Game
