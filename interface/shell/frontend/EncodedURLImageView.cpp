/*
 * Fetches a PNG on a worker thread, decodes it on the main thread and reads a text out of its
 * alpha bytes. The view starts a Transfer, which carries the body, the stall clock and the cancel
 * flag while libcurl's callbacks fill and watch it. At the end the worker posts a closure to the
 * main queue, and the closure reaches the view through an owner pointer that the view's destructor
 * clears. The view then counts as loaded if a text was found, and as failed otherwise.
 */
#include "interface/shell/frontend/EncodedURLImageView.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/system/kqCore.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/web/WebFetcher.h"

namespace Vyx::Shell {

// For the text "abc" the length bytes are 0, 0, 0, 3 and the picture needs at least 11 pixels. A
// length of 0 gives an empty text, which is still a result and not none.
std::optional<std::string> hiddenImageMessage(const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // With at least 8 pixels present, the signature and length reads below stay inside the buffer.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels < 8 || rgba.size() < pixels * 4)
        return std::nullopt;
    auto alpha = [&](uint64_t n) { return rgba[size_t(n * 4 + 3)]; };
    for (uint64_t n = 0; n < 4; ++n)
        if (alpha(n) != n + 1)
            return std::nullopt;
    // Most significant byte first: 0, 0, 1, 2 gives 258.
    const uint32_t length = uint32_t(alpha(4)) << 24 | uint32_t(alpha(5)) << 16 | uint32_t(alpha(6)) << 8 | alpha(7);
    // In 64 bits: a length near 2^32 must not wrap round to a small count.
    if (pixels < 8 + uint64_t(length))
        return std::nullopt;
    std::string text(length, '\0');
    for (uint32_t i = 0; i < length; ++i)
        text[i] = char(alpha(8 + uint64_t(i)));
    return text;
}

// The worker's side: the body, the clock of the last bytes, and the flag that ends it early.
struct VQEncodedURLImageView::Transfer
{
    std::thread worker;
    // Set by the main thread and read by the worker, hence atomic. tooLarge and timedOut stay on
    // the worker, and body passes to the main thread with the posted end.
    std::atomic<bool> cancelled{false};
    std::chrono::steady_clock::time_point lastBytes;
    std::chrono::duration<double> timeout{0};
    std::vector<uint8_t> body;
    bool tooLarge = false;
    bool timedOut = false;
    VQEncodedURLImageView* owner = nullptr; // main thread only; cleared as the view goes

    // Returning fewer bytes than were offered makes libcurl abort, so tooLarge keeps the real
    // reason. The test comes before the insert: a body of exactly the limit is accepted.
    static size_t collect(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        // The mended fault: the body grew without limit.
        if (uint64_t(t->body.size()) + n > kMaxBodyBytes)
        {
            t->tooLarge = true;
            return 0;
        }
        if (t->body.empty())
            t->body.reserve(2048);
        t->body.insert(t->body.end(), data, data + n);
        t->lastBytes = std::chrono::steady_clock::now();
        return n;
    }
    // A non-zero return aborts the transfer. The time-out measures the gap since the last bytes,
    // not the total, so a slow but steady download may run longer than it.
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* t = static_cast<Transfer*>(self);
        if (t->cancelled.load())
            return 1;
        if (std::chrono::steady_clock::now() - t->lastBytes > t->timeout)
        {
            t->timedOut = true;
            return 1;
        }
        return 0;
    }

    // Worker thread: one GET; the end goes to the main thread's queue.
    void run(std::string url, Kit::MainThreadQueue* queue, std::shared_ptr<Transfer> self)
    {
        std::string error;
        bool ok = false;
        if (CURL* e = curl_easy_init())
        {
            char buffer[CURL_ERROR_SIZE] = {};
            lastBytes = std::chrono::steady_clock::now();
            // Called before the options below, so that these win where both set the same one.
            Kit::setWebGetOptions(e, url);
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(timeout.count() * 1000));
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
            // Without this libcurl skips the progress callback, and neither cancelling nor the
            // stall test would work.
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &progress);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
            curl_easy_setopt(e, CURLOPT_ERRORBUFFER, buffer);
            // The transfer's own reasons are tested before the code, because libcurl reports them
            // just as an aborted call or a write error. The HTTP status has its own test, since a
            // 404 can still end as CURLE_OK.
            const CURLcode code = curl_easy_perform(e);
            long status = 0;
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_cleanup(e);
            if (tooLarge)
                error = "the picture is over " + std::to_string(kMaxBodyBytes) + " bytes";
            else if (timedOut)
                error = "no bytes for " + std::to_string(timeout.count()) + " s";
            else if (code != CURLE_OK)
                error = buffer[0] ? buffer : curl_easy_strerror(code);
            else if (status >= 400)
                error = "HTTP status " + std::to_string(status);
            else
                ok = true;
        }
        else
            error = "no transfer could be made";
        if (cancelled.load())
            return;
        // The closure holds self, so the body outlives the worker. It reads owner on the main
        // thread, where the destructor clears it.
        queue->post([self, ok, error] {
            if (VQEncodedURLImageView* view = self->owner)
            {
                if (ok)
                    view->connectionDidFinishLoading(self->body);
                else
                    view->connectionDidFail(error);
            }
        });
    }
};

VQEncodedURLImageView::VQEncodedURLImageView() = default;

VQEncodedURLImageView::~VQEncodedURLImageView()
{
    if (!_transfer)
        return;
    _transfer->owner = nullptr;
    _transfer->cancelled = true;
    // The progress call stops the transfer within about a second at worst.
    if (_transfer->worker.joinable())
        _transfer->worker.join();
}

void VQEncodedURLImageView::initWithURL(const std::string& url, double timeoutSeconds)
{
    _url = url;
    _isLoaded = _didFail = false;
    _message.reset();
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // A function static, so libcurl's global set-up runs once, before the first worker starts.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (_transfer || !loop || !curlReady)
    {
        _didFail = true;
        return;
    }
    _transfer = std::make_shared<Transfer>();
    _transfer->owner = this;
    _transfer->timeout = std::chrono::duration<double>(timeoutSeconds);
    Transfer* t = _transfer.get();
    t->worker = std::thread(&Transfer::run, t, url, &loop->queue(), _transfer);
}

// The first outcome stands; a later one is ignored.
void VQEncodedURLImageView::connectionDidFinishLoading(const std::vector<uint8_t>& data)
{
    if (_isLoaded || _didFail)
        return;
    std::string error;
    // The engine's PNG reader allocates from the engine's pools (registrations nest).
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    std::shared_ptr<Kit::KitImage> image = data.empty() ? nullptr : Kit::KitImage::decodePng(data, error);
    Core::kqCoreUnregister();
    if (image)
    {
        setFrame({0, 0, float(image->pixelWidth()), float(image->pixelHeight())});
        setImage(image);
        _message = hiddenImageMessage(image->pixels(), image->pixelWidth(), image->pixelHeight());
        _isLoaded = _message.has_value();
    }
    _didFail = !_isLoaded;
    // The data parameter can be this same body, so it is emptied last.
    if (_transfer)
        _transfer->body = {};
}

void VQEncodedURLImageView::connectionDidFail(const std::string& error)
{
    (void)error;
    if (_isLoaded || _didFail)
        return;
    _didFail = true;
    if (_transfer)
        _transfer->body = {};
}

} // namespace Vyx::Shell
