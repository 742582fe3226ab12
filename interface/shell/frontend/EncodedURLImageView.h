#pragma once
// A picture fetched over HTTP that carries a short text (the link it advertises) in the
// alpha bytes of its first pixels: A(0..3) = 1, 2, 3, 4; A(4..7) the length L, big-endian;
// A(8 .. 8 + L - 1) the UTF-8 text. The transfer runs on a worker thread through libcurl; its
// end is taken on the main thread, where the flags change once. No retries, no cache.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/kit/control/ImageView.h"

namespace Vyx::Shell {

// The text hidden in straight RGBA pixels (4 bytes a pixel, alpha last, rows from the top),
// or none: no signature, or fewer pixels than the text needs (8 + L in 64 bits).
std::optional<std::string> hiddenImageMessage(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);

class VQEncodedURLImageView : public Kit::ImageView
{
public:
    // A body past this fails: the picture is never that large, a server that sends more is wrong.
    static constexpr uint64_t kMaxBodyBytes = 16ull << 20;

    VQEncodedURLImageView();
    ~VQEncodedURLImageView() override;
    const char* className() const override { return "VQEncodedURLImageView"; }

    // Starts the transfer at once; the time-out is the longest wait for the next bytes (and
    // for the connection). Called once.
    void initWithURL(const std::string& url, double timeoutSeconds);

    const std::string& url() const { return _url; }
    // The decoded text; none until one was decoded.
    const std::optional<std::string>& message() const { return _message; }
    bool isLoaded() const { return _isLoaded; }
    bool didFail() const { return _didFail; }

    // The transfer's end, on the main thread: the body, or a failure.
    void connectionDidFinishLoading(const std::vector<uint8_t>& data);
    void connectionDidFail(const std::string& error);

private:
    struct Transfer;
    std::string _url;
    std::optional<std::string> _message;
    bool _isLoaded = false;
    bool _didFail = false;
    std::shared_ptr<Transfer> _transfer;
};

} // namespace Vyx::Shell
