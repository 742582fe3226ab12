/*
 * Runs a single HTTP transfer at a time through libcurl on a worker thread. A start call prepares
 * a fresh easy handle and header list in begin, adds its own options and callbacks, and hands over
 * to launch; the worker then drives the multi handle in run while the static callbacks move the
 * bytes. m_operation tells who may touch the request: the caller's thread while it is idle, the
 * worker until it stores ZQ_HTTP_FINISHED. The caller has to poll getStatus or isIdle, since these
 * join the finished worker and make the wrapper idle again. Aborting is cooperative: a flag that
 * the loop and the callbacks check.
 */
#include "online/zqLobby/zqHTTPWrapper/zqHTTPWrapper.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <strings.h>

#include "online/zqCore/zqSettings.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "http";

// The class keeps its handles as void pointers, so they are cast back here before use.
CURL* easy(void* handle)
{
    return static_cast<CURL*>(handle);
}
CURLM* multi(void* handle)
{
    return static_cast<CURLM*>(handle);
}
} // namespace

zqHTTPWrapper::zqHTTPWrapper() = default;

zqHTTPWrapper::~zqHTTPWrapper()
{
    if (m_worker)
    {
        // The flag goes up before the wake-up, so the worker finds it set when it leaves its wait.
        // The join must come before any clean-up, because until then the worker uses the handles
        // and this object's fields.
        m_abort.store(true);
        m_status.store(ZQ_HTTP_ABORTED);
        if (m_multi)
            curl_multi_wakeup(multi(m_multi));
        joinWorker();
    }
    m_operation.store(ZQ_HTTP_IDLE);
    // After a completed run there is nothing left to free; this catches a request that was
    // prepared but never launched.
    freeRequest();
    if (m_multi)
        curl_multi_cleanup(multi(m_multi));
}

// Checks length, bytes and scheme without changing any state. With a limit of 512, a URL of 510
// characters passes and one of 511 is refused.
bool zqHTTPWrapper::isAcceptableURL(const char* url)
{
    if (!url)
        return false;
    // A URL read into its 512-byte record is cut to 511 characters, so one that long may
    // not be the URL the server sent.
    const size_t length = strnlen(url, ZQ_HTTP_URL_SIZE);
    if (length == 0 || length >= ZQ_HTTP_URL_SIZE - 1)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        // As unsigned values, bytes from 0x80 up pass; a signed char would make them negative and
        // so smaller than 0x20.
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// Drops the easy handle and header list and clears both pointers, so a second call does nothing.
// The worker must not be running, since it uses both.
void zqHTTPWrapper::freeRequest()
{
    if (m_easy)
        curl_easy_cleanup(easy(m_easy));
    m_easy = nullptr;
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
}

// Blocks until run has returned, so it must be called from the caller's side and never from the
// worker itself. Clearing the pointer makes further calls harmless.
void zqHTTPWrapper::joinWorker()
{
    if (!m_worker)
        return;
    m_worker->join();
    zqMemory::destroy(m_worker);
    m_worker = nullptr;
}

// The set-up every start call shares: a fresh handle, the transaction header, and the
// options that keep a transfer to http and https, bounded in redirects and time.
bool zqHTTPWrapper::begin(const char* url, uint64_t transactionID)
{
    // A busy wrapper refuses without touching the running operation's status.
    if (!isIdle())
    {
        ZQ_LOG_WARN(kChannel, "An HTTP operation is still running");
        return false;
    }
    // From here on a failed start leaves this value behind, and launch returns it when no worker
    // can be created.
    m_status.store(ZQ_HTTP_NOT_STARTED);
    if (!isAcceptableURL(url))
    {
        ZQ_LOG_ERR(kChannel, "Refused URL (only http and https, no control bytes, at most %u characters)",
                   ZQ_HTTP_URL_SIZE - 2);
        return false;
    }
    // An earlier abort leaves the flag set; without this line the new transfer would end on its
    // first pass through the loop.
    m_abort.store(false);
    // A start that failed after this point leaves its handle and headers in place, and the next
    // start frees them here.
    freeRequest();
    // The multi handle is made once and kept, which lets libcurl reuse its open connections and
    // gives abortOperation something to wake at any time.
    if (!m_multi)
        m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_easy || !m_multi)
        return false;
    // The longest case is 17 characters of name and separator, 20 digits and the terminator: 38
    // bytes. libcurl's list copies the text, so a local array will do.
    char header[45];
    snprintf(header, sizeof header, "X-TransactionID: %" PRIu64, transactionID);
    m_headers = curl_slist_append(nullptr, header);
    const zqSettings& settings = zqGetSettings();
    // With https required, a redirect may not step down to http either.
    const char* const protocols = settings.requireHttps ? "https" : "http,https";
    CURL* e = easy(m_easy);
    // The chain stops at the first option that fails, and the start is then refused. NOSIGNAL
    // keeps libcurl from using signals, which do not mix with threads. The low-speed pair ends a
    // transfer that stays below the given rate for the given seconds. FAILONERROR is off so that a
    // 404 still completes, and run can record its code. libcurl copies the URL but keeps only a
    // pointer to the error buffer, hence a member.
    return m_headers && curl_easy_setopt(e, CURLOPT_VERBOSE, long(m_verbose ? 1 : 0)) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(settings.httpConnectTimeoutS)) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, long(settings.httpLowSpeedBytes)) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(settings.httpLowSpeedTimeS)) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorText) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_URL, url) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_FAILONERROR, 0L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_NOPROGRESS, long(m_showProgress ? 0 : 1)) == CURLE_OK;
}

int32_t zqHTTPWrapper::launch(int32_t operation)
{
    m_worker = zqMemory::create<zqWorkerThread>(this, 0, 0u);
    if (!m_worker)
        return m_status.load();
    // Both values must be set before the worker starts: a short transfer can finish before start
    // returns, and storing ZQ_HTTP_IN_PROGRESS afterwards would overwrite its outcome.
    m_status.store(ZQ_HTTP_IN_PROGRESS);
    m_operation.store(operation);
    // When the thread does not start, nobody would ever store ZQ_HTTP_FINISHED, so the operation
    // is set back to idle here; otherwise every later start would be refused as busy.
    if (!m_worker->start(nullptr, 0))
    {
        zqMemory::destroy(m_worker);
        m_worker = nullptr;
        m_operation.store(ZQ_HTTP_IDLE);
        m_status.store(ZQ_HTTP_NOT_STARTED);
        return ZQ_HTTP_NOT_STARTED;
    }
    // Started: the worker may already have finished (a short transfer), and its outcome is
    // getStatus's to tell; a caller must not take a quick failure for a refused start.
    return ZQ_HTTP_IN_PROGRESS;
}

int32_t zqHTTPWrapper::startDownload(const char* url, void* buffer, uint64_t capacity,
                                     zqDownloadInterceptor* interceptor, uint64_t transactionID,
                                     uint32_t rangeStart, uint32_t rangeEnd)
{
    // The idle test lets a busy wrapper fall through to begin, which refuses it without changing
    // the running transfer's status.
    if (!interceptor && !buffer && capacity > 0 && isIdle())
    {
        m_status.store(ZQ_HTTP_NOT_STARTED);
        ZQ_LOG_ERR(kChannel, "A download of %" PRIu64 " bytes into no buffer", capacity);
        return ZQ_HTTP_NOT_STARTED;
    }
    if (!begin(url, transactionID))
        return ZQ_HTTP_NOT_STARTED;
    CURL* e = easy(m_easy);
    bool ok = true;
    // An end of 0 leaves the range open: 100 and 0 give "bytes=100-", 0 and 99 give "bytes=0-99",
    // and 0 and 0 send no Range header.
    if (rangeStart != 0 || rangeEnd != 0)
    {
        char range[40];
        if (rangeEnd != 0)
            snprintf(range, sizeof range, "Range: bytes=%" PRIu32 "-%" PRIu32, rangeStart, rangeEnd);
        else
            snprintf(range, sizeof range, "Range: bytes=%" PRIu32 "-", rangeStart);
        // A failed append returns null and leaves the old list intact, so m_headers is replaced
        // only on success; assigning directly would leak the list.
        curl_slist* more = curl_slist_append(m_headers, range);
        ok = more != nullptr;
        if (more)
            m_headers = more;
    }
    // These fields are shared with the callbacks and may change only now, after begin has found
    // the wrapper idle.
    m_buffer = static_cast<uint8_t*>(buffer);
    m_capacity = capacity;
    m_downloadInterceptor = interceptor;
    ok = ok && curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, interceptor ? &interceptorWrite : &bufferWrite) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
    if (!ok)
        return ZQ_HTTP_NOT_STARTED;
    m_rate.store(0.0f);
    // bufferWrite uses this count as its write position, so a value left from the last transfer
    // would shift the new data in the buffer.
    m_bytes.store(0);
    m_timer.start();
    return launch(ZQ_HTTP_DOWNLOAD);
}

int32_t zqHTTPWrapper::startUpload(const char* url, const void* data, zqUploadInterceptor* interceptor, uint64_t size,
                                   uint64_t transactionID)
{
    if (!interceptor && !data && size > 0 && isIdle())
    {
        m_status.store(ZQ_HTTP_NOT_STARTED);
        ZQ_LOG_ERR(kChannel, "An upload of %" PRIu64 " bytes from no data", size);
        return ZQ_HTTP_NOT_STARTED;
    }
    if (!begin(url, transactionID))
        return ZQ_HTTP_NOT_STARTED;
    CURL* e = easy(m_easy);
    // A header name with nothing after the colon removes the header libcurl might add itself, so
    // the body is sent without waiting for a 100 Continue.
    curl_slist* more = curl_slist_append(m_headers, "Expect:");
    if (!more)
        return ZQ_HTTP_NOT_STARTED;
    m_headers = more;
    m_uploadData = static_cast<const uint8_t*>(data);
    m_uploadSize = size;
    m_uploadInterceptor = interceptor;
    // UPLOAD makes the request a PUT, and the size becomes its Content-Length. Redirects are not
    // followed here, unlike in the other two start calls, so a 3xx answer ends as a failure.
    const bool ok =
        curl_easy_setopt(e, CURLOPT_READFUNCTION, interceptor ? &interceptorRead : &memoryRead) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_READDATA, this) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discardWrite) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(size)) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_DNS_CACHE_TIMEOUT, -1L) == CURLE_OK;
    if (!ok)
        return ZQ_HTTP_NOT_STARTED;
    m_rate.store(0.0f);
    // The read callbacks take this count as their offset into the source, so it must start at 0.
    m_bytes.store(0);
    m_timer.start();
    return launch(ZQ_HTTP_UPLOAD);
}

int32_t zqHTTPWrapper::startDelete(const char* url, uint64_t transactionID)
{
    if (!begin(url, transactionID))
        return ZQ_HTTP_NOT_STARTED;
    CURL* e = easy(m_easy);
    // NOBODY alone would send a HEAD request; CUSTOMREQUEST replaces the method with DELETE, while
    // libcurl still expects no body, so no write callback is needed.
    const bool ok = curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK &&
                    curl_easy_setopt(e, CURLOPT_HEADER, 0L) == CURLE_OK &&
                    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                    curl_easy_setopt(e, CURLOPT_NOBODY, 1L) == CURLE_OK &&
                    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK;
    if (!ok)
        return ZQ_HTTP_NOT_STARTED;
    return launch(ZQ_HTTP_DELETE);
}

// More than a getter: the first call after the worker is done joins it and frees the wrapper for
// the next start. The status itself survives that step.
int32_t zqHTTPWrapper::getStatus()
{
    if (m_operation.load() == ZQ_HTTP_FINISHED)
    {
        joinWorker();
        m_operation.store(ZQ_HTTP_IDLE);
    }
    return m_status.load();
}

// Also collects a finished worker, so begin can call it and then replace the request without a
// thread still using it.
bool zqHTTPWrapper::isIdle()
{
    if (m_operation.load() == ZQ_HTTP_FINISHED)
    {
        joinWorker();
        m_operation.store(ZQ_HTTP_IDLE);
        return true;
    }
    return m_operation.load() == ZQ_HTTP_IDLE;
}

void zqHTTPWrapper::abortOperation()
{
    // The flag must be set before the wake-up, or the worker could wake, see nothing and go back
    // to waiting. ZQ_HTTP_ABORTED is a passing state: run replaces it with ZQ_HTTP_FAILED when it
    // ends.
    m_abort.store(true);
    m_status.store(ZQ_HTTP_ABORTED);
    // The multi handle lives as long as this wrapper, so waking it is safe at any time.
    if (m_multi)
        curl_multi_wakeup(multi(m_multi));
}

// Computes the average since the start, for example 5,000,000 bytes in 2 seconds as 2,500,000 per
// second. Once the transfer is over it returns the value stored by the last call made during it.
float zqHTTPWrapper::getTransferRate()
{
    if (m_status.load() != ZQ_HTTP_IN_PROGRESS)
        return m_rate.load();
    const float elapsed = m_timer.getElapsedTimeInS();
    // So soon after the start the quotient would be huge or a division by zero, so 0 is returned
    // and nothing is stored.
    if (elapsed < 0.1f)
        return 0.0f;
    const float rate = float(double(m_bytes.load()) / double(elapsed));
    m_rate.store(rate);
    return rate;
}

int32_t zqHTTPWrapper::getHTTPResponseCode() const
{
    // The code is not known until the worker has stored it, so a running transfer reports 0.
    return m_status.load() == ZQ_HTTP_IN_PROGRESS ? 0 : m_responseCode.load();
}

void zqHTTPWrapper::resetProgress()
{
    m_rate.store(0.0f);
    // The count is also the callbacks' position in the buffer or source, so resetting it during a
    // transfer would send them back to the beginning.
    m_bytes.store(0);
}

void zqHTTPWrapper::reinitialise()
{
    // The library's global state belongs to zqCore::init; only the error text is ours.
    m_errorText[0] = 0;
}

void zqHTTPWrapper::run(void*)
{
    CURL* e = easy(m_easy);
    CURLM* m = multi(m_multi);
    // This value stands if the handle cannot be added or no completion message arrives, so such a
    // run counts as a failure.
    CURLcode result = CURLE_FAILED_INIT;
    CURLMcode code = curl_multi_add_handle(m, e);
    int running = 1;
    bool aborted = false;
    while (code == CURLM_OK && running > 0)
    {
        // The read and write callbacks run inside this call, on the worker thread; running drops
        // to 0 when the transfer has ended, well or badly.
        code = curl_multi_perform(m, &running);
        if (m_abort.load())
        {
            aborted = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits at most 30 ms for socket activity, and curl_multi_wakeup cuts the wait short.
        if (code == CURLM_OK && running > 0)
            code = curl_multi_poll(m, nullptr, 0, 30, nullptr);
    }
    if (!aborted && code == CURLM_OK)
    {
        int queued = 0;
        // The multi interface reports a transfer's own result only through this queue; the return
        // codes above speak just for the multi handle.
        while (CURLMsg* message = curl_multi_info_read(m, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == e)
                result = message->data.result;
    }
    // The easy handle has to leave the multi handle before it is cleaned up below, because the
    // multi handle lives on for the next request.
    curl_multi_remove_handle(m, e);

    if (result != CURLE_OK)
    {
        m_status.store(ZQ_HTTP_FAILED);
        ZQ_LOG_ERR(kChannel, "HTTP operation returned error: %s", curl_easy_strerror(result));
        m_errorText[0] = 0;
    }
    else
    {
        long response = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response);
        m_responseCode.store(int32_t(response));
        // Any 2xx counts as success, so a 206 for a range is done, while a 304 or a redirect that
        // was not followed fails although the transfer itself worked.
        if (response >= 200 && response <= 299)
        {
            m_status.store(ZQ_HTTP_DONE);
            ZQ_LOG_INFO(kChannel, "Transfer complete: %" PRIu64 " bytes @ %.0f bytes/sec", m_bytes.load(),
                        double(m_rate.load()));
        }
        else
        {
            m_status.store(ZQ_HTTP_FAILED);
            if (m_errorText[0])
            {
                ZQ_LOG_ERR(kChannel, "HTTP operation returned HTTP error %d: %s", int(response), m_errorText);
                m_errorText[0] = 0;
            }
            else
                ZQ_LOG_ERR(kChannel, "HTTP operation returned error %d", int(response));
        }
    }
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    curl_easy_cleanup(e);
    m_easy = nullptr;
    // This comes last, after the outcome is stored, so a caller that sees it also gets the final
    // status. A poller may see that status a moment earlier; a start made in between is still
    // refused as busy.
    m_operation.store(ZQ_HTTP_FINISHED);
}

// Appends a chunk at the current count. Returning fewer bytes than were offered makes libcurl end
// the transfer with a write error, which serves for both an abort and a full buffer.
size_t zqHTTPWrapper::bufferWrite(char* data, size_t size, size_t count, void* self)
{
    zqHTTPWrapper* w = static_cast<zqHTTPWrapper*>(self);
    if (w->m_abort.load())
        return 0;
    const uint64_t n = uint64_t(size) * count;
    const uint64_t held = w->m_bytes.load();
    // The count never exceeds the capacity, so the subtraction cannot wrap, whereas adding held
    // and n might. With capacity 1000 and 1000 held, one more byte is refused (1 > 0); a chunk
    // that does not fit is dropped whole.
    if (n > w->m_capacity - held)
    {
        ZQ_LOG_WARN(kChannel, "Not enough space in user supplied userBuffer to copy incoming data");
        return 0;
    }
    // The buffer may be null when the capacity is 0, and memcpy must not be given a null pointer.
    if (n)
        memcpy(w->m_buffer + held, data, size_t(n));
    // Stored after the copy, so another thread that reads the count finds those bytes already in
    // the buffer.
    w->m_bytes.store(held + n);
    return size_t(n);
}

size_t zqHTTPWrapper::interceptorWrite(char* data, size_t size, size_t count, void* self)
{
    zqHTTPWrapper* w = static_cast<zqHTTPWrapper*>(self);
    if (w->m_abort.load())
        return 0;
    const size_t n = size * count;
    const uint32_t chunk = n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
    const uint32_t r = w->m_downloadInterceptor->onData(reinterpret_cast<const uint8_t*>(data), chunk);
    // The interceptor may take its time, so an abort that arrived during its call is honoured here
    // and not at the next chunk.
    if (w->m_abort.load())
        return 0;
    w->m_bytes.fetch_add(n);
    return r;
}

// Claims the whole chunk as consumed so the transfer goes on, and leaves m_bytes alone, which
// keeps counting the uploaded bytes.
size_t zqHTTPWrapper::discardWrite(char*, size_t size, size_t count, void* self)
{
    // Without a write function the library would copy the body to standard output.
    return static_cast<zqHTTPWrapper*>(self)->m_abort.load() ? 0 : size * count;
}

// Hands out the next part of the source. For 70000 bytes and room for 65536, the first call gives
// 65536, the second 4464, and a further one 0, which means end of data.
size_t zqHTTPWrapper::memoryRead(char* destination, size_t size, size_t count, void* self)
{
    zqHTTPWrapper* w = static_cast<zqHTTPWrapper*>(self);
    // In a read callback 0 would mean a normal end, so an abort needs libcurl's special value.
    if (w->m_abort.load())
        return CURL_READFUNC_ABORT;
    const uint64_t held = w->m_bytes.load();
    if (held >= w->m_uploadSize)
        return 0;
    const uint64_t room = uint64_t(size) * count;
    const uint64_t n = w->m_uploadSize - held < room ? w->m_uploadSize - held : room;
    memcpy(destination, w->m_uploadData + held, size_t(n));
    w->m_bytes.store(held + n);
    return size_t(n);
}

size_t zqHTTPWrapper::interceptorRead(char* destination, size_t size, size_t count, void* self)
{
    zqHTTPWrapper* w = static_cast<zqHTTPWrapper*>(self);
    if (w->m_abort.load())
        return CURL_READFUNC_ABORT;
    const size_t room = size * count;
    // The running total is passed as the offset, so the interceptor need not keep its own
    // position.
    const uint32_t r = w->m_uploadInterceptor->onUploadData(reinterpret_cast<uint8_t*>(destination),
                                                            room > UINT32_MAX ? UINT32_MAX : uint32_t(room),
                                                            w->m_bytes.load());
    // After an abort the bytes just produced are neither counted nor sent.
    if (w->m_abort.load())
        return CURL_READFUNC_ABORT;
    w->m_bytes.fetch_add(r);
    return r;
}
