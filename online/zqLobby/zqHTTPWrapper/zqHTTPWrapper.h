#pragma once
// One HTTP transfer at a time on a worker thread over libcurl: a GET into the caller's buffer
// or a download interceptor (optionally a byte range), a PUT from memory or an upload
// interceptor, or a DELETE. Every request carries the transaction ID of the lobby task that
// handed out its URL. The caller starts, polls and may abort from its own thread.
#include <atomic>
#include <cstdint>

#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqCore/zqUtilities/zqThreads.h"

class zqDownloadInterceptor
{
public:
    virtual ~zqDownloadInterceptor() = default;
    // Bytes consumed; fewer than count ends the transfer with an error.
    virtual uint32_t onData(const uint8_t* data, uint32_t count) = 0;
};

class zqUploadInterceptor
{
public:
    virtual ~zqUploadInterceptor() = default;
    // Bytes written into destination (at most capacity), from offset on; 0 ends the upload.
    virtual uint32_t onUploadData(uint8_t* destination, uint32_t capacity, uint64_t offset) = 0;
};

enum zqHTTPStatus : int32_t
{
    ZQ_HTTP_NONE = 0,
    ZQ_HTTP_IN_PROGRESS = 1,
    ZQ_HTTP_DONE = 2,
    ZQ_HTTP_FAILED = 3,
    ZQ_HTTP_ABORTED = 5,
    ZQ_HTTP_NOT_STARTED = 6,
};

enum zqHTTPOperation : int32_t
{
    ZQ_HTTP_IDLE = 0,
    ZQ_HTTP_UPLOAD = 1,
    ZQ_HTTP_DOWNLOAD = 2,
    ZQ_HTTP_FINISHED = 3,
    ZQ_HTTP_DELETE = 4,
};

// The URL field the lobby hands out: a URL that fills it was cut short.
inline constexpr uint32_t ZQ_HTTP_URL_SIZE = 512;
inline constexpr uint32_t ZQ_HTTP_ERROR_SIZE = 1025;

class zqHTTPWrapper : public zqThreadBody
{
public:
    ZQ_MEMORY_OPERATORS
    zqHTTPWrapper();
    // Aborts and joins a running transfer.
    ~zqHTTPWrapper() override;
    zqHTTPWrapper(const zqHTTPWrapper&) = delete;
    zqHTTPWrapper& operator=(const zqHTTPWrapper&) = delete;

    // Each returns 1 once the worker runs (a short transfer may already have ended: getStatus
    // tells), or 6 when the request was refused or could not be set up (nothing starts). Refused: a busy
    // wrapper, a URL that is not http or https, holds control bytes or fills 512 bytes, and a
    // download with neither a buffer nor an interceptor but a capacity.
    int32_t startDownload(const char* url, void* buffer, uint64_t capacity, zqDownloadInterceptor* interceptor,
                          uint64_t transactionID, uint32_t rangeStart, uint32_t rangeEnd);
    int32_t startUpload(const char* url, const void* data, zqUploadInterceptor* interceptor, uint64_t size,
                        uint64_t transactionID);
    int32_t startDelete(const char* url, uint64_t transactionID);

    // Joins a finished worker first.
    int32_t getStatus();
    bool isIdle();
    void abortOperation();
    uint64_t getBytesTransferred() const { return m_bytes.load(); }
    float getTransferRate();
    int32_t getHTTPResponseCode() const;
    void resetProgress();
    void setVerbose(bool verbose) { m_verbose = verbose; }
    void setShowProgress(bool show) { m_showProgress = show; }
    void reinitialise();

    void run(void* arguments) override;

    // The URL checks of the start calls.
    static bool isAcceptableURL(const char* url);

private:
    bool begin(const char* url, uint64_t transactionID);
    int32_t launch(int32_t operation);
    void joinWorker();
    void freeRequest();
    static size_t bufferWrite(char* data, size_t size, size_t count, void* self);
    static size_t interceptorWrite(char* data, size_t size, size_t count, void* self);
    // An upload's answer is the server's, not ours to print: it is read and dropped.
    static size_t discardWrite(char* data, size_t size, size_t count, void* self);
    static size_t memoryRead(char* destination, size_t size, size_t count, void* self);
    static size_t interceptorRead(char* destination, size_t size, size_t count, void* self);

    void* m_easy = nullptr;
    void* m_multi = nullptr;
    struct curl_slist* m_headers = nullptr;
    char m_errorText[ZQ_HTTP_ERROR_SIZE] = {};
    std::atomic<int32_t> m_status{ZQ_HTTP_NONE};
    std::atomic<int32_t> m_operation{ZQ_HTTP_IDLE};
    std::atomic<int32_t> m_responseCode{0};
    zqWorkerThread* m_worker = nullptr;
    std::atomic<float> m_rate{0.0f};
    zqElapsedTimer m_timer;
    bool m_verbose = false;
    bool m_showProgress = false;

    // Shared with the worker's callbacks: set before the worker starts, read there.
    std::atomic<bool> m_abort{false};
    std::atomic<uint64_t> m_bytes{0};
    uint8_t* m_buffer = nullptr;
    uint64_t m_capacity = 0;
    const uint8_t* m_uploadData = nullptr;
    uint64_t m_uploadSize = 0;
    zqDownloadInterceptor* m_downloadInterceptor = nullptr;
    zqUploadInterceptor* m_uploadInterceptor = nullptr;
};
